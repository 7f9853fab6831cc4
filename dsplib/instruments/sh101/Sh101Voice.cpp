/*
 * Turns note events into pitch, glide, envelope and gate ramp, then renders them block by block
 * into sound that is added to the output. In render, three oscillators and noise feed a saturating
 * filter, whose output is scaled by the envelope or the gate ramp. Settings, LFO and noise come
 * from the owner and have to be ready before render runs. The pitch state in the controls is
 * shared between voices: the voice with the latest note writes its current pitch there, and the
 * next glide starts from it.
 */
#include "dsplib/instruments/sh101/Sh101Voice.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/sh101/Sh101.h"
#include "dsplib/instruments/shared/CloneVoiceMath.h"

namespace Fenn::Q7M::SH101 {

using CloneVoiceMath::blep;
using CloneVoiceMath::flushed;
using CloneVoiceMath::wrapped;

namespace {

constexpr float sh101VoicePi = 3.14159265358979f;
/** Note number of 10 Hz, the bottom of the cutoff scale, and the semitones up to 20 kHz. */
constexpr float cutoffBottomNote = 3.4868164f;
constexpr float cutoffSemitones = 131.58942f;

} // namespace

// --- Note events

void Sh101Voice::takePitch(const Q7MidiRecord& record) noexcept
{
    // note keeps the plain key number; the transposition goes into the frequency only. Records of
    // other types carry no note-on payload, so their offset is 0.
    note = record.data1;
    const float offset =
        static_cast<float>(record.type == Q7MidiRecord::NoteOn ? record.payload.noteOn.transposition : 0);
    frequency = 440.0f * std::exp2((static_cast<float>(note) + offset - 69.0f) / 12.0f);
}

void Sh101Voice::setupGlide(bool allowed) noexcept
{
    const Sh101Controls& c = owner->getControls();
    // Needs takePitch first, since it uses the new frequency and note. A source frequency of 0
    // means there is no pitch to glide from yet.
    if (allowed && c.glideFromFrequency != 0.0f)
    {
        const auto n = static_cast<std::int32_t>(owner->glideSeconds() * c.sampleRate);
        glideCountdown = n;
        // The glide is linear in frequency. From 220 to 440 Hz over 100 samples the ratio starts
        // at 0.5 and the step is 0.005. The semitone pair runs alongside for the filter's keyboard
        // tracking.
        glideRatio = c.glideFromFrequency / frequency;
        glideRatioStep = n != 0 ? (1.0f - glideRatio) / static_cast<float>(n) : 0.0f;
        glideSemitones = c.glideFromPitch - static_cast<float>(note);
        glideSemitoneStep = n != 0 ? -glideSemitones / static_cast<float>(n) : 0.0f;
        if (n == 0)
        {
            // Shorter than a sample: the new pitch at once.
            glideRatio = 1.0f;
            glideSemitones = 0.0f;
        }
        return;
    }
    glideCountdown = 0;
    glideRatioStep = 0.0f;
    glideSemitones = 0.0f;
    glideRatio = 1.0f;
    glideSemitoneStep = 0.0f;
}

void Sh101Voice::gateRiseFromCurrent() noexcept
{
    // A rising gate is 1 - state, so the state is set to continue from the present level: at 0.3
    // it becomes 0.7. The level has to be read before offset and scale change.
    rampState = 1.0f - rampValue();
    rampFactor = owner->getControls().gateRiseFactor;
    rampOffset = 1.0f;
    rampScale = -1.0f;
}

void Sh101Voice::gateFall() noexcept
{
    rampState = rampValue();
    rampOffset = 0.0f;
    rampScale = 1.0f;
    rampFactor = owner->getControls().gateFallFactor;
}

void Sh101Voice::start(const Q7MidiRecord& record) noexcept
{
    Sh101Controls& c = owner->pitchState();
    if (c.vcaEnvTrigger == 0)
        owner->restartLfo();
    takePitch(record);
    c.lastNote = note;
    // Mode 0 glides on each note, mode 1 only if another key is already held.
    setupGlide(c.portamentoMode == 0 || (c.portamentoMode == 1 && owner->getHeldKeyCount() > 1));
    // Saw and pulse start together at a random phase below 0.8, with the sub a quarter cycle
    // ahead.
    const float r = 0.8f * randomUnipolar();
    sawPhase = r;
    pulsePhase = r;
    subPhase = r + 0.25f;
    if (subPhase > 1.0f)
        subPhase -= 1.0f;
    lastOutputLeft = lastOutputRight = 0.0f;
    envelope.setTimes(c.attackSeconds, c.sustainLevel, c.decaySeconds, c.releaseSeconds, c.sampleRate);
    envelope.start();
    rampState = 1.0f;
    rampFactor = c.gateRiseFactor;
    rampOffset = 1.0f;
    rampScale = -1.0f;
    // Loads the filter targets, then copies them into the smoothed values, so a new note does not
    // sweep from the settings of an earlier one.
    controlTick();
    smoothed[0] = targets[0];
    smoothed[1] = targets[1];
    smoothingActive = false;
    ic1a = ic2a = ic1b = ic2b = y = 0.0f;
    // The countdown is decremented before it is tested, so 1 makes the first render start with a
    // control tick.
    controlCountdown = 1;
}

void Sh101Voice::retrigger(const Q7MidiRecord& record) noexcept
{
    const Sh101Controls& c = owner->getControls();
    takePitch(record);
    // Phases and filter state are left running, so the note restarts without a jump in the
    // waveform.
    setupGlide(c.portamentoMode == 0 || c.portamentoMode == 1);
    envelope.setTimes(c.attackSeconds, c.sustainLevel, c.decaySeconds, c.releaseSeconds, c.sampleRate);
    envelope.trigger();
    gateRiseFromCurrent();
}

void Sh101Voice::legato(const Q7MidiRecord& record) noexcept
{
    Sh101Controls& c = owner->pitchState();
    takePitch(record);
    c.lastNote = note;
    setupGlide(c.portamentoMode == 0 || c.portamentoMode == 1);
    // With LFO triggering, envelope and ramp restart if the gate is on. Gate+Trig restarts the
    // envelope alone, and Gate changes only the pitch.
    switch (c.vcaEnvTrigger)
    {
    case 0:
        owner->restartLfo();
        if (envelope.isGateOn())
        {
            envelope.trigger();
            gateRiseFromCurrent();
        }
        return;
    case 2:
        envelope.setTimes(c.attackSeconds, c.sustainLevel, c.decaySeconds, c.releaseSeconds, c.sampleRate);
        envelope.trigger();
        return;
    default: return;
    }
}

void Sh101Voice::glideTo(const Q7MidiRecord& record) noexcept
{
    Sh101Controls& c = owner->pitchState();
    takePitch(record);
    c.lastNote = note;
    // Unlike legato, Gate+Trig does not restart the envelope here.
    if (c.vcaEnvTrigger == 0)
    {
        owner->restartLfo();
        if (envelope.isGateOn())
        {
            envelope.trigger();
            gateRiseFromCurrent();
        }
    }
    setupGlide(c.portamentoMode == 0 || c.portamentoMode == 1);
}

void Sh101Voice::release(const Q7MidiRecord& /*record*/) noexcept
{
    envelope.release();
    gateFall();
}

void Sh101Voice::fastRelease() noexcept
{
    // 50 milliseconds, or 2205 samples at 44100 Hz.
    envelope.fastRelease(static_cast<std::int64_t>(owner->getControls().sampleRate * 0.001f * 50.0f));
    gateFall();
}

void Sh101Voice::lfoGateOff() noexcept
{
    // The LFO may only open and close a note whose gate is on; one already released is left to
    // fade.
    if (!envelope.isGateOn())
        return;
    envelope.release(true);
    gateFall();
}

void Sh101Voice::lfoGateOn() noexcept
{
    if (!envelope.isGateOn())
        return;
    envelope.trigger();
    gateRiseFromCurrent();
}

// --- Rendering

void Sh101Voice::controlTick() noexcept
{
    const Sh101Controls& c = owner->getControls();
    const float next[2] = {c.cutoffTarget, c.resonanceTarget};
    for (int j = 0; j < 2; ++j)
    {
        // The speed grows with the fourth power of the jump since the last tick: about 0.0099 for
        // none and 1 for a full-range jump. It needs the old targets, so they are replaced
        // afterwards.
        const float d = targets[j] - next[j];
        smoothingSpeed[j] = (d * d * d * d + 0.01f) * 0.990099f;
    }
    smoothingActive = smoothed[0] != next[0] || smoothed[1] != next[1];
    targets[0] = next[0];
    targets[1] = next[1];
    if (smoothingActive)
    {
        // The approach is exponential and might not land exactly, so a value within 1e-6 is set to
        // its target and smoothing can end.
        for (int j = 0; j < 2; ++j)
            if (std::fabs(smoothed[j] - targets[j]) < 1e-6f)
                smoothed[j] = targets[j];
        smoothingActive = smoothed[0] != targets[0] || smoothed[1] != targets[1];
    }
}

bool Sh101Voice::render(float* left, float* right, std::int64_t frames) noexcept
{
    const Sh101Controls& c = owner->getControls();
    float* env = owner->envelopeBuffer();
    const float* lfo = owner->lfoValues();
    const float* noise = owner->noiseValues();
    const float* ratios = Sh101::pitchRatioTable();
    envelope.render(env, frames);

    // Cycles per sample before glide and LFO: 440 Hz at 44100 Hz with a range of 2 gives 0.01995.
    const float baseIncrement = frequency * c.pitchScale * c.rangeRatio * c.transposeRatio;
    const float m = owner->getValue(Sh101::VcfModAmount) * 0.3f;
    const float keyboard = owner->getValue(Sh101::VcfKeyboardAmount);
    const float envelopeWeight = c.envelopeWeight;
    const float gateWeight = c.gateWeight;
    // For note 69 without transpose or bend this is 53.51 semitones, which full keyboard tracking
    // turns into 0.407 on the cutoff scale.
    const float keyBase = static_cast<float>(note) + c.transposeSemitones - cutoffBottomNote - 12.0f + c.bendSemitones;
    // The controls stand still while a voice renders.
    const float pwManual = c.pwManual, pwLfo = c.pwLfo, pwEnv = c.pwEnv;
    const float lfoPitchDepth = c.lfoPitchDepth;
    const float noiseLevel = c.noiseLevel;
    const float vcfEnvAmount = c.vcfEnvAmount;
    const float subRatio = c.subRatio, subWidth = c.subPulseWidth;
    const float sawLevel = c.sawLevel, pulseLevel = c.pulseLevel, subLevel = c.subLevel;
    const float period = c.period;
    // A glide stands still once the note is neither held nor sustained.
    const bool held = gate || sustained;

    // The state in locals (the output stores could alias members).
    float saw0 = sawPhase, pulse0 = pulsePhase, sub0 = subPhase;
    float f1a = ic1a, f2a = ic2a, f1b = ic1b, f2b = ic2b, fy = y;
    float semitones = glideSemitones, glide = glideRatio;
    std::int32_t glideLeft = glideCountdown;
    const float semitoneStep = glideSemitoneStep, ratioStep = glideRatioStep;
    float ramp = rampState;
    const float rampKeep = rampFactor, rampAt = rampOffset, rampTimes = rampScale;
    // The filter's coefficients follow its control and resonance; while both hold they are
    // the same numbers again, kept.
    float heldControl = -1.0f, heldResonance = 0.0f;
    float k1 = a1, k2 = a2, k3 = a3;

    float amplitude = 0.0f;
    float out = 0.0f;
    std::int64_t i = 0;
    while (i < frames)
    {
        if (--controlCountdown <= 0)
        {
            controlCountdown = 64;
            controlTick();
        }
        // Until the next control tick the smoothing's targets and switch stand still.
        const std::int64_t end = i + std::min<std::int64_t>(controlCountdown, frames - i);
        // Takes off all but one sample of the run, because the test above takes the last one.
        // After 30 of 64 samples it holds 35, and the next block has 34 left.
        controlCountdown -= static_cast<std::int32_t>(end - i - 1);
        const float coefficient[2] = {smoothingSpeed[0] * 1000.0f * period, smoothingSpeed[1] * 1000.0f * period};
        const bool smoothing = smoothingActive;
        const float target0 = targets[0], target1 = targets[1];
        float smooth0 = smoothed[0], smooth1 = smoothed[1];
        for (; i < end; ++i)
        {
            const float l = lfo[i];
            const float e = env[i];
            const float pw = 0.5f + 0.4603f * (pwManual + pwLfo * (l + 1.0f) * 0.5f + pwEnv * e);
            // Counts down to 0 inclusive: the pass at 0 lands exactly on ratio 1 and offset 0.
            if (held && glideLeft >= 0)
            {
                semitones = -static_cast<float>(glideLeft) * semitoneStep;
                glide = 1.0f - static_cast<float>(glideLeft) * ratioStep;
                --glideLeft;
            }
            // No modulation reads entry 488. The limit of 1022 keeps j + 1 within entry 1023.
            const float x = std::clamp((lfoPitchDepth * l + 1.0f) * 0.5f * 976.0f, 0.0f, 1022.0f);
            const auto j = static_cast<std::int32_t>(x);
            const float ratio = ratios[j] + (ratios[j + 1] - ratios[j]) * (x - static_cast<float>(j));
            const float increment = glide * ratio * baseIncrement;
            const float n = noise[i] * noiseLevel;

            // The oscillators: saw, pulse and sub-octave pulse.
            const float dt = std::min(increment, 0.5f);
            const float saw = 2.0f * saw0 - 1.0f - blep(saw0, dt);
            saw0 = wrapped(saw0 + dt);
            const float q = wrapped(pulse0 + 1.0f - pw);
            // Subtracting twice the width removes the offset: at 0.75 the levels are 0.5 and -1.5,
            // which average to zero. The two blep terms smooth the rising and falling edges.
            const float pulse = (pulse0 < pw ? 2.0f : 0.0f) - 2.0f * pw + blep(pulse0, dt) - blep(q, dt);
            pulse0 = wrapped(pulse0 + dt);
            const float d = subRatio * dt;
            const float v = wrapped(sub0 + 1.0f - subWidth);
            const float sub = (sub0 < subWidth ? 2.0f : 0.0f) - 2.0f * subWidth + blep(sub0, d) - blep(v, d);
            sub0 = wrapped(sub0 + d);
            const float o = sawLevel * saw - pulseLevel * pulse - subLevel * sub;

            if (smoothing)
            {
                smooth0 += (target0 - smooth0) * coefficient[0];
                smooth1 += (target1 - smooth1) * coefficient[1];
            }
            const float cutoff = smoothing ? smooth0 : target0;
            const float resonance = smoothing ? smooth1 : target1;
            const float control = std::clamp(
                e * vcfEnvAmount + l * m + cutoff + ((semitones + keyBase) / cutoffSemitones) * keyboard, 0.0f, 1.0f);
            // heldControl starts at -1, outside the clamped range, so the first sample of a block
            // computes the coefficients.
            if (control != heldControl || resonance != heldResonance)
            {
                heldControl = control;
                heldResonance = resonance;
                // The factor 0.25 matches the four filter steps per sample. s1 and c1 approximate
                // the sine and cosine of pi * g; they reach 1 and 0 at g = 0.5.
                const float g = Sh101::cutoffHz(control) * 0.25f * period;
                const float u = 4.0f * g * g;
                const float s1 = g * (sh101VoicePi - (1.2831855f - 0.14159274f * u) * u);
                const float c1 = 1.0f - (1.2146018f - 0.21460181f * u) * u;
                const float s2 = 2.0f * s1 * c1;
                const float damping = 2.0f - 2.0f * resonance;
                const float inverse = 1.0f / (damping * s2 + 2.0f);
                k1 = s2 * inverse;
                k2 = (-2.0f * s1 * s1 - damping * s2) * inverse;
                k3 = 2.0f * s1 * s1 * inverse;
            }

            // The filter: two saturating state-variable stages, four steps a sample.
            constexpr float b = 0.5545f;
            constexpr float cg = 1.8034264f;
            // The gain of 2.65 drives the saturation and is undone by 0.37735847, its reciprocal,
            // at the output.
            const float input = flushed(n + o) * 2.65f;
            float lp1 = 0.0f;
            float lp2 = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // The difference of the integral across a span of 2 * b gives a softened clip. It
                // feeds the second stage's last value back into the first.
                const float sat =
                    (CloneVoiceMath::clipIntegral(fy + b) - CloneVoiceMath::clipIntegral(fy - b)) * cg * 0.25f;
                const float t0 = input - f2a + sat;
                const float t1 = k1 * t0 + k2 * f1a;
                const float t2 = k3 * t0 + k1 * f1a;
                lp1 = f2a + t2;
                f1a += 2.0f * t1;
                f2a += 2.0f * t2;
                const float u0 = lp1 - f2b;
                const float t1b = k1 * u0 + k2 * f1b;
                const float t2b = k3 * u0 + k1 * f1b;
                fy = std::clamp(f1b + t1b, -1.0f, 1.0f);
                lp2 = f2b + t2b;
                f1b += 2.0f * t1b;
                f2b += 2.0f * t2b;
            }
            const float filtered = lp1 + 0.74f * (lp2 - lp1);

            amplitude = e * envelopeWeight + (rampTimes * ramp + rampAt) * gateWeight;
            out = filtered * 0.37735847f * amplitude;
            left[i] += out;
            right[i] += out;
            // The tiny offset keeps the decaying ramp out of the slow denormal range.
            ramp = (ramp + 1e-24f) * rampKeep;
        }
        // Written back after each run, because the next control tick reads the smoothed values.
        smoothed[0] = smooth0;
        smoothed[1] = smooth1;
    }
    sawPhase = saw0;
    pulsePhase = pulse0;
    subPhase = sub0;
    ic1a = f1a;
    ic2a = f2a;
    ic1b = f1b;
    ic2b = f2b;
    y = fy;
    a1 = k1;
    a2 = k2;
    a3 = k3;
    glideSemitones = semitones;
    glideRatio = glide;
    glideCountdown = glideLeft;
    rampState = ramp;
    lastOutputLeft = lastOutputRight = frames > 0 ? out : 0.0f;
    rampState = flushed(rampState);
    bool finished = envelopeWeight != 0.0f ? envelope.isDone() : rampValue() < 1e-6f;
    // With LFO triggering the envelope can run out between two cycles, so a held key keeps the
    // voice alive.
    if (c.vcaEnvTrigger == 0)
        finished = finished && !gate;
    // A held note adds 1, which ranks it above a released one of the same amplitude.
    loudness = (frames > 0 ? amplitude : 0.0f) + (gate ? 1.0f : 0.0f);
    Sh101Controls& pitch = owner->pitchState();
    // Only the voice of the latest note publishes its pitch, and in mid-glide this is the pitch
    // reached so far.
    if (note == pitch.lastNote)
    {
        pitch.glideFromFrequency = glideRatio * frequency;
        pitch.glideFromPitch = static_cast<float>(note) + glideSemitones;
    }
    return !finished;
}

} // namespace Fenn::Q7M::SH101
