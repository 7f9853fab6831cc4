#pragma once

#include "framework/events/Event.h"
#include "ui/items/CustomButton.h"
#include "ui/items/CustomZntItem.h"

#include <memory>
#include <string>

namespace Znt {

// The scripted MIDI input LED ("MidiInputLed"): a button of the item's class that
// takes no mouse and shows its lit frame while the host sends the plug-in MIDI (the
// engine's activity event, fired from its idle call).
//
// Threads: the UI thread.
class CustomMidiInputLed : public CustomZntItem<Tamber::CustomButton>
{
public:
    explicit CustomMidiInputLed(const std::string& className);

    /** The button's init, then the activity subscription (replacing any earlier one). */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;

    /** Subscribes to the engine's MIDI activity; the previous subscription ends only after. */
    void registerMidiEvent();

private:
    std::unique_ptr<picoevents::ScopedCallbackIDBase> activity_;
};

} // namespace Znt
