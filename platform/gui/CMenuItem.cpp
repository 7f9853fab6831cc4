#include "platform/gui/CMenuItem.h"

#include "platform/gui/COptionMenu.h"

namespace VSTGUI {

CMenuItem::CMenuItem(const std::string& title, int32_t flags, int32_t tag, COptionMenu* submenu)
    : title_(title), flags_(flags), tag_(tag), submenu_(submenu)
{
}

CMenuItem::~CMenuItem()
{
    if (submenu_ != nullptr)
        submenu_->forget();
}

} // namespace VSTGUI
