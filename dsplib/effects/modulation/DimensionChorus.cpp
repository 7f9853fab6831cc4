/*
 * Subtracts a filtered mono sum and two swept delay taps from the dry signal. applyParameter
 * mostly sets targets and raises changed; run turns these into per-sample ramps and lowers changed
 * once they have settled. For each sample run filters the input, writes it to the line, moves the
 * LFO and only then reads the taps, so the tap positions count from the slot after the newest
 * sample. setStreamInfo has to come first, since it sizes the line; until then process takes its
 * dry paths.
 */
#include "dsplib/effects/modulation/DimensionChorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/ModulationSilence.h"
#include "dsplib/effects/kit/StereoPassThrough.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat speedType("%.2f", "Hz", 0.1f, 1.0f);
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;

const kxParameterInfo dimensionParameters[DimensionChorus::NumParameters] = {
    {"Speed", "Speed", &speedType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &percentType, nullptr, 1, 0, 0.5f, 0},
    {"Intensity", "Intensity", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"Spread", "Stereo Spread", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 4, 0, 1.0f, 0},
    {"MonoMode", "MonoMode", &onOffType, nullptr, 5, 0, 0.0f, 0},
};

/** A read position brought into [0, n); the second test catches a sum that rounds up to n. */
float wrapPosition(float p, float n) noexcept
{
    // One correction is enough because the longest delay, 10 + 4.5 + 1 ms, fits in the 16.5 ms
    // line; a position more than one length out would stay out of range.
    if (p < 0.0f)
        p += n;
    if (p >= n)
        p -= n;
    return p;
}

} // namespace

DimensionChorus::DimensionChorus(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(dimensionParameters, numMainParameters, NumParameters);
}

DimensionChorus::~DimensionChorus() = default;

bool DimensionChorus::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The delay targets are in samples, so they are recomputed for the new rate before the jumps
    // below make them current.
    reapplyParameters(NumParameters);

    line.prepare(DelayLineBuffer::samplesIn(lineSeconds, sampleRate), 1);
    lineLength = line.length();
    // Centred and moving up: the slope keeps the value Speed just gave it.
    lfo = 0.0f;
    writeIndex = 0;
    const float b = sampleRate > 0.0f ? 80.0f / sampleRate : 0.0f;
    // At 48 kHz this comes to about 0.0048, so the filter state keeps roughly 0.9952 of itself per
    // sample.
    highPassCoefficient = ((1.448f * b - 3.482f) * b + 2.897f) * b;
    highPass = previousInput = 0.0f;
    changed = false;
    centre.jump();
    depth.jump();
    spread.jump();
    mix.jump();
    cross.jump();
    return true;
}

void DimensionChorus::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    // The LFO travels a distance of 2 between its extremes, so 1 Hz at 48 kHz gives 2 / 48000 per
    // sample and a full cycle takes two seconds. The LFO value itself is kept, so a speed change
    // needs no smoothing.
    case Speed:
        // The sweep continues upward from where it is, whatever its direction was.
        slope = sampleRate > 0.0f ? 2.0f * speedType.normalisedToValue(x) / sampleRate : 0.0f;
        return;
    case Depth: depth.target = (0.0035f * x + 0.001f) * sampleRate; break;
    case Intensity: centre.target = (0.005f * x * x + 0.005f) * sampleRate; break;
    case Spread:
        spread.target = 0.001f * x * sampleRate;
        // The taps are blended with 1 - X: at 0 % spread it is 1 and both taps count in full, at
        // 50 % it is 0, and at 100 % it is -1, so the second tap enters inverted.
        cross.target = 2.0f * x;
        break;
    case Mix: mix.target = 0.5f * x; break;
    case MonoMode: mono = x >= 0.5f; return;
    default: return;
    }
    changed = true;
}

