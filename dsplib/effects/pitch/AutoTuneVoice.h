#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>

#include "dsplib/effects/pitch/AutoTuneVoiceUser.h"
#include "dsplib/effects/pitch/PitchTrackRings.h"

namespace Fenn::Q7M {

/**
    Detects the period of a monophonic voice and resynthesises it at the frequency its
    user asks for, by looping one-period grains read from the user's rings and
    crossfading from grain to grain. Each grain step (about once a period) moves the
    read delay, finds the period on the quarter-rate ring (coarse to fine, with a check
    for octave errors), optionally refines it at the full rate, asks the user for the
    target, fills the next grain and sets the crossfade.

    setup allocates (when resizing); process does not. Runs on its owner's audio thread.
*/
class AutoTuneVoice
{
public:
    /** Consecutive confident periods before the voice counts as voiced. */
    static constexpr std::int32_t fullVoicing = 10;

    AutoTuneVoice() noexcept;
    ~AutoTuneVoice();

    AutoTuneVoice(const AutoTuneVoice&) = delete;
    AutoTuneVoice& operator=(const AutoTuneVoice&) = delete;

    /**
        With resize: grains of int(0.1 fs) + 2 samples and the search tables for the
        rate (reallocated when their sizes change); without: the grains are only
        cleared. Either way the voice restarts silent and unvoiced, its read delay at
        the range's base delay. vibratoPeriod: seconds per vibrato cycle (0: none).
    */
    void setup(bool resize, float sampleRate, float vibratoPeriod);

    /** Who is asked for targets, under which channel number, and the rings to read. */
    void attach(std::int32_t channel, AutoTuneVoiceUser* user, const PitchTrackRings* rings) noexcept;

    /** The voice range in Hz: base delay, search bounds. */
    void setRange(float lowHz, float highHz) noexcept;
    /** 0..4: "Unworried", "Default", "Selective", "Picky", "Blind". */
    void setDetection(std::int32_t index) noexcept;
    /** Formant preservation: grains keep their playback rate near 1 for moderate shifts. */
    void setFormantPreserve(bool on) noexcept { formant = on; }
    void setFormantFactor(float factor) noexcept { formantFactor = factor; }
    /** Full-rate refinement of the period. */
    void setFineSearch(bool on) noexcept { fineSearch = on; }
    /** Depth 0..1 of the read delay's slow wander (up to a tenth of a second). */
    void setDelayModulation(float depth) noexcept { modulationDepth = depth; }
    /** Vibrato 0..1: up to 4 % of the frequency. */
    void setVibratoDepth(float x) noexcept { vibratoDepth = 0.04f * x; }

    /** One output sample; the owner has pushed this sample into the rings first. */
    float process() noexcept;
    /** Samples process can still give before its next grain step, which reads the rings. */
    std::int32_t samplesBeforeStep() const noexcept { return countdown; }
    /**
        count (at most samplesBeforeStep()) samples of process into out, in one go: no
        grain step falls among them, so the rings need not be current.
    */
    void processRun(float* out, std::int32_t count) noexcept;

    bool isVoiced() const noexcept { return voicing == fullVoicing; }
    std::int32_t voicedCount() const noexcept { return voicing; }
    float readDelay() const noexcept { return delay; }
    float targetDelay() const noexcept { return target; }
    float baseDelay() const noexcept { return base; }
    /** The current grain's ratio and period length. */
    float currentRatio() const noexcept;
    std::int32_t currentPeriod() const noexcept;
    float currentMinimumLag() const noexcept { return currentMinimum; }
    float currentMaximumLag() const noexcept { return currentMaximum; }

private:
    struct Grain
    {
        std::int32_t length = 0;
        std::int32_t capacity = 0;
        float position = 0.0f;
        float ratio = 1.0f;
        float rate = 1.0f;
        float frequency = 0.0f;
        bool voiced = false;
        bool looped = false;
        std::unique_ptr<float[]> samples;
    };

    struct Detection
    {
        std::int32_t lag = 0;
        float confidence = 0.0f;
    };

    struct GrainCursor;

