/*
 * Runs a mono fuzz and a stereo wah in either order over each block and blends the result with the
 * dry input. Parameter changes set glide targets and coefficients, and process advances the glides
 * per sample. Every 32 samples of a running wah, updateWahControl takes a new sweep position and
 * moves the coefficients that wahSample reads for both channels. Each half has an on flag and a
 * running flag: switching off sends its mix towards 0, and the running flag holds until the fade
 * is done, when its states are cleared. setStreamInfo must come before process, since the
 * coefficients depend on the sample rate.
 */
#include "dsplib/effects/drive/FuzzWah.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/SyncDivisions.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString orderType("Fuzz>Wah|Wah>Fuzz", -1);
using EffectParameterTypes::onOffType;
const kxParameterTypeFloat fuzzWahDriveType("%.0f", "dB", 0.0f, 40.0f);
const kxParameterTypeExp toneType("Hz", nullptr, 1000.0f, 10000.0f);
const kxParameterTypedB fuzzWahOutputType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypeExp sweepFrequencyType("Hz", nullptr, 50.0f, 4000.0f);
const kxParameterTypeString filterModeType("Lowpass|Bandpass|Highpass", -1);
const kxParameterTypeString modModeType("LFO|Env", -1);
const kxParameterTypeString rateMenu(syncDivisionItems, -1);

const kxParameterInfo fuzzWahParameters[FuzzWah::NumParameters] = {
    {"Mix", "Mix", &kxParameterTypePercent::shared(), "", 0, 0, 1.0f, 0},
    {"Order", "Order", &orderType, "", 1, 0, 0.0f, 0},
    {"Fuzz", "Fuzz", &onOffType, "", 2, 0, 0.0f, 0},
    {"FuzzMix", "Fuzz Mix", &kxParameterTypePercent::shared(), "", 3, 0, 1.0f, 0},
    {"Drive", "Drive", &fuzzWahDriveType, "", 4, 0, 0.5f, 0},
    {"Tone", "Tone", &toneType, "", 5, 0, 0.5f, 0},
    {"Output", "Output", &fuzzWahOutputType, "", 6, 0, 1.0f, 0},
    {"Wah", "Wah", &onOffType, "", 7, 0, 1.0f, 0},
    {"WahMix", "Wah Mix", &kxParameterTypePercent::shared(), "", 8, 0, 1.0f, 0},
    {"Pedal", "Pedal", &kxParameterTypePercent::shared(), "", 9, 0, 0.5f, 0},
    {"MinFreq", "Min Freq", &sweepFrequencyType, "", 10, 0, 0.49f, 0},
    {"MaxFreq", "Max Freq", &sweepFrequencyType, "", 11, 0, 0.85f, 0},
    {"MinReso", "Min Reso", &kxParameterTypePercent::shared(), "", 12, 0, 0.55f, 0},
    {"MaxReso", "Max Reso", &kxParameterTypePercent::shared(), "", 13, 0, 0.33f, 0},
    {"FilterMode", "Filter Mode", &filterModeType, "", 14, 0, 0.5f, 0},
    {"ModMode", "Mod Mode", &modModeType, "", 15, 0, 0.0f, 0},
    {"ModRate", "Rate", &rateMenu, "", 16, 0, 0.75f, 0},
    {"ModDepth", "Depth", &kxParameterTypeBiPercent::shared(), "", 17, 0, 0.5f, 0},
};

// The cubic t - 2.37037 t³ peaks where its slope 1 - 7.111 t² is 0, at t = 0.375, with the value
// 0.25, so the clip threshold and the cubic's factor belong together.
constexpr float fuzzWahClipThreshold = 0.375f;
constexpr float softClip = 2.37037f;
constexpr int controlInterval = 32; // samples between updates of the sweep
constexpr float running = 1e-6f;    // a mix above this keeps its half running

// The band-pass's level compensation along the sweep (by normalised frequency x 10):
// narrow low settings lose level, high ones gain.
constexpr float compensationTable[12] = {0.34f, 0.3f,  0.29f, 0.25f, 0.25f, 0.34f,
                                         0.53f, 0.94f, 1.14f, 1.32f, 1.32f, 1.32f};

