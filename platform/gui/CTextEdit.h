#pragma once

#include "platform/gui/CControl.h"
#include "platform/gui/IPlatformTextEdit.h"

#include <memory>
#include <string>

namespace VSTGUI {

// A view that edits one line of text. While it is the frame's focus view the frame's
// window lays a native text field over it; the field's changes come back through
// platformTextDidChange, and Return, Escape or a click elsewhere end it through
// platformLooseFocus, which clears the focus (and so drops the field). Without a
// native field (no window) Return and Escape end the edit the same way.
//
// Threads: the UI thread.
class CTextEdit : public CControl, public IPlatformTextEditCallback
{
public:
    CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const std::string& text = std::string(),
              CBitmap* background = nullptr, int32_t style = 0);
    ~CTextEdit() override;

    VANTOR_GUI_CLASS(CTextEdit, CControl)

    /** Replaces the text (and the native field's). */
    virtual void setText(const std::string& text);
    const std::string& getText() const noexcept { return text_; }
    void setHoriAlign(CHoriTxtAlign align) noexcept { align_ = align; }
    CHoriTxtAlign getHoriAlign() const noexcept { return align_; }
    /** The font (one reference held); null for the system's. */
    void setFont(CFontDesc* font);
    CFontDesc* getFont() const noexcept { return font_; }
    void setFontColor(const CColor& color) noexcept { fontColor_ = color; }
    const CColor& getFontColor() const noexcept { return fontColor_; }
    void setBackColor(const CColor& color) noexcept { backColor_ = color; }
    const CColor& getBackColor() const noexcept { return backColor_; }
    int32_t getStyle() const noexcept { return style_; }

    /** True when the last edit ended with Return. */
    bool wasReturnPressed() const noexcept { return returnPressed_; }
    void setReturnPressed(bool state) noexcept { returnPressed_ = state; }
    /** The native field while one is open, else null. */
    IPlatformTextEdit* getPlatformTextEdit() const noexcept { return platformEdit_.get(); }

    void draw(CDrawContext* context) override;
    void takeFocus() override;
    void looseFocus() override;
    bool removed(CView* parent) override;
    int32_t onKeyDown(VstKeyCode& key) override;

    // What the native field tells the view.
    CRect platformGetSize() const override;
    std::string platformGetText() const override { return text_; }
    CHoriTxtAlign platformGetHoriTxtAlign() const override { return align_; }
    CColor platformGetBackColor() const override { return backColor_; }
    CColor platformGetFontColor() const override { return fontColor_; }
    CFontDesc* platformGetFont() const override { return font_; }
    void platformTextDidChange() override;
    void platformLooseFocus(bool returnPressed) override;

protected:
    /** The text changed while editing (text_ holds it); the base does nothing. */
    virtual void textChanged() {}
    /** Sets the native field's text without reporting a change. */
    void setPlatformText(const std::string& text);

    std::string text_;
    CHoriTxtAlign align_ = kCenterText;
    CFontDesc* font_ = nullptr;
    CColor fontColor_ = kBlackCColor;
    CColor backColor_ = kWhiteCColor;
    int32_t style_;
    bool returnPressed_ = false;
    std::unique_ptr<IPlatformTextEdit> platformEdit_;
};

} // namespace VSTGUI
