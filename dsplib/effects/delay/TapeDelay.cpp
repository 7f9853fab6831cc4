/*
 * Plays four heads from one mono tape loop and records the input, plus the heads' feedback, back
 * onto it through a soft clip. The loop is written towards lower indices, so adding a head's
 * distance to the record position finds older sound. Parameter changes set targets and
 * coefficients, and process glides to the targets; setStreamInfo sizes the loop, applies the
 * parameters again and jumps. Distances count tape samples and the speed says how many pass per
 * stream sample, so a slower tape gives longer echoes.
 */
#include "dsplib/effects/delay/TapeDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/filters/BandSplitterPair.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
using Floats = VSimd<float, 2>;
const kxParameterTypeSquared timeType("%.0f", "ms", 1.0f, 4000.0f);
const kxParameterTypeFloat speedType("%.1f", "ips", 0.0f, 15.0f);
const kxParameterTypedB gainType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::percentType;
const kxParameterTypePan panType("LCR", 200.0f);
const kxParameterTypeExp highpassType("Hz", nullptr, 20.0f, 2000.0f);
const kxParameterTypeExp lowpassType("Hz", nullptr, 1000.0f, 16000.0f);
const kxParameterTypeExp flutterRateType("Hz", nullptr, 10.0f, 1000.0f);
const kxParameterTypeLfoRate wowRateType("Hz", 0.1f, 20.0f);
const kxParameterTypeString presetType("Single|Swing|Panning|Chaos|Space Echo", -1);

