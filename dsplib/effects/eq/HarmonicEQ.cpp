/*
 * Follows the pitch of the incoming sound and tunes an effect to it. Each frame goes into a stereo
 * history, and a mono mix goes through a low-pass and a decimator into a ring on which the
 * detector looks for a period. A confident result sets new targets for a period and a frequency,
 * which glide sample by sample. Comb mode uses the period as a delay into the history, and RingMod
 * mode uses the frequency to drive a carrier. setStreamInfo sizes all buffers and must run before
 * process.
 */
#include "dsplib/effects/eq/HarmonicEQ.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("EQ|Lowpass|Bandpass|Highpass|Comb|Ring Mod", -1);
const kxParameterTypeExp harmonicType("", "%.2f", 0.5f, 4.0f);

const kxParameterInfo harmonicParameters[HarmonicEQ::NumParameters] = {
    {"Mode", "Mode", &modeType, "", 0, 0, 0.0f, 0},
    {"Smoothing", "Smoothing", &kxParameterTypePercent::shared(), "", 1, 0, 0.5f, 0},
    {"Harmonic", "Harmonic", &harmonicType, "", 2, 0, 0.5f, 0},
    {"Gain", "Gain", &kxParameterTypePercent::shared(), "", 3, 0, 0.5f, 0},
};

constexpr int windowLength = 85;       // decimated samples the detector correlates
constexpr int minimumInterval = 43;    // decimated samples between detections at least
constexpr float trackerRate = 7200.0f; // the decimated rate, about
constexpr float lowestPitch = 95.0f;   // Hz: the longest lag searched
constexpr float startPitch = 1800.0f;  // Hz, until the first confident detection
constexpr float confident = 0.1f;

} // namespace

HarmonicEQ::HarmonicEQ(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(harmonicParameters, NumParameters, NumParameters);
}

bool HarmonicEQ::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);

    // The buffers are resized only when the rate changes their sizes, so that a reset
    // with an unchanged stream allocates nothing.
    frames = std::max(1, static_cast<int>(0.1f * sampleRate));
    // One frame more than the 0.1 s of history (4800 at 48 kHz): the spare holds a copy of frame 0
    // for the interpolation in process.
    history.resize(static_cast<std::size_t>(frames + 1) * 2);
    std::fill(history.begin(), history.end(), 0.0f);
    write = frames;

    factor = std::max(1, static_cast<int>(sampleRate / trackerRate));
    // The longest lag in decimated samples. At 48 kHz the factor is 6, so this is 48000 / (95 *
    // 6), cut to 84, and the ring length is 85 + 84 = 169.
    lags = std::max(4, static_cast<int>(sampleRate / (lowestPitch * static_cast<float>(factor))));
    ringLength = windowLength + lags;
    // Twice the length, because track writes each sample in two places; the detector can then read
    // a full stretch from any position without a wrap.
    ring.resize(static_cast<std::size_t>(ringLength) * 2);
    std::fill(ring.begin(), ring.end(), 0.0f);
    ringWrite = 0;
    if (detector.getWindowLength() != windowLength || detector.getMaxLag() != lags)
        detector.setup(windowLength, lags);
    // Both counters at 1 let the very first sample be stored and searched.
    decimationCountdown = 1;
    detectionCountdown = 1;
    antiAlias.reset();
    antiAlias.setCutoff(1.0 / factor);

    period.target = period.smoothed = sampleRate / startPitch;
    frequency.target = frequency.smoothed = 1.0f / period.target;
    phase = 0.0f;
    snapNext = true;
    reapplyParameters(NumParameters);
    return true;
}

void HarmonicEQ::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case Mode:
        mode = std::clamp(modeType.normalisedToIndex(value), static_cast<std::int32_t>(EQ),
                          static_cast<std::int32_t>(RingMod));
        break;
    // A one-pole coefficient from a rate of exp(8 - 12 * value) per second. The time constant runs
    // from about 0.3 ms at 0 through 135 ms at 0.5 to about 55 s at 1.
    case Smoothing: smoothing = 1.0f - std::exp(-std::exp(8.0f - 12.0f * value) / sampleRate); break;
    // The same curve as harmonicType, 0.5 to 4 with about 1.41 at the centre; change both together
    // or the display will disagree with the sound.
    case Harmonic: harmonic = 0.5f * std::pow(8.0f, value); break;
    case Gain: gain = value; break;
    default: break;
    }
}