    void grainStep() noexcept;
    float readGrain(Grain& grain) noexcept;
    float interpolate(const Grain& grain, float position) const noexcept;
    float similarity(std::int32_t lag, std::int32_t hint) const noexcept;
    /** similarity of count (1..4) lags, into values. */
    void similarityLanes(const std::int32_t* lags, std::int32_t count, std::int32_t hint, float* values) const noexcept;
    /** similarity of the count lags first .. first + count - 1, into values. */
    void similarities(std::int32_t first, std::int32_t count, std::int32_t hint, float* values) const noexcept;
    std::int32_t similarityStride(std::int32_t lag) const noexcept;
    float similarityOf(float sum, float difference, std::int32_t terms, std::int32_t lag,
                       std::int32_t hint) const noexcept;
    /** results[k] = similarity(k, hint) for k = lowest, lowest + step, .. up to highest. */
    void coarseSimilarities(std::int32_t lowest, std::int32_t highest, std::int32_t step, std::int32_t hint) noexcept;
    Detection detect(std::int32_t hint) noexcept;
    std::int32_t refine(std::int32_t lag, std::int32_t hint) const noexcept;
    std::int32_t searchFullRate(std::int32_t lag) noexcept;
    float meanDifference(std::int32_t lag, std::int32_t start) const noexcept;
    /** meanDifference of the twelve lags first .. first + 11, into means. */
    void meanDifferences(std::int32_t first, std::int32_t start, float* means) const noexcept;
    float formantRate(float ratio) const noexcept;
    float fullRateAt(float delaySamples) const noexcept;
    /** samples[i] = fullRateAt(delay - i) for i < count. */
    void fillFromRing(float* samples, std::int32_t count) const noexcept;
    void resetVoice() noexcept;

    std::int32_t channel = 0;
    Grain grains[2];
    std::int32_t current = 0;
    AutoTuneVoiceUser* user = nullptr;
    const PitchTrackRings* rings = nullptr;
    float sampleRate = 44100.0f;
    std::unique_ptr<float[]> results; // coarse similarity per quarter-rate lag
    std::int32_t resultCount = 0;
    std::int32_t voicing = 0; // confident periods in a row, up to fullVoicing
    std::int32_t crossfadeSamples = 44;
    float base = 0.0f;
    float target = 0.0f;
    float delay = 0.0f;
    float modulationRange = 0.0f;
    float crossfadePosition = 1.0f;
    float crossfadeStep = 0.0f;
    std::int32_t countdown = 0;
    std::int32_t stepLength = 0;
    float scale = 1.0f;
    std::int32_t thresholds[5] = {};
    float lowThreshold = 0.7f;
    float highThreshold = 1.1f;
    float lowHz = 108.0f;
    float highHz = 600.0f;
    float maximumLag = 0.0f;
    float minimumLag = 0.0f;
    float currentMaximum = 0.0f;
    float currentMinimum = 0.0f;
    bool formant = false;
    float crossfadeFactor = 0.5f;
    float formantFactor = 1.0f;
    bool fineSearch = true;
    float vibratoPhase = 0.0f;
    float vibratoIncrement = 0.0f;
    float modulationDepth = 0.0f;
    float vibratoDepth = 0.0f;
};

inline float AutoTuneVoice::interpolate(const Grain& grain, float position) const noexcept
{
    const auto i = static_cast<std::int32_t>(position);
    const float u = position - static_cast<float>(i);
    const float* s = grain.samples.get();
    return s[i] * (1.0f - u) + s[i + 1] * u;
}

inline float AutoTuneVoice::readGrain(Grain& grain) noexcept
{
    if (grain.length <= 0)
        return 0.0f;
    float value = interpolate(grain, grain.position);
    const auto x = static_cast<float>(crossfadeSamples);
    if (grain.looped && grain.position < x)
    {
        // Just past the loop point the end of the period fades into its start.
        const float w = (x - grain.position) / x;
        value = w * interpolate(grain, static_cast<float>(grain.length) + grain.position) + (1.0f - w) * value;
    }
    grain.position += grain.rate;
    const auto length = static_cast<float>(grain.length);
    if (grain.position >= length)
    {
        grain.position = std::fmod(grain.position, length);
        grain.looped = true;
    }
    return value;
}

// Inline: owners call it for every voice and sample.
inline float AutoTuneVoice::process() noexcept
{
    assert(rings != nullptr && rings->full() != nullptr && grains[0].samples != nullptr);
    vibratoPhase += vibratoIncrement;
    if (vibratoPhase > 1.0f)
        vibratoPhase -= 1.0f;
    target = base + modulationRange * modulationDepth * vibratoPhase;

    if (countdown-- <= 0)
        grainStep();

    crossfadePosition += crossfadeStep;
    if (crossfadePosition >= 1.0f)
    {
        crossfadePosition = 1.0f;
        crossfadeStep = 0.0f;
        return readGrain(grains[current]);
    }
    const float now = readGrain(grains[current]);
    return now * crossfadePosition + readGrain(grains[1 - current]) * (1.0f - crossfadePosition);
}

} // namespace Fenn::Q7M
