/*
 * Turns drags on a panel into two parameter values and turns parameter values back into the
 * position of a marker view. A drag is clamped to the active rectangle, stored in both controls
 * and reported to their listeners; the engine's values are then read back, and only those place
 * the marker and reach the script. Values set on a control from outside take the short path
 * through FakeControl::setValue straight to placeHotspot. The marker is a child view whose
 * rectangle is relative to the pad, and most work stops early when it is no longer a child. init
 * must run before values arrive, since placement depends on the rectangle and flip flag read
 * there.
 */
#include "ui/items/CustomXYPad.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "ui/items/LeftButtonOnly.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>
#include <cmath>

namespace Znt {

using namespace VSTGUI;
using Tamber::GuiProperties;

namespace {

// Rounds halves upward on both sides of zero, so a whole-sized rectangle keeps its size: edges
// -10.5 and 10.5 become -10 and 11, still 21 apart, where rounding away from zero would give 22.
double onPixel(double coordinate)
{
    return std::floor(coordinate + 0.5);
}

} // namespace

// Only the reference is stored, because the pad is still under construction when its two controls
// are built. The listener starts out null.
CustomXYPad::FakeControl::FakeControl(CustomXYPad& pad, int32_t tag) : CControl(CRect(), nullptr, tag), pad_(pad) {}

// The hotspot gets the value as passed in, not the one read back from the control.
void CustomXYPad::FakeControl::setValue(float value)
{
    CControl::setValue(value);
    pad_.placeHotspot(*this, value);
}

CustomXYPad::CustomXYPad(const std::string& className, int32_t xTag, int32_t yTag)
    : CustomZntItem<Tamber::CustomContainer>(className), x_(*this, xTag), y_(*this, yTag)
{
}

CustomXYPad::~CustomXYPad()
{
    // The controls are members of the pad, so the root's map must drop its pointers before they
    // are destroyed. Without a root they were never entered.
    if (root_ != nullptr)
    {
        root_->changeControlTag(&x_, x_.getTag(), -1);
        root_->changeControlTag(&y_, y_.getTag(), -1);
    }
}

CView* CustomXYPad::init(const picojson::value& json, const std::string& text, const std::string& className,
                         Tamber::CustomPluginUI* root)
{
    // Goes first, because the lines below use className_ and root_.
    CView* view = CustomContainer::init(json, text, className, root);
    active_ = GuiProperties::getRect(className_, "activeRectangle", CRect(0, 0, 1, 1));
    flipY_ = getBool("flipY", false);
    mask_ = getBitmap("hotSpotMask", nullptr);
    maskAlpha_ = getFloat("hotSpotMaskAlpha", 1.0f);
    // Entered last: once the root knows the controls it can set values on them, and placeHotspot
    // then needs active_ and flipY_.
    if (root_ != nullptr)
    {
        root_->changeControlTag(&x_, -1, x_.getTag());
        root_->changeControlTag(&y_, -1, y_.getTag());
    }
    return view;
}

CView* CustomXYPad::hotspotView() const
{
    // A hotspot that a script removed from the pad another way is no longer moved.
    return hotspotView_ != nullptr && isChild(hotspotView_) ? hotspotView_ : nullptr;
}

void CustomXYPad::placeHotspot(FakeControl& control, float value)
{
    if (hotspotView() == nullptr)
        return;
    CRect rect = hotspotView_->getViewSize();
    if (&control == &x_)
    {
        // Active range 10 to 110 and value 0.25 give centre 35; a hotspot 20 wide then starts at
        // 25. The vertical edges stay as they are.
        const double centre = active_.left + static_cast<double>(value) * (active_.right - active_.left);
        rect.moveTo(centre - rect.getWidth() / 2.0, rect.top);
    }
    else
    {
        // With flipY_ the value grows upward: range 10 to 110 and value 0.25 give share 0.75 and
        // centre 85.
        const double share = flipY_ ? 1.0 - static_cast<double>(value) : static_cast<double>(value);
        const double centre = active_.top + (active_.bottom - active_.top) * share;
        rect.moveTo(rect.left, centre - rect.getHeight() / 2.0);
    }
    rect = CRect(onPixel(rect.left), onPixel(rect.top), onPixel(rect.right), onPixel(rect.bottom));
    hotspotView_->setViewSize(rect, true);
    // The mouse area is set apart from the view size, so it has to follow or clicks would still
    // land at the old place.
    hotspotView_->setMouseableArea(rect);
    hotspotView_->invalid();
    setDirty(true);
}

float CustomXYPad::fractionOf(double coordinate, double low, double high)
{
    // A range without extent has no position along it: 0, never a division by zero.
    if (!(high - low != 0.0))
        return 0.0f;
    // Does not clamp; onMouseMoved limits the coordinate beforehand. Coordinate 35 in 10 to 110
    // gives 0.25.
    return static_cast<float>((coordinate - low) / (high - low));
}

// Leaves the hotspot where it is; settleOnEngineValue places it once the engine has answered.
void CustomXYPad::applyDragValue(FakeControl& control, float value)
{
    control.storeValue(value);
    if (CControlListener* listener = control.getListener())
        listener->valueChanged(&control);
}

// The engine may keep another value than the one dragged to: if it holds 0.5 after a drag to 0.6,
// the control and the hotspot both go to 0.5. With a negative tag or no root, the dragged value
// stays and nothing is placed here.
void CustomXYPad::settleOnEngineValue(FakeControl& control)
{
    if (control.getTag() < 0 || root_ == nullptr)
        return;
    const float engineValue = root_->getEngineValue(control.getTag());
    control.storeValue(engineValue);
    placeHotspot(control, engineValue);
}

CMouseEventResult CustomXYPad::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (hotspotView() == nullptr || !leftButtonOnly(buttons))
        return kMouseEventNotHandled;
    if (CFrame* frame = getFrame())
    {
        // Both gestures open before the first value changes, so the click's own jump belongs to
        // them.
        frame->beginEdit(x_.getTag());
        frame->beginEdit(y_.getTag());
    }
    // A plain click counts as a drag step, so the hotspot's centre jumps to the pointer at once.
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CustomXYPad::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (hotspotView() == nullptr || !leftButtonOnly(buttons))
        return kMouseEventHandled;
    // The active rectangle is relative to the pad, so the pad's origin is taken off first.
    // Pointers outside are held at the nearest edge, giving values from 0 to 1.
    const CPoint local = where - getViewSize().getTopLeft();
    const double x = local.x < active_.left ? active_.left : (local.x > active_.right ? active_.right : local.x);
    const double y = local.y < active_.top ? active_.top : (local.y > active_.bottom ? active_.bottom : local.y);
    const float valueX = fractionOf(x, active_.left, active_.right);
    float valueY = fractionOf(y, active_.top, active_.bottom);
    if (flipY_)
        valueY = 1.0f - valueY;
    // Both values are sent before either is read back, so the read-back sees the complete new
    // position.
    applyDragValue(x_, valueX);
    applyDragValue(y_, valueY);
    settleOnEngineValue(x_);
    settleOnEngineValue(y_);
    callScript("whenChanged", x_.getValue(), y_.getValue());
    invalid();
    return kMouseEventHandled;
}

