/*
 * Keeps a list of reference-counted menu items and records which one the user picked, however deep
 * in the submenus it lies. popup clears the old choice, lets the platform window show the menu and
 * passes the answer to recordChoice, which marks each menu on the way down. getLastItemMenu and
 * getLastItem later follow those marks to the item.
 */
#include "platform/gui/COptionMenu.h"

#include "platform/gui/CFrame.h"

namespace VSTGUI {

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32_t tag) : CControl(size, listener, tag) {}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
}

CMenuItem* COptionMenu::addEntry(CMenuItem* item)
{
    if (item == nullptr)
        return nullptr;
    items_.push_back(item);
    return item;
}

CMenuItem* COptionMenu::addEntry(const std::string& title, int32_t tag, int32_t flags)
{
    return addEntry(new CMenuItem(title, flags, tag));
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const std::string& title)
{
    return addEntry(new CMenuItem(title, CMenuItem::kNoFlags, -1, submenu));
}

CMenuItem* COptionMenu::addSeparator()
{
    return addEntry(new CMenuItem(std::string(), CMenuItem::kSeparator));
}

CMenuItem* COptionMenu::getEntry(int32_t index) const
{
    return index >= 0 && index < getNbEntries() ? items_[static_cast<size_t>(index)] : nullptr;
}

bool COptionMenu::checkEntry(int32_t index, bool state)
{
    CMenuItem* item = getEntry(index);
    if (item == nullptr || item->isSeparator())
        return false;
    item->setChecked(state);
    return true;
}

void COptionMenu::removeAllEntry()
{
    // The choice goes first: lastSubmenu_ is a plain pointer and must not outlast the items
    // released below.
    clearChoice();
    // The list is emptied before the first forget, so code run by a release already sees a menu
    // without entries.
    for (CMenuItem* item : std::exchange(items_, {}))
        item->forget();
}

bool COptionMenu::popup(CFrame* frame, const CPoint& where)
{
    clearChoice();
    if (frame == nullptr || frame->getPlatformFrame() == nullptr)
        return false;
    const SharedPointer<COptionMenu> self(this);
    const SharedPointer<CFrame> frameGuard(frame);
    const PlatformOptionMenuResult result = frame->getPlatformFrame()->popupMenu(*this, where);
    if (result.menu == nullptr || result.index < 0)
        return false;
    return recordChoice(result.menu, result.index);
}

// Searches depth first and writes only on success, on the way back up. With item 1 chosen in a
// submenu under entry 2, the submenu keeps 1 and no submenu, and this menu keeps 2 and that
// submenu.
bool COptionMenu::recordChoice(COptionMenu* menu, int32_t index)
{
    if (menu == this)
    {
        if (getEntry(index) == nullptr)
            return false;
        lastResult_ = index;
        lastSubmenu_ = nullptr;
        return true;
    }
    for (int32_t i = 0; i < getNbEntries(); ++i)
    {
        COptionMenu* submenu = items_[static_cast<size_t>(i)]->getSubmenu();
        if (submenu != nullptr && submenu->recordChoice(menu, index))
        {
            lastResult_ = i;
            lastSubmenu_ = submenu;
            return true;
        }
    }
    return false;
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& index) const
{
    const COptionMenu* menu = this;
    while (menu->lastSubmenu_ != nullptr)
        menu = menu->lastSubmenu_;
    // index is written even when null is returned, and is then -1.
    index = menu->lastResult_;
    return menu->lastResult_ < 0 ? nullptr : const_cast<COptionMenu*>(menu);
}

CMenuItem* COptionMenu::getLastItem() const
{
    int32_t index = -1;
    const COptionMenu* menu = getLastItemMenu(index);
    return menu != nullptr ? menu->getEntry(index) : nullptr;
}

void COptionMenu::clearChoice() noexcept
{
    lastResult_ = -1;
    lastSubmenu_ = nullptr;
}

} // namespace VSTGUI
