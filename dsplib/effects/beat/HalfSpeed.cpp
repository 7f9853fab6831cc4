/*
 * Plays the input back slowed, in loops locked to the song position. process cuts a call into
 * pieces; processPiece writes the input into a ring and reads it with a lag that grows by readStep
 * a sample, until the countdown from timeToBoundary puts the lag back to 0 and a crossfade joins
 * the two reads. The slowed signal is filtered to a band, live input from outside the band is
 * added, and the result is faded against the dry input. setStreamInfo must run before process, as
 * it takes the ring and buffers; the play state then carries over between pieces in the members.
 */
#include "dsplib/effects/beat/HalfSpeed.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/beat/StepMath.h"
#include "dsplib/core/kxText.h"
#include "dsplib/effects/kit/BlockChunks.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/delay/SpanRead.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeString loopMenu("1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|3/4|1 Bar|1.5 Bars|2 Bars|4 Bars",
                                     -1);
const kxParameterTypeString halfSpeedMenu("*1.5|*2|*4", -1);
// The order carries meaning: fadeSamples treats items 0 and 1 as fixed times and doubles a
// sixteenth for each item after 2, so an entry inserted here would shift the fade times.
const kxParameterTypeString fadeMenu("Hard|Soft|1/16|1/8|1/4|1/2|1 Bar|2 Bars|4 Bars", -1);
const kxParameterTypeExp smoothType("ms", nullptr, 1.0f, 200.0f);
const HalfSpeed::kxParameterTypeFilterHP_withOff hpType;
const HalfSpeed::kxParameterTypeFilterLP_withOff lpType;
using EffectParameterTypes::percentType;

const kxParameterInfo halfSpeedParameters[HalfSpeed::NumParameters] = {
    {"On", "On", &onOffType, nullptr, 0, 0, 1.0f, 0},
    {"LoopLength", "LoopLength", &loopMenu, nullptr, 1, 0, 0.77f, 0},
    {"Mode", "Mode", &halfSpeedMenu, nullptr, 2, 0, 0.5f, 0},
    {"FadeInTime", "Fade In", &fadeMenu, nullptr, 3, 0, 0.0f, 0},
    {"FadeOutTime", "Fade Out", &fadeMenu, nullptr, 4, 0, 0.0f, 0},
    {"Smooth", "Loop Fade", &smoothType, nullptr, 5, 0, 0.3f, 0},
    {"HPF", "HPF", &hpType, nullptr, 6, 0, 0.0f, 0},
    {"LPF", "LPF", &lpType, nullptr, 7, 0, 1.0f, 0},
    {"Band", "Band", &onOffType, nullptr, 8, 0, 0.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 9, 0, 1.0f, 0},
};

constexpr double loopMenuBeats[15] = {0.25, 1.0 / 3, 0.375, 0.5, 2.0 / 3, 0.75, 1.0, 4.0 / 3,
                                      1.5,  2.0,     3.0,   4.0, 6.0,     8.0,  16.0};
// How far the read falls behind per sample: playback at 3/4, 1/2 and 1/4 speed.
constexpr float readSteps[3] = {0.25f, 0.5f, 0.75f};

// The longest lag: 16 beats at the lowest effective tempo times the largest read step,
// plus half a second.
constexpr double memorySeconds = 60.0 / HalfSpeed::minimumTempo * 16.0 * 0.75 + 0.5;
// 14.9 s at 768 kHz, about 11.4 million frames; the bound keeps the cast to a 32-bit length in
// range whatever the sample rate.
constexpr double halfSpeedMaxMemoryFrames = memorySeconds * 768000.0;

} // namespace

HalfSpeed::kxParameterTypeFilterHP_withOff::kxParameterTypeFilterHP_withOff()
    : kxParameterTypeExp("Hz", nullptr, 20.0f, 20000.0f)
{
}

