/*
 * Fills the tempo box from the settings document and, on a committed number, updates document,
 * host and engine in that order.
 */
#include "ui/settings/ioTempoEditor.h"

#include "ui/settings/DeviceSettingsEngine.h"
#include "ui/settings/SettingsMembers.h"
#include "ui/settings/TempoText.h"

namespace Znt {

using TempoBox = Tamber::TextVectorBox<&ioAudioTempoClassName>;

ioTempoEditor::ioTempoEditor(DeviceSettingsEngine* engine, picojson::value* settings)
    : TextEditVectorBox(TempoBox::Skin::getRect(), nullptr, -1), IoConfigWidget(engine, settings)
{
    setText(TempoText::format(getTempo()));
    editingEnabled_ = true;
}

void ioTempoEditor::textEntered(const std::string& text, bool committed)
{
    if (!committed)
        return;
    // Without a document the number is dropped and the engine is not called either, so the box
    // goes back to the default "120.00".
    if (const auto tempo = TempoText::parse(text); tempo.has_value() && settings_ != nullptr)
    {
        SettingsMembers::write(*settings_, "tempo", picojson::value(static_cast<double>(*tempo)));
        applySettings();
        if (engine_ != nullptr)
            engine_->applyHostTempo(*tempo);
    }
    // Formatting the stored value rather than the typed text makes the clamp visible: "20" ends as
    // "30.00".
    setText(TempoText::format(getTempo()));
}

float ioTempoEditor::getTempo() const
{
    return settings_ != nullptr ? TempoText::getTempo(*settings_) : TempoText::defaultTempo;
}

} // namespace Znt
