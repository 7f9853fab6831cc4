/*
 * Repeats the first step of an interval of the input, with pitch, pan, gate and an optional
 * freeze. process records into two rings and runs the counters; startInterval begins on the live
 * input, and startStep sends the read back to the interval's start for each repeat. Both hand the
 * sounding voice to previous, so that old and new crossfade. Parameter and tempo changes that
 * alter timing only set retimePending, which startInterval acts on through retime. Reads count as
 * a lag behind the write, and setStreamInfo must have taken the rings before process runs.
 */
#include "dsplib/effects/beat/Stutter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/beat/StepMath.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/delay/SpanRead.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString intervalMenu("1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4", -1);
// The same parameter value read as a time, for when Sync is off; applyParameter stores both
// readings.
const kxParameterTypeSquared intervalMsType("%.0f", "ms", 10.0f, 1000.0f);
using EffectParameterTypes::onOffType;
const kxParameterTypeString stepsMenu("2|3|4|5|6|7|8|10|12|14|16|20|24|28|32|40|48|56|64", -1);
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::percentType;
const kxParameterTypeExp decayType("s", nullptr, 0.05f, 100.0f);
const kxParameterTypeFloat freezeVolType("%.1f", "dB", -12.0f, 6.0f);

// Rows follow the parameter enumeration, whose values index them and select the cases of
// applyParameter. Sweep's 0.5 is the centre, which gives no pitch change.
const kxParameterInfo stutterParameters[Stutter::NumParameters] = {
    {"IntervalLength", "Interval", &intervalMenu, nullptr, 0, 0, 0.5f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 1, 0, 1.0f, 0},
    {"NumSteps", "Steps", &stepsMenu, nullptr, 2, 0, 0.18f, 0},
    {"Width", "Pan Mod", &percentType, nullptr, 3, 0, 0.0f, 0},
    {"Length", "Step Length", &percentType, nullptr, 4, 0, 1.0f, 0},
    {"Sweep", "Pitch Mod", &biPercentType, nullptr, 5, 0, 0.5f, 0},
    {"Freeze", "Freeze", &onOffType, nullptr, 6, 0, 0.0f, 0},
    {"Decay", "Freeze Decay", &decayType, nullptr, 7, 0, 0.65f, 0},
    {"FreezeVol", "Freeze Vol", &freezeVolType, nullptr, 8, 0, 0.6f, 0},
    {"Mix", "Mix", &percentType, nullptr, 9, 0, 1.0f, 0},
};

// Beats of the interval menu: "1/4" is one beat.
constexpr double intervalMenuBeats[13] = {1.0 / 16, 1.0 / 12, 3.0 / 32, 1.0 / 8, 1.0 / 6, 3.0 / 16, 0.25,
                                          1.0 / 3,  3.0 / 8,  0.5,      2.0 / 3, 0.75,    1.0};
// Parallel to stepsMenu, item by item. The counts divide the interval in retime, so none may be 0.
constexpr std::int32_t stepsMenuCounts[19] = {2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64};

// ln 2 / 12: semitones to a rate through exp.
constexpr float semitoneLog = 0.057762265f;

// The longest ring taken, in samples: 1.1 s at 768 kHz.
constexpr float stutterMaxRingFrames = Stutter::ringSeconds * 768000.0f;

} // namespace

Stutter::Stutter(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, IntervalLength, stutterParameters[IntervalLength], intervalMsType,
                            intervalMenu, true)
{
    initParameters(stutterParameters, NumParameters, NumParameters);
}

Stutter::~Stutter() = default;

