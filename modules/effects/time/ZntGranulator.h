#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/effects/shared/CurveEffect.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@Granulator": a granular delay and freeze. Each voice records its input into a
// ring of recent audio and, on every rise of "Trigger" above one half (from the
// parameter or a modulation link), starts a burst of grains: short windowed
// readings of that ring, each with its own start, pitch, direction, envelope, pan
// and level. The grain sum is the wet signal; it runs through the custom feedback
// effect when there is one, is fed back into the ring through a 20 Hz DC blocker
// and a cubic soft clip, and is mixed with the dry input by "Dry/Wet". "Freeze"
// replaces the live input that feeds the ring by an endless loop of the last
// recorded input; with "saveFrozenBuffer" the loop is saved with the state (as
// base64 floats) and restored into voices that start afterwards. The module never
// starts grains by itself. It shows the grain envelope.
//
// Threads: voices render and take their parameters on the audio thread. The rings
// are sized when a voice is made, when the sample rate is applied (the engine
// holds processing off) and when new settings change their length; the last
// happens on the UI thread with the instrument's processing held off, as does the
// reading of a state, which replaces the restored frozen audio. The grain storage
// is reserved once for the largest "maxGrains" and the stealing overlap; render
// never allocates or frees. Saving reads voice 0's frozen loop under the voice
// list's reader count: a frozen voice no longer writes it.
class ZntGranulator : public ModuleKit<ZntGranulator, CurveEffect, "@Granulator">
{
public:
    // The granulator's own parameters, after those of every effect.
    enum Parameter
    {
        Range = 5,     // random start offset, up to (ring length − grain length) × value
        Simult = 6,    // grains per trigger: 1 + 7 × value (the fraction by chance)
        Shape = 7,     // bipolar: envelope curvature, fuller above the middle, narrower below
        Reverse = 8,   // above 0.5 grains play backwards
        Length = 9,    // grain length, "minGrainLength".."maxGrainLength" ms
        Steal = 10,    // above 0.5 a full voice fades out an old grain for a new one
        Trigger = 11,  // a rise above 0.5 starts a burst
        Feedback = 12, // bipolar: the grain sum back into the ring, (2 v − 1) × 0.99
        Pitch = 13,    // bipolar: 24 v − 12 semitones
        Sustain = 14,  // flat top of the envelope: 0.99 × value
        Skew = 15,     // bipolar: envelope asymmetry
        Pan = 16,      // bipolar: grain position in the stereo field
        Freeze = 17,   // above 0.5 the ring is fed by a loop of the last input
        Fine = 18,     // bipolar: value − 0.5 semitones
        Level = 19,    // grain gain value² × 0.99 + 0.01
        NumParameters = 20
    };

    /** The largest "maxDelayTime" a state may set, in ms (a larger one is held there). */
    static constexpr float maxDelayTimeCap = 10000.0f;
    /** The smallest "maxDelayTime", in ms. */
    static constexpr float minDelayTime = 100.0f;
    /** The largest "maxGrains" a state may set. */
    static constexpr std::int64_t maxGrainsCap = 256;
    /** Grains beyond "maxGrains" that stolen, fading grains may add (one full burst a control block for a while). */
    static constexpr std::size_t stealOverlap = 64;
    /** Grain storage of a voice, reserved once: a grain beyond it is refused. */
    static constexpr std::size_t grainCapacity = static_cast<std::size_t>(maxGrainsCap) + stealOverlap;
    /** Frozen audio restored from a state may not be longer than a ring at this rate. */
    static constexpr float highestRestoreRate = 192000.0f;

    /**
     * The bytes a voice takes at rate (hertz) with settings (its "pluginSettings" as the
     * module would read them; null for none): its grain and frozen rings of
     * "maxDelayTime" and its grain storage.
     */
    static double voiceFootprint(const picojson::value& settings, double rate);

    /** The rings its voices hold (and the frozen audio a state restored): grown, never shrunk. */
    double heldVoiceBytes() const override;

