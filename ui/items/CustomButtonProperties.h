#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CBaseObject.h"

namespace Tamber {

class CustomPanelItem;

// The look of the scripted buttons of one class and variant: the film strip. Other
// variants read "backgroundBitmap.<variant>" with no fallback to the default's bitmap.
struct CustomButtonProperties
{
    CustomButtonProperties(const CustomPanelItem& item, const char* variant);

    /** The record of the item's class and variant, made on first use and kept for the process. */
    static CustomButtonProperties& of(const CustomPanelItem& item, const char* variant);

    VSTGUI::SharedPointer<VSTGUI::CBitmap> backgroundBitmap;
};

} // namespace Tamber
