#pragma once

#include "ui/items/GenericCustomButton.h"
#include "ui/toolkit/keyboard/MidiKey.h"

#include <string>

namespace Znt {

/** The toolkit view under a scripted key. */
using CustomMidiKeyView = Tamber::MidiKey<&Tamber::CustomClassName>;

// One key of the scripted keyboard: a scriptable button of the keyboard's class plus
// ".whiteKey" or ".blackKey" whose tag is its note. It plays as the toolkit key does
// and tells its script "whenSet" or "whenUnset", then "whenChanged". A key of a radio
// group plays its note when pressed and clears the group; its release sends nothing.
//
// Threads: the UI thread.
class CustomMidiKey : public Tamber::GenericCustomButton<CustomMidiKeyView>
{
public:
    /** A key of skin class className playing note, filed in root (which may be none). */
    CustomMidiKey(const std::string& className, int32_t note, Tamber::CustomPluginUI* root);

    void setState(int32_t frame) override;
};

} // namespace Znt
