#include "ui/scripted/EngineEditor.h"

#include "platform/gui/CFrame.h"
#include "ui/scripted/FrontEndEditor.h"
#include "ui/scripted/FrontEndEngine.h"

namespace Znt {

EngineEditor::EngineEditor(Tamber::VstPlugin* plugin, FrontEndEngine* engine) : VstEditor(plugin), engine_(engine) {}

bool EngineEditor::open(void* parentWindow)
{
    const bool opened = VstEditor::open(parentWindow);
    if (opened && getFrame() != nullptr)
        getFrame()->addView(new FrontEndEditor(engine_));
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
