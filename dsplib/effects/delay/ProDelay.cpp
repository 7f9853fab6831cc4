/*
 * Runs a stereo delay whose feedback is filtered, clipped, limited and diffused before it enters
 * the lines. Parameter changes become targets, coefficients or dirty flags in applyParameter. For
 * each sample, process moves the glides and read points, reads the taps, advances the write index,
 * follows the input level, shapes and writes the loop, then filters and mixes the wet signal.
 * setStreamInfo must come first, as it sizes the lines and derives the rate-dependent values.
 * Requests to clear the memory are raised elsewhere and carried out by process at the start of a
 * block.
 */
#include "dsplib/effects/delay/ProDelay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/shaping/WaveShapes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString proDelayModeType("Digital|Analog", -1);
const kxParameterTypeString tapModeType("Single|Dual|Cross", -1);
const kxParameterTypeString vibratoModeType("Wobble|Chorus|Stereo", -1);
const kxParameterTypeString unusedType("-", -1);
// The index of an entry goes to fineDivisionBeatsAt, so the order here has to stay in step with
// the divisions there.
const kxParameterTypeString syncType(
    "1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4", -1);
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;
const ProDelay::ParameterInfo_PD_DelayTime proDelayDelayTimeType("%.1f");
const kxParameterTypeFloat offsetType("%.0f", "ms", 0.0f, 50.0f);
// The top of 150 % matches the factor 1.5 in the Feedback case: the default 0.4 reads 60 % and
// sets a gain of 0.6.
const kxParameterTypeFloat feedbackType("%.0f", "%", 0.0f, 150.0f);
const kxParameterTypeExp proDelayLowCutType("Hz", nullptr, 20.0f, 6000.0f);
const kxParameterTypeExp proDelayHighCutType("Hz", nullptr, 200.0f, 20000.0f);
const kxParameterTypeExp proDelayResoFreqType("Hz", nullptr, 100.0f, 10000.0f);
const ProDelay::kxParameterTypeLFORate lfoRateType;
const kxParameterTypeFloat sizeType("%.0f", "ms", 0.0f, 100.0f);
const kxParameterTypeStyleMix balanceStyleType("F", "S");
const kxParameterTypeExp releaseType("s", nullptr, 0.1f, 20.0f);
const kxParameterTypeExp eqFreqType("Hz", "%.0f", 100.0f, 10000.0f);
const kxParameterTypeExp eqQType("", "%.1f", 0.3f, 10.0f);
const kxParameterTypeFloat eqGainType("%.1f", "dB", -12.0f, 12.0f);
const kxParameterTypePan proDelayPanType("LCR", 200.0f);

// The index in each row equals its position, 0 to 41. The types given for Time and Time2 fit one
// setting of Sync and Tap Mode; getParameterInfo replaces them for the others.
const kxParameterInfo proDelayParameters[ProDelay::NumParameters] = {
    {"Mode", "Mode", &proDelayModeType, nullptr, 0, 0, 1.0f, 0},
    {"TapMode", "Tap Mode", &tapModeType, nullptr, 1, 0, 0.0f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 2, 0, 0.0f, 0},
    {"Time", "Time", &proDelayDelayTimeType, nullptr, 3, 0, 0.44f, 0},
    {"Time2", "Time 2", &offsetType, nullptr, 4, 0, 0.0f, 0},
    {"TapWidth", "Tap Width", &percentType, nullptr, 5, 0, 1.0f, 0},
    {"Feedback", "Feedback", &feedbackType, nullptr, 6, 0, 0.4f, 0},
    {"FdbkHP", "Fdbk HP", &proDelayLowCutType, nullptr, 7, 0, 0.0f, 0},
    {"FdbkLP", "Fdbk LP", &proDelayHighCutType, nullptr, 8, 0, 1.0f, 0},
    {"FdbkFilterReso", "Fdbk Reso", &percentType, nullptr, 9, 0, 0.0f, 0},
    {"FdbkResoFreq", "Fdbk Reso Freq", &proDelayResoFreqType, nullptr, 10, 0, 0.5f, 0},
    {"FdbkLFO", "Fdbk Reso LFO", &percentType, nullptr, 11, 0, 0.0f, 0},
    {"FdbkLFORate", "Fdbk Reso LFO Rate", &lfoRateType, nullptr, 12, 0, 0.5f, 0},
    {"FdbkDist", "Fdbk Distort", &percentType, nullptr, 13, 0, 0.0f, 0},
    {"FdbkComp", "Fdbk Limit", &percentType, nullptr, 14, 0, 0.0f, 0},
    {"FdbkResetOn", "Fdbk Auto Clear", &onOffType, nullptr, 15, 0, 0.0f, 0},
    {"FdbkResetThresh", "Fdbk Clear Thresh", &percentType, nullptr, 16, 0, 0.5f, 0},
    {"DiffOn", "Diffusion On", &onOffType, nullptr, 17, 0, 1.0f, 0},
    {"DiffSize", "Diffusion Size", &sizeType, nullptr, 18, 0, 0.2f, 0},
    {"DiffDepth", "Diffusion Depth", &percentType, nullptr, 19, 0, 0.0f, 0},
    {"DiffStereo", "Diffusion Stereo", &onOffType, nullptr, 20, 0, 1.0f, 0},
    {"VibratoOn", "Mod On", &onOffType, nullptr, 21, 0, 1.0f, 0},
    {"VibratoMode", "Mod Mode", &vibratoModeType, nullptr, 22, 0, 0.0f, 0},
    {"VibratoDepth", "Mod Depth", &percentType, nullptr, 23, 0, 0.0f, 0},
    {"VibratoBalance", "Mod Fast/Slow", &balanceStyleType, nullptr, 24, 0, 0.5f, 0},
    {"EnvRel", "Env Release", &releaseType, nullptr, 25, 0, 0.5f, 0},
    {"EnvMax", "Env Ceiling", &percentType, nullptr, 26, 0, 1.0f, 0},
    {"EnvTimeOn", "Time Mod On", &onOffType, nullptr, 27, 0, 1.0f, 0},
    {"EnvTime", "Env to Rate", &biPercentType, nullptr, 28, 0, 0.5f, 0},
    {"EnvFdbkOn", "Fdbk Mod On", &onOffType, nullptr, 29, 0, 1.0f, 0},
    {"EnvFdbk", "Env to Fdbk", &biPercentType, nullptr, 30, 0, 0.5f, 0},
    {"EnvMixOn", "Mix Mod On", &onOffType, nullptr, 31, 0, 1.0f, 0},
    {"EnvMix", "Env to Mix", &biPercentType, nullptr, 32, 0, 0.5f, 0},
    {"EQOn", "EQ On", &onOffType, nullptr, 33, 0, 1.0f, 0},
    {"EQFreq", "EQ Freq", &eqFreqType, nullptr, 34, 0, 0.5f, 0},
    {"EQQ", "EQ Q", &eqQType, nullptr, 35, 0, 0.2f, 0},
    {"EQGain", "EQ Gain", &eqGainType, nullptr, 36, 0, 0.5f, 0},
    {"HP", "Delay HP", &proDelayLowCutType, nullptr, 37, 0, 0.0f, 0},
    {"LP", "Delay LP", &proDelayHighCutType, nullptr, 38, 0, 1.0f, 0},
    {"Balance", "Delay Balance", &proDelayPanType, nullptr, 39, 0, 0.5f, 0},
    {"Width", "Delay Width", &percentType, nullptr, 40, 0, 1.0f, 0},
    {"Mix", "Delay Mix", &percentType, nullptr, 41, 0, 0.5f, 0},
};

