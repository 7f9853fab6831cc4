#pragma once

#include "framework/timer/MainTimer.h"
#include "platform/PicoJson.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CPoint.h"
#include "platform/gui/CRect.h"
#include "platform/script/Script.h"
#include "ui/toolkit/dragdrop/IDropable.h"

#include <cstdint>
#include <string>

namespace VSTGUI {
class CBitmap;
class CButtonState;
class CControl;
class CFontDesc;
class CView;
} // namespace VSTGUI

namespace Tamber {

class CustomPluginUI;

// The script side of one element of the scripted editor: its skin class, the engine
// parameter its control shows, its owning UI root, a skin variant, notification flags,
// a timer and a free integer for scripts. It turns the mouse, idle, attach, drag,
// timer and deletion events of its view into calls of optional methods of its script
// object ("whenClick", "onTimer", "whenDeleted" ...). The view is the other base of
// CustomPanelItemControl<View>; it is reached by a dynamic cast.
//
// Threads: the UI thread only.
class CustomPanelItem : public IDropable
{
public:
    CustomPanelItem() = default;
    /** Tells "whenDeleted" when wanted, stops the timer and leaves the root (registry, map, script object). */
    ~CustomPanelItem() override;

    CustomPanelItem(const CustomPanelItem&) = delete;
    CustomPanelItem& operator=(const CustomPanelItem&) = delete;

    /** Files the item under class name in root; answers the item's view (none in the base). */
    virtual VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                                CustomPluginUI* root);
    /** The acceptDrop flag: the item may become a drag target. */
    bool acceptsDrop() override { return acceptDrop_; }
    /** Marks the view for redrawing. */
    virtual void refresh();

    // Fields --------------------------------------------------------------------------

    const std::string& getClassName() const noexcept { return className_; }
    void setClassName(const std::string& name) { className_ = name; }
    int32_t getParameterIndex() const noexcept { return parameterIndex_; }
    void setParameterIndex(int32_t index) noexcept { parameterIndex_ = index; }
    int32_t getBaseParameterIndex() const noexcept { return baseParameterIndex_; }
    void setBaseParameterIndex(int32_t index) noexcept { baseParameterIndex_ = index; }
    CustomPluginUI* getRoot() const noexcept { return root_; }
    const std::string& getVariantText() const noexcept { return variant_; }
    void setVariantText(const std::string& variant);
    int32_t getUserData() const noexcept { return userData_; }
    void setUserData(int32_t value) noexcept { userData_ = value; }
    bool getAcceptDrop() const noexcept { return acceptDrop_; }
    void setAcceptDrop(bool accept) noexcept { acceptDrop_ = accept; }
    bool getWantAutomationNotifications() const noexcept { return wantAutomationNotifications_; }
    void setWantAutomationNotifications(bool wanted) noexcept { wantAutomationNotifications_ = wanted; }
    bool getWantDeleteNotifications() const noexcept { return wantDeleteNotifications_; }
    void setWantDeleteNotifications(bool wanted) noexcept { wantDeleteNotifications_ = wanted; }
    bool getWantChangesNotifications() const noexcept { return wantChangesNotifications_; }
    void setWantChangesNotifications(bool wanted) noexcept { wantChangesNotifications_ = wanted; }
    bool isTimerRunning() const noexcept { return timerRunning_; }

    /** The view and the control of this item; null when the item is none. */
    VSTGUI::CView* asView();
    VSTGUI::CControl* asControl();

    /** The root's script context; null without a root or context. */
    duk_context* getContext() const;
    /** The item in the root's drag package; null without a root or drag. */
    CustomPanelItem* getDraggedItem() const;

    // Events into scripts ----------------------------------------------------------------

    bool dispatchClick(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where);
    /** The click callback for buttons ("whenClick", "whenDoubleClick", "whenRightClick"); null for other buttons. */
    static const char* clickMethodOf(const VSTGUI::CButtonState& buttons);
    bool dispatchDrag(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where);
    bool dispatchRelease(const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where);
    bool dispatchIdle();

    /** Schedules "onTimer" every ms milliseconds on the root's main timer; nothing without a root. */
    void addTimer(int32_t ms);
    /** Cancels the scheduled "onTimer". */
    void removeTimer();
    /** The main timer's call: "onTimer" must answer the boolean true for the timer to go on. */
    bool onTimer(void*& userData);

