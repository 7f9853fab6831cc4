#pragma once

#include "ui/toolkit/named/BitmapBox.h"

namespace Tamber {

// A film-strip LED of the skin class Name whose brightness follows its value: the
// two frames around the value are cross-faded (dark first, brightest last).
template <const char* const* Name>
class GenericVuLed : public BitmapBox<Name>
{
public:
    GenericVuLed(int32_t frameCount, VSTGUI::CControlListener* listener, int32_t tag)
        : BitmapBox<Name>(frameCount, listener, tag)
    {
    }

    bool blendsFrames() const override { return true; }
};

} // namespace Tamber
