#pragma once

#include "ui/items/CustomKnob.h"
#include "ui/items/PitchWheel.h"

#include <string>

namespace Znt {

// The scripted pitch wheel ("Pitchwheel"): a knob of skin class className, on no
// parameter, resting at the centre, that sends pitch bends as the user moves it.
class CustomPitchWheel : public PitchWheel<Tamber::CustomKnob>
{
public:
    explicit CustomPitchWheel(const std::string& className) : PitchWheel(className, -1) {}
};

} // namespace Znt
