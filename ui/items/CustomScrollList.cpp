/*
 * Builds a scrolling list whose boxes are scripted items described by JSON. Its init places the
 * list and keeps the "rows" member; createBox later makes each box from that one description
 * through the root's item factory.
 */
#include "ui/items/CustomScrollList.h"

#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/skin/GuiProperties.h"

namespace Tamber {

using namespace VSTGUI;

namespace {

// A string member of a JSON object; empty when missing or no string.
std::string stringMember(const picojson::value& object, const char* key)
{
    // The order matters: picojson's contains and get by key expect an object, and get as a string
    // expects a string.
    if (!object.is<picojson::object>() || !object.contains(key) || !object.get(key).is<std::string>())
        return {};
    return object.get(key).get<std::string>();
}

} // namespace

// The 1 by 1 rectangle is a placeholder until init sets the real size.
CustomScrollList::CustomScrollList(const std::string& className)
    : ScrollingBoxesListDisplayer(nullptr, CRect(0.0, 0.0, 1.0, 1.0), 1, nullptr)
{
    className_ = className;
}

CView* CustomScrollList::init(const picojson::value& json, const std::string& text, const std::string& className,
                              CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    loadProperties(className_.c_str());
    ScrollbarDrawer::loadProperties(className_);
    const CRect rect = getRect();
    setViewSize(rect, true);
    setMouseableArea(rect);
    // The container is in the list's own coordinates: a rect from (10, 20) to (110, 220) gives (0,
    // 0) to (100, 200).
    setContainerSize(CRect(0.0, 0.0, rect.getWidth(), rect.getHeight()), false);
    text_ = text;
    rows_ = json.is<picojson::object>() && json.contains("rows") ? json.get("rows") : picojson::value();
    // Without a row class the row rectangle keeps its earlier value.
    if (const std::string rowClass = stringMember(rows_, "class"); !rowClass.empty())
        rowRect_ = GuiProperties::getInstance()->getRect(rowClass, CRect(0.0, 0.0, 1.0, 1.0));
    return this;
}

CView* CustomScrollList::createRowView(const CRect& rect)
{
    const std::string type = stringMember(rows_, "type");
    if (root_ == nullptr || type.empty())
        return nullptr;
    CustomPanelItem* item = root_->getItemFactory().create(type);
    if (item == nullptr)
        return nullptr;
    CView* view = item->init(rows_, text_, stringMember(rows_, "class"), root_);
    if (view == nullptr)
    {
        // The item gave no view to hand over, so it is freed here.
        delete item;
        return nullptr;
    }
    // The list's cell replaces whatever size the row's init chose.
    view->setViewSize(rect, true);
    view->setMouseableArea(rect);
    return view;
}

CView* CustomScrollList::createBox(const CRect& rect, int)
{
    return createRowView(rect);
}

} // namespace Tamber
