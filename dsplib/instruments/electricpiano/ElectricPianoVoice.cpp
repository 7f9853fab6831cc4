/*
 * Renders one struck key. startNote turns the settings, key and velocity into per-sample
 * coefficients and must run before render. Each render call waits out the start delay, refreshes
 * the decay, bend and level targets, then picks one of four renderSamples variants so that an
 * inactive bell or noise burst costs nothing in the loop. The loop reads the tine at two points a
 * quarter period apart, bends them through two pickup curves, high-passes and clips the blend, and
 * adds it to the buffers.
 */
#include "dsplib/instruments/electricpiano/ElectricPianoVoice.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

// ln 2 / 12, so exp(semitone * 12) is close to 2: one octave.
constexpr float semitone = 0.0577622f;
constexpr float silence = 1e-6f;
constexpr float highpassFraction = 0.01f;

/** One period of a phase in (-1, 1]: x - 1.5x^3 + 0.5x^5, a sine without a library call. */
inline float shape(float x) noexcept
{
    // The polynomial is 0 at -1, 0 and 1, so a wrapped phase makes no step; its peak is about
    // 0.328, near x = 0.5.
    const float x2 = x * x;
    return x + x * x2 * (0.5f * x2 - 1.5f);
}

inline float wrap(float x) noexcept
{
    // Takes off one period of 2 at most, which suffices while a step stays at or below 2.
    return x > 1.0f ? x - 2.0f : x;
}

} // namespace

float ElectricPianoVoice::tineDecay(const ElectricPianoSettings& s) const noexcept
{
    // F is the per-sample factor before key tracking: decay 1 loses 0.3 per second, decay 0 about
    // 73 per second. The loss 1 - F then grows up the keyboard: with full tracking, key 80 dies e
    // times faster than key 60.
    const float F = std::exp(-0.3f * std::exp(5.5f - 5.5f * s.decay) / s.sampleRate);
    return 1.0f - std::exp(0.05f * s.decayKeytrack * static_cast<float>(note - 60)) * (1.0f - F);
}

