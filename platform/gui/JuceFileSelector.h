#pragma once

#include "platform/gui/CNewFileSelector.h"

#include <juce_core/juce_core.h>

namespace Platform::Gui {

// The system's file dialog through juce::FileChooser, run modally. The types become
// the chooser's wildcard patterns; a start folder and a proposed name make its
// initial file. Only absolute start paths are used.
//
// Threads: the message thread.
class JuceFileSelector final : public VSTGUI::CNewFileSelector
{
public:
    JuceFileSelector(VSTGUI::CFrame* frame, Style style);

    /** The chooser's pattern list for the types ("*.wav;*.aif"; "*" for none). */
    static juce::String patternsFor(const std::vector<VSTGUI::CFileExtension>& extensions);

protected:
    RunResult runModalInternal() override;
};

} // namespace Platform::Gui
