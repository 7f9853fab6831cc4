#pragma once

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/text/TextEditVectorBox.h"

namespace Znt {

// The panel's tempo editor: a text box showing the host tempo with two decimals; a
// click opens a field, and a number confirmed with Return is clamped to 30..300,
// written as "tempo", sent with the settings and handed to the engine at once. Text
// without a number only brings the shown tempo back.
class ioTempoEditor : public Tamber::TextEditVectorBox<&ioAudioTempoClassName>, public IoConfigWidget
{
public:
    ioTempoEditor(DeviceSettingsEngine* engine, picojson::value* settings);

    /** Acts on a committed text only. */
    void textEntered(const std::string& text, bool committed) override;

    /** The stored tempo (120 when there is none). */
    float getTempo() const;
};

} // namespace Znt
