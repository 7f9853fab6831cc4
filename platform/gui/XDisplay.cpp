#include "platform/gui/XDisplay.h"

#include <cstdlib>

namespace Platform::Gui {

bool hasXDisplay() noexcept
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != 0;
}

} // namespace Platform::Gui
