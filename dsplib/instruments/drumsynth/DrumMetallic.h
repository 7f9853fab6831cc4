#pragma once

#include <cstdint>

#include "dsplib/instruments/drumsynth/DrumContent.h"
#include "dsplib/instruments/drumsynth/DrumLadderFilter.h"

namespace Fenn::Q7M {

/**
    The drum voice's metallic module (cowbells, rims, metal): three oscillators of the
    shared wave at a base pitch and two ratios, each with its level and decay, their
    pitch shaken by the 100 Hz noise band, a short attack, a flam delay of the first,
    a hard clip low-passed at twice the sample rate, a high-pass and a fade-in. A mono
    source; the voice gives it a linear envelope that moves while it sounds.
    Audio thread only.
*/
class DrumMetallic
{
public:
    /** The parameters of the block, in order from its switch. */
    enum Field : std::int32_t
    {
        On = 0, ///< module on above 0.5
        Freq1,  ///< base pitch 100..4000 Hz
        Freq2,  ///< second oscillator, 1..20 times the base
        Freq3,  ///< third oscillator, 1..20 times the base
        Att,    ///< attack 0..1 ms
        Lev1,   ///< oscillator levels t^2
        Lev2,
        Lev3,
        Dec1, ///< oscillator decays
        Dec2,
        Dec3,
        Clip,      ///< drive into the clip
        LP,        ///< low-pass after the clip
        LinDec,    ///< length of the voice's linear envelope
        HP,        ///< high-pass
        Noise,     ///< noise on the pitch
        FadeIn,    ///< fade-in 0..50 ms
        Flam,      ///< delay of the first oscillator 0..50 ms
        Freq05,    ///< all pitches an octave down
        Reserved5, ///< no effect
        Reserved6,
        Reserved7,
        NumFields
    };

    /** The block's values as the module uses them. */
    struct Settings
    {
        float frequency1 = 100.0f;
        float ratio2 = 1.0f;
        float ratio3 = 1.0f;
        float attack = 0.0f; ///< seconds
        float level[3] = {};
        float factor[3] = {1.0f, 1.0f, 1.0f};
        float drive = 1.0f;
        float lowPass = 0.0f;
        float envelopeStep = 0.0f; ///< the voice envelope's step per sample (negative)
        float highPass = 0.0f;
        float noiseDepth = 0.0f;
        float fadeStep = 1.0f;
        float flam = 0.0f; ///< seconds
        float multiplier = 1.0f;

        void set(std::int32_t field, float t, float sampleRate) noexcept;
    };

    void start(const Settings& settings, const DrumBand* rumbleBand, float pitch, float sampleRate) noexcept;
    void beginBlock() noexcept;
    /** One sample of the source (before the voice's level and envelope). */
    float next() noexcept;
    /** Both oscillator groups are past their attack: the voice's envelope moves. */
    bool isStepping() const noexcept { return stepping; }
    /** The oscillators' increments in cycles per sample. */
    float getIncrement(std::int32_t i) const noexcept { return increment[i]; }

private:
    Settings s;
    float rate = 44100.0f;
    float invRate = 1.0f / 44100.0f;
    float phase[3] = {};
    float increment[3] = {};
    float envelope[3] = {};
    float time1 = 0.0f;
    float time2 = 0.0f;
    DrumBandReader rumble;
    float previous = 0.0f;
    float fade = 0.0f;
    bool stepping = false;
    DrumLadderFilter lowPass;
    DrumLadderFilter highPass;
};

} // namespace Fenn::Q7M
