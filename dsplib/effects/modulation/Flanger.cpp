/*
 * Runs a stereo flanger on one ring line that holds left and right interleaved, is written
 * downwards and is read at a delay swept by an LFO. applyParameter mostly stores targets and sets
 * `changed`; process then decides how the LFO moves over the block (free, pulled to the song
 * position, or restarted by Trigger) and calls runBlock in its gliding or its steady form. In each
 * frame the previous output is fed back into the line before the taps are read. One LFO cycle is 2
 * phase units long, from -1 to 1.
 */
#include "dsplib/effects/modulation/Flanger.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/StereoPassThrough.h"
#include "dsplib/effects/kit/SyncDivisions.h"
#include "dsplib/effects/kit/ModulationSilence.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeLfoRate flangerRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeString divisionType(syncDivisionItems, -1);
const kxParameterTypeSquared flangerMillisecondsType("%.2f", "ms", 0.0f, 12.0f);
using EffectParameterTypes::biPercentType;
const kxParameterTypeExp lowCutType("Hz", nullptr, 20.0f, 1000.0f);
using EffectParameterTypes::percentType;
const kxParameterTypeFloat flangerPhaseType("%+.0f", "deg", -180.0f, 180.0f);

const kxParameterInfo flangerParameters[Flanger::NumParameters] = {
    {"Trigger", "Trigger", &onOffType, nullptr, 0, kxGroupButton, 0.0f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 0.0f, 0},
    {"Rate", "Rate", &flangerRateType, nullptr, 2, 0, 0.5f, 0},
    {"Depth", "Depth", &flangerMillisecondsType, nullptr, 3, 0, 0.5f, 0},
    {"PreDelay", "Delay", &flangerMillisecondsType, nullptr, 4, 0, 0.25f, 0},
    {"Feedback", "Feedback", &biPercentType, nullptr, 5, 0, 0.5f, 0},
    {"Invert", "Invert", &onOffType, nullptr, 6, 0, 0.0f, 0},
    {"LowCut", "Low Cut", &lowCutType, nullptr, 7, 0, 0.0f, 0},
    {"LfoWave", "LFO Wave", &percentType, "Adjust from triangle to sine wave modulation", 8, 0, 0.0f, 0},
    {"LfoPhase", "Offset", &flangerPhaseType, nullptr, 9, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 10, 0, 0.5f, 0},
};

// Above 1, as in the chorus: a treble lift that makes up for the paired reads.
constexpr float flangerLiftCoefficient = 1.32f;

// Strong feedback rings loud; the wet level falls with F⁶ (about 0.46 at full feedback).
float feedbackCompensation(float f) noexcept
{
    // An even power, so positive and negative feedback are lowered alike; a factor of 3 gives
    // about 0.91.
    const float f2 = f * f;
    return 1.0f - 0.000122f * f2 * f2 * f2;
}

float flangerReducePhase(float p) noexcept
{
    // A loop, since a sum can be more than one cycle too high: sweep 1 plus offset 3 gives 4, then
    // 2, then 0.
    while (p > 1.0f)
        p -= 2.0f;
    return p;
}

/** The LFO shape at phase p: a triangle |p| at c = 0, p² at 1, 2p² - p⁴ at 2. */
float shapeAt(float p, float c) noexcept
{
    // The shapes agree at p = 0 and at |p| = 1, so changing the wave keeps the sweep's range. At p
    // = 0.5 they give 0.5, 0.25 and 0.4375.
    const float a = std::abs(p);
    const float p2 = p * p;
    return c < 1.0f ? a + c * (p2 - a) : p2 + (c - 1.0f) * (p2 - p2 * p2);
}

} // namespace

Flanger::Flanger(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, Rate, flangerParameters[Rate], flangerRateType, divisionType, false)
{
    initParameters(flangerParameters, NumParameters, NumParameters);
}

Flanger::~Flanger() = default;

bool Flanger::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == kxFourCC("Q7zz"))
    {
        // Only the target is narrowed; the next Feedback setting can take it out to 4.05 again.
        feedback.target = std::clamp(feedback.target, -3.0f, 3.0f);
        changed = true;
        return true;
    }
    return Q7Effect::setData(key, data, size);
}

double Flanger::beatsPerSample() const noexcept
{
    return streamInfo ? streamInfo->beatsPerSample : 0.0;
}

