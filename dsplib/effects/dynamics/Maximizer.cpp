/*
 * Drives the input by a gain, writes it into two delay lines and multiplies the delayed signal by
 * a ceiling and by a limiting gain worked out from the undelayed one. processPiece does this in
 * passes: it fills the lines, in short mode scans them backwards for peaks, then computes gain and
 * output frame by frame. Requests made through setData and getData are left as atomic flags, which
 * applyRequests turns into parameter changes at the start of process or within setStreamInfo.
 * setStreamInfo must come first, since it allocates the lines and the scan buffer that process
 * relies on.
 */
#include "dsplib/effects/dynamics/Maximizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxObserver.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/BlockChunks.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"
#include "dsplib/effects/dynamics/GainComputer.h"
#include "dsplib/effects/kit/MeterQuery.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat maximizerThresholdType("%.1f", "dB", -40.0f, 0.0f);
const kxParameterTypeFloat ceilingType("%.1f", "dB FS", -20.0f, 0.0f);
const kxParameterTypeFloat inputGainType("%.1f", "dB", -12.0f, 36.0f);
const kxParameterTypeFloat limiterCeilingType("%.1f", "dB", -24.0f, 0.0f);
const kxParameterTypeSquared lookAheadType("%.1f", "ms", 0.0f, 20.0f);
const kxParameterTypeExp maximizerReleaseType("s", nullptr, 0.01f, 10.0f);
// The index itself becomes kneeOffset. Soft adds 1 to the level, so a peak of 3 gets a gain of 1 /
// (1 + 3) = 0.25 and leaves at 0.75; Hard gives 1 / 3 and leaves at 1, both before the ceiling.
const kxParameterTypeString maximizerKneeType("Hard|Soft", -1);
const kxParameterTypeExp lowMonoType("Hz", nullptr, 10.0f, 1000.0f);

const kxParameterInfo maximizerParameters[Maximizer::NumParameters] = {
    {"Threshold", "Threshold", &maximizerThresholdType, "", 0, 0, 0.5f, 0},
    {"Ceiling", "Ceiling", &ceilingType, "", 1, 0, 0.75f, 0},
    {"LookAhead", "LookAhead", &lookAheadType, "", 2, 0, 0.0f, 0},
    {"Release", "Release", &maximizerReleaseType, "", 3, 0, 0.5f, 0},
    {"Knee", "Knee", &maximizerKneeType, "", 4, 0, 0.0f, 2},
    {"LowMono", "LF Mono", &lowMonoType, "", 5, 0, 0.0f, 0},
};

// Threshold and Ceiling in limiter mode: the same entries with the limiter's ranges.
const kxParameterInfo limiterLevels[2] = {
    {"Threshold", "Threshold", &inputGainType, "", 0, 0, 0.5f, 0},
    {"Ceiling", "Ceiling", &limiterCeilingType, "", 1, 0, 0.75f, 0},
};

// The share of a scheduled reduction that is in force 1 .. 8 segments before the loud
// sample leaves the delay: an S-shaped attack.
constexpr float attackShape[8] = {0.0553936f, 0.1982507f, 0.3935861f, 0.6064140f, 0.8017492f, 0.9446064f, 1.0f, 1.0f};

constexpr float presetLookAhead = 0.35f;  // 20 ms x 0.35^2 = 2.45 ms
constexpr float limiterInputGain = 0.25f; // 0 dB
constexpr float limiterCeiling = 1.0f;    // 0 dB

} // namespace

Maximizer::Maximizer(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(maximizerParameters, NumParameters, NumParameters);
}

Maximizer::~Maximizer() = default;

bool Maximizer::hasDynamicDescriptor(std::int64_t index)
{
    return index == Threshold || index == Ceiling;
}

const kxParameterInfo* Maximizer::getParameterInfo(std::int64_t index)
{
    // Threshold and Ceiling must stay 0 and 1, as they index the two limiter entries directly.
    if ((index == Threshold || index == Ceiling) && isLimiterMode())
        return &limiterLevels[index];
    return kxDSP::getParameterInfo(index);
}

// The look-ahead in samples, rounded down to a multiple of 8 and never below 8, so that a segment
// is a whole number of at least 1. At 48 kHz x = 0.35 gives 117.6 samples, cut to 112. A negative,
// NaN or oversized product ends at 8 as well.
std::int32_t Maximizer::lookAheadFor(float x) const noexcept
{
    const float samples = 0.02f * sampleRate * x * x;
    const std::int32_t s = samples >= 0.0f && samples < 2147483647.0f ? static_cast<std::int32_t>(samples) : 0;
    return 8 * std::max(1, s / 8);
}

