/*
 * Turns an entry tree into menus for one pop-up and reports which entry was picked. popup() walks
 * the entries in order, makes a submenu the first time a path needs it and tags each item with its
 * entry index, so the tag that comes back is the answer. root_ and submenus_ hold references to
 * the menus, which release() gives up before and after each pop-up.
 */
#include "ui/toolkit/menus/Menu.h"

#include "platform/gui/CFrame.h"

#include <vector>

namespace Tamber {

Menu::CrossPlatformMenu::CrossPlatformMenu(int32_t itemsPerColumn)
{
    setNbItemsPerColumn(itemsPerColumn);
    setStyle(kMultipleCheckStyle);
    setDirty(false);
}

void Menu::CrossPlatformMenu::draw(VSTGUI::CDrawContext*)
{
    setDirty(false);
}

VSTGUI::CMouseEventResult Menu::CrossPlatformMenu::onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState&)
{
    return VSTGUI::kMouseEventHandled;
}

int32_t Menu::CrossPlatformMenu::onKeyDown(VstKeyCode&)
{
    return -1;
}

Menu::~Menu()
{
    release();
}

int32_t Menu::parseEntryFlags(const char*& cursor) const
{
    if (root_ == nullptr)
        return 0;
    return TreeStructure::parseFlags(cursor);
}

int Menu::popup(VSTGUI::CFrame* frame, const VSTGUI::CPoint& location, const TreeStructure& tree, int selectedIndex)
{
    release();
    root_ = new CrossPlatformMenu(itemsPerColumn_);
    const bool flat = tree.getSeparators().empty();
    std::vector<std::string> parts;
    for (int i = 0; i < tree.getCount(); ++i)
    {
        VSTGUI::COptionMenu* menu = root_;
        std::string label = tree.getRawEntry(i);
        if (!flat)
        {
            // split() appends, so the previous entry's parts must go first.
            parts.clear();
            tree.split(label, parts);
            std::string key;
            // The last part is the item's own label, so only the parts before it open submenus:
            // A\B\C goes through A, then B, and leaves C; a single part stays in root_.
            for (size_t p = 0; p + 1 < parts.size(); ++p)
            {
                key += parts[p];
                auto found = submenus_.find(key);
                if (found == submenus_.end())
                {
                    auto* submenu = new CrossPlatformMenu(itemsPerColumn_);
                    found = submenus_.emplace(key, submenu).first;
                    // The parent menu's entry holds a reference of its own; the map keeps the first.
                    submenu->remember();
                    menu->addEntry(submenu, parts[p]);
                }
                menu = found->second;
            }
            label = parts.back();
        }
        if (label.empty())
            continue;
        const char* cursor = label.c_str();
        int32_t flags = parseEntryFlags(cursor);
        if ((flags & VSTGUI::CMenuItem::kSeparator) != 0)
        {
            menu->addSeparator();
            continue;
        }
        if (i == selectedIndex)
            flags |= VSTGUI::CMenuItem::kChecked;
        VSTGUI::CMenuItem* item = menu->addEntry(std::string(cursor), i, flags);
        item->setChecked((flags & VSTGUI::CMenuItem::kChecked) != 0);
    }

    int answer = -1;
    // The tag is read before release() gives up the menus the item came from.
    if (root_->popup(frame, location))
        if (const VSTGUI::CMenuItem* item = root_->getLastItem())
            answer = item->getTag();
    release();
    return answer;
}

// Leaves the map empty and root_ null, so the destructor's call after a finished popup() releases
// nothing twice.
void Menu::release()
{
    for (auto& [key, submenu] : submenus_)
        submenu->forget();
    submenus_.clear();
    if (root_ != nullptr)
        std::exchange(root_, nullptr)->forget();
}

} // namespace Tamber
