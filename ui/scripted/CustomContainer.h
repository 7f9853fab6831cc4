#pragma once

#include "ui/scripted/CustomPanelItemControl.h"
#include "ui/toolkit/controls/IBorderDrawer.h"
#include "ui/toolkit/layout/GridLayoutStrategy.h"
#include "ui/toolkit/layout/StrategyContainer.h"
#include "ui/toolkit/panels/NamedContainer.h"

#include <functional>
#include <map>
#include <string>

namespace Tamber {

class CustomContainer;

/** The container view under the panel: a skinned container whose children go on a grid. */
using CustomContainerView = StrategyContainer<GridLayoutStrategy, NamedContainer<&CustomClassName>>;

// The panel of the scripted editor ("Panel"): a skinned container of the item's own
// skin class (background, overlay, border, hover look) whose children may be placed on
// a grid. Scripts add and remove children at run time; a child added by a script gets
// its owning UI root on the way in. Also the base of the UI root.
//
// Threads: the UI thread only.
class CustomContainer : public CustomPanelItemControl<CustomContainerView>
{
public:
    // The look of one class and variant: the other variants read only their ".variant"
    // keys, with the defaults below (a hover look names every key it needs).
    struct CustomProperties : OverlayedContainer::IProperties, IBorderDrawer::IBorderProperties
    {
        CustomProperties(const CustomPanelItem& item, const char* variant);
    };

    // Makes items by "type" key for JSON layouts; no creators are registered by the
    // product, so layouts create no items and scripts make them instead.
    class ItemFactory
    {
    public:
        using Creator = std::function<CustomPanelItem*()>;
        static ItemFactory& getInstance();
        void registerCreator(const std::string& type, Creator creator) { creators_[type] = std::move(creator); }
        void unregisterCreator(const std::string& type) { creators_.erase(type); }
        /** A new item of type; null for a type without creator (the default creator yields nothing). */
        CustomPanelItem* create(const std::string& type) const;

    private:
        std::map<std::string, Creator> creators_;
    };

    /** An empty panel at (0, 0, 1, 1) with no class; the base of the UI root. */
    CustomContainer();
    /** A panel of skin class className, laid out by its skin. */
    explicit CustomContainer(const std::string& className);

    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** Gives the item its UI root (this panel's, an ancestor's or this panel) when it has none; its view. */
    VSTGUI::CView* prepareItem(CustomPanelItem* item);
    /** Script "addView": prepares the item, then adds its view (on the grid when on). */
    void addItem(CustomPanelItem* item);
    /** Script "registerView": prepares the item only. */
    void registerItem(CustomPanelItem* item);
    /** Script "removeView": the root lets the item go, then its view is removed and released. */
    void removeItem(CustomPanelItem* item);
    /** Script "removeAll": every child view removed and released. */
    void removeAllItems();

    /** Background, size, position, grid and mouse area from the skin. */
    void applySkinLayout();
    /** "grid" and the paddings; either grid component 0 switches the grid off. */
    void readGridLayout();

    /** The type of a JSON layout entry; null when the entry names nothing ("type" or "class" no string). */
    static const std::string* layoutEntryType(const picojson::value& entry);
    /** Inits a layout entry's item with its "class", else defaultClass; the item's view or null. */
    static VSTGUI::CView* initLayoutItem(CustomPanelItem& item, const picojson::value& entry, const std::string& text,
                                         const std::string& defaultClass, CustomPluginUI* root);
    /** Moves the view to the entry's integer "x" and "y" when both are there (size and mouse area). */
    static void moveToLayoutPoint(VSTGUI::CView& view, const picojson::value& entry);

    virtual ItemFactory& getItemFactory() { return ItemFactory::getInstance(); }
    /** The look of the class for variant (one record per class and variant, kept for the process). */
    const OverlayedContainer::IProperties* getProperties(const char* variant) const override;
    const char* getVariant() const override { return getItemVariant(); }
    const IBorderProperties* getBorderProperties() const override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    /** The hover look, then "whenEnter" or "whenLeave". */
    void hoverChanged() override;

protected:
    bool isHoveredNow() const override { return hovered_; }
    /** The look of the current variant, applied without resizing. */
    void applyLook();

private:
    const CustomProperties& propertiesOf(const char* variant) const;
};

} // namespace Tamber
