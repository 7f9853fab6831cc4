/*
 * Builds a scripted panel from its skin class, fills it from JSON or script calls, and offers
 * mouse events to its children before its own script handlers. Skin values are read once per class
 * and variant into a shared record, which then serves background, overlay and border drawing as
 * well as layout. Layout always uses the plain variant, while a hover change swaps only the look
 * and leaves size and place alone. Items from a script pass through prepareItem before they become
 * children; items from JSON are made by a factory and go through their own init.
 */
#include "ui/scripted/CustomContainer.h"

#include "framework/singletons/Executionner.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <cmath>
#include <memory>

namespace Tamber {

using namespace VSTGUI;

namespace {

// Default for border and background. Its alpha of 0 also makes a panel without a "backgroundColor"
// key transparent, since only an alpha of 255 counts as opaque.
const CColor transparentWhite{255, 255, 255, 0};

// One look per class and variant, kept until the teardown registry runs: the key joins
// the class and the variant.
struct PanelLooks
{
    std::map<std::string, std::unique_ptr<CustomContainer::CustomProperties>> looks;
};

// Each record sits in its own heap block, so the references and pointers handed out by
// propertiesOf and getProperties stay valid while the map grows.
std::map<std::string, std::unique_ptr<CustomContainer::CustomProperties>>& propertiesCache()
{
    return Singleton<PanelLooks>::getInstance()->looks;
}

// The text of a JSON member when it is a string; nothing otherwise.
const std::string* textMember(const picojson::value& entry, const char* name)
{
    if (!entry.is<picojson::object>())
        return nullptr;
    const auto& object = entry.get<picojson::object>();
    const auto found = object.find(name);
    if (found == object.end() || !found->second.is<std::string>())
        return nullptr;
    return &found->second.get<std::string>();
}

// Only a JSON integer counts: 10 is taken, 10.5 is refused. On false, value is left as it was.
bool integerMember(const picojson::object& object, const char* name, int64_t& value)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->second.is<int64_t>())
        return false;
    value = found->second.get<int64_t>();
    return true;
}

} // namespace

CustomContainer::CustomProperties::CustomProperties(const CustomPanelItem& item, const char* variant)
{
    borderColor = item.getVariantColor("borderColor", transparentWhite, variant);
    // The scaled width is cut to whole pixels: a border of 1 at scale 1.5 stays 1, and 3 becomes
    // 4.
    borderWidth = static_cast<int32_t>(GuiProperties::getScale() * item.getVariantInt("border", 0, variant));
    sides = IBorderDrawer::parseBorderSides(item.getVariantString("borderMask", std::string(), variant));
    backgroundBitmap = item.getVariantBitmap("backgroundBitmap", nullptr, variant);
    backgroundColor = item.getVariantColor("backgroundColor", transparentWhite, variant);
    overlayBitmap = item.getVariantBitmap("overlayBitmap", nullptr, variant);
    overlayOverChildren = item.getVariantBool("overlayOverChilds", true, variant);
    borderOverChildren = item.getVariantBool("borderOverChilds", false, variant);
    stretchBackgroundBitmap = item.getVariantBool("stretchBackgroundBitmap", true, variant);
}

CustomContainer::ItemFactory& CustomContainer::ItemFactory::getInstance()
{
    return *Singleton<ItemFactory>::getInstance();
}

CustomPanelItem* CustomContainer::ItemFactory::create(const std::string& type) const
{
    const auto found = creators_.find(type);
    // An empty creator is treated like a missing one, because calling an empty std::function
    // throws.
    return found != creators_.end() && found->second ? found->second() : nullptr;
}

CustomContainer::CustomContainer() : CustomPanelItemControl<CustomContainerView>(CRect(0, 0, 1, 1))
{
    // No grid until a skin gives one: children keep the places they bring.
    strategy_.setEnabled(false);
}

CustomContainer::CustomContainer(const std::string& className) : CustomContainer()
{
    // The class name has to be set before the layout runs, since the look is looked up by
    // className_.
    className_ = className;
    applySkinLayout();
}

