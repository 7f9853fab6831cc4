#pragma once

#include "engine/modules/context/PluginEvents.h"
#include "ui/items/ItemEngineAccess.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Znt {

// A knob that plays the modulation wheel: every user change of its value sends
// controller 1 with int(value x 127) on the plug-in's channel to the host. A script's
// "value" moves it without sending. It sends nothing before init found an engine.
//
// Threads: the UI thread only.
template <class Knob>
class ModWheel : public Knob
{
public:
    template <class... Arguments>
    explicit ModWheel(Arguments&&... arguments) : Knob(std::forward<Arguments>(arguments)...)
    {
    }

    /** The knob's init, then the engine's hub; the display is refreshed without sending. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override
    {
        VSTGUI::CView* view = Knob::init(json, text, className, root);
        events_ = takeEventsRefreshing(*this);
        return view;
    }

    /** An unchanged value does nothing; otherwise the knob's behaviour, then the controller. */
    void setValueAndNotify(float value) override
    {
        if (value == this->getValue())
            return;
        Knob::setValueAndNotify(value);
        if (events_ != nullptr && events_->sendControlChange.enabled)
        {
            const auto controllerValue = static_cast<std::uint8_t>(static_cast<int>(this->getValue() * 127.0f));
            events_->sendControlChange.fire(modulationController, controllerValue, pluginChannel, true);
        }
    }

    static constexpr std::uint8_t modulationController = 1;
    // Stands for the plug-in's own MIDI channel.
    static constexpr std::uint8_t pluginChannel = 255;

protected:
    PluginEvents* events_ = nullptr;
};

} // namespace Znt
