/*
 * Links one script object to a frame's enter and leave events and filters them down to a single
 * watched view. The observer registers with both frame and root, and either link can be cut early
 * without deleting it.
 */
#include "ui/scripted/CustomMouseObserver.h"

#include "platform/gui/CFrame.h"
#include "platform/script/ScriptError.h"
#include "ui/scripted/CustomPluginUI.h"

#include <utility>

namespace Tamber {

using namespace VSTGUI;

CustomMouseObserver::CustomMouseObserver(CustomPluginUI* root, CustomPanelItem* item)
    : root_(root), watched_(item != nullptr ? item->asView() : nullptr), frame_(nullptr), context_(nullptr)
{
    // Without a frame nothing would ever call back: the script hears it at once.
    if (root_ == nullptr || root_->getFrame() == nullptr)
        throw Platform::Script::ScriptError("MouseObserver: the window is not shown in a frame");
    context_ = root_->getScriptContext();
    frame_ = root_->getFrame();
    frame_->registerMouseObserver(this);
    root_->addMouseObserver(this);
}

CustomMouseObserver::~CustomMouseObserver()
{
    // leaveRoot may already have cleared root_, so the script object is cut loose through the
    // separately kept context_.
    leaveFrame();
    if (root_ != nullptr)
        root_->removeMouseObserver(this);
    if (context_ != nullptr)
        Platform::Script::invalidate(context_, this);
}

void CustomMouseObserver::leaveFrame()
{
    // frame_ is cleared as it is read, so a repeated call does not unregister twice.
    if (frame_ != nullptr)
        std::exchange(frame_, nullptr)->unregisterMouseObserver(this);
}

void CustomMouseObserver::leaveRoot()
{
    leaveFrame();
    root_ = nullptr;
}

void CustomMouseObserver::onMouseEntered(CView* view, CFrame*)
{
    call(view, "whenEnter");
}

void CustomMouseObserver::onMouseExited(CView* view, CFrame*)
{
    call(view, "whenLeave");
}

void CustomMouseObserver::call(CView* view, const char* method)
{
    // The null test matters when nothing is watched: a null view would otherwise equal a null
    // watched_.
    if (view == nullptr || view != watched_ || root_ == nullptr)
        return;
    if (duk_context* ctx = root_->getScriptContext(); ctx != nullptr)
        Platform::Script::callMethod<void>(ctx, this, method);
}

} // namespace Tamber
