#pragma once

#include "platform/gui/CFontDesc.h"

#include <string>

namespace Tamber {

// The class of every font the skin store makes. Skins may write a face with a
// leading "@" (a vertical-text face name on the Mac); the face looked up is the name
// without it.
class CFontDescEx final : public VSTGUI::CFontDesc
{
public:
    CFontDescEx(const std::string& name, VSTGUI::CCoord size, int32_t style)
        : CFontDesc(!name.empty() && name.front() == '@' ? name.substr(1) : name, size, style)
    {
    }

    VANTOR_GUI_CLASS(CFontDescEx, CFontDesc)
};

} // namespace Tamber
