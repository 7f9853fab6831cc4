#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CPoint.h"
#include "platform/gui/CView.h"

namespace VSTGUI {
class IDataPackage;
} // namespace VSTGUI

namespace Tamber {

// Tracks the drop target of a drag inside the editor: the nearest view under the
// pointer, or one of its containers, that accepts drops. The dragged view itself is
// never entered. Points come in the source view's coordinates and leave in the
// frame's. The current target is held by a reference, so a target its container drops
// during the drag still hears that the drag left it.
class DropTargetTracker
{
public:
    DropTargetTracker() = default;
    virtual ~DropTargetTracker() = default;

    /** On every move of a drag: leaves, moves over and enters targets. */
    void trackDrag(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag);
    /** On release: offers the drop to the view under the pointer and its containers until one takes it. */
    void endDrag(VSTGUI::CView* source, VSTGUI::CPoint& where, VSTGUI::IDataPackage* drag);

    VSTGUI::CView* getCurrentTarget() const noexcept { return currentTarget_.get(); }

protected:
    VSTGUI::SharedPointer<VSTGUI::CView> currentTarget_;
};

} // namespace Tamber