// 2 pi f / rate, corrected for the state-variable filter's warping.
float sweepCoefficient(float hz, float sampleRate) noexcept
{
    // 1000 Hz at 48 kHz gives g = 0.02083 and 0.1309 uncorrected; the bracket takes off 0.13 %,
    // and more as hz nears the rate.
    const float g = hz / sampleRate;
    return 6.283f * g * (1.0f - 3.0f * g * g);
}

float damping(float resonance) noexcept
{
    const float r = 1.0f - resonance;
    return 0.95f * r * r * r + 0.05f;
}

bool isOn(float normalised) noexcept
{
    return normalised >= 0.5f;
}

} // namespace

FuzzWah::FuzzWah(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), rateInfo(fuzzWahParameters[ModRate], rateMenu, kxParameterTypePercent::shared())
{
    initParameters(fuzzWahParameters, NumParameters, NumParameters);
}

bool FuzzWah::hasDynamicDescriptor(std::int64_t index)
{
    return index == ModRate;
}

const kxParameterInfo* FuzzWah::getParameterInfo(std::int64_t index)
{
    if (index == ModRate)
        return rateInfo.get(envelopeMode);
    return kxDSP::getParameterInfo(index);
}

bool FuzzWah::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    controlBase = 40.0f / sampleRate;
    emphasisCoefficient = 1250.0f / sampleRate;
    levelCoefficient = 315.0f / sampleRate;
    detectorCoefficient = 14000.0f / sampleRate;
    // The coefficients above come first because applying ModRate reads controlBase. The glides,
    // running flags and pedal position that follow in turn need the targets and sweep limits set
    // here.
    reapplyParameters(NumParameters);
    clearEnvelopeAndLfo();
    settleGlides();
    fuzzRunning = fuzzOn;
    wahRunning = wahOn;
    clearFuzz();
    filters[0] = filters[1] = WahFilter{};
    setWahAtPedal();
    return true;
}

void FuzzWah::settleGlides() noexcept
{
    for (BlockSmoothedValue* v : {&mix, &emphasis, &bias, &tone, &fuzzMix, &output, &wahMix})
        v->jump();
}

void FuzzWah::clearEnvelopeAndLfo() noexcept
{
    detector1 = detector2 = peak = 0.0f;
    envelope = follower = 0.0f;
    lfoPhase = 0.0f;
    // With 1 here the next sample of a running wah takes a control update instead of waiting up to
    // 32 samples.
    controlCountdown = 1;
}

void FuzzWah::clearFuzz() noexcept
{
    clipper.reset(fuzzWahClipThreshold, 0.0f);
    emphasisLow = level = tone1 = tone2 = dc = 0.0f;
}

void FuzzWah::tempoChanged(std::uint64_t, double)
{
    applyRate();
}

// Derives the LFO's step and the envelope's decay together, so either mode finds its values ready.
// At 120 beats per minute, 48 kHz and one cycle per beat the step is 2/48000 * 2 * 32 = 0.00267,
// so 750 updates fill the phase range of 2. Without stream info the step is 0 and the LFO stands
// still.
void FuzzWah::applyRate() noexcept
{
    const float r = getParameter(ModRate);
    controlSmoothing = (envelopeMode ? 30.0f * r + 2.0f : 32.0f) * controlBase;
    envelopeDecay = std::exp(-std::exp(3.0f * r * r + 2.5f) / sampleRate);
    releaseShare = 1.0f - r;
    lfoCycles = syncDivisionCyclesPerBeat(rateMenu.normalisedToIndex(r));
    const double beatsPerSample = getStreamInfo() ? getStreamInfo()->beatsPerSample : 0.0;
    // The phase runs over 0..2 per cycle.
    lfoIncrement = static_cast<float>(beatsPerSample * 2.0 * controlInterval * lfoCycles);
}

