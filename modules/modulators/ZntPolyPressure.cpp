/*
 * Routes MIDI pressure to the voices: key pressure goes to those matching channel and note,
 * channel pressure to every active voice if "mMono" is on.
 */
#include "modules/modulators/ZntPolyPressure.h"

namespace Znt {

const SettingsFields<ZntPolyPressure::PolyPressureSettings>& ZntPolyPressure::PolyPressureSettings::fields()
{
    using S = PolyPressureSettings;
    static const SettingsFields<S> table{
        field("mMono", &S::mMono, false),
    };
    return table;
}

ZntPolyPressure::ZntPolyPressure(InstrumentContext* instrument, const std::string& name) : ModuleRow(instrument, name)
{
    // pressureSettings() dereferences the extension and casts it to this type unchecked, so it
    // must be in place from construction.
    writableMidiSettings().setExtension(std::make_unique<PolyPressureSettings>());
}

ZntPolyPressure::~ZntPolyPressure() = default;

Tamber::IVoiceManager* ZntPolyPressure::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 1);
}

void ZntPolyPressure::channelAftertouch(int channel, int pressure)
{
    if (!pressureSettings().mMono)
        return;
    // Each voice gets its own note, so the pressure arrives as if its own key had sent it.
    forEachActiveVoice([=](ZntVoice& voice) { voice.polyAftertouch(channel, voice.note, pressure); });
}

void ZntPolyPressure::polyAftertouch(int channel, int note, int pressure)
{
    forEachActiveVoice([=](ZntVoice& voice) {
        // The check belongs here because the voice's handler takes whatever it is given.
        if (voice.channel == channel && voice.note == note)
            voice.polyAftertouch(channel, note, pressure);
    });
}

} // namespace Znt
