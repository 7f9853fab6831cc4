#pragma once

#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/display/ISampleDataProviderInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Znt {

// The base of modulators whose value comes from MIDI data instead of time: each
// voice keeps the last MIDI value it was given (0 to 127, held as 0 to 1) and
// publishes it through a window of MIDI values, a bend ("Shape") and the range
// "Min".."Max". The mapping reads the module's own "Min", "Max" and "Shape", so
// one knob moves every voice. The transfer curve is offered to the editor.
class ZntMidiModulator : public ZntModulator, public Tamber::ISampleDataProviderInterface
{
public:
    enum Parameter
    {
        Min = 7,   // output at the bottom of the MIDI window
        Max = 8,   // output at its top (below Min inverts)
        Shape = 9, // bend: 0.5 straight, above rises fast then flattens, below starts slow
        NumParameters = 10
    };

    // "pluginSettings": the MIDI window "min".."max"; a concrete module may chain
    // settings of its own, written into and read from the same object after these.
    class MidiModulatorSettings : public TableSettings<MidiModulatorSettings>
    {
    public:
        MidiModulatorSettings() { reset(); }
        static const SettingsFields<MidiModulatorSettings>& fields();

        void getState(picojson::value& out) override;
        bool setState(picojson::value& in) override;
        using TableSettings<MidiModulatorSettings>::setState;
        void reset() override;

        /** Installs the concrete module's own settings (reset at once). */
        void setExtension(std::unique_ptr<ZntPlugin::Settings> settings);
        ZntPlugin::Settings* getExtension() const noexcept { return extension.get(); }

        std::int64_t min;
        std::int64_t max;
        float minNorm = 0.0f;
        float maxNorm = 1.0f;
        /** 1 / (maxNorm − minNorm), or 1 for a window of one value. */
        float windowScale = 1.0f;

    private:
        void updateWindow() noexcept;

        std::unique_ptr<ZntPlugin::Settings> extension;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntMidiModulator* module) : ModulatorVoice(module), midiModule(module) {}

        /** "Min", "Max" or "Shape" reached the voice: the output is mapped again. */
        void setParameter(int index, float value, float previous) override;
        /** The modulator start, then the MIDI value back to 0. */
        void start() override;
        /** The output changes on MIDI data and parameters only. */
        void notifySource() override {}
        float getOutputValue(unsigned) override { return output; }

        void resetMidiValue() noexcept;
        /** A MIDI value 0..127 for this voice. */
        void setMidiValue(int channel, int note, int value) noexcept;

        float getRawValue() const noexcept { return raw; }

    private:
        ZntMidiModulator* midiModule;
        float output = 0.0f;
        float raw = 0.0f;
    };

    ZntMidiModulator(InstrumentContext* instrument, const std::string& name);
    ~ZntMidiModulator() override;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The base's change; "Min", "Max" and "Shape" move the curve's data version. */
    void setParameter(int index, float value) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}

    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int range) override;
    /** The module's display name. */
    std::string getWaveformName(int index) override;

    /** The output for a raw value 0..1 with the module's current parameters. */
    float mapValue(float raw);
    /** The output for an integer MIDI value. */
    float mapMidiValue(int value) { return mapValue(static_cast<float>(value) / 127.0f); }
    /** True when the MIDI value lies in the window. */
    bool isInWindow(int value) const noexcept;
    std::int64_t getWindowMin() const noexcept { return midiSettings().min; }
    std::int64_t getWindowMax() const noexcept { return midiSettings().max; }
    const MidiModulatorSettings& midiSettings() const noexcept
    {
        return static_cast<const MidiModulatorSettings&>(*getSettings());
    }

    /** Window and bend of a raw value, 0..1 before the range (s = 2 × Shape − 1). */
    static float shapeValue(const MidiModulatorSettings& settings, float raw, float s) noexcept;

protected:
    MidiModulatorSettings& writableMidiSettings() noexcept
    {
        return static_cast<MidiModulatorSettings&>(*getSettings());
    }
};

} // namespace Znt