void FuzzWah::applyWahFrequencies() noexcept
{
    // Keeping the bottom and the log of the ratio makes the sweep geometric: minimum * exp(ratio *
    // V) gives the bottom at V = 0 and the top at V = 1. A MaxFreq below MinFreq makes the ratio
    // negative and the sweep runs downwards.
    minimumFrequency = sweepCoefficient(sweepFrequencyType.normalisedToValue(getParameter(MinFreq)), sampleRate);
    const float maximum = sweepCoefficient(sweepFrequencyType.normalisedToValue(getParameter(MaxFreq)), sampleRate);
    frequencyLogRatio = std::log(maximum / minimumFrequency);
}

void FuzzWah::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Mix: mix.target = x; break;
    case Order: fuzzFirst = orderType.normalisedToIndex(x) == 0; break;
    case Fuzz:
    case FuzzMix:
        // Both parameters are read back, since the target depends on the pair. Off just sets the
        // target to 0; process lowers fuzzRunning once the fade has ended.
        fuzzOn = isOn(getParameter(Fuzz));
        fuzzMix.target = fuzzOn ? getParameter(FuzzMix) : 0.0f;
        fuzzRunning = fuzzRunning || fuzzOn;
        break;
    case Drive:
    {
        // At full drive emphasis is 98, which lifts the highs by a factor of 99 (about 40 dB); at
        // 0 it is -0.5 and halves them. The bias stays at -0.125 up to d2 = 0.5 and then moves to
        // 0 without a jump.
        const float d2 = x * x;
        emphasis.target = std::exp(4.6f * d2) - 1.5f;
        bias.target = d2 > 0.5f ? 0.25f * d2 - 0.25f : -0.125f;
        break;
    }
    case Tone: tone.target = onePoleCoefficient(toneType.normalisedToValue(x) / sampleRate); break;
    case Output: output.target = x * x; break;
    case Wah:
    case WahMix:
        wahOn = isOn(getParameter(Wah));
        wahMix.target = wahOn ? getParameter(WahMix) : 0.0f;
        wahRunning = wahRunning || wahOn;
        break;
    case Pedal: pedal = x; break;
    case MinFreq:
    case MaxFreq: applyWahFrequencies(); break;
    case MinReso: minimumDamping = damping(x); break;
    case MaxReso: maximumDamping = damping(x); break;
    case FilterMode:
        filterMode = std::clamp(filterModeType.normalisedToIndex(x), static_cast<std::int32_t>(Lowpass),
                                static_cast<std::int32_t>(Highpass));
        outputSmoothing = (filterMode == Lowpass ? 100.0f : 2000.0f) / sampleRate;
        bandLevel = filterMode == Bandpass ? 0.178f : 0.5f;
        break;
    case ModMode:
    {
        const bool env = modModeType.normalisedToIndex(x) == 1;
        const bool changed = env != envelopeMode;
        envelopeMode = env;
        // envelopeMode must be set before the rate is applied again, because applyRate picks
        // controlSmoothing by it. The event below goes out only on a real change of mode.
        setParameter(ModRate, getParameter(ModRate));
        if (changed && listener)
            listener->dspEvent(this, kxEventDescriptorChanged, ModRate, nullptr, 0, 0.0f);
        break;
    }
    case ModRate: applyRate(); break;
    // x = 1 gives 1.5, 0.75 gives 0.375 and 0.5 gives 0; the product with abs keeps the sign that
    // a plain square would lose.
    case ModDepth: depth = 6.0f * (x - 0.5f) * std::abs(x - 0.5f); break;
    default: break;
    }
}

bool FuzzWah::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != kxFourCC("PTCC"))
        return false;
    setParameter(ModMode, 1.0f);
    return true;
}

float FuzzWah::compensationAt(float position) const noexcept
{
    position = std::clamp(position, 0.0f, 10.0f);
    // Position 10 gives i = 10 and reads entry 11 with a fraction of 0, which is why the table has
    // 12 entries. 4.5 gives 0.25 + 0.09 * 0.5 = 0.295.
    const int i = std::min(static_cast<int>(position), 10);
    const float fraction = position - static_cast<float>(i);
    return compensationTable[i] + (compensationTable[i + 1] - compensationTable[i]) * fraction;
}