bool Maximizer::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key == kxFourCC("LAH5"))
    {
        if (presetTaken.exchange(true, std::memory_order_acq_rel))
            return false;
        presetPending.store(true, std::memory_order_release);
        return true;
    }
    if (key == kxFourCC("limt"))
    {
        if (limiterMode.exchange(true, std::memory_order_acq_rel))
            return false;
        limiterPending.store(true, std::memory_order_release);
        // The mode flag is already up here, so a listener that asks for the two descriptors during
        // the event gets the limiter's ranges.
        if (listener)
        {
            listener->dspEvent(this, kxEventDescriptorChanged, Threshold, nullptr, 0, 0.0f);
            listener->dspEvent(this, kxEventDescriptorChanged, Ceiling, nullptr, 0, 0.0f);
        }
        return true;
    }
    return false;
}

void* Maximizer::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("ltcy"))
    {
        // Asking for the latency is itself a request for the preset unless it was taken before, so
        // a query can change LookAhead.
        if (!presetTaken.exchange(true, std::memory_order_acq_rel))
            presetPending.store(true, std::memory_order_release);
        // While the preset waits for process, the latency is the one it will give.
        latencyAnswer = presetPending.load(std::memory_order_acquire)
                            ? lookAheadFor(presetLookAhead)
                            : currentLookAhead.load(std::memory_order_acquire);
        if (size)
            *size = sizeof(latencyAnswer);
        return &latencyAnswer;
    }
    return MeterQuery(key, meterValue)
        .peaks(peaks)
        .on(kxFourCC("iRMt"), [&] { return inputWindow.read(); })
        .on(kxFourCC("RMmt"), [&] { return outputWindow.read(); })
        .on(kxFourCC("rmet"), [&] { return meter.read(); })
        .answer(size);
}

// Each flag falls only after its parameters are set, so a latency query in between still answers
// with the preset's value.
void Maximizer::applyRequests() noexcept
{
    if (limiterPending.load(std::memory_order_acquire))
    {
        setParameter(Threshold, limiterInputGain);
        setParameter(Ceiling, limiterCeiling);
        limiterPending.store(false, std::memory_order_release);
    }
    if (presetPending.load(std::memory_order_acquire))
    {
        setParameter(LookAhead, presetLookAhead);
        presetPending.store(false, std::memory_order_release);
    }
}

bool Maximizer::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const std::int32_t blockSize = streamInfo ? std::max(streamInfo->blockSize, 1) : 1;
    writeIndex = 0;
    const float span = 0.022f * sampleRate;
    // The 22 ms cover the longest look-ahead of 20 ms, and the extra block is needed because
    // processPiece writes a whole piece before it reads the delayed frames. At 48 kHz with blocks
    // of 512 that is about 1056 + 512 frames.
    const std::int32_t length = (span > 0.0f && span < 1e9f ? static_cast<std::int32_t>(span) : 0) + blockSize;
    if (length != lineLength)
    {
        lineLeft = std::make_unique<float[]>(static_cast<std::size_t>(length));
        lineRight = std::make_unique<float[]>(static_cast<std::size_t>(length));
        lineLength = length;
    }
    std::fill_n(lineLeft.get(), lineLength, 0.0f);
    std::fill_n(lineRight.get(), lineLength, 0.0f);
    if (blockSize != scanLength)
    {
        scanEnvelope = std::make_unique<float[]>(static_cast<std::size_t>(blockSize));
        scanLength = blockSize;
    }

    const float window = 0.7f * sampleRate;
    const std::int32_t windowLength = window >= 1.0f && window < 2147483647.0f ? static_cast<std::int32_t>(window) : 1;
    inputWindow.setLength(windowLength);
    outputWindow.setLength(windowLength);
    // The RMS meters look back 0.7 s: keep processing that long into silence.
    tailLength = windowLength;

    segmentCounter = 0;
    gain = rampTarget = 1.0f;
    rampIncrement = 0.0f;
    segmentPeak = previousMid = tapFraction = 0.0f;
    // Scaling by the sample rate keeps the decay the same in time, with a time constant of about
    // 0.22 ms; at 48 kHz the scan loses roughly 8.9 % per frame.
    shortDecay = 1.0f - std::exp(-4447.065f / sampleRate);
    monoState1 = monoState2 = 0.0f;
    std::fill(std::begin(reductions), std::end(reductions), 0.0f);

    applyRequests();
    reapplyParameters(NumParameters);
    inputGain.jump();
    ceiling.jump();
    activeRelease = releaseCoefficient;
    // Frames are stored downwards from index 0, so the frame that is lookAhead frames old lies
    // that many places higher; the modulo covers a line shorter than that.
    tapOld = tapNew = lookAhead % lineLength;
    peaks.clear();
    meter.held = 1.0f;
    return true;
}