bool Stutter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    if (streamInfo == nullptr)
        return true;
    // Longer than the one second to which retime limits an interval, so a whole interval always
    // lies inside the ring. 48 kHz gives about 52800 samples.
    const float frames = ringSeconds * sampleRate;
    const std::int32_t n = frames >= 4.0f ? static_cast<std::int32_t>(std::min(frames, stutterMaxRingFrames)) : 0;
    if (n > 0 && n != length)
    {
        for (int c = 0; c < 2; ++c)
        {
            capture[c].reset();
            freezeRing[c].reset();
            // The two slots beyond length mirror slots 0 and 1, so a read at the ring's end can
            // run on without wrapping.
            capture[c] = std::make_unique<float[]>(static_cast<std::size_t>(n) + 2);
            freezeRing[c] = std::make_unique<float[]>(static_cast<std::size_t>(n) + 2);
        }
        length = n;
    }
    for (int c = 0; c < 2; ++c)
    {
        if (capture[c])
            std::fill_n(capture[c].get(), length + 2, 0.0f);
        if (freezeRing[c])
            std::fill_n(freezeRing[c].get(), length + 2, 0.0f);
    }
    captureWrite = freezeWrite = 0;
    // A repeat may replay anything the rings hold.
    tailLength = length;
    // The interval retime falls back on when it finds no usable tempo, so these must be set before
    // the first start.
    interval = 1000.0f;
    step = 250.0f;
    samplesPerBeat = streamInfo->beatsPerSample > 0.0 ? 1.0 / streamInfo->beatsPerSample : 0.0;
    crossfade = 1.0f;
    crossfadeRate = 0.0f;
    current = Voice();
    previous = Voice();
    repeatCount = 0;
    // The gains below copy the targets this call sets, so the order matters: the stream then
    // begins at the stored mix without a glide.
    reapplyParameters(NumParameters);
    frozen = false;
    wetGain = wetTarget;
    dryGain = dryTarget;
    lowState[0][0] = lowState[0][1] = lowState[1][0] = lowState[1][1] = 0.0f;
    lowCoefficient = onePoleCoefficient(100.0f * invSampleRate);
    // The first sample starts an interval.
    samplesToInterval = 0.0f;
    samplesLeftInStep = 0.0f;
    return true;
}

void Stutter::tempoChanged(std::uint64_t, double)
{
    if (streamInfo == nullptr)
        return;
    samplesPerBeat = streamInfo->beatsPerSample > 0.0 ? 1.0 / streamInfo->beatsPerSample : 0.0;
    // Only a mark: an interval that is already playing keeps its length and its repeats.
    retimePending = true;
}

void Stutter::applyParameter(std::int64_t index, float value)
{
    const float v = StepMath::unitValue(value);
    switch (index)
    {
    case IntervalLength:
        intervalBeats = intervalMenuBeats[std::clamp(intervalMenu.normalisedToIndex(v), 0, 12)];
        intervalMs = intervalMsType.normalisedToValue(v);
        retimePending = true;
        break;
    case Sync: setSynced(v > 0.5f); break;
    case NumSteps:
        steps = stepsMenuCounts[std::clamp(stepsMenu.normalisedToIndex(v), 0, 18)];
        retimePending = true;
        break;
    case Width:
        width = v;
        retimePending = true;
        break;
    case Length:
        // The share of a step left when the gate begins to close: 0 at v = 1, so the gate stays
        // open; 0.495 at v = 0.5; 0.99 at v = 0, almost the whole step.
        lengthShare = 0.99f - 0.99f * v;
        retimePending = true;
        break;
    case Sweep:
    {
        // Up to 5 semitones per repeat, up or down.
        const float x = std::abs(2.0f * v - 1.0f);
        // The square gives finer control near the centre. v = 0.75 gives 1.25 semitones and an
        // increment of about 0.075, v = 0 gives -5 semitones and about -0.25.
        const float semitones = 5.0f * x * x * (v < 0.5f ? -1.0f : 1.0f);
        sweepIncrement = std::exp(semitones * semitoneLog) - 1.0f;
        break;
    }
    // Only a request: startInterval turns it into frozen, so freezing begins and ends on an
    // interval.
    case Freeze: freezeRequest = v > 0.5f; break;
    case Decay:
        decaySeconds = decayType.normalisedToValue(v);
        retimePending = true;
        break;
    // Decibels to a factor: -12 dB is about 0.25 and 6 dB about 2.
    case FreezeVol: freezeVolumeFactor = std::pow(10.0f, freezeVolType.normalisedToValue(v) / 20.0f); break;
    case Mix:
        wetTarget = v - 0.5f * v * v;
        dryTarget = 1.0f - v * v;
        break;
    default: break;
    }
}