double Flanger::songBeats() const noexcept
{
    return streamInfo ? streamInfo->songPosition - streamInfo->barStartPosition : 0.0;
}

float Flanger::syncedIncrement() const noexcept
{
    return static_cast<float>(unitsPerBeat * beatsPerSample());
}

bool Flanger::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // Left and right interleaved: two floats a frame, two guard frames.
    frames = DelayLineBuffer::samplesIn(lineSeconds, sampleRate);
    line.prepare(2 * frames, 4);
    phase = 0.0f;
    writeIndex = 2;
    outLeft = outRight = lowLeft = lowRight = 0.0f;

    // Depth and delay targets are in samples, so they are worked out for the new sample rate
    // before the jumps below.
    reapplyParameters(NumParameters);
    triggered = false;
    // With Trigger still on, an envelope of 0 makes the next audible block start a new triggered
    // sweep.
    triggerEnvelope = 0.0f;
    wet.jump();
    dry.jump();
    depth.jump();
    preDelay.jump();
    shape.jump();
    feedback.jump();
    phaseOffset.jump();
    changed = false;
    return true;
}

void Flanger::tempoChanged(std::uint64_t, double)
{
    if (synced)
        increment = syncedIncrement();
}

float Flanger::mixValue() noexcept
{
    // While Trigger is on, changes to Feedback, Invert or Mix recompute the gains at the middle,
    // not at the Mix setting.
    return trigger ? 0.5f : getParameter(Mix);
}

void Flanger::applyGains(float m) noexcept
{
    // Before the compensation, m = 0 gives dry 1 and wet 0, m = 0.5 gives 0.75 for both, and m = 1
    // gives 0 and 1.
    dry.target = 1.0f - m * m;
    const float w = 2.0f * m - m * m;
    wet.target = (getParameter(Invert) >= 0.5f ? -w : w) * feedbackCompensation(feedback.target);
}

void Flanger::setParameter(std::int64_t index, float value)
{
    // std::clamp would let a NaN through, so non-finite values become 0 before the base class sees
    // them.
    SyncedParameterEffect::setParameter(index, std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f);
}

void Flanger::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Trigger: trigger = x >= 0.5f; break;
    case Sync: setSynced(onOffType.normalisedToIndex(x) != 0, true); break;
    case Rate:
    {
        // Worked out even while running free, so that the value is ready when Sync is turned on.
        unitsPerBeat = static_cast<float>(2.0 * syncDivisionCyclesPerBeat(divisionType.normalisedToIndex(x)));
        increment = synced ? syncedIncrement() : 2.0f * flangerRateType.normalisedToValue(x) * invSampleRate;
        return;
    }
    case Depth: depth.target = flangerMillisecondsType.normalisedToValue(x) * 0.001f * sampleRate; break;
    case PreDelay: preDelay.target = flangerMillisecondsType.normalisedToValue(x) * 0.001f * sampleRate; break;
    case Feedback:
        // The middle is no feedback and the ends are -4.05 and 4.05. applyGains reads this target,
        // so it has to be set first.
        feedback.target = (x - 0.5f) * 8.1f;
        applyGains(mixValue());
        break;
    case Invert:
    case Mix: applyGains(mixValue()); break;
    case LowCut:
    {
        // The bottom of the range leaves the loop practically uncut.
        const float cutoff = x < 0.01f ? 5.0f : lowCutType.normalisedToValue(x);
        lowCut = onePoleCoefficient(cutoff * invSampleRate);
        break;
    }
    case LfoWave: shape.target = 2.0f * x; break;
    // The middle setting gives 2, a whole cycle, which puts both sides in step. Being at least 1,
    // the offset leaves a sum that needs folding only from above.
    case LfoPhase: phaseOffset.target = 2.0f * x + 1.0f; break;
    default: return;
    }
    changed = true;
}

void Flanger::advanceWhileResting(std::int64_t numSamples) noexcept
{
    if (synced && !triggered)
    {
        // abs keeps the fmod argument positive before the bar start. At 2 units per beat, 0.75
        // beats give 2.5, which folds to 0.5 and ends as phase -0.5.
        const double beats = std::abs(songBeats());
        phase = static_cast<float>(std::fmod(beats * unitsPerBeat + 1.0, 2.0) - 1.0);
        return;
    }
    phase = flangerReducePhase(phase + static_cast<float>(numSamples) * increment);
}

