#include "ui/toolkit/layout/ILayoutStrategy.h"

#include "platform/gui/CView.h"

namespace Tamber {

bool ILayoutStrategy::applyRect(VSTGUI::CView* view, const VSTGUI::CRect& rect)
{
    const bool changed = view->getViewSize() != rect;
    view->setMouseableArea(rect);
    view->setViewSize(rect, true);
    view->setDirty(true);
    return changed;
}

} // namespace Tamber