void Stutter::retime(std::int32_t sampleInBlock) noexcept
{
    // "1/8" at 120 BPM and 48 kHz is 0.5 x 24000 = 12000 samples. The test below also refuses
    // fewer than two samples per step.
    float e = synced ? static_cast<float>(intervalBeats * samplesPerBeat) : intervalMs * 0.001f * sampleRate;
    // No tempo gives no interval: the last one stays.
    if (!(e >= static_cast<float>(2 * steps)))
        e = interval;
    // Halving keeps a synced interval on a note value while making it fit the ring: 72000 samples
    // at 48 kHz become 36000.
    while (e > sampleRate)
        e *= 0.5f;
    if (synced && intervalBeats > 0.25 && streamInfo != nullptr)
    {
        // Long intervals start on the beat grid.
        const double position = static_cast<double>(sampleInBlock) * streamInfo->beatsPerSample +
                                streamInfo->songPosition - streamInfo->barStartPosition;
        // How far into a grid interval the start lies, 0 to 1. For 24000 samples, 0.9 is 2400
        // early and lengthens this interval to 26400; 0.1 is 2400 late and shortens it to 21600.
        // The next start then falls on the grid.
        const double g = StepMath::floorModulo(position, intervalBeats) / intervalBeats;
        const auto beat = static_cast<float>(intervalBeats * samplesPerBeat);
        if (g > 0.5)
            e += beat * static_cast<float>(1.0 - g);
        else
            e -= beat * static_cast<float>(g);
        // beat is not halved as e may have been, so the subtraction can leave too little or
        // nothing. The lower limit keeps step, and the divisions by it, above zero.
        e = std::max(e, static_cast<float>(2 * steps));
        // Repeated because the lengthening above can take e past one second again.
        while (e > sampleRate)
            e *= 0.5f;
    }
    interval = e;
    step = e / static_cast<float>(steps);
    gatePoint = lengthShare * step;
    // 4 ms, or less when a step is too short: at 48 kHz a step of 1000 samples gets 192, a step of
    // 100 gets 80.
    fadeLength = std::min(0.8f * step, 0.004f * sampleRate);
    stepCrossfadeRate = 1.0f / fadeLength;
    gateCloseRate = 1.0f / std::min(0.4f * step, fadeLength);
    // Width 1 gives 0 and 1.5. swapPans exchanges them at every start, which moves the repeats
    // from side to side.
    current.panLeft = 1.0f - width;
    current.panRight = 1.0f + 0.5f * width;
    // -40 dB after Decay seconds.
    decayPerRepeat = std::pow(0.01f, (step * invSampleRate) / decaySeconds);
    retimePending = false;
}

void Stutter::swapPans(Voice& v) noexcept
{
    std::swap(v.panLeft, v.panRight);
}

void Stutter::stopWhenReversed(Voice& v) noexcept
{
    // pitch is the speed minus 1, so -1 means standing still. Instead of playing backwards the
    // voice is muted, until a later start opens the gate and tests again.
    if (v.pitch <= -1.0f)
    {
        v.gate = 0.0f;
        v.pitch = -1.0f;
    }
}

void Stutter::guardAgainstOvertaking(Voice& v) noexcept
{
    // A read that would overtake the write within the step fades out before it does.
    const float speed = v.frozen ? 1.0f + v.pitch : v.pitch;
    // The lag must last for the step and for the crossfade after it, when the voice plays on as
    // previous. Offset 1000, step 1000, fadeLength 192 and pitch 1 fall 192 short, so the voice
    // fades over 499 samples.
    if (v.offset - (fadeLength + step) * speed < 0.0f)
    {
        // The divisor cannot be 0: stopWhenReversed has run before and holds the pitch at -1 or
        // above, and at exactly -1 the test above fails.
        const float h = v.offset / (v.pitch + 1.0f) - 1.0f;
        if (h > 5.0f)
            v.fadeRate = -1.0f / h;
        else
            v.ended = true;
    }
}

void Stutter::startInterval(std::int32_t sampleInBlock) noexcept
{
    // frozen still describes the interval that is ending. A pending change waits while it is true,
    // but long synced intervals are retimed at every start to stay on the beat.
    if ((retimePending && !frozen) || (synced && intervalBeats > 0.25))
        retime(sampleInBlock);
    // Copied before current is reset, since the crossfade fades out from this state.
    previous = current;
    crossfade = 0.0f;
    crossfadeRate = stepCrossfadeRate;
    frozen = freezeRequest;
    repeatCount = 0;
    current.gate = 1.0f;
    current.fade = 1.0f;
    current.fadeRate = 0.0f;
    current.ended = false;
    current.frozen = frozen;
    // Added, not assigned, so the fraction left in the counter carries over and intervals of a
    // broken length do not drift.
    samplesToInterval += interval;
    samplesLeftInStep = step;
    if (!frozen)
    {
        current.freezeGain = 1.0f;
        current.pitch = 0.0f;
        current.freezeVolume = 1.0f;
        current.offset = 0.0f;
    }
    else
    {
        // The start of the last interval in the freeze rings; the pitch carries on.
        current.freezeVolume = freezeVolumeFactor;
        current.offset = interval;
    }
    swapPans(current);
    stopWhenReversed(current);
    guardAgainstOvertaking(current);
}

