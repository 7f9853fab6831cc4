#include "engine/face/vst/VstPlugin.h"
#include "ui/toolkit/editor/VstEditor.h"
#include "ui/toolkit/panels/ModalObscurer.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>
#include <cmath>

namespace Tamber {

using namespace VSTGUI;

namespace {

/** The first view inside container (depth first) that wants focus, or null. */
CView* firstFocusable(const CViewContainer& container)
{
    for (int32_t i = 0; i < container.getNbViews(); ++i)
    {
        CView* child = container.getView(i);
        if (child->wantsFocus())
            return child;
        if (const auto* inner = dynamic_cast<const CViewContainer*>(child))
            if (CView* found = firstFocusable(*inner))
                return found;
    }
    return nullptr;
}

} // namespace

VstEditor::VstEditorFrame::VstEditorFrame(const CRect& rect, VstPlugin* plugin)
    : StrategyContainer(rect, nullptr), obscurer_(new ModalObscurer(getViewSize()), true), plugin_(plugin)
{
    setBackground(GuiProperties::getBitmap(getSkinClassName(), "background", nullptr));
}

VstEditor::VstEditorFrame::~VstEditorFrame() = default;

std::vector<CView*> VstEditor::VstEditorFrame::getModalStack() const
{
    std::vector<CView*> views;
    for (const SharedPointer<CView>& view : modalStack_)
        views.push_back(view.get());
    return views;
}

bool VstEditor::VstEditorFrame::setModalView(CView* view)
{
    if (view != nullptr)
    {
        if (view->getParentView() != nullptr || view->isAttached())
            return false;
        modalStack_.erase(std::remove_if(modalStack_.begin(), modalStack_.end(),
                                         [view](const SharedPointer<CView>& entry) { return entry.get() == view; }),
                          modalStack_.end());
        modalStack_.emplace_back(view);
        replaceModalView(view);
    }
    else
    {
        CView* current = getModalView();
        if (current == nullptr)
            return true;
        const SharedPointer<CView> leaving(current);
        removeView(current, true);
        if (!modalStack_.empty() && modalStack_.back().get() == current)
            modalStack_.pop_back();
        replaceModalView(modalStack_.empty() ? nullptr : modalStack_.back().get());
    }

    CView* modal = getModalView();
    if (modal == nullptr)
    {
        if (obscurer_->isAttached())
            removeView(obscurer_.get(), true);
        checkMouseViews();
        return true;
    }

    const CRect& frame = getViewSize();
    CRect placed(modal->getViewSize());
    placed.moveTo(std::trunc((frame.getWidth() - placed.getWidth()) * 0.5),
                  std::trunc((frame.getHeight() - placed.getHeight()) * 0.5));
    modal->setViewSize(placed);
    modal->setMouseableArea(placed);
    if (!obscurer_->isAttached())
    {
        obscurer_->remember();
        addView(obscurer_.get());
    }
    // A modal view shown again after the one above it went is still in place.
    const bool added = isChild(modal) || addView(modal);
    if (!added)
    {
        modalStack_.pop_back();
        replaceModalView(modalStack_.empty() ? nullptr : modalStack_.back().get());
        if (getModalView() == nullptr && obscurer_->isAttached())
            removeView(obscurer_.get(), true);
        return false;
    }
    CPoint origin(0.0, 0.0);
    onMouseExited(origin, 0);
    CView* focus = nullptr;
    if (const auto* container = dynamic_cast<const CViewContainer*>(modal))
        focus = firstFocusable(*container);
    else if (modal->wantsFocus())
        focus = modal;
    setFocusView(focus);
    return true;
}

void VstEditor::VstEditorFrame::setViewSize(const CRect& rect, bool invalidate)
{
    auto* editor = dynamic_cast<VstEditor*>(getEditor());
    if (editor == nullptr)
    {
        // A frame of no editor has no idle to wait for.
        StrategyContainer::setViewSize(rect, invalidate);
        obscurer_->setViewSize(getViewSize(), true);
        return;
    }
    const double width = std::max(rect.getWidth(), editor->getMinimumWidth());
    const double height = std::max(rect.getHeight(), editor->getMinimumHeight());
    obscurer_->setViewSize(CRect(rect.left, rect.top, rect.left + width, rect.top + height), true);
    editor->requestSize(static_cast<int>(width), static_cast<int>(height));
}

void VstEditor::VstEditorFrame::applySize(CCoord width, CCoord height)
{
    const CRect size(0.0, 0.0, width, height);
    if (size == getViewSize())
        return;
    if (VSTGUIEditorInterface* editor = getEditor())
        editor->beforeSizeChange(size, getViewSize());
    StrategyContainer::setViewSize(size, true);
}

CMouseEventResult VstEditor::VstEditorFrame::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    CButtonState pressed = buttons;
    // A left click with the Mac's control key reaches the views as a right click.
    if ((buttons & kLButton) != 0 && (buttons & kApple) != 0)
        pressed = CButtonState((buttons & ~(kLButton | kRButton | kApple)) | kRButton);
    if (getMouseDownView() != nullptr)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return StrategyContainer::onMouseDown(where, pressed);
}

} // namespace Tamber
