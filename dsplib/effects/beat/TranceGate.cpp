/*
 * Chops the stereo input into tempo-locked steps and gives each its own attack, hold, release, pan
 * and filter or phaser setting from the selected pattern. setStreamInfo must run before process.
 * process calls advancePhase once per sample, which calls startStep when a step ends; startStep
 * turns five pattern bytes and the parameter shifts into the current StepSound, while the previous
 * one fades out beside it. Edits go into records, and publish copies them into the atomic live
 * bytes, from which startStep reads the pattern.
 */
#include "dsplib/effects/beat/TranceGate.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/beat/StepMath.h"
#include "dsplib/effects/beat/TranceGatePatterns.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeInt patternNumberType("%d", nullptr, 1, 31, 4);
const kxParameterTypeString patternNameMenu(
    "Straight|Pulse|Pumper|Marching|Fader|Offbeats|Off+Pan|L/R Pan|LL/RR Pan|Slow Pan|Rand Pan|Shorter|Longer|Reverse|"
    "Random|Keyed 1|Keyed 2|Half Time|12-Step|Ducked|Trance 1|Trance 2|Trance 3|Trance 4|Trance 5|Trance 6|Tech 1|"
    "Tech 2|Tech 3|Tech 4|Tech 5|Tech 6",
    -1);
const kxParameterTypeString rateMenu(
    "1/2 dotted|1/4 dotted|1/8 dotted|1/16 dotted|1/32 dotted|1/2 note|1/4 note|"
    "1/8 note|1/16 note|1/32 note|1/2 triplet|1/4 triplet|1/8 triplet|1/16 triplet|"
    "1/32 triplet",
    -1);
const kxParameterTypeFloat swingType("%.1f", "%", 50.0f, 66.6667f);
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::percentType;
const kxParameterTypeString filterMenu("Off|LP|BP|HP|Phaser", -1);
const kxParameterTypeString lfoMenu(
    "Random|2 steps|3 steps|4 steps|5 steps|6 steps|7 steps|8 steps|9 steps|10 steps|"
    "11 steps|12 steps|16 steps|24 steps|32 steps|48 steps|64 steps|96 steps|"
    "128 steps|192 steps|256 steps",
    -1);

// Indexed by rateMenu, so both must keep the same order and length. A beat is a quarter note here:
// 1/16 note gives 4 steps per beat, while 1/4 dotted lasts 1.5 beats and gives 2/3.
constexpr double rateStepsPerBeat[15] = {1.0 / 3, 2.0 / 3, 4.0 / 3, 8.0 / 3, 16.0 / 3, 0.5, 1.0, 2.0,
                                         4.0,     8.0,     0.75,    1.5,     3.0,      6.0, 12.0};
// Follows the order of lfoMenu. The 0 belongs to its Random entry and makes startStep draw a
// random value instead of dividing by the period.
constexpr std::int32_t lfoPeriods[21] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};

enum FilterModeIndex : std::int32_t
{
    ModeOff = 0,
    ModeLowPass,
    ModeBandPass,
    ModeHighPass,
    ModePhaser
};

// The table with the 32 hidden record entries, built once: their names must outlive it.
struct GateTable
{
    char recordNames[TranceGate::numPatterns][20] = {};
    kxParameterInfo entries[TranceGate::NumParameters] = {};

    GateTable()
    {
        const kxParameterInfo main[TranceGate::numMainParameters] = {
            {"Pattern", "Pattern", &patternNumberType, nullptr, 0, 0, 0.0f, 0x2},
            {"Rate", "Rate", &rateMenu, nullptr, 1, 0, 0.58f, 0x2},
            {"Swing", "Swing", &swingType, nullptr, 2, 0, 0.0f, 0},
            {"Attack", "Attack", &percentType, nullptr, 3, 0, 0.25f, 0},
            {"Gate", "Hold", &percentType, nullptr, 4, 0, 0.5f, 0},
            {"Release", "Release", &percentType, nullptr, 5, 0, 0.25f, 0},
            {"FilterMode", "Filter Mode", &filterMenu, nullptr, 6, 0, 0.25f, 0x2},
            {"Cutoff", "Cutoff", &biPercentType, nullptr, 7, 0, 0.5f, 0},
            {"Reso", "Resonance", &biPercentType, nullptr, 8, 0, 0.5f, 0},
            {"EnvMod", "Env Mod", &biPercentType, nullptr, 9, 0, 0.5f, 0},
            {"LfoMod", "LFO Mod", &percentType, nullptr, 10, 0, 0.0f, 0},
            {"LfoSteps", "LFO Wave", &lfoMenu, nullptr, 11, 0, 0.0f, 0x2},
            {"Mix", "Mix", &percentType, nullptr, 12, 0, 1.0f, 0},
        };
        std::copy(std::begin(main), std::end(main), entries);
        for (int k = 0; k < TranceGate::numPatterns; ++k)
        {
            std::snprintf(recordNames[k], sizeof recordNames[k], "Pattern%d", k + 1);
            entries[TranceGate::Pattern1 + k] = {recordNames[k],           "", nullptr, nullptr,
                                                 TranceGate::Pattern1 + k, 0,  0.0f,    0};
        }
    }
};

