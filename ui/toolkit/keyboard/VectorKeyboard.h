#pragma once

#include "ui/toolkit/keyboard/MidiKeyboardBase.h"

namespace Tamber {

// A keyboard on a fixed grid: every note is one key width u wide at its own note
// number (note 0 at the keyboard's left edge), black keys on the grid, white keys
// widened under their black neighbours. Its size does not change its keys.
class VectorKeyboard : public MidiKeyboardBase
{
public:
    VectorKeyboard(int32_t firstNote, int32_t numKeys) : MidiKeyboardBase(firstNote, numKeys) {}

    VANTOR_GUI_CLASS(VectorKeyboard, MidiKeyboardBase)

    /** Builds the keys, then places them on the grid (once a key width is set). */
    VSTGUI::CRect buildKeys(int32_t count, int32_t first) override;
    /** Only resizes. */
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;

    /** A new key width places the keys on the grid and sizes the keyboard to them. */
    void setKeyWidth(double width);
    double getKeyWidth() const noexcept { return keyWidth_; }
    /** The left edge of a note's grid cell: note x u - 1. */
    double getKeyX(int32_t note) const noexcept { return note * keyWidth_ - 1.0; }

private:
    /** Places every key on the grid; answers the last white key's rectangle. */
    VSTGUI::CRect placeOnGrid();

    double keyWidth_ = 0.0;
};

} // namespace Tamber
