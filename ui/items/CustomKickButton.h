#pragma once

#include "ui/items/GenericCustomButton.h"
#include "ui/toolkit/named/BitmapKickButton.h"

namespace Tamber {

/** The toolkit view under the scripted kick button. */
using CustomKickButtonView = BitmapKickButton<&CustomClassName>;

// The scripted momentary button ("KickButton"): frame 1 while the left button is held,
// frame 0 after the release; the listener hears press and release, changed or not.
class CustomKickButton : public GenericCustomButton<CustomKickButtonView>
{
public:
    /** A kick button of skin class className on parameter index (-1: none). */
    CustomKickButton(const std::string& className, int32_t parameterIndex);
};

} // namespace Tamber
