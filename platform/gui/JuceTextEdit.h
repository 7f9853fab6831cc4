#pragma once

#include "platform/gui/IPlatformTextEdit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Platform::Gui {

// A native text field: a juce::TextEditor laid over the frame's window at the
// view's place, with its look, holding the keyboard focus. Return ends it with a
// commit, Escape and the focus going elsewhere without one. JUCE reports those
// through posted messages, so the callback may drop the field from inside them.
//
// Threads: the message thread.
class JuceTextEdit final : public VSTGUI::IPlatformTextEdit, private juce::TextEditor::Listener
{
public:
    JuceTextEdit(juce::Component& window, VSTGUI::IPlatformTextEditCallback& callback);
    ~JuceTextEdit() override;

    std::string getText() const override;
    void setText(const std::string& text) override;
    void updateLook() override;

    /** The JUCE field (tests type into it). */
    juce::TextEditor& editor() noexcept { return editor_; }

private:
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

    VSTGUI::IPlatformTextEditCallback& callback_;
    juce::TextEditor editor_;
    bool ended_ = false;
};

} // namespace Platform::Gui
