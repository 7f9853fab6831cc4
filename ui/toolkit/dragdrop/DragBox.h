#pragma once

#include "ui/toolkit/named/TextVectorBox.h"

#include <cstring>

namespace Tamber {

// The floating label that follows the pointer while something is dragged: a text box
// of the skin class "DragBox".
class DragBox : public TextVectorBox<&DragBoxName>
{
public:
    DragBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag)
        : TextVectorBox<&DragBoxName>(size, listener, tag)
    {
    }

    const char* getClassName() const override { return "DragBox"; }
    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "DragBox") == 0 || TextVectorBox<&DragBoxName>::isTypeOf(name);
    }
};

} // namespace Tamber
