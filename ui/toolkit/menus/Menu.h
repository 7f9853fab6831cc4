#pragma once

#include "platform/gui/COptionMenu.h"
#include "ui/toolkit/menus/TreeStructure.h"

#include <map>
#include <string>

namespace VSTGUI {
class CFrame;
}

namespace Tamber {

// Builds nested pop-up menus from an entry tree for one pop-up, shows them and
// answers the chosen entry's index. Entries and item tags agree, so entries that
// make no item (empty labels, separators) still use up their index.
class Menu
{
public:
    // A menu that only exists to be popped up: it draws nothing and swallows clicks.
    class CrossPlatformMenu : public VSTGUI::COptionMenu
    {
    public:
        explicit CrossPlatformMenu(int32_t itemsPerColumn);

        void draw(VSTGUI::CDrawContext* context) override;
        VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
        int32_t onKeyDown(VstKeyCode& key) override;
    };

    explicit Menu(int32_t itemsPerColumn = 0) : itemsPerColumn_(itemsPerColumn) {}
    ~Menu();

    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    /** Pops the tree up in frame at location, with selectedIndex checked; the chosen index, or -1. */
    int popup(VSTGUI::CFrame* frame, const VSTGUI::CPoint& location, const TreeStructure& tree, int selectedIndex);
    /** The flags of a prefix at cursor, moving it past the prefix; 0 outside a pop-up or without a prefix. */
    int32_t parseEntryFlags(const char*& cursor) const;

private:
    void release();

    CrossPlatformMenu* root_ = nullptr;
    std::map<std::string, CrossPlatformMenu*> submenus_;
    int32_t itemsPerColumn_;
};

} // namespace Tamber
