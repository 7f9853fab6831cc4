/*
 * Renders one synth voice into a stereo buffer on two time scales: a control tick once per period
 * samples, and a per-sample chain of oscillators, EQ, mixer, filter, amplifier and optional
 * doubling. The tick turns settings, envelopes, LFOs and routes into targets and per-sample steps,
 * which the sample loop then adds up. start fills the voice's state before the first render;
 * retrigger, release and kill change it afterwards. Pitch and cutoff are summed as natural
 * logarithms, so their modulations add before a single exp.
 */
#include "dsplib/instruments/analoguepoly/AnaloguePolyVoice.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/filters/SectionDesign.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyTables.h"

namespace Fenn::Q7M {

namespace {

// ln 2 / 12, one semitone in natural-log pitch: twelve of them add 0.693, and exp then doubles the
// increment.
constexpr float analoguePolyVoiceSemitone = 0.057762265f;
// In cycles per sample, so a cycle keeps about 6.7 samples before hard sync adjusts oscillator 2.
constexpr float maxIncrement = 0.15f;
// Stays below 2 so that the widest pulse, x / 2 = 0.995, still has a low part.
constexpr float maxShape = 1.99f;
/** The quad oscillators' detunes per unit of spread. */
constexpr float quadOffsets[AnaloguePolyQuadOscillator::count] = {0.0f, 0.00504f, 0.00752f, -0.00192f, -0.01088f};
// Parked in an envelope's limit once its attack is over, so that the limit test in tickEnvelopes
// does not fire again at ordinary levels.
constexpr float sustainLimit = 999.9f;
constexpr float twoPi = 6.2831855f;

inline float clampf(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

/** x moves a P-th of the way to its target. */
inline void smooth(float& x, float target, float invPeriod) noexcept
{
    x += (target - x) * invPeriod;
}

inline void snap(float& x, float target) noexcept
{
    // Exponential smoothing closes in on its target without a definite end; this finishes it, so a
    // settled control is exactly its setting.
    if (std::fabs(target - x) < 1e-6f)
        x = target;
}

/** A mixer level moved by envelope 3: above 0 it adds, below it fades the level out. */
inline float levelWithOffset(float e, float level) noexcept
{
    // With a level of 0.4, e = 0.5 gives 0.65, e = -0.5 gives 0.1 and e = -1 gives silence. Below
    // -1 the square would rise again, so callers must keep e at -1 or above.
    return e > 0.0f ? e * e + level : (e + 1.0f) * (e + 1.0f) * level;
}

/** The saturating band-pass state: b - b³/3 within ±1, ±2/3 beyond. */
inline float saturate3(float b) noexcept
{
    // c is 2b within ±1 and ±2 beyond. For b = 0.5, c = 1 and the result is 0.5 - 1/24 = 0.4583,
    // the same as b - b³/3.
    const float c = std::fabs(b + 1.0f) - std::fabs(b - 1.0f);
    return (0.5f - c * c / 24.0f) * c;
}

} // namespace

std::int32_t AnaloguePolyVoice::driftTicks(float r, float driftScale) noexcept
{
    // The cube favours short times: r = 0 gives driftScale + 20 ticks, r = 0.5 an eighth of
    // driftScale plus 20, and r = 1 just 20. The constant 20 also keeps the division by this count
    // in tickLfos away from zero.
    const float w = 1.0f - r;
    return static_cast<std::int32_t>(driftScale * w * w * w + 20.0f);
}

float AnaloguePolyVoice::driftTarget(float seed) noexcept
{
    float a = std::fmod(seed, 400.0f);
    // Folds the seed into a triangle of period 800, so seeds 300 and 500 both give 300. The result
    // depends on the seed alone, which lets voices that copy the same seed drift alike.
    if (std::fmod(seed, 800.0f) > 400.0f)
        a = 400.0f - a;
    // The scaled root wraps to a u in -1..1, and the parabola below shapes it like a sine, giving
    // a target within 0..1.
    const float u = std::fmod(std::sqrt(a) * 1000.0f, 2.0f) - 1.0f;
    return (1.0f + 4.0f * u * (1.0f - std::fabs(u))) * 0.5f;
}

void AnaloguePolyVoice::doublingWindow(float semitones, float sampleRate, float& windowOut, float& jumpOut) noexcept
{
    // Twice the note's frequency: the window spans two periods, so the jump of half a
    // window keeps the waveform's phase.
    const float f = 27.5f * std::pow(1.0594630943592953f, semitones - 9.0f);
    // At 44100 Hz, semitone 60 gives f = 523.25 and d = 337 samples, two periods of the note. That
    // is under 500, so it doubles to 674 and the jump becomes 337, still a whole number of
    // periods.
    float d = 4.0f * sampleRate / f;
    const float shortest = 500.0f * sampleRate / 44100.0f;
    const float longest = 4000.0f * sampleRate / 44100.0f;
    while (d < shortest)
        d *= 2.0f;
    while (d > longest)
        d *= 0.5f;
    // Above about 110 kHz the longest window outgrows the ring; reading past it would
    // read what was just overwritten.
    const auto ringLimit = static_cast<float>(ringSize - 2);
    windowOut = std::min(d, ringLimit);
    jumpOut = std::min(d * 0.5f, ringLimit);
}

// Linear to 0.9, then a parabola that leaves with slope 1 and reaches 1.0 with slope 0 at 1.1, so
// neither joint has a corner. An input of 1.0 after the drive gives 0.975.
float AnaloguePolyVoice::kneeClip(float u, float drive) noexcept
{
    const float z = u * drive;
    const float a = std::fabs(z);
    if (a <= 0.9f)
        return z;
    const float s = z < 0.0f ? -1.0f : 1.0f;
    if (a <= 1.1f)
        return s * ((-2.5f * a + 5.5f) * a - 2.025f);
    return s;
}

void AnaloguePolyVoice::setPitchAndVelocity(const Q7MidiRecord& event, const AnaloguePolySettings& s) noexcept
{
    note = event.data1;
    key = note;
    // Velocity 127 gives x = 0.618 and a factor of 1; velocity 64 gives about 0.41.
    const float x = 0.0048664f * static_cast<float>(event.data2);
    velocityFactor = x * (1.0f + x);
    // Runs from -5 at velocity 0 to 0 at 127, so full velocity leaves the cutoff where it is and
    // softer notes lower it.
    velocityLog = 5.0f * static_cast<float>(event.data2) / 127.0f - 5.0f;
    const float semitones =
        static_cast<float>(note - 60 + event.payload.noteOn.transposition) + event.payload.noteOn.tuneOffset;
    // Relative to note 60: note 72 without transposition or tuning gives 0.693, an octave in log
    // units.
    pitchTarget = semitones * analoguePolyVoiceSemitone;
    doublingWindow(semitones + 60.0f, s.sampleRate, window, jump);
    // A crossfade lasts a quarter of a second at any sample rate.
    crossfadeStep = 4.0f * s.invSampleRate;
}

void AnaloguePolyVoice::startModulators(const AnaloguePolySettings& s, bool copySampleAndHold) noexcept
{
    for (std::int32_t j = 0; j < 2; ++j)
    {
        Lfo& l = lfos[j];
        const AnaloguePolyLfoClock& c = s.clocks[j];
        l.sync = s.lfoSync[j];
        l.shape = s.lfoShape[j];
        if (l.sync)
        {
            const double b = s.lfoBeats[j];
            // Puts the song position into the LFO's -1..1 cycle: 5.5 beats with b = 4 leaves 1.5,
            // so the phase is -0.25. The remainder is taken in double, because a float would lose
            // the fraction of a beat late in a long song.
            l.phase = static_cast<float>(2.0 * std::fmod(std::fabs(s.positionInBeats), b) / b - 1.0);
        }
        else
        {
            l.phase = c.phase - 1.0f;
        }
        l.driftCounter = c.driftCounter;
        l.driftPrevious = c.driftPrevious;
        l.driftCurrent = c.driftCurrent;
        l.driftSeed = c.driftSeed;
        if (copySampleAndHold)
            l.sampleAndHold = c.sampleAndHold;
        const float v = s.fadePosition[j];
        // Above the centre the LFO fades in, below it fades out, and the band between switches
        // fading off. At v = 0.75 the step is 0.0001, so the fade takes 10000 control ticks.
        if (v > 0.505f)
        {
            l.fade = 0.0f;
            l.fadeTarget = 1.0f;
            l.fadeStep = std::min(1.0f, 0.001f / ((2.0f * v - 1.0f) * 20.0f));
            l.fading = true;
        }
        else if (v < 0.495f)
        {
            l.fade = 1.0f;
            l.fadeTarget = 0.0f;
            // v = 0.25 steps by -0.0002, or 5000 ticks. v = 0 would divide by zero and takes the
            // full step instead, so the LFO is gone at the first tick.
            l.fadeStep = v > 0.0f ? std::max(-1.0f, -0.001f / (80.0f * v * v)) : -1.0f;
            l.fading = true;
        }
        else
        {
            l.fade = 1.0f;
            l.fadeTarget = 1.0f;
            l.fadeStep = 0.0f;
            l.fading = false;
        }
    }
    env3Value = s.env3StartLevel;
    // Without a start time the opening bump is skipped, and envelope 3 begins in its hold phase.
    env3Phase = s.env3StartTime <= 0.0f ? 1 : 0;
    env3Time = 0.0f;
    env3Destination = s.env3Destination;
    for (float& e : env3Out)
        e = 0.0f;
}

// Everything a new note must not inherit is rewritten here, since the voice may still carry state
// from its last note. Smoothed controls mostly take their settings directly; otherwise the note
// would open with a sweep from the old values.
void AnaloguePolyVoice::start(const Q7MidiRecord& event, std::int32_t delay, float glideSource,
                              const AnaloguePolySettings& s) noexcept
{
    startPending = false;
    retriggerPending = false;
    startDelay = delay;
    retriggerCountdown = 0;
    period = std::max(1, s.controlPeriod);
    // The sample loop decrements before testing, so 1 makes the first rendered sample run a
    // control tick, before any increment or gain is used.
    tickCounter = 1;
    firstTick = true;
    oddTick = false;
    pressure = 0.0f;
    noteGain = event.payload.noteOn.zoneGain;
    setPitchAndVelocity(event, s);
    // A glideSource of -1000 or lower means there is no pitch to glide from, and the note begins
    // on its target.
    glidePitch = glideSource > -1000.0f ? glideSource : pitchTarget;
    lastPitch = glidePitch;

    quadMode = s.quad;
    doubles = s.doubling;
    osc1.reset();
    quad.reset();
    sub.reset();
    osc2.reset();
    for (float& inc : increments1)
        inc = 0.0f;
    increment2 = 0.0f;
    lastOsc1 = lastOsc2 = modulationBefore = 0.0f;

    osc1PitchSmoothed = s.osc1Pitch;
    osc2PitchSmoothed = s.osc2Pitch;
    bendSmoothed = s.bend;
    osc1EnvShapeSmoothed = s.osc1EnvShape;
    osc2EnvShapeSmoothed = s.osc2EnvShape;
    osc1BaseSmoothed = clampf(s.osc1Shape, -1.0f, maxShape);
    osc2BaseSmoothed = clampf(s.osc2Shape, -1.0f, maxShape);
    subShapeSmoothed = s.subShape;
    filterEnvAmountSmoothed = s.filterEnvAmount;
    keytrackSmoothed = s.filterKeytrack;
    cutoffSmoothed = s.cutoff;
    wheelCutoffSmoothed = 0.0f;
    pressureCutoffSmoothed = 0.0f;
    saturationSmoothed = s.saturation;
    slopeSmoothed = s.slope;
    modDepthSmoothed = s.modDepth;
    lfo2DepthSmoothed = s.lfo2Depth;
    lfo1DepthSmoothed = s.lfo1Depth;
    widthSmoothed = s.width;
    mixerDriveSmoothed = s.mixerDrive;
    mixerDrive2Smoothed = s.mixerDrive2;
    ampGainSmoothed = 0.0f;
    ampShapeSmoothed = s.ampShape;
    // Up to 0.5 the cubic weight is constant, then it falls to 0 at 1: a shape of 0.75 gives
    // 1.0417. shapeOffset cancels the shaper's resting value: where the clipper gives -0.1, the
    // cubic adds 0.001 * shapeK and the sum is 0.
    shapeK = ampShapeSmoothed <= 0.5f ? 2.0833333f : (2.0f - 2.0f * ampShapeSmoothed) * 2.0833333f;
    shapeOffset = 0.1f - 0.001f * shapeK;
    const float velocityGain = (1.0f - s.velocityAmp[0] + s.velocityAmp[0] * velocityFactor) *
                               (1.0f - s.velocityAmp[1] + s.velocityAmp[1] * velocityFactor);
    ampGainSmoothed = s.volumeLevel * velocityGain;

    // Order is level, target, limit, stage. The attack aims at 1.5 but stops at 1, so it arrives
    // in finite time on a steep part of the curve. The starting level of 1e-6 just passes the test
    // at the end of render, so a voice is not reported finished before its first tick.
    filterEnvelope = {1e-6f, 1.5f, 1.0f, Attack};
    ampEnvelope = {1e-6f, 1.5f, 1.0f, Attack};
    startModulators(s, true);
    for (float& r : routes)
        r = 0.0f;
    pan = 0.5f;

    // Together these make the first updateEq call design the filter and take its coefficients
    // without a ramp.
    eqRamp = 8;
    eqJump = true;
    z1 = z2 = 0.0f;
    eqFrequency = eqFrequencyTarget = eqFrequencySmoothed = 1000.0f;
    eqGain = eqGainTarget = 1.0f;
    eqDriveCurrent = eqKneeDrive = s.eqDrive;
    eqDc = eqPrevious = 0.0f;

    gain1 = gain2 = gainRing = gainSub = 0.0f;
    step1 = step2 = stepRing = stepSub = 0.0f;
    mixerFollower = 0.0f;
    mixerClipper.reset(0.5f, 0.0f);

    for (float& st : stages)
        st = 0.0f;
    poleCoefficient = poleTarget = poleStep = 0.0f;
    bandCoefficient = bandTarget = bandStep = 0.0f;
    band = low = 0.0f;

    ampLevel = ampStep = 0.0f;
    panRamped = 0.5f;
    panStep = 0.0f;
    shapeFollower = 0.0f;
    ampClipper.reset(0.4f, -0.1f);
    outputDc = 0.0f;

    writeIndex = 0;
    readA = readB = 0.0f;
    crossfading = false;
    crossfade = 0.0f;
    speed = s.doublingSpeed;
    // An undoubled voice neither writes nor reads the ring, so the clear is skipped. A doubled one
    // needs it, or the copy would begin with the last note's sound.
    if (doubles)
        std::fill(std::begin(ring), std::end(ring), 0.0f);
    state = stateHeld;
}

// With a delay the event is only stored, and render calls back with delay 0 when the countdown
// ends. There is one slot, so a second deferred retrigger replaces the first.
void AnaloguePolyVoice::retrigger(const Q7MidiRecord& event, std::int32_t delay, bool restart,
                                  const AnaloguePolySettings& s) noexcept
{
    if (delay > 0)
    {
        deferredEvent = event;
        deferredRestart = restart;
        retriggerCountdown = delay;
        return;
    }
    retriggerPending = false;
    // Forces a control tick on this very sample, because render handles the retrigger before it
    // counts the tick down.
    tickCounter = 1;
    setPitchAndVelocity(event, s);
    // A restarted note jumps to its pitch unless glideAll is set; a note without restart glides
    // from wherever the pitch is.
    if (restart && !s.glideAll)
        glidePitch = pitchTarget;
    bendSmoothed = s.bend;
    const float velocityGain = (1.0f - s.velocityAmp[0] + s.velocityAmp[0] * velocityFactor) *
                               (1.0f - s.velocityAmp[1] + s.velocityAmp[1] * velocityFactor);
    ampGainSmoothed = s.volumeLevel * velocityGain;
    state = stateHeld;
    // Without restart the envelopes and LFOs run on, and just pitch, velocity and gain change.
    if (!restart)
        return;
    for (Envelope* e : {&filterEnvelope, &ampEnvelope})
    {
        const std::int32_t which = e == &filterEnvelope ? 0 : 1;
        // The attack resumes from the current level, so a sounding note does not click. A level
        // above 1 goes to Decay instead, because the attack's limit would cut it to 1 in a single
        // tick.
        if (e->level <= 1.0f)
            *e = {e->level, 1.5f, 1.0f, Attack};
        else
            *e = {e->level, s.sustain[which], sustainLimit, Decay};
    }
    startModulators(s, true);
}

void AnaloguePolyVoice::release() noexcept
{
    eventSerial = -1;
    // Both envelopes head for 0 from their present level, whatever stage they were in, so an early
    // release does not jump.
    for (Envelope* e : {&filterEnvelope, &ampEnvelope})
    {
        e->target = 0.0f;
        e->limit = sustainLimit;
        e->stage = Release;
    }
    state = stateReleased;
    env3Phase = 2;
    env3Time = 0.0f;
    // The release curve starts at e^0 - 1 = 0 and is added to this value, which keeps envelope 3
    // continuous.
    env3Released = env3Value;
}

// Drops only the amp envelope, at the declick rate; the filter envelope keeps its stage, so the
// timbre does not lurch during the short fade.
void AnaloguePolyVoice::kill() noexcept
{
    eventSerial = -1;
    state = stateDead;
    ampEnvelope.target = 0.0f;
    ampEnvelope.limit = sustainLimit;
    ampEnvelope.stage = Kill;
}

// Runs once per sample but designs a filter only every ninth call: that call sets the steps and
// the next eight add them, an eighth of the way each. This spares the sine, cosine and root and
// avoids jumps in the coefficients.
void AnaloguePolyVoice::updateEq(float frequency, float gainValue, float sampleRate) noexcept
{
    if (eqRamp < 8 && !eqJump)
    {
        b0 += db0;
        b1 += db1;
        b2 += db2;
        a1 += da1;
        a2 += da2;
        ++eqRamp;
        return;
    }
    // RBJ peaking equaliser, Q 5.
    const float w = twoPi * frequency / sampleRate;
    const float alpha = std::sin(w) / (2.0f * 5.0f);
    // The cookbook's A is the square root of the linear peak gain, since boost and cut each carry
    // half of it.
    const float A = std::sqrt(gainValue);
    const auto c = Tamber::Dsp::cookbookPeak(std::cos(w), alpha, A).normalisedByReciprocal();
    const float nb0 = c.b0;
    const float nb1 = c.b1;
    const float nb2 = c.b2;
    const float na2 = c.a2;
    if (eqJump)
    {
        b0 = nb0;
        // A peaking section has the same middle coefficient above and below, so a1 can take b1's
        // value here and in the ramp.
        b1 = a1 = nb1;
        b2 = nb2;
        a2 = na2;
        db0 = db1 = db2 = da1 = da2 = 0.0f;
        eqJump = false;
        eqRamp = 8;
        return;
    }
    db0 = (nb0 - b0) * 0.125f;
    db1 = (nb1 - b1) * 0.125f;
    db2 = (nb2 - b2) * 0.125f;
    da1 = (nb1 - a1) * 0.125f;
    da2 = (na2 - a2) * 0.125f;
    eqRamp = 0;
}

float AnaloguePolyVoice::readRing(float position) const noexcept
{
    // ring[0] is the guard slot: sample i of the line is ring[i + 1], so r[i - 1] is ring[i].
    const auto i = static_cast<std::int32_t>(position);
    const float f = position - static_cast<float>(i);
    const float before = ring[i];
    return before + (ring[i + 1] - before) * f;
}

// The order matters: envelope 3 moves the LFO rates, so it precedes the LFOs, and the routes need
// both envelopes and LFOs. Pitches, shapes, levels, filter and amplifier then read the finished
// routes.
void AnaloguePolyVoice::controlTick(AnaloguePolySettings& s) noexcept
{
    // A plain smooth call therefore closes 1/period of the gap per tick.
    const float invP = 1.0f / static_cast<float>(period);
    // 1. The EQ clipper's curve follows the drive.
    eqKneeDrive = eqDriveCurrent;
    tickCounter = period;

    // 2. to 5. The modulators: the LFO fades, the filter and amp envelopes, envelope 3, the LFOs.
    fadeLfos();
    tickEnvelopes(s);
    tickEnvelope3(s);
    tickLfos(s);
    // 6. to 9. The routes, the EQ's targets, the depths for the next tick's routes.
    updateRoutes(s, invP);
    updateEqTargets(s);
    smooth(modDepthSmoothed, s.modDepth, invP);
    smooth(lfo2DepthSmoothed, s.lfo2Depth, invP);

    // 10. to 17. The oscillators' pitches and shapes, the mixer, the filter and the amplifier.
    updatePitches(s, invP);
    updateShapes(s, invP);
    updateMixerLevels(s, invP);
    updateFilter(s, invP);
    updateAmplifier(s, invP);

    // 18. First tick: oscillator 2's start phase, coefficients at once.
    if (firstTick)
    {
        // Must follow updateShapes, as setPhase computes the starting value from the shape just
        // set.
        osc2.setPhase(s.osc2Phase);
        bandCoefficient = bandTarget;
        poleCoefficient = poleTarget;
    }
    // The loop adds a step before each sample, so the target is reached on the last sample of the
    // period. On the first tick current and target are equal and the steps are 0.
    bandStep = (bandTarget - bandCoefficient) * invP;
    poleStep = (poleTarget - poleCoefficient) * invP;
    firstTick = false;
}

void AnaloguePolyVoice::fadeLfos() noexcept
{
    for (Lfo& l : lfos)
    {
        if (l.fading)
        {
            l.fade += l.fadeStep;
            // Within one step of the target the fade lands on it exactly, so it cannot overshoot
            // and run away.
            if (std::fabs(l.fade - l.fadeTarget) < std::fabs(l.fadeStep))
            {
                l.fade = l.fadeTarget;
                l.fading = false;
            }
        }
        else
        {
            l.fade = l.fadeTarget;
        }
    }
}

void AnaloguePolyVoice::tickEnvelopes(const AnaloguePolySettings& s) noexcept
{
    for (std::int32_t which = 0; which < 2; ++which)
    {
        Envelope& e = which == 0 ? filterEnvelope : ampEnvelope;
        float c = 1.0f;
        switch (e.stage)
        {
        case Attack: c = s.attack[which]; break;
        case Decay: c = s.decay[which]; break;
        case Release: c = s.release[which]; break;
        default: c = s.declick; break; // a kill fades within a few ticks
        }
        // Moves the fraction c of the remaining distance per tick; c is a coefficient, not a time.
        e.level += (e.target - e.level) * c;
        // In practice this is the end of the attack: the level is trimmed to 1 and the decay to
        // sustain begins.
        if (e.level >= e.limit)
        {
            e.level = e.limit;
            e.limit = sustainLimit;
            e.stage = Decay;
            e.target = s.sustain[which];
        }
    }
}

void AnaloguePolyVoice::tickEnvelope3(const AnaloguePolySettings& s) noexcept
{
    switch (env3Phase)
    {
    case 0:
        // A start time set to 0 during the bump ends it here instead of dividing by 0.
        env3Time += s.env3StartTime > 0.0f ? 1.0f / s.env3StartTime : 1.0f;
        // The two pieces meet: at 0.5 both give a sixth of the start level (1 / 6 and 0.5 / 3),
        // and the second falls in a line to 0 at time 1.
        env3Value = env3Time < 0.5f ? s.env3StartLevel / (10.0f * env3Time + 1.0f)
                                    : s.env3StartLevel * (1.0f - env3Time) / 3.0f;
        if (env3Time >= 1.0f)
        {
            env3Phase = 1;
            env3Time = 0.0f;
        }
        break;
    case 1:
        // A period this long counts as no movement, and the envelope rests at 0.
        if (s.env3HoldPeriod >= 30000.0f)
        {
            env3Value = 0.0f;
        }
        else
        {
            // Starts at 0 and grows ever faster: 0.129 at time 1, 0.479 at time 2. Time stops near
            // 20, which keeps exp from overflowing on a long note.
            env3Value = 0.075f * (std::exp(env3Time) - 1.0f);
            if (s.env3HoldFalls)
                env3Value = -env3Value;
            if (std::fabs(env3Time) < 20.0f)
                env3Time += 1.0f / s.env3HoldPeriod;
        }
        break;
    default:
        // For longer periods nothing is written, so the value stays as it was at release.
        if (s.env3ReleasePeriod < 10000.0f)
        {
            const float slope = 0.075f * (std::exp(env3Time) - 1.0f);
            env3Value = s.env3ReleaseFalls ? env3Released - slope : env3Released + slope;
            if (std::fabs(env3Time) < 20.0f)
                env3Time += 1.0f / s.env3ReleasePeriod;
        }
        break;
    }
    for (float& e : env3Out)
        e = 0.0f;
    // One slot at most is nonzero: 0 both pitches, 1 oscillator 2's pitch, 2 and 3 the LFO rates,
    // 4 the quad detune, 5 and 6 the shapes, 7 to 9 the mixer levels. The level slots stop at -1,
    // because levelWithOffset at -2 would return the full level again.
    switch (env3Destination)
    {
    case 1: env3Out[0] = 4.0f * env3Value; break;
    case 2: env3Out[1] = 4.0f * env3Value; break;
    case 3: env3Out[2] = env3Value; break;
    case 4: env3Out[3] = env3Value; break;
    case 5: env3Out[4] = 2.0f * env3Value; break;
    case 6: env3Out[5] = 2.0f * env3Value; break;
    case 7: env3Out[6] = 2.0f * env3Value; break;
    case 8: env3Out[7] = std::max(-1.0f, env3Value); break;
    case 9: env3Out[8] = std::max(-1.0f, env3Value); break;
    case 10: env3Out[9] = std::max(-1.0f, env3Value); break;
    default: break;
    }
}

void AnaloguePolyVoice::tickLfos(const AnaloguePolySettings& s) noexcept
{
    const float sr = s.sampleRate;
    for (std::int32_t j = 0; j < 2; ++j)
    {
        Lfo& l = lfos[j];
        const float r = clampf(s.ratePosition[j] + env3Out[2 + j], 0.0f, 1.0f);
        if (l.shape == 6)
        {
            // Shape 6 glides in a straight line between pseudo-random targets. With n = 20 a new
            // segment starts at t = 1/20 and ends at t = 1 when the counter reaches 0; the next
            // tick picks a new target. This shape has no use for the phase, so it skips the rest.
            const std::int32_t n = driftTicks(r, s.driftScale);
            if (l.driftCounter <= 0)
            {
                l.driftCounter = n;
                l.driftPrevious = l.driftCurrent;
                l.driftCurrent = driftTarget(l.driftSeed);
                l.driftSeed += 1.0f;
            }
            l.driftCounter -= 1;
            const float t = static_cast<float>(n - l.driftCounter) / static_cast<float>(n);
            l.value = 2.0f * (l.driftPrevious + (l.driftCurrent - l.driftPrevious) * t - 0.5f);
            continue;
        }
        float increment;
        if (l.sync)
        {
            // Rounds the rate to one of 20 divisions: r = 0.5 gives 10, and r = 1 gives 19.
            const float b = AnaloguePolyTables::beats(std::min(19, static_cast<std::int32_t>(19.0f * r + 0.5f)));
            increment = s.tempoWord * 32.0f / b * 0.001f;
        }
        else
        {
            // The rate is 0.01 to 20 Hz with a square law, about 5 Hz at r = 0.5. The factor 2 is
            // there because a cycle spans -1 to 1.
            increment = 2.0f * (19.99f * r * r + 0.01f) * static_cast<float>(period) / sr;
        }
        const float p = l.phase;
        switch (l.shape)
        {
        // A parabola close to a sine: 1 at p = 0.5, -1 at p = -0.5, and 0 at the centre and the
        // ends.
        case 0: l.value = 4.0f * p * (1.0f - std::fabs(p)); break;
        case 1: l.value = p >= 0.0f ? 1.0f : -1.0f; break;
        case 2: l.value = p; break;
        case 3: l.value = -p; break;
        case 4: l.value = AnaloguePolyTables::pump(p); break;
        default: l.value = s.sampleAndHoldTable ? s.sampleAndHoldTable[l.sampleAndHold & 511] : 0.0f; break;
        }
        // Advancing after the value is taken lets the first tick sound the starting phase. A
        // sample-and-hold LFO moves to its next entry once per cycle, with the index held in
        // 0..511.
        l.phase += increment;
        if (l.phase > 1.0f)
        {
            l.phase -= 2.0f;
            l.sampleAndHold = (l.sampleAndHold + 1) & 511;
        }
    }
}

void AnaloguePolyVoice::updateRoutes(const AnaloguePolySettings& s, float invP) noexcept
{
    smooth(lfo1DepthSmoothed, s.lfo1Depth, invP);
    for (float& r : routes)
        r = 0.0f;
    // Level is a gain rather than an offset, so it starts from the note's gain. With LFO 1 routed
    // here the base drops by the depth, which leaves room for the LFO's swing.
    routes[RouteLevel] = s.lfo1Route == RouteLevel ? (1.0f - lfo1DepthSmoothed) * noteGain : noteGain;
    // At a depth of 0.5 and an LFO value of 1 the pan is 0.85; larger swings are cut at the edges.
    pan = s.lfo1Route == RoutePan ? clampf(lfo1DepthSmoothed * lfos[0].value * 0.7f + 0.5f, 0.0f, 1.0f) : 0.5f;
    // lfo1EffectiveDepth adds the wheel and pressure, and render refreshes it before its loop,
    // ahead of the first tick.
    if (s.lfo1Route > RouteNone && s.lfo1Route < RouteCount)
        routes[s.lfo1Route] += lfos[0].value * s.lfo1Scale * lfo1EffectiveDepth * lfos[0].fade;
    // The oscillator sources act at audio rate only.
    if (s.modDestination > RouteNone && s.modDestination < RouteLevel)
    {
        if (s.modSource == 1)
            routes[s.modDestination] += filterEnvelope.level * modDepthSmoothed;
        else if (s.modSource == 2)
            routes[s.modDestination] += ampEnvelope.level * modDepthSmoothed;
    }
    // LFO 2 has to stay below RouteLevel, since from there on the entries are not plain offsets.
    if (s.lfo2Destination > RouteNone && s.lfo2Destination < RouteLevel)
        routes[s.lfo2Destination] += lfos[1].value * lfo2DepthSmoothed * lfos[1].fade;
}

void AnaloguePolyVoice::updateEqTargets(const AnaloguePolySettings& s) noexcept
{
    const float eqPosition = clampf(s.eqFrequencyPosition + routes[RouteEqFreq], 0.0f, 1.0f);
    eqFrequencyTarget = 25.0f * std::exp(5.9914646f * eqPosition); // 25 × 400^x
    const float g = clampf(s.eqGainPosition + routes[RouteEqGain], 0.0f, 1.0f);
    // Spans -48 to 48 dB: g = 0.75 is 24 dB, a gain of 15.8. Within 0.02 of the centre the gain is
    // exactly 1, so the EQ is flat.
    eqGainTarget = std::fabs(g - 0.5f) < 0.02f ? 1.0f : std::pow(10.0f, (96.0f * g - 48.0f) * 0.05f);
    if (firstTick)
    {
        eqFrequency = eqFrequencyTarget;
        eqGain = eqGainTarget;
    }
}

void AnaloguePolyVoice::updatePitches(const AnaloguePolySettings& s, float invP) noexcept
{
    if (state >= stateSustained)
        glidePitch += (pitchTarget - glidePitch) * s.glideCoefficient;
    bendSmoothed += (s.bend - bendSmoothed) * 2.0f * invP;
    smooth(osc1PitchSmoothed, s.osc1Pitch, invP);
    smooth(osc2PitchSmoothed, s.osc2Pitch, invP);
    const float common = bendSmoothed + routes[RoutePitch] + env3Out[0];
    const float pitch1 = osc1PitchSmoothed + common + routes[RouteOsc1Pitch] + glidePitch;
    // With range 0 oscillator 2 leaves out the glide pitch and so does not follow the key.
    const float pitch2 =
        osc2PitchSmoothed + common + routes[RouteOsc2Pitch] + env3Out[1] + (s.osc2Range != 0 ? glidePitch : 0.0f);
    lastPitch = glidePitch;

    // 11. Increments on alternate ticks (both on the first).
    if (oddTick || firstTick)
    {
        if (quadMode)
        {
            const float u = s.quadDetune + env3Out[4] + routes[RouteQuadDetune];
            // Squared, so a negative u detunes as well. u = 0.5 gives d = 2.5, which moves the
            // second oscillator up by 0.0126, about 22 cents. Added in log units, the interval is
            // the same for every key.
            const float d = clampf(8.0f * u * u + 0.5f, 0.5f, 8.5f);
            for (std::int32_t k = 0; k < AnaloguePolyQuadOscillator::count; ++k)
                increments1[k] = std::min(maxIncrement, std::exp(pitch1 + d * quadOffsets[k]));
        }
        else
        {
            increments1[0] = std::min(maxIncrement, std::exp(pitch1));
        }
    }
    if (!oddTick || firstTick)
    {
        increment2 = std::min(maxIncrement, std::exp(pitch2));
        // The noise is clocked at a fixed 20 kHz, except in range 0, where it follows oscillator 2
        // at four times its increment.
        osc2.noiseIncrement = s.osc2Range != 0 ? 20000.0f * s.invSampleRate : 4.0f * increment2;
    }
    oddTick = !oddTick;
}

void AnaloguePolyVoice::updateShapes(const AnaloguePolySettings& s, float invP) noexcept
{
    const float wheel = s.modWheel;
    const float base1 = clampf(s.osc1Shape + s.wheelOsc1Shape * wheel + s.pressureOsc1Shape * pressure +
                                   (s.velocityOsc1Shape[0] + s.velocityOsc1Shape[1]) * velocityFactor,
                               -1.0f, maxShape);
    const float base2 = clampf(s.osc2Shape + s.wheelOsc2Shape * wheel + s.pressureOsc2Shape * pressure +
                                   (s.velocityOsc2Shape[0] + s.velocityOsc2Shape[1]) * velocityFactor,
                               -1.0f, maxShape);
    smooth(osc1BaseSmoothed, base1, invP);
    smooth(osc2BaseSmoothed, base2, invP);
    smooth(osc1EnvShapeSmoothed, s.osc1EnvShape, invP);
    smooth(osc2EnvShapeSmoothed, s.osc2EnvShape, invP);
    smooth(subShapeSmoothed, s.subShape, invP);
    // Envelope, route and envelope 3 join after the smoothing and so act without lag. shape1 is
    // kept as a member because modulateAtAudioRate offsets it for each sample.
    shape1 =
        clampf(osc1EnvShapeSmoothed * filterEnvelope.level + osc1BaseSmoothed + routes[RouteOsc1Shape] + env3Out[5],
               -1.0f, maxShape);
    const float shape2 =
        clampf(osc2EnvShapeSmoothed * filterEnvelope.level + osc2BaseSmoothed + routes[RouteOsc2Shape] + env3Out[6],
               -1.0f, maxShape);
    if (quadMode)
        quad.setShape(shape1);
    else
        osc1.setShape(shape1);
    sub.setShape(subShapeSmoothed);
    osc2.setShape(shape2);
}

void AnaloguePolyVoice::updateMixerLevels(const AnaloguePolySettings& s, float invP) noexcept
{
    const float t1 = clampf(levelWithOffset(env3Out[7], s.level1) + 1e-8f, 0.0f, 2.0f);
    const float t2 = clampf(levelWithOffset(env3Out[8], s.level2) + 1e-8f, 0.0f, 2.0f);
    const float tr =
        clampf(levelWithOffset(env3Out[9], s.levelRing) + 2.0f * routes[RouteRingLevel] + 1e-8f, 0.0f, 2.0f);
    const float ts = s.levelSub;
    auto setLevel = [&](float& current, float& step, float target) {
        if (firstTick || std::fabs(target - current) < 1e-4f)
        {
            current = target;
            step = 0.0f;
        }
        else
        {
            // A fifth of the gap is closed over one period, so a level change spreads over many
            // ticks. The branch above ends it, as the gap alone would shrink without reaching 0.
            step = (target - current) * 0.2f * invP;
        }
    };
    setLevel(gain1, step1, t1);
    setLevel(gain2, step2, t2);
    setLevel(gainRing, stepRing, tr);
    setLevel(gainSub, stepSub, ts);
    smooth(mixerDriveSmoothed, s.mixerDrive, invP);
    snap(mixerDriveSmoothed, s.mixerDrive);
    smooth(mixerDrive2Smoothed, s.mixerDrive2, invP);
    snap(mixerDrive2Smoothed, s.mixerDrive2);
}

void AnaloguePolyVoice::updateFilter(const AnaloguePolySettings& s, float invP) noexcept
{
    const float wheel = s.modWheel;
    smooth(widthSmoothed, s.width, invP);
    smooth(cutoffSmoothed, s.cutoff, invP);
    smooth(filterEnvAmountSmoothed, s.filterEnvAmount, invP);
    smooth(keytrackSmoothed, s.filterKeytrack, invP);
    smooth(wheelCutoffSmoothed, wheel * 7.6009026f * s.wheelCutoff, invP);
    smooth(pressureCutoffSmoothed, pressure * 7.6009026f * s.pressureCutoff, invP);

    // The coefficients' targets.
    const float lnOmega = velocityLog * (s.velocityCutoff[0] + s.velocityCutoff[1]) + keytrackSmoothed * glidePitch +
                          cutoffSmoothed + filterEnvelope.level * filterEnvAmountSmoothed + routes[RouteLpf] +
                          wheelCutoffSmoothed + pressureCutoffSmoothed;
    // The cap keeps exp finite when many modulations add up; 10 already lies far beyond the limits
    // applied below.
    const float omega = std::exp(std::min(lnOmega, 10.0f));
    damping = s.damping;
    inputGain = (s.filterDrive - damping) * 0.5f;
    bandLimit = 1.95f - 0.95f * damping;
    // The two pieces meet at omega = 1.5, where 1.5 - 0.044 * 3.375 = 1.3515. The ceiling falls as
    // damping rises: 1.95 at 0, 1 at 1.
    bandTarget = std::min(omega <= 1.5f ? omega - 0.044f * omega * omega * omega : 1.3515f, bandLimit);
    // A lowered ceiling binds the running coefficient at once instead of waiting for the ramp, so
    // the filter does not run above its limit for a period.
    bandCoefficient = std::min(bandCoefficient, bandLimit);
    const float x = omega * s.poleRatio;
    // The cubic reaches 0.862 at x = 0.4, where the line takes over. Above 1 a pole would
    // overshoot its input, hence the cap below.
    const float a = x <= 0.4f ? x * ((x * x - x) * 17.2f + twoPi) : (x - 0.4f) * 0.22f + 0.862f;
    poleTarget = std::min(a, 1.0f);
    smooth(slopeSmoothed, s.slope, invP);
    smooth(saturationSmoothed, s.saturation, invP);
}

void AnaloguePolyVoice::updateAmplifier(const AnaloguePolySettings& s, float invP) noexcept
{
    const float velocityGain = (1.0f - s.velocityAmp[0] + s.velocityAmp[0] * velocityFactor) *
                               (1.0f - s.velocityAmp[1] + s.velocityAmp[1] * velocityFactor);
    smooth(ampGainSmoothed, s.volumeLevel * velocityGain, invP);
    const float ampTarget = ampGainSmoothed * std::max(0.0f, routes[RouteLevel]) * ampEnvelope.level;
    // An almost silent target ends the ramp at exactly 0 instead of a tail of ever smaller steps.
    if (ampTarget < 1e-6f)
    {
        ampLevel = 0.0f;
        ampStep = 0.0f;
    }
    else
    {
        // ampLevel starts from 0 on the first tick too, so a note fades in over one period; the
        // pan below jumps to its place instead.
        ampStep = (ampTarget - ampLevel) * invP;
        if (std::fabs(ampStep) < 1e-8f)
        {
            ampLevel = ampTarget;
            ampStep = 0.0f;
        }
    }
    if (firstTick)
    {
        panRamped = pan;
        panStep = 0.0f;
    }
    else
    {
        panStep = (pan - panRamped) * invP;
        if (std::fabs(panStep) < 1e-8f)
        {
            panRamped = pan;
            panStep = 0.0f;
        }
    }

    // The amp shape.
    if (ampShapeSmoothed != s.ampShape)
    {
        // Slower than the other smoothers by the factor 0.3. The shaper's constants depend on this
        // value and must be renewed with it, or its resting offset would no longer cancel.
        ampShapeSmoothed += (s.ampShape - ampShapeSmoothed) * 0.3f * invP;
        snap(ampShapeSmoothed, s.ampShape);
        shapeK = ampShapeSmoothed <= 0.5f ? 2.0833333f : (2.0f - 2.0f * ampShapeSmoothed) * 2.0833333f;
        shapeOffset = 0.1f - 0.001f * shapeK;
    }
}

void AnaloguePolyVoice::snapSettledControls(const AnaloguePolySettings& s) noexcept
{
    if (std::fabs(bendSmoothed) < 1e-6f)
        bendSmoothed = 0.0f;
    snap(glidePitch, pitchTarget);
    snap(osc1EnvShapeSmoothed, s.osc1EnvShape);
    snap(osc2EnvShapeSmoothed, s.osc2EnvShape);
    snap(osc1PitchSmoothed, s.osc1Pitch);
    snap(osc2PitchSmoothed, s.osc2Pitch);
    snap(filterEnvAmountSmoothed, s.filterEnvAmount);
    snap(keytrackSmoothed, s.filterKeytrack);
    snap(saturationSmoothed, s.saturation);
    snap(modDepthSmoothed, s.modDepth);
    snap(lfo2DepthSmoothed, s.lfo2Depth);
    snap(widthSmoothed, s.width);
    snap(eqFrequency, eqFrequencyTarget);
    snap(eqDriveCurrent, s.eqDrive);
    for (std::int32_t which = 0; which < 2; ++which)
    {
        Envelope& e = which == 0 ? filterEnvelope : ampEnvelope;
        // Passes a changed sustain setting on to a note that is already decaying or holding.
        if (e.stage == Decay && e.target > 0.0f)
            e.target = s.sustain[which];
    }
    lfo1EffectiveDepth =
        std::min(1.0f, lfo1DepthSmoothed + s.modWheel * s.wheelLfoDepth + pressure * s.pressureLfoDepth);
}

// The render loop's steps, inlined: one call each per sample.
__attribute__((always_inline)) inline void AnaloguePolyVoice::modulateAtAudioRate(
    const AnaloguePolySettings& s, std::int32_t dest, float (&inc1)[AnaloguePolyQuadOscillator::count], float& inc2,
    float& pole, float& bandG) noexcept
{
    // Both sources are last sample's outputs, as this runs before the oscillators; oscillator 2 is
    // taken after its EQ and drive.
    const float o = s.modSource == 3 ? lastOsc1 : lastOsc2;
    // A quarter of the mean of two successive samples, which softens the source's highest
    // frequencies. A steady 0.5 at depth 1 gives m = 0.125, a factor of 1.133.
    const float m = (o + modulationBefore) * modDepthSmoothed * 0.125f;
    modulationBefore = o;
    const float e = AnaloguePolyTables::exponential(m);
    // The references are render's copies for this sample, so the factors do not build up from one
    // sample to the next.
    switch (dest)
    {
    case RoutePitch:
    case RouteOsc1Pitch:
        for (float& inc : inc1)
            inc = std::min(maxIncrement, inc * e);
        if (dest == RoutePitch)
            inc2 = std::min(maxIncrement, inc2 * e);
        break;
    case RouteOsc2Pitch: inc2 = std::min(maxIncrement, inc2 * e); break;
    case RouteOsc1Shape:
    {
        const float shaped = clampf(m + shape1, -1.0f, maxShape);
        if (quadMode)
            quad.setShape(shaped);
        else
            osc1.setShape(shaped);
        break;
    }
    case RouteLpf:
        // The ceilings of updateFilter are applied again, since the factor can lift the
        // coefficients past them.
        bandG = std::min(bandLimit, bandG * e);
        pole = std::min(1.0f, pole * e);
        break;
    default: break;
    }
}

__attribute__((always_inline)) inline float AnaloguePolyVoice::osc2EqAndDrive(const AnaloguePolySettings& s,
                                                                              const Osc2EqInputs& in, float o2,
                                                                              float inc2) noexcept
{
    const float k = in.keytrack;
    eqFrequency += (eqFrequencyTarget - eqFrequency) * s.eqSmoothing;
    // k blends from a fixed frequency to one that follows the pitch: at k = 1 an increment of
    // 0.004 doubles it, at k = 0 it has no effect.
    float f = clampf(eqFrequency * ((1.0f - k) + k * inc2 / 0.002f), 25.0f, 10000.0f);
    if (in.follows)
    {
        // While oscillator 2's pitch is modulated at audio rate, inc2 swings with each sample; the
        // slow filter makes the EQ track its average.
        eqFrequencySmoothed += (f - eqFrequencySmoothed) * 0.005f;
        snap(eqFrequencySmoothed, f);
        f = eqFrequencySmoothed;
    }
    else
    {
        // Kept level with f so that following, once switched on, starts from the current
        // frequency.
        eqFrequencySmoothed = f;
    }
    eqGain += (eqGainTarget - eqGain) * s.eqSmoothing;
    eqDriveCurrent += (s.eqDrive - eqDriveCurrent) * 0.01f;
    updateEq(f, eqGain, in.sampleRate);
    // Direct form II: z1 and z2 hold past values of w and serve both the feedback and the output.
    const float w = o2 - a1 * z1 - a2 * z2;
    float e = b0 * w + b1 * z1 + b2 * z2;
    z2 = z1;
    z1 = w;
    // eqDc tracks the slow part of the signal and is taken off before the clipper, where an offset
    // would make the clipping lopsided.
    e -= eqDc;
    eqDc += e * in.dcCoefficient;
    // Clips the midpoint between the last and the current sample as well as the sample itself and
    // averages both, which eases aliasing. Full clipping gives 1 / 1.5 = 0.667.
    const float o2d = (kneeClip((eqPrevious + e) * 0.5f, eqKneeDrive) + kneeClip(e, eqKneeDrive)) * 0.5f / 1.5f;
    eqPrevious = e;
    return o2d;
}

__attribute__((always_inline)) inline float AnaloguePolyVoice::mixSample(float o1, float o2d, float so,
                                                                         float followerCoefficient) noexcept
{
    gain1 += step1;
    gain2 += step2;
    gainRing += stepRing;
    gainSub += stepSub;
    // The ring modulator is the product o1 * o2d, folded into oscillator 2's gain.
    const float m0 = o1 * gain1 + o2d * (gain2 + gainRing * o1) + so * gainSub;
    mixerFollower += (m0 + 1e-8f - mixerFollower) * followerCoefficient;
    const float l = mixerFollower;
    const float K2 = mixerDrive2Smoothed;
    // Only the low-passed signal l is driven into the clipper; m0 passes beside it, so the highs
    // keep their shape. The square term makes the drive uneven between the halves of the wave.
    const float d = ((l * l + K2 * l) * 10.0f + l) * mixerDriveSmoothed;
    const float c = mixerClipper.clip(d);
    return (m0 + c - K2 * l) * 0.17f;
}

__attribute__((always_inline)) inline float AnaloguePolyVoice::filterSample(float mixed, float noise, float pole,
                                                                            float bandG) noexcept
{
    stages[0] = mixed;
    for (std::int32_t st = 1; st < 5; ++st)
        stages[st] += (stages[st - 1] - stages[st]) * pole;
    // The slope picks a point between cascade outputs: 2.5 is halfway between the second and third
    // pole, 0 the unfiltered input. It must stay below 4, as ks + 1 may not pass stage 4.
    const auto ks = static_cast<std::int32_t>(slopeSmoothed);
    const float phi = slopeSmoothed - static_cast<float>(ks);
    const float u = stages[ks] + (stages[ks + 1] - stages[ks]) * phi + 1e-5f * noise;
    const float x = inputGain * u;
    // The band-pass runs twice per sample on the same input. saturate3 holds band within ±2/3
    // after each pass, which tames high resonance.
    band = saturate3(band + bandG * (x - damping * band - low));
    low += bandG * band;
    band = saturate3(band + bandG * (x - damping * band - low));
    low += bandG * band;
    return (u + band) * 12.0f;
}

__attribute__((always_inline)) inline float AnaloguePolyVoice::amplify(float y, float shapeCoefficient,
                                                                       float dcCoefficient) noexcept
{
    ampLevel += ampStep;
    panRamped += panStep;
    y *= ampLevel;
    // A one-pole low-pass near 700 Hz: 4398.23 is 2π * 700. The shaper below works on this signal
    // alone.
    shapeFollower += (y + 1e-8f - shapeFollower) * shapeCoefficient;
    const float cs = ampClipper.clip(5.0f * shapeFollower - 0.1f);
    // The shaped signal replaces the low-passed one in proportion to the amp shape; at 0 the
    // sample is left as it was.
    y += (shapeOffset - shapeK * cs * cs * cs + cs - shapeFollower) * ampShapeSmoothed;
    y -= outputDc;
    // Follows any offset that remains so that the next samples lose it; render also waits for it
    // to die away.
    outputDc += y * dcCoefficient;
    return y;
}

__attribute__((always_inline)) inline float AnaloguePolyVoice::doubledCopy(float y) noexcept
{
    ring[writeIndex + 1] = y;
    // Slot ringSize holds the last sample of the line, and readRing needs it in front of sample 0
    // when a read falls across the seam.
    ring[0] = ring[ringSize];
    writeIndex = writeIndex + 1 == ringSize ? 0 : writeIndex + 1;
    // How far the reader lags behind the writer; a negative value means that the writer has
    // wrapped, so a ring length is added.
    float distance = static_cast<float>(writeIndex) - readA;
    if (distance < 0.0f)
        distance += static_cast<float>(ringSize);
    if (!crossfading && distance >= window)
    {
        crossfading = true;
        crossfade = 0.0f;
        // The second reader starts half a window nearer the writer, and both run at the same speed
        // during the fade.
        readB = std::fmod(readA + jump, static_cast<float>(ringSize));
    }
    readA += speed;
    if (readA >= ringSize)
        readA -= ringSize;
    if (!crossfading)
        return readRing(readA);
    readB += speed;
    if (readB >= ringSize)
        readB -= ringSize;
    const float copy = (1.0f - crossfade) * readRing(readA) + crossfade * readRing(readB);
    crossfade += crossfadeStep;
    if (crossfade >= 1.0f)
    {
        // The second reader becomes the main one and the lag is short again, until it grows to a
        // window once more.
        readA = readB;
        crossfading = false;
    }
    return copy;
}

// Adds to the buffers and does not clear them, so voices can share them. Returns false once the
// voice has died away.
bool AnaloguePolyVoice::render(float* left, float* right, std::int32_t n, AnaloguePolySettings& s) noexcept
{
    std::int32_t i = 0;
    if (startDelay > 0)
    {
        // With n = 64 and a delay of 100, the first call leaves 36 and the second begins at its
        // sample 36.
        if (startDelay > n)
        {
            startDelay -= n;
            return true;
        }
        i = startDelay;
        startDelay = 0;
        outputLeft = outputRight = 0.0f;
    }

    // Per render call: snaps, sustain targets and the effective LFO 1 depth.
    snapSettledControls(s);

    // Depth positions within 0.005 of the centre count as no modulation, which spares the
    // per-sample work.
    const bool audioRate = (s.modSource == 3 || s.modSource == 4) && std::fabs(s.modDepthValue - 0.5f) > 0.005f;
    const std::int32_t dest = s.modDestination;
    const float dcCoefficient = 100.0f * s.invSampleRate;
    const Osc2EqInputs eqInputs{s.eqKeytrack, s.sampleRate, dcCoefficient,
                                audioRate && (dest == RoutePitch || dest == RouteOsc2Pitch)};
    const float followerCoefficient = 3000.0f * s.invSampleRate;
    const float shapeCoefficient = 4398.23f * s.invSampleRate;

    for (; i < n; ++i)
    {
        // Has to come before the tick countdown, because retrigger asks for a tick on the same
        // sample.
        if (retriggerCountdown > 0 && --retriggerCountdown == 0)
            retrigger(deferredEvent, 0, deferredRestart, s);
        if (--tickCounter <= 0)
            controlTick(s);

        poleCoefficient += poleStep;
        bandCoefficient += bandStep;
        float inc1[AnaloguePolyQuadOscillator::count];
        // Copied so that audio-rate modulation leaves the tick's increments untouched.
        for (std::int32_t q = 0; q < AnaloguePolyQuadOscillator::count; ++q)
            inc1[q] = increments1[q];
        float inc2 = increment2;
        float pole = poleCoefficient;
        float bandG = bandCoefficient;
        if (audioRate)
            modulateAtAudioRate(s, dest, inc1, inc2, pole, bandG);

        // Oscillators, oscillator 2 through its EQ and drive.
        float reset1 = -1.0f;
        // Must run before oscillator 2: it reports through reset1 where in the sample it
        // restarted, and hard sync needs that position.
        const float o1 = quadMode ? quad.process(inc1, reset1) : osc1.process(inc1[0], reset1);
        float resetSub = -1.0f;
        // Half of oscillator 1's increment places the sub an octave below it, with any audio-rate
        // pitch modulation included.
        const float so = sub.process(inc1[0] * 0.5f, resetSub);
        const float noise = randomUnipolar() - 0.5f;
        const float o2 = osc2.process(inc2, noise, s.sync ? reset1 : -1.0f, s.sync, inc1[0]);
        const float o2d = osc2EqAndDrive(s, eqInputs, o2, inc2);
        lastOsc1 = o1;
        lastOsc2 = o2d;

        // Mixer; filter: one-pole cascade with a continuous slope, then the saturating band-pass; amplifier.
        const float mixed = mixSample(o1, o2d, so, followerCoefficient);
        const float filtered = filterSample(mixed, noise, pole, bandG);
        const float y = amplify(filtered, shapeCoefficient, dcCoefficient);

        // Doubling: a copy read from a delay line at a slightly lower speed, jumping
        // back by whole periods with a crossfade when it falls a window behind.
        const float copy = doubles ? doubledCopy(y) : y;

        // Output: the dry voice and its copy spread by the pan and the width.
        const float P = panRamped;
        const float cOut = (1.0f - P) * copy;
        // At width 1 the left channel is P * y and the right (1 - P) * copy; at width 0 both carry
        // the mean of the two. So P = 1 puts the dry voice fully on the left.
        const float M = (cOut + P * y) * 0.5f;
        const float S = (P * y - cOut) * 0.5f * widthSmoothed;
        left[i] += M + S;
        right[i] += M - S;
        outputLeft = M + S;
        outputRight = M - S;
    }

    // A voice in its attack reports 1, although its envelope may still be near 0, so it does not
    // look like a fading one.
    level = ampEnvelope.stage == Attack ? 1.0f : ampEnvelope.level;
    gain = level;
    // The remaining offset counts too, because ending the voice while outputDc is still large
    // would cut off its decay with a click.
    return ampEnvelope.level + std::fabs(outputDc) >= 1e-6f;
}

} // namespace Fenn::Q7M
