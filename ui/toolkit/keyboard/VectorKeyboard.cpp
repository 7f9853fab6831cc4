#include "ui/toolkit/keyboard/VectorKeyboard.h"

#include <cmath>

namespace Tamber {

using namespace VSTGUI;

CRect VectorKeyboard::buildKeys(int32_t count, int32_t first)
{
    const CRect last = MidiKeyboardBase::buildKeys(count, first);
    // Without a key width every key would collapse onto the grid's origin.
    return keyWidth_ > 0.0 ? placeOnGrid() : last;
}

void VectorKeyboard::setViewSize(const CRect& rect, bool invalidate)
{
    CViewContainer::setViewSize(rect, invalidate);
}

void VectorKeyboard::setKeyWidth(double width)
{
    if (width == keyWidth_)
        return;
    keyWidth_ = width;
    if (!(keyWidth_ > 0.0) || keys_.empty())
        return;
    const CRect last = placeOnGrid();
    const CRect size(size_.left, size_.top, size_.left + last.right, size_.top + last.getHeight());
    CViewContainer::setViewSize(size, true);
    setMouseableArea(size);
    invalid();
}

CRect VectorKeyboard::placeOnGrid()
{
    const double u = keyWidth_;
    const double half = std::trunc(u * 0.5);
    CRect lastWhite;
    for (std::size_t i = 0; i < keys_.size(); ++i)
    {
        CControl* key = keys_[i];
        if (key == nullptr)
            continue;
        const int32_t note = firstNote_ + static_cast<int32_t>(i);
        CRect rect = key->getViewSize();
        if (isBlackNote(note))
        {
            rect.left = note * u - 1.0;
            rect.right = (note + 1) * u;
        }
        else
        {
            // A white key reaches under the halves of its black neighbours.
            const double underLeft = isBlackNote(note - 1) ? half : 0.0;
            const double underRight = isBlackNote(note + 1) ? u - half : 0.0;
            rect.left = note * u - underLeft;
            rect.right = (note + 1) * u - 1.0 + underRight;
            lastWhite = rect;
        }
        key->setViewSize(rect, true);
        key->setMouseableArea(rect);
    }
    return lastWhite;
}

} // namespace Tamber
