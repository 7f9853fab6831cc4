#include "dsplib/effects/pitch/PitchShifter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat pitchShifterShiftType("%.1f", "", -24.0f, 24.0f);
const kxParameterTypeString modeType("Vocal|Bass|Beats|Chords|Textures", -1);
using EffectParameterTypes::percentType;

const kxParameterInfo shifterParameters[PitchShifter::NumParameters] = {
    {"Shift", "Shift", &pitchShifterShiftType, nullptr, 0, 0, 0.5f, 0},
    {"Mode", "Mode", &modeType, nullptr, 1, 0, 0.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 2, 0, 1.0f, 0},
};

/** What a mode tunes: splice length, buffer length and period-detector corner. */
struct ModeSetting
{
    float grain;    // G = (grain x 0.019 + 0.001) x fs
    float seconds;  // D = int(seconds x fs)
    float detector; // c = (detector x 1225 + 175) / fs
    bool wide;      // splices jump at least three quarters of the buffer
};

constexpr ModeSetting modeSettings[PitchShifter::NumModes] = {
    {0.75f, 0.04f, 0.4f, false}, // Vocal: 15.25 ms splices, detector at 665 Hz
    {0.25f, 0.04f, 0.0f, false}, // Bass: 5.75 ms, 175 Hz
    {0.2f, 0.01f, 0.5f, false},  // Beats: 4.8 ms in a 10 ms buffer
    {1.0f, 0.08f, 0.5f, true},   // Chords
    {1.0f, 0.12f, 0.5f, true},   // Textures
    {1.0f, 0.12f, 0.0f, false},  // the reverb setting
};

// Guard entries past the buffer's D + 1: copies of entries 0 and 1 for the reads.
constexpr std::int32_t guardEntries = 2;

// std::fmod(x, period) for x > period > 0, the same exact remainder without the library
// call, which in the sample loop would send every value the loop holds to memory. The
// quotient has a few bits only, so the product and the difference are exact in double;
// a quotient rounded across a whole number is put right by one period.
inline float remainderOfPeriods(float x, float period) noexcept
{
    const double wide = period;
    double r = static_cast<double>(x) - std::floor(static_cast<double>(x) / wide) * wide;
    if (r < 0.0)
        r += wide;
    else if (r >= wide)
        r -= wide;
    return static_cast<float>(r);
}

constexpr float longestModeSeconds = [] {
    float longest = 0.0f;
    for (const ModeSetting& setting : modeSettings)
        longest = std::max(longest, setting.seconds);
    return longest;
}();

} // namespace

PitchShifter::PitchShifter(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(shifterParameters, NumParameters, NumParameters);
}

PitchShifter::~PitchShifter() = default;

bool PitchShifter::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key == reverbKey)
    {
        reverb_.store(true);
        requestedMode_.store(ReverbSetting);
        return true;
    }
    if (key == noReverbKey)
    {
        reverb_.store(false);
        return true;
    }
    return false;
}

void PitchShifter::setPitchRatio(float ratio) noexcept
{
    targetRatio_ = ratio - 1.0f;
}

void PitchShifter::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case Shift: targetRatio_ = std::exp(pitchShifterShiftType.normalisedToValue(value) * 0.057762265f) - 1.0f; break;
    case Mode:
        if (!reverb_.load())
            requestedMode_.store(modeType.normalisedToIndex(value));
        break;
    case Mix:
        // Equal loudness across the mix: 50 % gives dry 0.75 and wet 0.375.
        dry_.target = 1.0f - value * value;
        wet_.target = value - 0.5f * value * value;
        break;
    default: break;
    }
}

bool PitchShifter::setStreamInfo(kxStreamInfo* info)
{
    std::int32_t stage = stage_.load(std::memory_order_acquire);
    for (;;)
    {
        if (stage == Configuring || stage == Renewing)
        {
            // Idle is reconfiguring the buffers: it prepares them for this stream before
            // it hands them back, and process fades in from the fresh buffers then.
            pendingStream_.store(info, std::memory_order_relaxed);
            if (stage_.compare_exchange_weak(stage, Renewing, std::memory_order_acq_rel))
            {
                reapplyParameters(NumParameters);
                ratio_ = targetRatio_;
                wet_.settle();
                dry_.settle();
                return true;
            }
            continue;
        }
        // From a silent stage idle could start reconfiguring at any moment: take the buffers first.
        if (stage_.compare_exchange_weak(stage, Preparing, std::memory_order_acq_rel))
            break;
    }
    pendingStream_.store(nullptr, std::memory_order_relaxed);
    prepareStream(info);
    reapplyParameters(NumParameters);
    ratio_ = targetRatio_;
    wet_.settle();
    dry_.settle();
    countdown_.store(0);
    appliedMode_ = configuredMode_;
    fadeStep_ = 0.0f;
    fadeGain_ = 1.0f;
    stage_.store(Running, std::memory_order_release);
    return true;
}

