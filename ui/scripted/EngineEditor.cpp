#include "ui/scripted/EngineEditor.h"

#include "engine/project/description/PluginDescription.h"
#include "engine/face/vst/VstPlugin.h"
#include "platform/Alert.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/NoticeView.h"
#include "ui/scripted/FrontEndEditor.h"
#include "ui/scripted/FrontEndEngine.h"

namespace Znt {

EngineEditor::EngineEditor(Tamber::VstPlugin* plugin, FrontEndEngine* engine, Platform::AlertLog* log)
    : VstEditor(plugin), engine_(engine), log_(log)
{
    sizeForNoData();
}

void EngineEditor::sizeForNoData()
{
    const Tamber::PluginDescription* description =
        getPlugin() != nullptr ? getPlugin()->getPluginDescription() : nullptr;
    if (description != nullptr && description->getName().empty())
        setRect(noDataWidth, noDataHeight);
}

bool EngineEditor::open(void* parentWindow)
{
    // The host waits for its editor while the UI's scripts run: their errors are told
    // in the editor, never in a window over the host's.
    const Platform::AlertHold hold(log_);
    sizeForNoData();
    const bool opened = VstEditor::open(parentWindow);
    VSTGUI::CFrame* frame = getFrame();
    if (!opened || frame == nullptr)
        return opened;
    frame->addView(new FrontEndEditor(engine_));
    if (const std::vector<std::string> lines = log_ != nullptr ? log_->lines() : std::vector<std::string>();
        !lines.empty())
        frame->addView(
            new Platform::Gui::NoticeView(Platform::Gui::NoticeView::bandFor(lines, frame->getViewSize().getWidth(),
                                                                             frame->getViewSize().getHeight()),
                                          lines));
    return opened;
}

void EngineEditor::beginEdit(int32_t index)
{
    if (engine_ != nullptr)
        engine_->beginFrontEndGesture(index);
}

void EngineEditor::endEdit(int32_t index)
{
    if (engine_ != nullptr)
        engine_->endFrontEndGesture(index);
}

} // namespace Znt
