#pragma once

#include "ui/toolkit/named/TextVectorBox.h"
#include "ui/toolkit/text/EditableText.h"

#include <string>

namespace Tamber {

// A text box of the skin class Name that can lay a text field over itself: the field
// covers the box, takes the box's alignment, and a text committed with Return becomes
// the box's text. Keys pass unchanged. Subclasses change the field's look and what
// typing and committing do.
template <const char* const* Name>
class TextEditVectorBox
    : public TextVectorBox<Name>
    , public EditableText
{
public:
    TextEditVectorBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag)
        : TextVectorBox<Name>(size, listener, tag)
    {
    }

    /** The box itself. */
    VSTGUI::CRect getEditRect() override { return this->getViewSize(); }
    /** A committed text becomes the box's text. */
    void textEntered(const std::string& text, bool committed) override
    {
        if (committed)
            this->setText(text);
    }
    /** The field's look stays the platform's. */
    void setupEditor(MyTextEdit* editor) override { (void)editor; }
    /** The alignment of the box's own text. */
    VSTGUI::CHoriTxtAlign getEditAlignment() override { return this->getTextAlignment(VARIANT_NONE); }

    /** The open field, or null (the view's getEditor names the frame's editor). */
    MyTextEdit* getOpenField() const noexcept { return EditableText::getEditor(); }
};

} // namespace Tamber
