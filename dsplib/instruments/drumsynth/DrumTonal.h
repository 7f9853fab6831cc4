#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    One of the drum voice's two tonal modules: a pitched membrane (toms, congas,
    timpani) from a fundamental and five partials at ratios that morph from one set to
    another, a pitch falling from a multiple of the base to the base, two frequency
    modulators (the second can be filtered noise, or modulate the first), a saturator
    and a stereo detune of the partials. The module renders in the cheapest of seven
    forms its settings allow and moves to cheaper forms as partials and modulation die
    away. The voice applies level, hold and decay. Audio thread only.
*/
class DrumTonal
{
public:
    /** The parameters of a block, in order from its switch. */
    enum Field : std::int32_t
    {
        On = 0,           ///< module on above 0.5
        Level,            ///< level 0.5 t^2
        Freq,             ///< base pitch 30..1000 Hz (300..10000 Hz with FreqX10)
        FreqX10,          ///< ten times the pitch range
        Decay,            ///< voice decay after the hold
        Release,          ///< no audible effect
        Attack,           ///< attack up to 0.9 ms, then a fade-in up to 50 ms
        Spike,            ///< a louder start that settles (output normalised)
        SpikeDecay,       ///< how fast the spike settles
        HarmLevel,        ///< level of the partials t^2
        HarmDamp,         ///< decay of the partials
        HarmHigh,         ///< slope of the partial levels
        HarmWidth,        ///< stereo detune of the partials
        Spectrum,         ///< "Kettle|Conga"
        HarmonizeSpeed,   ///< speed of the morph to the second ratio set (0: none)
        Pitch,            ///< start pitch, 1..8 times the base
        PitchDecay,       ///< speed of the pitch fall
        FM,               ///< modulator 1 depth
        FMModFreq,        ///< modulator 1 ratio 0.125..100
        FMModShape,       ///< modulator 1 from sine to peaked wave
        FMDecay,          ///< modulator 1 decay
        FMModPitchTrack,  ///< modulator 1 follows the falling pitch
        FM2,              ///< modulator 2 depth
        FM2ModFreq,       ///< modulator 2 ratio (also the noise colour)
        FM2ModShape,      ///< modulator 2 from sine to noise
        FM2Decay,         ///< modulator 2 decay
        FM2ModPitchTrack, ///< modulator 2 follows the falling pitch
        FM2ToFM1,         ///< modulator 2 modulates modulator 1 instead of the carrier
        Dist,             ///< saturator drive
        DistDecay,        ///< drive decay
        Hold,             ///< voice hold 0..0.5 s
        Reserved2,        ///< no effect
        Reserved3,
        Reserved4,
        Reserved5,
        NumFields
    };

    /** Ratio sets of the spectrum menu. */
    enum Spectrum : std::int32_t
    {
        Kettle = 0,
        Conga = 1,
    };

    /** The block's values as the module uses them. */
    struct Settings
    {
        float level = 0.0f;
        float frequencyValue = 0.0f; ///< the normalised Freq, for re-applying
        bool times10 = false;
        float frequency = 30.0f;
        float decay = 1.0f;
        float attack = 0.0f; ///< seconds
        float fadeIn = 0.0f; ///< seconds
        float spikeStart = 1.0f;
        float normaliser = 1.0f;
        float spikeCoefficient = 1.0f;
        float harmonicLevel = 0.0f;
        float partialFactor = 1.0f;
        float slope = 1.0f;
        float width = 0.0f;
        std::int32_t spectrum = Kettle;
        float morphCoefficient = 0.0f;
        float pitchMultiple = 1.0f;
        float pitchCoefficient = 1.0f;
        float fm1Depth = 0.0f;
        float fm1Ratio = 1.0f;
        float fm1Shape = 0.0f;
        float fm1Factor = 1.0f;
        bool fm1Track = false;
        float fm2Depth = 0.0f;
        float fm2Ratio = 1.0f;
        float fm2Shape = 0.0f;
        float fm2Factor = 1.0f;
        bool fm2Track = false;
        bool fm2ToFm1 = false;
        float drive = 0.0f;
        float driveFactor = 1.0f;
        float hold = 0.0f;

        void set(std::int32_t field, float t, float sampleRate) noexcept;
        /** The base pitch of a normalised Freq in the range FreqX10 selects. */
        static float frequencyOf(float t, bool times10) noexcept;
    };

    /** The peaked wave: the shared wave cubed, entry by entry. */
    static const float* peakedTable() noexcept;

    void start(const Settings& settings, float pitch, float sampleRate) noexcept;
    /** Reduces the phases to their fractional parts. */
    void beginBlock() noexcept;
    /** One stereo pair (before the voice's level). */
    void next(float& left, float& right) noexcept;
    /** Moves to a cheaper form when partials or modulation have died away. */
    void endBlock() noexcept;

    std::int32_t getForm() const noexcept { return form; }
    /** The current pitch in cycles per sample. */
    float getCurrentIncrement() const noexcept { return current; }

private:
    static constexpr std::int32_t numPartials = 5;

    Settings s;
    float rate = 44100.0f;
    std::int32_t form = 5;
    float base = 0.0f;    ///< cycles per sample
    float current = 0.0f; ///< cycles per sample, falling to base
    float fundamentalPhase = 0.75f;
    float leftPhase[numPartials] = {};
    float rightPhase[numPartials] = {};
    float partialLevel[numPartials] = {};
    float partialFactor = 1.0f;
    float spike = 1.0f;
    float morph = 0.0f;
    float time = 0.0f;
    float fm1Phase = 0.0f;
    float fm2Phase = 0.0f;
    float fm1Amount = 0.0f;
    float fm2Amount = 0.0f;
    float fm1Factor = 1.0f;
    float fm2Factor = 1.0f;
    float noiseState = 0.0f;
    float noiseCoefficient = 0.0f;
    float drive = 0.0f;
    float driveFactor = 1.0f;
    float fade = 1.0f;
    float fadeStep = 0.0f;
    float outputLevel = 0.0f;
};

} // namespace Fenn::Q7M