void Flanger::startTriggerBlock(std::int64_t numSamples) noexcept
{
    // The envelope goes straight to 1, so holding Trigger fires once; a new press during the
    // release fires again.
    if (trigger && triggerEnvelope < 1.0f)
    {
        // The sweep restarts and the mix goes to the middle at once.
        triggerEnvelope = 1.0f;
        // This outlasts the release: the LFO runs on from its restart and is not pulled to the
        // song until setStreamInfo clears the flag.
        triggered = true;
        applyGains(0.5f);
        phase = 0.0f;
        changed = true;
    }
    else if (!trigger && triggerEnvelope > 0.0f)
    {
        // Back to the Mix setting over two beats.
        triggerEnvelope = std::max(0.0f, triggerEnvelope - static_cast<float>(numSamples * 0.5 * beatsPerSample()));
        const float mixSetting = getParameter(Mix);
        // Squaring makes the mix leave the middle quickly and settle gently. With Mix at 0.2 and
        // the envelope at 0.5 it is 0.2 + 0.3 * 0.25 = 0.275.
        applyGains(mixSetting + (0.5f - mixSetting) * triggerEnvelope * triggerEnvelope);
        changed = true;
    }
}

void Flanger::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
    {
        // The LFO keeps moving through silence, so the sound does not come back at a stale phase.
        advanceWhileResting(numSamples);
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();
    if (frames <= 0)
    {
        passStereoThrough(inL, inR, outL, outR, numSamples);
        return;
    }

    // Has to run before the sync test and the smoothing check, since it can set both `triggered`
    // and `changed`.
    startTriggerBlock(numSamples);

    float blockIncrement = increment;
    if (synced && !triggered)
    {
        // Pull the LFO onto the song position, with a time constant of about a quarter second.
        float target = static_cast<float>(std::fmod(songBeats() * unitsPerBeat + 1.0, 2.0) - 1.0);
        // Takes the shorter way round the cycle: phase -0.9 with target 0.8 aims at -1.2, a move
        // of -0.3 instead of 1.7.
        if (phase < 0.0f && target > phase + 1.0f)
            target -= 2.0f;
        else if (phase - 1.0f > target)
            target += 2.0f;
        blockIncrement += 4.0f * (target - phase) * invSampleRate;
    }

    bool smoothing = false;
    if (changed)
    {
        const float s = smoothingStep;
        smoothing = wet.startBlock(s);
        smoothing |= dry.startBlock(s);
        smoothing |= shape.startBlock(s);
        smoothing |= feedback.startBlock(s);
        smoothing |= phaseOffset.startBlock(s);
        smoothing |= depth.startTimeBlock(s);
        smoothing |= preDelay.startTimeBlock(s);
        changed = smoothing;
    }

    if (smoothing)
        runBlock<true>(inL, inR, outL, outR, numSamples, blockIncrement);
    else
        runBlock<false>(inL, inR, outL, outR, numSamples, blockIncrement);

    ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

// The gliding form works out its delays frame by frame; the steady form plans up to 64 frames
// ahead. Both use the same sweep, wrap and read formulas, so a change to one has to be made in the
// other.
template <bool Smoothing>
void Flanger::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t numSamples,
                       float blockIncrement) noexcept
{
    using Pair = VSimd<float, 2>;
    using Quad = VSimd<float, 4>;
    // The whole state in locals, both sides in one register where they run alike: stores
    // to the audio buffers can then never force it back through memory.
    float* const buffer = line.data();
    const std::int32_t size = 2 * frames;
    // Read places are worked out as floats: whole numbers this small stay exact.
    assert(size < (1 << 23));
    BlockSmoothedValue wetGain = wet, dryGain = dry, sweepDepth = depth, delayBase = preDelay, curve = shape,
                       factor = feedback, offsetRight = phaseOffset;
    const Pair cut(lowCut);
    Pair out(outLeft, outRight), low(lowLeft, lowRight);
    float sweep = phase;
    std::int32_t write = writeIndex;

    // One frame into the line: the outputs fed back through a soft clip, 0.25 (y - y³ / 12)
    // of y clamped to ±2 (min and max choose as std::clamp does), and the low cut.
    const auto feed = [&](Pair in) {
        // `out` still holds the previous frame's output. The cubic has slope 0 at y = 2, so the
        // clamp joins it without a corner, and the fed-back part stays within 0.25 * (2 - 8 / 12)
        // = 1/3.
        const Pair y = min(Pair(2.0f), max(Pair(-2.0f), out * Pair(factor.current)));
        const Pair u = in + Pair(0.25f) * (y - y * y * y / Pair(12.0f));
        // The comparison fails for NaN and infinity, which become 0; otherwise one such sample
        // would keep circulating and stay in `low`.
        const Pair finite = onlyWhere(lessOrEqual(abs(u), Pair(std::numeric_limits<float>::max())), u);
        low += (finite + Pair(1e-8f) - low) * cut;
        if (write <= 0)
        {
            // Copies the first two frames past the end. A first read at the last frame with the
            // second read one frame on touches right samples up to size + 3, the last guard float.
            std::memcpy(buffer + size, buffer, 4 * sizeof(float));
            write = size;
        }
        (finite - low).storePair(buffer + write - 2);
        write -= 2;
    };
    // The paired linear reads of both sides, from their two starts (the second a sample on
    // where its fraction passed 1), the lift and the mix.
    const auto read = [&](std::int64_t i, Pair in, std::int32_t firstL, std::int32_t firstR, std::int32_t secondL,
                          std::int32_t secondR, Pair f, Pair h) {
        const Pair a0 = Pair::gather(buffer + firstL, buffer + firstR);
        const Pair a1 = Pair::gather(buffer + firstL + 2, buffer + firstR + 2);
        const Pair b0 = Pair::gather(buffer + secondL, buffer + secondR);
        const Pair b1 = Pair::gather(buffer + secondL + 2, buffer + secondR + 2);
        const Pair tap = Pair(0.5f) * ((a0 + (a1 - a0) * f) + (b0 + (b1 - b0) * h));
        // This works out as 1.32 * tap - 0.32 * the previous out: gain 1 at DC, rising to 1.32 /
        // 0.68, about 1.94, at the top of the band.
        out += Pair(flangerLiftCoefficient) * (tap - out);
        (out * Pair(wetGain.current) + in * Pair(dryGain.current)).store(outL[i], outR[i]);
    };

    if constexpr (Smoothing)
    {
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            wetGain.advance();
            dryGain.advance();
            sweepDepth.advance();
            delayBase.advance();
            curve.advance();
            factor.advance();
            offsetRight.advance();
            const Pair in(inL[i], inR[i]);
            feed(in);

            sweep = flangerReducePhase(sweep + blockIncrement);
            const float rightPhase = flangerReducePhase(sweep + offsetRight.current);
            const float dL = shapeAt(sweep, curve.current) * sweepDepth.current + delayBase.current;
            const float dR = shapeAt(rightPhase, curve.current) * sweepDepth.current + delayBase.current;

            // The newest frame is at distance 0, so a tap can reach zero delay.
            const std::int32_t iL = static_cast<std::int32_t>(dL);
            const std::int32_t iR = static_cast<std::int32_t>(dR);
            assert(iL >= 0 && iL + 2 < frames && iR >= 0 && iR + 2 < frames);
            // Older frames lie at higher places. The write place is below size and the delay
            // shorter than the line, so one subtraction wraps the sum.
            std::int32_t pL = write + 2 * iL;
            std::int32_t pR = write + 1 + 2 * iR;
            if (pL >= size)
                pL -= size;
            if (pR >= size)
                pR -= size;
            const Pair f(dL - static_cast<float>(iL), dR - static_cast<float>(iR));
            // The second read lies half a sample later. With f = 0.7, g is 1.2, so it starts one
            // frame on with fraction 0.2; with f = 0.3 it keeps the start and uses 0.8.
            const Pair g = f + Pair(0.5f);
            const Pair past = onlyWhere(greaterThan(g, Pair(1.0f)), Pair(1.0f));
            std::int32_t pastL, pastR;
            past.truncate(pastL, pastR);
            read(i, in, pL, pR, pL + 2 * pastL, pR + 2 * pastR, f, g - past);
        }
    }
    else
    {
        // The sweep depends on nothing the taps read: for a stretch of frames it is worked
        // out first, four frames at a time, and the frames then only feed, read and mix.
        constexpr std::int64_t stretch = 64;
        alignas(16) float phaseAt[stretch], writeAt[stretch];
        alignas(16) std::int32_t firstL[stretch], firstR[stretch], secondL[stretch], secondR[stretch];
        alignas(16) float firstFraction[2 * stretch], secondFraction[2 * stretch];
        const Quad offset(offsetRight.current), amount(sweepDepth.current), base(delayBase.current);
        const float c = curve.current;
        const Quad sizeQuad(static_cast<float>(size));
        const auto reduced = [](Quad p) {
            for (Quad past = greaterThan(p, Quad(1.0f)); anyOf(past); past = greaterThan(p, Quad(1.0f)))
                p = p - onlyWhere(past, Quad(2.0f));
            return p;
        };
        // One side's places for four frames at phases p and write places w (plus 1 on the right).
        const auto places = [&](Quad p, Quad w, std::int32_t* first, std::int32_t* second, Quad& fraction,
                                Quad& secondFraction) {
            const Quad a = abs(p);
            const Quad p2 = p * p;
            // Has to match shapeAt, or the delay would jump when a glide ends and this form takes
            // over.
            const Quad shaped = c < 1.0f ? a + Quad(c) * (p2 - a) : p2 + Quad(c - 1.0f) * (p2 - p2 * p2);
            const Quad d = shaped * amount + base;
            const Quad whole = truncate(d);
            fraction = d - whole;
            const Quad g = fraction + Quad(0.5f);
            const Quad past = onlyWhere(greaterThan(g, Quad(1.0f)), Quad(1.0f));
            secondFraction = g - past;
            // The write place and twice the whole delay are each below size, so the sum stays
            // under 2^24, where floats hold whole numbers exactly.
            Quad k = w + Quad(2.0f) * whole;
            k = k - onlyWhere(greaterOrEqual(k, sizeQuad), sizeQuad);
            truncateToInt(k, first);
            // The second place is not wrapped: it may lie one frame past the end, in the guard.
            truncateToInt(k + Quad(2.0f) * past, second);
        };

        for (std::int64_t start = 0; start < numSamples; start += stretch)
        {
            const std::int64_t count = std::min(stretch, numSamples - start);
            // Rounds up to whole groups of four: 30 frames become 32. The stretch is itself a
            // multiple of four, so the arrays are not overrun.
            const std::int64_t rounded = (count + 3) & ~std::int64_t{3};
            std::int32_t w = write;
            for (std::int64_t j = 0; j < count; ++j)
            {
                // The wraps come once a cycle and once a line: branches that are always predicted.
                sweep = flangerReducePhase(sweep + blockIncrement);
                phaseAt[j] = sweep;
                // The same stepping as in feed, which later moves `write` itself; the planned
                // places are right only while the two agree.
                w = (w <= 0 ? size : w) - 2;
                writeAt[j] = static_cast<float>(w);
            }
            // The filler lanes only complete a group of four; the loop that feeds and reads stops
            // at count.
            for (std::int64_t j = count; j < rounded; ++j)
                phaseAt[j] = writeAt[j] = 0.0f;

            for (std::int64_t j = 0; j < rounded; j += 4)
            {
                const Quad left = Quad::load(phaseAt + j);
                const Quad right = reduced(left + offset);
                const Quad place = Quad::load(writeAt + j);
                Quad fL, fR, sL, sR;
                places(left, place, firstL + j, secondL + j, fL, sL);
                places(right, place + Quad(1.0f), firstR + j, secondR + j, fR, sR);
                storeInterleaved(fL, fR, firstFraction + 2 * j);
                storeInterleaved(sL, sR, secondFraction + 2 * j);
            }

            for (std::int64_t j = 0; j < count; ++j)
            {
                const std::int64_t i = start + j;
                const Pair in(inL[i], inR[i]);
                // Frames go one at a time here, since each feed needs the output of the read
                // before it.
                feed(in);
                read(i, in, firstL[j], firstR[j], secondL[j], secondR[j], Pair::loadPair(firstFraction + 2 * j),
                     Pair::loadPair(secondFraction + 2 * j));
            }
        }
    }
    wet = wetGain;
    dry = dryGain;
    depth = sweepDepth;
    preDelay = delayBase;
    shape = curve;
    feedback = factor;
    phaseOffset = offsetRight;
    // `out` is both the state of the lift filter and the feedback for the next block's first
    // frame, so it has to be kept.
    out.store(outLeft, outRight);
    low.store(lowLeft, lowRight);
    phase = sweep;
    writeIndex = write;
}

} // namespace Fenn::Q7M
