#pragma once

#include <cstdint>

#include "dspblocks/filters/StereoBiquad.h"
#include "dsplib/instruments/drumsynth/DrumContent.h"
#include "dsplib/instruments/drumsynth/DrumLadderFilter.h"

namespace Fenn::Q7M {

/**
    One of the drum voice's three sample players: a cymbal or metal recording of the
    noise content, tuned, narrowed or widened, faded in, with a spike, then either two
    resonant ladder high-passes or the "Swing" path (a rectifying saturator into a
    low-pass and two high-passes), and optionally a linear decay. The voice hands in
    its level; the module includes it. Audio thread only.
*/
class DrumSampleModule
{
public:
    /** The parameters of a block, in order from its switch. */
    enum Field : std::int32_t
    {
        On = 0,     ///< module on above 0.5
        Sample,     ///< which recording (entries from 6 on play the last)
        Tune,       ///< playback rate 0.5..2
        Level,      ///< level 16 t^2
        FadeIn,     ///< fade-in 0.1..500 ms
        Spike,      ///< a louder start that settles (output normalised)
        SpikeDec,   ///< how fast the spike settles
        Hold,       ///< voice hold 0..0.5 s
        Decay,      ///< voice decay after the hold; the linear decay's length
        HoldDecay,  ///< voice decay during the hold and the fade-in
        Release,    ///< knee of the "Swing" saturator
        Width,      ///< stereo width (below 0.01 the left channel on both)
        FilterFreq, ///< high-pass cutoff
        FilterReso, ///< high-pass resonance
        LevelTweak, ///< level trim 4 t^2
        Clip,       ///< "Normal|Clip|Swing"
        ClipLPFreq, ///< "Swing" low-pass 5..15 kHz
        ClipLPMode, ///< "24|18|12|24db LIN-DEC"
        ClipLPReso, ///< "Swing" low-pass Q
        NumFields
    };

    /** Recordings that loop (the rest play once). */
    static constexpr std::int32_t loopingSamples = 5;
    /** The last recording: menu entries beyond it play it. */
    static constexpr std::int32_t lastSample = 6;

    /** The block's values as the module uses them. */
    struct Settings
    {
        std::int32_t sample = 0;
        float rateFactor = 1.0f;
        float levelValue = 0.0f;
        float fadeInMs = 0.1f;
        float spikeStart = 1.0f;
        float normaliser = 1.0f;
        float spikeCoefficient = 1.0f;
        float hold = 0.0f;
        float decay = 1.0f;
        float linearStep = 0.0f;
        float decay2 = 1.0f;
        float knee = 0.5f;
        float width = 1.0f;
        float ladderCutoff = 0.0f;
        float highPassFrequency = 0.0f;
        float ladderResonance = 0.0f;
        float highPassQ = 0.5f;
        float trim = 1.0f;
        bool swing = false;
        float lowPassFrequency = 5000.0f;
        std::int32_t lowPassMode = 1;
        bool linearDecay = false;
        float lowPassQ = 10.5f;

        void set(std::int32_t field, float t, float sampleRate) noexcept;
    };

    void start(const Settings& settings, const DrumNoiseContent& content, float sampleRate) noexcept;
    /** One stereo pair with the voice's level v applied. */
    void next(float v, float& left, float& right) noexcept;
    /** The fade-in is complete (the voice's decays wait for it). */
    bool isFadedIn() const noexcept { return fade == 1.0f; }

private:
    Settings s;
    float rate = 44100.0f;
    DrumBandReader reader;
    float fade = 0.0f;
    float fadeStep = 1.0f;
    float spike = 1.0f;
    float outputLevel = 0.0f;
    bool laddersRun = false;
    bool thirdStage = false;
    DrumLadderFilter ladders[2];
    StereoBiquad lowPass;
    StereoBiquad highPass;
    StereoBiquad firstOrder;
};

} // namespace Fenn::Q7M