    /**
     * The "maxDelayTime" a granulator uses for a given one, in ms: held within
     * 100..10000 ms, 100 for NaN. The setter and the footprint both read it through here.
     */
    static float usableRingTime(float ms) noexcept;

    // "pluginSettings" of the granulator.
    class ZntGranulatorSettings : public TableSettings<ZntGranulatorSettings>
    {
    public:
        ZntGranulatorSettings() { reset(); }
        static const SettingsFields<ZntGranulatorSettings>& fields();

        /** The keys present, then "maxDelayTime" as usableRingTime holds it and "maxGrains" within 0..256. */
        bool setState(picojson::value& in) override;
        using TableSettings<ZntGranulatorSettings>::setState;

        bool clearOnTransportStop;
        bool clearOnTransportStart;
        /** Length of both rings of a voice, in ms. */
        float maxDelayTime;
        /** Grain lengths in ms at "Length" 0 and 1. */
        float minGrainLength;
        float maxGrainLength;
        /** Grains that may sound in a voice before a new one is refused or one is stolen. */
        std::int64_t maxGrains;
        /** Save the frozen loop with the state. */
        bool saveFrozenBuffer;
    };

    // A stereo ring: the grain source and the frozen loop of a voice, and the
    // module's restored frozen audio.
    struct StereoRing
    {
        std::int32_t writeIndex = 0;
        std::int32_t readIndex = 0;
        std::vector<float> left = std::vector<float>(1, 0.0f);
        std::vector<float> right = std::vector<float>(1, 0.0f);

        /** n samples per channel: zeroed when already n, else resized keeping what remains; write 0, read 1. */
        void resize(std::size_t n);
        /** Puts the read index d samples behind the write index (a d of 0 counts as 1), growing a shorter ring. */
        void setDelay(std::int32_t d);
        std::size_t size() const noexcept { return left.size(); }
        /** The bytes both channels hold. */
        double heldBytes() const noexcept
        {
            return static_cast<double>(left.capacity() + right.capacity()) * sizeof(float);
        }
        /** Both channels to 0; indices stay. */
        void zero() noexcept;
    };

    // One grain of a voice.
    struct Grain
    {
        float position = 0.0f; // read position in the grain ring, in samples (never wrapped)
        float speed = 1.0f;    // added to the position each sample; negative backwards
        float leftGain = 0.0f;
        float rightGain = 0.0f;
        std::int32_t startDelay = 0; // samples of silence before it begins
        float envelopeEnd = 1.0f;
        float envelopeStep = 0.0f;
        float envelopePhase = -1.0f; // -1 at the start, +1 at the end
        std::int32_t remaining = 0;
        std::int32_t length = 0;
        float inverseLength = 0.0f;
        float fadeTarget = 1.0f; // 0 once stolen
        float fadeStep = 0.0f;   // -1 / fade length while a steal fades it
        float fadeGain = 1.0f;
        std::int32_t fadeCount = 0;
        float shape = 1.0f;
        float sustain = 0.495f;
        float skew = 0.0f;
        float inverseSustain = 0.0f; // 1 / (sustain − 1)
    };

    // One voice: rings, grains, DC blocker, freeze and trigger state.
    class Voice : public StereoVoice<>
    {
    public:
        /** A voice with its rings sized for the module's settings and rate, its grain storage reserved (UI thread). */
        explicit Voice(ZntGranulator* module);

        /** Triggered bursts, the grain sum, feedback into the ring, the mix. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Range", "Length", "Pitch" and "Fine" mark conversions for the next block; "Trigger" detects rises. */
        void setParameter(int index, float value, float previous) override;
        /** The base start, then the module's restored frozen audio (when it holds 2 samples or more). */
        void start() override;
        /** A note-off leaves the grains playing. */
        void noteOff(int, int, int) override {}
        /** Rings resized for new settings (UI thread, processing held off), then a reset. */
        void settingsChanged() override;
        /** Rings resized for a new rate (UI thread, processing held off), then every parameter again. */
        void applyAllParameters() override;
        /** Silent grain ring, no grains, DC blocker cleared; the frozen loop zeroed unless it was just resized. */
        void reset() override;