void Maximizer::updateLevels() noexcept
{
    const float x0 = getParameter(Threshold);
    const float x1 = getParameter(Ceiling);
    if (isLimiterMode())
    {
        inputGain.target = std::pow(10.0f, inputGainType.normalisedToValue(x0) / 20.0f);
        ceiling.target = std::pow(10.0f, (limiterCeilingType.normalisedToValue(x1) - 0.1f) / 20.0f);
    }
    else
    {
        // The threshold is driven to full scale; the ceiling sits just under it.
        inputGain.target = std::exp(4.60517f * (1.0f - x0));
        ceiling.target = 0.99f * std::exp(-2.3026f * (1.0f - x1));
    }
}

void Maximizer::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Threshold:
    case Ceiling: updateLevels(); break;
    case LookAhead:
        shortMode = x < 0.1f;
        lookAhead = lookAheadFor(x);
        segmentLength = lookAhead / 8;
        currentLookAhead.store(lookAhead, std::memory_order_release);
        break;
    case Release: releaseCoefficient = exponentialTimeCoefficient(4.5f - 4.5f * x, sampleRate); break;
    case Knee: kneeOffset = static_cast<float>(maximizerKneeType.normalisedToIndex(x)); break;
    case LowMono:
        monoCoefficient = onePoleCoefficient((x < 0.01f ? 1.0f : lowMonoType.normalisedToValue(x)) / sampleRate);
        break;
    default: break;
    }
}

// Takes one undelayed frame and moves the gain by one step. Peaks are gathered per segment, an
// eighth of the look-ahead, and rampTarget runs in a straight line to the reduction due at the end
// of the next segment.
float Maximizer::longModeGain(float left, float right) noexcept
{
    const float mid = left + right;
    if (previousMid * mid < 0.0f)
        activeRelease = releaseCoefficient;
    previousMid = mid;
    segmentPeak = std::max({segmentPeak, std::abs(left), std::abs(right)});

    // A shorter look-ahead can bring segmentLength below a count already running, which the >=
    // still catches.
    if (++segmentCounter >= segmentLength)
    {
        // The reduction this segment needs is scheduled over the next eight segments,
        // each step a share of it, so it is complete when the loud sample leaves the delay.
        const float x = segmentPeak + kneeOffset;
        segmentPeak = 0.0f;
        const float change = GainComputer::limitTo(1.0f, x) - 1.0f;
        // Ascending order shifts the schedule one step in place, as entry i + 1 is read before it
        // is overwritten. The minimum keeps the stronger reduction. A peak of 2 with the hard knee
        // gives change = -0.5: entry 0 becomes -0.028 and entry 3 -0.303, unless an earlier peak
        // asked for more.
        for (int i = 0; i < 7; ++i)
            reductions[i] = std::min(attackShape[i] * change, reductions[i + 1]);
        reductions[7] = change;
        rampIncrement = (1.0f + reductions[0] - rampTarget) / static_cast<float>(segmentLength);
        meter.hearLowest(gain);
        segmentCounter = 0;
    }

    rampTarget += rampIncrement;
    if (GainComputer::fallTo(gain, rampTarget))
    {
        // Held down until the signal crosses zero, where a rising gain cannot click.
        activeRelease = 0.0f;
    }
    else
    {
        gain += (rampTarget - gain) * activeRelease;
    }
    return gain;
}