void Stutter::startStep() noexcept
{
    previous = current;
    crossfade = 0.0f;
    crossfadeRate = stepCrossfadeRate;
    // The pitch builds up from repeat to repeat; an interval that is not frozen sets it back to 0.
    current.pitch += sweepIncrement;
    current.gate = 1.0f;
    if (frozen)
    {
        current.freezeGain *= decayPerRepeat;
        // Below -120 dB the gain becomes exactly 0, so it does not shrink forever through ever
        // smaller numbers.
        if (current.freezeGain < 1e-6f)
            current.freezeGain = 0.0f;
    }
    swapPans(current);
    ++repeatCount;
    samplesLeftInStep += step;
    // Every repeat starts again at the start of the interval's first step.
    current.offset = frozen ? interval : static_cast<float>(repeatCount) * step;
    // With a step of 1000 the third repeat starts 3000 samples after the interval did, and a lag
    // of 3000 leads back to that start.
    current.fade = 1.0f;
    current.fadeRate = 0.0f;
    current.ended = false;
    stopWhenReversed(current);
    guardAgainstOvertaking(current);
}

void Stutter::read(const Voice& v, std::int32_t captureAt, std::int32_t freezeAt, float& left,
                   float& right) const noexcept
{
    // The offset must not be negative here; process ends the voices before they get that far.
    const auto whole = static_cast<std::int64_t>(v.offset);
    const float fraction = v.offset - static_cast<float>(whole);
    const std::int32_t write = v.frozen ? freezeAt : captureAt;
    // The read lies less than two ring lengths behind the write almost always: no
    // division on the way.
    std::int64_t k64 = static_cast<std::int64_t>(write) + whole;
    if (k64 >= length)
        k64 -= length;
    if (k64 >= length)
        k64 %= length;
    const auto k = static_cast<std::size_t>(k64);
    // Half the playing speed: 0.5 at the original pitch, 0 at a standstill.
    const float s = 0.5f * v.pitch + 0.5f;
    const auto& ring = v.frozen ? freezeRing : capture;
    left = spanRead(ring[0].get() + k, fraction, s);
    right = spanRead(ring[1].get() + k, fraction, s);
}