// Checks neither buttons nor hotspot, so the gestures still end if a script took the hotspot away
// during the drag.
CMouseEventResult CustomXYPad::onMouseUp(CPoint&, const CButtonState&)
{
    if (CFrame* frame = getFrame())
    {
        frame->endEdit(x_.getTag());
        frame->endEdit(y_.getTag());
    }
    return kMouseEventHandled;
}

void CustomXYPad::drawBackgroundBitmap(CDrawContext* context, const CRect& updateRect)
{
    const auto x = static_cast<double>(x_.getValue());
    const auto y = static_cast<double>(y_.getValue());
    // Corners are (x, y) values, not screen positions: index 1 is x 0, y 1, and flipY_ plays no
    // part.
    const std::array<CPoint, 4> cornerPoints{CPoint(0, 0), CPoint(0, 1), CPoint(1, 0), CPoint(1, 1)};
    for (std::size_t i = 0; i < corners_.size(); ++i)
    {
        if (!corners_[i])
            continue;
        const double dx = x - cornerPoints[i].x;
        const double dy = y - cornerPoints[i].y;
        // The weight is one minus the squared distance, never below 0. At (0.5, 0.5) each corner
        // gets 0.5; at (0, 0) corner 0 gets 1 and the others 0.
        const auto alpha = static_cast<float>(1.0 - std::min(dx * dx + dy * dy, 1.0));
        drawBitmap(context, updateRect, corners_[i].get(), alpha);
    }
    if (!mask_ || hotspotView() == nullptr)
        return;
    const CRect pad = getViewSize();
    const CRect spot = hotspotView_->getViewSize();
    const CPoint centre((spot.left + spot.right) / 2.0, (spot.top + spot.bottom) / 2.0);
    // For a mask 200 wide, centre 60 gives offset 40, so mask column 100 lands on 60. Centre 130
    // gives -30, so the target starts 30 further right instead.
    CPoint offset(mask_->getWidth() / 2.0 - centre.x, mask_->getHeight() / 2.0 - centre.y);
    // A negative source offset moves the destination instead, so the mask's centre stays on the hotspot.
    CRect target = pad;
    target.left -= std::min(0.0, offset.x);
    target.top -= std::min(0.0, offset.y);
    offset = CPoint(std::max(0.0, offset.x), std::max(0.0, offset.y));
    CRect savedClip;
    context->getClipRect(savedClip);
    CRect clip(updateRect);
    // Intersecting with the clip already in force keeps the mask from painting outside it; the old
    // clip is restored after drawing.
    clip.bound(savedClip);
    context->setClipRect(clip);
    context->drawBitmap(mask_.get(), target, offset, maskAlpha_);
    context->setClipRect(savedClip);
}

