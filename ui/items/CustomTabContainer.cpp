/*
 * Builds a tabbed panel from the skin and a JSON "items" array, and keeps tabs apart from the
 * plain children that scripts lay over them. Items pass through prepareItem or initLayoutItem to
 * get their view, which then goes either to the tab list or to the child views. The removing
 * methods respect that split: what the tab list still needs is not released by removeItem, and
 * removeAllItems spares the shown tab.
 */
#include "ui/items/CustomTabContainer.h"

#include "ui/scripted/CustomContainer.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/skin/GuiProperties.h"

namespace Tamber {

using namespace VSTGUI;

// The 1 by 1 rectangle only stands until init sets the size from the skin.
CustomTabContainer::CustomTabContainer() : TabbedContainer<CViewContainer>(CRect(0, 0, 1, 1)) {}

CustomTabContainer::CustomTabContainer(const std::string& className) : CustomTabContainer()
{
    className_ = className;
}

CView* CustomTabContainer::init(const picojson::value& json, const std::string& text, const std::string& className,
                                CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    setBackgroundColor(getVariantColor("backgroundColor", GuiProperties::missingColor, VARIANT_NONE));
    CRect rect = getViewSize();
    // A background bitmap decides the panel's size, and "size" is read only when there is none.
    if (CBitmap* bitmap = getBitmap("backgroundBitmap", nullptr))
    {
        setBackground(bitmap);
        rect.setWidth(bitmap->getWidth()).setHeight(bitmap->getHeight());
    }
    else
    {
        const CPoint size = getVariantPoint("size", CPoint(0, 0), VARIANT_NONE);
        rect.setWidth(size.x).setHeight(size.y);
    }
    rect.moveTo(getPoint("position", CPoint(0, 0)));
    setViewSize(rect);

    if (json.is<picojson::object>())
    {
        const auto& object = json.get<picojson::object>();
        const auto items = object.find("items");
        if (items != object.end() && items->second.is<picojson::array>())
        {
            // Without a root the shared factory makes the items, so a layout can still be built.
            CustomContainer::ItemFactory& factory =
                root != nullptr ? root->getItemFactory() : CustomContainer::ItemFactory::getInstance();
            for (const picojson::value& entry : items->second.get<picojson::array>())
            {
                const std::string* type = CustomContainer::layoutEntryType(entry);
                CustomPanelItem* item = type != nullptr ? factory.create(*type) : nullptr;
                if (item == nullptr)
                    continue;
                // The number comes from the current count of child views, not from the entry's
                // index in "items".
                const std::string numbered =
                    className_.empty() ? std::string() : className_ + "." + std::to_string(getNbViews() + 1);
                CView* view = CustomContainer::initLayoutItem(*item, entry, text, numbered, root);
                // An entry that gives no view or is refused by addTab is skipped, and the
                // remaining entries are still tried.
                if (view == nullptr || !addTab(view))
                    continue;
                CustomContainer::moveToLayoutPoint(*view, entry);
            }
            // Selected after the loop, when the tab list is complete.
            setActiveTab(0);
        }
    }
    setResizeMode(leaveTabsAlone);
    setMouseableArea(getViewSize());
    return this;
}

void CustomTabContainer::addItem(CustomPanelItem* item)
{
    // A view that is already a tab is not added a second time as a plain child.
    if (CView* view = prepareItem(item); view != nullptr && !isTab(view))
        addView(view);
}

void CustomTabContainer::addTabItem(CustomPanelItem* item)
{
    if (CView* view = prepareItem(item))
        addTab(view);
}

CustomPanelItem* CustomTabContainer::getTabItem(int32_t index) const
{
    // The cast goes sideways from the view to its item, and gives null for a null view or one that
    // is no item.
    return dynamic_cast<CustomPanelItem*>(getTabView(index));
}

void CustomTabContainer::removeItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    CView* view = item->asView();
    // A tab belongs to the list until the panel goes: releasing it here would leave the
    // list holding a deleted view.
    if (view != nullptr && isTab(view))
        return;
    // Unregistering comes before removeView, which releases the view and possibly the item with
    // it.
    if (root_ != nullptr)
        root_->unregisterItem(item);
    if (view != nullptr && isChild(view))
        removeView(view, true);
}

void CustomTabContainer::removeAllItems()
{
    CView* shown = getTabView(getActiveTab());
    // Counting down keeps the indexes still to be visited valid, since a removal shifts only the
    // children after it. The shown tab stays because the tab list still refers to it.
    for (int32_t index = getNbViews() - 1; index >= 0; --index)
        if (CView* child = getView(index); child != shown)
            removeView(child, true);
}

} // namespace Tamber
