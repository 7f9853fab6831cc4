#pragma once

#include "ui/items/CustomEditableVectorBox.h"
#include "ui/toolkit/menus/TreeStructureWithData.h"

#include <string>

namespace Tamber {

// The scripted drop-down menu ("DropDown"): a text box showing the label of one entry
// of a list; a click pops up the list (labels split at the separator characters into
// submenus, flag prefixes honoured) and the chosen entry's number becomes the value,
// which reaches the listener (the root, and so the bound parameter) and "whenChanged".
// A value set from outside shows the entry whose number is nearest. Clicks are sorted
// by two button masks: the menu's, then the in-place editor's.
//
// Threads: the UI thread only.
class CustomDropDownMenu : public CustomEditableVectorBox
{
public:
    /** A drop-down of skin class className on parameter index (-1: none), with no entries. */
    CustomDropDownMenu(const std::string& className, int32_t parameterIndex);

    /** Entries from "labels" and "values" when both are arrays, then the text box's init. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** The prefix, then the shown label ("rightTrim" does not apply). */
    void adjustText(std::string& text) override;
    /** No "selected" looks. */
    bool useSelectedVariant() const override { return false; }
    /** Menu mask: the pop-up; edit mask: the click callbacks and the editor; anything else: "onMenuClosed". */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    /** Stores the value and shows the entry whose number is nearest (the lowest index on a tie); no callback. */
    void setValue(float value) override;

    /** Appends an entry; an empty label adds nothing. */
    void addEntry(const std::string& label, float value) { entries_.addEntry(label, value); }
    /** The stored label (flag prefix included); empty outside the list. */
    std::string getEntry(int index) const;
    /** Removes every entry; the current index stays. */
    void clearEntries() { entries_.clear(); }
    int getNumEntries() const noexcept { return entries_.getCount(); }
    /** The number of the current entry; 0 when it has none. */
    float getCurrentValue() const;
    int getCurrent() const noexcept { return current_; }
    /** Stores index; a valid one shows its label without the flag prefix. No callback, no value. */
    void setCurrent(int index);
    const std::string& getPrefix() const noexcept { return prefix_; }
    void setPrefix(const std::string& prefix);
    const std::string& getSeparators() const noexcept { return separators_; }
    void setSeparators(const std::string& separators);
    int32_t getMenuButton() const noexcept { return menuButton_; }
    void setMenuButton(int32_t mask) noexcept { menuButton_ = mask; }
    int32_t getEditButton() const noexcept { return editButton_; }
    void setEditButton(int32_t mask) noexcept { editButton_ = mask; }
    int32_t getItemsPerColumn() const noexcept { return itemsPerColumn_; }
    void setItemsPerColumn(int32_t count) noexcept { itemsPerColumn_ = count; }

private:
    // Declared before the entries: the entry tree keeps a pointer to these characters.
    std::string separators_;
    TreeStructureWithData<float> entries_;
    int current_ = -1;
    int32_t menuButton_ = -1;
    int32_t editButton_ = 0;
    int32_t itemsPerColumn_ = 16;
    std::string prefix_;
};

} // namespace Tamber
