/*
 * Adds one note's samples to the instrument's stereo output, the same signal on both sides. The
 * event methods (start, retrigger, legato, release) load state, and render turns it into sound,
 * working on local copies that it writes back when the block ends. In render the oscillator mix
 * and noise pass through the drive, a low-pass stepped twice per sample and the VCA gain, while
 * controlUpdate renews the smoothing targets at intervals of 64 samples. The instrument's LFO and
 * noise buffers must be filled beforehand; its lastNote, lastFrequency and lastPitch link one
 * note's portamento to the next.
 */
#include "dsplib/instruments/j106/J106Voice.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/j106/J106.h"
#include "dsplib/instruments/shared/CloneVoiceMath.h"

namespace Fenn::Q7M {

using CloneVoiceMath::blepRegion;
using CloneVoiceMath::clipIntegral;
using CloneVoiceMath::wrapped;

namespace {

constexpr float j106VoicePi = 3.14159265358979f;

/** The LFO's fade-in: silent through its delay, then a ramp up to 1. */
struct J106LfoFade
{
    std::int32_t delay;
    float gain;
    float step;

    float next() noexcept
    {
        if (delay > 0)
        {
            --delay;
            return 0.0f;
        }
        gain += step;
        // At the top the step is zeroed, so later calls keep returning 1. A ramp of 4 samples
        // gives 0.25, 0.5, 0.75, 1; with no ramp (gain 1, step 0) the first call after the delay
        // is already 1.
        if (gain >= 1.0f)
        {
            gain = 1.0f;
            step = 0.0f;
        }
        return gain;
    }
};

/** The four oscillator lanes' settings for a block: their pitch ratios and levels, and which waves sound. */
struct J106LaneSettings
{
    float ratios[4], gains[4];
    bool laneOn[4];
    float sawOn, pulseOn, subGain;
    // Silent lanes and waves add only zeros (of either sign, which the filter's input
    // flush makes one): they are skipped, and a silent lane's phases only advance.
    bool sawPart, pulsePart, subPart;

    explicit J106LaneSettings(const J106::Settings& s) noexcept
        : sawOn(s.sawOn), pulseOn(s.pulseOn), subGain(s.subGain), sawPart(sawOn != 0.0f), pulsePart(pulseOn != 0.0f),
          subPart(subGain != 0.0f)
    {
        for (std::int32_t k = 0; k < 4; ++k)
        {
            ratios[k] = s.laneRatios[k];
            gains[k] = s.laneGains[k];
            laneOn[k] = gains[k] != 0.0f;
        }
    }
};

/** The lanes' phases (saw, pulse and sub-octave square), a sample of their mix at a time. */
struct J106LanePhases
{
    float saws[4], pulses[4], subs[4];

    /** The lanes' band-limited waves mixed, at increment dt and pulse width width; the phases move on. */
    [[gnu::always_inline]] float mix(const J106LaneSettings& lanes, float dt, float width) noexcept
    {
        float mix = 0.0f;
        for (std::int32_t k = 0; k < 4; ++k)
        {
            const float d = std::min(0.5f, dt * lanes.ratios[k]);
            const float dsub = 0.5f * d;
            const float ps = saws[k];
            const float pp = pulses[k];
            const float pb = subs[k];
            if (lanes.laneOn[k])
            {
                float wave = 0.0f;
                if (lanes.sawPart)
                {
                    float r, t;
                    blepRegion(ps, d, r, t);
                    const float saw = 2.0f * ps - 1.0f - r * t * t;
                    wave = saw * lanes.sawOn;
                }
                if (lanes.pulsePart)
                {
                    const float q = wrapped(pp + width);
                    float rp, tp, rq, tq;
                    blepRegion(pp, d, rp, tp);
                    blepRegion(q, d, rq, tq);
                    // High for the last width of the cycle and shifted by -2 * width so that its
                    // mean is zero: at width 0.25 it is 1.5 for a quarter of the cycle and -0.5
                    // for the rest. It falls where pp wraps and rises where q wraps, hence the
                    // opposite signs of the two corrections.
                    const float pulse = (pp >= 1.0f - width ? 2.0f : 0.0f) - 2.0f * width - rp * tp * tp + rq * tq * tq;
                    wave += pulse * lanes.pulseOn;
                }
                if (lanes.subPart)
                {
                    const float half = wrapped(pb + 0.5f);
                    float rs, ts, rh, th;
                    blepRegion(pb, dsub, rs, ts);
                    blepRegion(half, dsub, rh, th);
                    const float square = (pb < 0.5f ? 1.0f : -1.0f) + rs * ts * ts - rh * th * th;
                    wave += square * lanes.subGain;
                }
                mix += lanes.gains[k] * wave;
            }
            saws[k] = wrapped(ps + d);
            pulses[k] = wrapped(pp + d);
            subs[k] = wrapped(pb + dsub);
        }
        return mix;
    }
};

/**
    The filter's coefficients, following its cutoff (0..1) and damping. While both hold
    (a patch without modulation of the cutoff) they are the same numbers again, kept.
*/
struct J106FilterDesign
{
    float cutoffHz;
    // -1 lies outside the 0..1 that render passes, so the first follow of a block computes the
    // coefficients; they are not carried between blocks.
    float heldC = -1.0f, heldDamping = 0.0f;
    float g0 = 0.0f, g1 = 0.0f, g2 = 0.0f;