// The order On, Del, Mix, Pan, Fbk is fixed: applyParameter and the update methods address these
// as items 0 to 4 of a head. The numbers continue the main ones: head 1 gets 13 to 17, head 4 gets
// 28 to 32.
#define TAPE_HEAD(k, on, del, fbk)                                                      \
    {"On" #k, "Tap " #k, &onOffType, nullptr, 8 + 5 * k, 0, on, 0},                     \
        {"Del" #k, "Tap " #k " Delay", &percentType, nullptr, 9 + 5 * k, 0, del, 0},    \
        {"Mix" #k, "Tap " #k " Mix", &levelType, nullptr, 10 + 5 * k, 0, 1.0f, 0},      \
        {"Pan" #k, "Tap " #k " Pan", &panType, nullptr, 11 + 5 * k, 0, 0.5f, 0},        \
    {                                                                                   \
        "Fbk" #k, "Tap " #k " Feedback", &biPercentType, nullptr, 12 + 5 * k, 0, fbk, 0 \
    }

const kxParameterInfo tapeDelayParameters[TapeDelay::NumParameters] = {
    {"Sync", "Sync", &onOffType, nullptr, 0, 0, 0.0f, 0},
    {"Time", "Delay", &timeType, nullptr, 1, 0, 0.25f, 0},
    {"Speed", "Tape Speed", &speedType, nullptr, 2, 0, 1.0f, 0},
    {"Input", "Tape Input", &gainType, nullptr, 3, 0, 0.5f, 0},
    {"Output", "Tape Output", &gainType, nullptr, 4, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 5, 0, 0.5f, 0},
    {"Highpass", "Low Cut", &highpassType, nullptr, 6, 0, 0.5f, 0},
    {"Lowpass", "High Cut", &lowpassType, nullptr, 7, 0, 0.75f, 0},
    {"FlutRate", "Flutter Rate", &flutterRateType, nullptr, 8, 0, 0.5f, 0},
    {"Flutter", "Flutter Depth", &percentType, nullptr, 9, 0, 0.5f, 0},
    {"WowRate", "Wow Rate", &wowRateType, nullptr, 10, 0, 0.5f, 0},
    {"Wow", "Wow Depth", &percentType, nullptr, 11, 0, 0.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 12, 0, 0.5f, 0},
    TAPE_HEAD(1, 0.0f, 0.25f, 0.5f),
    TAPE_HEAD(2, 0.0f, 0.5f, 0.5f),
    TAPE_HEAD(3, 0.0f, 0.75f, 0.5f),
    TAPE_HEAD(4, 1.0f, 1.0f, 1.0f),
    {"Preset", "Preset", &presetType, nullptr, 33, 0, 0.0f, 0},
};

#undef TAPE_HEAD

// On, Del, Mix, Pan, Fbk of heads 1 to 4, per preset.
constexpr float headPresets[5][20] = {
    {0, 0.25f, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 0.5f, 0, 0.75f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 1},
    {0, 0.25f, 1, 0.5f, 0.5f, 1, 0.67f, 1, 0.5f, 0.5f, 0, 0.75f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 1},
    {1, 0.25f, 1, 0, 0.5f, 1, 0.5f, 1, 0.3f, 0.5f, 1, 0.75f, 1, 0.7f, 0.5f, 1, 1, 1, 1, 1},
    {1, 0.37f, 1, 0.9f, 1, 1, 0.41f, 1, 0.3f, 1, 1, 0.79f, 1, 0.7f, 1, 1, 1, 1, 0.1f, 1},
    {1, 0.362f, 1, 0.5f, 0.6f, 1, 0.69f, 1, 0.5f, 0.6f, 1, 1, 1, 0.5f, 1, 0, 1, 1, 0.1f, 0.5f},
};

constexpr std::uint32_t presetKey = 33;

} // namespace

TapeDelay::TapeDelay(kxDSP_Parent* parent_, kxStreamInfo* info, bool tapLevelsInDecibels)
    : DispatchedEffect(parent_, info), levelsInDecibels(tapLevelsInDecibels),
      timeInfo(tapeDelayParameters[Time], timeType, noteDivisionMenu),
      levelInfo{SwitchedDescriptor(tapeDelayParameters[Mix1], percentType, levelType),
                SwitchedDescriptor(tapeDelayParameters[Mix2], percentType, levelType),
                SwitchedDescriptor(tapeDelayParameters[Mix3], percentType, levelType),
                SwitchedDescriptor(tapeDelayParameters[Mix4], percentType, levelType)}
{
    initParameters(tapeDelayParameters, numMainParameters, NumParameters);
}

TapeDelay::~TapeDelay() = default;

bool TapeDelay::hasDynamicDescriptor(std::int64_t index)
{
    // Time alone changes its descriptor with another parameter (Sync); the heads' level display
    // follows the constructor's choice.
    return index == Time;
}

const kxParameterInfo* TapeDelay::getParameterInfo(std::int64_t index)
{
    if (index == Time)
        return timeInfo.get(sync);
    for (int head = 0; head < numHeads; ++head)
        if (index == headIndex(head, 2))
            return levelInfo[static_cast<std::size_t>(head)].get(levelsInDecibels);
    return kxDSP::getParameterInfo(index);
}

// Answers a single key and ignores the data. A feedback target of 0.7 drops to 0.25, while a
// negative one stays as it is; the cap lasts until updateFeedbacks next writes the targets.
bool TapeDelay::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != kxFourCC("Q7zz"))
        return false;
    for (Head& head : heads)
        head.feedback.target = std::min(head.feedback.target, 0.25f);
    return true;
}

void* TapeDelay::getData(std::uint32_t key, std::size_t* size)
{
    if (key != presetKey)
        return kxDSP::getData(key, size);
    const auto item = std::clamp(presetType.normalisedToIndex(getParameter(Preset)), 0, 4);
    // The record is a member, so the returned pointer outlives the call, but the next request for
    // this key overwrites its contents.
    std::copy_n(headPresets[item], presetRecord.size(), presetRecord.begin());
    if (size)
        *size = sizeof(presetRecord);
    return presetRecord.data();
}

bool TapeDelay::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held, clearing the tape.
    Q7Effect::setStreamInfo(info);
    tapeSampleRate = sampleRate;
    // Halving limits the loop's size at high rates: a 192000 Hz stream runs its tape at 48000, and
    // the Speed case of applyParameter makes up for the difference.
    while (tapeSampleRate > 65000.0f)
        tapeSampleRate *= 0.5f;
    const float samples = 4.0f * tapeSampleRate;
    // 48000 Hz gives 192000 samples. A rate without a usable length, NaN included, gives 0, which
    // process treats as having no tape.
    tapeSamples = samples >= 1.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 0;
    tailLength = tapeSamples;
    // The two samples past the loop repeat its first two, so interpolating at the last place needs
    // no wrap.
    if (tapeSamples + 2 != tapeCapacity)
    {
        tape.reset();
        tape = std::make_unique<float[]>(static_cast<std::size_t>(tapeSamples + 2));
        tapeCapacity = tapeSamples + 2;
    }
    std::fill_n(tape.get(), tapeCapacity, 0.0f);
    recordIndex = 0;
    phase = 0.0f;
    std::fill(std::begin(history), std::end(history), 0.0f);
    // Cutoffs computed in process are not negative, so this value makes the next processed block
    // set the filters.
    cutoffSent = -1.0f;
    flutterState = 1.0f;
    wowPhase = 0.0f;
    lowLeft = lowRight = lowRecord = 0.0f;
    for (BandSplitter* s : {&recordFilter, &leftFilter, &rightFilter, &feedbackFilter})
        s->reset();
    // Targets and coefficients depend on the rates set above. settleAll has to come after them, or
    // the first block would glide from the old values.
    reapplyParameters(NumParameters);
    settleAll();
    return true;
}

