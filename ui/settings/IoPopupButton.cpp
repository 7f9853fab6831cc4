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
    // The panel takes this one reading; it asks the host nothing itself.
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
    // The reset re-sends the host's own settings: without them there is nothing to send,
    // and an empty or half-read document is not what the host gave.
    if (const std::optional<picojson::value> settings = fetchSettings())
        DeviceSettingsExchange::applySettings(engine_, *settings);
}

std::optional<picojson::value> IoPopupButton::fetchSettings()
{
    return DeviceSettingsExchange::fetchSettings(engine_);
}

} // namespace Znt
