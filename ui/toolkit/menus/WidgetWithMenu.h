#pragma once

#include "platform/gui/CButtonState.h"
#include "platform/gui/CPoint.h"
#include "ui/toolkit/menus/Menu.h"
#include "ui/toolkit/menus/TreeStructureWithData.h"

#include <string>
#include <utility>

namespace Tamber {

// A skinned control that opens a pop-up menu when pressed with the buttons it accepts
// (the left button alone unless an instance says otherwise). The menu is filled
// afresh at every opening, so it always shows the current state; a chosen entry's
// data and its label without flag prefix go to onMenuEntrySelected before the press
// returns. Any other press is the control's own.
//
// Threads: the UI thread (the pop-up is modal within the press).
template <class Widget, class Data, class Tree = TreeStructureWithData<Data>>
class WidgetWithMenu : public Widget
{
public:
    template <class... Args>
    explicit WidgetWithMenu(Args&&... args) : Widget(std::forward<Args>(args)...)
    {
    }

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (acceptsMenuButtons(buttons))
            return openMenu(where, buttons);
        return Widget::onMouseDown(where, buttons);
    }

    /** Whether a press opens the menu: the mouse buttons alone count, and must be exactly the left one. */
    virtual bool acceptsMenuButtons(const VSTGUI::CButtonState& buttons) const
    {
        return mouseButtons(buttons) == VSTGUI::kLButton;
    }
    /** The separator of the menu's paths: a label with one becomes a path of submenus. */
    virtual std::string getMenuSeparator() const { return TreeStructure::backslashSeparator; }
    /** Adds the entries of one opening. */
    virtual void fillMenu(Tree& tree) = 0;
    /** Applies a choice. */
    virtual void onMenuEntrySelected(const Data& data, const std::string& label) = 0;
    /** The entry shown checked, -1 for none. */
    virtual int getSelectedMenuEntry(Tree& tree)
    {
        (void)tree;
        return -1;
    }
    /** Where the menu opens, in the control's coordinates. */
    virtual VSTGUI::CPoint getMenuPosition(const VSTGUI::CPoint& where) const { return where; }

    /** Fills a new tree, pops it up at the position and applies the choice; handled, no move or release wanted. */
    virtual VSTGUI::CMouseEventResult openMenu(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
    {
        (void)buttons;
        menuClickPoint_ = where;
        // The tree keeps its separator by pointer: the text lives as long as the tree.
        const std::string separator = getMenuSeparator();
        Tree tree(separator.c_str());
        fillMenu(tree);
        Menu menu;
        VSTGUI::CPoint position = getMenuPosition(where);
        this->localToFrame(position);
        const int chosen = menu.popup(this->VSTGUI::CView::getFrame(), position, tree, getSelectedMenuEntry(tree));
        if (chosen >= 0 && chosen < tree.getCount())
            onMenuEntryChosen(menu, tree, chosen);
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    /** The entry's data (zero when it has none) and its label without flag prefix, to onMenuEntrySelected. */
    virtual void onMenuEntryChosen(Menu& menu, Tree& tree, int index)
    {
        (void)menu;
        const Data data = tree.getData(index);
        onMenuEntrySelected(data, tree.getEntry(index));
    }

    const VSTGUI::CPoint& getMenuClickPoint() const noexcept { return menuClickPoint_; }

    /** The mouse-button bits of a state, modifier keys left out. */
    static int32_t mouseButtons(const VSTGUI::CButtonState& buttons) noexcept
    {
        return buttons.getButtonState() &
               (VSTGUI::kLButton | VSTGUI::kMButton | VSTGUI::kRButton | VSTGUI::kButton4 | VSTGUI::kButton5);
    }

protected:
    /** The press that last opened the menu. */
    VSTGUI::CPoint menuClickPoint_;
};

} // namespace Tamber