        std::size_t getNumGrains() const noexcept { return grains.size(); }
        const Grain& getGrain(std::size_t index) const noexcept { return grains[index]; }
        std::size_t getGrainCapacity() const noexcept { return grains.capacity(); }
        const StereoRing& getGrainRing() const noexcept { return grainRing; }
        const StereoRing& getFreezeRing() const noexcept { return freezeRing; }
        std::int32_t getGlitchPoint() const noexcept { return glitchPoint; }
        bool isFrozen() const noexcept { return frozen; }
        float getPitchRatio() const noexcept { return pitchRatio; }
        std::int32_t getGrainLength() const noexcept { return grainLength; }

    private:
        void prepareRings();
        void copyFrozenBuffer(const StereoRing& source) noexcept;
        void updateLengths() noexcept;
        void burst() noexcept;
        void spawnGrain(std::int32_t maxGrains, bool steal, float length, float levelGain) noexcept;
        bool renderGrain(Grain& grain, float& wetLeft, float& wetRight) const noexcept;

        ZntGranulator* granulator;
        std::vector<Grain> grains;
        StereoRing grainRing;
        StereoRing freezeRing;
        float dcCoefficient = 0.0f;
        float dcPreviousInput[2] = {0.0f, 0.0f};
        float dcPreviousOutput[2] = {0.0f, 0.0f};
        bool triggerPending = false;
        float previousTrigger = 0.0f;
        float pitchRatio = 1.0f;
        std::int32_t grainLength = 0;
        float inverseGrainLength = 1.0f;
        std::int32_t range = 0;
        bool lengthChanged = false;
        bool pitchChanged = false;
        std::int32_t glitchPoint = 0;
        bool frozen = false;
        // The frozen loop was resized: the next reset keeps what it holds.
        bool freezeRingResized = false;
    };

    ZntGranulator(InstrumentContext* instrument, const std::string& name);
    ~ZntGranulator() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    bool clearOnTransportStart() override { return granulatorSettings().clearOnTransportStart; }
    bool clearOnTransportStop() override { return granulatorSettings().clearOnTransportStop; }
    /** The base state, then the frozen loop of voice 0 when "saveFrozenBuffer" is on and "Freeze" is on. */
    void writeState(picojson::value& out, bool omitSelf) override;
    /** The base state, then the frozen audio when the state has one that fits; processing held off throughout. */
    bool readState(picojson::value& in, bool fullState) override;
    /** Adds the frozen audio, written only while it is kept. */
    void listStateMembers(StateMembers& members) override;

    // The display: the grain envelope of the stored "Shape", "Sustain" and "Skew".

    /** Point j of n: the envelope at phase -1 + 2 j / n. */
    void drawCurve(std::vector<float>& points) override;
    bool shapesCurve(int index) override { return index == Shape || index == Sustain || index == Skew; }
    int getCurveValueKind() override { return Tamber::SampleProvider::ZeroToOne; }
    /** "Shape", whatever the index. */
    std::string getWaveformName(int index) override;

    /**
     * The grain envelope at phase p (-1 at the start, +1 at the end) for shape g,
     * sustain u (with inverseSustain 1 / (u − 1)) and skew k: skewed time, a flat
     * top of width u, then the shape's curvature. 0..1.
     */
    static float grainEnvelope(float p, float g, float u, float inverseSustain, float k) noexcept;
    static float grainEnvelope(float p, float g, float u, float k) noexcept
    {
        return grainEnvelope(p, g, u, 1.0f / (u - 1.0f), k);
    }
    /** The pan law of a grain: the cubic quarter wave, folded like a sine. */
    static float panGain(float x) noexcept;

    /** The frozen audio that starting voices copy (one zero sample per channel until a state brings some). */
    const StereoRing& getRestoredFrozenAudio() const noexcept { return restoredFrozen; }

    const ZntGranulatorSettings& granulatorSettings() const noexcept
    {
        return static_cast<const ZntGranulatorSettings&>(*getSettings());
    }

private:
    bool readFrozenAudio(const picojson::value& in);

    StereoRing restoredFrozen;
};

} // namespace Znt
