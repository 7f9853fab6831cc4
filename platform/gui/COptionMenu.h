#pragma once

#include "platform/gui/CControl.h"
#include "platform/gui/CMenuItem.h"

#include <string>
#include <vector>

namespace VSTGUI {

// A pop-up menu: an ordered list of entries (items, separators, submenus) that the
// frame's window shows on request and that waits for the user's choice. After a
// choice every menu on the way down remembers the entry it was left through, so the
// chain of last-chosen submenus leads to the menu of the chosen item.
//
// Threads: the UI thread.
class COptionMenu : public CControl
{
public:
    /** Menu styles: check marks; several checked entries at once. */
    enum Style : int32_t
    {
        kCheckStyle = 1,
        kMultipleCheckStyle = 1025,
    };

    explicit COptionMenu(const CRect& size = CRect(), CControlListener* listener = nullptr, int32_t tag = -1);
    /** Releases every entry. */
    ~COptionMenu() override;

    VANTOR_GUI_CLASS(COptionMenu, CControl)

    // Entries --------------------------------------------------------------------------------

    /** Appends item, taking over the caller's reference; answers it. */
    CMenuItem* addEntry(CMenuItem* item);
    /** Appends an item with title, tag and flags. */
    CMenuItem* addEntry(const std::string& title, int32_t tag = -1, int32_t flags = CMenuItem::kNoFlags);
    /** Appends submenu under title, taking over the caller's reference to it. */
    CMenuItem* addEntry(COptionMenu* submenu, const std::string& title);
    /** Appends a separator line. */
    CMenuItem* addSeparator();
    int32_t getNbEntries() const noexcept { return static_cast<int32_t>(items_.size()); }
    /** The entry at index, or null. */
    CMenuItem* getEntry(int32_t index) const;
    /** Checks or unchecks the entry at index; false when there is none. */
    bool checkEntry(int32_t index, bool state);
    /** Removes and releases every entry. */
    void removeAllEntry();

    // Look -------------------------------------------------------------------------------------

    void setStyle(int32_t style) noexcept { style_ = style; }
    int32_t getStyle() const noexcept { return style_; }
    /** How many items a column holds before the next column starts (0: no limit). */
    void setNbItemsPerColumn(int32_t count) noexcept { itemsPerColumn_ = count; }
    int32_t getNbItemsPerColumn() const noexcept { return itemsPerColumn_; }

    // Pop-up ------------------------------------------------------------------------------------

    /**
     * Shows the menu in frame's window at where (frame coordinates) and waits for the
     * choice. True when an item was chosen. The menu and the frame are held for the
     * wait, so whatever runs meanwhile cannot free them.
     */
    bool popup(CFrame* frame, const CPoint& where);
    /** The index of the entry last chosen in this menu (or left through to a submenu), -1 for none. */
    int32_t getLastResult() const noexcept { return lastResult_; }
    /** The submenu the last choice went through, null when it was made here. */
    COptionMenu* getLastSubmenu() const noexcept { return lastSubmenu_; }
    /** The menu of the last chosen item, following the chain of submenus; its index goes to index. */
    COptionMenu* getLastItemMenu(int32_t& index) const;
    /** The item of the last choice, or null. */
    CMenuItem* getLastItem() const;

    /** Records a choice of index in menu, which lies in this menu or below it; false when it does not. */
    bool recordChoice(COptionMenu* menu, int32_t index);

private:
    void clearChoice() noexcept;

    std::vector<CMenuItem*> items_;
    int32_t style_ = 0;
    int32_t itemsPerColumn_ = 0;
    int32_t lastResult_ = -1;
    COptionMenu* lastSubmenu_ = nullptr;
};

} // namespace VSTGUI
