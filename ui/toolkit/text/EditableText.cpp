/*
 * Lays a text field on the frame for an owner and carries its text back until the field goes.
 * beginEdit creates the field, textChanged filters and reports typing, and removal from the parent
 * ends the edit. Whatever triggers that removal, it passes through removed(), which commits if
 * returnPressed_ is set and then makes the owner forget the field. Closing without a commit
 * therefore means clearing returnPressed_ or owner_ before removing. The losingFocus flag, shared
 * by all fields, keeps focus loss and removal from setting each other off.
 */
#include "ui/toolkit/text/EditableText.h"

#include "platform/gui/CFrame.h"

#include <algorithm>

namespace Tamber {

namespace {

// One field loses focus at a time: its removal would otherwise lose it again.
bool losingFocus = false;

// Characters are only ever removed, so comparing lengths is enough to detect a change: with a
// digit test "a1b2" becomes "12" and the answer is true.
bool keepOnly(std::string& text, bool (*keep)(char))
{
    const size_t before = text.size();
    text.erase(std::remove_if(text.begin(), text.end(), [keep](char c) { return !keep(c); }), text.end());
    return text.size() != before;
}

} // namespace

// The field -----------------------------------------------------------------------------------------

EditableText::MyTextEdit::MyTextEdit(EditableText* owner, const VSTGUI::CRect& size, VSTGUI::CControlListener* listener,
                                     int32_t tag, const std::string& text, VSTGUI::CBitmap* background, int32_t style)
    : CTextEdit(size, listener, tag, text, background, style), owner_(owner)
{
    setHoriAlign(VSTGUI::kLeftText);
    // The native field takes the mouse.
    setMouseEnabled(false);
}

void EditableText::MyTextEdit::close()
{
    const VSTGUI::SharedPointer<MyTextEdit> self(this);
    // Cleared before the removal, so removed() finds no owner and neither commits nor reports the
    // closing.
    owner_ = nullptr;
    if (auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(getParentView()))
        parent->removeView(this, true);
}

bool EditableText::MyTextEdit::attached(VSTGUI::CView* parent)
{
    const bool result = CTextEdit::attached(parent);
    if (frame_ != nullptr && frame_->getFocusView() != this)
        frame_->setFocusView(this);
    // Comes after the base has attached the field and the focus is set, so editorOpened can work
    // with a live field.
    if (owner_ != nullptr)
        owner_->editorOpened();
    return result;
}

bool EditableText::MyTextEdit::removed(VSTGUI::CView* parent)
{
    // Taking the field off its parent can drop the last reference; this one keeps it alive through
    // the owner's callbacks and the base call.
    const VSTGUI::SharedPointer<MyTextEdit> self(this);
    if (frame_ != nullptr && frame_->getFocusView() == this)
    {
        // The old value is restored afterwards because looseFocus may be the caller: resetting to
        // false would drop its guard too early.
        const bool wasLosing = std::exchange(losingFocus, true);
        frame_->setFocusView(nullptr);
        losingFocus = wasLosing;
    }
    if (EditableText* owner = owner_)
    {
        // The commit precedes editorClosed, so a field still held in editor_ can be reached
        // through getEditor during textEntered.
        if (returnPressed_)
            owner->textEntered(text_, true);
        owner->editorClosed();
    }
    invalid();
    const bool result = CTextEdit::removed(parent);
    returnPressed_ = false;
    return result;
}

void EditableText::MyTextEdit::looseFocus()
{
    const VSTGUI::SharedPointer<MyTextEdit> self(this);
    if (!losingFocus)
    {
        // Set around the removal so that a nested looseFocus skips this block and goes straight to
        // the base. If returnPressed_ is set, removed() commits the text saved below.
        losingFocus = true;
        // Keep the field's last text before the field goes.
        if (platformEdit_ != nullptr)
            text_ = platformEdit_->getText();
        if (auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(getParentView()))
            parent->removeView(this, true);
        losingFocus = false;
    }
    CTextEdit::looseFocus();
}

void EditableText::MyTextEdit::textChanged()
{
    if (owner_ == nullptr)
        return;
    // The filter works on a copy, and the native field is rewritten only if it reports a change.
    // With keepDigits as the filter, "4a2" is put back as "42" and the owner hears "42".
    std::string text = text_;
    if (owner_->filterText(text))
    {
        text_ = text;
        setPlatformText(text);
    }
    owner_->textEntered(text_, false);
}

// The owner -----------------------------------------------------------------------------------------

EditableText::~EditableText()
{
    // The derived owner is already destroyed here, so no virtual callback may run; close() drops
    // the owner link before removing the field.
    if (MyTextEdit* editor = std::exchange(editor_, nullptr))
    {
        editor->setReturnPressed(false);
        editor->close();
    }
}

void EditableText::beginEdit(VSTGUI::CView* view, const std::string& text)
{
    if (view == nullptr)
        return;
    VSTGUI::CRect rect = getEditRect();
    VSTGUI::CPoint topLeft = rect.getTopLeft();
    if (VSTGUI::CView* parent = view->getParentView())
        parent->localToFrame(topLeft);
    // Only the corner is converted and the size stays. With an unscaled parent at (100, 50) in the
    // frame, (10, 10, 150, 30) becomes (110, 60, 250, 80).
    rect.moveTo(topLeft);
    VSTGUI::CFrame* frame = view->getFrame();
    // A view outside a frame opens nothing, and a field that is already open stays open.
    if (frame == nullptr)
        return;
    if (MyTextEdit* old = std::exchange(editor_, nullptr))
    {
        // The old field still knows its owner, so editorClosed is called during the removal, but
        // without this flag no text is committed.
        old->setReturnPressed(false);
        const VSTGUI::SharedPointer<MyTextEdit> guard(old);
        if (auto* parent = dynamic_cast<VSTGUI::CViewContainer*>(old->getParentView()))
            parent->removeView(old, true);
        editor_ = nullptr;
    }
    auto* editor = new MyTextEdit(this, rect, nullptr, 0, text, nullptr, 0);
    // Stored before addView, since attaching the field calls editorOpened, which may ask for
    // getEditor.
    editor_ = editor;
    setupEditor(editor);
    editor->setHoriAlign(getEditAlignment());
    frame->addView(editor);
}

void EditableText::editorClosed()
{
    editor_ = nullptr;
}

bool EditableText::filterText(std::string&)
{
    return false;
}

// The order of the remaining characters is kept; an empty set removes nothing and answers false.
bool EditableText::removeCharacters(std::string& text, const std::string& characters)
{
    const size_t before = text.size();
    text.erase(
        std::remove_if(text.begin(), text.end(), [&](char c) { return characters.find(c) != std::string::npos; }),
        text.end());
    return text.size() != before;
}

bool EditableText::removeInvalidPathCharacters(std::string& text)
{
    return removeCharacters(text, "\\:*?\"<>");
}

bool EditableText::removeInvalidFileNameCharacters(std::string& text)
{
    // Unlike the path filter this also drops the slash: "a/b:c" becomes "abc" here and "a/bc"
    // there.
    return removeCharacters(text, "\\:*?\"<>/");
}

bool EditableText::keepDigits(std::string& text)
{
    return keepOnly(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool EditableText::keepNumber(std::string& text)
{
    // Tests single characters, not the form of the number: "-1.5.2x" becomes "1.5.2".
    return keepOnly(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

} // namespace Tamber
