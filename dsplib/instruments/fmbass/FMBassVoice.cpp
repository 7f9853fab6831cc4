/*
 * Renders one voice of the bass and adds its stereo output to the caller's buffers. A note start
 * loads pitch, velocity factors, envelopes, modulators and chirp state; render then steps the
 * envelopes and LFO, derives the frequency, and takes the tone either from the chirp or from the
 * partials and operators before noise, filters, gain and highpass. Slower modulation runs in
 * controlStep, once every controlLength samples. Knob values are read live from the owner's
 * Settings, and the owner's last-note pitch is shared between voices, so start must come before
 * render.
 */
#include <algorithm>
#include <cmath>

#include "dsplib/instruments/fmbass/FMBass.h"
#include "dsplib/core/Q7Effect.h"
#include "dsplib/instruments/shared/WaveformTable.h"

namespace Fenn::Q7M {

namespace {

constexpr float ln2 = 0.6931472f;
constexpr float semitone = 0.057762265f;
constexpr float ln16 = 2.7725887f;
constexpr float ln20 = 2.9957323f;
/** Detune in semitones at full "Unison Detune" and pan offsets, by stack index (0: unison off). */
constexpr float detunes[7] = {0.0f, 0.5f, -0.5f, -0.37f, 0.37f, 0.24f, -0.24f};
constexpr float pans[7] = {0.0f, -0.5f, 0.5f, -0.25f, 0.25f, -0.4f, 0.4f};
/** Never changes: what the noise envelope decays to after its attack. */
constexpr float zero = 0.0f;

/** The shared wave at phase p, shifted by half a cycle so that it starts at 0 and rises. */
float sine(float p) noexcept
{
    float q = p + 0.5f;
    q -= std::floor(q);
    return WaveformTable::read(q);
}

/** 10..16000 Hz of a knob value held to 0..1. */
float operatorHz(float x) noexcept
{
    // The factor is ln 1600, so the scale is exponential: 0 gives 10 Hz, 0.5 gives 400 Hz and 1
    // gives 16000 Hz. The clamp lets callers add modulation freely.
    return 10.0f * std::exp(std::clamp(x, 0.0f, 1.0f) * 7.3777589f);
}

/** The left filter's design, for the right filter of the same type. */
void shareCutoff(const ModernAnalogFilter& from, ModernAnalogFilter& to) noexcept
{
    to.k = from.k;
    to.g = from.g;
    to.drive = from.drive;
    for (int t = 0; t < 4; ++t)
        to.tap[t] = from.tap[t];
    to.outGain = from.outGain;
}

// Odd-symmetric distortion: q = 1 returns v unchanged, and a larger q pushes it toward ±1, so v =
// 0.5 with q = 3 gives 1 - 0.125 = 0.875. v must stay within -1..1, or pow gets a negative base
// and can return NaN; callers pass sines scaled by 0.99.
float shaped(float v, float q) noexcept
{
    return v > 0.0f ? 1.0f - std::pow(1.0f - v, q) : -(1.0f - std::pow(1.0f + v, q));
}

} // namespace

bool FMBass::Voice::glideWanted() const noexcept
{
    const FMBass& o = *owner;
    const bool legatoPlaying = o.getNoteStack().size() > 1 && (o.legatoMode || o.internal.unison);
    return o.internal.glideMode == 2 || (o.internal.glideMode == 1 && legatoPlaying);
}

void FMBass::Voice::takeNote(const Q7MidiRecord& record) noexcept
{
    const Settings& s = owner->internal;
    // record.zero carries the position in the unison stack, counted from 0. It becomes 1 and up
    // here, capped at 6, because index 0 of detunes and pans is reserved for unison off.
    unisonIndex = s.unison ? std::min(6, record.zero + 1) : 0;
    detune = detunes[unisonIndex];
    const auto note = static_cast<float>(record.data1 + record.payload.noteOn.transposition + s.transpose - 84);
    targetPitch = note * semitone;
}

void FMBass::Voice::start(const Q7MidiRecord& record) noexcept
{
    FMBass& o = *owner;
    const Settings& s = o.internal;
    const bool glide = glideWanted();
    controlLength = o.controlStepLength;
    controlCounter = 0;
    // render plays the chirp while kickFinished is false; kickPending postpones its set-up to the
    // first rendered sample, where the key factor is known.
    kickFinished = false;
    kickPending = true;
    kickActive = false;
    kickEnabled = s.kickInOn;
    firstSample = true;
    takeNote(record);
    // The curve reaches 1 at full velocity: 127 × 0.0048664 = 0.618, and 0.618 × 1.618 = 1.
    // Velocity 64 gives about 0.41.
    const float v = 0.0048664f * static_cast<float>(record.data2);
    velocityCurve = v * (1.0f + v);
    normalisedVelocity = static_cast<float>(std::max(0, record.data2 - 1)) / 126.0f;
    ampFactor = 1.0f - s.veloAmp + velocityCurve * s.veloAmp;
    fmFactor = 1.0f - s.veloFm + velocityCurve * s.veloFm;
    wave = s.harmWave;
    fundamentalPhase = subPhase = octavePhase = 0.0f;
    noiseLeft.reset(s.noiseColour, o.fs);
    noiseRight.reset(s.noiseColour, o.fs);
    stereoNoise = s.noiseStereo;
    sampleRate = o.fs;
    shape.reset(sampleRate);
    filterLeft.setType(s.filterMode);
    filterRight.setType(s.filterMode);
    // The new type's constants enter the design: the first sample works it out.
    lastCutoff = lastReso = lastLogCutoff = lastPitchExponent = -1.0e30f;
    resoCoefficient = Q7Effect::onePoleCoefficient(o.dt);
    smoothedReso = s.filterReso;
    smoothedCutoff = s.filterCutoff;
    // Before any note the last note is this one: the first note does not glide.
    if (!o.hasLastNote)
    {
        o.lastNotePitch = targetPitch;
        o.hasLastNote = true;
    }
    // Reads the previous note's pitch, so it has to run before lastNotePitch is overwritten.
    glidePitch = glide ? o.lastNotePitch : targetPitch;
    o.lastNotePitch = targetPitch;
    frequency = 523.25116f * std::exp(glidePitch);
    const float a = std::min(1.0f, s.harmShape + s.harmShapeEnvDep);
    amLowpass.setLowpass(true, std::min(20000.0f, std::exp2(9.0f * a) * frequency), sampleRate);
    highpass.setHighpass(true, 20.0f, sampleRate);
    envDest = s.fmEnvDest;
    veloDest = s.veloFmDest;
    lfoDest = s.lfoFmDest;
    randDest = s.randFmDest;
    // The envelopes keep pointers, not copies, so a changed knob reaches a sounding voice at its
    // next step. Settings must stay at the same address while voices play.
    fm.startAttack(&s.fmAttack, &s.fmDecay, &s.fmSustain);
    amp.startAttack(&s.ampAttack, &s.ampDecay, &s.ampSustain);
    dist.startAttack(&s.distAttack, &s.distDecay, &s.distSustain);
    filter.startAttack(&s.filterAttack, &s.filterDecay, &s.filterSustain);
    noise.startAttack(&s.noiseAttack, &s.noiseDecay, &zero);
    amShape.value = 1.0f;
    amShape.target = 0.0f;
    amShape.switchLevel = 999.9f;
    amShape.coefficient = &s.harmShapeEnvDec;
    amShape.stage = Envelope::Release;
    pitchStage = 0;
    pitchAccumulator = 0.0f;
    pitchOffset = 0.0f;
    // The LFO: a note alone starts its own (Beat-Sync, Note); otherwise it follows the global one.
    const bool onlyKey = o.getNoteStack().size() <= 1;
    const auto& snap = o.getStreamSnapshot();
    const auto position = static_cast<float>(snap.songPosition - snap.barStartPosition);
    const std::int32_t mode = o.lfoParams.getMode();
    const bool fresh =
        mode == LfoParams::FirstNote || ((mode == LfoParams::BeatSync || mode == LfoParams::Note) && onlyKey);
    if (fresh)
        lfoValue = lfo.start(&o.lfoParams, onlyKey, false, o.fs, static_cast<float>(snap.tempo), position);
    else
        lfoValue = lfo.copyFrom(o.globalLfo);
    randomValue = random.start(&o.randomParams, false, false, o.fs / static_cast<float>(controlLength),
                               static_cast<float>(snap.tempo), 0.0f);
    fundLevel = s.fundLevel;
    subLevel = s.subLevel;
    octaveLevel = s.octaveLevel;
    masterLevel = s.masterVolume * o.expression;
    const float k = (s.veloKickIn * velocityCurve * velocityCurve + 1.0f - s.veloKickIn) * s.kickInLevel;
    kickLevel2 = 2.0f * k;
    kickCurve = k < 0.1f ? (0.1f - k) * 10.0f : 0.0f;
    power = 1.0f / (10.0f * s.harmShape + 1.0f);
    powerCoefficient = Q7Effect::onePoleCoefficient(20.0f * o.dt);
    lastOutputLeft = lastOutputRight = 0.0f;
}

// Changes only pitch, detune and unison index; envelopes, phases and filters run on. With glide
// enabled, glidePitch keeps its value and nextFrequency carries it to the new target.
void FMBass::Voice::legato(const Q7MidiRecord& record) noexcept
{
    takeNote(record);
    if (owner->internal.glideMode == 0)
        glidePitch = targetPitch;
    frequency = 523.25116f * std::exp(glidePitch);
}

void FMBass::Voice::release(const Q7MidiRecord&) noexcept
{
    const Settings& s = owner->internal;
    fm.release(&s.fmRelease);
    amp.release(&s.ampRelease);
    filter.release(&s.filterRelease);
    amShape.release(&owner->slowRelease);
    dist.release(&owner->slowRelease);
    noise.release(&owner->slowRelease);
    pitchStage = 2;
    pitchAccumulator = 0.0f;
    pitchReleaseStart = pitchOffset;
}

void FMBass::Voice::fastRelease() noexcept
{
    amp.release(&owner->fastReleaseCoefficient);
}

void FMBass::Voice::controlStep(std::int64_t i) noexcept
{
    const FMBass& o = *owner;
    const Settings& s = o.internal;
    const auto& snap = o.getStreamSnapshot();
    const auto position =
        static_cast<float>(static_cast<double>(i) * snap.beatsPerSample + snap.songPosition - snap.barStartPosition);
    randomValue = random.next(position, o.tempo);
    switch (pitchStage)
    {
    case 0:
        // A straight line to 0: with pitchInitSteps = 4 the offset is 0.75, 0.5, 0.25 and 0 times
        // the initial level, one value per control step.
        pitchAccumulator += 1.0f / s.pitchInitSteps;
        pitchOffset = (1.0f - pitchAccumulator) * s.pitchInitLevel;
        if (pitchAccumulator >= 1.0f)
        {
            pitchStage = 1;
            pitchAccumulator = 0.0f;
        }
        break;
    case 1:
        if (s.pitchSlopeSteps >= 30000.0f)
        {
            pitchOffset = 0.0f;
            break;
        }
        {
            // c starts at 0.075, so the offset starts at 0 and joins the end of the first stage
            // without a jump; a falling slope mirrors the curve.
            const float c = 0.075f * std::exp(pitchAccumulator);
            pitchOffset = s.pitchSlopeFalling ? 0.075f - c : c - 0.075f;
            if (std::fabs(pitchAccumulator) < 20.0f)
                pitchAccumulator += 1.0f / s.pitchSlopeSteps;
        }
        break;
    default:
        if (s.pitchReleaseSteps < 10000.0f)
        {
            const float d = 0.075f * std::exp(pitchAccumulator);
            pitchOffset = s.pitchReleaseFalling ? pitchReleaseStart - d + 0.075f : pitchReleaseStart + d - 0.075f;
            if (std::fabs(pitchAccumulator) < 20.0f)
                pitchAccumulator += 1.0f / s.pitchReleaseSteps;
        }
        break;
    }
}

// Prepares an exponential sweep that runs backwards from what the local names suggest: it begins
// at end, the kick-in frequency, and arrives at kickStart. With kickStart = 100 Hz and end = 1600
// Hz, kickSpan is 4 octaves, and halfway through the chirp is at 100 × 2^2 = 400 Hz.
void FMBass::Voice::startKickIn(float z) noexcept
{
    const Settings& s = owner->internal;
    kickActive = true;
    float x = s.harm1 * (veloDest == 0 ? fmFactor : 1.0f);
    if (envDest == 0)
        x += fm.value * s.fmEnvDepth;
    kickStart = operatorHz(x);
    float end = std::min(16000.0f, (z * s.kickInKeytrack + 1.0f) * s.kickInFreq);
    end = std::max(end, 1.0f);
    // Equal ends would make kickSpan and kickRate 0, and kickScale a division by zero.
    if (end == kickStart)
        end = 1.0001f * kickStart;
    kickSpan = std::log2(end / kickStart);
    const float length = std::max(1.0f, s.kickInLength);
    kickRate = kickSpan / length;
    kickElapsed = 0.0f;
    kickRatio = std::exp2(kickSpan);
    kickScale = 1.0f / (kickRate * ln2);
    // Started here, the chirp ends exactly on a whole cycle of operator A.
    const float travel = (kickStart / sampleRate) * (kickRatio - 1.0f) * kickScale;
    // travel is the chirp's length in cycles. A travel of 7.3 gives a starting phase of 0.7, and
    // 0.7 + 7.3 = 8 lands where the operators restart at phase 0.
    kickPhase0 = 1.0f - (travel - std::floor(travel));
    phaseA = kickPhase0;
}

// The render loop's steps, inlined: one call each per sample.
__attribute__((always_inline)) inline float FMBass::Voice::nextFrequency(const Settings& s, float fs, float pitchTarget,
                                                                         float bend, float maxFrequency) noexcept
{
    const float vibrato = lfoValue * s.lfoVibDepth * ln2;
    glidePitch += (pitchTarget - glidePitch) * s.glideCoefficient;
    // A rising pitch envelope can reach 0.075 (e^20 - 1) octaves × 4: the frequency stays below half the rate.
    // A held pitch keeps its exponential: worked out again only when the exponent moves.
    const float pitchExponent = pitchOffset * ln16 + glidePitch + bend + vibrato + owner->logReference;
    if (pitchExponent != lastPitchExponent)
    {
        lastPitchExponent = pitchExponent;
        pitchExponential = std::exp(pitchExponent);
    }
    float f = fs * pitchExponential;
    f = f < maxFrequency ? (f > 0.0f ? f : 0.0f) : maxFrequency;
    frequency = f;
    return f;
}

__attribute__((always_inline)) inline void FMBass::Voice::kickInSample(const Settings& s, float fs, float z,
                                                                       Partials& out) noexcept
{
    if (kickPending)
    {
        kickPending = false;
        startKickIn(z);
    }
    float value = 0.99f * sine(phaseA);
    if (s.distKickIn)
    {
        const float d = std::min(1.0f, dist.value * s.distortion);
        value = shaped(value, 1.0f + 100.0f * d * d);
    }
    // The phase comes from a closed formula instead of a running sum, so rounding does not build
    // up and the end stays on a whole cycle. It can exceed 1; sine keeps only the fraction.
    phaseA = kickPhase0 + (kickStart / fs) * (kickRatio - std::exp2(kickSpan - kickRate * kickElapsed)) * kickScale;
    kickElapsed += 1.0f;
    const float length = std::max(1.0f, s.kickInLength);
    const float r = (1.0f - kickElapsed / length) * kickLevel2 + kickElapsed / length;
    out.shape = (kickCurve * r + 1.0f - kickCurve) * r;
    out.operators = value;
    if (kickElapsed >= length)
        kickFinished = true;
}

__attribute__((always_inline)) inline bool FMBass::Voice::advancePhases(float step) noexcept
{
    bool wrapped = false;
    fundamentalPhase += step;
    // One subtraction is enough: f is at most 0.49 of the rate, so even the octave moves no more
    // than 0.98 of a cycle per sample.
    if (fundamentalPhase >= 1.0f)
    {
        fundamentalPhase -= 1.0f;
        wrapped = true;
    }
    subPhase += 0.5f * step;
    if (subPhase >= 1.0f)
        subPhase -= 1.0f;
    octavePhase += 2.0f * step;
    if (octavePhase >= 1.0f)
        octavePhase -= 1.0f;
    return wrapped;
}

__attribute__((always_inline)) inline float FMBass::Voice::harmonicShape(float f, float a, bool wrapped,
                                                                         float fundamental, float& mark) noexcept
{
    // The exponent falls from 1 at a = 0 to 1/11 at a = 1, which steepens the rise: 0.5 to the
    // power 1/11 is 0.94. Smoothing it avoids steps when the amount changes.
    power += (1.0f / (1.0f + 10.0f * a) - power) * powerCoefficient;
    mark = -1.0f;
    float b = 0.0f;
    if (wave == 0)
    {
        const float w = shape.sawStep(f, &mark);
        const float oo = (1.0f - w) * 0.5f;
        // The bracket is 1 once the lowpass has caught up, giving b = oo. If oo jumps to 1 while
        // the lowpass is still near 0, b starts near 0 and climbs at the lowpass's speed.
        b = oo * (amLowpass.process(oo) + 1.0f - oo);
    }
    else if (wave == 1)
    {
        mark = wrapped ? 1.0f : -1.0f;
        b = fundamental;
        // Only the first quarter, the rise from 0 to the peak, is bent. The power leaves 1 as it
        // is, so the curve rejoins the plain sine at the peak. max keeps a slightly negative value
        // out of pow.
        if (fundamentalPhase < 0.25f)
            b = std::pow(std::max(b, 0.0f), power);
    }
    else
    {
        const float q = shape.phase01();
        const float t = shape.triStep(f);
        if (shape.phase01() < q)
            mark = 0.0f;
        b = 1.0f - (t + 1.0f) * 0.5f;
        if (q < 0.5f)
            b = std::pow(std::max(b, 0.0f), power);
    }
    if (kickActive)
    {
        // The chirp ends with a shape of 1, so the first cycle after it starts from 1 and blends
        // into the real shape over its first half: at phase 0.25, n is 0.5.
        const float n = std::min(1.0f, 2.0f * fundamentalPhase);
        b = b * n + 1.0f - n;
    }
    return b;
}

// Frequencies are worked out here and not in between, so envelope, LFO and random changes reach
// the operators at the next cycle's start.
__attribute__((always_inline)) inline void FMBass::Voice::restartOperators(const Settings& s) noexcept
{
    // firstSample stays set through the chirp. The first restart therefore leaves kickActive
    // alone, so the blend in harmonicShape can run for one cycle; the next restart ends it.
    if (firstSample)
        firstSample = false;
    else
        kickActive = false;
    phaseA = phaseB = 0.0f;
    const float f1 = s.harm1 * (veloDest == 0 ? fmFactor : 1.0f);
    const float f2 = s.harm2 * (veloDest == 1 ? fmFactor : 1.0f);
    auto modulated = [&](float base, std::int32_t dest) {
        return base + (envDest == dest ? fm.value * s.fmEnvDepth : 0.0f) +
               (lfoDest == dest ? lfoValue * s.lfoFmDepth : 0.0f) +
               (randDest == dest ? randomValue * s.randFmDepth : 0.0f);
    };
    // Operator A sweeps between the unmodulated frequencies and B between the modulated ones. With
    // no modulation both run alike.
    base1 = operatorHz(f1);
    mod1 = operatorHz(modulated(f1, 0));
    base2 = operatorHz(f2);
    mod2 = operatorHz(modulated(f2, 1));
    currentA = base1;
    currentB = mod1;
}

__attribute__((always_inline)) inline float FMBass::Voice::operatorSample(const Settings& s, float z, float dt) noexcept
{
    float va = 0.99f * sine(phaseA);
    float vb = 0.99f * sine(phaseB);
    const float d = std::min(1.0f, dist.value * s.distortion);
    if (d > 0.0f)
    {
        const float q = 1.0f + 100.0f * d * d;
        va = shaped(va, q);
        vb = shaped(vb, q);
    }
    const float r = z * s.harmKeytrack + 1.0f;
    const float fa = std::min(16000.0f, r * currentA);
    const float fb = std::min(16000.0f, r * currentB);
    const float hi = std::max(fa, fb);
    // Equal frequencies give A alone, while 200 Hz against 800 Hz gives k = 0.25, a quarter of A
    // and three quarters of B. The test avoids 0 / 0.
    const float k = hi > 0.0f ? std::min(fa, fb) / hi : 1.0f;
    phaseA += fa * dt;
    if (phaseA >= 1.0f)
        phaseA -= 1.0f;
    phaseB += fb * dt;
    if (phaseB >= 1.0f)
        phaseB -= 1.0f;
    currentA += (base2 - currentA) * s.harmSlope;
    currentB += (mod2 - currentB) * s.harmSlope;
    return va * k + vb * (1.0f - k);
}

__attribute__((always_inline)) inline void FMBass::Voice::toneSample(const Settings& s, float dt, float f, float a,
                                                                     float z, Partials& out) noexcept
{
    const bool wrapped = advancePhases(f * dt);
    out.fundamental = sine(fundamentalPhase);
    out.octave = sine(octavePhase);
    float mark = -1.0f;
    out.shape = harmonicShape(f, a, wrapped, out.fundamental, mark);
    if (mark >= 0.0f || firstSample)
        restartOperators(s);
    const float operators = operatorSample(s, z, dt);
    out.sub = sine(subPhase);
    out.operators = operators;
}

__attribute__((always_inline)) inline void FMBass::Voice::followCutoff(const Settings& s, float dt,
                                                                       float cutoffCoefficient) noexcept
{
    smoothedCutoff += (s.filterCutoff - smoothedCutoff) * cutoffCoefficient;
    // 7.6009 is ln 2000, so the knob spans 20 Hz to 40 kHz and 0.5 gives about 894 Hz. The clamp
    // covers only knob and velocity; envelope, LFO, random and key are added after it and can go
    // lower.
    const float logCutoff = ln20 +
                            7.6009f * std::max(0.0f, smoothedCutoff + (normalisedVelocity - 1.0f) * s.veloFilter) +
                            filter.value * s.filterEnv + lfoValue * s.lfoFilterDepth + randomValue * s.randFilterDepth +
                            glidePitch * s.filterKeytrack;
    if (logCutoff != lastLogCutoff)
    {
        lastLogCutoff = logCutoff;
        cutoffExponential = std::exp(logCutoff);
    }
    const float fc = std::min(0.49f, dt * cutoffExponential);
    // Both channels share one design (the same type and cutoff): it is worked out once, on a change.
    if (fc != lastCutoff || smoothedReso != lastReso)
    {
        lastCutoff = fc;
        lastReso = smoothedReso;
        filterLeft.setCutoff(fc, smoothedReso);
        shareCutoff(filterLeft, filterRight);
    }
}

bool FMBass::Voice::render(float* left, float* right, std::int64_t frames) noexcept
{
    FMBass& o = *owner;
    const Settings& s = o.internal;
    const float fs = sampleRate;
    const float dt = 1.0f / fs;
    const float ramp = o.rampFactor;
    auto rampOf = [ramp](float target, float& current) {
        float inc = (target - current) * ramp;
        if (std::fabs(inc) < 1e-6f)
        {
            current = target;
            inc = 0.0f;
        }
        return inc;
    };
    const float fundInc = rampOf(s.fundLevel, fundLevel);
    const float subInc = rampOf(s.subLevel, subLevel);
    const float octInc = rampOf(s.octaveLevel, octaveLevel);
    const float masterInc = rampOf(s.masterVolume * o.expression, masterLevel);
    // Pan 0 is hard left and 1 hard right; the centre leaves both gains at 1, and moving away
    // lowers the opposite side. At full spread, index 3 gets pan 0.25 and so a right gain of 0.5.
    const float pan = 0.5f + s.unisonSpread * pans[unisonIndex];
    leftGain = pan > 0.5f ? 1.0f - 2.0f * (pan - 0.5f) : 1.0f;
    rightGain = pan < 0.5f ? 2.0f * pan : 1.0f;
    if (unisonIndex != 0)
    {
        leftGain *= s.unisonGain;
        rightGain *= s.unisonGain;
    }
    const float pitchTarget = targetPitch + s.unisonDetune * detune * semitone;
    const float far = smoothedCutoff - s.filterCutoff;
    // Large knob jumps are followed faster: at a distance of 1 the coefficient is about 1000 / fs,
    // near the target about a hundredth of that. The distance is taken once per call.
    const float cutoffCoefficient = (far * far * far * far + 0.01f) * 0.990099f * (1000.0f * dt);
    const float bend = o.bendSemitones * semitone;
    const float modWheel = s.lfoModWheel ? o.modWheel : 1.0f;
    const float maxFrequency = 0.49f * fs;

    for (std::int64_t i = 0; i < frames; ++i)
    {
        // The levels' ramps, the control rate's step, the envelopes and the LFO.
        fundLevel += fundInc;
        subLevel += subInc;
        octaveLevel += octInc;
        masterLevel += masterInc;
        // start leaves the counter at 0, so a note's first sample takes a control step; the count
        // then carries on across render calls.
        if (--controlCounter < 0)
        {
            controlCounter = controlLength - 1;
            controlStep(i);
        }
        smoothedReso += (s.filterReso - smoothedReso) * resoCoefficient;
        fm.step();
        amp.step();
        amShape.step();
        dist.step();
        filter.step();
        noise.step();
        lfoValue = lfo.next(0.0f, o.tempo) * modWheel;

        // The tone: the kick-in chirp first, then the partials and the operators.
        const float f = nextFrequency(s, fs, pitchTarget, bend, maxFrequency);
        const float a = std::min(1.0f, amShape.value * s.harmShapeEnvDep + s.harmShape);
        if (wave == 0)
            amLowpass.setLowpass(false, std::min(20000.0f, std::exp2(9.0f * a) * f), fs);
        const float z = f / 65.41f - 1.0f;
        Partials tone;
        // During the chirp the partials stay at 0 and their phases stand still, so they set off
        // from phase 0 when it ends.
        if (kickEnabled && !kickFinished)
            kickInSample(s, fs, z, tone);
        else
            toneSample(s, dt, f, a, z, tone);

        // Noise, the filters and the output.
        const float noiseL = noiseLeft.next();
        const float noiseR = stereoNoise ? noiseRight.next() : noiseL;
        followCutoff(s, dt, cutoffCoefficient);
        const float mix = tone.fundamental * fundLevel + tone.sub * subLevel + tone.octave * octaveLevel +
                          tone.shape * tone.operators;
        const float noiseGain = noise.value * s.noiseLevel;
        const float gain = amp.value * ampFactor * masterLevel;
        // Gain comes after the filter, so velocity, volume and the amplitude envelope do not
        // change the level going into it. The noise has its own envelope applied before the
        // filter.
        const float outL = filterLeft.process(0.3f * (mix + noiseL * noiseGain)) * gain * leftGain;
        const float outR = filterRight.process(0.3f * (mix + noiseR * noiseGain)) * gain * rightGain;
        float hpL = 0.0f;
        float hpR = 0.0f;
        highpass.processStereo(outL, outR, hpL, hpR);
        left[i] += hpL;
        right[i] += hpR;
    }
    // The threshold is -120 dB. A sustain of 0 also brings the voice to its end here, even while
    // the key is held.
    return amp.value > 1e-6f;
}

} // namespace Fenn::Q7M
