#include "dsplib/effects/modulation/Chorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/simd/DispatchFlags.h"
#include "dspblocks/simd/LaneMoves.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/ModulationSilence.h"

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

using Pair = VSimd<float, 2>;
using Quad = VSimd<float, 4>;
using Ints = VSimd<std::int32_t, 4>;
using One = VSimd<float, 1>;

// The sweep depends on nothing the taps read: for a stretch of frames it is worked out
// first, four frames at a time, and the taps then only read and mix.
struct ChorusStretch
{
    static constexpr std::int64_t frames = 64;
    // Per frame: the phase before its wrap and, gliding, the sweep's own values.
    alignas(16) float phaseAt[frames], offsetAt[frames], depthAt[frames], preAt[frames];
    // Per frame and side: where each tap's two linear reads start.
    alignas(16) std::int32_t firstL[frames], firstR[frames], secondL[frames], secondR[frames];
    // Per frame: the fractions of the left and right first reads, then of the second reads.
    alignas(16) float fractions[4 * frames];
};

// The LFO phases and, sweeping, the gliding offset, depth and pre-delay of count frames;
// the frames up to the next four are zero.
template <bool Sweeping>
[[gnu::always_inline]] inline void advanceSweep(ChorusStretch& sweep, std::int64_t count, std::int64_t rounded,
                                                float& ph, float step, BlockSmoothedValue& offsetPhase,
                                                BlockSmoothedValue& dep, BlockSmoothedValue& pre) noexcept
{
    for (std::int64_t j = 0; j < count; ++j)
    {
        ph += step;
        sweep.phaseAt[j] = ph;
        // The wrap comes once a cycle: a branch that is always predicted.
        ph = reducePhase(ph);
        if constexpr (Sweeping)
        {
            offsetPhase.advance();
            dep.advance(0.5f);
            pre.advance(0.25f);
            sweep.offsetAt[j] = offsetPhase.current;
            sweep.depthAt[j] = dep.current;
            sweep.preAt[j] = pre.current;
        }
    }
    for (std::int64_t j = count; j < rounded; ++j)
    {
        sweep.phaseAt[j] = 0.0f;
        if constexpr (Sweeping)
            sweep.offsetAt[j] = sweep.depthAt[j] = sweep.preAt[j] = 0.0f;
    }
}

// Phases past a cycle (2) brought back into it, lane by lane.
[[gnu::always_inline]] inline Quad reducedPhases(Quad p) noexcept
{
    for (Quad past = greaterThan(p, Quad(2.0f)); anyOf(past); past = greaterThan(p, Quad(2.0f)))
        p = p - onlyWhere(past, Quad(2.0f));
    return p;
}

// One side's sweep for four frames at phases p, write places w: each tap is two linear
// reads half a sample apart, at d and d + 0.5 samples behind the write place.
template <bool SmoothWave>
[[gnu::always_inline]] inline void readPlaces(Quad p, Ints w, Quad amount, Quad base, std::int32_t length,
                                              std::int32_t* first, std::int32_t* second, Quad& fraction,
                                              Quad& secondFraction) noexcept
{
    // The triangle: up from 0 to 1, back down to 0 over a cycle.
    Quad t = selectBySign(greaterThan(p, Quad(1.0f)), Quad(2.0f) - p, p);
    if constexpr (SmoothWave)
        t = (Quad(3.0f) - Quad(2.0f) * t) * t * t;
    const Quad d = t * amount + base;
    const Ints whole = truncateToInt(d);
    fraction = d - toFloat(whole);
    const Quad g = fraction + Quad(0.5f);
    // Half the second reads step past the next sample.
    const Quad past = greaterThan(g, Quad(1.0f));
    secondFraction = g - onlyWhere(past, Quad(1.0f));
    Ints k = w + whole;
    k = k - (greaterThan(k, Ints(length - 1)) & Ints(length));
    k.storeAligned(first);
    // A set mask is -1: subtracting it steps those reads one place on.
    (k - bitsOf(past)).storeAligned(second);
}

