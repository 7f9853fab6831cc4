#include "ui/settings/IoPopupButton.h"

#include "platform/gui/CFrame.h"
#include "ui/settings/DeviceSettingsExchange.h"
#include "ui/settings/IoConfigPanel.h"

namespace Znt {

IoPopupButton::IoPopupButton(DeviceSettingsEngine* engine) : WidgetWithMenu(2, nullptr, -1), engine_(engine) {}

void IoPopupButton::setState(int32_t state)
{
    WidgetWithMenu::setState(state);
    if (state != 0)
        return;
    auto* panel = new IoConfigPanel(engine_, fetchSettings());
    // getFrame alone is the bitmap box's film-strip frame.
    VSTGUI::CFrame* frame = VSTGUI::CView::getFrame();
    if (frame == nullptr || !frame->setModalView(panel))
        panel->forget();
}

bool IoPopupButton::acceptsMenuButtons(const VSTGUI::CButtonState& buttons) const
{
    return mouseButtons(buttons) == VSTGUI::kRButton;
}

void IoPopupButton::fillMenu(Tamber::TreeStructureWithData<int>& tree)
{
    tree.addEntry(resetAudioEngineText, 0);
}

void IoPopupButton::onMenuEntrySelected(const int&, const std::string&)
{
    DeviceSettingsExchange::applySettings(engine_, fetchSettings());
}

picojson::value IoPopupButton::fetchSettings()
{
    return DeviceSettingsExchange::fetchSettings(engine_);
}

} // namespace Znt
