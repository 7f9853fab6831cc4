#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/modulators/ZntMidiModulator.h"

#include <string>

namespace Znt {

// "nPAft", "Poly Pressure": per note, the polyphonic key pressure (aftertouch) of
// the key that started the voice, through the MIDI window, bend and range. With
// "mMono" on, channel pressure moves every voice as if it were its key's pressure.
// Runs per voice only.
class ZntPolyPressure : public ModuleRow<ZntPolyPressure, ZntMidiModulator, "nPAft">
{
public:
    // The extra key of the poly pressure's settings.
    class PolyPressureSettings : public TableSettings<PolyPressureSettings>
    {
    public:
        PolyPressureSettings() { reset(); }
        static const SettingsFields<PolyPressureSettings>& fields();

        /** Channel pressure reaches every voice. */
        bool mMono;
    };

    class Voice : public ZntMidiModulator::Voice
    {
    public:
        using ZntMidiModulator::Voice::Voice;
        /** The pressure of the voice's key (the module checks channel and note). */
        void polyAftertouch(int channel, int note, int pressure) override { setMidiValue(channel, note, pressure); }
    };

    ZntPolyPressure(InstrumentContext* instrument, const std::string& name);
    ~ZntPolyPressure() override;

    Tamber::IVoiceManager* createVoiceManager() override;
    /** With "mMono": every voice takes the pressure; otherwise nothing. */
    void channelAftertouch(int channel, int pressure) override;
    /** The voices of that channel and note take the pressure. */
    void polyAftertouch(int channel, int note, int pressure) override;

    const PolyPressureSettings& pressureSettings() const noexcept
    {
        return static_cast<const PolyPressureSettings&>(*midiSettings().getExtension());
    }
};

} // namespace Znt
