#pragma once

#include "ui/items/CustomKnob.h"
#include "ui/items/CustomZntItem.h"
#include "ui/items/ModWheel.h"

#include <string>

namespace Znt {

// The scripted mod wheel ("Modwheel"): a knob of skin class className, on no
// parameter, at 0, that sends controller 1 as the user moves it.
class CustomModWheel : public CustomZntItem<ModWheel<Tamber::CustomKnob>>
{
public:
    explicit CustomModWheel(const std::string& className) : CustomZntItem(className, -1) { setValue(0.0f); }
};

} // namespace Znt