const GateTable gateTable;

// Takes both letter cases and counts any other character as 0. loadFactoryPatterns joins two
// digits into a byte: 4B becomes 4 * 16 + 11 = 75.
int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

TranceGate::TranceGate(kxDSP_Parent* parent_, kxStreamInfo* info)
    : GroovedEffect(parent_, info), patternDescriptor(gateTable.entries[Pattern], patternNumberType, patternNameMenu)
{
    for (std::int32_t k = 0; k < numPatterns; ++k)
        resetRecord(k);
    initParameters(gateTable.entries, numMainParameters, NumParameters);
    loadFactoryPatterns();
}

TranceGate::~TranceGate() = default;

void TranceGate::resetRecord(std::int32_t record) noexcept
{
    // Sixteen steps, with the value bytes at neutral. With edited cleared, getData no longer
    // returns this record under its saved-setting key but asks the base class.
    records[record][0] = 16;
    std::fill(records[record] + 1, records[record] + recordBytes, neutral);
    edited[record] = false;
    publish(record);
}

void TranceGate::loadFactoryPatterns() noexcept
{
    for (std::int32_t k = 0; k < numPatterns; ++k)
    {
        const char* text = TranceGatePatterns::factoryTexts[k];
        for (std::size_t i = 0; i < recordBytes; ++i)
            records[k][i] = static_cast<std::uint8_t>(hexDigit(text[2 * i]) * 16 + hexDigit(text[2 * i + 1]));
        edited[k] = false;
    }
    publishAll();
    factoryLoaded = true;
}

// Each byte is atomic by itself and nothing orders them, so a step that starts during the copy can
// see old and new bytes side by side. The clamp on the step count in startStep holds in that case
// too.
void TranceGate::publish(std::int32_t record) noexcept
{
    for (std::size_t i = 0; i < recordBytes; ++i)
        live[static_cast<std::size_t>(record)][i].store(records[record][i], std::memory_order_relaxed);
}

void TranceGate::publishAll() noexcept
{
    for (std::int32_t k = 0; k < numPatterns; ++k)
        publish(k);
}

std::uint8_t TranceGate::liveByte(std::int32_t record, std::size_t index) const noexcept
{
    return live[static_cast<std::size_t>(record)][index].load(std::memory_order_relaxed);
}

const kxParameterInfo* TranceGate::getParameterInfo(std::int64_t index)
{
    if (index == Pattern)
        return patternDescriptor.get(factoryLoaded);
    return kxDSP::getParameterInfo(index);
}

bool TranceGate::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    if (streamInfo == nullptr)
        return true;
    groove.setLength(streamInfo->beatsPerBar);
    // The first sample starts a step.
    phase = 1.0f;
    // With both values at 1, the first advancePhase brings phase to 2, past its limit of 1, and so
    // calls startStep before any sample is weighted.
    phaseIncrement = 1.0f;
    attackRamp = 1.0f;
    current = StepSound();
    previous = StepSound();
    previousInput[0] = previousInput[1] = 0.0f;
    hold = 0.0f;
    logRateConstant = sampleRate > 0.0f ? std::log(628.31854f * invSampleRate) : 0.0f;
    energy = 1e-8f;
    // releaseFactor depends on the sample rate, so it has to be worked out again here. mix is set
    // afterwards, so that it starts at the target instead of gliding there from an old value.
    reapplyParameters(numMainParameters);
    stepShown.store(0, std::memory_order_relaxed);
    mix = mixTarget;
    return true;
}