void HalfSpeed::kxParameterTypeFilterHP_withOff::valueToText(float value, char* text, std::size_t size) const
{
    // The same limit as in applyParameter, where the HPF filters are enabled for v > 0, so the
    // text reads "Off" exactly when they are off.
    if (value <= 0.0f)
        kxCopyTextInto(text, size, "Off");
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

void HalfSpeed::kxParameterTypeFilterHP_withOff::getUnitText(float value, char* text, std::size_t size) const
{
    if (value <= 0.0f)
        kxCopyTextInto(text, size, "");
    else
        kxParameterTypeExp::getUnitText(value, text, size);
}

HalfSpeed::kxParameterTypeFilterLP_withOff::kxParameterTypeFilterLP_withOff()
    : kxParameterTypeExp("Hz", nullptr, 20.0f, 20000.0f)
{
}

void HalfSpeed::kxParameterTypeFilterLP_withOff::valueToText(float value, char* text, std::size_t size) const
{
    // Mirrors the v < 1 test that enables the LPF filters in applyParameter.
    if (value >= 1.0f)
        kxCopyTextInto(text, size, "Off");
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

void HalfSpeed::kxParameterTypeFilterLP_withOff::getUnitText(float value, char* text, std::size_t size) const
{
    if (value >= 1.0f)
        kxCopyTextInto(text, size, "");
    else
        kxParameterTypeExp::getUnitText(value, text, size);
}

HalfSpeed::HalfSpeed(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(halfSpeedParameters, NumParameters, NumParameters);
}

HalfSpeed::~HalfSpeed() = default;

bool HalfSpeed::setStreamInfo(kxStreamInfo* info)
{
    // The base call comes first because streamInfo and sampleRate are read right after it.
    Q7Effect::setStreamInfo(info);
    if (streamInfo == nullptr)
        return true;
    const double frames = std::floor(memorySeconds * static_cast<double>(sampleRate));
    // Written so that a NaN or tiny rate gives 0, which leaves the present ring and length alone.
    // 48 kHz gives about 715200 frames.
    const std::int32_t n = frames >= 4.0 ? static_cast<std::int32_t>(std::min(frames, halfSpeedMaxMemoryFrames)) : 0;
    if (n > 0 && n != length)
    {
        for (auto& channel : ring)
        {
            // The old channel is freed before the new one is taken, so the two are never held
            // together. The 3 extra slots are the ring's own additional one and two guards.
            channel.reset();
            channel = std::make_unique<float[]>(static_cast<std::size_t>(n) + 3);
        }
        length = n;
    }
    for (auto& channel : ring)
        if (channel)
            std::fill_n(channel.get(), length + 3, 0.0f);
    writeIndex = 0;
    // Taken once: the size depends on bufferFrames alone, so a new sample rate can keep the
    // buffers and the pointers into them.
    if (!buffers)
    {
        buffers = std::make_unique<float[]>(6 * static_cast<std::size_t>(bufferFrames));
        for (int c = 0; c < 2; ++c)
        {
            loopOut[c] = buffers.get() + c * bufferFrames;
            inputAbove[c] = buffers.get() + (2 + c) * bufferFrames;
            inputBelow[c] = buffers.get() + (4 + c) * bufferFrames;
        }
    }
    std::fill_n(buffers.get(), 6 * bufferFrames, 0.0f);

    // The tempo as tempoChanged takes it, so that a slow song never needs more memory.
    tempoChanged(0);
    transportRestart = false;
    fadeLevel = 1.0f;
    fadeRate = 0.0f;
    crossfade = 1.0f;
    crossfadeRate = 0.0f;
    stopped = false;
    // One second serves as a stand-by count: being above the length of a usual piece, it makes
    // processPiece replace it with the real distance to the boundary.
    countdown = static_cast<std::int32_t>(sampleRate);
    for (EQBand* band : {&loopHighPass, &loopLowPass, &inputHighPass, &inputLowPass})
    {
        // Smoothing is off while the stored parameters are applied again, so that the filters
        // start the stream on their settings instead of gliding there.
        band->setSampleRate(sampleRate);
        band->setSmoothing(false);
    }
    reapplyParameters(NumParameters);
    for (EQBand* band : {&loopHighPass, &loopLowPass, &inputHighPass, &inputLowPass})
        band->setSmoothing(true);
    // Comes after reapplyParameters, which sets the targets that the gains jump to here.
    for (BlockGlide* g : {&wet, &dry, &lowBand, &highBand})
        g->settle();
    newOffset = oldOffset = 0.0f;
    skip = false;
    return true;
}

void HalfSpeed::tempoChanged(std::uint64_t flags, double)
{
    // Noted before the streamInfo test, so a transport start is remembered even without a stream.
    // processPiece consumes the flag.
    if ((flags & (kxTransportStarted | kxPositionJumped)) != 0)
        transportRestart = true;
    if (streamInfo == nullptr)
        return;
    // A tempo of 0 or below cannot be doubled up to the minimum: the last one stays.
    const double streamTempo = streamInfo->tempo;
    // The negated test also catches NaN, which would fail every comparison and reach the divisions
    // below.
    if (!(streamTempo > 0.0) || !std::isfinite(streamTempo))
    {
        // With no earlier tempo to keep, half a second per beat (120 BPM) stands in, so that loop
        // lengths are not 0.
        if (!(samplesPerBeat > 0.0))
            samplesPerBeat = 0.5 * static_cast<double>(sampleRate);
        return;
    }
    tempo = streamTempo;
    multiplier = 1.0;
    // 20 BPM becomes 40, then 80, with a multiplier of 4; at 48 kHz a beat is then 36000 samples.
    // songBeats applies the same factor, so boundaries and sample counts stay in the same beats.
    while (tempo < minimumTempo)
    {
        tempo *= 2.0;
        multiplier *= 2.0;
    }
    samplesPerBeat = static_cast<double>(sampleRate) * 60.0 / tempo;
    // Setting the loop length to its own value makes applyParameter recompute halfLoopRate and
    // tailLength, which depend on samplesPerBeat.
    setParameter(LoopLength, getParameter(LoopLength));
}

double HalfSpeed::songBeats(std::int32_t sampleInBlock) const noexcept
{
    if (streamInfo == nullptr)
        return 0.0;
    // Counted from the bar start, so loops line up with the bar. With a multiplier of 2, 1.5 beats
    // into the bar reads as 3.
    return (streamInfo->songPosition - streamInfo->barStartPosition +
            static_cast<double>(sampleInBlock) * streamInfo->beatsPerSample) *
           multiplier;
}

std::int32_t HalfSpeed::timeToBoundary(std::int32_t sampleInBlock) noexcept
{
    const double position = songBeats(sampleInBlock);
    const double loop = loopBeats;
    // With a 1-beat loop, 24000 samples per beat and position 2.25, the phase is 0.25 and 18000
    // samples remain. At 2.99 only 240 remain; with skip set that becomes 24240.
    double d = (loop - StepMath::floorModulo(position, loop)) * samplesPerBeat;
    const double quarter = 0.25 * loop * samplesPerBeat;
    // Right after a restart a boundary less than a quarter loop away is skipped, so that
    // rounding never restarts twice in a row.
    if (d < quarter && skip)
        d += loop * samplesPerBeat;
    if (d >= quarter)
        skip = false;
    d = std::floor(d + 0.5);
    // Distances beyond the 32-bit range are held to 2000000000, and a NaN lands there too because
    // the comparison fails.
    return d < 2.0e9 ? static_cast<std::int32_t>(std::max(d, 0.0)) : 2000000000;
}

float HalfSpeed::fadeSamples(float normalised) const noexcept
{
    const std::int32_t item = std::clamp(fadeMenu.normalisedToIndex(normalised), 0, 8);
    if (item == 0)
        return 0.005f * sampleRate;
    if (item == 1)
        return 0.02f * sampleRate;
    // Item 2 is 0.25 beat, item 6 is 0.25 x 16 = 4 beats ("1 Bar") and item 8 is 16 beats.
    return static_cast<float>(0.25 * std::ldexp(1.0, item - 2) * samplesPerBeat);
}

void HalfSpeed::updateBandGains() noexcept
{
    // Live input is added only on a side where the loop is cut. With that filter off the loop
    // still holds the range, and adding it would sound it twice.
    lowBand.target = hpf > 0.0f && !bandOnly ? 1.0f : 0.0f;
    highBand.target = lpf < 1.0f && !bandOnly ? 1.0f : 0.0f;
}

void HalfSpeed::applyParameter(std::int64_t index, float value)
{
    const float v = StepMath::unitValue(value);
    // Turns Hz into a share of the Nyquist frequency, the unit passed to design: 1000 Hz at 48 kHz
    // is about 0.042.
    const float nyquistShare = 2.0f * invSampleRate;
    switch (index)
    {
    case On:
    {
        const bool wanted = v > 0.5f;
        // A real switch starts a fade from the present level. Repeating the same state while
        // nothing fades sets the level at once, and during a fade it only picks up the current
        // rate.
        if (wanted != on)
            fadeRate = wanted ? fadeInRate : fadeOutRate;
        else if (fadeRate == 0.0f)
            fadeLevel = wanted ? 1.0f : 0.0f;
        else
            fadeRate = wanted ? fadeInRate : fadeOutRate;
        on = wanted;
        break;
    }
    case LoopLength:
    {
        loopBeats = loopMenuBeats[std::clamp(loopMenu.normalisedToIndex(v), 0, 14)];
        const double loopSamples = loopBeats * samplesPerBeat;
        // The slowest crossfade allowed: it must end within half a loop, well before the next
        // boundary needs the second read again.
        halfLoopRate = loopSamples > 0.0 ? static_cast<float>(1.0 / (0.5 * loopSamples)) : 1.0f;
        // The slowed loop may still be sounding a loop after the input fell silent.
        tailLength = static_cast<std::int64_t>(std::min(loopSamples, static_cast<double>(length))) +
                     static_cast<std::int64_t>(0.2f * sampleRate);
        break;
    }
    case Mode: readStep = readSteps[std::clamp(halfSpeedMenu.normalisedToIndex(v), 0, 2)]; break;
    case FadeInTime:
    {
        const float t = fadeSamples(v);
        // A fade shorter than one sample gets rate 1, which completes it in a single step.
        fadeInRate = t >= 1.0f ? 1.0f / t : 1.0f;
        break;
    }
    case FadeOutTime:
    {
        const float t = fadeSamples(v);
        fadeOutRate = t >= 1.0f ? -1.0f / t : -1.0f;
        break;
    }
    case Smooth:
    {
        const float samples = smoothType.normalisedToValue(v) * 0.001f * sampleRate;
        loopFadeRate = samples >= 1.0f ? 1.0f / samples : 1.0f;
        break;
    }
    case HPF:
    {
        hpf = v;
        const float f = hpType.normalisedToValue(v) * nyquistShare;
        // Loop and live input share the corner frequency with opposite filter kinds, so the live
        // part takes over where the slowed one is cut.
        loopHighPass.design(EQBand::Highpass, v > 0.0f, f, 1.414f, 0.0f);
        inputLowPass.design(EQBand::Lowpass, v > 0.0f, f, 1.414f, 0.0f);
        updateBandGains();
        break;
    }
    case LPF:
    {
        lpf = v;
        const float f = lpType.normalisedToValue(v) * nyquistShare;
        loopLowPass.design(EQBand::Lowpass, v < 1.0f, f, 1.414f, 0.0f);
        inputHighPass.design(EQBand::Highpass, v < 1.0f, f, 1.414f, 0.0f);
        updateBandGains();
        break;
    }
    case Band:
        bandOnly = v >= 0.5f;
        updateBandGains();
        break;
    case Mix:
        // v = 0.5 gives wet 0.375 and dry 0.75; v = 1 gives wet 0.5 and dry 0.
        wet.target = v - 0.5f * v * v;
        dry.target = 1.0f - v * v;
        break;
    default: break;
    }
}

void HalfSpeed::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo != nullptr && "setStreamInfo must run before process");
    if (!updateSilenceTail(flags, numSamples))
    {
        for (BlockGlide* g : {&wet, &dry, &lowBand, &highBand})
            g->settle();
        // Nothing was recorded while at rest: the playback starts again from the live
        // input as soon as sound returns, instead of replaying the silence.
        stopped = true;
        return;
    }
    if (length == 0)
    {
        io.passDry();
        return;
    }
    // No piece may exceed bufferFrames, the size of the block buffers. first is passed on so that
    // each piece computes its own song position.
    forEachPiece(numSamples, bufferFrames, [&](std::int64_t first, std::int32_t count) {
        processPiece(io.in(0) + first, io.in(1) + first, io.out(0) + first, io.out(1) + first, count,
                     static_cast<std::int32_t>(first));
    });
}

