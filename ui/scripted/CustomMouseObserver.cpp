#include "ui/scripted/CustomMouseObserver.h"

#include "platform/gui/CFrame.h"
#include "platform/script/ScriptError.h"
#include "ui/scripted/CustomPluginUI.h"


namespace Tamber {

using namespace VSTGUI;

CustomMouseObserver::CustomMouseObserver(CustomPluginUI* root, CustomPanelItem* item)
    : root_(root), watched_(item != nullptr ? item->asView() : nullptr), frame_(nullptr)
{
    // Without a frame nothing would ever call back: the script hears it at once.
    if (root_ == nullptr || root_->getFrame() == nullptr)
        throw Platform::Script::ScriptError("MouseObserver: the window is not shown in a frame");
    frame_ = root_->getFrame();
    frame_->registerMouseObserver(this);
}

CustomMouseObserver::~CustomMouseObserver()
{
    if (frame_ != nullptr)
        frame_->unregisterMouseObserver(this);
    if (duk_context* ctx = root_->getScriptContext(); ctx != nullptr)
        Platform::Script::invalidate(ctx, this);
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
    if (view == nullptr || view != watched_)
        return;
    if (duk_context* ctx = root_->getScriptContext(); ctx != nullptr)
        Platform::Script::callMethod<void>(ctx, this, method);
}

} // namespace Tamber
