#pragma once

#include "framework/events/ScopedCallbacksHolder.h"
#include "ui/items/CustomButton.h"
#include "ui/items/CustomZntItem.h"

#include <string>

namespace Znt {

// The scripted MIDI-learn button ("MidiLearnButton"): a latching button that also
// passes the notes a MIDI note filter learned to its script, as strings:
// "whenMidiNoteFilterMinNoteLearned" and "whenMidiNoteFilterMaxNoteLearned". What a
// click starts is the script's.
//
// Threads: the UI thread; the learned handlers run on the thread that fires them.
class CustomMidiLearnButton : public CustomZntItem<Tamber::CustomButton>, public picoevents::ScopedCallbacksHolder
{
public:
    explicit CustomMidiLearnButton(const std::string& className);

    /** The button's init, then the two learned subscriptions. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;

    void registerMidiLearnEvents();
};

} // namespace Znt
