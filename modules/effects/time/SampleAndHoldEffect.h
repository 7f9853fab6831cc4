#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "dspblocks/resampling/Decimator5.h"
#include "dspblocks/simd/VSimd.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"

#include <array>
#include <cstdint>
#include <string>

namespace Tamber {
class TuningScale;
}

namespace Znt {

// "@SampleAndHoldFX": sample-rate reduction tuned to a note. The voice captures
// the input pair at a rate given as a pitch and holds it until the next capture:
// the frequency of "Base" (or of the voice's own note, "followNotesPitch"),
// transposed by "Coarse", "Fine" and "Shift", divided by an octave factor ("Sub")
// and, with "followPitchBend", bent by the MIDI pitch bend of the voice's channel.
// Notes become hertz through the default tuning scale, or the instrument's with
// "useGlobalTuningScale". With "oversample" the hold runs in quarter-sample steps
// and two half-band stages (Decimator5, both channels as lanes) bring it back to
// the sample rate. "Dry/Wet" mixes the held signal with the input, unsmoothed.
//
// "Coarse" transposes by whole semitones from -24 to +24 (int(48 v + 0.5) − 24),
// and shows the same number.
//
// Threads: everything but construction, settings and displays runs on the audio
// thread: voices, parameter changes, the pitch bend and the control tick, which
// alone write the per-channel bend tables. Voices are preallocated; render never
// allocates.
class SampleAndHoldEffect : public ModuleKit<SampleAndHoldEffect, ZntEffect, "@SampleAndHoldFX">
{
public:
    // The sample-and-hold's own parameters, after those of every effect.
    enum Parameter
    {
        Sub = 5,    // octaves down: int(3 v + 0.5) of 0..3, the rate divided by 1, 2, 4 or 8
        Base = 6,   // base note 127 v (ignored while "followNotesPitch" is on)
        Coarse = 7, // whole semitones, -24..+24
        Fine = 8,   // v − 0.5 semitones
        Shift = 9,  // 48 v − 24 semitones, continuous
        NumParameters = 10
    };

    /** MIDI channels with a bend entry; a voice on any other channel bends neutrally. */
    static constexpr int numChannels = 16;
    /**
     * The longest hold, in samples: the counter counts down in float steps of 1
     * (or 1/4), which stop counting above 2^24, so a longer period would hold
     * forever.
     */
    static constexpr float longestPeriod = 8388608.0f;

    // "pluginSettings" of the sample-and-hold: four switches.
    class SampleAndHoldSettings : public TableSettings<SampleAndHoldSettings>
    {
    public:
        SampleAndHoldSettings() { reset(); }
        static const SettingsFields<SampleAndHoldSettings>& fields();

        /** Hold in quarter-sample steps and decimate; read at every block. */
        bool oversample;
        /** The base frequency is the voice's note; "Base" is ignored. */
        bool followNotesPitch;
        /** The rate follows the pitch bend of the voice's channel; read at every block. */
        bool followPitchBend;
        /** Notes become hertz through the instrument's tuning scale. */
        bool useGlobalTuningScale;
    };

    using Lanes = VSimd<float, 2>;

    // One voice: the hold rate, the counter, the held pairs and the two decimator stages.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(SampleAndHoldEffect* module) : StereoVoice(module), hold(module) {}

        /** Holds one block (plain or 4x by "oversample"), mixed by "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Sub", "Base" and the three transpositions mark the period for recomputation. */
        void setParameter(int index, float value, float previous) override;
        /** The base note-on; with "followNotesPitch" the note becomes the base frequency. */
        void noteOn(int channel, int note, int velocity) override;
        /** The base, then the note as at note-on. */
        void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring) override;
        /** Right after the voice started: the modulation pass of a global voice, the period now, held pairs 0. */
        void applyInitialModulations() override;
        /** Decimator states, held pairs and the counter to 0: the next frame is held. */
        void reset() override;

        float getPeriod() const noexcept { return period; }
        float getCounter() const noexcept { return counter; }
        float getBaseFrequency() const noexcept { return baseFrequency; }
        float getSubFactor() const noexcept { return subFactor; }

    private:
        const Tamber::TuningScale& scale() const;
        void takeNote(int newNote);
        void prepare() noexcept;
        void computePeriod(float bend) noexcept;
        float channelBend() noexcept;
        void renderPlain(float** inputs, float** outputs, int offset, int frames, float mix) noexcept;
        void renderOversampled(float** inputs, float** outputs, int offset, int frames, float mix) noexcept;
        void capture() noexcept;

        SampleAndHoldEffect* hold;
        float subFactor = 1.0f;
        float coarse = 0.0f;
        float fine = 0.0f;
        float shift = 0.0f;
        float baseFrequency = 440.0f;
        float transposeRatio = 1.0f;
        bool periodDirty = true;
        bool transposeDirty = true;
        float counter = 0.0f;
        float period = 0.0f;
        float heldLeft = 0.0f;
        float heldRight = 0.0f;
        Lanes heldQuad;
        Tamber::Dsp::Decimator5<Lanes> stage1;
        Tamber::Dsp::Decimator5<Lanes> stage2;
    };

    SampleAndHoldEffect(InstrumentContext* instrument, const std::string& name);
    ~SampleAndHoldEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Coarse", "Fine" and "Shift". */
    bool isParameterBipolar(int index) override;
    /** "Sub" as "0".."-3", "Base" as a note name, the transpositions as numbers; percent otherwise. */
    std::string getParameterDisplay(int index, float value) override;
    /** The layer's smoothed bends into the tables, then the base tick. Audio thread. */
    void controlBlockTick() override;
    /** The bend of a channel in semitones over the instrument's ranges, then the voices. Audio thread. */
    void pitchBend(int channel, float value) override;

    /** The bend ratio of a channel, computed once per change (neutral outside 0..15). Audio thread. */
    float bendRatioOf(int channel) noexcept;
    /** The bend of a channel in semitones (0 outside 0..15). */
    float bendSemitonesOf(int channel) const noexcept;

    /** The "Sub" choice of a value, 0..3. */
    static int subIndex(float value) noexcept;
    /** The semitones of a "Coarse" value, -24..+24. */
    static int coarseSemitones(float value) noexcept;

    const SampleAndHoldSettings& holdSettings() const noexcept
    {
        return static_cast<const SampleAndHoldSettings&>(*getSettings());
    }

private:
    std::array<float, numChannels> bendSemitones{};
    // 0 marks a ratio that the next voice to need it computes.
    std::array<float, numChannels> bendRatio{};
};

} // namespace Znt