void HarmonicEQ::track(float input) noexcept
{
    // The filter has to see every sample, although one in factor is kept.
    const float low = static_cast<float>(antiAlias.process(static_cast<double>(input)).low);
    if (--decimationCountdown > 0)
        return;
    decimationCountdown = factor;
    // Writing backwards puts the newest sample first in the stretch handed to the detector.
    if (--ringWrite < 0)
        ringWrite = ringLength - 1;
    ring[static_cast<std::size_t>(ringWrite)] = low;
    ring[static_cast<std::size_t>(ringWrite + ringLength)] = low;
    if (--detectionCountdown > 0)
        return;

    float confidence = 0.0f;
    const float lag = detector.detectPeriod(&ring[static_cast<std::size_t>(ringWrite)], 3, lags - 1, &confidence);
    int interval = 0;
    // Below this confidence the targets stay as they are, so the last good pitch is held.
    if (confidence > confident)
    {
        // Back to full-rate samples: a lag of 40 at factor 6 is 240 samples, or 200 Hz at 48 kHz.
        period.target = static_cast<float>(factor) * lag;
        frequency.target = 1.0f / period.target;
        // After silence the first pitch is taken at once, not glided to.
        if (snapNext)
        {
            period.smoothed = period.target;
            frequency.smoothed = frequency.target;
            snapNext = false;
        }
        // A lag of 60 waits 60 decimated samples; a lag of 20, or a failure with 0, waits the
        // minimum of 43.
        interval = static_cast<int>(lag);
    }
    // A failed detection is retried soon; a found one about a period later.
    detectionCountdown = std::max(interval, minimumInterval);
}

void HarmonicEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        snapNext = true;
        return;
    }
    assert(!history.empty() && !ring.empty());

    const auto [inL, inR, outL, outR] = io.stereo();
    // Maps gain 0..1 to -1..1: at 0.5 the comb adds nothing, and below that the delayed sound is
    // subtracted.
    const float depth = 2.0f * gain - 1.0f;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float l = inL[i];
        const float r = inR[i];
        // What the history and the tracker keep must stay finite: a broken sample would
        // ring in the anti-alias filter for good.
        const float keptL = finiteOrZero(l);
        const float keptR = finiteOrZero(r);
        if (--write < 0)
        {
            // Before the wrap, frame 0 is copied behind the last frame, where the interpolation
            // looks for the older neighbour of frame frames - 1.
            history[static_cast<std::size_t>(frames) * 2] = history[0];
            history[static_cast<std::size_t>(frames) * 2 + 1] = history[1];
            write = frames - 1;
        }
        history[static_cast<std::size_t>(write) * 2] = keptL;
        history[static_cast<std::size_t>(write) * 2 + 1] = keptR;

        // The unequal weights keep a signal with opposite channels from cancelling: 0.2 of it
        // still reaches the tracker.
        track(keptL + 0.8f * keptR + 1e-8f);
        // Period and frequency glide separately, so midway they are not exact reciprocals of each
        // other.
        period.smoothed += (period.target - period.smoothed) * smoothing;
        frequency.smoothed += (frequency.target - frequency.smoothed) * smoothing;

        if (mode == Comb)
        {
            // A period of 240 with harmonic 2 gives a delay of 120 samples. The clamp keeps the
            // read inside the history, so one subtraction is enough to wrap the index below.
            const float d = std::clamp(period.smoothed / harmonic, 0.0f, static_cast<float>(frames - 1));
            const int whole = static_cast<int>(d);
            const float fraction = d - static_cast<float>(whole);
            int at = write + whole;
            if (at >= frames)
                at -= frames;
            const float* newer = &history[static_cast<std::size_t>(at) * 2];
            const float* older = newer + 2;
            outL[i] = l + depth * (newer[0] + (older[0] - newer[0]) * fraction);
            outR[i] = r + depth * (newer[1] + (older[1] - newer[1]) * fraction);
        }
        else if (mode == RingMod)
        {
            // The phase spans -1..1, two units per cycle, hence the factor 2.
            phase += 2.0f * harmonic * frequency.smoothed;
            if (phase > 1.0f)
                phase -= 2.0f;
            // A parabolic sine at the harmonic of the fundamental.
            const float carrier = 4.0f * phase * (1.0f - std::abs(phase));
            // Gain fades from the dry signal at 0 to the carrier alone as the multiplier at 1.
            const float g = 1.0f + gain * (carrier - 1.0f);
            outL[i] = l * g;
            outR[i] = r * g;
        }
        else
        {
            outL[i] = l;
            outR[i] = r;
        }
    }
}

} // namespace Fenn::Q7M
