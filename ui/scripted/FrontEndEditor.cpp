#include "ui/scripted/FrontEndEditor.h"

#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/description/PluginDescription.h"
#include "platform/script/Script.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"
#include "ui/settings/IoPopupButton.h"

#include <utility>

namespace Znt {

using namespace VSTGUI;

namespace {

using Skin = Tamber::NamedObject<&frontEndEditorClassName>;

CRect skinRect()
{
    return Skin::getRect();
}

// "workspaceSize"; an empty workspace is the view's own rectangle.
CPoint workspaceOf(const CRect& rect)
{
    const CPoint size = Skin::getPoint("workspaceSize", CPoint(0, 0));
    return size.x * size.y == 0.0 ? CPoint(rect.getWidth(), rect.getHeight()) : size;
}

} // namespace

FrontEndEditor::FrontEndEditor(FrontEndEngine* engine)
    // No scrollbar is shown, whatever width the skin gives.
    : ScrollingContainer(
          skinRect(), workspaceOf(skinRect()),
          CScrollView::kHorizontalScrollbar | CScrollView::kVerticalScrollbar | CScrollView::kDontDrawFrame, 0),
      listener_(engine), engine_(engine)
{
    setTransparency(getBackgroundColor().alpha != 255);
}

FrontEndEditor::~FrontEndEditor()
{
    if (duk_context* ctx = engine_ != nullptr ? engine_->getFrontEndContext() : nullptr)
        Platform::Script::invalidate(ctx, this);
}

CView* FrontEndEditor::createPluginUI(FrontEndEngine* engine, CViewContainer* editor, CControlListener* listener,
                                      const std::string& entryScript)
{
    ZntProject* project = engine != nullptr ? engine->getFrontEndProject() : nullptr;
    if (project == nullptr)
        return nullptr;
    auto* root = new ZntFrontEndPluginUI(listener, engine, entryScript);
    Tamber::PluginDescription* description = project->getPluginDescription();
    duk_context* ctx = engine->getFrontEndContext();
    if (description != nullptr && description->hasJavascriptSupport() && ctx != nullptr)
    {
        Platform::Script::collectGarbage(ctx);
        Platform::Script::setGlobal(ctx, "window", static_cast<Tamber::CustomPluginUI*>(root));
    }
    if (ZntExpansion* user = project->getUserExpansion())
        root->loadFromFileSystem(user->getFileSystem(), "ui");
    for (const auto& expansion : project->getExpansions())
        if (expansion != nullptr && expansion->getFileSystem() != nullptr)
            root->loadFromFileSystem(expansion->getFileSystem(), "ui");
    root->build("ui", picojson::value());
    if (editor != nullptr)
        editor->addView(root);
    return root;
}

bool FrontEndEditor::attached(CView* parent)
{
    const bool result = ScrollingContainer::attached(parent);
    uiView_ = createPluginUI(engine_, this, &listener_, "main();");
    if (uiView_ == nullptr)
        return result;
    const CRect size = uiView_->getViewSize();
    setViewSize(size, true);
    setMouseableArea(size);
    // The audio and MIDI settings button belongs to the platform's own standalone host only.
    if (engine_->askHostCanDo("isZntHost") != 0)
    {
        settingsButton_ = new IoPopupButton(engine_);
        addView(settingsButton_);
    }
    return result;
}

bool FrontEndEditor::removed(CView* parent)
{
    if (uiView_ != nullptr)
    {
        removeView(uiView_, true);
        uiView_ = nullptr;
    }
    // The next attach makes a new button.
    if (settingsButton_ != nullptr)
        removeView(std::exchange(settingsButton_, nullptr), true);
    const bool result = ScrollingContainer::removed(parent);
    if (duk_context* ctx = engine_ != nullptr ? engine_->getFrontEndContext() : nullptr)
    {
        Platform::Script::collectGarbage(ctx);
        Platform::Script::setGlobal(ctx, "window", nullptr);
    }
    return result;
}

} // namespace Znt