void ElectricPianoVoice::startNote(std::int32_t key, std::int32_t velocity, const ElectricPianoSettings& s,
                                   std::int32_t delay) noexcept
{
    const float sr = s.sampleRate;
    const auto n = static_cast<float>(key);
    pendingStart = false;
    startDelay = delay;
    note = key;
    // The clipper.
    drive = 20.0f * s.pickupClip + 0.1f;
    // Up to a drive of 4 this cancels the drive for quiet signals; beyond it they get louder, 2.5
    // times at drive 10.
    postGain = drive > 4.0f ? 0.25f : 1.0f / drive;
    gainTarget = gainSmoothed = 0.5f * s.channelVolume;
    bendTarget = bendSmoothed = s.bendFactor;
    phase = 0.5f;
    // A period spans 2 phase units, hence 880 rather than 440 for key 69.
    increment = std::exp(semitone * (n - 69.0f)) * 880.0f / sr;
    bellPhase = 0.0f;
    bellIncrement = std::exp(semitone * (s.bellKeyTune * (n - 69.0f) + s.bellTune)) * 880.0f / sr;

    // The bell's level across the keyboard.
    const float l = s.bellKeyScaling;
    // Positive scaling lowers the bell above key 24, negative scaling lowers it below key 70. Key
    // 60 at 0.5 gives m = 1 - 36 * 0.5 * 2 / 103, about 0.65, and squaring makes that 0.42.
    float m = 1.0f;
    if (l >= 0.0f)
        m = 1.0f + (n - 24.0f) * l * (key > 24 ? 2.0f : 0.5f) / -103.0f;
    else
        m = 1.0f + (70.0f - n) / 70.0f * l * (key < 70 ? 2.0f : 0.5f);
    m = std::max(m, 0.0f);
    const float r = m < 1.0f ? m * m : m;
    bellDry = s.bellDryLevel * r;
    bellPickup = s.bellPickupLevel * r;
    bellActive = bellDry > 0.01f || bellPickup > 0.01f;

    // Velocity 127 gives v = 1, velocity 64 about 0.41.
    const float y = 0.0048664f * static_cast<float>(velocity);
    const float v = y * (1.0f + y);
    const float u = s.attack * (1.0f - (1.0f - v) * s.attackVelocity);
    hardAttack = u >= 0.5f;
    if (hardAttack)
    {
        peakGain = 1.0f + 8.0f * (u - 0.5f);
        peakFactor = s.peakFactor;
    }
    else
    {
        // The soft ramp lasts up to 0.2 s; u = 0.25 gives x = 0.5 and 12.5 ms. The added 1 keeps
        // the divisor above 0.
        const float x = 2.0f * (0.5f - u);
        rampStep = 1.0f / (x * x * x * x * 0.2f * sr + 1.0f);
        rampGain = rampStep;
    }
    const float C = s.noiseAttack;
    noiseRampStep = 1.0f / (C * C * C * C * 0.1f * sr + 1.0f);
    noiseRamp = noiseRampStep;

    // E sets how far the tine swings into the pickup curves, and dividing by it takes that
    // loudness back out. Velocity must be at least 1: with full character, 0 would make E zero.
    const float E = s.velocityToCharacter * v + (1.0f - s.velocityToCharacter) * 0.5f;
    velocityLevel = (s.velocityToLevel * v + 1.0f - s.velocityToLevel) / E;
    gainTarget *= velocityLevel;
    gainSmoothed *= velocityLevel;
    amplitude = E * E;

    decayFactor = tineDecay(s);
    decayFollowsParameter = true;
    bellAmplitude = 1.0f;
    bellDecayFactor = s.bellDecayFactor;

    h0 = 0.07f * s.pickupHeight * s.pickupHeight;
    h1 = 0.7f * h0;
    const float I = 0.1f * s.pickupDistance * s.pickupDistance * s.pickupDistance + 0.002f;
    i0 = I * std::exp(0.15f * s.pickupKeytrack * (n - 48.0f));
    i1 = 0.25f * i0;
    w0 = s.pickupMix * i0 * (i0 > 0.08f ? 0.35f * i0 / 0.08f : 0.35f);
    w1 = (1.0f - s.pickupMix) * 0.2f * (i0 + 0.01f);
    // The high-pass states start at what the curves give for a resting tine, so the note begins
    // without a thump.
    s0 = -1.0f / (h0 * h0 + i0);
    s1 = 0.0f;

    noiseLevel = s.noiseLevel;
    noiseActive = noiseLevel > 0.01f;
    if (noiseActive)
    {
        // Capped at 1, since a larger one-pole coefficient would overshoot its input.
        noiseCutoff =
            std::min(1.0f, std::exp(3.3f * s.noiseFrequency + semitone * s.noiseKeytrack * (n - 69.0f)) * 880.0f / sr);
        noiseRandom = s.noiseRandom;
        noiseAmplitude = 1.0f;
        noiseDecayFactor = s.noiseDecayFactor;
        noiseA = noiseB = 0.0f;
        holdPhase = 0.0f;
        randomGain = randomUnipolar() * noiseRandom + 1.0f - noiseRandom;
        holdIncrement = 20.0f / sr;
    }
    smoothing = 1.0f / (0.005f * sr);
}

void ElectricPianoVoice::release(const ElectricPianoSettings& s) noexcept
{
    // Cleared so that render stops overwriting the release factor with tineDecay.
    decayFollowsParameter = false;
    decayFactor = s.releaseFactor;
}