void TranceGate::applyParameter(std::int64_t index, float value)
{
    const float v = StepMath::unitValue(value);
    switch (index)
    {
    case Pattern:
    {
        const std::int32_t k = std::clamp(patternNumberType.normalisedToIndex(v) - 1, 0, numPatterns - 1);
        if (patternIndex.exchange(k, std::memory_order_relaxed) != k)
            raiseCounter();
        break;
    }
    case Rate: stepsPerBeat = rateStepsPerBeat[std::clamp(rateMenu.normalisedToIndex(v), 0, 14)]; break;
    case Swing: swing = v / 6.0f; break;
    // The attack ramp climbs this many times faster than phase. At v = 1 the speed is 1 and the
    // attack fills the whole step; at v = 0 it is about 992. It never drops below 1, so the ramp
    // is about full when a step ends, and process can fade the previous step from its level
    // without applying an attack to it.
    case Attack: attackSpeed = std::exp(6.9f * (1.0f - v) * (1.0f - v)); break;
    case Gate: holdShift = 2.0f * v - 1.0f; break;
    case Release:
    {
        const float x = v >= 0.1f ? v : 4.0f * v - 0.3f;
        // The inner exp is a decay rate per second, the outer one turns it into a factor per
        // sample. v = 1 gives a time constant of 1 s, v = 0.1 about 3.4 ms. Below 0.1 the line for
        // x is steeper but meets the other at 0.1, so there is no jump; v = 0 reaches about 0.28
        // ms.
        releaseFactor = sampleRate > 0.0f ? std::exp(-std::exp(6.3f * (1.0f - x)) * invSampleRate) : 0.0f;
        break;
    }
    case FilterMode: mode = std::clamp(filterMenu.normalisedToIndex(v), 0, 4); break;
    case Cutoff:
    {
        const float y = v - 0.5f;
        // A shift in log cutoff, fine near the middle and coarse towards the ends while keeping
        // its sign: v = 0.5 gives 0, 0.75 gives 2.5 and 1 gives 8.
        cutoffShift = (24.0f * std::abs(y) + 4.0f) * y;
        break;
    }
    case Reso: resoShift = 1.0f - 2.0f * v; break;
    case EnvMod: envelopeAmount = 3.0f * (v - 0.5f); break;
    case LfoMod: lfoAmount = 4.0f * v * v; break;
    case LfoSteps: lfoPeriod = lfoPeriods[std::clamp(lfoMenu.normalisedToIndex(v), 0, 20)]; break;
    case Mix: mixTarget = v; break;
    default: break;
    }
}

bool TranceGate::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key >= firstRecordKey && key < firstRecordKey + numPatterns)
    {
        const auto k = static_cast<std::int32_t>(key - firstRecordKey);
        if (size < 2 || data == nullptr)
        {
            resetRecord(k);
            raiseCounter();
            return true;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The count is checked before anything is written, so a refused block leaves the record
        // untouched. A block shorter than recordBytes replaces the leading bytes, and the rest of
        // the record keeps its values.
        if (size > recordBytes || bytes[0] == 0 || bytes[0] > maxSteps)
            return false;
        std::memcpy(records[k], bytes, size);
        edited[k] = true;
        publish(k);
        raiseCounter();
        return true;
    }
    const std::int32_t k = patternIndex.load(std::memory_order_relaxed);
    switch (key)
    {
    case stepCountKey:
    {
        // A count outside 1..32 would step past the record.
        if (data == nullptr || size < 1)
            return false;
        const std::uint8_t count = *static_cast<const std::uint8_t*>(data);
        if (count == 0 || count > maxSteps)
            return false;
        records[k][0] = count;
        edited[k] = true;
        publish(k);
        raiseCounter();
        return true;
    }
    case editedKey:
        // An editor changed records in place through the pointers getData hands out.
        edited[k] = true;
        // The call does not say which record was written, so all are published; the edited mark
        // goes to the selected pattern.
        publishAll();
        raiseCounter();
        return true;
    case kxFourCC("PTCC"): loadFactoryPatterns(); return true;
    default: return false;
    }
}

