/*
 * Filters a stereo signal through two recursive lattices whose coefficients wander through a table
 * of vowel shapes. Parameters become working values in applyParameter, and setStreamInfo must run
 * before process because it sizes the lattice states and the tick length. While process walks the
 * samples it tracks the input peak and counts down to controlTick, which moves envelope, LFO and
 * table position and glides the coefficients. Between ticks the coefficients hold still, which
 * lets runLattices take two samples at once. A relaxed atomic carries the position from the tick
 * to getData.
 */
#include "dsplib/effects/vocal/TalkBox.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/kit/SyncDivisions.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

const TalkBox::kxParameterTypeVowel vowelType;
const kxParameterTypeFloat formantType("%.2f", "", -12.0f, 12.0f);
using EffectParameterTypes::onOffType;
const kxParameterTypeLfoRate rateType("Hz", 0.01f, 10.0f);
const kxParameterTypeString talkBoxDivisionType(syncDivisionItems, -1);
const kxParameterTypeString waveType("Sine|Tri|Saw|Square|S&H|Random", -1);
using EffectParameterTypes::biPercentType;
const kxParameterTypeFloat thresholdType("%.1f", "dB", -60.0f, 0.0f);
const kxParameterTypeExp envelopeTimeType("s", "%.1f", 0.1f, 10.0f);
using EffectParameterTypes::percentType;

// The rows follow the Parameter enum, because the constructor indexes this table with LfoRate and
// Vowel.
const kxParameterInfo talkBoxParameters[TalkBox::NumParameters] = {
    {"Vowel", "Vowel", &vowelType, nullptr, 0, 0, 0.3f, 0},
    {"Formant", "Formant Shift", &formantType, nullptr, 1, 0, 0.5f, 0},
    {"LfoSync", "LFO Sync", &onOffType, nullptr, 2, 0, 0.0f, 0},
    {"LfoRate", "LFO Rate", &rateType, nullptr, 3, 0, 0.5f, 0},
    {"LfoWave", "LFO Wave", &waveType, nullptr, 4, 0, 0.0f, 0},
    {"LfoDepth", "LFO Depth", &biPercentType, nullptr, 5, 0, 0.5f, 0},
    {"EnvThresh", "Env Thresh", &thresholdType, nullptr, 6, 0, 0.5f, 0},
    {"EnvAttack", "Env Attack", &envelopeTimeType, nullptr, 7, 0, 0.33f, 0},
    {"EnvRelease", "Env Release", &envelopeTimeType, nullptr, 8, 0, 0.33f, 0},
    {"EnvDepth", "Env Depth", &biPercentType, nullptr, 9, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 10, 0, 1.0f, 0},
};

// The first and last names agree because the table is a circle: position 1 wraps to row 0.
constexpr const char* vowelNames[13] = {"OO", "OU", "AU", "AH", "AA", "AE", "EA", "EE", "EH", "ER", "UH", "OH", "OO"};

/** The table row of a position 0..1; a full 42 wraps to row 0. */
int rowOf(float position) noexcept
{
    const int row = static_cast<int>(position * static_cast<float>(TalkBox::numVowelRows));
    return row >= 0 && row < TalkBox::numVowelRows ? row : 0;
}

} // namespace

TalkBox::kxParameterTypeVowel::kxParameterTypeVowel() : kxParameterTypeFloat("", "", 0.0f, 1.0f) {}

void TalkBox::kxParameterTypeVowel::valueToText(float value, char* text, std::size_t size) const
{
    // The default 0.3 gives 3.87 and shows "AH"; 1.0 gives 12.9 and so still reaches the last name
    // without needing the clamp.
    const int index = std::clamp(static_cast<int>(value * 12.9f), 0, 12);
    if (size > 0)
        std::snprintf(text, size, "%s", vowelNames[index]);
}

TalkBox::TalkBox(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, LfoRate, talkBoxParameters[LfoRate], rateType, talkBoxDivisionType, false)
{
    initParameters(talkBoxParameters, NumParameters, NumParameters);
    position = vowel = talkBoxParameters[Vowel].defaultValue;
}

TalkBox::~TalkBox() = default;

void* TalkBox::getData(std::uint32_t key, std::size_t* size)
{
    if (key == vowelPositionKey)
    {
        // The value is copied into a member so that the returned pointer outlives the call; the
        // next call with this key overwrites it.
        displayPosition = shownPosition.load(std::memory_order_relaxed);
        if (size)
            *size = sizeof displayPosition;
        return &displayPosition;
    }
    return kxDSP::getData(key, size);
}

