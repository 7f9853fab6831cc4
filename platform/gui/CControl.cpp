/*
 * Keeps a control's value inside its range and announces edits to the listener first, then to the
 * frame. Storing a value and reporting it are separate steps: setValue notifies no one, and a
 * caller follows it with valueChanged.
 */
#include "platform/gui/CControl.h"

#include "platform/gui/CFrame.h"

#include <algorithm>

namespace VSTGUI {

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag)
{
    if (background != nullptr)
        setBackground(background);
    // value_ starts at 0 and oldValue_ at 1, so without this call a new control would count as
    // dirty.
    setDirty(false);
}

void CControl::setValue(float value)
{
    // NaN stays NaN: the comparison with the old value then reports a change.
    value_ = value < min_ ? min_ : (value > max_ ? max_ : value);
}

void CControl::setValueNormalized(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    // With a range of -10 to 10, 0.75 becomes -10 + 0.75 * 20 = 5.
    setValue(min_ + value * getRange());
}

float CControl::getValueNormalized() const
{
    const float range = getRange();
    // An empty range reports 0 instead of dividing by zero.
    return range != 0.0f ? (value_ - min_) / range : 0.0f;
}

void CControl::bounceValue()
{
    value_ = value_ < min_ ? min_ : (value_ > max_ ? max_ : value_);
}

void CControl::valueChanged()
{
    if (listener_ != nullptr)
        listener_->valueChanged(this);
}

void CControl::beginEdit()
{
    ++editing_;
    if (listener_ != nullptr)
        listener_->controlBeginEdit(this);
    if (frame_ != nullptr)
        frame_->beginEdit(tag_);
}

void CControl::endEdit()
{
    if (editing_ > 0)
        --editing_;
    if (listener_ != nullptr)
        listener_->controlEndEdit(this);
    if (frame_ != nullptr)
        frame_->endEdit(tag_);
}

bool CControl::isDirty() const
{
    return CView::isDirty() || !(value_ == oldValue_);
}

void CControl::setDirty(bool state)
{
    CView::setDirty(state);
    if (!state)
        oldValue_ = value_;
}

} // namespace VSTGUI