void* TranceGate::getData(std::uint32_t key, std::size_t* size)
{
    auto answerWith = [&](void* data, std::size_t bytes) -> void* {
        if (size != nullptr)
            *size = bytes;
        return data;
    };
    // These keys hand out writable storage. Changes made through the pointer stay unheard until
    // setData is called with editedKey, which publishes them.
    if (key >= firstEditableRecordKey && key < firstEditableRecordKey + numPatterns)
        return answerWith(records[key - firstEditableRecordKey], recordBytes);
    if (key >= firstRecordKey && key < firstRecordKey + numPatterns)
    {
        // A saved setting carries only the edited patterns.
        if (edited[key - firstRecordKey])
            return answerWith(records[key - firstRecordKey], recordBytes);
        return kxDSP::getData(key, size);
    }
    switch (key)
    {
    // answer is a member, so the returned pointer stays valid after the call, until the next query
    // for a number overwrites it.
    case currentStepKey: answer = stepShown.load(std::memory_order_relaxed); return answerWith(&answer, sizeof answer);
    case changeCounterKey:
        answer = changeCounter.load(std::memory_order_relaxed);
        return answerWith(&answer, sizeof answer);
    case stepCountKey:
        answer = records[patternIndex.load(std::memory_order_relaxed)][0];
        return answerWith(&answer, sizeof answer);
    default: return kxDSP::getData(key, size);
    }
}

void TranceGate::startStep(std::int64_t sampleInBlock) noexcept
{
    // The ending step keeps its filter states and rings on under the fade, while the new one
    // begins from rest. The copy has to come first because the rest of this method overwrites
    // current.
    previous = current;
    std::fill(&current.band[0], &current.band[0] + 2, 0.0f);
    std::fill(&current.low[0], &current.low[0] + 2, 0.0f);
    std::fill(&current.chain[0][0], &current.chain[0][0] + 14, 0.0f);

    // The input level over the step that ends drives the envelope modulation.
    const float meanEnergy = energy * phaseIncrement;
    // phaseIncrement still belongs to the ending step here, so the product approximates that
    // step's mean energy. The added constant is -log(1e-4), which makes the level rise from 0 at
    // the threshold without a jump: a mean of 0.01 gives about 4.6.
    const float inputLevel = meanEnergy > 1e-4f ? std::log(meanEnergy) + 9.21034f : 0.0f;
    energy = 0.0f;

    const double position = streamInfo->songPosition + static_cast<double>(sampleInBlock) * streamInfo->beatsPerSample -
                            streamInfo->barStartPosition;
    // Step numbers before the reference position count backwards.
    double stepNumber = std::floor((position + 0.05) * stepsPerBeat);
    // The negated test also catches NaN. Converting NaN or a value too large for int64 would be
    // undefined, and below this bound a double still holds n + 1 exactly.
    if (!(std::abs(stepNumber) < 9.0e15))
        stepNumber = 0.0;
    const auto n = static_cast<std::int64_t>(stepNumber);

    // The 0.05 beat added above lets a step that starts slightly early count as the next one. With
    // 4 steps per beat and position 0.98, (0.98 + 0.05) * 4 = 4.12 gives n = 4, so the boundary is
    // 1.25 and, without a groove offset, 0.27 beats remain. Measuring from the actual position
    // keeps small timing errors from adding up.
    const double boundary = static_cast<double>(n + 1) / stepsPerBeat;
    const double samples = (boundary + groove.offsetAt(boundary) - position) * streamInfo->samplesPerBeat;
    phase = 0.0f;
    attackRamp = 0.0f;
    // Swing: even steps shorter, odd ones longer.
    const float share = (n & 1) != 0 ? 1.0f + swing : 1.0f - swing;
    phaseIncrement = static_cast<float>(static_cast<double>(share) / samples);
    // Catches zero, negative, infinite and NaN results, such as from a remaining time of 0. phase
    // has to keep growing, or no further step would start; 0.01 makes a step about 100 samples
    // long.
    if (!(phaseIncrement > 0.0f) || !std::isfinite(phaseIncrement))
        phaseIncrement = 0.01f;

    const std::int32_t record = patternIndex.load(std::memory_order_relaxed);
    const auto count = static_cast<std::int64_t>(std::clamp<std::uint8_t>(liveByte(record, 0), 1, maxSteps));
    // k indexes the record and is unsigned, so the modulo must land in 0..count-1 for negative
    // step numbers as well.
    const auto k = static_cast<std::size_t>(StepMath::floorModulo(n, count));
    stepShown.store(static_cast<std::int32_t>(k), std::memory_order_relaxed);
    const float holdByte = static_cast<float>(liveByte(record, 1 + 5 * k)) / 150.0f;
    const float cutoffByte = static_cast<float>(liveByte(record, 2 + 5 * k)) / 150.0f;
    const float dampingByte = static_cast<float>(liveByte(record, 3 + 5 * k)) / 150.0f;
    const float levelByte = static_cast<float>(liveByte(record, 4 + 5 * k));
    const float pan = static_cast<float>(liveByte(record, 5 + 5 * k)) / 150.0f;

    const float damping =
        resoShift < 0.0f ? dampingByte * (1.0f + resoShift) : dampingByte + (1.0f - dampingByte) * resoShift;
    // A negative shift scales the pattern's value towards 0, a positive one moves it towards 1,
    // and 0 leaves it alone. A hold of 0.5 becomes 0.25 at shift -0.5 and 0.75 at shift 0.5. The
    // damping above follows the same rule.
    hold = holdShift < 0.0f ? holdByte * (1.0f + holdShift) : holdByte + (1.0f - holdByte) * holdShift;
    // process splits the level by 1 - pan and pan. A level byte of 75 gives 2 at centre pan, hence
    // a gain of 1 on each side; panned hard, it gives 1.5 on one side and 0 on the other.
    float level = 4.0f * (levelByte / 150.0f) * (1.0f - (pan - 0.5f) * (pan - 0.5f));

    float lfo = 0.0f;
    if (lfoPeriod > 0)
        lfo = -std::cos(6.2831853f * static_cast<float>(StepMath::floorModulo(n, lfoPeriod)) /
                        static_cast<float>(lfoPeriod));
    else
        lfo = randomBipolar();

    // Log cutoff from the pattern, the shift, the input level and the LFO.
    const float f = 6.9f * cutoffByte + cutoffShift + envelopeAmount * inputLevel + lfoAmount * lfo;

    const float k6 = std::exp(logRateConstant + f - 1.9f);
    current.allpass = std::max(-0.99f, 1.0f - k6);
    const float d = f - 3.9f;
    const float w = std::max(0.0f, 1.0f - 0.1f * d * d);
    // Zero or negative for damping up to 1, and phaser subtracts it, so the loop adds up; its size
    // stays within 0.9. w fades it out as f moves away from 3.9 and reaches 0 about 3.16 to either
    // side.
    current.feedback = (damping - 1.0f) * 0.9f * w;
    current.blend = 0.5f - 0.175f * current.feedback;

    float m = 1.4f - 1.33f * (1.0f - damping * damping);
    const float x = std::exp(f);
    if (x < 1.0f)
        m += 1.0f - x;
    float g = 100.0f * std::max(1.0f, x) * invSampleRate;
    // Stability: past its limit the filter is damped towards 0.74 and the cutoff held.
    const float limit = 1.95f - 0.8f * m;
    if (g > limit)
    {
        // At 44100 Hz, f = 6.9 gives g of about 2.25. With m = 1.4 the limit is 0.83, so over is
        // 1.42: m moves all the way to 0.74, and g is then held at the new limit, 1.95 - 0.8 *
        // 0.74 = 1.358. A smaller excess moves m part of the way.
        const float over = g - limit;
        if (mode == ModeHighPass)
            level /= 1.0f + over;
        m += (0.74f - m) * std::min(1.0f, over);
        g = std::min(g, 1.95f - 0.8f * m);
    }
    current.coefficient = g;
    current.damping = m;
    current.level = level;
    current.pan = pan;
}

