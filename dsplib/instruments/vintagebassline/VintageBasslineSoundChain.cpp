// The VintageBassline's sound chain: attack, glide and pitch envelope, the impulse-train
// oscillator, the sines, the boost peak, the pre-filter clip, the low-pass, the amplitude,
// the drive, the level and the DC blocker, sample by sample; and the silent state, which
// gives the voice claim back and fades the last sample out.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "dspblocks/filters/SectionDesign.h"
#include "dspblocks/oscillators/BandLimitedImpulseTable.h"
#include "dsplib/instruments/vintagebassline/VintageBassline.h"

namespace Fenn::Q7M {

namespace {

constexpr float vintageBasslineSoundChainTwoPi = 6.2831853f;

/** One sine-like period over -1..1. */
inline float sineOf(float s) noexcept
{
    const float s2 = s * s;
    return s * (1.0f - 1.5f * s2 + 0.5f * s2 * s2);
}

/** A phase of -1..1 moved by step, wrapped back by 2 above 1. */
inline float advanceSinePhase(float phase, float step) noexcept
{
    phase += step;
    return phase > 1.0f ? phase - 2.0f : phase;
}

} // namespace

void VintageBassline::addImpulse(SampleHistory16& ring, float position, float height) noexcept
{
    // The event lies position / 64 of a sample back; 64 itself is position 0 of the next
    // tap (and the table's closing 0 for the last), which a phase landing exactly on 0
    // in the previous sample gives. A glide or a late wrap may reach past it: held there.
    const float p = std::clamp(position, 0.0f, 64.0f);
    const auto k = static_cast<std::int32_t>(p);
    const float f = p - static_cast<float>(k);
    const float* table = bandLimitedImpulseTable.data();
    for (std::int32_t j = 0; j < bandLimitedImpulseTaps; ++j)
    {
        const std::int32_t at = k + bandLimitedImpulsePhases * j;
        float value = table[at];
        if (f != 0.0f)
            value += (table[at + 1] - value) * f;
        float& slot = ring.samples[(ring.index + j) & (SampleHistory16::size - 1)];
        slot += height * value;
    }
}

float VintageBassline::readRing(SampleHistory16& ring) noexcept
{
    float& slot = ring.samples[ring.index];
    const float r = slot;
    slot = 0.0f;
    ring.index = (ring.index + 1) & (SampleHistory16::size - 1);
    return r;
}

void VintageBassline::newBoostTargets(float frequency, float gainDb) noexcept
{
    // A peaking equaliser of Q 5 (the audio-EQ cookbook's form).
    const float w0 = vintageBasslineSoundChainTwoPi * frequency * invSampleRate;
    const float alpha = std::sin(w0) / (2.0f * 5.0f);
    const float a = std::sqrt(std::pow(10.0f, gainDb * 0.05f));
    const auto c = Tamber::Dsp::cookbookPeak(std::cos(w0), alpha, a).normalised();
    boostTarget[B0] = c.b0;
    boostTarget[B1] = c.b1;
    boostTarget[A1] = c.a1;
    boostTarget[B2] = c.b2;
    boostTarget[A2] = c.a2;
}

std::int64_t VintageBassline::renderSilence(float* left, float* right, std::int64_t frames,
                                            std::uint64_t* flags) noexcept
{
    // A note waiting for its sample keeps the claim its note-on took.
    if (noteCountdown <= 0)
        tellVoiceEnded();
    levelCurrent = levelGain * volume * ampVelocity;
    driveCurrent = driveGain;
    noteStack.clear();
    bool started = false;
    bool tailAdded = false;
    const float fade = 1.0f - 0.2f * (1.0f - releaseCoefficient);
    std::int64_t i = 0;
    while (i < frames)
    {
        if (tail != 0.0f)
        {
            tail *= fade;
            left[i] += tail;
            right[i] += tail;
            tailAdded = true;
        }
        ++i;
        if (noteCountdown > 0 && --noteCountdown == 0)
        {
            startWaitingNote();
            started = true;
            break;
        }
    }
    if (std::fabs(tail) < 1e-8f)
        tail = 0.0f;
    if (tailAdded && flags)
        *flags &= ~kxProcessOutputSilent;
    return started ? i : -1;
}

// The sound chain's steps, inlined: one call each per sample.
__attribute__((always_inline)) inline void VintageBassline::advanceSmoothersAndAttack(float s) noexcept
{
    smoothedKneeGain += (kneeGain - smoothedKneeGain) * s;
    smoothedMakeupGain += (makeupGain - smoothedMakeupGain) * s;
    driveClip.gain = smoothedKneeGain;

    attackLevel += attackStep;
    if ((attackStep > 0.0f && attackLevel > 1.0f) || (attackStep < 0.0f && attackLevel < 1.0f))
    {
        attackStep = 0.0f;
        attackLevel = 1.0f;
    }
}

__attribute__((always_inline)) inline float VintageBassline::advancePitch() noexcept
{
    glidedFrequency += (targetFrequency - glidedFrequency) * glideCoefficient;
    const float C = std::min(maxIncrement, (1.0f + pitchEnvelope) * bendRatio * glidedFrequency);
    phaseIncrement = C;
    pitchEnvelope *= pitchEnvelopeDecay;

    phaseA -= C;
    phaseB -= 1.5f * C;
    sinePhase = advanceSinePhase(sinePhase, 2.0f * C);
    fifthSinePhase = advanceSinePhase(fifthSinePhase, 3.0f * C);
    subSinePhase = advanceSinePhase(subSinePhase, C);
    return C;
}

__attribute__((always_inline)) inline void VintageBassline::addEdges(float C) noexcept
{
    const float toPosition = C > 0.0f ? 64.0f / C : 0.0f;
    // 5. Fundamental: the mid-cycle edge, else the wrap.
    if (!edgeA && phaseA <= thresholdA)
    {
        addImpulse(impulseRingA, (thresholdA - phaseA) * toPosition, waveShape - 1.0f);
        edgeA = true;
    }
    else if (phaseA < 0.0f)
    {
        const float step = 1.0f + subState;
        addImpulse(impulseRingA, -phaseA * toPosition, step);
        lastWrapStep = step;
        ++wrapCount;
        // The sub-octave: wrap steps alternate 1 + sub and 1 - sub after a first of 1.
        subState = subState > 0.0f ? -subState : subLevel;
        phaseA += 1.0f;
        if (waveShape != 1.0f)
            edgeA = false;
        thresholdA = waveShape < 1.0f ? 0.5f - 0.1f * waveShape * waveShape : 0.5f;
    }

    // 6. The fifth.
    if (!edgeB && phaseB <= thresholdB)
    {
        addImpulse(impulseRingB, (thresholdB - phaseB) * toPosition / 1.5f, waveShape - 1.0f);
        edgeB = true;
    }
    else if (phaseB < 0.0f)
    {
        addImpulse(impulseRingB, -phaseB * toPosition / 1.5f, 1.0f);
        phaseB += 1.0f;
        if (waveShape != 1.0f)
            edgeB = false;
        thresholdB = waveShape < 1.0f ? 0.5f - 0.1f * waveShape * waveShape : 0.5f;
    }
}

__attribute__((always_inline)) inline float VintageBassline::oscillatorSample(float C) noexcept
{
    // 7, 8. The rings into the leaky integrator.
    const float rA = readRing(impulseRingA);
    const float rB = readRing(impulseRingB);
    const float d = (rA - waveShape * C) + (rB - 1.5f * waveShape * C) * fifthLevel;
    integrator = integrator * (1.0f - highPassCoefficient) + d;

    // 9. Sines.
    float x = integrator;
    if (sineMix > 0.0f)
    {
        x = integrator * squareGain + sineMix * sineOf(sinePhase);
        if (subLevel + fifthLevel > 0.0f)
            x += sineMix * (sineOf(fifthSinePhase) * fifthLevel + sineOf(subSinePhase) * subLevel);
    }
    return x;
}

__attribute__((always_inline)) inline float VintageBassline::boostSample(float x, float C, float sampleRate,
                                                                         float highestBoost) noexcept
{
    // 10, 11. Boost envelopes and coefficients (new targets every 8 samples).
    boostFrequencyEnvelope += (boostMultiplier - boostFrequencyEnvelope) * filterDecayCoefficient;
    const float boostFrequency = std::min(highestBoost, C * boostFrequencyEnvelope * sampleRate);
    boostGainEnvelope += (boostGainTarget - boostGainEnvelope) * filterDecayCoefficient;
    if (boostRampEnabled && boostRampCounter != boostRampSamples)
    {
        for (std::int32_t k = 0; k < NumCoefficients; ++k)
            boostCurrent[k] += boostStep[k];
        ++boostRampCounter;
    }
    else
    {
        newBoostTargets(boostFrequency, boostGainEnvelope);
        if (boostRampEnabled)
        {
            for (std::int32_t k = 0; k < NumCoefficients; ++k)
            {
                boostStep[k] = (boostTarget[k] - boostCurrent[k]) / boostRampLength;
                boostCurrent[k] += boostStep[k];
            }
            boostRampCounter = 1;
        }
        else
        {
            for (std::int32_t k = 0; k < NumCoefficients; ++k)
            {
                boostCurrent[k] = boostTarget[k];
                boostStep[k] = 0.0f;
            }
            boostRampCounter = boostRampSamples;
        }
    }
    boostRampEnabled = true;

    // 12. Boost biquad (direct form II).
    const float w = x - boostCurrent[A1] * boostState1 - boostCurrent[A2] * boostState2;
    const float y = boostCurrent[B0] * w + boostCurrent[B1] * boostState1 + boostCurrent[B2] * boostState2;
    boostState2 = boostState1;
    boostState1 = w;
    return y;
}

__attribute__((always_inline)) inline float VintageBassline::lowpassSample(float y, float s) noexcept
{
    // 13. Pre-filter clip.
    const float in = preClip.clipTwoPoint(y, preClipMemory);

    // 14. Low-pass.
    smoothedModWheel += (modWheel - smoothedModWheel) * s;
    cutoffEnvelope += (cutoffBase - cutoffEnvelope) * filterDecayCoefficient;
    const float ratioTarget = cutoffPeak != 0.0f ? (1.0f + envelopeDepth) * cutoffCoefficient / cutoffPeak : 0.0f;
    cutoffRatio += (ratioTarget - cutoffRatio) * s;
    const float g = std::min((1.0f + smoothedModWheel) * cutoffRatio * cutoffEnvelope, 1.95f - 0.8f * damping);
    const float u = in + filterPreviousInput;
    filterState1 += g * ((u - filterState1) * damping + u - filterState2);
    filterState2 += g * filterState1;
    filterPreviousInput = in;
    filterOutput += (filterState2 - filterOutput) * (g < 0.5f ? 2.0f * g : 1.0f);
    return filterOutput;
}

__attribute__((always_inline)) inline float VintageBassline::amplifyAndDrive(float filtered) noexcept
{
    // 15. Amplitude.
    const float target = attackLevel * amplitude;
    const float coefficient = retriggerFlag && target > smoothedAmplitude ? fastCoefficient : amplitudeCoefficient;
    smoothedAmplitude = (smoothedAmplitude - target) * coefficient + target;
    const float a = filtered * smoothedAmplitude;
    amplitude *= decayFactor;
    decayFactor *= decayModulation;

    // 16. Drive.
    if (clipMode)
        return driveClip.clipTwoPoint(a, driveClipMemory) * smoothedMakeupGain;
    const float h = (overdriveMemory + a) * 0.5f;
    const float t = driveCurrent * h;
    // |bias + t| - |t - bias| is 2t held within +-2 bias.
    const float r =
        ((h + std::fabs(driveBias + t) - std::fabs(t - driveBias)) * 0.67f + driveClip.clip(a)) * 0.5f * 2.4f;
    overdriveMemory = a;
    return r;
}

void VintageBassline::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::uint64_t* flags,
                                   std::int64_t offset) noexcept
{
    if (!startStereoRender(outputs, frames, offset))
        return;

    const float s = smoothingCoefficient;
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    const float sampleRate = 1.0f / invSampleRate;
    // The boost peak stays below the Nyquist frequency at any rate.
    const float highestBoost = std::min(20000.0f, 0.49f * sampleRate);

    if (attackStep == 0.0f && amplitude + smoothedAmplitude < 0.01f)
    {
        // Below -40 dB a note ends with a quick fade.
        retriggerFlag = false;
        noteHeld = false;
        decayFactor = amplitudeCoefficient = quickCoefficient;
    }
    if (noteHeld)
        decayFactor = decayMultiplier;

    std::int64_t i = 0;
    if (attackStep == 0.0f && amplitude + smoothedAmplitude < 0.001f)
    {
        i = renderSilence(left, right, frames, flags);
        if (i < 0)
            return;
    }

    const float levelTarget = volume * levelGain * ampVelocity;
    float levelStep = (levelTarget - levelCurrent) * levelRamp;
    if (std::fabs(levelTarget - levelCurrent) < 1e-8f)
        levelStep = 0.0f;
    float driveStep = (driveGain - driveCurrent) * levelRamp;
    if (std::fabs(driveGain - driveCurrent) < 1e-8f)
        driveStep = 0.0f;

    for (; i < frames; ++i)
    {
        // 1, 2. Smoothers and attack; 3, 4. pitch and phases; 5 to 9. the oscillator.
        advanceSmoothersAndAttack(s);
        const float C = advancePitch();
        addEdges(C);
        const float x = oscillatorSample(C);

        // 10 to 16. The boost peak, the pre-filter clip, the low-pass, the amplitude and the drive.
        const float y = boostSample(x, C, sampleRate, highestBoost);
        const float r = amplifyAndDrive(lowpassSample(y, s));
        driveCurrent += driveStep;

        // 17. Level and DC blocker.
        const float o = r * levelCurrent + 1e-8f - dcState;
        dcState += highPassCoefficient * o;
        levelCurrent += levelStep;
        left[i] += o;
        right[i] += o;
        tail = o;

        // 18. A waiting note starts with the next sample.
        if (noteCountdown > 0 && --noteCountdown == 0)
            startWaitingNote();
    }
    if (flags)
        *flags &= ~kxProcessOutputSilent;
}

} // namespace Fenn::Q7M
