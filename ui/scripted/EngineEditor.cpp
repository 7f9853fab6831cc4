#include "ui/scripted/EngineEditor.h"

#include "engine/project/description/PluginDescription.h"
#include "engine/face/vst/VstPlugin.h"
#include "platform/Alert.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/NoticeView.h"
#include "ui/scripted/FrontEndEditor.h"
#include "ui/scripted/FrontEndEngine.h"

#include <utility>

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
    band_ = nullptr;
    const bool opened = VstEditor::open(parentWindow);
    VSTGUI::CFrame* frame = getFrame();
    if (!opened || frame == nullptr)
        return opened;
    frame->addView(new FrontEndEditor(engine_));
    showBand(true);
    return opened;
}

void EngineEditor::idle()
{
    VstEditor::idle();
    showBand(false);
}

void EngineEditor::showBand(bool force)
{
    VSTGUI::CFrame* frame = getFrame();
    Tamber::VstPlugin* plugin = getPlugin();
    if (frame == nullptr)
        return;
    const std::uint64_t generation = plugin != nullptr ? plugin->getNotices().generation() : 0;
    if (!force && generation == bandGeneration_)
        return;
    bandGeneration_ = generation;
    std::vector<std::string> lines = log_ != nullptr ? log_->lines() : std::vector<std::string>();
    if (plugin != nullptr)
        for (std::string& line : plugin->getNotices().lines())
            lines.push_back(std::move(line));
    if (band_ != nullptr)
        frame->removeView(std::exchange(band_, nullptr), true);
    if (lines.empty())
        return;
    const VSTGUI::CRect size = frame->getViewSize();
    band_ = new Platform::Gui::NoticeView(Platform::Gui::NoticeView::bandFor(lines, size.getWidth(), size.getHeight()),
                                          lines);
    frame->addView(band_);
    band_->invalid();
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