bool TranceGate::advancePhase(std::int64_t sampleInBlock, float& attackValue) noexcept
{
    phase += phaseIncrement;
    attackRamp += phaseIncrement * attackSpeed;
    if (phase > 1.0f)
    {
        startStep(sampleInBlock);
        attackValue = 0.0f;
        return true;
    }
    attackValue = std::min(1.0f, attackRamp);
    return false;
}

float TranceGate::stateVariable(StepSound& s, int channel, float x, float previousX) const noexcept
{
    float& band = s.band[channel];
    float& low = s.low[channel];
    const float u = previousX - s.damping * band - low;
    band += s.coefficient * (x + u + 1e-8f);
    low += s.coefficient * band;
    switch (mode)
    {
    case ModeLowPass: return low;
    case ModeBandPass: return band;
    default: return channel == 0 ? u + previousX : u + x;
    }
}

float TranceGate::phaser(StepSound& s, int channel, float x) noexcept
{
    float* state = s.chain[channel];
    const float z = state[6];
    float input = x - s.feedback * z;
    for (int stage = 1; stage <= 6; ++stage)
    {
        // A first-order all-pass: state[stage - 1] holds this stage's last input and state[stage]
        // its last output, which is also the next stage's last input. Seven values therefore serve
        // six stages. The old input must be read before it is overwritten below, and state[6]
        // returns as feedback on the next sample.
        const float out = s.allpass * (state[stage] - input) + state[stage - 1];
        state[stage - 1] = input;
        input = out;
    }
    state[6] = input;
    return (input - x) * s.blend + x;
}