void PitchShifter::prepareStream(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    writeIndex_ = 0;
    configure();
    fadeRate_ = 1.0f / (0.01f * sampleRate);
}

void PitchShifter::configure()
{
    const std::int32_t mode = std::clamp<std::int32_t>(requestedMode_.load(), Vocal, ReverbSetting);
    const ModeSetting& setting = modeSettings[mode];
    configuredMode_ = mode;
    grain_ = (setting.grain * 0.019f + 0.001f) * sampleRate;
    bufferLength_ = std::max<std::int32_t>(4, static_cast<std::int32_t>(setting.seconds * sampleRate));
    detector_ = (setting.detector * 1225.0f + 175.0f) * invSampleRate;
    wideSplice_ = setting.wide;

    // Room for the longest mode: a mode change never allocates, whichever thread configures.
    const std::int32_t capacity = static_cast<std::int32_t>(longestModeSeconds * sampleRate) + 1 + guardEntries;
    if (capacity != capacity_)
    {
        left_ = std::make_unique<float[]>(static_cast<std::size_t>(capacity));
        right_ = std::make_unique<float[]>(static_cast<std::size_t>(capacity));
        capacity_ = capacity;
    }
    const std::int32_t size = bufferLength_ + 1 + guardEntries;
    bufferSize_ = size;
    // A reused buffer is cleared whole: a splice reaches back further than the writes
    // since the reset (shifting up it jumps periods back at once), and an entry left
    // over would play the sound from before the reset. D + 3 floats per channel.
    clearedCount_ = size;
    for (float* buffer : {left_.get(), right_.get()})
        std::fill_n(buffer, size, 0.0f);

    tailLength = bufferLength_;
    writeIndex_ = 0;
    s1_ = s2_ = s3_ = 0.0f;
    period_ = sinceCrossing_ = 500.0f;
    minimumPeriod_ = 0.002f * sampleRate;
    readDelay_ = nextReadDelay_ = 0.0f;
    spliceStep_ = 0.0f;
    splicePosition_ = 1.0f;
    // The direction starts upwards, as a new shifter's: one shifting down fades over to it.
    up_ = fadeUp_ = true;
    directionFading_ = false;
    directionPosition_ = directionStep_ = 0.0f;
    heldRatio_ = 0.0f;
}

void PitchShifter::idle()
{
    if (stage_.load(std::memory_order_acquire) == Silent && countdown_.load() > 0 && countdown_.fetch_sub(1) == 1)
    {
        // A setStreamInfo that took the buffers meanwhile has configured them itself.
        std::int32_t stage = Silent;
        if (stage_.compare_exchange_strong(stage, Configuring, std::memory_order_acq_rel))
        {
            configure();
            stage = Configuring;
            while (!stage_.compare_exchange_strong(stage, Configured, std::memory_order_acq_rel))
            {
                // Renewing: a stream came while the buffers were idle's.
                stage_.store(Configuring, std::memory_order_release);
                prepareStream(pendingStream_.exchange(nullptr, std::memory_order_relaxed));
                stage = Configuring;
            }
        }
    }
    kxDSP::idle();
}

void PitchShifter::clearAhead(std::int64_t numSamples) noexcept
{
    if (!left_)
        return;
    const std::int64_t wanted =
        targetRatio_ > 0.0f ? static_cast<std::int64_t>(static_cast<float>(numSamples) * (1.0f + targetRatio_)) + 2
                            : numSamples + 1;
    const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, bufferSize_ - clearedCount_));
    if (count <= 0)
        return;
    const std::int32_t top = bufferSize_ - clearedCount_ - count;
    std::fill_n(left_.get() + top, count, 0.0f);
    std::fill_n(right_.get() + top, count, 0.0f);
    clearedCount_ += count;
}

void PitchShifter::processBlock(float** inputs, float** outputs, std::int64_t numSamples) noexcept
{
    process(inputs, outputs, numSamples, nullptr, 0);
}

