#pragma once

#include "ui/items/GenericCustomButton.h"
#include "ui/toolkit/named/BitmapButton.h"

namespace Tamber {

/** The toolkit view under the scripted latching button. */
using CustomButtonView = BitmapButton<&CustomClassName>;

// The scripted latching button ("Button"): each left click shows the next frame of its
// strip. Its press asks for no move or release events, so scripts hear only the click.
class CustomButton : public GenericCustomButton<CustomButtonView>
{
public:
    /** A button of skin class className on parameter index (-1: none). */
    CustomButton(const std::string& className, int32_t parameterIndex);
};

} // namespace Tamber
