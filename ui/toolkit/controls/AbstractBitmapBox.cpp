/*
 * Turns a control value into a frame of a vertical bitmap strip, paints that frame or a blend of
 * two, and tests the mouse against the strip's pixels. updateFrames derives frameCount_ from the
 * bitmap and view height; setValue, setFrame and draw rely on that count without refreshing it, so
 * a change of bitmap or height needs another updateFrames. setValue goes from value to frame and
 * setFrame from frame to value, both through valueToFrame and frameToValue.
 */
#include "ui/toolkit/controls/AbstractBitmapBox.h"

#include "platform/gui/BitmapPixels.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>

namespace Tamber {

using namespace VSTGUI;

AbstractBitmapBox::AbstractBitmapBox(const CRect& size, CControlListener* listener, int32_t tag)
    : HoverableControl(size, listener, tag)
{
}

int32_t AbstractBitmapBox::valueToFrame(float value) const
{
    // Adding 0.5 before the truncation rounds to the nearest frame: with 5 frames, 0.6 gives 4 *
    // 0.6 + 0.5 = 2.9, so frame 2.
    return static_cast<int32_t>(static_cast<float>(frameCount_ - 1) * value + 0.5f);
}

float AbstractBitmapBox::frameToValue(int32_t index) const
{
    // One frame has no second frame to reach: every index is the value 0.
    return frameCount_ > 1 ? static_cast<float>(index) / static_cast<float>(frameCount_ - 1) : 0.0f;
}

void AbstractBitmapBox::updateFrames()
{
    currentFrame_ = 0;
    const CBitmap* bitmap = getBitmap();
    const CCoord height = getHeight();
    // Only whole frames count: a strip 250 high in a view 60 high has 4. A zero height is caught
    // before the division.
    frameCount_ =
        bitmap != nullptr && height != 0.0 ? std::max(1, static_cast<int32_t>(bitmap->getHeight() / height)) : 1;
    if (hasFrames())
    {
        const int32_t frame = valueToFrame(getValue());
        if (frame >= 0 && frame < frameCount_)
            currentFrame_ = frame;
    }
    setMouseableArea(size_);
}

void AbstractBitmapBox::setFrame(int32_t index)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const int32_t frame = std::clamp(index, 0, std::max(0, frameCount_ - 1));
    if (frame == currentFrame_)
        return;
    currentFrame_ = frame;
    // The base setter is called so that the frame just stored is not derived again from the value.
    if (hasFrames())
        CControl::setValue(frameToValue(frame));
    setDirty(true);
}

void AbstractBitmapBox::setValue(float value)
{
    CControl::setValue(value);
    if (hasFrames())
    {
        // Reads the value back because the base setter may have clamped it. An index outside the
        // strip keeps the previous frame.
        const int32_t frame = valueToFrame(getValue());
        if (frame >= 0 && frame < frameCount_)
            currentFrame_ = frame;
    }
    setDirty(true);
}

void AbstractBitmapBox::drawFrame(CDrawContext* context, int32_t frame, float alpha)
{
    if (CBitmap* bitmap = getBitmap())
        context->drawBitmap(bitmap, size_, CPoint(0.0, frame * getHeight()), alpha);
}

void AbstractBitmapBox::draw(CDrawContext* context)
{
    const float alpha = getAlpha();
    if (!blendsFrames() || frameCount_ < 2)
    {
        // A strip of one frame has nothing to blend with: it shows that frame.
        drawFrame(context, blendsFrames() ? 0 : getFrame(), alpha);
    }
    else
    {
        const float value = getFrameValue();
        if (value == 1.0f)
            drawFrame(context, frameCount_ - 1, alpha);
        else
        {
            // Truncates, unlike valueToFrame, to get the lower frame of the pair. With 5 frames
            // and 0.6, frame 2 is drawn first; it stands for 0.5, so frame 3 goes over it at (0.6
            // - 0.5) / 0.25 = 0.4 of the alpha.
            const int32_t frame =
                std::clamp(static_cast<int32_t>(static_cast<float>(frameCount_ - 1) * value), 0, frameCount_ - 1);
            drawFrame(context, frame, alpha);
            if (frame + 1 < frameCount_)
                drawFrame(context, frame + 1, alpha * (value - frameToValue(frame)) / frameToValue(1));
        }
    }
    setDirty(false);
}

bool AbstractBitmapBox::hitTest(const CPoint& where, const CButtonState& buttons)
{
    if (!CControl::hitTest(where, buttons))
        return false;
    const CBitmap* bitmap = getBitmap();
    if (!usesAlphaHitTest() || bitmap == nullptr || !bitmap->isLoaded())
        return true;
    const juce::Image& image = bitmap->pixels().image;
    // No frame offset is added to y, so the first frame's shape decides whichever frame is
    // showing. A point beyond the image is judged by the top-left pixel.
    int x = static_cast<int>(where.x - size_.left);
    int y = static_cast<int>(where.y - size_.top);
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        x = y = 0;
    return image.getPixelAt(x, y).getAlpha() != 0;
}

} // namespace Tamber