CView* CustomXYPad::adopt(Tamber::CustomPanelItem* item)
{
    CView* view = item != nullptr ? prepareItem(item) : nullptr;
    if (view != nullptr)
        addView(view);
    return view;
}

// An item without a view leaves the current hotspot in place. A new one is not moved here; it
// keeps its own position until the next value arrives.
void CustomXYPad::setHotspot(Tamber::CustomPanelItem* item)
{
    if (CView* view = adopt(item))
    {
        hotspotView_ = view;
        hotspotItem_ = item;
    }
}

// Moves the hotspot without calling the listener, unlike a drag step.
void CustomXYPad::setValueX(float value)
{
    x_.storeValue(value);
    placeHotspot(x_, value);
}

void CustomXYPad::setValueY(float value)
{
    y_.storeValue(value);
    placeHotspot(y_, value);
}

void CustomXYPad::addVertex(Tamber::CustomPanelItem* item)
{
    if (CView* view = adopt(item))
        vertices_.push_back(view);
}

void CustomXYPad::removeVertex(Tamber::CustomPanelItem* item)
{
    CView* view = item != nullptr ? item->asView() : nullptr;
    if (view == nullptr)
        return;
    // The list and the hotspot pointers are cleared before removeView, which may release the view
    // and leave them dangling. The item need not be a vertex: the hotspot, or another child, is
    // removed the same way.
    vertices_.erase(std::remove(vertices_.begin(), vertices_.end(), view), vertices_.end());
    if (view == hotspotView_)
    {
        hotspotView_ = nullptr;
        hotspotItem_ = nullptr;
    }
    if (isChild(view))
        removeView(view, true);
}

void CustomXYPad::setCornerBitmap(int32_t index, const std::string& key)
{
    // Four corners and no other slot: other indexes are ignored.
    if (index < 0 || index > 3)
        return;
    // The key leads to a bitmap name, and the name to the bitmap. An empty name or "none" clears
    // the corner, which drawing then skips.
    const std::string name = GuiProperties::getInstance()->getString(key, "");
    CBitmap* bitmap = name.empty() || name == "none" ? nullptr : GuiProperties::getInstance()->loadBitmap(name);
    corners_[static_cast<std::size_t>(index)] = SharedPointer<CBitmap>(bitmap);
}

} // namespace Znt
