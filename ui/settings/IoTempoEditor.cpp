/*
 * Shows the stored tempo with two decimals and turns committed text into a settings write, a send
 * and a direct call to the engine.
 */
#include "ui/settings/IoTempoEditor.h"

#include "ui/settings/DeviceSettingsEngine.h"
#include "ui/settings/SettingsMembers.h"
#include "ui/settings/TempoText.h"

namespace Znt {

using Box = Tamber::TextVectorBox<&ioAudioTempoClassName>;

ioTempoEditor::ioTempoEditor(DeviceSettingsEngine* engine, picojson::value* settings)
    : TextEditVectorBox(Box::Skin::getRect(), nullptr, -1), IoConfigWidget(engine, settings)
{
    setText(TempoText::format(getTempo()));
    editingEnabled = true;
}

void ioTempoEditor::textEntered(const std::string& text, bool committed)
{
    if (!committed)
        return;
    if (const auto tempo = TempoText::parse(text); tempo.has_value() && settings != nullptr)
    {
        // The write comes before the send, so the settings that go out already hold the clamped
        // tempo.
        SettingsMembers::write(*settings, "tempo", picojson::value(static_cast<double>(*tempo)));
        applySettings();
        if (engine != nullptr)
            engine->applyHostTempo(*tempo);
    }
    // Runs for refused text as well: "500" ends as "300.00", while "abc" brings the earlier tempo
    // back.
    setText(TempoText::format(getTempo()));
}

float ioTempoEditor::getTempo() const
{
    return settings != nullptr ? TempoText::getTempo(*settings) : TempoText::defaultTempo;
}

} // namespace Znt
