/*
 * Forwards two learned-note events of the engine to the button's script. The subscriptions follow
 * the button's init, and the inherited callbacks holder keeps them, so no member is needed here.
 */
#include "ui/items/CustomMidiLearnButton.h"

#include "ui/items/ItemEngineAccess.h"

namespace Znt {

CustomMidiLearnButton::CustomMidiLearnButton(const std::string& className) : CustomZntItem(className, -1) {}

VSTGUI::CView* CustomMidiLearnButton::init(const picojson::value& json, const std::string& text,
                                           const std::string& className, Tamber::CustomPluginUI* root)
{
    VSTGUI::CView* view = CustomButton::init(json, text, className, root);
    registerMidiLearnEvents();
    return view;
}

void CustomMidiLearnButton::registerMidiLearnEvents()
{
    PluginEvents* events = eventsOf(*this);
    // Without an engine the button still works, but its script hears of no learned notes.
    if (events == nullptr)
        return;
    subscribe(events->midiNoteFilterMinNoteLearned, [this](const std::string& note) {
        // The script call gets a local copy, not the event's own string.
        const std::string text = note;
        callScript("whenMidiNoteFilterMinNoteLearned", text);
    });
    subscribe(events->midiNoteFilterMaxNoteLearned, [this](const std::string& note) {
        const std::string text = note;
        callScript("whenMidiNoteFilterMaxNoteLearned", text);
    });
}

} // namespace Znt