    /**
     * Calls the method name of the item's script object with args, when the item has
     * a root with a script context. A missing method, a property that is no function
     * and a script error end the call and are dropped. True when a method ran (even
     * one that threw).
     */
    template <class... A>
    bool callScript(const char* name, const A&... args)
    {
        duk_context* ctx = getContext();
        if (ctx == nullptr)
            return false;
        const Platform::Script::CallStatus status = Platform::Script::callMethod<void>(ctx, this, name, args...).status;
        return status != Platform::Script::CallStatus::methodMissing &&
               status != Platform::Script::CallStatus::notCallable &&
               status != Platform::Script::CallStatus::unavailable;
    }

    // Skin values under the item's class, the class's "template" class as default --------------

    std::string getString(const std::string& key, const std::string& defaultValue) const;
    int32_t getInt(const std::string& key, int32_t defaultValue) const;
    bool getBool(const std::string& key, bool defaultValue) const;
    float getFloat(const std::string& key, float defaultValue) const;
    VSTGUI::CPoint getPoint(const std::string& key, const VSTGUI::CPoint& defaultValue) const;
    VSTGUI::CColor getColor(const std::string& key, const VSTGUI::CColor& defaultValue) const;
    VSTGUI::CBitmap* getBitmap(const std::string& key, VSTGUI::CBitmap* defaultValue) const;
    VSTGUI::CFontDesc* getFont(const std::string& key, VSTGUI::CFontDesc* defaultValue) const;
    /** From <class>.position and <class>.size; by default (0, 0)-(1, 1). */
    VSTGUI::CRect getRect() const;
    /**
     * A child item of this container item gets its UI root when it has none (this
     * item's, an ancestor view's, or this item when it is a root) and is initialised
     * under its own class; answers its view.
     */
    VSTGUI::CView* prepareChild(CustomPanelItem* item);
    /** An integer size of the skin (a width, a length, an inset) times the UI scale, truncated toward zero. */
    static int32_t scaledSize(int32_t value);

    // With a caller default: the default variant reads the plain key, any other only key.variant.
    std::string getVariantString(const std::string& key, const std::string& defaultValue, const char* variant) const;
    int32_t getVariantInt(const std::string& key, int32_t defaultValue, const char* variant) const;
    bool getVariantBool(const std::string& key, bool defaultValue, const char* variant) const;
    float getVariantFloat(const std::string& key, float defaultValue, const char* variant) const;
    VSTGUI::CPoint getVariantPoint(const std::string& key, const VSTGUI::CPoint& defaultValue,
                                   const char* variant) const;
    VSTGUI::CColor getVariantColor(const std::string& key, const VSTGUI::CColor& defaultValue,
                                   const char* variant) const;
    VSTGUI::CBitmap* getVariantBitmap(const std::string& key, VSTGUI::CBitmap* defaultValue, const char* variant) const;
    // Without one: other variants fall back to the plain key's value.
    std::string getVariantString(const std::string& key, const char* variant) const;
    VSTGUI::CColor getVariantColor(const std::string& key, const char* variant) const;
    VSTGUI::CBitmap* getVariantBitmap(const std::string& key, const char* variant) const;
    VSTGUI::CPoint getVariantPoint(const std::string& key, const char* variant) const;
    VSTGUI::CFontDesc* getVariantFont(const std::string& key, const char* variant) const;

protected:
    // The destructor's first step; derived destructors whose parts "whenDeleted" should
    // not see may call it earlier (it runs once).
    void notifyDeleted();
    // Leaves the root: its script object, the parameter map and the registry.
    void leaveRoot();

    std::string className_;
    int32_t parameterIndex_ = -1;
    int32_t baseParameterIndex_ = -1;
    bool wantAutomationNotifications_ = false;
    bool wantDeleteNotifications_ = false;
    bool wantChangesNotifications_ = true;
    bool acceptDrop_ = false;
    bool timerRunning_ = false;
    CustomPluginUI* root_ = nullptr;
    std::string variant_;
    int32_t userData_ = 0;
    MainTimer::CallID timer_;

private:
    template <class T, class Read>
    T lookUp(const std::string& key, T defaultValue, Read read) const;

    bool deletedNotified_ = false;
};

} // namespace Tamber