void TapeDelay::settleAll() noexcept
{
    for (BlockSmoothedValue* v : {&speed, &inputGain, &dry})
        v->jump();
    for (Head& head : heads)
        for (BlockSmoothedValue* v : {&head.distance, &head.level, &head.pan, &head.feedback})
            v->jump();
}

void TapeDelay::tempoChanged(std::uint64_t flags, double)
{
    if ((flags & kxTempoChanged) != 0)
        updateBaseTime();
}

void TapeDelay::updateBaseTime() noexcept
{
    const auto n = static_cast<float>(tapeSamples);
    float time;
    if (sync)
    {
        const double tempo = streamInfo ? streamInfo->tempo : 0.0;
        // One beat at a tempo of 120 is 0.5 s, or 24000 tape samples at 48000 Hz. A time of 480000
        // samples is halved twice, to 120000, to stay below a loop of 192000.
        time = static_cast<float>(60.0 / tempo * noteDivisionBeats(getParameter(Time))) * tapeSampleRate;
        // A tempo of 0 would make the time endless: the longest time the tape holds.
        if (tapeSamples != 0)
            time = halvedToFit(
                time, [n](float t) { return t >= n; }, std::max(n - 1.0f, 0.0f));
    }
    else
    {
        const float x = getParameter(Time);
        time = (0.001f + 3.999f * x * x) * tapeSampleRate;
    }
    // applyParameter adds 1 to this, so a full 4 s at 48000 Hz gives a distance of 191998 in a
    // loop of 192000. Staying below the loop's length lets process wrap a read place with one
    // subtraction.
    base = std::max(time - 3.0f, 0.0f);
    // Distances are worked out from the base in applyParameter, so each head's delay is set again
    // to its own value.
    for (int head = 0; head < numHeads; ++head)
        setParameter(headIndex(head, 1), getParameter(headIndex(head, 1)));
}

void TapeDelay::updateFeedbacks() noexcept
{
    float f[numHeads];
    float sum = 0.0f;
    for (int head = 0; head < numHeads; ++head)
    {
        // The middle setting of 0.5 means no feedback, and lower ones feed back inverted. With all
        // four heads at 1 and Feedback at 0.5, the sum is 4 and each head gets 0.35 / 4 = 0.0875.
        f[head] = 2.0f * getParameter(headIndex(head, 4)) - 1.0f;
        sum += std::abs(f[head]);
    }
    // The heads share at most a loop gain of 0.7.
    const float g = getParameter(Feedback) * 0.7f * (sum > 1.0f ? 1.0f / sum : 1.0f);
    for (int head = 0; head < numHeads; ++head)
        heads[static_cast<std::size_t>(head)].feedback.target = f[head] * g;
}

void TapeDelay::updateHeadLevel(int head) noexcept
{
    // Switching a head off only sets its level target to 0, so it fades out before process starts
    // to skip it.
    float c = getParameter(headIndex(head, 0)) < 0.5f ? 0.0f : getParameter(headIndex(head, 2));
    if (levelsInDecibels)
        c *= c;
    const float p = getParameter(headIndex(head, 3));
    Head& h = heads[static_cast<std::size_t>(head)];
    // process pans linearly, so the centre gives each side half. This factor is 1 at the centre
    // and 0.7071 at the ends, and as 0.5² + 0.5² equals 0.7071², the power is the same in all
    // three places.
    h.level.target = (0.7071f + 1.1716f * (p - p * p)) * c * wetLevel;
    h.pan.target = p;
}

void TapeDelay::updateAllLevels() noexcept
{
    for (int head = 0; head < numHeads; ++head)
        updateHeadLevel(head);
}

