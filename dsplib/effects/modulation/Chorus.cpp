#include "dsplib/effects/modulation/Chorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/simd/VSimd.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dsplib/effects/shared/ModulationSilence.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeLfoRate rateType("Hz", 0.01f, 10.0f);
const kxParameterTypeSquared millisecondsType("%.2f", "ms", 0.0f, 24.0f);
using EffectParameterTypes::percentType;
const kxParameterTypeString waveType("Tri|Sine", -1);
const kxParameterTypeFloat phaseType("%+.0f", "deg", -180.0f, 180.0f);

const kxParameterInfo chorusParameters[Chorus::NumParameters] = {
    {"Rate", "Rate", &rateType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &millisecondsType, nullptr, 1, 0, 0.25f, 0},
    {"PreDelay", "Pre-Delay", &millisecondsType, nullptr, 2, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.0f, 0},
    {"LfoWave", "LFO Wave", &waveType, nullptr, 4, 0, 1.0f, 0},
    {"LfoPhase", "Offset", &phaseType, nullptr, 5, 0, 0.75f, 0},
    {"Mix", "Mix", &percentType, nullptr, 6, 0, 0.5f, 0},
};

// The line holds 50 ms: room for 24 ms of depth on 24 ms of pre-delay.
constexpr float lineSeconds = 0.05f;

// Above 1: a first-order treble lift that makes up for the smoothing of the paired reads.
constexpr float liftCoefficient = 1.46f;

float reducePhase(float p) noexcept
{
    while (p > 2.0f)
        p -= 2.0f;
    return p;
}

} // namespace

Chorus::Chorus(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(chorusParameters, NumParameters, NumParameters);
}

Chorus::~Chorus() = default;

bool Chorus::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);

    line.prepare(DelayLineBuffer::samplesIn(lineSeconds, sampleRate));
    outLeft = outRight = 0.0f;
    phase = 0.0f;

    // The dry signal is at its level at once; the wet path fades in.
    mix.fadeIn();
    depth.jump();
    preDelay.jump();
    phaseOffset.jump();
    feedback.current = 0.0f;
    changed = true;
    return true;
}

void Chorus::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Rate:
        // Heard at the next sample: a rate change needs no smoothing.
        increment = 2.0f * rateType.normalisedToValue(v) / sampleRate;
        return;
    case Depth:
        depth.target = Line::millisecondsToSamples(millisecondsType.normalisedToValue(v), sampleRate);
        break;
    case PreDelay:
        preDelay.target = Line::millisecondsToSamples(millisecondsType.normalisedToValue(v), sampleRate);
        break;
    case Feedback:
        // Without a wet signal to speak of, the line must not ring on its own.
        feedback.target = getParameter(Mix) < 0.01f ? 0.0f : 0.245f * v;
        break;
    case LfoWave:
        smoothWave = waveType.normalisedToIndex(v) != 0;
        break;
    case LfoPhase:
        phaseOffset.target = 2.0f * v + 1.0f;
        break;
    case Mix:
        mix.set(1.0f - v * v, 0.5f * v - 0.25f * v * v);
        setParameter(Feedback, getParameter(Feedback));
        break;
    default:
        return;
    }
    changed = true;
}

void Chorus::startBlockSmoothing() noexcept
{
    smoothing = false;
    if (!changed)
        return;
    const float s = smoothingStep;
    bool moving = mix.startBlock(s);
    moving |= feedback.startBlock(s);
    moving |= phaseOffset.startBlock(s);
    moving |= depth.startTimeBlock(s);
    moving |= preDelay.startTimeBlock(s);
    changed = moving;
    smoothing = moving;
}

void* Chorus::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("lfo "))
    {
        lfoLight = leftPhase > 1.0f ? 1.0f : 0.0f;
        if (size)
            *size = sizeof(lfoLight);
        return &lfoLight;
    }
    if (size)
        *size = 0;
    return nullptr;
}

void Chorus::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                     std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
        return;

    if (line.passesDry(io))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();

    startBlockSmoothing();
    if (smoothing)
        smoothWave ? runBlock<true, true>(inL, inR, outL, outR, numSamples)
                   : runBlock<true, false>(inL, inR, outL, outR, numSamples);
    else
        smoothWave ? runBlock<false, true>(inL, inR, outL, outR, numSamples)
                   : runBlock<false, false>(inL, inR, outL, outR, numSamples);

    ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

