#pragma once

#include "engine/modules/context/PluginEvents.h"
#include "ui/items/ItemEngineAccess.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Znt {

// A knob that plays the pitch wheel: it rests at 0.5, every user change sends a
// pitch bend of the value on channel 0 to the host, and letting go springs it back
// to the centre (sending the centre once when it was away). It sends nothing before
// init found an engine.
//
// Threads: the UI thread only.
template <class Knob>
class PitchWheel : public Knob
{
public:
    template <class... Arguments>
    explicit PitchWheel(Arguments&&... arguments) : Knob(std::forward<Arguments>(arguments)...)
    {
        this->setValue(centre);
    }

    /** The knob's init, then the engine's hub; the display is refreshed without sending. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override
    {
        VSTGUI::CView* view = Knob::init(json, text, className, root);
        events_ = takeEventsRefreshing(*this);
        return view;
    }

    /** An unchanged value does nothing; otherwise the knob's behaviour, then the bend. */
    void setValueAndNotify(float value) override
    {
        if (value == this->getValue())
            return;
        Knob::setValueAndNotify(value);
        if (events_ != nullptr && events_->sendPitchBend.enabled)
            events_->sendPitchBend.fire(value, 0, true);
    }

    /** Springs back to the centre, then the knob's end of edit. */
    void endEdit() override
    {
        setValueAndNotify(centre);
        this->setValue(centre);
        Knob::endEdit();
    }

    static constexpr float centre = 0.5f;

protected:
    PluginEvents* events_ = nullptr;
};

} // namespace Znt