void TapeDelay::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Sync:
        sync = v >= 0.5f;
        // The same Time value now stands for a note instead of milliseconds, or the reverse, so
        // the base has to be worked out again.
        setParameter(Time, getParameter(Time));
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, Time, nullptr, 0, 0.0f);
        return;
    case Time: tempoChanged(kxTempoChanged); return;
    // Counted in tape samples per stream sample: a 96000 Hz stream with its tape at 48000 has a
    // full speed of 0.5.
    case Speed: speed.target = sampleRate > 0.0f ? v * tapeSampleRate / sampleRate : 0.0f; return;
    case Input: inputGain.target = 4.0f * v * v; return;
    case Output:
    case Mix:
    {
        const float o = getParameter(Output);
        const float m = getParameter(Mix);
        if (m < 0.5f)
        {
            dry.target = 1.0f;
            wetLevel = 4.0f * o * o * m * m;
        }
        else
        {
            dry.target = 2.0f * (1.0f - m);
            wetLevel = 2.0f * o * o;
        }
        // The wet level is a factor of each head's level target, so a change has to pass through
        // all four.
        updateAllLevels();
        return;
    }
    case Feedback: updateFeedbacks(); return;
    case Highpass: lowCutCoefficient = onePoleCutoff(20.0f * std::pow(100.0f, v), sampleRate); return;
    // exp(-2.77) is about 1/16, the same span as the control's 1000 to 16000 Hz.
    case Lowpass: cutoffFactor = 0.7f * std::exp(2.77f * (v - 1.0f)); return;
    // The fall through is needed because the depth also depends on this rate: its factor goes from
    // 1 at the slowest flutter to 0.3 at the fastest.
    case FlutRate: flutterCoefficient = 2.0f * (10.0f * std::pow(100.0f, v)) / sampleRate; [[fallthrough]];
    case Flutter:
    {
        // Slow flutter is deeper.
        const float rate = 1.0f - getParameter(FlutRate);
        flutterDepth = 0.5f * getParameter(Flutter) * (0.7f * rate * rate + 0.3f);
        return;
    }
    case WowRate: wowIncrement = wowRateType.normalisedToValue(v) / sampleRate; return;
    case Wow: wowDepth = 0.15f * v * v; return;
    case Preset: return;
    default: break;
    }
    if (index >= On1 && index < Preset)
    {
        // An index 11 past On1 gives head 2, item 1: the third head's delay.
        const int head = static_cast<int>((index - On1) / headParameters);
        switch ((index - On1) % headParameters)
        {
        case 1: heads[static_cast<std::size_t>(head)].distance.target = v * base + 1.0f; break;
        case 4: updateFeedbacks(); break;
        default: updateHeadLevel(head); break;
        }
    }
}

void TapeDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    const bool silentInput = (word & kxProcessInputSilent) != 0;
    // With the tail used up, waiting glides jump to their targets, so the sound later resumes at
    // the settings then in force.
    if (silentInput && tailRemaining < 1)
    {
        word |= kxProcessOutputSilent;
        settleAll();
        return;
    }
    if (silentInput)
        tailRemaining -= numSamples;
    else
        tailRemaining = tailLength;
    word &= ~kxProcessOutputSilent;

    const auto [inL, inR, outL, outR] = io.stereo();
    if (tapeSamples == 0)
    {
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            outL[i] = inL[i];
            outR[i] = inR[i];
        }
        return;
    }

    for (BlockSmoothedValue* v : {&speed, &inputGain, &dry})
        v->startBlock(smoothingStep);
    for (Head& head : heads)
        for (BlockSmoothedValue* v : {&head.distance, &head.level, &head.pan, &head.feedback})
            v->startBlock(smoothingStep);

    // The record and playback bandwidth follows the tape speed.
    const float cutoff = speed.current * cutoffFactor;
    if (cutoff != cutoffSent)
    {
        cutoffSent = cutoff;
        for (BandSplitter* s : {&recordFilter, &leftFilter, &rightFilter, &feedbackFilter})
            s->setCutoff(static_cast<double>(cutoff));
    }

    const std::int32_t n = tapeSamples;
    const float* t = tape.get();
    const float kLC = lowCutCoefficient;
    // The two playback splitters share their cutoff: both channels in one register per history.
    BandSplitterPair playback(leftFilter, rightFilter);
    Floats low(lowLeft, lowRight);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        float left = 0.0f, right = 0.0f, feedback = 0.0f;
        for (Head& head : heads)
        {
            head.level.advance();
            // A head that has faded out adds neither sound nor feedback, and its other values are
            // not advanced.
            if (!(head.level.current > 0.0f))
                continue;
            // A record place of 190000 and a distance of 12000 make 202000, which wraps to 10000
            // in a loop of 192000.
            float q = static_cast<float>(recordIndex) + phase + head.distance.current;
            if (q >= static_cast<float>(n))
                q -= static_cast<float>(n);
            const auto k = std::clamp(static_cast<std::int32_t>(q), 0, n - 1);
            const float value = t[k] + (t[k + 1] - t[k]) * (q - static_cast<float>(k));
            const float played = head.level.current * value;
            right += head.pan.current * played;
            left += (1.0f - head.pan.current) * played;
            // Feedback is taken before level and pan, so while a head's level is above 0, its Mix
            // changes how loud it is but not how strongly it repeats.
            feedback += head.feedback.current * value;
            head.distance.advance(0.3f);
            head.pan.advance();
            head.feedback.advance();
        }

        const Floats wet = narrow(playback.process(widen(Floats(left, right))).low) - low;
        low += Floats(kLC) * wet;
        (Floats(dry.current) * Floats(inL[i], inR[i]) + wet).store(outL[i], outR[i]);

        // The record stage: a soft clip biased by -0.3 (an asymmetric curve), its rest
        // level cancelled; a broken input sample is recorded as silence.
        const auto fb = static_cast<float>(feedbackFilter.process(feedback).low);
        const float x = finiteOrZero((inL[i] + inR[i]) * inputGain.current) + fb - 0.3f;
        // This is 2x between -1 and 1 and stays at -2 or 2 beyond, where the polynomial below is
        // almost flat. At rest x is -0.3, y is -0.6 and the polynomial about -0.57809, which the
        // constant cancels; s thus runs from about -0.70 to 1.85.
        const float y = std::abs(x + 1.0f) - std::abs(x - 1.0f);
        const float y2 = y * y;
        const float s = y - 0.1025f * y2 * y + 0.002914f * y2 * y2 * y + 0.57809f + 1e-8f;
        // Subtracting the slow follower is a low cut. It also removes the steady offset left by
        // the lopsided curve, which would otherwise be recorded and fed back.
        const auto recorded = static_cast<float>(recordFilter.process(s).low) - lowRecord;
        lowRecord += kLC * recorded;
        history[2] = history[1];
        history[1] = history[0];
        history[0] = recorded;

        // The tape moves by the speed, drifting with wow and flutter.
        wowPhase += wowIncrement;
        // The wave p - p³ is 0 at both -1 and 1, so this wrap makes no step in the speed. Its peak
        // is about 0.385, so the deepest wow, 0.15, shifts the speed by about 5.8 %.
        if (wowPhase > 1.0f)
            wowPhase -= 2.0f;
        // Flutter is random noise smoothed by a one-pole and centred on 1, the undisturbed speed.
        flutterState += (1.0f + flutterDepth * randomBipolar() - flutterState) * flutterCoefficient;
        const float rate = ((wowPhase - wowPhase * wowPhase * wowPhase) * wowDepth + flutterState) * speed.current;
        phase -= rate;

        // Each tape sample that passed the record head is written once, from the recent
        // record history, whatever the speed.
        while (phase < 0.0f)
        {
            // The phase was at least 0 before this step, so the rate is above 0 here. From a phase
            // of 0.2, a rate of 0.5 leads to -0.3: u is 0.6, the value lies 60 % of the way back
            // to the previous record sample, and the phase moves on to 0.7.
            const float u = std::clamp(-phase / rate, 0.0f, 1.0f);
            const auto k = static_cast<std::int32_t>(u);
            const float h = k == 0 ? history[0] + (history[1] - history[0]) * u : history[1];
            tape[static_cast<std::size_t>(recordIndex)] = h;
            phase += 1.0f;
            // Places 0 and 1 are also written past the end, which keeps the copies the
            // interpolation reads up to date.
            if (recordIndex <= 1)
                tape[static_cast<std::size_t>(recordIndex + n)] = h;
            if (recordIndex == 0)
                recordIndex = n;
            --recordIndex;
        }

        speed.advance(0.3f);
        inputGain.advance();
        dry.advance();
    }
    // The loop works on copies of these filter states; without storing them, the next block would
    // start from stale ones.
    playback.store(leftFilter, rightFilter);
    low.store(lowLeft, lowRight);

    // A stopped tape holds its sound: the effect then never reports silence.
    if (silentInput && (speed.target == 0.0f || !isSilent(outputs, numSamples, offset, 2)))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
