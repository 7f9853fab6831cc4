#pragma once

#include <cstdint>

#include "dsplib/instruments/drumsynth/DrumContent.h"

namespace Fenn::Q7M {

/**
    The drum voice's kick: a sine-like oscillator sweeping from a start pitch down to
    its body pitch with a power-law speed, the pitch shaken by the 100 Hz noise band
    (rumble), a saturator, second and third harmonics, an attack and punch shaping by
    the momentary pitch and a blend from the raw start. The voice applies its level,
    hold and decay. Settings come from the instrument's parameters (the K block); the
    state is part of the voice record. Audio thread only, nothing allocates.
*/
class DrumKick
{
public:
    /** The parameters of the block, in order from its switch. */
    enum Field : std::int32_t
    {
        On = 0,          ///< module on above 0.5
        Level,           ///< level t^2
        Hold,            ///< voice hold 0..0.5 s
        Decay,           ///< voice decay after the hold
        Click,           ///< start phase of the oscillators: 0.5 + 0.25 t cycles
        Freq,            ///< body pitch 30..80 Hz
        StartFreq,       ///< start pitch 80..14000 Hz (not transposed)
        PitchSpeed,      ///< how fast the pitch falls
        PitchSpeedTweak, ///< exponent of the fall, t^2 + 1
        Attack,          ///< level of the attack above 375 Hz
        Punch,           ///< level of the punch between 100 and 750 Hz
        Rumble,          ///< depth of the noise on the pitch
        Dist,            ///< saturation drive
        DistType,        ///< alternative saturation curve
        Harm,            ///< second harmonic
        HarmTrack,       ///< harmonics follow the sweep
        HarmDecay,       ///< decay of the harmonics
        ClickNoizLev,    ///< (stored, no effect: the six click-noise values)
        ClickNoizStyle,
        ClickNoizFilt,
        ClickNoizDec,
        ClickNoizFiltDec,
        ClickNoizPitch,
        Harm05,       ///< third harmonic
        RumbleFadeIn, ///< fade-in of the rumble, 0..100 ms
        StartDec,     ///< blend from the raw start, 0..50 ms
        Reserved4,    ///< no effect
        Reserved5,    ///< no effect
        NumFields
    };

    /** The block's values as the module uses them. */
    struct Settings
    {
        float level = 0.0f;
        float hold = 0.0f;            ///< seconds
        float decay = 1.0f;           ///< per-sample factor after the hold
        float clickPhase = 0.5f;      ///< cycles
        float baseFrequency = 45.0f;  ///< Hz
        float startFrequency = 80.0f; ///< Hz
        float speedValue = 0.5f;      ///< the normalised PitchSpeed, for re-applying
        float speed = 0.0f;
        float exponent = 2.0f;
        float attackLevel = 0.0f;
        float punchLevel = 0.0f;
        float rumble = 0.0f;
        float drive = 0.0f;
        bool alternativeCurve = false;
        float harmonic2 = 0.0f;
        float harmonic3 = 0.0f;
        bool harmonicsTrack = false;
        float harmonicFactor = 1.0f;
        float rumbleFadeMs = 0.0f;
        float startBlendMs = 0.0f;

        /** Maps a normalised value of field; sampleRate for the per-sample factors. */
        void set(std::int32_t field, float t, float sampleRate) noexcept;
    };

    /** Starts a hit: pitch is the transposition factor of the body pitch. */
    void start(const Settings& settings, const DrumBand* rumbleBand, float pitch, float sampleRate) noexcept;

    /** Reduces the phases to their fractional parts (once per block). */
    void beginBlock() noexcept;

    /** One sample of the raw kick (the voice applies its level). */
    float next() noexcept;

    float getFrequency() const noexcept { return frequency; }
    float getTarget() const noexcept { return target; }
    float getStartBlend() const noexcept { return blend; }

    /** The speed of a pitch fall for the normalised speed value and the exponent. */
    static float speedFor(float value, float exponent, float sampleRate) noexcept;
    /** The saturator of both kicks' main oscillator with drive d. */
    static float saturate(float x, float drive, bool alternative) noexcept;

private:
    Settings s;
    float rate = 44100.0f;
    float frequency = 0.0f;
    float target = 0.0f;
    float phaseMain = 0.0f;
    float phase2 = 0.0f;
    float phase3 = 0.0f;
    DrumBandReader rumbleReader;
    float rumbleEnvelope = 1.0f;
    float rumbleFade = 1.0f;
    float rumbleFadeStep = 0.0f;
    float drive = 0.0f;
    float harmonic2 = 0.0f;
    float harmonic3 = 0.0f;
    float blend = 1.0f;
    float blendStep = 1.0f;
    bool punchLatched = false;
};

} // namespace Fenn::Q7M
