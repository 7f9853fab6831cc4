#pragma once

#include "ui/items/CustomZntItem.h"
#include "ui/items/MidiKeyboard.h"
#include "ui/scripted/CustomPanelItem.h"

#include <cstdint>
#include <string>

namespace Znt {

// The scripted piano keyboard ("Keyboard"): keys of the classes <class>.whiteKey and
// <class>.blackKey from "firstNote" for "numKeys" keys, placed at "position", with
// "blackKeysOffset" and "whiteKeysSpacing" times the UI scale. Keys exist only for
// the MIDI notes 0 to 127, so no note byte ever reads as a status byte. Played keys
// go to the host's MIDI output once init found the engine. With notifyNotes, showing
// a note calls the script's "whenNoteOn" or "whenNoteOff".
//
// Threads: the UI thread.
class CustomKeyboard : public CustomZntItem<Tamber::CustomPanelItem>, public MidiKeyboard<&Tamber::CustomClassName>
{
public:
    static constexpr int32_t highestNote = 127;

    explicit CustomKeyboard(const std::string& className);

    /** The item's init, then range, offsets and place from the skin, then the engine's hub. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;

    /** Shows the note's key, then, with notifyNotes, tells the script. Sends nothing. */
    void setKeyState(int32_t note, bool pressed) override;
    VSTGUI::CControl* createWhiteKey(int32_t note) override;
    VSTGUI::CControl* createBlackKey(int32_t note) override;

    /** The pad the engine says plays note; empty when nobody answers. */
    std::string findPadByNote(int32_t note);

    bool getNotifyNotes() const noexcept { return notifyNotes_; }
    void setNotifyNotes(bool notify) noexcept { notifyNotes_ = notify; }

private:
    bool notifyNotes_ = false;
};

} // namespace Znt