// Where each frame of the stretch reads its taps, and the reads' fractions.
template <bool Sweeping, bool SmoothWave>
[[gnu::always_inline]] inline void placeTaps(ChorusStretch& sweep, std::int64_t rounded, std::int64_t write,
                                             std::int32_t length, const BlockSmoothedValue& offsetPhase,
                                             const BlockSmoothedValue& dep, const BlockSmoothedValue& pre) noexcept
{
    for (std::int64_t j = 0; j < rounded; j += 4)
    {
        const Quad offset = Sweeping ? Quad::load(sweep.offsetAt + j) : Quad(offsetPhase.current);
        const Quad amount = Sweeping ? Quad::load(sweep.depthAt + j) : Quad(dep.current);
        const Quad base = Sweeping ? Quad::load(sweep.preAt + j) : Quad(pre.current);
        const Quad left = reducedPhases(Quad::load(sweep.phaseAt + j) + offset);
        const Quad right = reducedPhases(left + offset);
        // The write place of each frame: it runs down and wraps from 0 to the length.
        Ints w = Ints(static_cast<std::int32_t>(write - j)) - Ints(0, 1, 2, 3);
        for (Ints below = lessThan(w, Ints()); anyOf(below); below = lessThan(w, Ints()))
            w = w + (below & Ints(length));
        Quad fL, fR, sL, sR;
        readPlaces<SmoothWave>(left, w, amount, base, length, sweep.firstL + j, sweep.secondL + j, fL, sL);
        readPlaces<SmoothWave>(right, w, amount, base, length, sweep.firstR + j, sweep.secondR + j, fR, sR);
        // Frame by frame: first left, first right, second left, second right.
        transpose(fL, fR, sL, sR);
        fL.store(sweep.fractions + 4 * j);
        fR.store(sweep.fractions + 4 * j + 4);
        sL.store(sweep.fractions + 4 * j + 8);
        sR.store(sweep.fractions + 4 * j + 12);
    }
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
    case Depth: depth.target = Line::millisecondsToSamples(millisecondsType.normalisedToValue(v), sampleRate); break;
    case PreDelay:
        preDelay.target = Line::millisecondsToSamples(millisecondsType.normalisedToValue(v), sampleRate);
        break;
    case Feedback:
        // Without a wet signal to speak of, the line must not ring on its own.
        feedback.target = getParameter(Mix) < 0.01f ? 0.0f : 0.245f * v;
        break;
    case LfoWave: smoothWave = waveType.normalisedToIndex(v) != 0; break;
    case LfoPhase: phaseOffset.target = 2.0f * v + 1.0f; break;
    case Mix:
        mix.set(1.0f - v * v, 0.5f * v - 0.25f * v * v);
        setParameter(Feedback, getParameter(Feedback));
        break;
    default: return;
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
    const auto channels = io.stereo();

    startBlockSmoothing();
    // In a smoothing block only the values that move need their steps; a settled one
    // steps by 0. A feedback of 0 that stays needs no taps in the line's input.
    const bool sweeping = smoothing && (phaseOffset.step != 0.0f || depth.step != 0.0f || preDelay.step != 0.0f);
    const bool gliding = smoothing && (feedback.step != 0.0f || mix.dry.step != 0.0f || mix.wet.step != 0.0f);
    const bool feeding = feedback.current != 0.0f || (smoothing && feedback.step != 0.0f);
    dispatchFlags(
        [&]<bool Sweeping, bool Gliding, bool Feeding, bool SmoothWave>() {
            const auto [inL, inR, outL, outR] = channels;
            runBlock<Sweeping, Gliding, Feeding, SmoothWave>(inL, inR, outL, outR, numSamples);
        },
        sweeping, gliding, feeding, smoothWave);

    ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

template <bool Sweeping, bool Gliding, bool Feeding, bool SmoothWave>
void Chorus::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    // The whole state in locals: stores to the audio buffers can then never force it
    // back through memory.
    float* const buffer = line.data();
    const std::int32_t length = line.length();
    // Read places are whole numbers below 2^23: the sweep's floats hold them exactly.
    assert(length < (1 << 23));
    // As a 64-bit index the line's write place needs no widening in its addressing.
    std::int64_t write = line.writeIndex();
    float ph = phase;
    const float step = increment;
    // Lanes 0 and 1 left and right; the upper lanes carry finite values nobody reads.
    Quad lift(outLeft, outRight, 0.0f, 0.0f);
    BlockSmoothedValue fb = feedback, dryGain = mix.dry, in = mix.wet, dep = depth, pre = preDelay,
                       offsetPhase = phaseOffset;

    ChorusStretch sweep;

    // Without feedback the line's input needs no taps. Reads reach at most depth +
    // pre-delay + 3 samples behind the write place (the glides never pass their targets);
    // while that stays a stretch clear of the line's end, no tap of a stretch reads the
    // places its later frames write, and their input can go in first.
    [[maybe_unused]] const bool writesAhead = std::max(dep.current, dep.target) + std::max(pre.current, pre.target) +
                                                  static_cast<float>(ChorusStretch::frames + 8) <
                                              static_cast<float>(length);

    for (std::int64_t start = 0; start < n; start += ChorusStretch::frames)
    {
        const std::int64_t count = std::min(ChorusStretch::frames, n - start);
        const std::int64_t rounded = (count + 3) & ~std::int64_t{3};
        advanceSweep<Sweeping>(sweep, count, rounded, ph, step, offsetPhase, dep, pre);
        placeTaps<Sweeping, SmoothWave>(sweep, rounded, write, length, offsetPhase, dep, pre);

        // The taps, their lift, the outputs and the line's input, both sides in one register.
        const auto frame = [&](std::int64_t j, auto writesLine) {
            const std::int64_t i = start + j;
            if constexpr (Gliding)
            {
                fb.advance();
                dryGain.advance();
                in.advance();
            }
            // Each read's two neighbours: (a0, a1) left and right, (b0, b1) left and right.
            const Quad a =
                interleave(Pair::loadPair(buffer + sweep.firstL[j]), Pair::loadPair(buffer + sweep.firstR[j]));
            const Quad b =
                interleave(Pair::loadPair(buffer + sweep.secondL[j]), Pair::loadPair(buffer + sweep.secondR[j]));
            // (a0 left, a0 right, b0 left, b0 right) towards the same of a1 and b1.
            const Quad from = lowHalves(a, b);
            const Quad to = highHalves(a, b);
            const Quad reads = from + (to - from) * Quad::load(sweep.fractions + 4 * j);
            // Exactly the paired linear reads, both sides at once: lanes 0 and 1 are a + b.
            const Quad tap = reads + highHalves(reads, reads);
            // The lift s += k (tap - s) as s (1 - k) + k tap: a multiply and an add from one
            // frame's lift to the next instead of three steps, which bound the frame's time.
            lift = lift * Quad(1.0f - liftCoefficient) + Quad(liftCoefficient) * tap;

            // Read before the outputs are written: they may be the inputs' own buffers.
            const One l = One::load(inL + i);
            const One r = One::load(inR + i);
            const Pair dry = interleave(l, r);
            if constexpr (writesLine)
                if (write <= 0)
                {
                    // Guard copies let the paired reads run past the end without a wrap test.
                    std::memcpy(buffer + length, buffer, guardCount * sizeof(float));
                    write = length;
                }
            (dry * Pair(dryGain.current) + asPair(lift)).store(outL[i], outR[i]);
            if constexpr (writesLine)
            {
                // 1e-8 keeps the recursion out of denormal numbers. Without feedback the
                // taps' term is 0 and drops out.
                const float input = (l + r)[0] * in.current;
                const float fed = Feeding ? sum(asPair(tap)) * fb.current + input : input;
                buffer[write - 1] = finiteOrZero(fed + 1e-8f);
                --write;
            }
        };
        for (std::int64_t j = 0; j < count;)
        {
            // Frames, four at a time, whose line input goes in before their taps read.
            std::int64_t ahead = 0;
            if constexpr (!Feeding && !Gliding)
                if (writesAhead)
                    ahead = std::min(count - j, write) & ~std::int64_t{3};
            if (ahead == 0)
            {
                frame(j, std::true_type{});
                ++j;
                continue;
            }
            for (std::int64_t k = 0; k < ahead; k += 4)
            {
                // Four frames' input, written backwards from the write place.
                const Quad sums = Quad::load(inL + start + j + k) + Quad::load(inR + start + j + k);
                const Quad fed = sums * Quad(in.current) + Quad(1e-8f);
                const Quad kept = onlyWhere(equalTo(fed - fed, Quad(0.0f)), fed);
                reversed(kept).store(buffer + write - 4 - k);
            }
            write -= ahead;
            for (const std::int64_t end = j + ahead; j < end; ++j)
                frame(j, std::false_type{});
        }

        if (start + count == n)
        {
            // The sides' phases of the last frame, for the rate light.
            leftPhase = reducePhase(sweep.phaseAt[count - 1] + offsetPhase.current);
            rightPhase = reducePhase(leftPhase + offsetPhase.current);
        }
    }

    line.moveWriteIndex(static_cast<std::int32_t>(write));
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
