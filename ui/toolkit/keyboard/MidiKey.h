#pragma once

#include "platform/gui/CButtonState.h"
#include "ui/toolkit/keyboard/MidiKeyboardBase.h"
#include "ui/toolkit/named/BitmapKickButton.h"

namespace Tamber {

// One key of a piano keyboard, a momentary film-strip button of the skin class Name
// whose tag is its MIDI note: pressing it plays the note on the keyboard that holds
// it (velocity 100), releasing it ends the note (velocity 0). A press with Shift held
// latches: its release leaves the key down and the note sounding until the next
// plain press. Playing keys starts no parameter edit gesture.
//
// Threads: the UI thread.
template <const char* const* Name>
class MidiKey : public BitmapKickButton<Name>
{
public:
    static constexpr float pressVelocity = 100.0f;

    MidiKey(int32_t frameCount, VSTGUI::CControlListener* listener, int32_t note)
        : BitmapKickButton<Name>(frameCount, listener, note)
    {
    }

    void beginEdit() override {}
    void endEdit() override {}

    /** Records whether Shift latches this press, then presses as a kick button. */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        latched_ = (buttons.getButtonState() & VSTGUI::kShift) != 0;
        return BitmapKickButton<Name>::onMouseDown(where, buttons);
    }

    /** Frame 1 plays the note, frame 0 ends it; a latched release changes nothing. */
    void setState(int32_t frame) override
    {
        if (frame == 0 && latched_)
            return;
        this->setFrame(frame);
        playOnKeyboard(frame == 1);
    }

    /** The note (velocity 100, or 0 for a release) to the first keyboard among the key's parents. */
    void playOnKeyboard(bool pressed)
    {
        for (VSTGUI::CView* parent = this->getParentView(); parent != nullptr; parent = parent->getParentView())
            if (auto* keyboard = dynamic_cast<MidiKeyboardBase*>(parent))
            {
                keyboard->playNote(this->getTag(), pressed ? pressVelocity : 0.0f);
                return;
            }
    }

    bool isLatched() const noexcept { return latched_; }

protected:
    bool latched_ = false;
};

} // namespace Tamber
