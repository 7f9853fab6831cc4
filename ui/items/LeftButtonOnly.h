#pragma once

#include "platform/gui/CButtonState.h"

#include <cstdint>

namespace Znt {

/** True when of left, middle, right and the two extra buttons the left one alone is down: the pads play and drag with
 * it. */
inline bool leftButtonOnly(const VSTGUI::CButtonState& buttons) noexcept
{
    constexpr int32_t mouseButtons = 0x30E;
    return (buttons.getButtonState() & mouseButtons) == VSTGUI::kLButton;
}

} // namespace Znt
