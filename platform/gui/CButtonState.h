#pragma once

#include <cstdint>

namespace VSTGUI {

/** Bits of a mouse and modifier state. */
enum CButton : int32_t
{
    kLButton = 1 << 1,      // left button
    kMButton = 1 << 2,      // middle button
    kRButton = 1 << 3,      // right button
    kShift = 1 << 4,        // shift held
    kControl = 1 << 5,      // command on the Mac, control elsewhere
    kAlt = 1 << 6,          // alt or option held
    kApple = 1 << 7,        // the Mac's control key
    kButton4 = 1 << 8,      // fourth mouse button
    kButton5 = 1 << 9,      // fifth mouse button
    kDoubleClick = 1 << 10, // the press is the second of a double click
};

// The buttons and modifiers of one mouse event.
class CButtonState
{
public:
    constexpr CButtonState(int32_t state = 0) noexcept : state_(state) {}

    constexpr int32_t getButtonState() const noexcept { return state_; }
    constexpr int32_t getModifierState() const noexcept { return state_ & (kShift | kControl | kAlt | kApple); }
    constexpr bool isLeftButton() const noexcept { return (state_ & kLButton) != 0; }
    constexpr bool isRightButton() const noexcept { return (state_ & kRButton) != 0; }
    constexpr bool isDoubleClick() const noexcept { return (state_ & kDoubleClick) != 0; }
    constexpr operator int32_t() const noexcept { return state_; }
    constexpr CButtonState& operator|=(int32_t bits) noexcept
    {
        state_ |= bits;
        return *this;
    }

private:
    int32_t state_;
};

/** What a view did with a mouse event. */
enum CMouseEventResult : int32_t
{
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    // The press is handled; the view wants no moved or up events of this press.
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

} // namespace VSTGUI
