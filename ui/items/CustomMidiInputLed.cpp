/*
 * Turns the engine's MIDI activity into the value of a button that takes no mouse. The button's
 * init runs first, then the subscription is made, and from there each event sets the value to 1 or
 * 0.
 */
#include "ui/items/CustomMidiInputLed.h"

#include "ui/items/ItemEngineAccess.h"

namespace Znt {

CustomMidiInputLed::CustomMidiInputLed(const std::string& className) : CustomZntItem(className, -1)
{
    setMouseEnabled(false);
}

VSTGUI::CView* CustomMidiInputLed::init(const picojson::value& json, const std::string& text,
                                        const std::string& className, Tamber::CustomPluginUI* root)
{
    VSTGUI::CView* view = CustomButton::init(json, text, className, root);
    registerMidiEvent();
    return view;
}

void CustomMidiInputLed::registerMidiEvent()
{
    PluginEvents* events = eventsOf(*this);
    // Without an engine an earlier subscription is left as it was.
    if (events == nullptr)
        return;
    using Activity = picoevents::Event<bool>;
    // The handler captures this, so the LED itself owns the subscription.
    std::unique_ptr<picoevents::ScopedCallbackIDBase> subscription = std::make_unique<Activity::ScopedCallbackID>(
        events->midiActivityChanged.subscribe([this](bool& active) { setValue(active ? 1.0f : 0.0f); }));
    // The new subscription is in place before the old one ends.
    activity_.swap(subscription);
}

} // namespace Znt
