#pragma once

#include "platform/gui/CBitmap.h"

namespace Tamber {

// The class of every bitmap the skin store makes; it adds nothing to the bitmap.
class CBitmapEx final : public VSTGUI::CBitmap
{
public:
    /** Decodes PNG bytes (empty when they are no PNG picture). */
    CBitmapEx(const void* pngBytes, std::size_t size) : CBitmap(pngBytes, size) {}

    VANTOR_GUI_CLASS(CBitmapEx, CBitmap)
};

} // namespace Tamber
