#pragma once

#include <cstdint>

#include "dspblocks/random/SimpleRandom.h"
#include "dsplib/instruments/drumsynth/DrumContent.h"
#include "dsplib/instruments/drumsynth/DrumLadderFilter.h"

namespace Fenn::Q7M {

/**
    One of the drum voice's two noise sources (snares, claps, hats, cymbals): a set of
    twelve recorded noise bands from narrow to wide, read crossfaded at a band position
    that can sweep, through a grain envelope (the bursts of a clap), up to three ladder
    filters in one of six arrangements, a gain limit that lowers itself when the
    source is loud, a fade-in or a spike and the level. The voice applies its level,
    hold and decay. Audio thread only.
*/
class DrumNoiseBand
{
public:
    /** The parameters of a block, in order from its switch. */
    enum Field : std::int32_t
    {
        On = 0,             ///< module on above 0.5
        Level,              ///< level 0.5 t^2
        Width,              ///< stereo width (below 0.01 mono)
        Hold,               ///< voice hold 0..0.5 s
        Decay,              ///< voice decay after the hold
        Release,            ///< no audible effect
        MidFreq,            ///< centre of the filters
        BandWidth,          ///< spread of the filters; band-pass mix
        FilterReso,         ///< filter resonance
        FilterDecay,        ///< speed of the filter envelope
        FilterEnvDepth,     ///< depth of the filter envelope
        GrainSmooth,        ///< smoothing of the grain envelope
        GrainDecay,         ///< decay of each grain
        GrainSpeed,         ///< grain rate 2..1000 Hz
        GrainSpeedVari,     ///< random variation of the grain rate
        GrainSpeedEnvDepth, ///< rate envelope depth; the grain count in "Count" mode (1..10)
        GrainSpeedDecay,    ///< rate envelope speed; the growth of the grain decay
        Density,            ///< band position: 0 narrowest, 1 widest
        DensityEnvDepth,    ///< band position sweep
        DensityDecay,       ///< speed of that sweep
        Tune,               ///< playback rate 0.25..4
        AntiBoost,          ///< starting gain limit
        Unused,             ///< no effect
        Spike,              ///< below 0.5 a spike, above a fade-in
        SpikeLen,           ///< speed of the spike
        Spektrum,           ///< band set "Noise|OH909|RD909|4|5|6"
        Start,              ///< start offset 0..200 ms
        Bandpass,           ///< filter arrangement
        TweakVol,           ///< level trim 4 t^2
        GrainMode,          ///< "Count|Env-Rand|Env"
        NumFields
    };

    /** The grain modes. */
    enum GrainMode : std::int32_t
    {
        Count = 0,          ///< a fixed number of grains
        EnvelopeRandom = 1, ///< endless grains, a new random sequence every hit
        EnvelopeGrains = 2, ///< endless grains, the same sequence every hit
    };

    /** The filter arrangements of the Bandpass menu. */
    enum Arrangement : std::int32_t
    {
        LowHighResonantLow = 0,  ///< "24LH R:L"
        LowHighResonantHigh = 1, ///< "24LH R:H"
        OnePoleLowHigh = 2,      ///< "6L24H R:H"
        Clap = 3,                ///< "CLAP MD"
        TwoBandPass = 4,         ///< "2BP Mix"
        BandPassMix = 5,         ///< "BP Mix"
    };

    /** The block's values as the module uses them. */
    struct Settings
    {
        float level = 0.0f;
        float width = 1.0f;
        float hold = 0.0f;
        float decay = 1.0f;
        float centre = 0.6f;
        float spread = 0.8f;    ///< K
        float clapFirst = 0.9f; ///< J
        float bandPassMix = 1.0f;
        float resonance = 0.0f;
        float envelopeSpeed = 0.4f;
        float envelopeDepth = 0.0f;
        float grainSmoothing = 1.0f;
        float grainDecayValue = 0.5f;
        float grainSpeed = 1000.0f;
        float grainVariation = 0.5f;
        float rateEnvelopeDepth = 0.0f;
        std::int32_t grainCount = 1;
        float rateEnvelopeCoefficient = 1.0f;
        float grainGrowth = 0.15f;
        float densityBase = 1.0f;
        float densityEnvelope = 0.0f;
        float bandEnvelopeFactor = 1.0f;
        float rateFactor = 1.0f;
        float startGain = 600.0f;
        float spikeValue = 0.5f; ///< the normalised Spike, for re-applying
        float spikeLengthValue = 0.5f;
        float spikeStart = 1.0f;
        float normaliser = 1.0f;
        float fadeInMs = 0.0f;
        float spikeCoefficient = 1.0f;
        std::int32_t bandSet = 0;
        float startMs = 0.0f;
        std::int32_t arrangement = LowHighResonantLow;
        float trim = 1.0f;
        std::int32_t grainMode = EnvelopeRandom;

        void set(std::int32_t field, float t, float sampleRate) noexcept;
    };

    /** Starts a hit reading band set settings.bandSet of content (which must be loaded). */
    void start(const Settings& settings, const DrumNoiseContent& content, float sampleRate) noexcept;
    /** One stereo pair (before the voice's level). */
    void next(float& left, float& right) noexcept;
    /** The grains are over and the envelope has died: the voice may silence the module. */
    bool isFinished() const noexcept { return grainsFinished && level < 1e-6f; }

    float getGainLimit() const noexcept { return gainLimit; }

private:
    enum class Source
    {
        MonoFull,
        MonoCrossfade,
        StereoFull,
        StereoCrossfade,
    };

    void readSource(float& left, float& right) noexcept;
    void startGrain() noexcept;
    float randomRate() noexcept;

    Settings s;
    float rate = 44100.0f;
    const DrumBand* bands = nullptr;
    Source source = Source::StereoFull;
    DrumBandReader reader; ///< the position, on the widest band
    float bandEnvelope = 0.0f;
    float bandPosition = 1.0f;
    float level = 1.0f;
    float smoothed = 0.0f;
    float grainDecay = 0.0f;
    float grainValue = 0.5f;
    float accumulator = 0.0f;
    float grainRate = 0.0f;
    float speedMultiplier = 1.0f;
    std::int32_t grainCounter = 1;
    bool grainsFinished = false;
    SimpleRandom random;
    DrumLadderFilter filters[3];
    std::int32_t coefficientCounter = 0;
    float gainLimit = 600.0f;
    float outputLevel = 0.0f;
    float spike = 1.0f;
    float fade = 1.0f;
    float fadeStep = 1.0f;
};

} // namespace Fenn::Q7M
