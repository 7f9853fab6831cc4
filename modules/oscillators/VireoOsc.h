#pragma once

#include "dspblocks/resampling/Decimator9.h"
#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/oscillators/shared/OscillatorModule.h"
#include "modules/filters/vellum/FilterParams.h"
#include "modules/filters/vellum/VASVFilter.h"
#include "modules/filters/vellum/VATarrowFilter.h"
#include "modules/oscillators/vireo/VireoGenerator.h"
#include "modules/oscillators/vireo/VireoNoise.h"
#include "modules/oscillators/vireo/VireoSmoother.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Znt::Osc {

// "@Vireo", "Vireo Osc": an analog-model source of two oscillators per voice, each a
// mix of square, saw, triangle and sine from phase-feedback sine generators, with
// noise, ring modulation, FM of oscillator 1 by oscillator 2, and a state-variable
// filter and a ladder filter (the Vellum filters) wired by a routing matrix. The
// module holds the parameters, the settings and the waveform display; the sound is
// the voice's.
//
// Threads: voices render on the audio thread and read the settings at start and
// note-on; the display provider computes on the UI thread with its own generators.
class VireoOsc : public ModuleRow<VireoOsc, OscillatorModule, "@Vireo">
{
public:
    enum Parameter
    {
        Semitones1 = 11,     // interval of oscillator 1: (value − 0.5) × 120 semitones
        Cents1 = 12,         // (value − 0.5) × 2 semitones
        Fine1 = 13,          // (value − 0.5) × 0.02 semitones
        Fixed1 = 14,         // stored and shown only
        SquareLevel1 = 15,   // "SQR Level1"
        SawLevel1 = 16,      // "SAW Level1"
        TriangleLevel1 = 17, // "TRI Level1" (doubled by the voice)
        SineLevel1 = 18,     // "SIN Level1"
        Semitones2 = 19,
        Cents2 = 20,
        Fine2 = 21,
        Fixed2 = 22,
        SquareLevel2 = 23,
        SawLevel2 = 24,
        TriangleLevel2 = 25,
        SineLevel2 = 26,
        PW1 = 27, // stored, shown and redrawn; no effect on the sound
        PW2 = 28,
        NegSaw1 = 29, // ON: the falling saw as generated; OFF: mirrored into a rising one
        NegSaw2 = 30,
        Fm = 31,       // "OSC2->OSC1 FM": depth π × value
        Pwm = 32,      // "OSC2->OSC1 PWM": stored and shown only
        LinearFm = 33, // ON: FM moves oscillator 1's phase; OFF: its increment
        Osc1Out = 34,  // oscillator 1 into the pre-filter mix
        Osc2Out = 35,
        RingModOut = 36,
        Cutoff1 = 37, // state-variable cutoff: the frequency of note 127 × value
        Res1 = 38,    // its Q: 9 × value + 1
        Cutoff2 = 39, // ladder cutoff
        Res2 = 40,
        Lowpass1Out = 41,
        Hipass1Out = 42,
        Bandpass1Out = 43,
        BandpassInvert = 44, // above 0.5 the band-pass output level is negated
        Lowpass2Out = 45,
        PreFilterSine1 = 46, // oscillator 1's plain sine straight to the output
        PreFilterSine2 = 47,
        PreFilterRingMod = 48,
        Filter2PreMixIn = 49,
        Filter2BandPassIn = 50,
        Filter2NotchIn = 51, // the state-variable output mix into the ladder
        PreFilterNoise = 52,
        NoiseColor = 53, // "White", "Pink", "Red"
        NumParameters = 54
    };

    // "pluginSettings" of the Vireo oscillator. An oversampling amount outside 0 to 2
    // is clamped when read (the voice has render variants for 1, 2 and 4 only).
    class VireoSettings : public TableSettings<VireoSettings>
    {
    public:
        VireoSettings() { reset(); }
        static const SettingsFields<VireoSettings>& fields();
        bool setState(picojson::value& in) override;
        using TableSettings<VireoSettings>::setState;

        /** The fifth-order sine polynomial instead of the third-order one. */
        bool hiq;
        /** The oscillators run at 2^oversampleAmount times the sample rate (0 to 2). */
        std::int64_t oversampleAmount;
        /** Glide of the two oscillator frequencies in ms; 0 off. */
        float frequencySmoothingTimeMs;
        /** Glide of the eight waveform levels in ms; 0 off. */
        float levelSmoothingTimeMs;
    };

