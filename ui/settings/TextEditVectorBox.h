#pragma once

#include "ui/toolkit/named/TextVectorBox.h"
#include "ui/toolkit/text/EditableText.h"

#include <cstring>
#include <string>

namespace Tamber {

// A text box of the skin class Name that opens an in-place field over itself when it
// is pressed (any button), once its owner has enabled editing. The field takes the
// class's "editorBackgroundColor", "editorForegroundColor" and "editorFont", by
// default the box's own background (made opaque), text colour and font; a committed
// text replaces the box's text unless a subclass does otherwise.
template <const char* const* Name>
class TextEditVectorBox
    : public TextVectorBox<Name>
    , public EditableText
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

    /** Opens the field with the shown text when editing is enabled; every press counts as handled. */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        if (editingEnabled_)
            startEditing(this, this->getText());
        return VSTGUI::kMouseEventHandled;
    }

    VSTGUI::CRect getEditRect() override { return this->getViewSize(); }
    VSTGUI::CHoriTxtAlign getEditAlignment() override
    {
        return this->getTextProperties(VARIANT_NONE)->align;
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
    /** A committed text becomes the box's text. */
    void textEntered(const std::string& text, bool committed) override
    {
        if (committed)
            this->setText(text);
    }

protected:
    /** False until the owner is ready for edits. */
    bool editingEnabled_ = false;

private:
    static const std::string& className()
    {
        static const std::string name = std::string("TextEditVectorBox<") + *Name + ">";
        return name;
    }
};

} // namespace Tamber
