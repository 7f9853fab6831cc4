#pragma once

#include "platform/gui/CTextEdit.h"

#include <string>

namespace Tamber {

// In-place editing for a view that shows a text: beginEdit lays a native text field
// over the view (the field sits on the frame), filters what is typed, reports every
// change uncommitted and the final text committed when the user presses Return.
// Escape, a click elsewhere, another beginEdit or the owner's end close the field
// without a commit. At most one field per owner.
class EditableText
{
public:
    // The field: a text edit that reports to its owner until the owner lets it go.
    class MyTextEdit : public VSTGUI::CTextEdit
    {
    public:
        MyTextEdit(EditableText* owner, const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                   const std::string& text, VSTGUI::CBitmap* background, int32_t style);

        /** Forgets the owner and takes the field off its parent (releasing it). */
        void close();
        EditableText* getOwner() const noexcept { return owner_; }

        bool attached(VSTGUI::CView* parent) override;
        bool removed(VSTGUI::CView* parent) override;
        void looseFocus() override;

    protected:
        void textChanged() override;

    private:
        EditableText* owner_;
    };

    EditableText() = default;
    EditableText(const EditableText&) = delete;
    EditableText& operator=(const EditableText&) = delete;
    /** Closes an open field; no callback reaches the owner after this. */
    virtual ~EditableText();

    /** Opens a field with text over view (see getEditRect); an open one closes first without commit. */
    virtual void beginEdit(VSTGUI::CView* view, const std::string& text);
    /** Where the field goes, in the view's parent's coordinates. */
    virtual VSTGUI::CRect getEditRect() = 0;
    /** Every change (committed false) and the final text (committed true). */
    virtual void textEntered(const std::string& text, bool committed) = 0;
    /** The field closed: it is forgotten. */
    virtual void editorClosed();
    virtual void editorOpened() {}
    /** Gives the field its look. */
    virtual void setupEditor(MyTextEdit* editor) = 0;
    virtual VSTGUI::CHoriTxtAlign getEditAlignment() = 0;
    /** May change text in place; true when it did. The base changes nothing. */
    virtual bool filterText(std::string& text);

    /** The scripted UI's name for beginEdit. */
    void openEditor(VSTGUI::CView* view, const std::string& text) { beginEdit(view, text); }
    /** The device settings panel's name for beginEdit. */
    void startEditing(VSTGUI::CView* view, const std::string& text) { beginEdit(view, text); }
    /** The open field, or null. */
    MyTextEdit* getEditor() const noexcept { return editor_; }

    // Text filters: each edits text in place and answers whether its length changed.

    /** Drops every character of characters. */
    static bool removeCharacters(std::string& text, const std::string& characters);
    /** Drops \ : * ? " < > (the slash stays). */
    static bool removeInvalidPathCharacters(std::string& text);
    /** Drops \ : * ? " < > and the slash. */
    static bool removeInvalidFileNameCharacters(std::string& text);
    /** Keeps the digits. */
    static bool keepDigits(std::string& text);
    /** Keeps the digits and the full stop. */
    static bool keepNumber(std::string& text);

protected:
    MyTextEdit* editor_ = nullptr;
};

} // namespace Tamber
