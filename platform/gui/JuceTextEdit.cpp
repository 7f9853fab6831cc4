/*
 * Puts an editable text field over a view and keeps it in step with that view through one callback
 * object. The callback supplies the text, place, colours, alignment and font, and receives word of
 * each edit and of the end of editing. The three listener methods that can end the edit share one
 * flag, so the callback hears of an end once.
 */
#include "platform/gui/JuceTextEdit.h"

#include "platform/gui/FontRegistry.h"
#include "platform/gui/JuceText.h"

#include <cmath>

namespace Platform::Gui {

namespace {

juce::Colour colourOf(const VSTGUI::CColor& color)
{
    return juce::Colour(color.red, color.green, color.blue, color.alpha);
}

juce::Justification justificationOf(VSTGUI::CHoriTxtAlign align)
{
    switch (align)
    {
    case VSTGUI::kLeftText: return juce::Justification::centredLeft;
    case VSTGUI::kRightText: return juce::Justification::centredRight;
    default: return juce::Justification::centred;
    }
}

} // namespace

JuceTextEdit::JuceTextEdit(juce::Component& window, VSTGUI::IPlatformTextEditCallback& callback) : callback_(callback)
{
    editor_.setMultiLine(false);
    editor_.setReturnKeyStartsNewLine(false);
    editor_.setEscapeAndReturnKeysConsumed(true);
    // Set without notification and before the listener is attached, so the starting text isn't
    // reported as an edit.
    editor_.setText(toJuceString(callback.platformGetText()), juce::dontSendNotification);
    updateLook();
    window.addAndMakeVisible(editor_);
    editor_.addListener(this);
    // JUCE gives focus only to a component that is showing, so this follows addAndMakeVisible.
    // With all the text selected, the first key typed replaces it.
    editor_.grabKeyboardFocus();
    editor_.selectAll();
}

JuceTextEdit::~JuceTextEdit()
{
    // Detached first, so that taking the field out of its parent, which can cost it the focus,
    // reports nothing to an object being destroyed.
    editor_.removeListener(this);
    if (auto* parent = editor_.getParentComponent())
        parent->removeChildComponent(&editor_);
}

std::string JuceTextEdit::getText() const
{
    return editor_.getText().toStdString();
}

void JuceTextEdit::setText(const std::string& text)
{
    editor_.setText(toJuceString(text), juce::dontSendNotification);
}

void JuceTextEdit::updateLook()
{
    const VSTGUI::CRect place = callback_.platformGetSize();
    // Rounds outwards to whole pixels so the field covers the view: 10.4 to 50.2 becomes 10 to 51.
    editor_.setBounds(juce::Rectangle<int>::leftTopRightBottom(
        static_cast<int>(std::floor(place.left)), static_cast<int>(std::floor(place.top)),
        static_cast<int>(std::ceil(place.right)), static_cast<int>(std::ceil(place.bottom))));
    const juce::Colour back = colourOf(callback_.platformGetBackColor());
    editor_.setColour(juce::TextEditor::backgroundColourId, back);
    // Both outlines take the background's colour, so no border shows, focused or not.
    editor_.setColour(juce::TextEditor::outlineColourId, back);
    editor_.setColour(juce::TextEditor::focusedOutlineColourId, back);
    editor_.setColour(juce::TextEditor::textColourId, colourOf(callback_.platformGetFontColor()));
    editor_.setJustification(justificationOf(callback_.platformGetHoriTxtAlign()));
    if (const VSTGUI::CFontDesc* font = callback_.platformGetFont())
        editor_.applyFontToAllText(FontRegistry::instance().fontFor(*font));
}

void JuceTextEdit::textEditorTextChanged(juce::TextEditor&)
{
    if (!ended_)
        callback_.platformTextDidChange();
}

void JuceTextEdit::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // The flag is set before the call, so a focus loss that follows Return finds it true and can't
    // turn the commit into a cancel. Nothing here touches a member after the callback, which may
    // have destroyed this object.
    if (!std::exchange(ended_, true))
        callback_.platformLooseFocus(true);
}

void JuceTextEdit::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    if (!std::exchange(ended_, true))
        callback_.platformLooseFocus(false);
}

void JuceTextEdit::textEditorFocusLost(juce::TextEditor&)
{
    if (!std::exchange(ended_, true))
        callback_.platformLooseFocus(false);
}

} // namespace Platform::Gui
