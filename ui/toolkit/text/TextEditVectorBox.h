#pragma once

#include "ui/toolkit/named/TextVectorBox.h"
#include "ui/toolkit/text/EditableText.h"

#include <string>

namespace Tamber {

// A text box of the skin class Name that can lay a text field over itself: the field
// covers the box, takes the box's alignment, and a text committed with Return becomes
// the box's text. Once its owner has enabled editing, a press (any button) opens the
// field. By default the field takes the class's "editorBackgroundColor",
// "editorForegroundColor" and "editorFont", falling back to the box's own background
// (made opaque), text colour and font. Subclasses change the field's look and what
// typing and committing do.
template <const char* const* Name>
class TextEditVectorBox : public TextVectorBox<Name>, public EditableText
{
public:
    using Skin = NamedObject<Name>;

    TextEditVectorBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag)
        : TextVectorBox<Name>(size, listener, tag)
    {
    }

    bool isTypeOf(const char* name) const override
    {
        return className() == name || TextVectorBox<Name>::isTypeOf(name);
    }

    /** Opens the field with the shown text when editing is enabled (the press is then handled). */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (!editingEnabled_)
            return TextVectorBox<Name>::onMouseDown(where, buttons);
        startEditing(this, this->getText());
        return VSTGUI::kMouseEventHandled;
    }

    /** The box itself. */
    VSTGUI::CRect getEditRect() override { return this->getViewSize(); }
    /** A committed text becomes the box's text. */
    void textEntered(const std::string& text, bool committed) override
    {
        if (committed)
            this->setText(text);
    }
    void setupEditor(MyTextEdit* editor) override
    {
        const AbstractVectorBox::IProperties* look = this->getProperties(VARIANT_NONE);
        VSTGUI::CColor background = look != nullptr ? look->backgroundColor : VSTGUI::kTransparentCColor;
        background.alpha = 255;
        VSTGUI::CColor foreground = look != nullptr ? look->foregroundColor : VSTGUI::kTransparentCColor;
        VSTGUI::CFontDesc* font = look != nullptr ? look->font.get() : nullptr;
        editor->setBackColor(Skin::getColor("editorBackgroundColor", background));
        editor->setFontColor(Skin::getColor("editorForegroundColor", foreground));
        if (VSTGUI::CFontDesc* chosen = Skin::getFont("editorFont", font))
            editor->setFont(chosen);
    }
    /** The alignment of the box's own text. */
    VSTGUI::CHoriTxtAlign getEditAlignment() override { return this->getTextAlignment(VARIANT_NONE); }

    /** The open field, or null (the view's getEditor names the frame's editor). */
    MyTextEdit* getOpenField() const noexcept { return EditableText::getEditor(); }

protected:
    /** False until the owner is ready for edits; until then a press is the box's own. */
    bool editingEnabled_ = false;

private:
    static const std::string& className()
    {
        static const std::string name = std::string("TextEditVectorBox<") + *Name + ">";
        return name;
    }
};

} // namespace Tamber