bool TalkBox::setStreamInfo(kxStreamInfo* info)
{
    // The base call comes first, since everything below is derived from sampleRate and
    // invSampleRate.
    Q7Effect::setStreamInfo(info);
    // The lattice works at the rate halved while above 64 kHz, its delays spanning
    // three samples there: the table's shapes sound alike at every rate.
    float rate = sampleRate;
    latticeSets_ = 3;
    // 44100 keeps 3 sets, 96000 is halved once for 6 and 192000 twice for 12; exactly 64000 is not
    // halved.
    while (rate > 64000.0f)
    {
        rate *= 0.5f;
        latticeSets_ *= 2;
    }
    // This tests the halved rate, so 96000 counts as high (48000) and 88200 does not (44100).
    highRate = rate > 46000.0f;
    noise.setSeed(9999);
    // The LFO from the start of its cycle, as a new one's (its wave and rate follow from the parameters).
    lfo.phase = lfo.random = lfo.randomStep = 0.0f;
    glide = 1000.0f * invSampleRate;
    // At 48000 a tick is 35 samples. The length and highRate are set before the parameters are
    // reapplied, because the LFO increment and the formant factor depend on them.
    tickLength_ = std::max(1, static_cast<std::int32_t>(0.00073f * sampleRate));
    // With a countdown of 1 the very first sample runs a control tick.
    tickCountdown = 1;
    peak = envelope = 0.0f;
    reapplyParameters(NumParameters);
    // The filter starts on the row itself rather than gliding up from zero; the formant stretch
    // comes in with the following ticks.
    const float* row = vowelRow(rowOf(vowel));
    gain = row[0];
    std::copy_n(row + 1, order, coefficients_);
    splatLatticeCoefficients();
    // A new size reallocates (the sets spanning a new rate); either way they start clear.
    const auto states = static_cast<std::size_t>((latticeSets_ + 1) * (order + 1) * 2);
    if (states != latticeStateCount)
    {
        latticeStates = std::make_unique<float[]>(states);
        latticeStateCount = states;
    }
    std::fill_n(latticeStates.get(), states, 0.0f);
    latticeSet = 0;
    mix.settle();
    return true;
}

void TalkBox::tempoChanged(std::uint64_t, double)
{
    // Setting the rate to its present value works the increment out again from the new tempo.
    if (synced)
        setParameter(LfoRate, getParameter(LfoRate));
}

void TalkBox::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Vowel: vowel = position = x; break;
    // The factor runs from 0.67 through 1.0 at the centre to 1.33 and multiplies the coefficient
    // index in controlTick.
    case Formant: formant = (0.66f * x + 0.67f) * (highRate ? 0.91875f : 1.0f); break;
    case LfoSync: setSynced(onOffType.normalisedToIndex(x) != 0, true); break;
    case LfoRate:
    {
        // The ratio is stored even while the LFO runs free, since process needs it for the song
        // position once sync is on.
        syncRatio = syncDivisionCyclesPerBeat(talkBoxDivisionType.normalisedToIndex(x));
        const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
        const double perSample = synced ? syncRatio * beatsPerSample : rateType.normalisedToValue(x) * invSampleRate;
        // The LFO advances once per tick, so the increment covers tickLength_ samples.
        lfo.increment = static_cast<float>(perSample * tickLength_);
        // The stepped waves draw a value per half cycle of the others.
        if (lfo.waveform == SampleAndHold || lfo.waveform == RandomRamp)
            lfo.increment *= 2.0f;
        break;
    }
    case LfoWave:
        lfo.waveform = waveType.normalisedToIndex(x);
        // The increment depends on the waveform through the doubling above, so a new wave needs
        // the rate applied again.
        setParameter(LfoRate, getParameter(LfoRate));
        break;
    case LfoDepth:
    {
        const float d = x - 0.5f;
        // A signed square gives finer control near the centre: x = 0.75 yields 0.25 and x = 1
        // yields the whole table.
        lfoDepth = 4.0f * d * std::abs(d);
        break;
    }
    // The exponential matches the decibel display: x = 0 gives about 0.001 (-60 dB) and x = 1
    // gives 1.
    case EnvThresh: threshold = std::exp((x - 1.0f) * 6.9f); break;
    // A share of the remaining distance per control tick; a larger x makes it smaller and the
    // movement slower.
    case EnvAttack: attack = 1.0f - std::exp(-std::exp(10.0f - 9.0f * x) * invSampleRate); break;
    case EnvRelease: release = 1.0f - std::exp(-std::exp(10.0f - 9.0f * x) * invSampleRate); break;
    case EnvDepth:
        envelopeDepth = x - 0.5f;
        // A depth of exactly 0 would let the envelope decay into subnormal numbers, so it settles
        // on a tiny normal value instead.
        if (std::abs(envelopeDepth) < 1e-8f)
            envelopeDepth = 1e-8f;
        break;
    case Mix: mix.target = 2.0f * x - x * x; break;
    default: break;
    }
}

