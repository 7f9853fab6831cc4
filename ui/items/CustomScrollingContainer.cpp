/*
 * Builds a skinned scroll view from a JSON layout, places child items in its content area and ties
 * its scrollbars to scripts. init runs the base item's init first, since the later size, colour
 * and scrollbar reads depend on the class and root it receives, and adds the optional "content"
 * child last. Scrollbars come and go with the style bits, so each style change is followed by
 * useDrawer, which makes this object the drawer of the bars that exist. Mouse events go to the
 * scroll view first, and a script callback is tried only for those it declines.
 */
#include "ui/items/CustomScrollingContainer.h"

#include "platform/gui/CButtonState.h"
#include "ui/scripted/CustomPluginUI.h"

#include <algorithm>
#include <cmath>

namespace Tamber {

using namespace VSTGUI;

namespace {

constexpr int32_t panelStyle =
    CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame;

bool declined(CMouseEventResult result)
{
    // Both results mean that the scroll view and its children left the event alone, so the caller
    // may still offer it to the script.
    return result == kMouseEventNotImplemented || result == kMouseEventNotHandled;
}

// A whole JSON number; none for anything else.
bool wholeNumber(const picojson::value& value, double& out)
{
    // picojson keeps whole numbers apart from doubles, so 12 is accepted while 12.5 is refused and
    // leaves out untouched.
    if (value.is<int64_t>())
    {
        out = static_cast<double>(value.get<int64_t>());
        return true;
    }
    return false;
}

} // namespace

CustomScrollingContainer::CustomScrollingContainer() : CustomScrollingContainerView(panelStyle) {}

CustomScrollingContainer::CustomScrollingContainer(const std::string& className) : CustomScrollingContainer()
{
    className_ = className;
}

CView* CustomScrollingContainer::init(const picojson::value& json, const std::string& text,
                                      const std::string& className, CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    const CRect rect = getRect();
    setViewSize(rect, true);
    setMouseableArea(rect);
    // The content area has its own coordinates: a window at 30,40 of size 200 by 100 starts with
    // the content 0,0,200,100.
    setContainerSize(CRect(0.0, 0.0, rect.getWidth(), rect.getHeight()), false);
    setStyle(panelStyle);
    setScrollbarWidth(scaledSize(getInt("scrollbarWidth", 10)));
    const CColor background = getColor("backgroundColor", kTransparentCColor);
    setBackgroundColor(background);
    // Only a fully opaque background makes the view opaque; an alpha of 254 already counts as
    // transparent.
    setTransparency(background.alpha != 255);
    loadProperties(className_);
    // Must follow setStyle, which can make scrollbars that do not yet draw through this object.
    useDrawer();
    if (json.is<picojson::object>() && json.contains("content"))
        addContent(json.get("content"), text);
    return this;
}

void CustomScrollingContainer::addContent(const picojson::value& content, const std::string& text)
{
    // A content without a string "type" makes nothing.
    if (root_ == nullptr || !content.is<picojson::object>() || !content.contains("type") ||
        !content.get("type").is<std::string>())
        return;
    CustomPanelItem* item = root_->getItemFactory().create(content.get("type").get<std::string>());
    if (item == nullptr)
        return;
    // Without its own "class" the child gets the panel's class plus a number: in an empty panel of
    // class "Panel" it becomes "Panel.1". With no panel class either, the name stays empty.
    std::string itemClass;
    if (content.contains("class") && content.get("class").is<std::string>())
        itemClass = content.get("class").get<std::string>();
    else if (!className_.empty())
        itemClass = className_ + "." + std::to_string(getNbViews() + 1);
    CView* view = item->init(content, text, itemClass, root_);
    if (view == nullptr)
    {
        // An item without a view never gets a parent to own it, so it is deleted here.
        delete item;
        return;
    }
    const bool modal = content.contains("modal") && content.get("modal").is<bool>() && content.get("modal").get<bool>();
    // A modal content is initialised and positioned like any other, but is not made a child here.
    if (!modal)
        addView(view);
    double x = 0.0;
    double y = 0.0;
    if (content.contains("x") && content.contains("y") && wholeNumber(content.get("x"), x) &&
        wholeNumber(content.get("y"), y))
    {
        // Both coordinates must be whole numbers, otherwise the child stays where its init put it.
        // Only the top left corner moves; the mouse area moves along so that clicks land where the
        // child is drawn.
        CRect moved = view->getViewSize();
        moved.moveTo(x, y);
        view->setViewSize(moved, true);
        view->setMouseableArea(moved);
    }
}

void CustomScrollingContainer::addItem(CustomPanelItem* item)
{
    if (CView* view = prepareItem(item))
        addView(view);
}

void CustomScrollingContainer::removeItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    // The root lets go before removeView, because that call releases the view and the item may be
    // gone afterwards. The isChild test leaves a view held by another parent in place.
    if (root_ != nullptr)
        root_->unregisterItem(item);
    if (CView* view = item->asView(); view != nullptr && getScrollContainer()->isChild(view))
        removeView(view, true);
}

void CustomScrollingContainer::setHasScrollbar(int32_t styleBit, bool on)
{
    setStyle(on ? (getStyle() | styleBit) : (getStyle() & ~styleBit));
    useDrawer();
}

float CustomScrollingContainer::getScroll(const CScrollbar* bar)
{
    return bar != nullptr ? bar->getValue() : 0.0f;
}

void CustomScrollingContainer::setScroll(CScrollbar* bar, float value)
{
    // NaN is refused here because std::clamp compares false on both sides and would return it
    // unchanged.
    if (bar == nullptr || std::isnan(value))
        return;
    bar->setValue(std::clamp(value, 0.0f, 1.0f));
    bar->invalid();
    // Setting the bar's value does not move the content; this call makes the scroll view follow
    // it, as it does when the user drags the bar.
    valueChanged(bar);
}

CMouseEventResult CustomScrollingContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const CMouseEventResult result = CustomScrollingContainerView::onMouseDown(where, buttons);
    if (!declined(result))
        return result;
    // Only a callback that ran takes the click; otherwise it reaches the views beneath.
    const char* method = clickMethodOf(buttons);
    if (method != nullptr && callScript(method, where.x, where.y))
        return kMouseEventHandled;
    return result;
}

CMouseEventResult CustomScrollingContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    const CMouseEventResult result = CustomScrollingContainerView::onMouseUp(where, buttons);
    if (declined(result) && dispatchRelease(buttons, where))
        return kMouseEventHandled;
    return result;
}

void CustomScrollingContainer::useDrawer()
{
    if (CScrollbar* bar = getHorizontalScrollbar())
        bar->setDrawer(this);
    if (CScrollbar* bar = getVerticalScrollbar())
        bar->setDrawer(this);
}

} // namespace Tamber