    [[gnu::always_inline]] void follow(float c, float damping, const float* cutoffPoints, float T) noexcept
    {
        if (c == heldC && damping == heldDamping)
            return;
        heldC = c;
        heldDamping = damping;
        // J106::cutoffHz, read inline.
        float p = 100.0f * c;
        // Written as a negated test so that a NaN also becomes 0 before the cast to an integer. c
        // = 0.255 gives p = 25.5, halfway between entries 25 and 26; c = 1 reads entry 101 with
        // weight 0, so the table needs that entry.
        if (!(p >= 0.0f))
            p = 0.0f;
        if (p > 100.0f)
            p = 100.0f;
        const auto ci = static_cast<std::int32_t>(p);
        const float hz = cutoffPoints[ci] + (cutoffPoints[ci + 1] - cutoffPoints[ci]) * (p - static_cast<float>(ci));
        cutoffHz = std::clamp(hz, 40.0f, 22000.0f);

        // The extra 0.5 is there because J106Lowpass::run steps the filter twice per sample, so a
        // step covers half a period. sn and co are the sine and cosine series of w cut after four
        // terms, which is close for the small angles left by the 22000 Hz clamp at usual sample
        // rates.
        const float w = j106VoicePi * cutoffHz * T * 0.5f;
        const float ww = w * w;
        const float sn = w * (1.0f - ww / 6.0f * (1.0f - ww / 20.0f * (1.0f - ww / 42.0f)));
        const float co = 1.0f - ww / 2.0f * (1.0f - ww / 12.0f * (1.0f - ww / 30.0f));
        const float s2 = 2.0f * sn * co;
        const float dd = 2.0f + damping * s2;
        g0 = s2 / dd;
        g1 = (-2.0f * sn * sn - damping * s2) / dd;
        g2 = 2.0f * sn * sn / dd;
    }
};

/** The two-stage saturating low-pass: the stages' states and the band-pass the saturation feeds back. */
struct J106Lowpass
{
    float a1, a2, b1, b2, band;

