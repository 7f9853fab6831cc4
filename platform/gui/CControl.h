#pragma once

#include "platform/gui/CControlListener.h"
#include "platform/gui/CView.h"

namespace VSTGUI {

// A view with a value in a range, a tag (the parameter it edits, -1 for none) and a
// listener. User edits are framed by beginEdit and endEdit, which reach the listener
// and, through the frame, the editor (and so the host's edit gestures).
class CControl : public CView
{
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr);

    VANTOR_GUI_CLASS(CControl, CView)

    // Value -------------------------------------------------------------------------------

    /** Stores value clamped to the range; tells no one. */
    virtual void setValue(float value);
    virtual float getValue() const { return value_; }
    /** The value as 0..1 of the range. */
    virtual void setValueNormalized(float value);
    virtual float getValueNormalized() const;
    virtual void setMin(float value) { min_ = value; }
    virtual float getMin() const { return min_; }
    virtual void setMax(float value) { max_ = value; }
    virtual float getMax() const { return max_; }
    float getRange() const { return max_ - min_; }
    /** The value last drawn or last reported, for change checks. */
    virtual void setOldValue(float value) { oldValue_ = value; }
    virtual float getOldValue() const { return oldValue_; }
    /** The value a reset (command-click) returns to. */
    virtual void setDefaultValue(float value) { defaultValue_ = value; }
    virtual float getDefaultValue() const { return defaultValue_; }
    /** Clamps the value into the range. */
    virtual void bounceValue();
    /** Share of the range one wheel step moves. */
    virtual void setWheelInc(float increment) { wheelIncrement_ = increment; }
    virtual float getWheelInc() const { return wheelIncrement_; }

    // Listener and edits --------------------------------------------------------------------

    virtual void setTag(int32_t tag) { tag_ = tag; }
    virtual int32_t getTag() const { return tag_; }
    virtual void setListener(CControlListener* listener) { listener_ = listener; }
    virtual CControlListener* getListener() const { return listener_; }
    /** Tells the listener that the user changed the value. */
    virtual void valueChanged();
    /** Starts an edit gesture: the listener, then the frame (the editor's beginEdit of the tag). */
    virtual void beginEdit();
    /** Ends an edit gesture: the listener, then the frame. */
    virtual void endEdit();
    bool isEditing() const noexcept { return editing_ > 0; }

    /** Dirty while the value differs from the old value, or when marked. */
    bool isDirty() const override;
    /** Marking clean also makes the current value the old one. */
    void setDirty(bool state = true) override;

protected:
    CControlListener* listener_ = nullptr;
    int32_t tag_ = -1;
    int32_t editing_ = 0;
    float value_ = 0.0f;
    float min_ = 0.0f;
    float max_ = 1.0f;
    float oldValue_ = 1.0f;
    float defaultValue_ = 0.5f;
    float wheelIncrement_ = 0.1f;
};

} // namespace VSTGUI
