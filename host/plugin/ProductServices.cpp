#include "host/plugin/ProductServices.h"

#include "framework/plugin/EditorViewOperations.h"
#include "platform/Alert.h"
#include "platform/Display.h"
#include "platform/gui/CViewContainer.h"
#include "platform/gui/JuceAlertSink.h"
#include "platform/gui/JuceDisplaySize.h"

#include <mutex>

namespace Znt {

namespace {

Tamber::EditorViewOperations viewOperations()
{
    Tamber::EditorViewOperations operations;
    operations.parentOf = [](VSTGUI::CView* view) -> VSTGUI::CViewContainer* {
        return view != nullptr ? dynamic_cast<VSTGUI::CViewContainer*>(view->getParentView()) : nullptr;
    };
    operations.removeFromParent = [](VSTGUI::CViewContainer* parent, VSTGUI::CView* view, bool release) {
        if (parent != nullptr)
            parent->removeView(view, release);
    };
    operations.addToContainer = [](VSTGUI::CViewContainer* container, VSTGUI::CView* view) {
        return container != nullptr && container->addView(view);
    };
    return operations;
}

// The product's alert window, installed while it lives: an alert during the bundle's
// teardown goes to standard error instead of a sink that is gone.
struct InstalledAlertWindow
{
    InstalledAlertWindow() { Platform::setAlertSink(&sink); }
    ~InstalledAlertWindow() { Platform::setAlertSink(nullptr); }

    Platform::Gui::JuceAlertSink sink;
};

} // namespace

void installProductServices()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        static InstalledAlertWindow alertWindow;
        Platform::setMainDisplaySizeProvider(&Platform::Gui::juceMainDisplaySize);
        Tamber::setEditorViewOperations(viewOperations());
    });
}

} // namespace Znt