float TalkBox::lfoOutput() noexcept
{
    // Called once per control tick. The single subtraction below brings back a phase past 1,
    // including the p + 1 that process stores on purpose.
    lfo.phase += lfo.increment;
    if (lfo.phase > 1.0f)
    {
        lfo.phase -= 1.0f;
        const float previous = lfo.random;
        lfo.random = randomUnipolar();
        lfo.randomStep = previous - lfo.random;
    }
    const float p = lfo.phase;
    switch (lfo.waveform)
    {
    // Two parabolas stand in for the sine: 0.5 at phase 0, 1 at 0.25, 0.5 again at 0.5 and 0 at
    // 0.75.
    case Sine: return p < 0.5f ? 1.0f - 8.0f * (p - 0.25f) * (p - 0.25f) : 8.0f * (p - 0.75f) * (p - 0.75f);
    case Triangle: return p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
    case Saw: return p;
    case Square: return p < 0.5f ? 1.0f : 0.0f;
    case SampleAndHold: return lfo.random;
    default:
        // A ramp from the previous value to the new one.
        return (1.0f - p) * lfo.randomStep + lfo.random;
    }
}

void TalkBox::controlTick() noexcept
{
    // Loud input pulls the offset back to 0, quiet input lets it go to the depth.
    if (peak > threshold)
        envelope += (1e-8f - envelope) * std::min(attack, 4.0f * peak * attack);
    else
        envelope += (envelopeDepth - envelope) * release;
    // The peak falls to about half in seven ticks unless process raises it again.
    peak *= 0.9f;

    // Adding 8 keeps the sum positive, so fmod wraps both ways round the table: vowel 0.1 with an
    // envelope of -0.3 gives 7.8 and lands on 0.8.
    position = std::fmod(lfoOutput() * lfoDepth + vowel + envelope + 8.0f, 1.0f);
    shownPosition.store(position, std::memory_order_relaxed);

    // Between two rows the noise picks one or the other in proportion: a dither that
    // the glide below turns into a blend.
    const float scaled = position * static_cast<float>(numVowelRows);
    // Position 0.3 scales to 12.6, so row 13 is picked when the noise falls below 0.6 and row 12
    // otherwise; past row 41 the choice wraps to 0.
    const int below = static_cast<int>(scaled);
    int row = scaled - static_cast<float>(below) > noise.nextUnipolar() ? below + 1 : below;
    if (row > numVowelRows - 1 || row < 0)
        row = 0;
    const float* target = vowelRow(row);

    gain += (target[0] - gain) * glide;
    const float* k = target + 1;
    for (int j = 0; j < order; ++j)
    {
        // Coefficient j aims at place j x formant in the row, blended between neighbours. With
        // 1.33, j = 10 reads at 13.3, and from j = 15 on the last coefficient repeats.
        const float e = static_cast<float>(j) * formant;
        const int i = static_cast<int>(e);
        const float goal = i < order - 1 ? k[i] + (k[i + 1] - k[i]) * (e - static_cast<float>(i)) : k[order - 1];
        coefficients_[j] += (goal - coefficients_[j]) * glide;
    }
    // runLattices reads only the splatted copies, so they must be renewed after each glide.
    splatLatticeCoefficients();
}

void TalkBox::splatLatticeCoefficients() noexcept
{
    for (int j = 0; j < order; ++j)
        VSimd<float, 4>(coefficients_[j]).storeAligned(splatCoefficients[j]);
}

float* TalkBox::nextLatticeSet() noexcept
{
    // Coming round to the same set after latticeSets_ samples is what makes each delay that long.
    if (++latticeSet >= latticeSets_)
        latticeSet = 0;
    return latticeStates.get() + static_cast<std::ptrdiff_t>(latticeSet) * (order + 1) * 2;
}

