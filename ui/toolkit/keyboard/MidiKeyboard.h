#pragma once

#include "ui/toolkit/keyboard/MidiKeyboardBase.h"
#include "ui/toolkit/named/NamedObject.h"

namespace Tamber {

// A piano keyboard whose range, key offsets and rectangle come from the skin class
// Name: "firstNote" (21), "numKeys" (88), "blackKeysOffset" and "whiteKeysSpacing"
// (0), "position" and "size".
template <const char* const* Name>
class MidiKeyboard : public NamedObject<Name>, public MidiKeyboardBase
{
public:
    using Skin = NamedObject<Name>;

    MidiKeyboard() : MidiKeyboardBase(Skin::getInt("firstNote", 21), Skin::getInt("numKeys", 88))
    {
        blackKeyOffset_ = Skin::getInt("blackKeysOffset", 0);
        whiteKeySpacing_ = Skin::getInt("whiteKeysSpacing", 0);
        setViewSize(Skin::getRect(), true);
    }
};

} // namespace Tamber
