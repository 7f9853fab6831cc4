/*
 * Turns each input pair into one key level, compares it with a linear threshold and steers a
 * single gain by one-pole steps towards an open or a closed target. Both channels are multiplied
 * by that gain, so the stereo image stays put. applyParameter turns host values into coefficients
 * and targets, and process takes up the smoothed targets and the high-pass corner at the start of
 * a block. setStreamInfo has to run again after a change of sample rate, because the stored times
 * and corners depend on it.
 */
#include "dsplib/effects/dynamics/Gate.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"

namespace Fenn::Q7M {

namespace {

// The range is written out again in the Thresh case of applyParameter, so both must change
// together.
const kxParameterTypeFloat gateThresholdType("%.1f", "dB", -60.0f, 0.0f);
const kxParameterTypeExp gateAttackType("s", nullptr, 0.00001f, 1.0f);
const kxParameterTypeExp holdType("s", nullptr, 0.001f, 10.0f);
const kxParameterTypeExp gateReleaseType("s", nullptr, 0.001f, 10.0f);
const kxParameterTypeExp highpassType("Hz", nullptr, 20.0f, 20000.0f);
const kxParameterTypeExp lowpassType("Hz", nullptr, 20.0f, 20000.0f);
// The names stand in the order of KeyMode, because the chosen index is stored in keyMode as it is.
const kxParameterTypeString keyFilterType("Out|In|Listen", -1);

// The rows follow the order of Parameter, whose values are the indices applyParameter switches on.
const kxParameterInfo gateParameters[Gate::NumParameters] = {
    {"Thresh", "Threshold", &gateThresholdType, "", 0, 0, 0.5f, 0},
    {"Attack", "Attack", &gateAttackType, "", 1, 0, 0.0f, 0},
    {"Hold", "Hold", &holdType, "", 2, 0, 0.5f, 0},
    {"Release", "Release", &gateReleaseType, "", 3, 0, 0.25f, 0},
    {"Range", "Range", &kxParameterTypeBiPercent::shared(), "", 4, 0, 1.0f, 0},
    {"Highpass", "Highpass", &highpassType, "", 5, 0, 0.0f, 0},
    {"Lowpass", "Lowpass", &lowpassType, "", 6, 0, 1.0f, 0},
    {"KeyFilter", "Key Filter", &keyFilterType, "", 7, 0, 0.0f, 0},
};

// A gain that is not 1 never reaches 0: the gate's glides stay in normal numbers.
constexpr float gainFloor = 1e-8f;

} // namespace

Gate::Gate(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(gateParameters, NumParameters, NumParameters);
}

bool Gate::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    restartKeyFilters();
    // The targets must be set before the jumps below, or the glides would start from the old
    // settings.
    reapplyParameters(NumParameters);
    gain = 0.0f;
    openGain.jump();
    closedGain.jump();
    status = 0;
    // A hold running would keep the gate open for the next sound.
    holdCounter = 0;
    return true;
}

// Clears the key filters' memory. A corner of -1 differs from any real one, so the next process
// call that writes output sets the splitters' cutoff again.
void Gate::restartKeyFilters() noexcept
{
    lowLeft1 = lowLeft2 = lowRight1 = lowRight2 = 0.0f;
    splitterLeft.reset();
    splitterRight.reset();
    appliedCorner = -1.0f;
}

void Gate::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Thresh: threshold = std::pow(10.0f, (-60.0f + 60.0f * x) / 20.0f); break;
    case Attack:
        attackCoefficient =
            x < 0.001f ? 1.0f : timeConstantCoefficient(gateAttackType.normalisedToValue(x), sampleRate);
        break;
    case Hold:
    {
        const float samples = holdType.normalisedToValue(x) * sampleRate;
        // A count too large for 32 bits is held at the largest one, because converting it would be
        // undefined.
        holdLength = samples < 2147483647.0f ? static_cast<std::int32_t>(samples) : 2147483647;
        break;
    }
    case Release: releaseCoefficient = timeConstantCoefficient(gateReleaseType.normalisedToValue(x), sampleRate); break;
    // The distance from the middle is squared: x = 0.75 gives b = 0.5 and a closed gain of 0.25
    // (-12 dB) with open at 1, and x = 0.25 swaps the two. In the middle both are 1, so the key no
    // longer matters.
    case Range:
    {
        const float b = 2.0f * x - 1.0f;
        if (b > 0.0f)
        {
            openGain.target = 1.0f;
            closedGain.target = std::max(gainFloor, (1.0f - b) * (1.0f - b));
        }
        else
        {
            closedGain.target = 1.0f;
            openGain.target = std::max(gainFloor, (b + 1.0f) * (b + 1.0f));
        }
        break;
    }
    case Highpass: highpassCorner = 2.0f * highpassType.normalisedToValue(x) / sampleRate; break;
    case Lowpass:
        // The one-pole is held at Nyquist: above it the coefficient would leave the
        // stable range at low sample rates.
        lowpassCoefficient =
            x > 0.999f ? 1.0f : onePoleCoefficient(std::min(0.5f, lowpassType.normalisedToValue(x) / sampleRate));
        break;
    case KeyFilter: keyMode = keyFilterType.normalisedToIndex(x); break;
    default: break;
    }
}