void FuzzWah::setWahAtPedal() noexcept
{
    const float V = pedal;
    wah.damping = minimumDamping + (maximumDamping - minimumDamping) * V;
    wah.frequency1 = wah.frequency = minimumFrequency * std::exp(frequencyLogRatio * V);
    if (filterMode == Bandpass)
    {
        wah.compensation =
            compensationAt((getParameter(MinFreq) + (getParameter(MaxFreq) - getParameter(MinFreq)) * V) * 10.0f);
        wah.bandGain = 2.0f * wah.frequency * wah.frequency;
    }
    else
    {
        wah.compensation = 1e-8f;
        wah.bandGain = filterMode == Highpass ? 0.5f : 0.0f;
    }
    wah.compensationStep = 0.0f;
}

float FuzzWah::sweepPosition() noexcept
{
    float q;
    if (envelopeMode)
    {
        // peak holds the largest detector value since the last update. A larger value is taken at
        // once, a smaller one lets the envelope decay, and below 0.001 the envelope gets an extra
        // decay step.
        q = peak;
        if (q < 0.001f)
            envelope *= envelopeDecay;
        q *= 10.0f;
        if (q <= envelope)
            q = envelope * envelopeDecay;
        envelope = q;
        // A slower follower takes back part of a held level, so the sweep falls again.
        follower = q < follower ? q : (follower - q) * envelopeDecay + q;
        q -= follower * releaseShare;
    }
    else
    {
        lfoPhase += lfoIncrement;
        if (lfoPhase > 2.0f)
            lfoPhase -= 2.0f;
        // Folds the phase into a triangle 0..1..0 and bends it into an S curve from -1 to 1: V =
        // 0, 0.5 and 1 give -1, 0 and 1.
        const float V = lfoPhase > 1.0f ? 2.0f - lfoPhase : lfoPhase;
        q = (6.0f - 4.0f * V) * V * V - 1.0f;
    }
    return std::clamp(q * depth + pedal, 0.0f, 1.0f);
}

// Each update covers just the share controlSmoothing of the way to the new position, and frequency
// trails frequency1 for a second stage of smoothing. The compensation is handed over as a step per
// sample, and peak is reset so that the next interval is measured on its own.
void FuzzWah::updateWahControl() noexcept
{
    const float V = sweepPosition();
    const float z = controlSmoothing;
    wah.damping += (minimumDamping + (maximumDamping - minimumDamping) * V - wah.damping) * z;
    wah.frequency1 += (minimumFrequency * std::exp(frequencyLogRatio * V) - wah.frequency1) * z;
    wah.frequency += (wah.frequency1 - wah.frequency) * z;
    float target;
    if (filterMode == Bandpass)
    {
        target = compensationAt((getParameter(MinFreq) + (getParameter(MaxFreq) - getParameter(MinFreq)) * V) * 10.0f);
        wah.bandGain = 2.0f * wah.frequency * wah.frequency;
    }
    else
    {
        target = 1e-8f;
        wah.bandGain = filterMode == Highpass ? 0.5f : 0.0f;
    }
    wah.compensationStep = (target - wah.compensation) * controlBase;
    peak = 1e-6f;
}

// Works on the sum of both channels and fades each channel towards the same mono result. The bias
// added before the clipper is taken off again after it, and the slow average dc removes the offset
// left by the uneven clipping.
void FuzzWah::fuzz(float& left, float& right) noexcept
{
    float u = left + right;
    emphasisLow += (u - emphasisLow) * emphasisCoefficient;
    u += (u - emphasisLow) * emphasis.current;
    // Loud input is levelled before the clipper, so the drive stays a tone control.
    level += (std::abs(u) - level) * levelCoefficient;
    const float v = (level > 1.0f ? u / level : u) + bias.current;
    const float c = clipper.clip(v);
    tone1 = (c - bias.current - tone1 - tone2) * tone.current + tone1;
    tone2 = tone1 * tone.current + tone2;
    const float w = tone2 - softClip * tone2 * tone2 * tone2;
    dc += levelCoefficient * (w - dc);
    const float f = (w - dc) * output.current;
    left += fuzzMix.current * (f - left);
    right += fuzzMix.current * (f - right);
}

