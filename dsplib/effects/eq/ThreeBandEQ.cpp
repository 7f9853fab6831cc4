/*
 * Runs each channel through a mid peak, two shelves and an output gain, whose coefficients and
 * filter states live in the band set. Parameter changes go to that set, which reads the stored
 * values back from this object; process then picks one of three compiled loops, depending on
 * whether coefficients glide and whether the mid stage matters. Keyed data serves a display with a
 * curve, its point count and marker positions.
 */
#include "dsplib/effects/eq/ThreeBandEQ.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;

// MonoMode must stay last: its index doubles as the count of main parameters and as the limit for
// re-applying them on a new stream.
const kxParameterInfo threeBandParameters[ThreeBandEQ::NumParameters] = {
    {"LowGain", "Low Gain", &LightEQ::gainType(), "", 0, 0, 0.5f, 0},
    {"LowFreq", "Low Freq", &LightEQ::lowFrequencyType(), "", 1, 0, 0.5f, 0},
    {"MidGain", "Mid Gain", &LightEQ::gainType(), "", 2, 0, 0.5f, 0},
    {"MidFreq", "Mid Freq", &LightEQ::peakFrequencyType(), "", 3, 0, 0.5f, 0},
    {"MidQ", "Mid Q", &LightEQ::qType(), "", 4, 0, 0.5f, 0},
    {"HighGain", "High Gain", &LightEQ::gainType(), "", 5, 0, 0.5f, 0},
    {"HighFreq", "High Freq", &LightEQ::highFrequencyType(), "", 6, 0, 0.5f, 0},
    {"Output", "Output", &LightEQ::outputType(), "", 7, 0, 0.5f, 0},
    {"MonoMode", "MonoMode", &onOffType, "", 8, 0, 0.0f, 0},
};

// Below this gain factor the mid stage is inaudible and skipped.
constexpr float flatMid = 0.01f;

} // namespace

ThreeBandEQ::ThreeBandEQ(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(threeBandParameters, NumMainParameters, NumParameters);
}

bool ThreeBandEQ::setStreamInfo(kxStreamInfo* info)
{
    // Must precede the re-applying, which designs the bands with sampleRate.
    Q7Effect::setStreamInfo(info);
    // The mono mode keeps what it was last set to.
    reapplyParameters(MonoMode);
    // Follows the re-applying so that the new stream starts on its targets instead of gliding from
    // the old ones.
    bands.settle();
    return true;
}

void ThreeBandEQ::applyParameter(std::int64_t index, float /*value*/)
{
    // The band set answers true for an index it handles, which leaves MonoMode to the test below.
    if (bands.setNamedSection(*this, index, sampleRate))
        return;
    if (index == MonoMode)
        mono = getParameter(MonoMode) >= 0.5f;
}

// Both flags are compile-time constants, so a settled, flat mid stage adds no work per sample.
template <bool Gliding, bool MidOn>
float ThreeBandEQ::processSample(Bands::Channel& ch, float x) const noexcept
{
    const float y = MidOn ? bands.peak<0, Gliding>(ch.peaks[0], x) : x;
    return bands.shelves(ch, y) * bands.gain();
}

template <bool Gliding, bool MidOn>
void ThreeBandEQ::processBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    for (std::int64_t i = 0; i < n; ++i)
    {
        // A broken sample would stay in the filters for good.
        const float l = processSample<Gliding, MidOn>(bands.channel(0), finiteOrZero(inL[i]));
        // Mono leaves channel 1's filters unrun, with their states as they were.
        if (mono)
        {
            outL[i] = outR[i] = l;
        }
        else
        {
            // The left result is held in l until inR[i] has been read, so overlapping buffers do
            // not feed it into the right channel.
            outR[i] = processSample<Gliding, MidOn>(bands.channel(1), finiteOrZero(inR[i]));
            outL[i] = l;
        }
        // Advances after both channels, so they use the same coefficients for one sample.
        if (Gliding)
            bands.advance();
    }
}

void ThreeBandEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                          std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!bands.runsBlock(updateSilenceTail(flags, numSamples), io))
        return;

    float* outL = io.out(0);
    float* outR = io.out(1);
    // Mono reads what already stands in the first output buffer, not the input pointers.
    const float* inL = mono ? outL : io.in(0);
    const float* inR = mono ? outL : io.in(1);

    // While gliding, the mid stage runs even if its gain is near zero, since it may be on its way
    // up or down.
    if (bands.startBlock(smoothingStep))
    {
        processBlock<true, true>(inL, inR, outL, outR, numSamples);
    }
    else if (std::abs(bands.peakGain(0)) > flatMid)
    {
        processBlock<false, true>(inL, inR, outL, outR, numSamples);
    }
    else
    {
        processBlock<false, false>(inL, inR, outL, outR, numSamples);
        // The skipped peak filters would otherwise keep old states and release them when the mid
        // gain returns.
        bands.clearPeaks();
    }
    bands.flushShelves();
}

bool ThreeBandEQ::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != curvePointsKey || data == nullptr || size < sizeof(std::int32_t))
        return false;
    std::int32_t points = 0;
    // Copied bytewise, so the caller's pointer needs no alignment.
    std::memcpy(&points, data, sizeof points);
    // The curve buffer holds 512 values: a larger count would be written past it.
    if (points < 1 || points > maxCurvePoints)
        return false;
    curvePoints = points;
    return true;
}

void* ThreeBandEQ::getData(std::uint32_t key, std::size_t* size)
{
    std::size_t bytes = 0;
    void* answer = nullptr;
    if (key == curvePointsKey)
    {
        answer = &curvePoints;
        bytes = sizeof curvePoints;
    }
    else if (key == curveKey)
    {
        computeCurve();
        answer = curve;
        // One value fewer than the point count: 512 points give 2044 bytes, 1 point gives 0.
        bytes = static_cast<std::size_t>(curvePoints - 1) * sizeof(float);
    }
    else if (key == markersKey)
    {
        const float b = static_cast<float>(curvePoints - 1);
        markers[0] = 0;
        int m = 1;
        // Adding 0.5 before the cast rounds to the nearest index. With 512 points, b is 511 and
        // the six markers are 0, 289, 51, 494, 341 and 511, so they are not in ascending order;
        // with 1 point they are all 0.
        for (const float at : {0.5663f, 0.1f, 0.9677f, 0.6667f})
            markers[m++] = static_cast<std::int32_t>(b * at + 0.5f);
        markers[5] = curvePoints - 1;
        answer = markers;
        bytes = sizeof markers;
    }
    if (size)
        *size = bytes;
    return answer;
}

void ThreeBandEQ::computeCurve() noexcept
{
    // Passes the same threshold that process uses to skip the mid stage.
    bands.drawCurve(*this, curve, curvePoints, flatMid);
}

} // namespace Fenn::Q7M
