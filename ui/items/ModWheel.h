#pragma once

#include "ui/items/HostWheel.h"

#include <cstdint>
#include <utility>

namespace Znt {

// A knob that plays the modulation wheel: every user change of its value sends
// controller 1 with int(value x 127) on the plug-in's channel to the host. A script's
// "value" moves it without sending. It sends nothing before init found an engine.
//
// Threads: the UI thread only.
template <class Knob>
class ModWheel : public HostWheel<Knob>
{
public:
    template <class... Arguments>
    explicit ModWheel(Arguments&&... arguments) : HostWheel<Knob>(std::forward<Arguments>(arguments)...)
    {
    }

    /** An unchanged value does nothing; otherwise the knob's behaviour, then the controller. */
    void setValueAndNotify(float value) override
    {
        if (!this->takeUserValue(value))
            return;
        PluginEvents* events = this->events_;
        if (events != nullptr && events->sendControlChange.enabled)
        {
            const auto controllerValue = static_cast<std::uint8_t>(static_cast<int>(this->getValue() * 127.0f));
            events->sendControlChange.fire(modulationController, controllerValue, pluginChannel, true);
        }
    }

    static constexpr std::uint8_t modulationController = 1;
    // Stands for the plug-in's own MIDI channel.
    static constexpr std::uint8_t pluginChannel = 255;
};

} // namespace Znt
