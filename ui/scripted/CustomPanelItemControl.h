#pragma once

#include "platform/gui/CView.h"
#include "ui/scripted/CustomPanelItem.h"
#include "ui/toolkit/named/SkinClassNames.h"

#include <utility>

namespace Tamber {

// Joins a script item to a view class of the toolkit: the view's attach, removal,
// idle and drop hooks become the item's script callbacks. The item part comes
// first, so a script object's native pointer is the item.
template <class View>
class CustomPanelItemControl : public CustomPanelItem, public View
{
public:
    // The item's skin class answers, not the view's fixed one.
    using CustomPanelItem::getBitmap;
    using CustomPanelItem::getBool;
    using CustomPanelItem::getColor;
    using CustomPanelItem::getFloat;
    using CustomPanelItem::getFont;
    using CustomPanelItem::getInt;
    using CustomPanelItem::getPoint;
    using CustomPanelItem::getRect;
    using CustomPanelItem::getString;
    using CustomPanelItem::getVariantBitmap;
    using CustomPanelItem::getVariantBool;
    using CustomPanelItem::getVariantColor;
    using CustomPanelItem::getVariantFloat;
    using CustomPanelItem::getVariantFont;
    using CustomPanelItem::getVariantInt;
    using CustomPanelItem::getVariantPoint;
    using CustomPanelItem::getVariantString;

    template <class... Arguments>
    explicit CustomPanelItemControl(Arguments&&... arguments) : View(std::forward<Arguments>(arguments)...)
    {
    }

    /** The script's variant when set, else "hover" while hovered, else "default" (the toolkit's constants). */
    virtual const char* getItemVariant() const
    {
        if (!variant_.empty())
            return variant_.c_str();
        return isHoveredNow() ? VARIANT_HOVER : VARIANT_NONE;
    }

    void onIdle() override { dispatchIdle(); }

    bool attached(VSTGUI::CView* parent) override
    {
        const bool result = View::attached(parent);
        callScript("whenAttached");
        return result;
    }

    bool removed(VSTGUI::CView* parent) override
    {
        callScript("whenRemoved");
        return View::removed(parent);
    }

    /** Every drop is taken. */
    bool onDrop(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override
    {
        callScript("whenItemDropped", getDraggedItem());
        return true;
    }
    void onDragEnter(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override
    {
        callScript("whenDragEnter", getDraggedItem());
    }
    void onDragLeave(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override
    {
        callScript("whenDragLeave", getDraggedItem());
    }
    void onDragMove(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override {}

protected:
    virtual bool isHoveredNow() const { return false; }
};

} // namespace Tamber