constexpr std::uint32_t proDelayClearKey = 43;

// Stage delays as fractions of the diffusion size. The left ones add up to about 2.744 and the
// right ones to about 2.754, close to the 2.75 by which updateTimes estimates the delay of the
// whole diffuser. Changing a factor means checking that number too.
constexpr float leftStages[6] = {0.0173f, 0.13491f, 0.41376f, 0.578f, 0.6566666f, 0.943713f};
constexpr float rightStages[6] = {0.1173f, 0.18491f, 0.31376f, 0.538f, 0.6066666f, 0.993713f};

// sign(y) 2 y² of y = (2v - 1) x on: an envelope modulation amount.
float modulationAmount(float v, float on)
{
    // The square gives fine control near the centre: v = 0.75 gives 0.5, v = 0.25 gives -0.5, and
    // the ends give 2 and -2. With on at 0 the amount is 0.
    const float y = (2.0f * v - 1.0f) * on;
    return (y < 0.0f ? -2.0f : 2.0f) * y * y;
}

std::int32_t samplesIn(float seconds, float rate)
{
    const float samples = seconds * rate;
    // Written so that a NaN, a negative or an oversized product fails the test and gives 0, before
    // the cast could overflow. The fraction is dropped: 0.0007 s at 48 kHz is 33.6 and gives 33.
    return samples >= 1.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 0;
}

} // namespace

ProDelay::kxParameterTypeLFORate::kxParameterTypeLFORate() : kxParameterTypeExp("mHz", "%.0f", 10.0f, 5000.0f) {}

void ProDelay::kxParameterTypeLFORate::valueToText(float value, char* text, std::size_t size) const
{
    // The value is held in millihertz. 250 reads "250" and 1500 reads "1.50"; getUnitText switches
    // the unit at the same 1 Hz, and the two tests must agree or the number gets the wrong unit.
    const float milli = normalisedToValue(value);
    if (milli * 0.001f >= 1.0f)
        kxFormat(text, size, "%.2f", milli * 0.001f);
    else
        kxFormat(text, size, "%.0f", milli);
}

void ProDelay::kxParameterTypeLFORate::getUnitText(float value, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, normalisedToValue(value) * 0.001f >= 1.0f ? "Hz" : "mHz");
}

// The limiters and the vibrato are effects of their own with this object as parent. The audio loop
// calls them sample by sample and does not use their block processing.
ProDelay::ProDelay(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), limiterLeft(this, info), limiterRight(this, info), vibrato(this, info),
      timeInfo(proDelayParameters[Time], proDelayDelayTimeType, syncType), time2Info(proDelayParameters[Time2])
{
    initParameters(proDelayParameters, NumParameters, NumParameters);
}

ProDelay::~ProDelay() = default;

bool ProDelay::hasDynamicDescriptor(std::int64_t index)
{
    return index == Time || index == Time2;
}

const kxParameterInfo* ProDelay::getParameterInfo(std::int64_t index)
{
    if (index == Time)
        return timeInfo.get(sync);
    // Time2 changes its meaning with the tap mode: a small offset in Single, a second delay time
    // in Dual, and nothing in Cross. The one stored descriptor is changed in place, so an earlier
    // pointer to it shows the new type as well.
    if (index == Time2)
    {
        if (tapMode == Single)
            time2Info.type = &offsetType;
        else if (tapMode == Dual)
            time2Info.type = sync ? static_cast<const kxParameterType*>(&syncType) : &proDelayDelayTimeType;
        else
            time2Info.type = &unusedType;
        return &time2Info;
    }
    return kxDSP::getParameterInfo(index);
}

bool ProDelay::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != proDelayClearKey)
        return false;
    // The payload is ignored. The lines are not touched here, as process may be using them; it
    // takes the request at its next block.
    clearRequest.raise();
    return true;
}

void* ProDelay::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("envF"))
    {
        dataValue = envelope;
    }
    else if (key == kxFourCC("omtl") || key == kxFourCC("omtr"))
    {
        float& meter = key == kxFourCC("omtl") ? meterLeft : meterRight;
        // Reading halves the stored peak, so the meter falls by about 6 dB per read, and its speed
        // depends on how often it is polled.
        const float p = meter;
        meter *= 0.5f;
        // Maps -100..0 dB to 0..1: a peak of 1 gives 1 and a peak of 0.1 gives 0.8. The floor of
        // 1e-30 keeps the logarithm finite when the peak is 0.
        dataValue = std::max(20.0f * std::log10(std::max(p, 1e-30f)), -100.0f) * 0.01f + 1.0f;
    }
    else if (key == kxFourCC("trig"))
    {
        // A detected phrase is reported for five reads and then reads as 0, so a slow poll does
        // not miss it.
        dataValue = triggerReads > 0 ? trigger : 0.0f;
        if (triggerReads > 0)
            --triggerReads;
    }
    else
    {
        return kxDSP::getData(key, size);
    }
    if (size)
        *size = sizeof(dataValue);
    // The keys handled above share this one member, so the next such call overwrites the value and
    // a caller has to copy it first.
    return &dataValue;
}

bool ProDelay::midiEvent(const void* event)
{
    if (ClearRequest::isAllSoundOff(event))
        clearRequest.raise();
    return true;
}

