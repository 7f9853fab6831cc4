#include "platform/gui/CTextEdit.h"

#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const std::string& text,
                     CBitmap* background, int32_t style)
    : CControl(size, listener, tag, background), text_(text), style_(style)
{
    setWantsFocus(true);
}

CTextEdit::~CTextEdit()
{
    platformEdit_.reset();
    if (font_ != nullptr)
        font_->forget();
}

void CTextEdit::setText(const std::string& text)
{
    text_ = text;
    setPlatformText(text);
    setDirty();
}

void CTextEdit::setFont(CFontDesc* font)
{
    if (font != nullptr)
        font->remember();
    if (font_ != nullptr)
        font_->forget();
    font_ = font;
}

void CTextEdit::setPlatformText(const std::string& text)
{
    if (platformEdit_ != nullptr && platformEdit_->getText() != text)
        platformEdit_->setText(text);
}

void CTextEdit::draw(CDrawContext* context)
{
    // The native field paints itself while it is open.
    if (platformEdit_ == nullptr)
    {
        if (backColor_.alpha != 0)
        {
            context->setFillColor(backColor_);
            context->drawRect(size_, kDrawFilled);
        }
        if (!text_.empty())
        {
            context->setFont(font_);
            context->setFontColor(fontColor_);
            context->drawString(text_, size_, align_);
        }
    }
    setDirty(false);
}

void CTextEdit::takeFocus()
{
    if (platformEdit_ != nullptr || frame_ == nullptr || frame_->getPlatformFrame() == nullptr)
        return;
    platformEdit_ = frame_->getPlatformFrame()->createTextEdit(*this);
}

void CTextEdit::looseFocus()
{
    if (platformEdit_ == nullptr)
        return;
    text_ = platformEdit_->getText();
    platformEdit_.reset();
    invalid();
}

bool CTextEdit::removed(CView* parent)
{
    platformEdit_.reset();
    return CControl::removed(parent);
}

int32_t CTextEdit::onKeyDown(VstKeyCode& key)
{
    // Without a native field (no window) the keys that end an edit still end it.
    if (platformEdit_ == nullptr && (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_ESCAPE))
    {
        platformLooseFocus(key.virt != VKEY_ESCAPE);
        return 1;
    }
    return CControl::onKeyDown(key);
}

CRect CTextEdit::platformGetSize() const
{
    CPoint topLeft(size_.left, size_.top);
    if (parentView_ != nullptr)
        parentView_->localToFrame(topLeft);
    return CRect(topLeft.x, topLeft.y, topLeft.x + size_.getWidth(), topLeft.y + size_.getHeight());
}

void CTextEdit::platformTextDidChange()
{
    if (platformEdit_ == nullptr)
        return;
    const SharedPointer<CTextEdit> self(this);
    text_ = platformEdit_->getText();
    textChanged();
}

void CTextEdit::platformLooseFocus(bool returnPressed)
{
    const SharedPointer<CTextEdit> self(this);
    returnPressed_ = returnPressed;
    if (frame_ != nullptr && frame_->getFocusView() == this)
        frame_->setFocusView(nullptr);
    else
        looseFocus();
}

} // namespace VSTGUI