    /** One sample through both stages, run twice: the second stage's low-pass output. */
    [[gnu::always_inline]] float run(float input, const J106FilterDesign& f, float n, float quarterInverse) noexcept
    {
        float low = 0.0f;
        for (int step = 0; step < 2; ++step)
        {
            // The feedback uses the band value left by the step before, so the loop around both
            // stages needs no equation solved. band therefore has to survive from one sample, and
            // one block, to the next.
            const float feedback = (clipIntegral(band + n) - clipIntegral(band - n)) * quarterInverse;
            const float t0 = input + feedback - a2;
            const float t1 = f.g0 * t0 + f.g1 * a1;
            const float t2 = f.g2 * t0 + f.g0 * a1;
            const float lowA = a2 + t2;
            a1 += 2.0f * t1;
            a2 += 2.0f * t2;
            const float u0 = lowA - b2;
            const float u1 = f.g0 * u0 + f.g1 * b1;
            const float u2 = f.g2 * u0 + f.g0 * b1;
            band = b1 + u1;
            low = b2 + u2;
            b1 += 2.0f * u1;
            b2 += 2.0f * u2;
        }
        return low;
    }
};

} // namespace

// Sets up a linear glide from the pitch the last note reached, reading note and baseFrequency as
// they stand. From 440 Hz to 880 Hz the ratio starts at 0.5 and the semitone offset at -12; the
// ratio moves the oscillators, the offset the filter's key tracking. With n = 0 the steps are 0,
// and render's pass at count 0 lands on the target at once.
void J106Voice::setupGlide(bool allowed) noexcept
{
    const J106::Settings& s = instrument->getSettings();
    if (allowed && instrument->lastFrequency != 0.0f)
    {
        const auto n = static_cast<std::int32_t>(s.glideTime * s.sampleRate);
        glideRatio = instrument->lastFrequency / baseFrequency;
        glideRatioIncrement = n > 0 ? (1.0f - glideRatio) / static_cast<float>(n) : 0.0f;
        glideOffset = instrument->lastPitch - static_cast<float>(note);
        glideOffsetIncrement = n > 0 ? -glideOffset / static_cast<float>(n) : 0.0f;
        glideRemaining = n;
        return;
    }
    glideRatio = 1.0f;
    glideOffset = 0.0f;
    glideRatioIncrement = 0.0f;
    glideOffsetIncrement = 0.0f;
    glideRemaining = 0;
}

void J106Voice::loadLfoFade() noexcept
{
    const J106::Settings& s = instrument->getSettings();
    delayLength = s.lfoDelay;
    delayCountdown = s.lfoDelay;
    rampLength = s.lfoRamp;
    if (rampLength > 0)
    {
        fadeGain = 0.0f;
        fadeIncrement = 1.0f / static_cast<float>(rampLength);
    }
    else
    {
        fadeGain = 1.0f;
        fadeIncrement = 0.0f;
    }
}

void J106Voice::takeNote(const Q7MidiRecord& record) noexcept
{
    note = record.data1;
    velocity = static_cast<float>(record.data2) / 127.0f;
    instrument->lastNote = note;
    // An analogue voice is a little out of tune, differently for every note.
    const float r = randomBipolar();
    const float analogue = instrument->getValue(J106::AnalogueNess);
    baseFrequency = 440.0f * std::exp2((static_cast<float>(note - 69) + r * analogue * 0.005f) / 12.0f);
}

void J106Voice::start(const Q7MidiRecord& record) noexcept
{
    const J106::Settings& s = instrument->getSettings();
    const float analogue = instrument->getValue(J106::AnalogueNess);
    takeNote(record);
    const std::int32_t glideMode = s.glideMode;
    setupGlide(glideMode == 2 || (glideMode == 1 && instrument->getHeldKeyCount() > 1));
    // The four lanes share one start phase, 0 without AnalogueNess and up to 0.8 with it. The sub
    // sits a quarter cycle further on: p = 0.78 gives 1.03, wrapped to 0.03.
    const float p = randomUnipolar() * 0.8f * analogue;
    float sub = p + 0.25f;
    if (sub >= 1.0f)
        sub -= 1.0f;
    for (std::int32_t k = 0; k < 4; ++k)
    {
        sawPhase[k] = p;
        pulsePhase[k] = p;
        subPhase[k] = sub;
        targets[k] = s.cutoffResonance[k];
        smoothed[k] = targets[k];
        smoothing[k] = 0.0f;
    }
    cutoffSmoothing = false;
    a1 = a2 = b1 = b2 = bandPass = 0.0f;
    driveTarget = s.drive;
    drive = s.drive;
    driveSmoothing = false;
    lastOutputLeft = lastOutputRight = 0.0f;
    envelope1.configure(s.envelopes[0], s.sampleRate, false);
    envelope2.configure(s.envelopes[1], s.sampleRate, false);
    gateLevel = 1.0;
    gateFactor = 1.0;
    loadLfoFade();
    // render decrements before testing, so 1 makes its first sample run controlUpdate.
    controlCounter = 1;
    loudness = 1.0f;
}

// Restarts the envelopes, the gate and the LFO fade. Oscillator phases, filter states and smoothed
// controls are left as they are, so the waveform runs on; the envelopes are configured with true
// where start passes false.
void J106Voice::retrigger(const Q7MidiRecord& record) noexcept
{
    const J106::Settings& s = instrument->getSettings();
    note = record.data1;
    velocity = static_cast<float>(record.data2) / 127.0f;
    setupGlide(s.glideMode != 0);
    envelope1.configure(s.envelopes[0], s.sampleRate, true);
    envelope2.configure(s.envelopes[1], s.sampleRate, true);
    gateLevel = 1.0;
    gateFactor = 1.0;
    loadLfoFade();
}

void J106Voice::legato(const Q7MidiRecord& record) noexcept
{
    takeNote(record);
    setupGlide(instrument->getSettings().glideMode != 0);
}

void J106Voice::release(const Q7MidiRecord&) noexcept
{
    envelope1.release();
    envelope2.release();
    gateFactor = instrument->getSettings().gateDecay;
}

void J106Voice::fastRelease() noexcept
{
    const J106::Settings& s = instrument->getSettings();
    const auto length = static_cast<std::int64_t>(0.05f * s.sampleRate);
    envelope1.fastRelease(length);
    envelope2.fastRelease(length);
    gateFactor = s.gateDecay;
}

void J106Voice::setEnvelopeStage(std::int32_t which, J106Envelope::Stage stage, std::int64_t length) noexcept
{
    (which == 0 ? envelope1 : envelope2).setStageLength(stage, length);
}

void J106Voice::setEnvelopeSustain(std::int32_t which, float level) noexcept
{
    (which == 0 ? envelope1 : envelope2).setSustainLevel(level);
}

void J106Voice::setLfoDelay(std::int32_t samples) noexcept
{
    // Keeps the time already waited: with 400 of 1000 samples left, a new delay of 1500 leaves 900
    // and one of 500 ends the wait. A countdown that has run out is not restarted. delayLength
    // must still be the old value here.
    if (delayCountdown > 0)
        delayCountdown = std::max(0, delayCountdown + samples - delayLength);
    delayLength = samples;
}

void J106Voice::setLfoRamp(std::int32_t samples) noexcept
{
    rampLength = samples;
    if (samples <= 0)
    {
        fadeGain = 1.0f;
        fadeIncrement = 0.0f;
    }
    else
    {
        fadeIncrement = 1.0f / static_cast<float>(samples);
    }
}

void J106Voice::controlUpdate() noexcept
{
    const J106::Settings& s = instrument->getSettings();
    for (std::int32_t k = 0; k < 4; ++k)
    {
        const float target = s.cutoffResonance[k];
        const float d = targets[k] - target;
        // The rate follows the fourth power of the target's jump: a jump of 1 gives 1, no change
        // about 0.0099. In render these become time constants of 1 ms and about 100 ms. d needs
        // the previous target, so targets[k] is written afterwards.
        smoothing[k] = (d * d * d * d + 0.01f) * 0.990099f;
        targets[k] = target;
        // The exponential approach would creep on without arriving; snapping within 1e-6 makes the
        // comparison below come out equal and lets render skip the smoothing.
        if (std::fabs(smoothed[k] - target) < 1.0e-6f)
            smoothed[k] = target;
    }
    cutoffSmoothing = smoothed[0] != targets[0] || smoothed[1] != targets[1];
    driveTarget = s.drive;
    if (std::fabs(drive - driveTarget) < 1.0e-6f)
        drive = driveTarget;
    driveSmoothing = drive != driveTarget;
}

// One source decides the end: envelope 1 if it has weight in the VCA, else envelope 2 if it has,
// else the gate. The gate merely approaches 0, so it counts as done below 1e-6, which is -120 dB.
bool J106Voice::isFinished() const noexcept
{
    const J106::Settings& s = instrument->getSettings();
    if (s.vcaWeights[0] != 0.0f)
        return envelope1.isFinished();
    if (s.vcaWeights[1] != 0.0f)
        return envelope2.isFinished();
    return gateLevel < 1.0e-6;
}

bool J106Voice::render(float* left, float* right, std::int64_t frames) noexcept
{
    const J106::Settings& s = instrument->getSettings();
    float* env1 = instrument->envelopeBuffer(0);
    float* env2 = instrument->envelopeBuffer(1);
    envelope1.render(env1, frames);
    envelope2.render(env2, frames);
    const float* lfo = instrument->lfoValues();
    const float* noise = instrument->noiseValues();
    const float* pitch = J106::pitchTable();
    const float* cutoffPoints = J106::cutoffTable();

    const float T = s.period;
    const float noiseAmount = s.noiseAmount;
    const float pwmManual = s.pwm[0], pwmLfo = s.pwm[1], pwmEnv1 = s.pwm[2], pwmEnv2 = s.pwm[3];
    const float filterEnv = s.filterEnvAmount;
    const float pitchBendToVcf = instrument->getValue(J106::PitchBendVcf) * s.rawBend;
    const float vcfVelocity = instrument->getValue(J106::VcfVelocity) * (velocity - 1.0f) + 1.0f;
    const float vcaVelocity = (instrument->getValue(J106::VcaVelocity) * (velocity - 1.0f) + 1.0f) *
                              instrument->getValue(J106::OutputVolume) * 0.25f;
    const float modWheel = s.modWheel;
    const float lfoToPitch =
        std::clamp(s.lfoPitchAmount + instrument->getValue(J106::ModWheelLfoDco) * modWheel, 0.0f, 1.0f);
    const float lfoToVcf =
        std::clamp(s.lfoFilterAmount + instrument->getValue(J106::ModWheelLfoVcf) * modWheel, 0.0f, 1.0f);
    const float w1 = s.vcaWeights[0], w2 = s.vcaWeights[1], w3 = s.vcaWeights[2];
    const float bentPeriod = s.bentPeriod;
    const float n = s.saturation;
    const float quarterInverse = 0.25f * s.saturationInverse;
    const J106LaneSettings lanes(s);
    const float bend = s.bend;
    const float keyboard = s.keyboardAmount;
    const bool held = gate || sustained;

    // The state in locals: the output stores could alias members.
    J106LanePhases phases;
    for (std::int32_t k = 0; k < 4; ++k)
    {
        phases.saws[k] = sawPhase[k];
        phases.pulses[k] = pulsePhase[k];
        phases.subs[k] = subPhase[k];
    }
    J106Lowpass lowpass{a1, a2, b1, b2, bandPass};
    J106LfoFade fade{delayCountdown, fadeGain, fadeIncrement};
    float offset = glideOffset, ratio = glideRatio;
    std::int32_t glideLeft = glideRemaining;
    const float offsetStep = glideOffsetIncrement, ratioStep = glideRatioIncrement;
    double gl = gateLevel;
    const double gf = gateFactor;
    const float keyNote = static_cast<float>(note);
    const float base = baseFrequency;
    // Reads offset by reference, so it has to be called again after a portamento step. At keyboard
    // 1 an octave adds 12 / 133.6285, about 0.09, to the cutoff.
    const auto keyTracking = [&] { return keyboard * (keyNote + offset + bend - 27.48682f - 12.0f) / 133.6285f; };
    float keyTerm = keyTracking();
    J106FilterDesign design{lastCutoffHz};

    float gain = 0.0f;
    float out = 0.0f;
    std::int64_t i = 0;
    while (i < frames)
    {
        if (--controlCounter <= 0)
        {
            controlCounter = 64;
            controlUpdate();
        }
        // Until the next control update the smoothing's targets and switches stand still.
        const std::int64_t end = i + std::min<std::int64_t>(controlCounter, frames - i);
        // The decrement above already counted one sample, so the rest of the run is taken off
        // here. With 100 frames from a counter of 1, runs of 64 and 36 leave 29; the next block
        // then does 28 before its update, keeping the spacing at 64 across block borders.
        controlCounter -= static_cast<std::int32_t>(end - i - 1);
        const bool smoothCutoff = cutoffSmoothing;
        const bool smoothDrive = driveSmoothing;
        const float driveGoal = driveTarget;
        float sm[4], tg[4], sk[4];
        for (std::int32_t k = 0; k < 4; ++k)
        {
            sm[k] = smoothed[k];
            tg[k] = targets[k];
            sk[k] = smoothing[k];
        }
        float drv = drive;
        for (; i < end; ++i)
        {
            const float lv = lfo[i] * fade.next();
            // Portamento, held while the key is up.
            if (held && glideLeft >= 0)
            {
                // Computed from the samples left, not accumulated, so no rounding error builds up
                // and the pass at 0 lands exactly on ratio 1 and offset 0. glideLeft then rests at
                // -1.
                offset = -static_cast<float>(glideLeft) * offsetStep;
                ratio = 1.0f - static_cast<float>(glideLeft) * ratioStep;
                --glideLeft;
                keyTerm = keyTracking();
            }

            // The oscillators at the LFO's pitch and the pulse width of the moment.
            const float x = (lv * lfoToPitch + 1.0f) * 0.5f * 976.0f;
            const auto xi = std::clamp(static_cast<std::int32_t>(x), 0, 1022);
            const float modulation = pitch[xi] + (pitch[xi + 1] - pitch[xi]) * (x - static_cast<float>(xi));
            const float dt = bentPeriod * ratio * base * modulation;
            const float e1 = env1[i];
            const float e2 = env2[i];
            const float width = 0.5f + 0.47f * (pwmManual + pwmLfo * (lv + 1.0f) * 0.5f + pwmEnv1 * e1 + pwmEnv2 * e2);
            float mix = phases.mix(lanes, dt, width);
            mix += noise[i] * noiseAmount;

            // The filter's cutoff, damping and drive.
            if (smoothCutoff)
            {
                for (std::int32_t k = 0; k < 4; ++k)
                    sm[k] += (tg[k] - sm[k]) * 1000.0f * T * sk[k];
            }
            float c = (sm[0] + keyTerm + filterEnv * e1 + lv * lfoToVcf + pitchBendToVcf) * vcfVelocity;
            c = std::clamp(c, 0.0f, 1.0f);
            design.follow(c, 2.0f - 2.0f * sm[1], cutoffPoints, T);
            if (smoothDrive)
                drv += (driveGoal - drv) * 1000.0f * T;

            // Adding and subtracting 1 rounds away values below about 6e-8, which keeps tiny
            // numbers and negative zero out of the filter. Floating-point reassociation would
            // remove it.
            const float input = ((mix + 1.0f) - 1.0f) * drv;
            // Drive raises the level going into the saturation and is divided out again
            // afterwards, so it must not be 0.
            const float filtered = lowpass.run(input, design, n, quarterInverse) / drv;

            gain = e1 * w1 + e2 * w2 + static_cast<float>(gl) * w3;
            out = filtered * gain * vcaVelocity;
            left[i] += out;
            right[i] += out;
            // The added 1e-24 keeps the fading gate out of the subnormal range; next to a gate of
            // 1 it vanishes in rounding.
            gl = (gl + 1.0e-24) * gf;
        }
        for (std::int32_t k = 0; k < 4; ++k)
            smoothed[k] = sm[k];
        drive = drv;
    }
    for (std::int32_t k = 0; k < 4; ++k)
    {
        sawPhase[k] = phases.saws[k];
        pulsePhase[k] = phases.pulses[k];
        subPhase[k] = phases.subs[k];
    }
    a1 = lowpass.a1;
    a2 = lowpass.a2;
    b1 = lowpass.b1;
    b2 = lowpass.b2;
    bandPass = lowpass.band;
    fadeGain = fade.gain;
    fadeIncrement = fade.step;
    delayCountdown = fade.delay;
    glideOffset = offset;
    glideRatio = ratio;
    glideRemaining = glideLeft;
    gateLevel = gl;
    lastCutoffHz = design.cutoffHz;
    // An open gate adds 1, so level() puts a held voice above a released one of the same gain.
    loudness = gate ? gain + 1.0f : gain;
    if (frames > 0)
    {
        lastOutputLeft = out;
        lastOutputRight = out;
    }
    // Just the newest note's voice writes these, so older voices still sounding do not move the
    // start of the next glide. Mid-glide values are stored, so a new glide begins at the pitch
    // reached by then.
    if (instrument->lastNote == note)
    {
        instrument->lastFrequency = glideRatio * baseFrequency;
        instrument->lastPitch = static_cast<float>(note) + glideOffset;
    }
    return !isFinished();
}

} // namespace Fenn::Q7M