// n must not exceed scanLength. All input is read into the lines before any output is written, so
// input and output buffers may be the same.
void Maximizer::processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n) noexcept
{
    const bool limiter = isLimiterMode();
    const std::int32_t blockStart = writeIndex;
    inputGain.startBlock(smoothingStep);
    ceiling.startBlock(smoothingStep);

    for (std::int32_t i = 0; i < n; ++i)
    {
        inputGain.advance();
        const float g = inputGain.current;
        float l = inL[i];
        float r = inR[i];
        if (limiter)
        {
            l *= g;
            r *= g;
        }
        peaks.hearInput(l, r);
        inputWindow.add((l + r) * 0.5f);

        // A broken sample (NaN, infinity) would stay in the gain schedule for good.
        const float a = finiteOrZero(limiter ? l : g * l);
        const float b = finiteOrZero(limiter ? r : g * r);
        // The two states follow the low part of the side signal, and h is what remains above the
        // corner. With h near 0 both channels become a + b, so the lows turn mono; with h = a - b
        // they become 2a and 2b, which limiter mode halves again. The 1e-8 keeps the states out of
        // denormal numbers.
        const float side = a - b + 1e-8f;
        monoState1 += (side - monoState1) * monoCoefficient;
        const float h = (a - b) - (monoState1 + monoState2);
        monoState2 += monoCoefficient * h;
        float left = (a + b) + h;
        float right = (a + b) - h;
        if (limiter)
        {
            left *= 0.5f;
            right *= 0.5f;
        }
        writeIndex = down(writeIndex);
        lineLeft[writeIndex] = left;
        lineRight[writeIndex] = right;
    }

    if (shortMode)
    {
        // Every frame's decaying maximum of the frames after it in this block.
        float e = 0.0f;
        // The scan starts at the newest frame and walks to older ones. At 48 kHz a peak of 2
        // counts as 1.82 for the frame before it and 1.66 for the one before that, so the gain
        // begins to fall ahead of the peak.
        std::int32_t position = writeIndex;
        for (std::int32_t i = n - 1; i >= 0; --i)
        {
            e = std::max({std::abs(lineLeft[position]), std::abs(lineRight[position]), e + (1e-8f - e) * shortDecay});
            scanEnvelope[i] = e;
            position = ahead(position, 1);
        }
    }

    std::int32_t position = blockStart;
    for (std::int32_t i = 0; i < n; ++i)
    {
        position = down(position);
        tapOld = down(tapOld);
        tapNew = down(tapNew);
        if (shortMode)
        {
            const float level = scanEnvelope[i] + kneeOffset;
            const float target = GainComputer::limitTo(1.0f, level);
            if (GainComputer::fallTo(gain, target))
            {
                activeRelease = releaseCoefficient;
            }
            else
            {
                gain += (target - gain) * activeRelease;
            }
            meter.hearLowest(gain);
        }
        else
        {
            longModeGain(lineLeft[position], lineRight[position]);
        }

        ceiling.advance();
        const float g = ceiling.current * gain;
        const float left = (lineLeft[tapOld] + (lineLeft[tapNew] - lineLeft[tapOld]) * tapFraction) * g;
        const float right = (lineRight[tapOld] + (lineRight[tapNew] - lineRight[tapOld]) * tapFraction) * g;
        outL[i] = left;
        outR[i] = right;
        peaks.hearOutput(left, right);
        outputWindow.add((left + right) * 0.5f);

        // A new look-ahead glides in over 1000 samples: the taps cross-fade.
        tapFraction += 0.001f;
        // With an unchanged look-ahead both taps coincide and the fade has no effect. A change
        // waits for the running fade to end, then takes a full one.
        if (tapFraction >= 1.0f)
        {
            tapFraction -= 1.0f;
            tapOld = tapNew;
            tapNew = ahead(position, lookAhead);
        }
    }
}

void Maximizer::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(lineLength > 0 && "processed before setStreamInfo");
    if (lineLength == 0)
        return;
    // Requests are taken before the silence test, so they also go through while the input is
    // silent.
    applyRequests();
    if (!updateSilenceTail(flags, numSamples))
    {
        inputGain.jump();
        ceiling.jump();
        activeRelease = releaseCoefficient;
        meter.held = 1.0f;
        rampTarget = 1.0f;
        rampIncrement = 0.0f;
        inputWindow.clear();
        outputWindow.clear();
        peaks.clear();
        return;
    }

    // The lines and the scan hold one block beyond the look-ahead: a longer call runs
    // in pieces.
    forEachPiece(numSamples, scanLength, [&](std::int64_t first, std::int32_t count) {
        // Indices, filter states and meters live in members, so each piece goes on where the last
        // one ended.
        processPiece(io.in(0) + first, io.in(1) + first, io.out(0) + first, io.out(1) + first, count);
    });
}

} // namespace Fenn::Q7M