// The first panel to ask for a class and variant builds the record, and later ones share it
// without reading the skin again. A null variant is filed under the VARIANT_NONE name. If building
// throws, the slot stays null and the next call tries again.
const CustomContainer::CustomProperties& CustomContainer::propertiesOf(const char* variant) const
{
    const char* name = variant != nullptr ? variant : VARIANT_NONE;
    auto& cache = propertiesCache();
    auto& entry = cache[className_ + name];
    if (!entry)
        entry = std::make_unique<CustomProperties>(*this, variant == VARIANT_HOVER ? VARIANT_HOVER : variant);
    return *entry;
}

const OverlayedContainer::IProperties* CustomContainer::getProperties(const char* variant) const
{
    return &propertiesOf(variant);
}

const IBorderDrawer::IBorderProperties* CustomContainer::getBorderProperties() const
{
    return &propertiesOf(getVariant());
}

void CustomContainer::applyLook()
{
    const CustomProperties& look = propertiesOf(getVariant());
    setBackground(look.backgroundBitmap.get());
    setBackgroundColor(look.backgroundColor);
    setTransparency(look.backgroundColor.alpha != 255);
}

// Sizes the panel from the plain look, so a hover variant cannot resize it. A background bitmap
// decides the size and "size" is then not read: a 120 x 40 bitmap beats "size = 200x200". With
// neither, the panel is 0 x 0.
void CustomContainer::applySkinLayout()
{
    const CustomProperties& look = propertiesOf(VARIANT_NONE);
    setBackground(look.backgroundBitmap.get());
    setBackgroundColor(look.backgroundColor);
    setTransparency(look.backgroundColor.alpha != 255);
    CRect rect = getViewSize();
    if (CBitmap* bitmap = look.backgroundBitmap.get())
        rect.setWidth(bitmap->getWidth()).setHeight(bitmap->getHeight());
    else
    {
        const CPoint size = getVariantPoint("size", CPoint(0, 0), VARIANT_NONE);
        rect.setWidth(size.x).setHeight(size.y);
    }
    const CPoint position = getPoint("position", CPoint(0, 0));
    rect.moveTo(position);
    setViewSize(rect);
    readGridLayout();
    // The mouse area is a separate rectangle, so it is set once the view has its final size and
    // place.
    setMouseableArea(getViewSize());
}

void CustomContainer::readGridLayout()
{
    const CPoint grid = getPoint("grid", CPoint(0, 0));
    const auto columns = static_cast<int32_t>(grid.x);
    const auto rows = static_cast<int32_t>(grid.y);
    const float scale = GuiProperties::getScale();
    // The components are already cut to integers, so a grid of 3 x 0.5 counts as 3 x 0 and
    // switches the grid off. Paddings follow the GUI scale: 4 at scale 1.5 gives 6.
    if (columns != 0 && rows != 0)
    {
        strategy_.setEnabled(true);
        strategy_.setGrid(columns, rows);
        strategy_.setMargins(getInt("paddingLeft", 0) * scale, getInt("paddingTop", 0) * scale,
                             getInt("paddingRight", 0) * scale, getInt("paddingBottom", 0) * scale);
    }
    else
        strategy_.setEnabled(false);
}

CView* CustomContainer::init(const picojson::value& json, const std::string& text, const std::string& className,
                             CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    // Comes after the base init, which receives the class name and root, and before the children,
    // so that the grid is ready when they are added.
    applySkinLayout();
    setHoverEnabled(getBool("hasHover", false));
    if (!json.is<picojson::object>())
        return this;
    const auto& object = json.get<picojson::object>();
    const auto items = object.find("items");
    if (items == object.end() || !items->second.is<picojson::array>())
        return this;
    // Under a root, its factory is used, so nested panels create their items from the same set of
    // types.
    ItemFactory& factory = root != nullptr ? root->getItemFactory() : getItemFactory();
    for (const picojson::value& entry : items->second.get<picojson::array>())
    {
        const std::string* type = layoutEntryType(entry);
        if (type == nullptr)
            continue;
        if (*type == "none")
        {
            // Leaves one grid cell empty. An entry of unknown type, by contrast, is passed over
            // without using up a cell.
            strategy_.skipCell();
            continue;
        }
        CustomPanelItem* item = factory.create(*type);
        if (item == nullptr)
            continue;
        // Default class for an entry that names none: in a panel "menu" with two child views the
        // next item gets "menu.3". Skipped cells and modal items add no view and so do not count.
        // A panel without a class passes on an empty name.
        const std::string numbered =
            className_.empty() ? std::string() : className_ + "." + std::to_string(getNbViews() + 1);
        CView* view = initLayoutItem(*item, entry, text, numbered, root);
        if (view == nullptr)
            continue;
        const auto& fields = entry.get<picojson::object>();
        const auto modal = fields.find("modal");
        const bool isModal = modal != fields.end() && modal->second.is<bool>() && modal->second.get<bool>();
        // A modal item is initialised and positioned like the rest but does not become a child.
        if (!isModal)
            addView(view);
        // Runs after addView so that an explicit "x" and "y" replace the place the grid gave.
        moveToLayoutPoint(*view, entry);
    }
    return this;
}