void ProDelay::tempoChanged(std::uint64_t, double)
{
    // The tempo comes from the held stream info and not from the arguments; without a stream it is
    // 0.
    samplesPerBeat = streamInfo ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0f;
    if (sync)
        timesDirty = true;
}

bool ProDelay::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held (the parts too), with the
    // memory cleared; nothing is allocated then.
    Q7Effect::setStreamInfo(info);
    const std::int32_t n = samplesIn(maxDelaySeconds, sampleRate);
    // Room for the longest compensation delay: a diffusion size of 100 ms needs 2.75 x 0.1 = 0.275
    // s.
    const std::int32_t m = samplesIn(0.28875f, sampleRate);
    // Allocates when the length changes or no line exists yet. One element is kept even for a
    // length of 0, so that clearMemory has something to fill.
    if (n != lineLength || !lineLeft)
    {
        lineLeft = std::make_unique<float[]>(static_cast<std::size_t>(std::max(n, 1)));
        lineRight = std::make_unique<float[]>(static_cast<std::size_t>(std::max(n, 1)));
        lineLength = n;
    }
    if (m != loopLength || !loopLeft)
    {
        loopLeft = std::make_unique<float[]>(static_cast<std::size_t>(std::max(m, 1)));
        loopRight = std::make_unique<float[]>(static_cast<std::size_t>(std::max(m, 1)));
        loopLength = m;
    }
    tailLength = n;
    // The loop's input is multiplied by this fade, so it rises from nothing after a new set-up.
    startFade = 0.0f;
    limiterLeft.setStreamInfo(info);
    limiterRight.setStreamInfo(info);
    vibrato.setStreamInfo(info);
    // These settings stay fixed. FdbkComp does not change them; it moves the signal level around
    // the limiters through limiterScale.
    for (Compressor* c : {&limiterLeft, &limiterRight})
    {
        c->setParameter(Compressor::Threshold, 1.0f);
        c->setParameter(Compressor::Attack, 0.0f);
        c->setParameter(Compressor::Release, 0.4f);
        c->setParameter(Compressor::Ratio, 0.7f);
    }
    vibrato.setParameter(DoubleVibrato::VibWowRate, 0.2f);
    vibrato.setParameter(DoubleVibrato::VibFlutterRate, 0.45f);
    vibrato.setParameter(DoubleVibrato::VibDrift, 0.0f);
    vibrato.setParameter(DoubleVibrato::VibStereo, 0.0f);
    vibrato.setParameter(DoubleVibrato::VibXMod, 0.0f);
    vibrato.setParameter(DoubleVibrato::VibVary, 0.0f);
    vibrato.setParameter(DoubleVibrato::VibMix, 0.0f);

    // The coefficient takes hertz over sample rate, so the analog read position follows its target
    // like a 1 Hz low-pass.
    analogGlide = static_cast<double>(onePoleCoefficient(invSampleRate));
    envelopeAttack = onePoleCoefficient(50.0f * invSampleRate);
    samplesPerBeat = streamInfo ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0f;
    // At least 1, also without a rate. FdbkLFORate derives its step from this value, so it has to
    // be set before the parameters are applied again.
    lfoInterval = std::max(samplesIn(0.0007f, sampleRate), 1);
    // The digital fades last 20 ms: 960 samples at 48 kHz.
    digitalStep = sampleRate > 0.0f ? 1.0f / (0.02f * sampleRate) : 1.0f;

    // The parameters are applied again now because many of their results depend on the sample
    // rate. Only after that do the diffusion targets hold values fit to be copied.
    reapplyParameters(NumParameters);
    diffusionSize = diffusionSizeTarget;
    diffusionStereo = diffusionStereoTarget;
    // The times start without modulation. updateTimes then sets the targets that the settling and
    // jumps below adopt, so set-up does not end in a glide.
    modulatedTime = getParameter(Time);
    modulatedTime2 = getParameter(Time2);
    updateTimes();
    diffusionFade = 1.0f;
    diffusionFadeStep = 0.0f;
    for (BlockGlide* g :
         {&tapGains[0], &tapGains[1], &tapGains[2], &tapGains[3], &feedback, &mix, &width, &balanceLeft, &balanceRight})
        g->settle();
    for (ReadPoint& r : reads)
        r.jump();
    compensation.jump();

    clearState();
    // Holds the longest stage: 0.993713 of a 0.1 s diffusion size is just under 0.1 s.
    const std::int32_t diffuserLength = samplesIn(0.11f, sampleRate);
    for (AllpassDiffuser6* d : {&diffuserLeft, &diffuserRight})
    {
        d->setLength(diffuserLength);
        d->reset();
        d->clear();
    }
    // A second pass, so that the stage delays and gains are written after setLength and reset have
    // run on the diffusers.
    updateTimes();
    clearMemory();
    return true;
}

void ProDelay::clearState() noexcept
{
    // These three are written as 1 - exp(-k / rate), with a time constant of 1/k: about 91 ms for
    // the detector's release, 2.5 ms for the fast follower and 10.5 ms for the slow one.
    detectorRelease = 1.0f - std::exp(-11.023172f * invSampleRate);
    fastCoefficient = 1.0f - std::exp(-403.4288f * invSampleRate);
    slowCoefficient = 1.0f - std::exp(-95.58347f * invSampleRate);
    feedbackGateCoefficient = onePoleCoefficient(200.0f * invSampleRate);
    outputGateCoefficient = onePoleCoefficient(30.0f * invSampleRate);
    if (sampleRate > 0.0f)
        detector.setHighpass(true, 800.0f, sampleRate);
    detectorPeak = 1.0f;
    fastFollower = slowFollower = 0.0f;
    feedbackGate = feedbackGateTarget = outputGate = outputGateTarget = 1.0f;
    feedbackCountdown = outputCountdown = 0;
    digitalPhase = 0.0f;
    writeIndex = loopIndex = 0;
    lfoPhase = 0.0;
    lfoDirection = 1.0;
    // At 0 the first processed sample already runs a sweep step, because the countdown is lowered
    // before it is tested.
    lfoCountdown = 0;
    designResonance(true);
    designEQ(true);
    loopHighpass.reset();
    envelopePeak = envelopeSmoothed = envelope = 0.0f;
    loopLowLeft = loopLowRight = 0.0f;
    outputLowLeft = outputLowRight = outputHighLeft = outputHighRight = 0.0f;
    meterLeft = meterRight = 0.0f;
}