// Needs a position in [0, lineLength), as wrapPosition delivers. In the last slot p[1] is the
// guard copy of slot 0, which makes the blend continuous across the wrap.
float DimensionChorus::tapAt(float position) const noexcept
{
    const std::int32_t i = static_cast<std::int32_t>(position);
    assert(i >= 0 && i < lineLength);
    const float* p = line.data() + i;
    return p[0] + (p[1] - p[0]) * (position - static_cast<float>(i));
}

template <bool Mono>
void DimensionChorus::run(const float* inL, const float* inR, float* outL, float* outR,
                          std::int64_t numSamples) noexcept
{
    bool smoothing = false;
    if (changed)
    {
        const float s = smoothingStep;
        // The calls are joined with |= and not ||, which would skip the remaining startBlock calls
        // after the first true one.
        smoothing = centre.startBlock(s);
        smoothing |= depth.startBlock(s);
        smoothing |= spread.startBlock(s);
        smoothing |= mix.startBlock(s);
        smoothing |= cross.startBlock(s);
        changed = smoothing;
    }
    const float n = static_cast<float>(lineLength);
    float* buffer = line.data();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (smoothing)
        {
            centre.advance();
            depth.advance();
            spread.advance();
            mix.advance();
            cross.advance();
        }
        // Both channels are read before either output is written, so inputs and outputs may share
        // buffers. In mono the input pointers are null and are not touched.
        const float l = Mono ? outL[i] : inL[i];
        const float r = Mono ? l : inR[i];
        const float m = Mono ? l : 0.5f * (l + r);

        // A one-pole DC blocker near 37 Hz; adding and taking away 1 flushes tiny values to zero.
        const float input = finiteOrZero(m);
        highPass = (highPass + input - previousInput) * (1.0f - highPassCoefficient);
        highPass = (highPass + 1.0f) - 1.0f;
        previousInput = input;

        buffer[writeIndex] = highPass;
        if (writeIndex == 0)
            buffer[lineLength] = highPass;
        if (++writeIndex == lineLength)
            writeIndex = 0;

        lfo += slope;
        // The step that reaches an extreme is replaced by one the other way: from 0.9999 with
        // slope 0.0002 the value goes to 1.0001, then back to 0.9997 with slope -0.0002. This
        // keeps the sweep, and with it the tap delays, within bounds.
        if (lfo * lfo >= 1.0f)
        {
            lfo -= 2.0f * slope;
            slope = -slope;
        }

        const float w = static_cast<float>(writeIndex);
        // The taps sweep in opposite directions around the centre, the second further back by S.
        const float a = tapAt(wrapPosition(w - centre.current + depth.current * lfo, n));
        const float b = tapAt(wrapPosition(w - centre.current - depth.current * lfo - spread.current, n));

        const float wet = mix.current;
        const float x = cross.current;
        if constexpr (Mono)
        {
            outL[i] = m - wet * (highPass + a + b);
            outR[i] = m - wet * (highPass + b + (1.0f - x) * a);
        }
        else
        {
            outL[i] = l - wet * (highPass + b + (1.0f - x) * a);
            outR[i] = r - wet * (highPass + a + (1.0f - x) * b);
        }
    }
}

void DimensionChorus::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                              std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
        return;

    float* outL = io.out(0);
    float* outR = io.out(1);
    if (mono)
    {
        // Without a line the mono input still has to reach the right side, so the left output is
        // copied over.
        if (lineLength > 0)
            run<true>(nullptr, nullptr, outL, outR, numSamples);
        else
            std::memmove(outR, outL, static_cast<std::size_t>(numSamples) * sizeof(float));
        return;
    }
    const float* inL = io.in(0);
    const float* inR = io.in(1);
    if (lineLength > 0)
    {
        run<false>(inL, inR, outL, outR, numSamples);
        return;
    }
    // Not prepared: the input passes dry.
    passStereoThrough(inL, inR, outL, outR, numSamples);
}

} // namespace Fenn::Q7M
