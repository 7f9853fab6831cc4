/*
 * Renders one voice of the granular synth: noise, sample grains and a feedback sine oscillator are
 * combined in scratch buffers, filtered, scaled by the first envelope and added to the output.
 * controlTick() refreshes the modulation sources, evaluates the matrix and sets the targets and
 * grain settings once per control interval; renderSegment() makes the samples between two ticks.
 * start() must run before render(), as it resets the state, makes the first tick and starts the
 * envelopes. Through the owner, voices share parameters, scratch buffers and the pitch from which
 * the next glide starts.
 */
#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/instruments/granular/GranularSynth.h"

namespace Fenn::Q7M::Granular {

namespace {

constexpr float pi = 3.14159265358979f;

/** The polynomial sine of a phase x in -1..1 (peak 1). */
float polySine(float x) noexcept
{
    const float x2 = x * x;
    // Zero at -1, 0 and 1, with equal slopes at both ends, so a phase wrapping from 1 to -1 makes
    // no step. At x = 0.5 the bracket is 0.5 - 0.1875 + 0.015625, which gives about 1.
    return 3.0462263f * (x - 1.5f * x2 * x + 0.5f * x2 * x2 * x);
}

} // namespace

float GranularSynth::Voice::feedbackCoefficient(float sampleRate) noexcept
{
    // At 44100 Hz l is 1 and the result 0.75; at 88200 Hz l is 2 and it falls to 0.5625.
    const float l = sampleRate / 44100.0f;
    return 0.75f * (0.75f * (4.0f / (l + 1.0f) - 2.0f / l) + 1.0f / l);
}

std::array<float, 3> GranularSynth::Voice::filterMix(float m) noexcept
{
    // The low, band and high weights add up to 1: m = 0.25 gives {0.5, 0.5, 0}, and both branches
    // meet at pure band for m = 0.5.
    if (m < 0.5f)
        return {1.0f - 2.0f * m, 2.0f * m, 0.0f};
    return {0.0f, 2.0f * (1.0f - m), 2.0f * m - 1.0f};
}

float GranularSynth::Voice::modulated(std::int32_t i) const noexcept
{
    return std::clamp(owner->value(i) + offset(i), 0.0f, 1.0f);
}

EnvelopeSettings GranularSynth::Voice::envelopeSettings(std::int32_t n) const noexcept
{
    const Types& t = types();
    const std::int32_t b = envelopeBase(n);
    EnvelopeSettings s;
    s.mode = itemOf(t.envMode, owner->value(b + EnvMode));
    const std::int32_t sync = itemOf(t.tempoSync, owner->value(b + EnvTempoSync));
    s.delay = n == 1 ? 0.0f : t.envTime.lookup(modulated(b + EnvDelay));
    s.attack = std::max(0.001f, t.envTime.lookup(modulated(b + EnvAttack)));
    s.decay = std::max(0.001f, t.envTime.lookup(modulated(b + EnvDecay)));
    s.sustain = modulated(b + EnvSustain);
    s.release = t.envTime.lookup(modulated(b + EnvRelease));
    s.attackCurve = (1.0f - modulated(b + EnvAttackCurve)) * 0.5f;
    s.decayCurve = (modulated(b + EnvDecayCurve) + 1.0f) * 0.5f;
    s.releaseCurve = (modulated(b + EnvReleaseCurve) + 1.0f) * 0.5f;
    const Q7StreamSnapshot& stream = owner->getStreamSnapshot();
    if (s.mode != GranularEnvelope::Adsr && sync > 0 && stream.samplesPerBeat > 0.0)
    {
        // One pass through the four segments lasts one period of the division.
        const double period = stream.samplesPerBeat / stream.sampleRate / synthDivisionCyclesPerBeat[sync - 1];
        // With 24000 samples per beat at 48000 Hz and 2 cycles per beat the period is 0.25 s, so
        // segments totalling 0.5 s get a time scale of 0.5.
        const float total = s.delay + s.attack + s.decay + s.release;
        if (total > 0.0f)
            s.timeScale = static_cast<float>(period / total);
    }
    return s;
}

void GranularSynth::Voice::updateLfoIncrement(std::int32_t n) noexcept
{
    const Types& t = types();
    const std::int32_t speed = lfoBase(n) + LfoSpeed;
    const Q7StreamSnapshot& stream = owner->getStreamSnapshot();
    const bool synced = owner->value(n == 1 ? Lfo1Sync : Lfo2Sync) > 0.5f;
    // Counted in cycles per 64 samples and capped at half a cycle. 5 Hz at 48000 Hz gives 0.00667
    // cycles and an increment of 0.0133.
    const double rate =
        synced ? stream.beatsPerSample * synthDivisionCyclesPerBeat[itemOf(t.division, owner->value(speed))] * 64.0
               : t.lfoRate.lookup(owner->value(speed)) * 64.0 / stream.sampleRate;
    lfos[n - 1].setIncrement(2.0f * static_cast<float>(std::min(rate, 0.5)));
}

void GranularSynth::Voice::startLfo(std::int32_t n) noexcept
{
    const Types& t = types();
    // Shape, delay, ramp and step count are found by their distance from the speed parameter, so
    // the order of the parameter list must not change.
    const std::int32_t s = lfoBase(n) + LfoSpeed;
    const float rate = owner->getStreamSnapshot().sampleRate;
    GranularLfo& lfo = lfos[n - 1];
    const auto delay = static_cast<std::int32_t>(t.lfoTime.lookup(owner->value(s + 1)) * rate / 64.0f);
    const auto ramp = static_cast<std::int32_t>(t.lfoTime.lookup(owner->value(s + 2)) * rate / 64.0f);
    lfo.start(itemOf(t.lfoShape, owner->value(s - 1)), owner->value(n == 1 ? Lfo1OneShot : Lfo2OneShot) > 0.5f, 0.0f,
              delay, ramp);
    updateLfoIncrement(n);
    const std::int32_t firstStep = n == 1 ? Lfo1Step1 : Lfo2Step1;
    for (std::int32_t j = 0; j < GranularLfo::maxSteps; ++j)
        lfo.setStepValue(j, static_cast<float>(t.semi24.normalisedToIndex(owner->value(firstStep + j))) / 48.0f + 0.5f);
    lfo.setStepCount(static_cast<float>(t.steps.normalisedToIndex(owner->value(s + 3))));
}

// Must run before setGlide(), which needs the new frequency and note. lastNote decides in render()
// which voice publishes its pitch for the next glide.
void GranularSynth::Voice::setPitch(const Q7MidiRecord& e) noexcept
{
    note = e.data1;
    velocity = static_cast<float>(e.data2) / 127.0f;
    keyTrack = static_cast<float>(note) / 127.0f;
    sources[SourceNote] = keyTrack;
    sources[SourceVelocity] = velocity;
    owner->lastNote = note;
    frequency = 440.0f * std::exp2(static_cast<float>(note - 69) / 12.0f);
}

// Starts at the old pitch, expressed relative to the new one; controlTick() then brings the ratio
// to 1 and the offset to 0. From 220 Hz to 440 Hz over 100 ticks, glideRatio starts at 0.5 and
// ratioStep is 0.005.
void GranularSynth::Voice::setGlide(bool glide) noexcept
{
    ratioStep = pitchStep = 0.0f;
    glideTicks = 0;
    if (!glide)
    {
        glideRatio = 1.0f;
        pitchOffset = 0.0f;
        return;
    }
    const auto ticks =
        static_cast<std::int32_t>(5.0f * owner->glideTime * owner->getStreamSnapshot().sampleRate / 64.0f);
    glideRatio = owner->glideFromFrequency / frequency;
    pitchOffset = owner->glideFromPitch - static_cast<float>(note);
    if (ticks > 0)
    {
        ratioStep = (1.0f - glideRatio) / static_cast<float>(ticks);
        pitchStep = -pitchOffset / static_cast<float>(ticks);
    }
    glideTicks = ticks;
}

void GranularSynth::Voice::start(const Q7MidiRecord& e) noexcept
{
    setPitch(e);
    // A frequency of 0 leaves nothing to glide from. Mode 1 glides only when the note stack holds
    // more than one note, mode 2 without that condition.
    const bool glide = owner->glideFromFrequency != 0.0f &&
                       (owner->glideMode == 2 || (owner->glideMode == 1 && owner->getNoteStack().size() > 1));
    setGlide(glide);
    const float rate = owner->getStreamSnapshot().sampleRate;
    vaCoefficient = feedbackCoefficient(rate);
    vaFeedback = vaPhase = vaOutput = 0.0f;
    noiseColor = 0;
    brown = 0.0f;
    pink[0] = pink[2] = pink[3] = 0.0f;
    pink[1] = 0.01f;
    lowState[0] = lowState[1] = bandState[0] = bandState[1] = 0.0f;
    lastOutputLeft = lastOutputRight = 0.0f;
    // The tick comes before the grains, so that the first grain reads this note's modulation.
    controlTick(true);
    scheduler.setSample(owner->currentSample.load(std::memory_order_acquire));
    scheduler.start(grainSettings, owner->value(SteadyStateTriggerMode) > 0.5f);
    scheduler.rate = owner->bendRatio;
    const EnvelopeSettings first = envelopeSettings(1);
    // This envelope runs per sample in render(); the other two step once per control tick, hence
    // their rate divided by 64.
    envelopes[0].start(first, rate);
    envelopes[1].start(envelopeSettings(2), rate / 64.0f);
    envelopes[2].start(envelopeSettings(3), rate / 64.0f);
    startLfo(1);
    startLfo(2);
    levelValue = 1.0f;
    controlCountdown = controlInterval;
}

// Moves a sounding voice to another note without restarting envelopes, LFOs or oscillator. The
// targets are aimed, not jumped, and use the offsets of the last tick; the new note and velocity
// reach the matrix at the next one.
void GranularSynth::Voice::legatoReturn(const Q7MidiRecord& e) noexcept
{
    setPitch(e);
    setGlide(owner->glideFromFrequency != 0.0f && (owner->glideMode == 1 || owner->glideMode == 2));
    cutoff.aim(types().cutoff.lookup(modulated(FilterCutoff)));
    resonance.aim(modulated(FilterResonance));
    filterMode.aim(modulated(FilterMode));
    grainPosition.aim(modulated(GrainPosition));
    vaLevel.aim(modulated(VaLevel));
}

void GranularSynth::Voice::release(const Q7MidiRecord&) noexcept
{
    for (GranularEnvelope& envelope : envelopes)
        envelope.noteOff();
}

void GranularSynth::Voice::fastRelease() noexcept
{
    // The end of this envelope alone makes render() report the voice as finished. 0.05 s is 2400
    // samples at 48000 Hz.
    envelopes[0].fastRelease(static_cast<std::int64_t>(0.05f * owner->getStreamSnapshot().sampleRate));
}

// Sources come first, then row amounts, then evaluate(), so the parameters read after it see the
// new offsets. Envelope settings, random skew and row amounts are read before it and use the
// offsets of the previous evaluation.
void GranularSynth::Voice::controlTick(bool starting) noexcept
{
    const Types& t = types();
    const float rate = owner->getStreamSnapshot().sampleRate;
    noiseColor = itemOf(t.noiseColor, owner->value(NoiseColor));
    sources[SourceModWheel] = owner->modWheel;
    sources[SourcePitchWheel] = (owner->bendValue + 1.0f) * 0.5f;
    sources[SourceExpression] = owner->expression;
    for (std::int32_t k = 0; k < 4; ++k)
    {
        // In note-on mode the value drawn at the start lasts for the whole note.
        if (!starting && owner->value(Random1NoteOnMode + 2 * k) > 0.5f)
            continue;
        const float q = owner->value(Random1Skew + k) + offset(Random1Skew + k);
        const float s = q < 0.0f ? -1.0f : 2.0f * std::min(q, 1.0f) - 1.0f;
        const float u = randomUnipolar();
        const float u4 = u * u * u * u;
        const float w = 1.0f - u;
        // Bends u by s: -1 gives u^4, 0 gives u and 1 gives 1 - (1 - u)^4. For u = 0.5 these are
        // 0.0625, 0.5 and 0.9375.
        float v = s <= 0.0f ? (s + 1.0f) * u - s * u4 : u * (1.0f - s) + s * (1.0f - w * w * w * w);
        if (owner->value(Random1BooleanMode + 2 * k) > 0.5f)
            v = v < 0.5f ? 0.0f : 1.0f;
        sources[SourceRandom1 + k] = v;
    }
    if (starting)
    {
        // start() starts envelopes and LFOs only after this tick, so values from an earlier note
        // must not reach the matrix.
        sources[SourceEnv1] = sources[SourceEnv2] = sources[SourceEnv3] = 0.0f;
        sources[SourceLfo1] = sources[SourceLfo2] = 0.0f;
    }
    else
    {
        envelopes[0].apply(envelopeSettings(1), rate);
        envelopes[1].apply(envelopeSettings(2), rate / 64.0f);
        envelopes[2].apply(envelopeSettings(3), rate / 64.0f);
        sources[SourceEnv2] = envelopes[1].step();
        sources[SourceEnv3] = envelopes[2].step();
        // Only read here, as render() has already advanced this envelope through the block.
        sources[SourceEnv1] = envelopes[0].getValue();
        sources[SourceLfo1] = lfos[0].tick();
        sources[SourceLfo2] = lfos[1].tick();
    }
    for (std::int32_t k = 0; k < numRows; ++k)
        amounts[k] = modulated(ModulationAmount1 + k);
    evaluate(owner->matrixRows);

    cutoff.aim(t.cutoff.lookup(modulated(FilterCutoff)));
    resonance.aim(modulated(FilterResonance));
    filterMode.aim(modulated(FilterMode));
    grainPosition.aim(modulated(GrainPosition));
    vaLevel.aim(modulated(VaLevel));
    if (starting)
    {
        cutoff.jump();
        resonance.jump();
        filterMode.jump();
        grainPosition.jump();
        vaLevel.jump();
    }
    scheduler.rate = owner->bendRatio;
    vaShape = modulated(VaShape);
    vaDepth = 2.0f * std::fabs(vaShape - 0.5f);
    // Computing from the ticks left keeps rounding errors from adding up, and the pass at 0 lands
    // exactly on the new pitch. Once the gate closes, the pitch stays where it is.
    if (gate && glideTicks >= 0 && !starting)
    {
        glideRatio = 1.0f - ratioStep * static_cast<float>(glideTicks);
        pitchOffset = -static_cast<float>(glideTicks) * pitchStep;
        --glideTicks;
    }

    GrainScheduler::Settings& g = grainSettings;
    g.start = modulated(PositionStart);
    g.end = modulated(PositionEnd);
    g.position = grainPosition.current;
    g.spread = modulated(GrainSpread);
    g.skew = owner->value(GrainSpreadSkew) + offset(GrainSpreadSkew);
    g.slope = modulated(GrainSpreadSlope);
    g.stereo = modulated(GrainStereoSpread);
    g.reverse = modulated(ReverseProbability);
    g.transpose = modulated(GrainTranspose);
    g.tune = owner->value(GrainTune) + offset(GrainTune);
    g.level = modulated(GrainLevel) * owner->getSampleGain();
    g.length = modulated(GrainLength);
    g.interval = modulated(GrainInterval);
    g.sync = owner->value(GrainIntervalSync) > 0.5f;
    g.oscillator = owner->value(SamplePlaybackMode) > 0.5f;
    g.semitones = static_cast<float>(note + owner->sampleTranspose - owner->sampleBaseNote) + owner->sampleFineTune;
    g.glideRatio = glideRatio;
    g.sampleRate = rate;
    g.samplesPerBeat = owner->getStreamSnapshot().samplesPerBeat;
}

void GranularSynth::Voice::renderSegment(float* left, float* right, std::int32_t n, bool multiply, float noiseLevel,
                                         float lag) noexcept
{
    const float rate = owner->getStreamSnapshot().sampleRate;
    const float t = 1000.0f / rate;

    // Noise writes each sample even at level 0, so the scratch buffers need no clearing.
    switch (noiseColor)
    {
    case 0:
        fillRandomBipolar(left, n);
        for (std::int32_t i = 0; i < n; ++i)
            right[i] = left[i] = left[i] * 0.5f * noiseLevel;
        break;
    case 1:
        for (std::int32_t i = 0; i < n; ++i)
        {
            const float w = 0.1f * randomBipolar();
            float b = brown + w;
            // Turns back a step that would leave -1..1: from 0.98, a step of 0.05 goes to 0.93.
            if (b > 1.0f || b < -1.0f)
                b -= 2.0f * w;
            brown = b;
            right[i] = left[i] = b * noiseLevel;
        }
        break;
    default:
        for (std::int32_t i = 0; i < n; ++i)
        {
            const float v = pink[0] + pink[1] + pink[2] + pink[3];
            const RandomVector4 r = randomBipolar4();
            pink[0] = pink[0] * 0.99765f + 0.0990460f * r[0];
            pink[1] = pink[1] * 0.963f + 0.2965164f * r[1];
            pink[2] = pink[2] * 0.57f + 1.0526913f * r[2];
            pink[3] = 0.1848f * r[3];
            right[i] = left[i] = v * 0.125f * noiseLevel;
        }
        break;
    }

    grainPosition.step((1.0f - 0.95f * lag) * t);
    if (scheduler.getSample() != nullptr && owner->activeWindow != nullptr)
    {
        grainSettings.position = grainPosition.current;
        scheduler.render(left, right, n, grainSettings, owner->activeWindow);
    }

    vaLevel.step(t);
    const float inc = frequency * owner->vaPitchRatio * glideRatio / rate;
    const float level = vaLevel.current;
    float o = vaOutput;
    float fb = vaFeedback;
    float p = vaPhase;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Shape 0 feeds back o and shape 1 its square; at 0.5 vaDepth is 0, which leaves a plain
        // sine.
        const float r = o + vaShape * o * (o - 1.0f);
        fb = (fb - r) * vaCoefficient + r;
        p += inc;
        const float q = vaDepth * fb + 16.0f + p;
        const float x = 2.0f * (q - std::floor(q)) - 1.0f;
        o = polySine(x);
        if (multiply)
        {
            left[i] *= level * o;
            right[i] *= level * o;
        }
        else
        {
            left[i] += level * o;
            right[i] += level * o;
        }
    }
    vaOutput = o;
    vaFeedback = fb;
    vaPhase = p - std::floor(p);