// With a steady input the state b settles near twice x, as two successive inputs are summed, so a
// bandLevel of 0.5 restores the level. Subtracting smoothed removes that steady part from the
// low-pass and band-pass outputs.
float FuzzWah::wahSample(WahFilter& s, float x) const noexcept
{
    const float h = x + s.previous - s.b - wah.damping * s.a;
    s.a += wah.frequency * h;
    s.b += wah.frequency * s.a + 1e-8f;
    s.smoothed += (s.b - s.smoothed) * outputSmoothing;
    const float y = bandLevel * (filterMode == Highpass ? h : s.b - s.smoothed) + wah.compensation * s.a +
                    wah.bandGain * (s.previous - x);
    s.previous = x;
    return x + wahMix.current * (y - x);
}

void FuzzWah::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        clearEnvelopeAndLfo();
        settleGlides();
        setWahAtPedal();
        return;
    }

    const kxStreamInfo* stream = getStreamInfo();
    if (!envelopeMode && wahRunning && stream)
    {
        // The sweep's phase comes from the song position at every block.
        const double period = 1.0 / lfoCycles;
        double p = stream->songPosition - stream->barStartPosition;
        // A position before the bar start is raised by whole periods, for example -0.25 with a
        // period of 1 becomes 0.75. The phase set below may pass 2; sweepPosition subtracts 2 at
        // the next update.
        if (p < 0.0)
            p += std::ceil(-p / period) * period;
        if (std::isfinite(p))
            lfoPhase = static_cast<float>((std::fmod(p, period) * 2.0 + 0.05) * lfoCycles + 0.6);
    }

    mix.startBlock(smoothingStep);
    output.startBlock(smoothingStep);
    if (fuzzRunning)
    {
        for (BlockSmoothedValue* v : {&emphasis, &bias, &tone, &fuzzMix})
            v->startBlock(smoothingStep);
        fuzzRunning = fuzzOn || fuzzMix.current > running;
    }
    wahMix.startBlock(smoothingStep);
    wahRunning = wahOn || wahMix.current > running;

    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        mix.advance();
        output.advance();
        wahMix.advance();
        if (fuzzRunning)
            for (BlockSmoothedValue* v : {&emphasis, &bias, &tone, &fuzzMix})
                v->advance();

        const float dryL = inL[i];
        const float dryR = inR[i];
        // A broken sample must not reach the filters, where it would stay.
        float l = finiteOrZero(dryL);
        float r = finiteOrZero(dryR);

        const float s = l + r - detector2 - detector1 + 1e-8f;
        peak = std::max(peak, s);
        detector1 += s * detectorCoefficient;
        detector2 += detector1 * detectorCoefficient;

        if (fuzzFirst && fuzzRunning)
            fuzz(l, r);
        if (wahRunning)
        {
            if (--controlCountdown <= 0)
            {
                controlCountdown = controlInterval;
                updateWahControl();
            }
            wah.compensation += wah.compensationStep;
            l = wahSample(filters[0], l);
            r = wahSample(filters[1], r);
        }
        if (!fuzzFirst && fuzzRunning)
            fuzz(l, r);

        outL[i] = (l - dryL) * mix.current + dryL;
        outR[i] = (r - dryR) * mix.current + dryR;
    }

    if (fuzzRunning)
    {
        for (float* state : {&emphasisLow, &level, &tone1, &tone2, &dc})
            if (std::abs(*state) < 1e-8f)
                *state = 0.0f;
    }
    else
    {
        // The emphasis is not advanced while the fuzz is stopped, so it jumps to its target here
        // and a restart does not glide from an old drive.
        clearFuzz();
        emphasis.jump();
    }
    if (!wahRunning)
    {
        // A stopped wah takes no control updates, so it is kept at the pedal position with empty
        // filters; switching it on starts from there.
        clearEnvelopeAndLfo();
        filters[0] = filters[1] = WahFilter{};
        setWahAtPedal();
    }
}

} // namespace Fenn::Q7M