// Empties the audio memory but leaves indices, filters and followers as they are, so a clear
// during playback does not restart them. The fills use the same minimum of one element as the
// allocation.
void ProDelay::clearMemory() noexcept
{
    std::fill_n(lineLeft.get(), std::max(lineLength, 1), 0.0f);
    std::fill_n(lineRight.get(), std::max(lineLength, 1), 0.0f);
    std::fill_n(loopLeft.get(), std::max(loopLength, 1), 0.0f);
    std::fill_n(loopRight.get(), std::max(loopLength, 1), 0.0f);
    diffuserLeft.clear();
    diffuserRight.clear();
}

void ProDelay::designResonance(bool reset) noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    // The sweep moves the normalised frequency and not the hertz value. At full depth 0.5 around a
    // setting of 0.5 it covers the whole range, and the clamp flattens it when the setting lies
    // nearer to an end.
    const float x = std::clamp(static_cast<float>(lfoPhase) * lfoDepth + getParameter(FdbkResoFreq), 0.0f, 1.0f);
    // Held below Nyquist, where a peak would turn unstable.
    const float f = std::min(proDelayResoFreqType.normalisedToValue(x), 0.45f * sampleRate);
    // Runs at every LFO step, so an unchanged frequency and amount skip the redesign. A reset has
    // to go through in any case.
    if (!reset && f == lastResonanceHz && resonanceAmount == lastResonanceAmount)
        return;
    lastResonanceHz = f;
    lastResonanceAmount = resonanceAmount;
    resonance.setPeak(reset, f, std::sqrt(resonanceAmount), 0.8f, 1.0f, sampleRate);
}

void ProDelay::designEQ(bool reset) noexcept
{
    // The flag goes down even without a rate; setStreamInfo designs the filter again through
    // clearState.
    equaliserDirty = false;
    if (!(sampleRate > 0.0f))
        return;
    const float f = std::min(eqFreqType.normalisedToValue(getParameter(EQFreq)), 0.45f * sampleRate);
    equaliser.setPeak(reset, f, equaliserA, eqQType.normalisedToValue(getParameter(EQQ)), 1.0f, sampleRate);
}

// Cases that join two parameters read them with getParameter, so the new value must be stored
// before this runs. A switch such as DiffOn sets its partner to the value it already holds, which
// makes the partner's case compute the product again.
void ProDelay::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Mode:
        analog = v > 0.5f;
        // Digital and analog read the lines through different positions, and glide moves in analog
        // mode only. The clear empties what the other mode left in the lines.
        clearRequest.raise();
        break;
    case TapMode:
        tapMode = std::clamp(tapModeType.normalisedToIndex(v), 0, 2);
        // Setting both times to their present values runs their own case, which marks the times
        // for a new calculation in the new mode.
        setParameter(Time, getParameter(Time));
        setParameter(Time2, getParameter(Time2));
        clearRequest.raise();
        break;
    case Sync:
        sync = getParameter(Sync) >= 0.5f;
        setParameter(Time, getParameter(Time));
        setParameter(Time2, getParameter(Time2));
        break;
    case Time:
    case Time2:
    case TapWidth: timesDirty = true; break;
    case Feedback: feedback.target = 1.5f * v; break;
    case FdbkHP:
        if (sampleRate > 0.0f)
            loopHighpass.setHighpass(false, std::min(proDelayLowCutType.normalisedToValue(v), 0.5f * sampleRate),
                                     sampleRate);
        break;
    case FdbkLP:
    {
        const float f = proDelayHighCutType.normalisedToValue(v);
        loopLowCoefficient = onePoleCutoff(f, sampleRate);
        // Blends the filtered loop with the plain one: 1 up to 6 kHz, 0.75 at 9 kHz, 0.5 at 12
        // kHz, 0.25 at 16 kHz and 0 at 20 kHz, where the high cut has no effect. The pieces meet
        // at 0.5, so a sweep has no jump.
        if (f <= 6000.0f)
            loopLowBlend = 1.0f;
        else if (f <= 12000.0f)
            loopLowBlend = 1.0f - 0.5f * (f - 6000.0f) / 6000.0f;
        else
            loopLowBlend = 0.5f - 0.5f * (f - 12000.0f) / 8000.0f;
        break;
    }
    // A gain from 1 to 4, with 1.75 at the middle. designResonance passes on its square root, so 1
    // leaves the peak flat.
    case FdbkFilterReso: resonanceAmount = 1.0f + 3.0f * v * v; break;
    case FdbkLFO: lfoDepth = 0.5f * v * v; break;
    case FdbkLFORate:
        lfoStep = sampleRate > 0.0f ? static_cast<double>(lfoRateType.normalisedToValue(v)) * 0.001 * 2.0 *
                                          static_cast<double>(lfoInterval) / static_cast<double>(sampleRate)
                                    : 0.0;
        break;
    // The level the clipper works at, falling from 4 to 0.2 with 1.15 at the middle. shapeLoop
    // divides by it and multiplies again, so a lower value drives the clipper harder without a
    // matching rise in output.
    case FdbkDist: drive = 3.8f * (1.0f - v) * (1.0f - v) + 0.2f; break;
    case FdbkComp: limiterScale = 3.95f * (1.0f - v) + 0.05f; break;
    case FdbkResetOn: autoClear = v > 0.5f; break;
    // From 1 to 5, with 2 at the middle: the fast follower must then be over twice the slow one.
    case FdbkResetThresh: thresholdRatio = 4.0f * v * v + 1.0f; break;
    case DiffOn:
        diffusionOn = v > 0.5f ? 1.0f : 0.0f;
        setParameter(DiffDepth, getParameter(DiffDepth));
        break;
    // Only the target moves here; 20 ms at 48 kHz is 960 samples. The size in use changes at the
    // quiet point of a fade, or at once when no diffusion is heard.
    case DiffSize: diffusionSizeTarget = sizeType.normalisedToValue(v) * 0.001f * sampleRate; break;
    case DiffDepth:
        diffusionDepth = v * diffusionOn;
        // The tap gains in Single mode depend on the depth, so they have to be computed again.
        timesDirty = true;
        break;
    case DiffStereo: diffusionStereoTarget = v > 0.5f; break;
    case VibratoOn:
        vibratoOn = v > 0.5f ? 1.0f : 0.0f;
        setParameter(VibratoDepth, getParameter(VibratoDepth));
        break;
    case VibratoMode:
    {
        const auto item = std::clamp(vibratoModeType.normalisedToIndex(v), 0, 2);
        // Item 0 gives the modulated signal on both sides, item 1 adds the unmodulated wet signal
        // to it on both, and item 2 puts the modulated one on the left and the unmodulated one on
        // the right.
        dryIntoLeft = item == 1 ? 1.0f : 0.0f;
        dryIntoRight = item == 0 ? 0.0f : 1.0f;
        vibratoIntoRight = item == 2 ? 0.0f : 1.0f;
        break;
    }
    case VibratoDepth: vibrato.setParameter(DoubleVibrato::VibDepth, v * vibratoOn); break;
    case VibratoBalance:
        // Two slopes that meet at 0.8 in the middle and end at 1, so most of the range lies in the
        // lower half.
        vibrato.setParameter(DoubleVibrato::VibWowFluttBal, v <= 0.5f ? 1.6f * v : 0.8f + 0.4f * (v - 0.5f));
        break;
    case EnvRel:
        envelopeRelease = onePoleCoefficient(1.0f / (sampleRate * 1.5f * releaseType.normalisedToValue(v)));
        break;
    case EnvMax: envelopeCeiling = v; break;
    case EnvTimeOn:
    case EnvTime:
        timeAmount = modulationAmount(getParameter(EnvTime), getParameter(EnvTimeOn) > 0.5f ? 1.0f : 0.0f);
        break;
    case EnvFdbkOn:
    case EnvFdbk:
        feedbackAmount = modulationAmount(getParameter(EnvFdbk), getParameter(EnvFdbkOn) > 0.5f ? 1.0f : 0.0f);
        break;
    case EnvMixOn:
    case EnvMix: mixAmount = modulationAmount(getParameter(EnvMix), getParameter(EnvMixOn) > 0.5f ? 1.0f : 0.0f); break;
    case EQOn:
        equaliserOn = v > 0.5f ? 1.0f : 0.0f;
        setParameter(EQGain, getParameter(EQGain));
        break;
    case EQFreq:
    case EQQ: equaliserDirty = true; break;
    // With the EQ off the dB value is multiplied by 0, which gives A = 1 and a flat peak. 12 dB
    // gives 10 to the 0.3, about 2.
    case EQGain:
        // A peak's A is the square root of its gain: the boost or cut is the dB shown.
        equaliserA = std::pow(10.0f, eqGainType.normalisedToValue(v) * equaliserOn * 0.025f);
        equaliserDirty = true;
        break;
    case HP: outputLowCoefficient = onePoleCutoff(proDelayLowCutType.normalisedToValue(v), sampleRate); break;
    case LP: outputHighCoefficient = onePoleCutoff(proDelayHighCutType.normalisedToValue(v), sampleRate); break;
    case Balance:
        // Close to equal power without a trigonometric call: the centre gives 0.5 + 0.82843 x
        // 0.25, about 0.707, on both sides, and the ends give 1 and 0.
        balanceLeft.target = (1.0f - v) + 0.82843f * (v - v * v);
        balanceRight.target = v + 0.82843f * (v - v * v);
        break;
    // This is the share of the side difference that filterWet takes away: 0 at full width, and 0.5
    // at width 0, where both channels become their mean.
    case Width: width.target = 0.5f - 0.5f * v * v; break;
    case Mix: mix.target = v; break;
    default: break;
    }
}