void Stutter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && flags != nullptr);
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo != nullptr && "setStreamInfo must run before process");
    if (!updateSilenceTail(flags, numSamples))
    {
        // At rest no glide runs, so the gains are put on their targets and sound returns at the
        // current mix.
        wetGain = wetTarget;
        dryGain = dryTarget;
        return;
    }
    if (length == 0)
    {
        io.passDry();
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();
    const float smoothing = smoothingStep;
    // The filter states and gains live in registers for the block: the stores to the
    // rings and outputs would otherwise send them through memory every sample.
    float low[2][2] = {{lowState[0][0], lowState[0][1]}, {lowState[1][0], lowState[1][1]}};
    float wetNow = wetGain;
    float dryNow = dryGain;
    const float lowK = lowCoefficient;
    const float wetGoal = wetTarget;
    const float dryGoal = dryTarget;
    // The voices, the crossfade and the counters too, written back only around the
    // interval and step starts that work on the members.
    Voice cur = current;
    Voice prev = previous;
    float xfade = crossfade;
    float xfadeRate = crossfadeRate;
    float toInterval = samplesToInterval;
    float leftInStep = samplesLeftInStep;
    std::int32_t cw = captureWrite;
    std::int32_t fw = freezeWrite;
    const auto storeVoices = [&]() noexcept {
        current = cur;
        previous = prev;
        crossfade = xfade;
        crossfadeRate = xfadeRate;
        samplesToInterval = toInterval;
        samplesLeftInStep = leftInStep;
    };
    const auto loadVoices = [&]() noexcept {
        cur = current;
        prev = previous;
        xfade = crossfade;
        xfadeRate = crossfadeRate;
        toInterval = samplesToInterval;
        leftInStep = samplesLeftInStep;
    };
    const auto stepFade = [](Voice& v) noexcept {
        if (v.ended || v.fadeRate == 0.0f)
            return;
        v.fade += v.fadeRate;
        // A voice 60 dB down counts as finished and is no longer read.
        if (v.fade <= 0.001f)
            v.ended = true;
    };
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float xL = inL[i];
        const float xR = inR[i];

        // 1. The rings receive the input; the guard samples mirror the ring's start.
        cw = cw == 0 ? length - 1 : cw - 1;
        const float storedL = finiteOrZero(xL);
        const float storedR = finiteOrZero(xR);
        capture[0][cw] = storedL;
        capture[1][cw] = storedR;
        if (cw < 2)
        {
            capture[0][length + cw] = storedL;
            capture[1][length + cw] = storedR;
        }
        // Recording also waits while a frozen voice is fading out, as it would overwrite what that
        // voice still reads. Afterwards fw takes over cw, and both rings are written at the same
        // place again.
        const bool keepFreezeRing = frozen || (prev.frozen && !prev.ended && xfade < 1.0f);
        if (!keepFreezeRing)
        {
            fw = cw;
            freezeRing[0][fw] = storedL;
            freezeRing[1][fw] = storedR;
            if (fw < 2)
            {
                freezeRing[0][length + fw] = storedL;
                freezeRing[1][length + fw] = storedR;
            }
        }

        // 2. The reads move with their pitch.
        cur.offset -= cur.pitch;
        prev.offset -= prev.pitch;

        // 3-5. Interval and step starts.
        if (toInterval < 0.5f || leftInStep < 0.1f)
        {
            storeVoices();
            // The interval is tested first and with the wider margin. When its end and a step's
            // end meet, rounding may separate the counters a little, and a step start would add
            // one repeat too many.
            if (samplesToInterval < 0.5f)
                startInterval(static_cast<std::int32_t>(i));
            else
                startStep();
            loadVoices();
        }

        // 6. The gate closes before the step's end.
        if (cur.gate > 0.0f && leftInStep < gatePoint)
            cur.gate = std::max(cur.gate - gateCloseRate, 0.0f);

        // 7. Fades.
        stepFade(cur);
        stepFade(prev);
        xfade += xfadeRate;
        if (xfade > 1.0f)
        {
            // From here the old voice has no weight, so it is ended and its read is saved.
            xfade = 1.0f;
            xfadeRate = 0.0f;
            prev.ended = true;
        }

        // 8. Reading.
        float sumL = 0.0f;
        float sumR = 0.0f;
        // A negative lag would read samples not yet written. Both voices are then silenced until
        // the next start revives current.
        if (cur.offset < 0.0f || (!prev.ended && prev.offset < 0.0f))
        {
            cur.ended = true;
            prev.ended = true;
        }
        else
        {
            float l = 0.0f;
            float r = 0.0f;
            if (!cur.ended)
            {
                read(cur, cw, fw, l, r);
                const float w = cur.freezeGain * cur.fade * cur.gate * xfade * cur.freezeVolume;
                sumL += l * w * cur.panLeft;
                sumR += r * w * cur.panRight;
            }
            if (!prev.ended)
            {
                read(prev, cw, fw, l, r);
                const float w = (1.0f - xfade) * prev.freezeGain * prev.fade * prev.gate * prev.freezeVolume;
                sumL += l * w * prev.panLeft;
                sumR += r * w * prev.panRight;
            }
        }

        // 9. The repeats lose their content below about 100 Hz.
        const float sums[2] = {sumL, sumR};
        float wetOut[2];
        for (int c = 0; c < 2; ++c)
        {
            // Two one-pole low-passes in a row, subtracted from the signal below. The tiny
            // constant keeps the state from sinking into denormal numbers, which are slow to
            // compute.
            low[c][0] += (sums[c] - low[c][0]) * lowK + 1e-18f;
            low[c][1] += (low[c][0] - low[c][1]) * lowK;
            wetOut[c] = sums[c] - low[c][1];
        }
        wetNow += (wetGoal - wetNow) * smoothing;
        dryNow += (dryGoal - dryNow) * smoothing;
        outL[i] = wetOut[0] * wetNow + xL * dryNow;
        outR[i] = wetOut[1] * wetNow + xR * dryNow;

        // 10. Counters; the frozen rings stand still.
        toInterval -= 1.0f;
        leftInStep -= 1.0f;
        // The freeze ring's write stands still, so the lag must shrink by one more per sample for
        // the voice to move at its normal speed.
        if (cur.frozen)
            cur.offset -= 1.0f;
        if (prev.frozen)
            prev.offset -= 1.0f;
    }
    // Needed once more at the end: the members were last written at a start, and the counters and
    // fades have moved since.
    storeVoices();
    captureWrite = cw;
    freezeWrite = fw;
    for (int c = 0; c < 2; ++c)
    {
        lowState[c][0] = low[c][0];
        lowState[c][1] = low[c][1];
    }
    wetGain = wetNow;
    dryGain = dryNow;
}

} // namespace Fenn::Q7M
