#pragma once

#include "engine/modules/context/PluginEvents.h"
#include "ui/items/ItemEngineAccess.h"

#include <string>
#include <utility>

namespace Znt {

// What the wheels that play MIDI to the host share: the engine's event hub, taken at
// init (the display refreshed without sending), and the rule that a user change to the
// value it already has sends nothing. Each wheel sends its own message.
//
// Threads: the UI thread only.
template <class Knob>
class HostWheel : public Knob
{
public:
    template <class... Arguments>
    explicit HostWheel(Arguments&&... arguments) : Knob(std::forward<Arguments>(arguments)...)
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

protected:
    /** False, and nothing done, for the value it has; otherwise the knob's behaviour, then true. */
    bool takeUserValue(float value)
    {
        if (value == this->getValue())
            return false;
        Knob::setValueAndNotify(value);
        return true;
    }

    PluginEvents* events_ = nullptr;
};

} // namespace Znt