    class Voice;

    VireoOsc(InstrumentContext* instrument, const std::string& name);
    ~VireoOsc() override;

    bool isParameterBipolar(int index) override;
    /** The base's change; waveform levels, widths and saw signs move the display's data version. */
    void setParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    Tamber::IVoiceManager* createVoiceManager() override;

    int getNumWaveforms() override { return 1; }
    /** Oscillator which (0 or 1) as a voice would make it before modulation, filters and noise. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int which, int size, int cycles) override;

    const VireoSettings& vireoSettings() const noexcept { return *extraSettings; }
    /** The cutoff a "Cutoff" value gives at the module's rate: note 127 × value, kept below Nyquist. */
    double cutoffForValue(float value) const noexcept { return cutoffFor(value, getSampleRate()); }
    /** The same at sampleRate. */
    static double cutoffFor(float value, float sampleRate) noexcept;

private:
    std::unique_ptr<VireoSettings> extraSettings;
};

// One note of the Vireo oscillator. The oscillators may run at 2 or 4 times the
// sample rate and come back through half-band stages; the filters run at the
// sample rate and keep their state from note to note. Audio thread.
class VireoOsc::Voice : public ZntOsc::OscVoice
{
public:
    explicit Voice(VireoOsc* module);

    int getNumChannels() override { return 2; }
    /** Adds the note into outputs[0] and outputs[1] from offset on, through the variant chosen at note-on. */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
    void setParameter(int index, float value, float previous) override;
    /** Settings taken, decimators and outputs cleared, then every parameter. */
    void start() override;
    /** The base's note-on, the oscillators restarted, the variant chosen, every glide at its target. */
    void noteOn(int channel, int note, int velocity) override;
    /** Feedback and filters for the new rate, then every parameter. */
    void applyAllParameters() override;
    /** What a note keeps goes too: the filters and the noise's sums start from rest. */
    void clearForReset() override;
    void updateNoteFrequency(float keytrackedNote) override;

    float getFeedbackCoefficient() const noexcept { return feedback; }
    const VireoSmoother& getSmoother(int index) const noexcept { return smoothers[static_cast<std::size_t>(index)]; }
    std::int32_t getNoiseColour() const noexcept { return noiseColour; }
    float getBaseFrequency() const noexcept { return baseFrequency[0]; }

    /** Smoother slots: the two frequencies, then square, saw, triangle and sine levels of oscillators 1 and 2. */
    enum SmootherSlot
    {
        Frequency1 = 0,
        Frequency2 = 1,
        FirstLevel = 2,
        NumSmoothers = 10
    };

private:
    using Variant = void (Voice::*)(float* left, float* right, int frames) noexcept;

    template <bool FifthOrder, int Factor>
    void renderVariant(float* left, float* right, int frames) noexcept;
    static Variant variantFor(bool hiq, std::int64_t factor) noexcept;
    void resetFilters() noexcept;
    float updateRatio(int oscillator) noexcept;
    /** One step of an oscillator's four level glides. */
    VireoGenerator::Levels stepLevels(int oscillator) noexcept;

    VireoOsc* vireo;
    std::array<VireoGenerator, 2> generators;
    std::array<float, 2> triangles{};
    std::array<float, 2> sawSigns{-1.0f, -1.0f};
    bool linearFm = true;
    std::array<VireoSmoother, NumSmoothers> smoothers{};
    std::array<float, 2> baseFrequency{1.0f, 1.0f};
    std::array<float, 2> ratio{1.0f, 1.0f};
    std::array<bool, 2> ratioDirty{true, true};
    bool hiq = false;
    std::int32_t oversampleFactor = 1;
    float feedback = 0.0f;
    float recentOsc2 = 0.0f;
    std::array<Tamber::Dsp::Decimator9<float>, 4> decimators{};
    std::int32_t noiseColour = VireoNoise::White;
    VireoNoise noise;
    Vellum::VASVFilter filter1;
    Vellum::FilterParams filter1Params;
    Vellum::VATarrowFilter filter2;
    Vellum::FilterParams filter2Params;
    // Linear, no oversampling until a note chooses: a voice can always render.
    Variant variant;
};

} // namespace Znt::Osc