std::int32_t ProDelay::delaySamples(float x) const noexcept
{
    float samples;
    if (sync)
    {
        const auto n = static_cast<float>(lineLength);
        const float time = static_cast<float>(fineDivisionBeatsAt(syncType.normalisedToIndex(x))) * samplesPerBeat;
        samples = halvedToFit(
            time, [n](float t) { return t > n; }, n);
    }
    else
    {
        samples = proDelayDelayTimeType.normalisedToValue(x) * 0.001f * sampleRate;
    }
    // The upper limit of two below the length leaves room for the interpolated read, which also
    // takes the sample one further back. Anything not above 0, a NaN included, gives 0.
    return std::clamp(samples > 0.0f ? static_cast<std::int32_t>(samples) : 0, 0, std::max(lineLength - 2, 0));
}

void ProDelay::updateModulatedTimes() noexcept
{
    modulatedTime = std::clamp(getParameter(Time) + envelope * timeAmount, 0.0f, 1.0f);
    // Dual alone moves the second time with the envelope, since in the other modes Time2 is not a
    // delay time.
    modulatedTime2 =
        tapMode == Dual ? std::clamp(getParameter(Time2) + envelope * timeAmount, 0.0f, 1.0f) : getParameter(Time2);
}

// Turns the times into read positions. The diffuser delays the loop by about 2.75 times its size,
// so that amount d is taken off the reads, and the plain path is delayed by d before it enters the
// lines. A size of 960 gives d = 2640, and a time of 24000 is then read at 21360, with 2640 made
// up by the compensation.
void ProDelay::updateTimes() noexcept
{
    timesDirty = false;
    const auto candidate = static_cast<std::int32_t>(2.75f * diffusionSize + 0.5f);
    const float w = getParameter(TapWidth);
    const std::int32_t t1 = delaySamples(modulatedTime);
    singleT1 = t1;
    std::int32_t d = 0;
    // In order: left tap to left, right tap to left, left tap to right, right tap to right. Width
    // 1 keeps the taps apart, and width 0 puts both on both sides at full level.
    float gains[4] = {1.0f, 1.0f - w, 1.0f - w, 1.0f};
    std::int32_t centre = 0, left = 0, right = 0;
    if (tapMode == Dual)
    {
        const std::int32_t t2 = delaySamples(modulatedTime2);
        // The compensation may not exceed the shorter time, or one read position would become
        // negative. Times of 1000 and 5000 with a candidate of 2640 give 1000, 0 and 4000 as d,
        // left and right.
        d = std::min({candidate, t1, t2});
        centre = left = t1 - d;
        right = t2 - d;
    }
    else if (tapMode == Single)
    {
        const float half = offsetType.normalisedToValue(modulatedTime2) * 0.5f;
        const float offset = half * 0.001f * samplesPerBeat;
        const auto lt = static_cast<std::int32_t>(static_cast<float>(t1) - offset);
        const auto rt = static_cast<std::int32_t>(offset + static_cast<float>(t1));
        d = candidate <= lt ? candidate : lt - 1;
        centre = t1 - d;
        left = lt - d;
        right = rt - d;
        if (half < 5.0f)
        {
            // Taps close together lose level as the diffusion smears them into one.
            const float g = 1.0f - 0.1f * (5.0f - half) * diffusionDepth * (1.0f - w);
            // At its strongest, with no offset, full depth and width 0, the factor is 1 - 0.1 x 5
            // = 0.5, which makes up for two equal taps added together.
            for (float& gain : gains)
                gain *= g;
        }
    }
    else
    {
        d = std::min(candidate, t1);
        centre = left = t1 - d;
        // Both sides read at the left position in Cross, each from its own line; the gains below
        // mute this read.
        right = 0;
        gains[0] = 1.0f;
        gains[1] = 0.0f;
        gains[2] = 1.0f;
        gains[3] = 0.0f;
    }
    const std::int32_t lastRead = std::max(lineLength - 2, 0);
    reads[centreRead].target = std::clamp(centre, 0, lastRead);
    reads[leftRead].target = std::clamp(left, 0, lastRead);
    reads[rightRead].target = std::clamp(right, 0, lastRead);
    // Kept within the loop buffers, which are much shorter than the main lines, again with one
    // sample to spare for interpolation.
    compensation.target = std::clamp(d, 0, std::max(loopLength - 2, 0));
    for (int k = 0; k < 4; ++k)
        tapGains[k].target = gains[k];

    // With stereo diffusion off both sides use the left factors, so their stage delays are equal.
    const float* rightFactors = diffusionStereo ? rightStages : leftStages;
    for (int stage = 0; stage < AllpassDiffuser6::numStages; ++stage)
    {
        diffuserLeft.setDelay(stage, diffusionSize * leftStages[stage]);
        diffuserRight.setDelay(stage, diffusionSize * rightFactors[stage]);
        diffuserLeft.setGain(stage, 0.2f);
        diffuserRight.setGain(stage, stage < 5 ? 0.2f : 0.0f);
    }
}