void* Gate::getData(std::uint32_t key, std::size_t* size)
{
    if (key == statusKey)
    {
        if (size)
            *size = sizeof(status);
        return &status;
    }
    if (size)
        *size = 0;
    return nullptr;
}

// Runs one channel's low-pass on states the caller passes in, and keeps the band above the
// splitter's corner. The 1e-8 offset keeps the states out of denormal numbers in silence. With the
// low-pass off, s1 = 0 and s2 = in are the values a constant input would settle at, so switching
// it on continues from there.
float Gate::filteredKey(float x, float& s1, float& s2, BandSplitter& splitter) const noexcept
{
    const float n = lowpassCoefficient;
    const float in = x + 1e-8f;
    if (n == 1.0f)
    {
        // The low-pass at its top passes the key as it is, not as a rounding of it.
        s1 = 0.0f;
        s2 = in;
    }
    else
    {
        s1 += (in - s1 - s2) * n;
        s2 += s1 * n;
    }
    return static_cast<float>(splitter.process(static_cast<double>(s2)).high);
}

void Gate::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                   std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        openGain.jump();
        closedGain.jump();
        // The gate keeps its time while nothing is written: the hold runs down and the
        // gain moves towards closed as if the frames had passed.
        if (holdCounter >= numSamples)
        {
            holdCounter -= static_cast<std::int32_t>(numSamples);
            return;
        }
        // The frames left after the hold are taken in one step: n one-pole steps shrink the
        // distance to closed by (1 - c)^n. With 36 frames of hold and a block of 64, 28 steps
        // remain.
        const std::int64_t remaining = numSamples - holdCounter;
        holdCounter = 0;
        const float closed = closedGain.current;
        const float c = gain > closed ? releaseCoefficient : attackCoefficient;
        gain = closed + (gain - closed) * std::pow(1.0f - c, static_cast<float>(remaining));
        if (std::abs(gain - closed) < 1e-8f)
            gain = closed;
        return;
    }

    if (highpassCorner != appliedCorner)
    {
        splitterLeft.setCutoff(highpassCorner);
        splitterRight.setCutoff(highpassCorner);
        appliedCorner = highpassCorner;
    }
    // A hold that was shortened takes effect at once, also on a count already running.
    holdCounter = std::min(holdCounter, holdLength);
    openGain.startBlock(smoothingStep);
    closedGain.startBlock(smoothingStep);

    const auto [inL, inR, outL, outR] = io.stereo();
    const std::int32_t mode = keyMode;
    bool triggered = false;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float l = inL[i];
        const float r = inR[i];
        float keyLeft = l;
        float keyRight = r;
        if (mode != KeyOut)
        {
            keyLeft = filteredKey(l, lowLeft1, lowLeft2, splitterLeft);
            keyRight = filteredKey(r, lowRight1, lowRight2, splitterRight);
        }
        // The louder channel decides for both. The key only picks a branch and never enters the
        // gain, so a NaN here cannot spoil it.
        const float key = std::max(std::abs(keyLeft), std::abs(keyRight));

        if (key > threshold)
        {
            holdCounter = holdLength;
            gain += (openGain.current - gain) * attackCoefficient;
            triggered = true;
        }
        else if (holdCounter != 0)
        {
            --holdCounter;
            gain += (openGain.current - gain) * attackCoefficient;
        }
        else
        {
            gain += (closedGain.current - gain) * releaseCoefficient;
        }
        openGain.advance();
        closedGain.advance();

        if (mode == KeyListen)
        {
            outL[i] = keyLeft;
            outR[i] = keyRight;
        }
        else
        {
            outL[i] = l * gain;
            outR[i] = r * gain;
        }
    }

    if (mode == KeyOut)
    {
        // The unused key filter rests, so that it starts from rest when switched on.
        lowLeft1 = lowLeft2 = lowRight1 = lowRight2 = 0.0f;
        splitterLeft.process(0.0);
        splitterRight.process(0.0);
    }
    // A broken sample (NaN, infinity) would ring in the key filter for good.
    if (!std::isfinite(lowLeft1 + lowLeft2 + lowRight1 + lowRight2) ||
        !std::isfinite(splitterLeft.a1 + splitterLeft.b1 + splitterLeft.z1 + splitterLeft.x1 + splitterRight.a1 +
                       splitterRight.b1 + splitterRight.z1 + splitterRight.x1))
        restartKeyFilters();
    status = triggered ? 2 : holdLength != 0 ? 1 : 0;
}

} // namespace Fenn::Q7M
