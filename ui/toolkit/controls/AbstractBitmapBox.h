#pragma once

#include "platform/gui/CControl.h"
#include "ui/toolkit/controls/HoverableControl.h"

#include <cstdint>

namespace Tamber {

// A control showing one frame of a film strip (frames stacked vertically, each as
// high as the view), chosen from its value; it may fade the next frame in over the
// current one, and may take the mouse only where the bitmap is not transparent.
class AbstractBitmapBox : public HoverableControl
{
public:
    AbstractBitmapBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);

    VANTOR_GUI_CLASS(AbstractBitmapBox, CControl)

    /** Draws the current frame, or two blended frames. */
    void draw(VSTGUI::CDrawContext* context) override;
    /** The mouseable area, and with alpha hit testing a pixel of the first frame that is not transparent. */
    bool hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons = VSTGUI::CButtonState(-1)) override;
    /** Stores the value (clamped to the range) and shows its frame. */
    void setValue(float value) override;
    void hoverChanged() override { redraw(); }

    /** Shows frame index (clamped to the frames); a new frame also sets the value. */
    virtual void setFrame(int32_t index);
    virtual bool usesAlphaHitTest() const { return false; }
    virtual bool hasFrames() const { return frameCount_ > 1; }
    virtual int32_t valueToFrame(float value) const;
    virtual float frameToValue(int32_t index) const;
    /** The film strip. */
    virtual VSTGUI::CBitmap* getBitmap() const = 0;
    virtual int32_t getFrame() const { return currentFrame_; }
    /** True fades the next frame in by the value's position between two frames. */
    virtual bool blendsFrames() const { return false; }
    /** Opacity of the drawn frames. */
    virtual float getAlpha() const { return 1.0f; }
    /** The value that chooses the blended frames. */
    virtual float getFrameValue() const { return getValue(); }
    virtual void redraw() { invalid(); }

    /** Recounts the frames from the bitmap and the view height and shows the value's frame. */
    void updateFrames();

    int32_t getFrameCount() const noexcept { return frameCount_; }

protected:
    void drawFrame(VSTGUI::CDrawContext* context, int32_t frame, float alpha);

    int32_t frameCount_ = 1;
    int32_t currentFrame_ = 0;
};

} // namespace Tamber
