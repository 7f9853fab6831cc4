#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CColor.h"

#include <utility>
#include <vector>

namespace VSTGUI {

// A colour gradient: colour stops at positions along it (0 where it starts, 1 where it
// ends), blended linearly in between; before the first stop and after the last the
// end colours hold. Reference counted; the draw context fills paths with it.
class CGradient : public CBaseObject
{
public:
    using ColorStop = std::pair<double, CColor>;

    /** Colour 1 at position start, colour 2 at position end. */
    static CGradient* create(double start, const CColor& color1, double end, const CColor& color2)
    {
        auto* gradient = new CGradient();
        gradient->addColorStop(start, color1);
        gradient->addColorStop(end, color2);
        return gradient;
    }

    VANTOR_GUI_CLASS(CGradient, CBaseObject)

    /** A stop, kept in position order (a stop at an existing position goes after it). */
    void addColorStop(double position, const CColor& color)
    {
        auto at = stops_.begin();
        while (at != stops_.end() && at->first <= position)
            ++at;
        stops_.insert(at, ColorStop(position, color));
    }

    const std::vector<ColorStop>& getColorStops() const noexcept { return stops_; }

private:
    std::vector<ColorStop> stops_;
};

} // namespace VSTGUI
