#pragma once

#include "ui/items/HostWheel.h"

#include <utility>

namespace Znt {

// A knob that plays the pitch wheel: it rests at 0.5, every user change sends a
// pitch bend of the value on channel 0 to the host, and letting go springs it back
// to the centre (sending the centre once when it was away). It sends nothing before
// init found an engine.
//
// Threads: the UI thread only.
template <class Knob>
class PitchWheel : public HostWheel<Knob>
{
public:
    template <class... Arguments>
    explicit PitchWheel(Arguments&&... arguments) : HostWheel<Knob>(std::forward<Arguments>(arguments)...)
    {
        this->setValue(centre);
    }

    /** An unchanged value does nothing; otherwise the knob's behaviour, then the bend. */
    void setValueAndNotify(float value) override
    {
        if (!this->takeUserValue(value))
            return;
        PluginEvents* events = this->events_;
        if (events != nullptr && events->sendPitchBend.enabled)
            events->sendPitchBend.fire(value, 0, true);
    }

    /** Springs back to the centre, then the knob's end of edit. */
    void endEdit() override
    {
        setValueAndNotify(centre);
        this->setValue(centre);
        Knob::endEdit();
    }

    static constexpr float centre = 0.5f;
};

} // namespace Znt
