#pragma once

#include "ui/toolkit/named/NamedObject.h"
#include "ui/toolkit/panels/AbstractPanel.h"

namespace Tamber {

// A panel whose look comes from the skin class Name, read once when it is made:
// "backgroundBitmap", "backgroundColor", "borderColor", "radius", "borderWidth" (with
// the class's template fallback; missing colours show magenta).
template <const char* const* Name>
class Panel : public AbstractPanel, public NamedObject<Name>
{
public:
    using Skin = NamedObject<Name>;

    explicit Panel(const VSTGUI::CRect& size) : AbstractPanel(size)
    {
        setBackground(Skin::getBitmap("backgroundBitmap", nullptr));
        setBackgroundColor(Skin::getColor("backgroundColor", GuiProperties::missingColor));
        borderColor_ = Skin::getColor("borderColor", GuiProperties::missingColor);
        radius_ = Skin::getInt("radius", 0);
        borderWidth_ = Skin::getInt("borderWidth", 0);
    }
};

} // namespace Tamber
