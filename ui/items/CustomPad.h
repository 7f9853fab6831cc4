#pragma once

#include "framework/events/ScopedCallbacksHolder.h"
#include "platform/gui/CBitmap.h"
#include "ui/items/CustomZntItem.h"
#include "ui/scripted/CustomContainer.h"

#include <cstdint>
#include <string>

namespace Znt {

// The scripted drum pad ("Pad"): a panel that lights while the left button holds it
// (its "selected" look, the active bitmap over the default background) and tells the
// script "whenSet" and "whenUnset"; it calls "whenPadLearned" when the engine learned
// the pad it stands for (internalPad). note and useAlphaVelocity are the scripts'.
//
// Threads: the UI thread; the learned handler runs on the thread that fires it.
class CustomPad : public CustomZntItem<Tamber::CustomContainer>, public picoevents::ScopedCallbacksHolder
{
public:
    explicit CustomPad(const std::string& className);

    /** The panel's init, then the pad-learned subscription. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;

    /** "selected" while pressed, else the panel's variant. */
    const char* getItemVariant() const override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    /** The active bitmap while pressed (when there is one), else the variant's background. */
    VSTGUI::CBitmap* getDrawBackground() const override;
    /** The default background at full opacity, the active bitmap over it at the active alpha. */
    void drawBackgroundBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;

    /** The note as scripts read it: the stored byte, sign-extended. */
    int32_t getNote() const noexcept { return note_; }
    /** Keeps the low 8 bits. */
    void setNote(int32_t note) noexcept { note_ = static_cast<int8_t>(static_cast<uint8_t>(note & 0xFF)); }
    const std::string& getInternalPad() const noexcept { return internalPad_; }
    void setInternalPad(const std::string& name) { internalPad_ = name; }
    const std::string& getActiveBackground() const noexcept { return activeBackground_; }
    /** Loads the active bitmap from key of the pad's class (none when absent), then redraws. */
    void setActiveBackground(const std::string& key);
    bool getUseAlphaVelocity() const noexcept { return useAlphaVelocity_; }
    void setUseAlphaVelocity(bool use);
    bool isPressed() const noexcept { return pressed_; }
    VSTGUI::CBitmap* getActiveBitmap() const noexcept { return activeBitmap_.get(); }

private:
    void padLearned(const std::string& name);

    int8_t note_ = -1;
    bool pressed_ = false;
    bool useAlphaVelocity_ = true;
    std::string internalPad_;
    float activeAlpha_ = 0.0f;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> activeBitmap_;
    std::string activeBackground_;
};

} // namespace Znt
