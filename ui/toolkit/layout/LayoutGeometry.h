#pragma once

#include "platform/gui/CRect.h"

namespace Tamber {

/** rect moved so that its centre is cell's centre, its size kept, every edge on a whole pixel. */
inline VSTGUI::CRect centredIn(const VSTGUI::CRect& rect, const VSTGUI::CRect& cell)
{
    const VSTGUI::CPoint centre = cell.getCenter();
    VSTGUI::CRect placed(centre.x - rect.getWidth() / 2.0, centre.y - rect.getHeight() / 2.0,
                         centre.x + rect.getWidth() / 2.0, centre.y + rect.getHeight() / 2.0);
    return placed.makeIntegral();
}

} // namespace Tamber
