#include "ui/scripted/CustomPluginUiListener.h"

#include "platform/gui/CControl.h"
#include "ui/scripted/FrontEndEngine.h"

#include <string>

namespace Znt {

void CustomPluginUiListener::valueChanged(VSTGUI::CControl* control)
{
    if (engine_ == nullptr || control == nullptr || control->getTag() < 0)
        return;
    engine_->setFrontEndParameter(control->getTag(), control->getValue());
}

void CustomPluginUiListener::controlBeginEdit(VSTGUI::CControl* control)
{
    // The tag is an integer: the text holds no data a script could read as code.
    if (engine_ != nullptr && control != nullptr)
        engine_->runFrontEndScript("beginEdit(" + std::to_string(control->getTag()) + ")");
}

void CustomPluginUiListener::controlEndEdit(VSTGUI::CControl* control)
{
    if (engine_ != nullptr && control != nullptr)
        engine_->runFrontEndScript("endEdit(" + std::to_string(control->getTag()) + ")");
}

} // namespace Znt