void HalfSpeed::processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                             std::int32_t firstSample) noexcept
{
    assert(n <= bufferFrames);
    const float s = smoothingStep;
    for (BlockGlide* g : {&wet, &dry, &lowBand, &highBand})
        g->startBlock(s);

    // A restart waiting for the end of a crossfade, or a transport start at the top of
    // the song, restarts at once.
    std::int32_t c = 0;
    if (!stopped && !(transportRestart && songBeats(firstSample) < 0.01))
        c = timeToBoundary(firstSample);
    // The count is renewed from the song position for each piece, except when it runs out inside
    // this piece while the position already points to a later boundary: the due restart is then
    // kept.
    if (c < n || countdown > n)
        countdown = c;
    // Dropped even if the song is not at its top: after a jump elsewhere the renewed countdown is
    // enough.
    transportRestart = false;

    const float memoryEnd = static_cast<float>(length);
    // The play state lives in registers for the piece: the stores to the ring and the
    // buffers would otherwise send it through memory every sample.
    const float step = readStep;
    float* const ringL = ring[0].get();
    float* const ringR = ring[1].get();
    float* const loopL = loopOut[0];
    float* const loopR = loopOut[1];
    std::int32_t w = writeIndex;
    float newAt = newOffset;
    float oldAt = oldOffset;
    float fade = crossfade;
    float fadeStep = crossfadeRate;
    std::int32_t toBoundary = countdown;
    // Both channels' reads share the index and the fraction.
    const auto readFrame = [&](float offsetSamples, float& left, float& right) noexcept {
        // The write index moves down, so older samples lie at higher indices.
        const auto whole = static_cast<std::int32_t>(offsetSamples);
        const float fraction = offsetSamples - static_cast<float>(whole);
        std::int32_t i0 = w + whole;
        // One subtraction is enough, as w is at most length and the lag is below it. With length
        // 10, w 8 and a lag of 5, 13 becomes slot 2.
        if (i0 > length)
            i0 -= length + 1;
        left = spanRead(ringL + i0, fraction, step);
        right = spanRead(ringR + i0, fraction, step);
    };
    for (std::int32_t i = 0; i < n; ++i)
    {
        // A NaN or infinity stored here would be replayed later and could stay in the filters'
        // states.
        const float xL = finiteOrZero(inL[i]);
        const float xR = finiteOrZero(inR[i]);
        w = w == 0 ? length : w - 1;
        inputAbove[0][i] = xL;
        inputAbove[1][i] = xR;
        inputBelow[0][i] = xL;
        inputBelow[1][i] = xR;
        ringL[w] = xL;
        ringR[w] = xR;
        // The first two slots are mirrored behind the ring's end, so a read that starts at the
        // last slot can run on without wrapping.
        if (w < 2)
        {
            ringL[length + 1 + w] = xL;
            ringR[length + 1 + w] = xR;
        }

        if (newAt < memoryEnd)
        {
            if (fadeStep != 0.0f)
            {
                fade += fadeStep;
                if (fade >= 1.0f)
                {
                    fade = 1.0f;
                    fadeStep = 0.0f;
                }
            }
            float vL = 0.0f;
            float vR = 0.0f;
            readFrame(newAt, vL, vR);
            if (fade < 1.0f)
            {
                float oL = 0.0f;
                float oR = 0.0f;
                // An old read that has left the memory adds silence while the crossfade finishes.
                if (oldAt < memoryEnd)
                    readFrame(oldAt, oL, oR);
                vL = vL * fade + oL * (1.0f - fade);
                vR = vR * fade + oR * (1.0f - fade);
            }
            loopL[i] = vL;
            loopR[i] = vR;
        }
        else
        {
            // The read has reached the end of the memory: silence, and a restart now.
            loopL[i] = loopR[i] = 0.0f;
            toBoundary = 0;
        }
        // The write moves one sample and the lag grows by step, so the read advances 1 - step: at
        // 0.5, 1000 output samples use 500 input samples.
        newAt += step;
        oldAt += step;

        if (toBoundary <= 1)
        {
            if (fadeStep != 0.0f)
            {
                // Only two reads exist, so a restart must wait for the running crossfade.
                // toBoundary stays at 1 or below, which repeats the attempt on the next sample,
                // and stopped carries the wait into the next piece.
                stopped = true;
            }
            else
            {
                fade = 0.0f;
                // The faster rate wins. At 48 kHz and 120 BPM a 200 ms crossfade is 9600 samples,
                // but a "1/16" loop of 6000 limits it to 3000.
                fadeStep = std::max(halfLoopRate, loopFadeRate);
                // The lag must be handed to the old read before it is cleared, or the crossfade
                // would have nothing to fade from.
                oldAt = newAt;
                newAt = 0.0f;
                skip = true;
                stopped = false;
                toBoundary = timeToBoundary(firstSample + i);
            }
        }
        else
        {
            --toBoundary;
        }
    }
    writeIndex = w;
    newOffset = newAt;
    oldOffset = oldAt;
    crossfade = fade;
    crossfadeRate = fadeStep;
    countdown = toBoundary;

    loopHighPass.processStereo(loopOut[0], loopOut[1], n);
    loopLowPass.processStereo(loopOut[0], loopOut[1], n);
    inputHighPass.processStereo(inputAbove[0], inputAbove[1], n);
    inputLowPass.processStereo(inputBelow[0], inputBelow[1], n);

    BlockGlide wetNow = wet;
    BlockGlide dryNow = dry;
    BlockGlide lowNow = lowBand;
    BlockGlide highNow = highBand;
    float level = fadeLevel;
    float levelStep = fadeRate;
    for (std::int32_t i = 0; i < n; ++i)
    {
        level += levelStep;
        if (level >= 1.0f)
        {
            level = 1.0f;
            levelStep = 0.0f;
        }
        else if (level <= 0.0f)
        {
            level = 0.0f;
            levelStep = 0.0f;
        }
        // Both inputs are read before either output is written, so input and output may share
        // buffers.
        const float x[2] = {inL[i], inR[i]};
        float* out[2] = {outL, outR};
        for (int ch = 0; ch < 2; ++ch)
        {
            const float effect =
                (loopOut[ch][i] + lowNow.value * inputBelow[ch][i] + highNow.value * inputAbove[ch][i]) * wetNow.value +
                dryNow.value * x[ch];
            out[ch][i] = x[ch] * (1.0f - level) + effect * level;
        }
        // Advanced once per frame, after both channels, so left and right get the same gains.
        for (BlockGlide* g : {&wetNow, &dryNow, &lowNow, &highNow})
            g->advance();
    }
    wet = wetNow;
    dry = dryNow;
    lowBand = lowNow;
    highBand = highNow;
    fadeLevel = level;
    fadeRate = levelStep;
}

} // namespace Fenn::Q7M