void TranceGate::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo != nullptr && "setStreamInfo must run before process");
    grooveFeed.takeUp(groove);
    if (!updateSilenceTail(flags, numSamples))
    {
        // Silence: the step clock and the envelopes run on; nothing sounds.
        mix = mixTarget;
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            float attackValue = 0.0f;
            advancePhase(i, attackValue);
            previous.level = previous.level * releaseFactor + 1e-8f;
            if (phase > hold)
                current.level = current.level * releaseFactor + 1e-8f;
        }
        previousInput[0] = previousInput[1] = 0.0f;
        for (StepSound* s : {&current, &previous})
        {
            std::fill(&s->band[0], &s->band[0] + 2, 0.0f);
            std::fill(&s->low[0], &s->low[0] + 2, 0.0f);
            std::fill(&s->chain[0][0], &s->chain[0][0] + 14, 0.0f);
        }
        return;
    }

    const float* in[2] = {io.in(0), io.in(1)};
    float* out[2] = {io.out(0), io.out(1)};
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        float attackValue = 0.0f;
        advancePhase(i, attackValue);
        float x[2] = {Q7Effect::finiteOrZero(in[0][i]), Q7Effect::finiteOrZero(in[1][i])};
        energy += x[0] * x[0] + x[1] * x[1];

        // The previous step fades out across the new one on top of its release.
        previous.level = previous.level * releaseFactor + 1e-8f;
        // At phase 0 the previous step still has its full weight while the current one starts from
        // an attack of 0, so the change of step makes no jump. By phase 1 the previous step is
        // gone, whatever its release.
        const float wp = (1.0f - phase) * previous.level;
        if (phase > hold)
            current.level = current.level * releaseFactor + 1e-8f;
        const float wc = attackValue * current.level;

        const float change = (mixTarget - mix) * smoothingStep;
        mix = std::abs(change) < 1e-6f ? mixTarget : mix + change;

        const float weightsPrevious[2] = {(1.0f - previous.pan) * wp, previous.pan * wp};
        const float weightsCurrent[2] = {(1.0f - current.pan) * wc, current.pan * wc};
        switch (mode)
        {
        case ModeOff:
            for (int c = 0; c < 2; ++c)
                out[c][i] = x[c] * ((weightsPrevious[c] + weightsCurrent[c] - 1.0f) * mix + 1.0f);
            break;
        case ModePhaser:
            for (int c = 0; c < 2; ++c)
            {
                const float xs = x[c] + 1e-8f;
                const float y =
                    weightsPrevious[c] * phaser(previous, c, xs) + weightsCurrent[c] * phaser(current, c, xs);
                out[c][i] = (y - xs) * mix + xs;
            }
            break;
        default:
            for (int c = 0; c < 2; ++c)
            {
                const float y = weightsPrevious[c] * stateVariable(previous, c, x[c], previousInput[c]) +
                                weightsCurrent[c] * stateVariable(current, c, x[c], previousInput[c]);
                // The filter is driven by the sum of the present and the last input sample, so a
                // steady input x settles at 2x in the low-pass. The factor 0.5 brings that back to
                // x.
                out[c][i] = (0.5f * y - x[c]) * mix + x[c];
                // Stored only after both steps have used the old value; each stateVariable call
                // advances its filter, so it must run once per sample and channel.
                previousInput[c] = x[c];
            }
            break;
        }
    }

    // States the mode did not use start from rest when it is chosen again.
    if (mode != ModePhaser)
        for (StepSound* s : {&current, &previous})
            std::fill(&s->chain[0][0], &s->chain[0][0] + 14, 0.0f);
    if (mode == ModeOff || mode == ModePhaser)
    {
        previousInput[0] = previousInput[1] = 0.0f;
        for (StepSound* s : {&current, &previous})
        {
            std::fill(&s->band[0], &s->band[0] + 2, 0.0f);
            std::fill(&s->low[0], &s->low[0] + 2, 0.0f);
        }
    }
}

} // namespace Fenn::Q7M