float ProDelay::readLine(const float* line, std::int32_t length, std::int32_t index,
                         const ReadPoint& point) const noexcept
{
    // One addition wraps the index, which needs back to be no more than the length; the clamps in
    // updateTimes keep it there.
    auto at = [line, length, index](std::int32_t back) {
        std::int32_t i = index - back;
        if (i < 0)
            i += length;
        return line[i];
    };
    if (analog)
    {
        // A position of 100.25 gives three quarters of sample 100 and one quarter of sample 101.
        // As the position glides, the pitch bends as it does on tape.
        const auto whole = static_cast<std::int32_t>(point.glide);
        const auto fraction = static_cast<float>(point.glide - static_cast<double>(whole));
        const float a = at(whole);
        return a + (at(whole + 1) - a) * fraction;
    }
    // Digital mode fades between two fixed positions, so a change of time does not bend the pitch.
    const float old = at(point.previous);
    return old + (at(point.current) - old) * digitalPhase;
}

void ProDelay::advanceGlides(float startFadeStep) noexcept
{
    for (BlockGlide* g :
         {&tapGains[0], &tapGains[1], &tapGains[2], &tapGains[3], &balanceLeft, &balanceRight, &mix, &feedback, &width})
        g->advance();
    startFade += startFadeStep;
}

void ProDelay::advanceDiffusionFade() noexcept
{
    if (diffusionFadeStep == 0.0f)
        return;
    diffusionFade += diffusionFadeStep;
    if (diffusionFade < 0.0f)
    {
        // At the quiet point the new diffusion is taken and its lines start empty.
        diffusionFade = 0.0f;
        // The step turns positive, so the fade rises again from here. updateTimes has to follow
        // the new size, as the compensation and the read positions depend on it, and the diffusers
        // are emptied of sound stored for the old delays.
        diffusionFadeStep = digitalStep;
        diffusionSize = diffusionSizeTarget;
        diffusionStereo = diffusionStereoTarget;
        updateTimes();
        diffuserLeft.clear();
        diffuserRight.clear();
    }
    else if (diffusionFade >= 1.0f)
    {
        diffusionFade = 1.0f;
        diffusionFadeStep = 0.0f;
    }
}

// The LFO is a triangle between -1 and 1, stepped every lfoInterval samples.
void ProDelay::advanceResonanceSweep() noexcept
{
    // The countdown is reloaded before the step, so the next one comes after exactly lfoInterval
    // samples.
    lfoCountdown = lfoInterval;
    lfoPhase += lfoDirection * lfoStep;
    if (lfoPhase > 1.0)
    {
        // Overshoot is folded back and not cut off: 1.004 becomes 0.996, which keeps the period
        // exact.
        lfoPhase = 2.0 - lfoPhase;
        lfoDirection = -1.0;
    }
    else if (lfoPhase < -1.0)
    {
        lfoPhase = -2.0 - lfoPhase;
        lfoDirection = 1.0;
    }
    designResonance(false);
}

void ProDelay::advanceReadPoints() noexcept
{
    digitalPhase += digitalStep;
    // A target is taken up when the running fade ends, so a quick series of changes skips those in
    // between. The old current position is at nearly full level then, and making it previous while
    // the phase returns to 0 avoids a jump.
    if (digitalPhase > 1.0f)
    {
        digitalPhase = 0.0f;
        // The reads and the compensation change in the same sample, because their sum is the delay
        // that is heard.
        for (ReadPoint* r : {&reads[0], &reads[1], &reads[2], &compensation})
        {
            r->previous = r->current;
            r->current = r->target;
        }
    }
    // Positions are kept in double precision: near 100000 a float resolves only 1/128 of a sample,
    // which would make a slow glide uneven.
    if (analog)
        for (ReadPoint* r : {&reads[0], &reads[1], &reads[2], &compensation})
            r->glide += (static_cast<double>(r->target) - r->glide) * analogGlide;
}

