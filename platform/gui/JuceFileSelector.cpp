/*
 * Turns the selector's style, title, start folder and file types into one blocking
 * juce::FileChooser call and appends the chosen paths to result_.
 */
#include "platform/gui/JuceFileSelector.h"

#include "platform/gui/JuceText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Platform::Gui {

JuceFileSelector::JuceFileSelector(VSTGUI::CFrame* frame, Style style) : CNewFileSelector(frame, style) {}

juce::String JuceFileSelector::patternsFor(const std::vector<VSTGUI::CFileExtension>& extensions)
{
    juce::StringArray patterns;
    // Empty extensions are skipped and repeats dropped: wav, aif, wav gives "*.wav;*.aif".
    for (const VSTGUI::CFileExtension& extension : extensions)
        if (!extension.extension.empty())
            patterns.addIfNotAlreadyThere("*." + toJuceString(extension.extension));
    return patterns.isEmpty() ? juce::String("*") : patterns.joinIntoString(";");
}

VSTGUI::CNewFileSelector::RunResult JuceFileSelector::runModalInternal()
{
    juce::File start;
    const juce::String folder = toJuceString(initialDirectory_);
    // Without an absolute folder, start stays an empty File and the proposed name is dropped too.
    if (juce::File::isAbsolutePath(folder))
    {
        start = juce::File(folder);
        // A name is used only if createLegalFileName leaves it unchanged; "a/b" would lose its
        // slash, so the folder alone is proposed.
        if (!defaultSaveName_.empty() &&
            juce::File::createLegalFileName(toJuceString(defaultSaveName_)) == toJuceString(defaultSaveName_))
            start = start.getChildFile(toJuceString(defaultSaveName_));
    }
    juce::FileChooser chooser(toJuceString(title_), start, patternsFor(extensions_));
    bool chosen = false;
    switch (style_)
    {
    // The false turns off the chooser's own warning about overwriting an existing file.
    case kSelectSaveFile: chosen = chooser.browseForFileToSave(false); break;
    case kSelectDirectory: chosen = chooser.browseForDirectory(); break;
    default: chosen = multiple_ ? chooser.browseForMultipleFilesToOpen() : chooser.browseForFileToOpen(); break;
    }
    if (!chosen)
        return RunResult::cancelled;
    for (const juce::File& file : chooser.getResults())
        result_.push_back(file.getFullPathName().toStdString());
    return RunResult::chosen;
}

} // namespace Platform::Gui
