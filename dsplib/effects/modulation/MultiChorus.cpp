/*
 * Delays the part of the input above a low cut through moving taps and mixes them back in as a
 * chorus. Parameter changes mostly set targets; process glides towards them and takes up a new
 * voice count or wave at the start of a block. At a fixed interval controlUpdate advances the LFO
 * and has planTargets turn it into tap delays, which readVoice then approaches sample by sample.
 * setStreamInfo has to run before process, since it sizes the lines and the rate-dependent values.
 * The countdown carries over between blocks, so control ticks keep their spacing whatever the
 * block size.
 */
#include "dsplib/effects/modulation/MultiChorus.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/ModulationSilence.h"
#include "dspblocks/delay/PairedLinearReads.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeLfoRate rateType("Hz", 0.01f, 10.0f);
const kxParameterTypeSquared millisecondsType("%.2f", "ms", 0.0f, 24.0f);
using EffectParameterTypes::percentType;
const kxParameterInterpolated<kxParameterTypeExp> interpolatedLowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeString voicesType("3|4|6", -1);
const kxParameterTypeString waveType("Triangle|Sine", -1);

const kxParameterInfo multiChorusParameters[MultiChorus::NumParameters] = {
    {"Rate", "Rate", &rateType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &millisecondsType, nullptr, 1, 0, 0.5f, 0},
    {"PreDelay", "Delay", &millisecondsType, nullptr, 2, 0, 0.5f, 0},
    {"Width", "Width", &percentType, nullptr, 3, 0, 1.0f, 0},
    {"LowCut", "Low Cut", &interpolatedLowCutType, nullptr, 4, 0, 0.0f, 0},
    {"Mode", "Voices", &voicesType, nullptr, 5, 0, 0.5f, 0},
    {"LfoWave", "LFO Wave", &waveType, nullptr, 6, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 7, 0, 0.5f, 0},
};

enum VoiceCount : std::int32_t
{
    ThreeVoices = 0,
    FourVoices = 1,
    SixVoices = 2
};

// Depth trims that keep the sine voices from lining up.
constexpr float k1 = 20.0f / 23.0f;
constexpr float k2 = 19.0f / 23.0f;
constexpr float k3 = 17.0f / 23.0f;

// Above 1: a first-order treble lift that makes up for the paired reads.
constexpr float liftCoefficient = 1.45f;

// The shortest base delay keeps every voice at least a sample behind the one being written.
constexpr float minimumPreDelay = 1.01f;

// Takes off whole cycles of 2, so 1.3 becomes -0.7 while 1 stays as it is. It wraps downwards
// only: the caller must pass a value above -1.
float reducePhase(float p) noexcept
{
    while (p > 1.0f)
        p -= 2.0f;
    return p;
}

} // namespace

MultiChorus::MultiChorus(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(multiChorusParameters, NumParameters, NumParameters);
}

MultiChorus::~MultiChorus() = default;

bool MultiChorus::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // Places 0 to a make the ring; four guard places follow.
    const std::int32_t a = DelayLineBuffer::samplesIn(lineSeconds, sampleRate);
    lines.prepare(a + 1);
    // The minimum keeps the starting place inside the ring of a + 1 places when the sample rate is
    // so low that a is below 100.
    for (Voice& voice : voices)
        voice.restart(std::min(100, a), -1.0f);
    phase = 0.0f;
    countdown = 1;
    lowLeft1 = lowLeft2 = lowRight1 = lowRight2 = 0.0f;
    liftLeft = liftRight = 0.0f;
    // The lines fill from silence: the wet signal fades in.
    fade.current = 0.0f;
    fade.target = 1.0f;

    // Targets are worked out for the new sample rate first. The copies and jumps below then start
    // on them, so nothing glides in from values that belong to the old rate.
    reapplyParameters(NumParameters);
    voiceCount = voiceCountTarget;
    sine = sineTarget;
    depth = depthTarget;
    preDelay = preDelayTarget;
    lowCut = lowCutTarget;
    width.jump();
    mix.jump();
    changed = true;
    return true;
}