// The centre taps feed the loop; the side taps, weighted by the tap gains, are the wet signal.
void ProDelay::readTaps(float& centreL, float& centreR, float& wetL, float& wetR) noexcept
{
    const float* lL = lineLeft.get();
    const float* lR = lineRight.get();
    // Read before the write index moves, so position 0 is the sample stored one frame earlier and
    // the loop can never need a value not yet written.
    centreL = readLine(lL, lineLength, writeIndex, reads[centreRead]);
    centreR = readLine(lR, lineLength, writeIndex, reads[centreRead]);
    wetL = readLine(lL, lineLength, writeIndex, reads[leftRead]) * tapGains[0].value +
           readLine(lL, lineLength, writeIndex, reads[rightRead]) * tapGains[1].value;
    wetR = readLine(lR, lineLength, writeIndex, reads[rightRead]) * tapGains[3].value +
           readLine(lR, lineLength, writeIndex, reads[leftRead]) * tapGains[2].value;
    if (tapMode == Cross)
    {
        // Cross has no second tap to blend, so the width scales the side signal instead; at 0 both
        // sides carry the mean.
        const float m = 0.5f * (wetL + wetR);
        const float s = 0.5f * (wetL - wetR) * getParameter(TapWidth);
        wetL = m + s;
        wetR = m - s;
    }
}

void ProDelay::followEnvelope(float a, float b) noexcept
{
    const float level = std::max(std::abs(a) + 1e-8f, std::abs(b)) * 3.0f;
    // The peak rises at once and falls with the release. The smoothing below softens that rise, so
    // the modulation does not click.
    envelopePeak = level > envelopePeak ? level : envelopePeak + (level - envelopePeak) * envelopeRelease;
    envelopeSmoothed +=
        (envelopePeak - envelopeSmoothed) * (envelopePeak > envelopeSmoothed ? envelopeAttack : envelopeRelease);
    // The level was scaled by 3, so a steady input of 1/3 approaches 1. The ceiling limits what
    // the three modulations receive, while the follower itself runs on above it.
    envelope = std::min(envelopeCeiling, envelopeSmoothed);
}

// A fast follower jumping above the slow one by the threshold ratio is a new phrase.
void ProDelay::watchForNewPhrase(float a, float b) noexcept
{
    // The two channels are averaged and high-passed at 800 Hz by the detector, so low sustained
    // notes count for less than attacks.
    const float v = detector.process(0.5f * (a + b));
    detectorPeak = v > detectorPeak ? v : detectorPeak + (v - detectorPeak) * detectorRelease;
    fastFollower += (detectorPeak - fastFollower) * fastCoefficient;
    slowFollower += (detectorPeak - slowFollower) * slowCoefficient;
    // With a ratio of 2 and the slow follower at 0.1, the fast one must pass 0.2. In silence both
    // are 0 and the strict comparison fails.
    if (fastFollower > slowFollower && fastFollower > slowFollower * thresholdRatio)
    {
        // A new phrase: the old echoes are silenced for one delay period.
        slowFollower = fastFollower;
        trigger = 1.0f;
        triggerReads = 5;
        // In Cross a round trip passes through both lines and takes twice the time.
        feedbackCountdown = tapMode == Cross ? 2 * static_cast<std::int64_t>(singleT1) : singleT1;
        outputCountdown = singleT1;
        feedbackGateTarget = outputGateTarget = 0.0f;
    }
}

void ProDelay::advanceClearGates() noexcept
{
    if (feedbackCountdown > 0 && --feedbackCountdown == 0)
        feedbackGateTarget = 1.0f;
    if (outputCountdown > 0 && --outputCountdown == 0)
        outputGateTarget = 1.0f;
    // The gates glide to their targets, so closing and opening does not click. The feedback gate
    // is quicker, at 200 Hz against 30 Hz for the output gate.
    feedbackGate += (feedbackGateTarget - feedbackGate) * feedbackGateCoefficient;
    outputGate += (outputGateTarget - outputGate) * outputGateCoefficient;
}

// The loop's input: the centre taps at the loop gain plus the dry input; Cross sends the
// right tap back into the left line and the left tap on into the right.
void ProDelay::feedLoop(float centreL, float centreR, float a, float b, float& xL, float& xR) const noexcept
{
    float loopGain = (envelope * feedbackAmount + feedback.value) * feedbackGate;
    // Keeps the gain between 0.001 and 1.5, whatever the envelope adds or takes away: 0.6 becomes
    // 0.601 and -0.2 becomes 0.001.
    loopGain = loopGain < 0.0f ? 0.001f : std::min(loopGain, 1.499f) + 0.001f;
    if (tapMode == Cross)
    {
        // The loop gain is applied on the way back to the left alone, so one full round trip is
        // scaled once. Input enters on the left, which makes the echoes alternate.
        xL = (centreR * loopGain + a) * startFade;
        xR = centreL * startFade;
    }
    else
    {
        xL = (centreL * loopGain + a) * startFade;
        xR = (centreR * loopGain + b) * startFade;
    }
}

// The loop's high cut, resonant peak, low cut, saturation and limiter.
void ProDelay::shapeLoop(float& yL, float& yR) noexcept
{
    const float xL = yL;
    const float xR = yR;
    loopLowLeft += (xL - loopLowLeft) * loopLowCoefficient;
    loopLowRight += (xR - loopLowRight) * loopLowCoefficient;
    yL = loopLowLeft * loopLowBlend + xL * (1.0f - loopLowBlend);
    yR = loopLowRight * loopLowBlend + xR * (1.0f - loopLowBlend);
    resonance.processStereoSmoothed(yL, yR, yL, yR);
    loopHighpass.processStereoSmoothed(yL, yR, yL, yR);
    // The loop gain can reach 1.5, and the filters before this are linear, so the clipper and the
    // limiters are what hold back a growing loop.
    yL = drive * Tamber::Dsp::quadraticClip(yL / drive);
    yR = drive * Tamber::Dsp::quadraticClip(yR / drive);
    yL = limiterLeft.processSample(yL / limiterScale) * limiterScale;
    yR = limiterRight.processSample(yR / limiterScale) * limiterScale;
}

// The shaped loop enters the lines as its plain path, delayed to match the diffuser,
// blended with the diffused path.
void ProDelay::writeLines(float yL, float yR) noexcept
{
    // The fade is applied here on the way in and again at the line's input, so the swap of the
    // diffusion happens with both ends at zero.
    loopLeft[static_cast<std::size_t>(loopIndex)] = yL * diffusionFade;
    loopRight[static_cast<std::size_t>(loopIndex)] = yR * diffusionFade;
    // Read after the write at the same index, so a compensation of 0 passes the current sample
    // straight through.
    const float qL = readLine(loopLeft.get(), loopLength, loopIndex, compensation);
    const float qR = readLine(loopRight.get(), loopLength, loopIndex, compensation);
    const float dL = diffuserLeft.process(yL * diffusionFade);
    const float dR = diffuserRight.process(yR * diffusionFade);
    // A NaN or infinity stored here would return on every pass, so it is replaced by 0 on its way
    // into the line.
    lineLeft[static_cast<std::size_t>(writeIndex)] =
        finiteOrZero(((1.0f - diffusionDepth) * qL + diffusionDepth * dL) * diffusionFade);
    lineRight[static_cast<std::size_t>(writeIndex)] =
        finiteOrZero(((1.0f - diffusionDepth) * qR + diffusionDepth * dR) * diffusionFade);
}