    cutoff.step(t);
    resonance.step(t);
    // g is one small step of a state variable filter. The lines below square its step matrix six
    // times, which gives the coefficients for 2^6 = 64 such steps with the input held constant.
    // Each stage uses the values of the one before.
    const float g = cutoff.current * pi / 16.0f / rate;
    const float d = damping(resonance.current);
    const float r = g * g;
    const float s0 = 1.0f - r - d * g;
    const float q0 = g * s0 + g;
    const float s1 = s0 * s0 - r;
    const float t1 = (s1 + 1.0f - r) * q0;
    const float s2 = s1 * s1 - q0 * q0;
    const float u2 = (2.0f - r) * r + q0 * q0;
    const float w2 = (s2 + 1.0f - u2) * t1;
    const float s3 = s2 * s2 - t1 * t1;
    const float u3 = (2.0f - u2) * u2 + t1 * t1;
    const float w3 = (s3 + 1.0f - u3) * w2;
    const float s4 = s3 * s3 - w2 * w2;
    const float u4 = (2.0f - u3) * u3 + w2 * w2;
    const float w4 = (s4 + 1.0f - u4) * w3;
    const float s5 = s4 * s4 - w3 * w3;
    const float u5 = (2.0f - u4) * u4 + w3 * w3;
    filterH = (s5 + 1.0f - u5) * w4;
    filterK = s5 * s5 - w4 * w4;
    filterG = (2.0f - u5) * u5 + w4 * w4;
    filterD = d;
    filterMode.step(t);
    const std::array<float, 3> mix = filterMix(filterMode.current);
    float* channels[2] = {left, right};
    for (std::int32_t c = 0; c < 2; ++c)
    {
        float y = lowState[c];
        float z = bandState[c];
        float* x = channels[c];
        for (std::int32_t i = 0; i < n; ++i)
        {
            const float u = x[i];
            // lp and hp need the old z, and z the old y, so the order of these updates matters.
            // The clamp bounds the state that the next sample starts from.
            const float lp = y + filterG * (u - y) + filterH * z;
            const float hp = u - d * z - lp;
            z = filterK * z + filterH * (u - y);
            y = std::clamp(lp, -1.0f, 1.0f);
            x[i] = mix[0] * y + mix[1] * z + mix[2] * hp;
        }
        lowState[c] = y;
        bandState[c] = z;
    }
}