void MultiChorus::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Rate:
        // Two units per cycle, one tick per 32 samples.
        increment = Lines::phaseIncrement(rateType.normalisedToValue(x), invSampleRate, controlPeriod);
        // The new rate acts from the next control tick without a glide, so changed stays as it is.
        return;
    case Depth: depthTarget = Lines::millisecondsToSamples(millisecondsType.normalisedToValue(x), sampleRate); break;
    case PreDelay:
        preDelayTarget =
            std::max(minimumPreDelay, Lines::millisecondsToSamples(millisecondsType.normalisedToValue(x), sampleRate));
        break;
    case Width:
        width.target = 0.5f - 0.5f * x;
        // The wet gain in the Mix case depends on Width, so Mix is set again at its present value.
        setParameter(Mix, getParameter(Mix));
        break;
    case LowCut:
    {
        // Doubling turns the type's 20..1000 Hz into 40..2000 Hz. The lowest hundredth of the
        // range drops to 5 Hz, which sends nearly the whole input to the voices.
        const float cutoff = x < 0.01f ? 5.0f : 2.0f * interpolatedLowCutType.normalisedToValue(x);
        lowCutTarget = onePoleCoefficient(cutoff * invSampleRate);
        break;
    }
    case Mode:
    {
        voiceCountTarget = std::clamp(voicesType.normalisedToIndex(x), 0, 2);
        static constexpr float triangleSpacing[3] = {0.5f, 1.0f, 1.0f};
        static constexpr float sineSpacing[3] = {1.0f / 3.0f, 0.4f, 2.0f / 7.0f};
        // The spacing depends on both voice count and wave, which is why the LfoWave case sets
        // Mode again.
        spacing = (sineTarget ? sineSpacing : triangleSpacing)[voiceCountTarget];
        fourthWeight = voiceCountTarget == ThreeVoices ? 0.5f : 1.0f;
        break;
    }
    case LfoWave:
        sineTarget = waveType.normalisedToIndex(x) != 0;
        setParameter(Mode, getParameter(Mode));
        break;
    case Mix:
    {
        // q bends the crossfade to nearly equal power: at x = 0.5 it is 0.207, so dry and wet both
        // get 0.707 before the wet scaling. At x = 0 and x = 1 it vanishes, leaving pure dry or
        // pure wet.
        const float q = 0.8284f * (x - x * x);
        mix.set(1.0f - x + q, (1.0f - 0.293f * getParameter(Width)) * 0.33f * (x + q));
        break;
    }
    default: return;
    }
    changed = true;
}

// Turns three LFO shapes in 0..1 into six delays in samples. Voices mostly work in pairs, one on t
// and the other on 1 - t, so one lengthens while its partner shortens. It reads the glided depth
// and preDelay, so controlUpdate moves those first.
void MultiChorus::planTargets(float t1, float t2, float t3) noexcept
{
    const float d = depth;
    const float p = preDelay;
    Voice* v = voices;
    if (cascade())
    {
        const float e = 0.005f * sampleRate;
        v[0].target = d * t1 + p;
        v[1].target = d * (1.0f - t1) + p + e;
        // The extra sample is needed because half of the smallest pre-delay, 0.505, would put the
        // tap less than one sample behind the write place.
        v[2].target = d * t2 + 0.5f * p + 1.0f;
        v[3].target = d * (1.0f - t2) + 0.5f * p + e;
        v[4].target = 0.5f * d * t3 + e;
        v[5].target = 0.5f * d * (1.0f - t3) + e;
        return;
    }
    const float a1 = sine && voiceCount == FourVoices ? k1 * d : d;
    const float a2 = sine && voiceCount == SixVoices ? k2 * d : d;
    // With four triangle voices the spacing is 1, so t2 equals 1 - t1 and voices 2 and 3 repeat
    // the sweeps of voices 1 and 0. Their separate base o is what can set them apart.
    const float o = !sine && voiceCount == FourVoices ? 0.5f * p + 0.005f * sampleRate : p;
    v[0].target = a1 * t1 + p;
    v[1].target = voiceCount == ThreeVoices ? a1 * t3 + p : a1 * (1.0f - t1) + p;
    v[2].target = a2 * t2 + o;
    v[3].target = voiceCount == ThreeVoices ? v[2].target : a2 * (1.0f - t2) + o;
    v[4].target = k3 * d * t3 + p;
    v[5].target = k3 * d * (1.0f - t3) + p;
}

void MultiChorus::controlUpdate() noexcept
{
    // The cap at 1 stops a large step from overshooting the target.
    const float glide = std::min(1.0f, static_cast<float>(controlPeriod) * smoothingStep);
    depth += (depthTarget - depth) * glide;
    preDelay += (preDelayTarget - preDelay) * glide;
    lowCut += (lowCutTarget - lowCut) * glide;

    phase = reducePhase(phase + increment);
    auto shapeAt = [this](float u) {
        // Folding the phase gives a triangle in 0..1. The sine is approximated by a cubic with
        // flat ends: g = 0.25 gives 0.156, and 0, 0.5 and 1 map to themselves.
        const float g = std::abs(reducePhase(u));
        return sine ? g * g * (3.0f - 2.0f * g) : g;
    };
    planTargets(shapeAt(phase), shapeAt(phase + spacing), shapeAt(phase + 2.0f * spacing));

    for (Voice& voice : voices)
    {
        // Over the next 32 samples each voice slides to its target, never lengthening
        // its delay by more than a sample per sample.
        std::int32_t d = voice.readIndex - lines.writeIndex();
        if (d <= 0)
            d += lines.length();
        // The write place moves down one per sample, so an increment of -1 holds the delay. Going
        // from 100 to 116 samples gives 16 / 32 - 1 = -0.5: the tap falls back half a sample per
        // sample and arrives after 32.
        voice.increment =
            std::min(0.0f, (voice.target - voice.fraction - static_cast<float>(d)) / controlPeriod - 1.0f);
        // The longest plan is 24 ms depth, 24 ms pre-delay and 5 ms extra, 53 ms in a 55 ms line.
        // Raising a range or an offset means raising lineSeconds too.
        assert(voice.target >= 1.0f && voice.target + 2.0f < static_cast<float>(lines.length()));
    }
}