// The wet signal's EQ, pitch modulation, balance, width and low and high cuts; it ends
// in outputHighLeft and outputHighRight.
void ProDelay::filterWet(float wetL, float wetR) noexcept
{
    equaliser.processStereoSmoothed(wetL, wetR, wetL, wetR);
    // Copies, because the vibrato works in place while the unmodulated signal is still needed for
    // the chorus and stereo modes.
    float vL = wetL, vR = wetR;
    vibrato.processFrameDual(vL, vR);
    float l = (wetL * dryIntoLeft + vL) * balanceLeft.value;
    float r = (wetR * dryIntoRight + vR * vibratoIntoRight) * balanceRight.value;
    // With l = 1, r = 0 and a width value of 0.5, k is 0.5 and both sides end at 0.5.
    const float k = (l - r) * width.value;
    l -= k;
    r += k;
    outputLowLeft += (l - outputLowLeft) * outputLowCoefficient;
    outputLowRight += (r - outputLowRight) * outputLowCoefficient;
    // Subtracting the low-passed signal is the low cut, so it has to come before the high cut
    // reads l and r.
    l -= outputLowLeft;
    r -= outputLowRight;
    outputHighLeft += (l - outputHighLeft) * outputHighCoefficient;
    outputHighRight += (r - outputHighRight) * outputHighCoefficient;
}

// Dry and wet both full at the centre of the mix; the automatic clear's gate holds the wet.
void ProDelay::mixIntoOutputs(float dryL, float dryR, float& outLeft, float& outRight) noexcept
{
    const float m = std::clamp(envelope * mixAmount + mix.value, 0.0f, 1.0f);
    float dry = 1.0f;
    float wet = outputGate;
    if (m > 0.5f)
    {
        // Above the centre the dry signal falls as a square: a mix of 0.75 gives 0.25, and 1 gives
        // 0.
        const float u = 1.0f - 2.0f * (m - 0.5f);
        dry = u * u;
    }
    else
    {
        // Below the centre the wet signal rises as a square: a mix of 0.25 gives 0.25, and 0.5
        // gives 1, where the other branch takes over.
        wet *= 4.0f * m * m;
    }
    const float oL = outputHighLeft * wet + dryL * dry;
    const float oR = outputHighRight * wet + dryR * dry;
    outLeft = oL;
    outRight = oR;
    meterLeft = std::max(meterLeft, std::abs(oL));
    meterRight = std::max(meterRight, std::abs(oR));
}

void ProDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                       std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // Taken ahead of the silence test, so a request is carried out even in a block that is then
    // skipped.
    if (clearRequest.take())
        clearMemory();
    if (!updateSilenceTail(flags, numSamples))
    {
        // A skipped block moves no index, glide or countdown; the meters are zeroed so that they
        // do not keep the last peak.
        meterLeft = meterRight = 0.0f;
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();
    // The interpolated read needs two samples. Without a usable rate the lines are shorter than
    // that, and the input goes to the outputs unchanged.
    if (lineLength < 2 || loopLength < 2)
    {
        std::copy_n(inL, numSamples, outL);
        std::copy_n(inR, numSamples, outR);
        return;
    }

    // Several EQ changes between two blocks cost one design, and passing false keeps the filter's
    // state.
    if (equaliserDirty)
        designEQ(false);
    // Uses the envelope left by the block before, so the time modulation moves in steps of a
    // block, which the read points then smooth.
    updateModulatedTimes();
    if (timesDirty || std::abs(timeAmount) > 0.01f)
        updateTimes();
    // A change made while the fade is falling is picked up at the quiet point; one made while it
    // rises waits until the fade is back at 1.
    if ((diffusionSize != diffusionSizeTarget || diffusionStereo != diffusionStereoTarget) && diffusionFade >= 1.0f)
    {
        if (diffusionDepth == 0.0f)
        {
            diffusionSize = diffusionSizeTarget;
            diffusionStereo = diffusionStereoTarget;
            updateTimes();
        }
        else
        {
            diffusionFadeStep = -digitalStep;
        }
    }
    // The same nine glides are listed in advanceGlides. One missing here would move there with a
    // step from an earlier block.
    for (BlockGlide* g :
         {&tapGains[0], &tapGains[1], &tapGains[2], &tapGains[3], &balanceLeft, &balanceRight, &mix, &feedback, &width})
        g->startBlock(smoothingStep);
    const float startFadeStep = smoothingStep * (1.0f - startFade);

    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        advanceGlides(startFadeStep);
        advanceDiffusionFade();
        if (--lfoCountdown <= 0)
            advanceResonanceSweep();
        advanceReadPoints();

        float centreL, centreR, wetL, wetR;
        readTaps(centreL, centreR, wetL, wetR);
        // Moves on after the reads and before the write, so the new sample replaces the oldest
        // one.
        if (++writeIndex >= lineLength)
            writeIndex = 0;
        if (++loopIndex >= loopLength)
            loopIndex = 0;

        // A broken input sample must not stay in the lines or the followers for good.
        const float a = finiteOrZero(inL[i]);
        const float b = finiteOrZero(inR[i]);
        followEnvelope(a, b);
        if (autoClear)
            watchForNewPhrase(a, b);
        advanceClearGates();

        float yL, yR;
        feedLoop(centreL, centreR, a, b, yL, yR);
        shapeLoop(yL, yR);
        writeLines(yL, yR);

        filterWet(wetL, wetR);
        // The dry values are passed by copy, so a frame is mixed correctly when the outputs share
        // the input buffers.
        mixIntoOutputs(inL[i], inR[i], outL[i], outR[i]);
    }

    // While the input is silent but echoes are still heard, the tail starts again at its full
    // length. It runs down only after the output has become silent, so long feedback is not cut
    // off.
    if (flags && (*flags & kxProcessInputSilent) != 0 && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