template <bool Smoothing, bool SmoothWave>
void Chorus::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    using Pair = VSimd<float, 2>;
    using Quad = VSimd<float, 4>;
    // The whole state in locals: stores to the audio buffers can then never force it
    // back through memory.
    float* const buffer = line.data();
    const std::int32_t length = line.length();
    // Read places are worked out as floats: whole numbers this small stay exact.
    assert(length < (1 << 23));
    std::int32_t write = line.writeIndex();
    float ph = phase;
    const float step = increment;
    Pair lift(outLeft, outRight);
    BlockSmoothedValue fb = feedback, dryGain = mix.dry, in = mix.wet, dep = depth, pre = preDelay,
                       offsetPhase = phaseOffset;

    // The sweep depends on nothing the taps read: for a stretch of frames it is worked
    // out first, four frames at a time, and the taps then only read and mix.
    constexpr std::int64_t stretch = 64;
    // Per frame: the phase before its wrap and, gliding, the sweep's own values.
    alignas(16) float phaseAt[stretch], offsetAt[stretch], depthAt[stretch], preAt[stretch];
    // Per frame and side: where each tap's two linear reads start, and their fractions
    // (left and right side by side).
    alignas(16) std::int32_t firstL[stretch], firstR[stretch], secondL[stretch], secondR[stretch];
    alignas(16) float firstFraction[2 * stretch], secondFraction[2 * stretch];

    const auto reduced = [](Quad p) {
        for (Quad past = greaterThan(p, Quad(2.0f)); anyOf(past); past = greaterThan(p, Quad(2.0f)))
            p = p - onlyWhere(past, Quad(2.0f));
        return p;
    };
    // One side's sweep for four frames at phases p, write places w: each tap is two
    // linear reads half a sample apart, at d and d + 0.5 samples behind the write place.
    const Quad lengthQuad(static_cast<float>(length));
    const auto places = [&](Quad p, Quad w, Quad amount, Quad base, std::int32_t* first, std::int32_t* second,
                            Quad& fraction, Quad& secondFraction) {
        Quad t = select(greaterThan(p, Quad(1.0f)), Quad(2.0f) - p, p);
        if constexpr (SmoothWave)
            t = (Quad(3.0f) - Quad(2.0f) * t) * t * t;
        const Quad d = t * amount + base;
        const Quad whole = truncate(d);
        fraction = d - whole;
        const Quad g = fraction + Quad(0.5f);
        // Half the second reads step past the next sample.
        const Quad past = onlyWhere(greaterThan(g, Quad(1.0f)), Quad(1.0f));
        secondFraction = g - past;
        Quad k = w + whole;
        k = k - onlyWhere(greaterOrEqual(k, lengthQuad), lengthQuad);
        truncateToInt(k, first);
        truncateToInt(k + past, second);
    };

    for (std::int64_t start = 0; start < n; start += stretch)
    {
        const std::int64_t count = std::min(stretch, n - start);
        const std::int64_t rounded = (count + 3) & ~std::int64_t{3};
        for (std::int64_t j = 0; j < count; ++j)
        {
            ph += step;
            phaseAt[j] = ph;
            // The wrap comes once a cycle: a branch that is always predicted.
            ph = reducePhase(ph);
            if constexpr (Smoothing)
            {
                offsetPhase.advance();
                dep.advance(0.5f);
                pre.advance(0.25f);
                offsetAt[j] = offsetPhase.current;
                depthAt[j] = dep.current;
                preAt[j] = pre.current;
            }
        }
        for (std::int64_t j = count; j < rounded; ++j)
        {
            phaseAt[j] = 0.0f;
            if constexpr (Smoothing)
                offsetAt[j] = depthAt[j] = preAt[j] = 0.0f;
        }

        for (std::int64_t j = 0; j < rounded; j += 4)
        {
            const Quad offset = Smoothing ? Quad::load(offsetAt + j) : Quad(offsetPhase.current);
            const Quad amount = Smoothing ? Quad::load(depthAt + j) : Quad(dep.current);
            const Quad base = Smoothing ? Quad::load(preAt + j) : Quad(pre.current);
            const Quad left = reduced(Quad::load(phaseAt + j) + offset);
            const Quad right = reduced(left + offset);
            // The write place of each frame: it runs down and wraps from 0 to the length.
            Quad w = Quad(static_cast<float>(write - j)) - Quad(0.0f, 1.0f, 2.0f, 3.0f);
            for (Quad below = lessThan(w, Quad(0.0f)); anyOf(below); below = lessThan(w, Quad(0.0f)))
                w = w + onlyWhere(below, lengthQuad);
            Quad fL, fR, sL, sR;
            places(left, w, amount, base, firstL + j, secondL + j, fL, sL);
            places(right, w, amount, base, firstR + j, secondR + j, fR, sR);
            storeInterleaved(fL, fR, firstFraction + 2 * j);
            storeInterleaved(sL, sR, secondFraction + 2 * j);
        }

        // The taps, their lift, the outputs and the line's input, both sides in one register.
        for (std::int64_t j = 0; j < count; ++j)
        {
            const std::int64_t i = start + j;
            if constexpr (Smoothing)
            {
                fb.advance();
                dryGain.advance();
                in.advance();
            }
            const Pair a0 = Pair::gather(buffer + firstL[j], buffer + firstR[j]);
            const Pair a1 = Pair::gather(buffer + firstL[j] + 1, buffer + firstR[j] + 1);
            const Pair b0 = Pair::gather(buffer + secondL[j], buffer + secondR[j]);
            const Pair b1 = Pair::gather(buffer + secondL[j] + 1, buffer + secondR[j] + 1);
            const Pair f = Pair::loadPair(firstFraction + 2 * j);
            const Pair h = Pair::loadPair(secondFraction + 2 * j);
            // Exactly the paired linear reads, both sides at once.
            const Pair tap = (a0 + (a1 - a0) * f) + (b0 + (b1 - b0) * h);
            lift += Pair(liftCoefficient) * (tap - lift);

            const float l = inL[i];
            const float r = inR[i];
            if (write <= 0)
            {
                // Guard copies let the paired reads run past the end without a wrap test.
                std::memcpy(buffer + length, buffer, guardCount * sizeof(float));
                write = length;
            }
            (Pair(l, r) * Pair(dryGain.current) + lift).store(outL[i], outR[i]);
            // 1e-8 keeps the recursion out of denormal numbers.
            buffer[write - 1] = finiteOrZero(sum(tap) * fb.current + (l + r) * in.current + 1e-8f);
            --write;
        }

        if (start + count == n)
        {
            // The sides' phases of the last frame, for the rate light.
            leftPhase = reducePhase(phaseAt[count - 1] + offsetPhase.current);
            rightPhase = reducePhase(leftPhase + offsetPhase.current);
        }
    }

    line.moveWriteIndex(write);
    phase = ph;
    outLeft = lift[0];
    outRight = lift[1];
    feedback = fb;
    mix.dry = dryGain;
    mix.wet = in;
    depth = dep;
    preDelay = pre;
    phaseOffset = offsetPhase;
}

} // namespace Fenn::Q7M