// Moves the tap before reading it, so a voice must be read exactly once per sample to keep its
// place relative to the write place.
float MultiChorus::readVoice(Voice& voice, const float* line) noexcept
{
    voice.step(lines.length());
    return pairedLinearReads(line + voice.readIndex, voice.fraction);
}

void MultiChorus::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                          std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, changed))
    {
        // The LFO keeps time while the effect rests.
        phase = reducePhase(std::fmod(phase + static_cast<float>(numSamples) * increment / controlPeriod, 2.0f));
        return;
    }
    if (lines.length() <= 1)
    {
        // A ring of one place: no line at this rate.
        io.passDry();
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();

    if (voiceCountTarget != voiceCount || sineTarget != sine)
    {
        // The voices move to new places: the wet signal fades in again.
        voiceCount = voiceCountTarget;
        sine = sineTarget;
        mix.wet.current = 0.0f;
        // Without this flag a settled effect would skip startBlock and advance, and the wet gain
        // would stay at 0.
        changed = true;
    }
    bool smoothing = false;
    if (changed)
    {
        const float s = smoothingStep;
        // The results are joined with |= rather than ||, so all three smoothers start their block
        // even when an earlier one is still moving.
        smoothing = fade.startBlock(s);
        smoothing |= width.startBlock(s);
        smoothing |= mix.startBlock(s);
        changed = smoothing;
    }

    float* a = lines.data(0);
    float* b = lines.data(1);
    const bool cascading = cascade();
    const bool sixVoices = voiceCount == SixVoices;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (smoothing)
        {
            fade.advance();
            width.advance();
            mix.advance();
        }
        if (--countdown <= 0)
        {
            countdown = controlPeriod;
            controlUpdate();
        }

        // A critically damped two-pole split: h the high part, lowX2 the low part.
        const float l = inL[i];
        const float r = inR[i];
        // The filter feeds back on itself, so a NaN or infinity let in here would stay in its
        // states. The tiny constant keeps them from decaying into slow denormal numbers.
        const float hL = finiteOrZero(l) - 2.0f * lowLeft1 - lowLeft2 + 1e-8f;
        lowLeft1 += lowCut * hL;
        lowLeft2 += lowCut * lowLeft1;
        const float hR = finiteOrZero(r) - 2.0f * lowRight1 - lowRight2 + 1e-8f;
        lowRight1 += lowCut * hR;
        lowRight2 += lowCut * lowRight1;

        const float g = fade.current;
        float leftSum = 0.0f;
        float rightSum = 0.0f;
        if (cascading)
        {
            // The order matters: line a is written before voices 4 and 5 read it, and their output
            // goes into line b before the other four voices read that.
            a[lines.writeIndex()] = 0.5f * g * (hL + hR);
            const float v5 = readVoice(voices[4], a);
            const float v6 = readVoice(voices[5], a);
            b[lines.writeIndex()] = 0.3535f * g * (hL + hR + v5 + v6);
            leftSum = readVoice(voices[0], b) + readVoice(voices[2], b);
            rightSum = readVoice(voices[1], b) + readVoice(voices[3], b);
        }
        else
        {
            a[lines.writeIndex()] = g * hL;
            b[lines.writeIndex()] = g * hR;
            leftSum = readVoice(voices[0], a) + readVoice(voices[2], a);
            rightSum = readVoice(voices[1], b) + fourthWeight * readVoice(voices[3], b);
            // These two are read even when they are not heard, so that they keep step with the
            // write place and are in position when six voices are chosen.
            const float v5 = readVoice(voices[4], a);
            const float v6 = readVoice(voices[5], b);
            if (sixVoices)
            {
                leftSum += v5;
                rightSum += v6;
            }
        }

        // With a coefficient of 1.45 a step from 0 to 1 gives 1.45, 0.80, 1.09 and settles at 1:
        // low frequencies keep their level while high ones rise. The coefficient must stay below 2
        // or the filter diverges.
        liftLeft += ((leftSum + 1e-8f) - liftLeft) * liftCoefficient;
        liftRight += ((rightSum + 1e-8f) - liftRight) * liftCoefficient;
        // At a width value of 0.5 half the difference moves across and both sides become (L + R) /
        // 2; at 0 they stay apart.
        const float spread = (liftLeft - liftRight) * width.current;
        // The low part passes unscaled.
        outL[i] = mix(l - lowLeft2, liftLeft - spread) + lowLeft2;
        // The dry input here is the signal less its low part, not hR. With Mix at 0 the low part
        // cancels and the input comes back, apart from rounding.
        outR[i] = mix(r - lowRight2, liftRight + spread) + lowRight2;

        // Guard copies let the paired reads run past the end without a wrap test.
        lines.stepWrite();
    }
}

} // namespace Fenn::Q7M