void TalkBox::runLattices(float* wet, int samples) noexcept
{
    // Successive samples use different state sets, so two of them share a register:
    // (left, right) of the first in the low lanes, of the second in the high ones. A
    // lone sample's high lanes run on the spare set after the last.
    float* first = nextLatticeSet();
    float* second = samples > 1 ? nextLatticeSet()
                                : latticeStates.get() + static_cast<std::ptrdiff_t>(latticeSets_) * (order + 1) * 2;
    using Quad = VSimd<float, 4>;
    Quad f = Quad(wet[0], wet[1], samples > 1 ? wet[2] : 0.0f, samples > 1 ? wet[3] : 0.0f) * Quad(gain);
    // The order must descend: stage m reads slot m - 1 before the next stage overwrites it with
    // this sample's value.
    for (int m = order; m >= 1; --m)
    {
        const Quad k = Quad::loadAligned(splatCoefficients[m - 1]);
        const Quad previous = Quad::loadPairs(first + 2 * (m - 1), second + 2 * (m - 1));
        f = f - k * previous;
        const Quad g = k * f + previous;
        g.storeLowPair(first + 2 * m);
        g.storeHighPair(second + 2 * m);
    }
    // The output is also the backward signal of stage 0, which stage 1 reads when this set comes
    // round again.
    f.storeLowPair(first);
    f.storeHighPair(second);
    alignas(16) float out[4];
    f.storeAligned(out);
    std::copy_n(out, 2 * samples, wet);
}

void TalkBox::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(latticeStates && "setStreamInfo comes before the first process");
    // After the silence the envelope starts from 0 again, not from where the last sound left it.
    if (!updateSilenceTail(flags, numSamples))
    {
        // A free LFO keeps turning through the silence.
        if (!synced)
            lfo.phase = std::fmod(lfo.phase + static_cast<float>(numSamples / tickLength_) * lfo.increment, 1.0f);
        peak = envelope = 0.0f;
        return;
    }
    if (synced && lfo.waveform != RandomRamp && streamInfo)
    {
        // The phase is pinned to the song position once per block; the random ramp is left to run
        // on its own increment.
        const double cycles = (streamInfo->songPosition - streamInfo->barStartPosition) * syncRatio + 1.0;
        const auto p = static_cast<float>(cycles - std::floor(cycles));
        // Going from 0.98 to 0.03 stores 1.03, so that lfoOutput sees the wrap and draws the next
        // sample-and-hold value.
        lfo.phase = p < lfo.phase - 0.9f ? p + 1.0f : p;
    }
    mix.startBlock(smoothingStep);

    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t n = 0; n < numSamples;)
    {
        // Two samples at a time through the lattices when no control tick comes
        // between them (the coefficients stay), else one.
        float wet[4], clean[4];
        int samples = 0;
        do
        {
            const std::int64_t i = n + samples;
            // A NaN or infinity would circulate in the recursive states for good, so it enters as
            // 0; the small offset keeps decaying states out of subnormal range.
            wet[2 * samples] = finiteOrZero(inL[i]) + 1e-8f;
            wet[2 * samples + 1] = finiteOrZero(inR[i]) + 1e-8f;
            clean[2 * samples] = wet[2 * samples];
            clean[2 * samples + 1] = wet[2 * samples + 1];
            // The level is taken from the sum of both channels, so equal channels count double and
            // opposite ones cancel.
            peak = std::max(peak, std::abs(wet[2 * samples] + wet[2 * samples + 1]));
            if (--tickCountdown <= 0)
            {
                tickCountdown = tickLength_;
                controlTick();
            }
            // The loop takes a second sample only while the countdown is above 1, so a tick can
            // fall only on the first sample of a pair.
            ++samples;
        } while (samples < 2 && n + samples < numSamples && tickCountdown > 1);
        runLattices(wet, samples);
        for (int j = 0; j < samples; ++j, ++n)
        {
            mix.advance();
            // Written as dry plus a scaled difference, so at a mix of 0 the filter drops out and
            // at 1 the wet signal replaces the dry one.
            outL[n] = (wet[2 * j] - clean[2 * j]) * mix.value + (inL[n] + 1e-8f);
            outR[n] = (wet[2 * j + 1] - clean[2 * j + 1]) * mix.value + (inR[n] + 1e-8f);
        }
    }
}

} // namespace Fenn::Q7M
