#pragma once

#include "platform/gui/CControlListener.h"
#include "platform/gui/IDataPackage.h"
#include "ui/scripted/CustomContainer.h"
#include "ui/scripted/CustomPluginUIHost.h"
#include "ui/toolkit/dragdrop/DropTargetTracker.h"

#include <map>
#include <string>
#include <vector>

namespace Tamber {

// The root of a scripted UI (script "window"): a panel that files every item
// initialised under it in its registry (by skin class name), keeps the map from
// parameter index to the controls that show it, is the control listener of all of
// them, copies a user change to the other controls of the parameter and passes it on
// to the outer listener, and pushes engine values into the controls. It deletes the
// items still registered when it goes. It never writes a parameter itself.
//
// Threads: the UI thread only.
class CustomMouseObserver;

class CustomPluginUI : public CustomContainer, public VSTGUI::CControlListener, public DropTargetTracker
{
public:
    // The drag data of an item drag: the item and its view, 8 raw bytes (the item's address).
    class PanelItemDataPackage : public VSTGUI::IDataPackage
    {
    public:
        uint32_t getCount() const override { return 1; }
        uint32_t getDataSize(uint32_t) const override { return 8; }
        Type getDataType(uint32_t) const override { return kBinary; }
        uint32_t getData(uint32_t index, const void*& buffer, Type& type) const override;

        CustomPanelItem* item = nullptr;
        VSTGUI::CView* view = nullptr;
    };

    /** An empty root: outer listener, host (values and count) and main timer are not owned. */
    CustomPluginUI(VSTGUI::CControlListener* outerListener, CustomPluginUIHost* host, MainTimer* mainTimer);
    /** Deletes every item still registered, once each. */
    ~CustomPluginUI() override;

    /** Merges a skin folder (or ".zip") except its "pc" files, then builds the root. */
    void load(const std::string& skinLocation);
    /** Initialises from a JSON object (when one), binds the registered controls and records the initial size. */
    virtual CustomPluginUI* build(const std::string& name, const picojson::value& json);
    /** The integer member "parameter"; -1 when missing or not an integer. */
    virtual int32_t getParameterIndex(const picojson::value& json);
    /** The default of a parameter for resets (0 here). */
    virtual float getParameterDefaultValue(int32_t index);
    /** Every control takes its parameter's current value. */
    virtual void refreshControls();
    virtual int32_t getNumParameters();
    /** False only for the stem "pc". */
    virtual bool acceptPropertiesFile(const std::string& stem);
    /** Sizes the root; an attached root sizes its frame with it. */
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;

    // Control listener: user changes of the bound controls.
    void valueChanged(VSTGUI::CControl* control) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;

    void registerItem(const std::string& className, CustomPanelItem* item);
    /** Takes the item out of the map and out of the registry (its first entry). */
    void unregisterItem(CustomPanelItem* item);
    /** Erases the entries of className (the items stay alive); true when there were some. */
    bool removeItems(const std::string& className);
    std::vector<CustomPanelItem*> getControls(const std::string& className) const;
    /**
     * Script "showFileSelector": the system's dialog over the root's window, style 0 to
     * open files, 1 to save one, 2 to choose a folder. types is read in (description,
     * extension with its dot) pairs; an odd last text is ignored. The chosen paths in
     * order; empty when cancelled, for another style or when the root has no window.
     */
    std::vector<std::string> showFileSelector(const std::string& title, const std::string& initialPath, int32_t style,
                                              const std::vector<std::string>& types, bool multiple);
    /** An engine value into every control of index ("whenAutomated" where wanted). */
    void setControlsValue(int32_t index, float value);
    /** Moves control in the map from one index to another (-1: none). */
    void changeControlTag(VSTGUI::CControl* control, int32_t from, int32_t to);
    /** The engine's current value of index; 0 without a host. */
    float getEngineValue(int32_t index) const;
    /** The engine's display text of index; empty without a host. */
    std::string getParameterDisplay(int32_t index) const;

    duk_context* getScriptContext() const noexcept { return scriptContext_; }
    void setScriptContext(duk_context* ctx) noexcept { scriptContext_ = ctx; }
    MainTimer* getMainTimer() const noexcept { return mainTimer_; }
    CustomPluginUIHost* getHost() const noexcept { return host_; }
    bool getDefaultWantChangesNotifications() const noexcept { return defaultWantChangesNotifications_; }
    void setDefaultWantChangesNotifications(bool wanted) noexcept { defaultWantChangesNotifications_ = wanted; }
    int32_t getInitialWidth() const noexcept { return static_cast<int32_t>(initialRect_.getWidth()); }
    int32_t getInitialHeight() const noexcept { return static_cast<int32_t>(initialRect_.getHeight()); }
    PanelItemDataPackage& getDragPackage() noexcept { return dragPackage_; }
    /** Entries of the parameter map under index, in order. */
    std::vector<VSTGUI::CControl*> getParameterControls(int32_t index) const;
    std::size_t getRegistrySize() const noexcept { return registry_.size(); }
    /**
     * Script "destroy": the view leaves its parent now and is released at the next
     * main-timer tick (or when the root goes), so an item may destroy itself from
     * inside its own callback. The root itself is never destroyed this way.
     */
    void releaseLater(VSTGUI::CView* view);
    /** The container holding view in the root's tree (attached or not); null when none does. */
    VSTGUI::CViewContainer* findContainerOf(const VSTGUI::CView* view) const;
    /** Releases the views that releaseLater holds. */
    void releasePendingViews();
    /** Mouse observers of the root's frame: told when the root leaves its frame and when it goes. */
    void addMouseObserver(CustomMouseObserver* observer);
    void removeMouseObserver(CustomMouseObserver* observer);
    /** Leaving the window: the mouse observers leave the frame too. */
    bool removed(VSTGUI::CView* parent) override;

protected:
    // Makes the root its own owner (its callbacks then reach its script context).
    void becomeOwnRoot() noexcept { root_ = this; }
    // Files control under index once: a control never has two entries.
    void fileControl(int32_t index, VSTGUI::CControl* control);
    // Every map entry of control, whatever its index.
    void forgetControl(const VSTGUI::CControl* control);

    CustomPluginUIHost* host_;
    MainTimer* mainTimer_;
    std::multimap<std::string, CustomPanelItem*> registry_;
    std::multimap<int32_t, VSTGUI::CControl*> parameterMap_;
    // The control of each registered item, taken while the item was whole: an item that
    // leaves from its own destructor is no control any more by then, yet its entries go.
    std::map<const CustomPanelItem*, VSTGUI::CControl*> controls_;
    VSTGUI::CControlListener* outerListener_;
    duk_context* scriptContext_ = nullptr;
    bool defaultWantChangesNotifications_ = true;
    VSTGUI::CRect initialRect_{0, 0, 0, 0};
    PanelItemDataPackage dragPackage_;
    bool destroying_ = false;
    std::vector<VSTGUI::CView*> pendingReleases_;
    std::vector<CustomMouseObserver*> mouseObservers_;
    MainTimer::CallID releaseCall_;
};

} // namespace Tamber