template <bool Bell, bool Noise>
void ElectricPianoVoice::renderSamples(float* left, float* right, std::int32_t n,
                                       const ElectricPianoSettings& s) noexcept
{
    const float k = s.bellKeyTune;
    // The offset selects one of the four interleaved streams, which the loop reads at every fourth
    // value.
    const float* streamA = s.noiseA + s.streamIndex;
    const float* streamB = s.noiseB + s.streamIndex;
    float outLeft = outputLeft;
    float outRight = outputRight;
    for (std::int32_t i = 0; i < n; ++i)
    {
        bendSmoothed += (bendTarget - bendSmoothed) * smoothing;
        gainSmoothed += (gainTarget - gainSmoothed) * smoothing;
        float bell = 0.0f;
        if constexpr (Bell)
        {
            bellPhase = wrap(bellPhase + (1.0f - k + k * bendSmoothed) * bellIncrement);
            bell = shape(bellPhase) * bellAmplitude * amplitude;
        }
        if constexpr (Noise)
        {
            holdPhase += holdIncrement;
            if (holdPhase > 1.0f)
            {
                holdPhase -= 1.0f;
                randomGain = randomUnipolar() * noiseRandom + 1.0f - noiseRandom;
            }
            noiseA += (streamA[4 * i] - noiseA) * noiseCutoff;
            noiseB += (streamB[4 * i] - noiseB) * noiseCutoff;
        }
        phase = wrap(phase + bendSmoothed * increment);
        const float p = amplitude * shape(phase) + (Bell ? bellPickup * bell : 0.0f);
        const float A = amplitude;
        amplitude *= decayFactor;
        if constexpr (Bell)
            bellAmplitude *= bellDecayFactor;
        const float noiseAmp = noiseAmplitude;
        if constexpr (Noise)
            noiseAmplitude *= noiseDecayFactor;

        float g = 1.0f;
        float wd = 0.8f;
        float wc = 0.2f;
        if (hardAttack)
        {
            if (peakGain > 1.0f)
                peakGain *= peakFactor;
            g = peakGain;
        }
        else
        {
            if (rampGain < 1.0f)
                rampGain += rampStep;
            g = rampGain;
            wd = 0.8f * g;
            wc = 0.2f * g;
        }
        float nA = 0.0f;
        float nB = 0.0f;
        if constexpr (Noise)
        {
            const float scale = A * noiseAmp * noiseRamp * noiseLevel * randomGain;
            if (noiseRamp < 1.0f)
                noiseRamp += noiseRampStep;
            // The low-pass closes along with the burst, so the noise darkens as it fades.
            noiseCutoff *= noiseDecayFactor;
            nA = noiseA * scale;
            nB = noiseB * scale;
        }
        const float q = amplitude * shape(wrap(phase + 0.5f)) + (Bell ? bellPickup * bell : 0.0f);
        const float e0 = h0 + q;
        const float y0 = -1.0f / (e0 * e0 + i0);
        const float e1 = h1 + p;
        const float y1 = q / (e1 * e1 + i1);
        const float d0 = y0 - s0;
        s0 += highpassFraction * d0;
        const float d1 = y1 - s1;
        s1 += highpassFraction * d1;
        const float x = (w0 * d0 + w1 * d1) * g;
        // Soft clip: linear to 0, a quadratic knee up to 2, then flat.
        const float sign = x < 0.0f ? -1.0f : 1.0f;
        const float X = std::fabs(x * drive);
        // X = 1 gives 0.75; X = 2 gives 1 with zero slope, meeting the flat part smoothly.
        float y = X > 2.0f ? sign : (X > 0.0f ? sign * ((-0.25f * X + 1.0f) * X) : x * drive);
        y *= postGain;
        const float w = (Bell ? bell * g * bellDry : 0.0f) + y;
        outLeft = (wd * nA + wc * nB + w) * gainSmoothed;
        outRight = (wc * nA + wd * nB + w) * gainSmoothed;
        left[i] += outLeft;
        right[i] += outRight;
    }
    outputLeft = outLeft;
    outputRight = outRight;
}

bool ElectricPianoVoice::render(float* left, float* right, std::int32_t n, const ElectricPianoSettings& s) noexcept
{
    if (n < startDelay)
    {
        startDelay -= n;
        return true;
    }
    if (startDelay > 0)
    {
        // With n equal to the delay no sample follows, so the last output must already read 0.
        outputLeft = outputRight = 0.0f;
        left += startDelay;
        right += startDelay;
        n -= startDelay;
        startDelay = 0;
    }
    if (decayFollowsParameter)
        decayFactor = tineDecay(s);
    bendTarget = s.bendFactor;
    if (std::fabs(bendTarget - bendSmoothed) < 1e-5f)
        bendSmoothed = bendTarget;
    if (bellActive && (1.0f - s.bellKeyTune + s.bellKeyTune * bendTarget) * bellIncrement > 1.0f)
        bellActive = false; // above half the sample rate: silent for the rest of the note
    // The same product as in startNote, so the first block has no level jump.
    gainTarget = 0.5f * s.channelVolume * velocityLevel;
    if (bellActive)
        noiseActive ? renderSamples<true, true>(left, right, n, s) : renderSamples<true, false>(left, right, n, s);
    else
        noiseActive ? renderSamples<false, true>(left, right, n, s) : renderSamples<false, false>(left, right, n, s);
    // The quietest voice is stolen first; a released one counts half.
    level = priority + amplitude;
    gain = state <= 1 ? 0.5f * amplitude : amplitude;
    if (noiseAmplitude < silence)
    {
        noiseAmplitude = 0.0f;
        noiseActive = false;
    }
    if (bellAmplitude < silence)
    {
        bellAmplitude = 0.0f;
        bellActive = false;
    }
    // The tine alone decides, because bell and noise are both scaled by its amplitude.
    return amplitude > silence;
}

} // namespace Fenn::Q7M