void PitchShifter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                           std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (idleOwnsBuffers(stage_.load(std::memory_order_acquire)))
    {
        // Idle owns the buffers now: nothing but silence until it is done.
        std::fill_n(io.out(0), numSamples, 0.0f);
        std::fill_n(io.out(1), numSamples, 0.0f);
        io.markSounding();
        return;
    }
    assert(left_ != nullptr && "setStreamInfo comes before the first process");
    runBlock(inputs, outputs, numSamples, flags, offset);
}

void PitchShifter::runBlock(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    clearAhead(numSamples);

    std::int32_t stage = stage_.load(std::memory_order_acquire);
    const std::int32_t requested = requestedMode_.load();
    if (stage == Running && requested != appliedMode_)
    {
        stage = FadingOut;
        fadeStep_ = -fadeRate_;
        appliedMode_ = requested;
    }
    else if (stage == Configured)
    {
        stage = FadingIn;
        fadeStep_ = fadeRate_;
        fadeGain_ = 0.0f;
        appliedMode_ = configuredMode_;
        ratio_ = targetRatio_;
        wet_.settle();
        dry_.settle();
    }
    auto enterSilence = [&](float& gain, float& step) noexcept {
        stage = Silent;
        gain = 0.0f;
        step = 0.0f;
        countdown_.store(idleCallsBeforeConfigure);
    };

    std::uint64_t none = 0;
    std::uint64_t& word = flags ? *flags : none;
    if ((word & kxProcessInputSilent) != 0)
    {
        if (tailRemaining < 1)
        {
            word |= kxProcessOutputSilent;
            wet_.settle();
            dry_.settle();
            if (stage == FadingOut)
                enterSilence(fadeGain_, fadeStep_);
            stage_.store(stage, std::memory_order_release);
            return;
        }
        tailRemaining -= numSamples;
    }
    else
    {
        tailRemaining = tailLength;
    }
    word &= ~kxProcessOutputSilent;

    wet_.startBlock(smoothingStep);
    dry_.startBlock(smoothingStep);

    const auto length = static_cast<float>(bufferLength_);
    if (ratio_ != 0.0f || targetRatio_ == 0.0f)
        ratio_ += (targetRatio_ - ratio_) * std::min(length, static_cast<float>(numSamples)) / (length - 1.0f);
    else
        ratio_ = targetRatio_;
    float R = ratio_;

    const bool up = R >= 0.0f;
    bool algorithmUp = up_;
    if (directionFading_)
    {
        R = heldRatio_;
        algorithmUp = fadeUp_;
    }
    else if (up == up_)
    {
        heldRatio_ = R;
    }
    else
    {
        // Up and down splice differently: fade to the dry signal, switch there, fade back.
        directionFading_ = true;
        directionPosition_ = 0.0f;
        fadeUp_ = up_;
        directionStep_ = 0.4f * fadeRate_;
        R = heldRatio_;
    }

    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const float last = length - 1.0f;

    // The loop works on copies: the buffers' stores would otherwise make every member
    // be read again after each of them.
    float* const bufferLeft = left_.get();
    float* const bufferRight = right_.get();
    const std::int32_t bufferLength = bufferLength_;
    const float detector = detector_;
    const float shortest = minimumPeriod_;
    const float grain = grain_;
    const bool wideSplice = wideSplice_;
    std::int32_t writeIndex = writeIndex_;
    float s1 = s1_;
    float s2 = s2_;
    float s3Last = s3_;
    float period = period_;
    float sinceCrossing = sinceCrossing_;
    float readDelay = readDelay_;
    float nextReadDelay = nextReadDelay_;
    float spliceStep = spliceStep_;
    float splicePosition = splicePosition_;
    float fadeGain = fadeGain_;
    float fadeStep = fadeStep_;
    bool directionFading = directionFading_;
    float directionPosition = directionPosition_;
    float directionStep = directionStep_;
    float wet = wet_.value;
    float dry = dry_.value;
    const float wetStep = wet_.step;
    const float dryStep = dry_.step;

    // Both channels read at one position: the index and the weights are worked out once.
    auto read = [&](float delay, float ratio, float& left, float& right) noexcept {
        const float d = std::max(delay, 0.0f);
        const auto whole = static_cast<std::int32_t>(d);
        std::int32_t i = writeIndex + whole;
        while (i > bufferLength)
            i -= bufferLength + 1;
        const float u = d - static_cast<float>(whole);
        // A kernel as wide as the read moves per sample, so that shifting up does not
        // alias; its weights sum to 2 (the mix gains halve it).
        const float width = 0.5f * ratio + 0.5f;
        const float* l = bufferLeft + i;
        const float* r = bufferRight + i;
        if (width + u <= 1.0f)
        {
            const float t = u + 0.5f * width;
            left = 2.0f * (l[0] + (l[1] - l[0]) * t);
            right = 2.0f * (r[0] + (r[1] - r[0]) * t);
            return;
        }
        const float w0 = 1.0f - u;
        const float w1 = 2.0f - width;
        const float w2 = width + u - 1.0f;
        left = w0 * l[0] + w1 * l[1] + w2 * l[2];
        right = w0 * r[0] + w1 * r[1] + w2 * r[2];
    };
    auto endSplice = [&](float ratio) noexcept {
        readDelay = nextReadDelay - ratio;
        spliceStep = 0.0f;
        splicePosition = 1.0f;
        ratio_ = targetRatio_;
    };

    // The period of the material: upward zero crossings of a band-passed mono sum.
    auto track = [&](float cleanL, float cleanR) noexcept {
        const float m = (cleanL + cleanR) * 0.5f + 1e-8f;
        const float h = m - s1 - s2;
        s1 += detector * h;
        s2 += detector * s1;
        const float s3 = s3Last + (h - s3Last) * detector;
        if (s3Last < 0.0f && s3Last * s3 < 0.0f && sinceCrossing > shortest)
        {
            const float f = s3Last / (s3Last - s3);
            period = sinceCrossing + f;
            sinceCrossing = -f;
        }
        sinceCrossing += 1.0f;
        s3Last = s3;
    };
    auto write = [&](float left, float right) noexcept {
        if (writeIndex-- == 0)
        {
            writeIndex = bufferLength;
            bufferLeft[bufferLength + 1] = bufferLeft[0];
            bufferLeft[bufferLength + 2] = bufferLeft[1];
            bufferRight[bufferLength + 1] = bufferRight[0];
            bufferRight[bufferLength + 2] = bufferRight[1];
        }
        bufferLeft[writeIndex] = left;
        bufferRight[writeIndex] = right;
    };

    // No shift and nothing under way (no splice, no fade, no change of direction): the
    // read stands still behind the write, with one kernel, and no splice can start.
    const bool still = stage == Running && !directionFading && algorithmUp && spliceStep == 0.0f && R == 0.0f;
    const float stillDelay = std::max(readDelay, 0.0f);
    const auto stillWhole = static_cast<std::int32_t>(stillDelay);
    const float stillU = stillDelay - static_cast<float>(stillWhole);
    const float stillWidth = 0.5f * R + 0.5f;
    const bool stillNarrow = stillWidth + stillU <= 1.0f;
    const float stillT = stillU + 0.5f * stillWidth;
    const float stillW0 = 1.0f - stillU;
    const float stillW1 = 2.0f - stillWidth;
    const float stillW2 = stillWidth + stillU - 1.0f;
    for (std::int64_t n = 0; still && n < numSamples; ++n)
    {
        const float xL = inL[n];
        const float xR = inR[n];
        fadeGain += fadeStep;
        const float gain = fadeGain;
        const float cleanL = finiteOrZero(xL);
        const float cleanR = finiteOrZero(xR);
        track(cleanL, cleanR);
        write(gain * cleanL, gain * cleanR);
        std::int32_t i = writeIndex + stillWhole;
        while (i > bufferLength)
            i -= bufferLength + 1;
        const float* l = bufferLeft + i;
        const float* r = bufferRight + i;
        float wL;
        float wR;
        if (stillNarrow)
        {
            wL = 2.0f * (l[0] + (l[1] - l[0]) * stillT);
            wR = 2.0f * (r[0] + (r[1] - r[0]) * stillT);
        }
        else
        {
            wL = stillW0 * l[0] + stillW1 * l[1] + stillW2 * l[2];
            wR = stillW0 * r[0] + stillW1 * r[1] + stillW2 * r[2];
        }
        outL[n] = (wL * wet + xL * dry) * gain;
        outR[n] = (wR * wet + xR * dry) * gain;
        wet += wetStep;
        dry += dryStep;
    }

    for (std::int64_t n = 0; !still && n < numSamples; ++n)
    {
        const float xL = inL[n];
        const float xR = inR[n];
        if (stage == Silent)
        {
            outL[n] = 0.0f;
            outR[n] = 0.0f;
            continue;
        }

        fadeGain += fadeStep;
        if (stage == FadingIn && fadeGain >= 1.0f)
        {
            stage = Running;
            fadeStep = 0.0f;
            fadeGain = 1.0f;
        }
        else if (stage == FadingOut && fadeGain <= 0.0f)
        {
            enterSilence(fadeGain, fadeStep);
        }
        const float gain = fadeGain;
        const float cleanL = finiteOrZero(xL);
        const float cleanR = finiteOrZero(xR);

        track(cleanL, cleanR);
        write(gain * cleanL, gain * cleanR);

        float wL = 0.0f;
        float wR = 0.0f;
        readDelay -= R;
        splicePosition += spliceStep;
        if (algorithmUp)
        {
            if (spliceStep > 0.0f && (readDelay < 0.0f || splicePosition >= 1.0f))
                endSplice(R);
            read(readDelay, R, wL, wR);
            if (R > 0.0f && spliceStep == 0.0f && readDelay < (R + 0.01f) * grain)
            {
                // The read is about to overtake the write: jump back by whole periods.
                float next = readDelay + period + R;
                if (wideSplice)
                    while (next < 0.75f * length)
                        next += period;
                float splice = grain;
                if (R * grain > readDelay)
                    splice = readDelay / R * 0.9f;
                splice = std::max(splice, 1.0f);
                while (next < 2.0f * splice * R && next < last)
                    next += period;
                nextReadDelay = std::min(next, last);
                spliceStep = splicePosition = 1.0f / splice;
            }
        }
        else
        {
            if (spliceStep > 0.0f && (splicePosition >= 1.0f || readDelay > last))
                endSplice(R);
            if (spliceStep == 0.0f && readDelay >= last - grain)
            {
                // The read falls too far behind: jump forward by whole periods.
                float splice = std::min(0.4f * length, grain);
                if (R < 0.0f && readDelay > grain * R + last)
                    splice = (readDelay - last) / R * 0.9f;
                splice = std::max(splice, 1.0f);
                float next = readDelay + R;
                // Whole periods off while more than one is left: next ends in (0, P].
                if (next > period)
                {
                    next = remainderOfPeriods(next, period);
                    if (next <= 0.0f)
                        next += period;
                }
                if (2.1f * splice > length - next)
                    next = length - 2.1f * splice;
                if (next <= 0.0f)
                    next = shortest;
                nextReadDelay = next;
                spliceStep = splicePosition = 1.0f / splice;
            }
            read(readDelay, R, wL, wR);
        }

        if (splicePosition < 1.0f && spliceStep > 0.0f)
        {
            nextReadDelay -= R;
            float newL = 0.0f;
            float newR = 0.0f;
            read(nextReadDelay, R, newL, newR);
            const float v = 1.0f - splicePosition;
            const float s = (3.0f - 2.0f * v) * v * v;
            wL = newL + s * (wL - newL);
            wR = newR + s * (wR - newR);
        }

        if (directionFading)
        {
            directionPosition += directionStep;
            wL += (cleanL - wL) * directionPosition;
            wR += (cleanR - wR) * directionPosition;
            if (directionStep > 0.0f && directionPosition >= 1.0f)
            {
                // At the dry point: take up the new direction from a fresh start.
                directionStep = -directionStep;
                directionPosition = 1.0f;
                fadeUp_ = !fadeUp_;
                heldRatio_ = ratio_;
                period = sinceCrossing = 0.5f * length;
                readDelay = nextReadDelay = 0.8f * length;
                up_ = up;
                spliceStep = 0.0f;
                R = heldRatio_;
                algorithmUp = fadeUp_;
            }
            else if (directionStep < 0.0f && directionPosition <= 0.0f)
            {
                directionFading = false;
                directionPosition = 0.0f;
            }
        }

        outL[n] = (wL * wet + xL * dry) * gain;
        outR[n] = (wR * wet + xR * dry) * gain;
        wet += wetStep;
        dry += dryStep;
    }
    writeIndex_ = writeIndex;
    s1_ = s1;
    s2_ = s2;
    s3_ = s3Last;
    period_ = period;
    sinceCrossing_ = sinceCrossing;
    readDelay_ = readDelay;
    nextReadDelay_ = nextReadDelay;
    spliceStep_ = spliceStep;
    splicePosition_ = splicePosition;
    fadeGain_ = fadeGain;
    fadeStep_ = fadeStep;
    directionFading_ = directionFading;
    directionPosition_ = directionPosition;
    directionStep_ = directionStep;
    wet_.value = wet;
    dry_.value = dry;
    stage_.store(stage, std::memory_order_release);
}

} // namespace Fenn::Q7M