const std::string* CustomContainer::layoutEntryType(const picojson::value& entry)
{
    // Entries whose "type" or "class" is no string are skipped: they name nothing.
    const std::string* type = textMember(entry, "type");
    // The order matters: a non-null type proves that the entry is an object, which contains()
    // needs and which init relies on when it reads the fields.
    if (type == nullptr || (entry.contains("class") && textMember(entry, "class") == nullptr))
        return nullptr;
    return type;
}

CView* CustomContainer::initLayoutItem(CustomPanelItem& item, const picojson::value& entry, const std::string& text,
                                       const std::string& defaultClass, CustomPluginUI* root)
{
    const std::string* childClass = textMember(entry, "class");
    return item.init(entry, text, childClass != nullptr ? *childClass : defaultClass, root);
}

void CustomContainer::moveToLayoutPoint(CView& view, const picojson::value& entry)
{
    if (!entry.is<picojson::object>())
        return;
    const auto& fields = entry.get<picojson::object>();
    int64_t x = 0;
    int64_t y = 0;
    // One coordinate alone moves nothing. With x 10 and y 20, a 30 x 40 view goes to (10, 20, 40,
    // 60); the numbers are not scaled.
    if (!integerMember(fields, "x", x) || !integerMember(fields, "y", y))
        return;
    CRect rect = view.getViewSize();
    rect.moveTo(CPoint(static_cast<double>(x), static_cast<double>(y)));
    view.setViewSize(rect);
    view.setMouseableArea(rect);
}

CView* CustomContainer::prepareItem(CustomPanelItem* item)
{
    return prepareChild(item);
}

void CustomContainer::addItem(CustomPanelItem* item)
{
    if (CView* view = prepareItem(item))
        addView(view);
}

void CustomContainer::registerItem(CustomPanelItem* item)
{
    prepareItem(item);
}

void CustomContainer::removeItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    // The root must drop the item first, because removing the view releases it and may delete the
    // item. An item that is no child of this panel is only unregistered.
    if (root_ != nullptr)
        root_->unregisterItem(item);
    if (CView* view = item->asView(); view != nullptr && isChild(view))
        removeView(view, true);
}

void CustomContainer::removeAllItems()
{
    removeAll(true);
}

CMouseEventResult CustomContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const CMouseEventResult children = CViewContainer::onMouseDown(where, buttons);
    if (children != kMouseEventNotHandled && children != kMouseEventNotImplemented)
        return children;
    // Reporting the click as handled keeps move and release events coming, which dispatchDrag and
    // dispatchRelease depend on. The fallback below takes the click but asks for neither.
    if (dispatchClick(buttons, where))
        return kMouseEventHandled;
    // A panel never lets a click fall through to the views beneath it.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CustomContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const CMouseEventResult children = CViewContainer::onMouseMoved(where, buttons);
    // The script is asked only when no child took the event; otherwise the child's answer is
    // passed on. onMouseUp does the same for releases.
    if ((children == kMouseEventNotHandled || children == kMouseEventNotImplemented) && dispatchDrag(buttons, where))
        return kMouseEventHandled;
    return children;
}

CMouseEventResult CustomContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    const CMouseEventResult children = CViewContainer::onMouseUp(where, buttons);
    if ((children == kMouseEventNotHandled || children == kMouseEventNotImplemented) && dispatchRelease(buttons, where))
        return kMouseEventHandled;
    return children;
}

void CustomContainer::hoverChanged()
{
    // The look is switched before the script is called, so changes made in "whenEnter" or
    // "whenLeave" are not overwritten by it.
    applyLook();
    invalid();
    callScript(hovered_ ? "whenEnter" : "whenLeave");
}

} // namespace Tamber