bool GranularSynth::Voice::render(float* left, float* right, std::int64_t frames) noexcept
{
    // The right scratch channel starts scratchFrames after the left, so a longer block would
    // overrun. Voices share these buffers and must render one after another.
    assert(frames <= owner->scratchFrames);
    const auto n = static_cast<std::int32_t>(frames);
    if (n <= 0)
        return !envelopes[0].isFinished();
    const float lag = owner->value(GrainLag);
    const bool multiply = owner->value(VaOperation) > 0.5f;
    const float noiseLevel = owner->value(NoiseLevel);
    float* envelope = owner->envelopeBuffer.data();
    float* scratchLeft = owner->voiceScratch.data();
    float* scratchRight = scratchLeft + owner->scratchFrames;
    envelopes[0].render(envelope, n);

    for (std::int32_t done = 0; done < n;)
    {
        if (controlCountdown <= 0)
        {
            controlTick(false);
            controlCountdown = controlInterval;
        }
        // With an interval of 64 and a fresh countdown, 100 frames split into 64 and 36 and leave
        // 28 for the next call.
        const std::int32_t m = std::min(controlCountdown, n - done);
        renderSegment(scratchLeft + done, scratchRight + done, m, multiply, noiseLevel, lag);
        controlCountdown -= m;
        done += m;
    }

    float l = 0.0f;
    float r = 0.0f;
    for (std::int32_t i = 0; i < n; ++i)
    {
        l = scratchLeft[i] * envelope[i];
        r = scratchRight[i] * envelope[i];
        left[i] += l;
        right[i] += r;
    }
    lastOutputLeft = l;
    lastOutputRight = r;
    levelValue = (gate ? 1.0f : 0.0f) + envelope[n - 1];
    cutoff.settle();
    resonance.settle();
    filterMode.settle();
    grainPosition.settle();
    vaLevel.settle();
    // Only a voice on the newest note publishes its pitch. A glide at ratio 0.75 towards 440 Hz
    // publishes 330 Hz, so the next one starts there.
    if (note == owner->lastNote)
    {
        owner->glideFromFrequency = glideRatio * frequency;
        owner->glideFromPitch = static_cast<float>(note) + pitchOffset;
    }
    return !envelopes[0].isFinished();
}

} // namespace Fenn::Q7M::Granular
