#pragma once

#include <cstdint>

namespace Fenn::Q7M {
class Sample;
}

namespace Fenn::Q7M::Granular {

/**
    The grain cloud of one granular voice: up to 127 grains at once in a fixed 128-slot
    array, each reading a short stretch of the sample at a pitch-dependent speed, shaped by
    the instrument's 1024-point window and panned at random. New grains start at the
    interval the settings give ("Classic"), or a single grain restarts itself back to back
    ("Oscillator"). The scheduler holds a reference to the sample it started with, so a
    sample replaced meanwhile stays valid until the voice lets go of it.

    Threads: the rendering thread of its voice; setSample's release never frees (the
    instrument keeps a reference until no voice holds the sample).
*/
class GrainScheduler
{
public:
    static constexpr std::int32_t numSlots = 128;
    static constexpr std::int32_t windowSize = 1024;

    /** One sounding grain. */
    struct Grain
    {
        float windowPosition = 0.0f; ///< 0..1024 in the window table
        float windowStep = 0.0f;     ///< window advance per output sample
        float readPosition = 0.0f;   ///< frames into the sample
        float increment = 0.0f;      ///< frames per output sample, negative backwards; -64..64
        float gainLeft = 0.0f;       ///< pan gain times level
        float gainRight = 0.0f;
        std::int32_t remaining = 0; ///< output samples left (Classic)
        bool oscillatorMode = false;
    };

    /** What a grain start reads of its voice and instrument (modulated values held to 0..1). */
    struct Settings
    {
        float start = 0.0f;      ///< P(PositionStart)
        float end = 1.0f;        ///< P(PositionEnd)
        float position = 0.1f;   ///< the voice's smoothed Grain Position
        float spread = 0.1f;     ///< P(GrainSpread)
        float skew = 0.5f;       ///< Grain Spread Skew plus its offset, not held
        float slope = 0.5f;      ///< P(GrainSpreadSlope)
        float stereo = 0.5f;     ///< P(GrainStereoSpread)
        float reverse = 0.0f;    ///< P(ReverseProbability)
        float transpose = 0.5f;  ///< P(GrainTranspose)
        float tune = 0.5f;       ///< Grain Tune plus its offset, not held
        float level = 1.0f;      ///< P(GrainLevel) times the instrument's sample gain
        float length = 0.75f;    ///< P(GrainLength)
        float interval = 0.5f;   ///< P(GrainInterval)
        bool sync = false;       ///< Grain Sync on
        bool oscillator = false; ///< playback mode "Oscillator"
        float semitones = 0.0f;  ///< note + sample transpose - base note + sample fine tune
        float glideRatio = 1.0f;
        float sampleRate = 44100.0f; ///< the stream's
        double samplesPerBeat = 22050.0;
    };

    /** Holds sample (a new reference; absent plays nothing) and lets go of the previous one. */
    void setSample(Sample* sample) noexcept;
    const Sample* getSample() const noexcept { return sample; }

    /** A note starts: one grain, or with steadyState a cloud as if it had been running. */
    void start(const Settings& settings, bool steadyState) noexcept;

    /** Adds n samples of the cloud to left and right (nothing without a sample). */
    void render(float* left, float* right, std::int32_t n, const Settings& settings, const float* window) noexcept;

    /** Starts a grain in g; answers the samples until the next grain (-1: none in Oscillator mode). */
    std::int32_t startGrain(Grain& g, const Settings& settings) noexcept;

    float rate = 1.0f;      ///< the instrument's bend ratio, copied every control tick
    std::int32_t count = 0; ///< active grains, slots 0..count - 1
    std::int32_t samplesToNextGrain = -1;
    Grain grains[numSlots];

private:
    bool renderGrain(Grain& g, float* left, float* right, std::int32_t m, const Settings& settings,
                     const float* window) noexcept;
    float incrementFor(const Settings& settings) const noexcept;

    Sample* sample = nullptr;
};

} // namespace Fenn::Q7M::Granular
