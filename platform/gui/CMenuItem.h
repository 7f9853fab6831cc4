#pragma once

#include "platform/gui/CBaseObject.h"

#include <cstdint>
#include <string>

namespace VSTGUI {

class COptionMenu;

// One entry of a pop-up menu: a title with flags and a tag, or a submenu (one
// reference held) under a title.
class CMenuItem : public CBaseObject
{
public:
    /** The flag bits of an entry. */
    enum Flags : int32_t
    {
        kNoFlags = 0,
        kDisabled = 1,
        kTitle = 2,
        kChecked = 4,
        kSeparator = 8,
    };

    CMenuItem(const std::string& title, int32_t flags = kNoFlags, int32_t tag = -1, COptionMenu* submenu = nullptr);
    ~CMenuItem() override;

    VANTOR_GUI_CLASS(CMenuItem, CBaseObject)

    const std::string& getTitle() const noexcept { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    int32_t getFlags() const noexcept { return flags_; }
    int32_t getTag() const noexcept { return tag_; }
    void setTag(int32_t tag) noexcept { tag_ = tag; }
    /** The submenu shown under the entry, or null. */
    COptionMenu* getSubmenu() const noexcept { return submenu_; }

    bool isEnabled() const noexcept { return (flags_ & kDisabled) == 0; }
    bool isChecked() const noexcept { return (flags_ & kChecked) != 0; }
    bool isTitle() const noexcept { return (flags_ & kTitle) != 0; }
    bool isSeparator() const noexcept { return (flags_ & kSeparator) != 0; }
    void setChecked(bool state) noexcept { flags_ = state ? (flags_ | kChecked) : (flags_ & ~kChecked); }
    void setEnabled(bool state) noexcept { flags_ = state ? (flags_ & ~kDisabled) : (flags_ | kDisabled); }

private:
    std::string title_;
    int32_t flags_;
    int32_t tag_;
    COptionMenu* submenu_;
};

} // namespace VSTGUI
