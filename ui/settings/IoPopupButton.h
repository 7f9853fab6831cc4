#pragma once

#include "platform/PicoJson.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/menus/WidgetWithMenu.h"
#include "ui/toolkit/named/BitmapKickButton.h"

#include <optional>

namespace Znt {

class DeviceSettingsEngine;

// The button a standalone host of the platform gets in the front-end editor: a left
// press and release opens the device settings panel as the frame's modal view; a
// right click offers "Reset Audio Engine", which sends the host's own settings back.
//
// Threads: the UI thread.
class IoPopupButton : public Tamber::WidgetWithMenu<Tamber::BitmapKickButton<&ioPopupButtonClassName>, int>
{
public:
    /** The menu's one entry. */
    static constexpr const char* resetAudioEngineText = "Reset Audio Engine";

    explicit IoPopupButton(DeviceSettingsEngine* engine);

    /** Shows the frame; frame 0 (the release) opens a new panel with the settings fetched once. */
    void setState(int32_t state) override;

    /** The right button alone. */
    bool acceptsMenuButtons(const VSTGUI::CButtonState& buttons) const override;
    void fillMenu(Tamber::TreeStructureWithData<int>& tree) override;
    /** Fetches the host's settings and sends them back as they came; nothing when it gives none whole. */
    void onMenuEntrySelected(const int& data, const std::string& label) override;

    /** The host's current settings ("znt4"); none when it gives no text or a broken one. */
    std::optional<picojson::value> fetchSettings();

private:
    DeviceSettingsEngine* engine_;
};

} // namespace Znt
