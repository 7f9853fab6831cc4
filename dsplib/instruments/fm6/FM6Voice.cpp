/*
 * Renders one voice: four operators that modulate each other, a sample layer, two filters and six
 * envelopes. Starting a note seeds the modulation sources, evaluates the matrix and snaps the
 * smoothed values to their targets. Rendering then cuts each block into pieces that end at a
 * control update or a pending event; a piece passes through the operator loop, the filter loop and
 * the bus mix, which share the context's four-lane frames. Control updates compute targets, and
 * the audio loops approach them sample by sample.
 */
#include "dsplib/instruments/fm6/FM6Voice.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "dspblocks/filters/LadderResponses.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/instruments/fm6/FM6Parameters.h"

namespace Fenn::Q7M::FM6 {

namespace {

using P = FM6Parameters;

inline float squared(float x, float min, float max) noexcept
{
    return min + (max - min) * x * x;
}

/** (2^(v e) - 1) / (2^e - 1) for velocity v in 0..1 and a curve setting in 0..1. */
inline float velocityCurve(float setting, float v) noexcept
{
    // A setting of 0.5 gives e = 0, the straight line; 0 and 1 give -20 and 20. With 0.55, e is 2,
    // and v = 0.5 becomes (2 - 1) / (4 - 1) = 0.33.
    const float e = (2.0f * setting - 1.0f) * 20.0f;
    // Near e = 0 the quotient below becomes 0 / 0, so its limit, v itself, is returned.
    if (std::fabs(e) < 0.01f)
        return v;
    return (std::exp2(v * e) - 1.0f) / (std::exp2(e) - 1.0f);
}

/** The one-pole coefficient polynomial of the filters' fixed high- and low-passes. */
inline float onePole(float x) noexcept
{
    return (0.83067f * x - 1.8323f) * x + 1.0f;
}

// A tiny x such as 1e-40 is lost in rounding against 1e-18 and comes back as 0, while 0.5 is
// unchanged. This relies on strict float evaluation: reassociating the sum would cancel the
// constants.
inline float flushDenormal(float x) noexcept
{
    return (x + 1e-18f) - 1e-18f;
}

} // namespace

// --- Smoothed vectors

void FM6Voice::Smoothed4::snapAll() noexcept
{
    for (int k = 0; k < 4; ++k)
        current[k] = target[k];
    changing = false;
}

// The per-sample approach only creeps towards its target, so values within 1e-6 are set equal
// here. Once all four lanes match, the flag drops and the audio loops can skip the smoothing.
void FM6Voice::Smoothed4::settle() noexcept
{
    bool differs = false;
    for (int k = 0; k < 4; ++k)
    {
        if (std::fabs(target[k] - current[k]) < 1e-6f)
            current[k] = target[k];
        differs = differs || current[k] != target[k];
    }
    changing = differs;
}

void FM6Voice::Smoothed4::markChanged() noexcept
{
    bool differs = false;
    for (int k = 0; k < 4; ++k)
        differs = differs || current[k] != target[k];
    changing = differs;
}

// --- Note start

void FM6Voice::setBaseFrequency(std::int32_t k) noexcept
{
    // Equal temperament around key 69 at 440 Hz, with 0.083333336 as one twelfth of an octave: key
    // 81 gives 880 Hz.
    const float hz = 440.0f * std::exp2(static_cast<float>(k - 69) * 0.083333336f);
    for (float& f : baseFrequency)
        f = hz;
}

void FM6Voice::startNote(std::int32_t k, std::int32_t vel, FM6VoiceContext& c, std::int32_t delay) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
    {
        phase[lane] = 0.0f;
        output[lane] = 0.0f;
        fmFilterState[lane] = 0.0f;
    }
    // The levels must be cleared before refreshSources, which reads them as modulation sources;
    // otherwise the last note's levels would modulate this one.
    for (SegmentEnvelope& e : envelopes)
    {
        e.level = 0.0f;
        e.increment = 0.0f;
        e.remaining = 0;
    }
    key = k;
    velocity = vel;
    startDelay = std::max(delay, 0);
    pendingEvent = false;
    setBaseFrequency(k);
    // Latched at note start: updateControl multiplies the operator level by this stored 0 or 1
    // instead of reading the switch again.
    for (int lane = 0; lane < 4; ++lane)
        operatorEnabled[lane] = c.values[P::OpEnabled1 + lane] >= 0.5f ? 1.0f : 0.0f;
    // The cutoff targets set in here are provisional; updateControl computes them again once the
    // matrix has been evaluated for this note.
    setupFilters(c);

    // The sources known at note start, then the modulators that depend on them.
    for (float& s : sources)
        s = 0.0f;
    const float v = static_cast<float>(vel) / 127.0f;
    sources[FM6Matrix::Note] = static_cast<float>(k) / 127.0f;
    sources[FM6Matrix::Velocity1] = velocityCurve(c.values[P::VelocityScaling1], v);
    sources[FM6Matrix::Velocity1 + 1] = velocityCurve(c.values[P::VelocityScaling2], v);
    sources[FM6Matrix::Random1] = randomUnipolar();
    sources[FM6Matrix::Random1 + 1] = randomUnipolar();
    // The counters live in the shared context, so they advance from note to note across voices. A
    // legato change leaves them alone.
    sources[FM6Matrix::NoteCount1] = c.counters[0].advance();
    sources[FM6Matrix::NoteCount1 + 1] = c.counters[1].advance();
    polyPressure = 0.0f;
    // The LFOs and ramps are not stepped yet, because setupModulators starts them further down.
    refreshSources(c, false);
    for (std::int32_t s = 0; s < FM6Matrix::numSlots; ++s)
        amounts[s] = clamp01(c.values[P::ModulationAmount1 + s]);
    // Two evaluations are needed: the first supplies the modulation for the LFO and ramp times,
    // and setupModulators then starts and steps those modulators. The second brings their first
    // outputs into the note's parameters.
    c.matrix->evaluate(sources, amounts, modAdd, modMul, true, true, nullptr);
    setupModulators(c);
    c.matrix->evaluate(sources, amounts, modAdd, modMul, true, false, nullptr);

    controlCountdown = FM6VoiceContext::pieceLength;
    fmScalingTarget = clamp01(modulated(c, P::FmScaling));
    fmScaling = fmScalingTarget;
    fmScalingChanging = false;
    glide = glideTarget = 1.0f;
    glidePeriods = 0;
    // Without a refresh, because the matrix is already up to date and refreshing would step the
    // LFOs and ramps a second time.
    updateControl(c, false);
    for (Smoothed4* s : {&pulseWidth, &formant, &increment, &opLevel, &mix1, &mix2, &mix3, &leftGains, &rightGains})
        s->snapAll();
    // The cutoff has no Smoothed4, so it is snapped by hand; otherwise every note would begin with
    // a sweep from the 0.01 set in setupFilters.
    for (int lane = 0; lane < 4; ++lane)
        filters.cutoff[lane] = filters.cutoffTarget[lane];
    // updateControl configures the envelopes only while the state is above Stopped, so a voice
    // that was idle gets its segment lengths here, before start().
    configureEnvelopes(c);
    for (SegmentEnvelope& e : envelopes)
        e.start();
    setupGlide(c, false, c.heldKeys > 1);
    startSample(c);
    state = Sounding;
    levelEstimate = 1.0f;
}

// The sample's pitch offset in semitones, 0 without a sample. Transpose covers -48..48 in whole
// steps (0.5 gives 0) and fine tune half a semitone each way. Key tracking scales the whole sum,
// so at 0 the tuning settings have no effect either.
float FM6Voice::sampleSemitones(const FM6VoiceContext& c) const noexcept
{
    const Sample* s = player.sample;
    if (s == nullptr)
        return 0.0f;
    const auto transpose = static_cast<float>(
        -48 + std::min(96, static_cast<std::int32_t>(96.0f * clamp01(modulated(c, P::SampleTranspose)) + 0.5f)));
    const float fine = (2.0f * clamp01(modulated(c, P::SampleFineTune)) - 1.0f) * 0.5f;
    const float keytrack = clamp01(modulated(c, P::SamplePitchKeyTrack));
    return (fine + s->fineTune + static_cast<float>(key - s->rootKey) + transpose) * keytrack;
}

// Prepares a linear fade to 0 that operatorLoop evaluates as target - remaining * increment. From
// 1 over 4 samples the increment is -0.25 and the gain runs 1, 0.75, 0.5, 0.25, 0. A length of 0
// silences the layer at once.
void FM6Voice::rampSampleGain(float from, std::int64_t samples) noexcept
{
    sampleGain = from;
    sampleGainTarget = 0.0f;
    if (samples > 0)
    {
        sampleGainIncrement = (0.0f - from) / static_cast<float>(samples);
    }
    else
    {
        sampleGain = 0.0f;
        sampleGainIncrement = 0.0f;
    }
    sampleGainRemaining = samples;
}

void FM6Voice::startSample(FM6VoiceContext& c) noexcept
{
    player.stop();
    samplePlaying = false;
    sampleGain = 0.0f;
    sampleGainRemaining = -1;
    // The user count is raised before the pointer is loaded and lowered after the player has
    // started, so it covers both steps.
    c.sampleUsers.fetch_add(1);
    Sample* s = c.sample.load();
    if (s != nullptr && player.start(s, 0.0f, 1.0f))
    {
        player.setPitch(sampleSemitones(c), pitchFactor * glide / c.sampleRate);
        const bool looping = c.values[P::SampleLayerLooped] >= 0.5f;
        player.setLooping(looping);
        samplePlaying = true;
        sampleGain = sampleGainTarget = 1.0f;
        // An unlooped sample fades from its first frame over 10 to 5000 ms, except at full decay,
        // where it plays without a fade. A looped one waits for releaseNote.
        const float d = clamp01(modulated(c, P::SampleDecay));
        if (!looping && d < 1.0f)
            rampSampleGain(1.0f, static_cast<std::int64_t>(squared(d, 10.0f, 5000.0f) * c.sampleRate * 0.001f));
        // Softer notes are dulled by a one-pole low-pass. Velocity 127 gives f = 0 and passes the
        // input unchanged; velocity 64 at full sensitivity and 48 kHz gives f of about 11.8 and
        // velocityB of about 0.078. The two factors keep the gain at 1 for a constant input.
        const float v = 1.0f - static_cast<float>(velocity) / 127.0f;
        const float f = v * v * clamp01(modulated(c, P::SampleVelSense)) * 0.001f * c.sampleRate;
        velocityA = f;
        velocityB = 1.0f / (f + 1.0f);
        velocityState = 0.0f;
    }
    c.sampleUsers.fetch_sub(1);
}

// Estimates the layer's loudness for render's end-of-voice test: the share of the sample still to
// play times its fade gain, so a quarter of the way in at full gain it is 0.75.
float FM6Voice::sampleEstimate() const noexcept
{
    if (!samplePlaying)
        return 0.0f;
    return (1.0f - static_cast<float>(std::max(player.position, 0)) * player.invEnd) * sampleGain;
}

void FM6Voice::setupModulators(FM6VoiceContext& c) noexcept
{
    // Modulator times are counted in periods of 64 samples. At 48 kHz that is 0.75 per
    // millisecond, so an LFO delay of 0.5 means 3750 ms, or 2812 periods after truncation.
    const float periodsPerMs = c.sampleRate * 0.001f / 64.0f;
    for (int n = 0; n < 2; ++n)
    {
        const auto delay = static_cast<std::int64_t>(
            squared(clamp01(modulated(c, P::lfoRow(n, P::LfoDelay))), 0.0f, 15000.0f) * periodsPerMs);
        const auto fade = static_cast<std::int64_t>(
            squared(clamp01(modulated(c, P::lfoRow(n, P::LfoFadein))), 0.0f, 15000.0f) * periodsPerMs);
        lfos[n].start(delay, fade);
        ramps[n].start(static_cast<std::int64_t>(squared(clamp01(modulated(c, P::Ramp1 + 3 * n)), 10.0f, 10000.0f) *
                                                 periodsPerMs));
    }
    refreshSources(c, true);
}

void FM6Voice::refreshSources(FM6VoiceContext& c, bool stepModulators) noexcept
{
    for (int i = 0; i < 7; ++i)
        sources[FM6Matrix::ModWheel + i] = c.controllers[i];
    sources[FM6Matrix::ChannelPressure] = c.channelPressure;
    sources[FM6Matrix::PolyAftertouch] = polyPressure;
    sources[FM6Matrix::PitchBend] = c.pitchBendSource;
    for (int e = 0; e < 6; ++e)
        sources[FM6Matrix::Env1 + e] = envelopes[e].level;
    // Macros are themselves modulated, and this reads them before the coming evaluation, so a
    // change to a macro reaches the matrix one evaluation later.
    for (int n = 0; n < 8; ++n)
        sources[FM6Matrix::Macro1 + n] = clamp01(modulated(c, P::Macro1 + n));
    if (!stepModulators)
        return;
    // Without a tempo, two beats per second stand in, which is 120 beats per minute.
    const float beatsPerSecond = c.samplesPerBeat > 0.0 ? static_cast<float>(c.sampleRate / c.samplesPerBeat) : 2.0f;
    for (int n = 0; n < 2; ++n)
    {
        ramps[n].curve = 2.0f * clamp01(modulated(c, P::Ramp1 + 3 * n + 1)) - 1.0f;
        // The voice's own ramp steps even while the global one is used as the source, so its
        // position stays current if that choice changes during the note.
        ramps[n].step();
        sources[FM6Matrix::Ramp1 + n] = c.rampGlobal[n] ? c.globalRamps[n].output : ramps[n].output;
        const float speed = clamp01(modulated(c, P::lfoRow(n, P::LfoSpeed)));
        // A synced rate takes a note division; the + 1 skips entry 0, the index that means no sync
        // in configureEnvelopes.
        const float rate = c.values[P::Lfo1Type + 3 * n + 1] >= 0.5f
                               ? beatsPerSecond * P::divisions[menuIndex(speed, 17) + 1]
                               : P::lfoRateType().normalisedToValue(speed);
        lfos[n].setup(menuIndex(c.values[P::Lfo1Type + 3 * n], 7), rate, c.sampleRate,
                      clamp01(modulated(c, P::lfoRow(n, P::LfoPhase))),
                      clamp01(modulated(c, P::lfoRow(n, P::LfoLevel))));
        lfos[n].step();
        sources[FM6Matrix::Lfo1 + n] = c.lfoGlobal[n] ? c.globalLfos[n].output : lfos[n].output;
    }
}

// Moves a sounding voice to another key and velocity without restarting its envelopes, phases,
// modulators or sample.
void FM6Voice::legatoChange(std::int32_t k, std::int32_t vel, FM6VoiceContext& c) noexcept
{
    key = k;
    velocity = vel;
    const float v = static_cast<float>(vel) / 127.0f;
    sources[FM6Matrix::Note] = static_cast<float>(k) / 127.0f;
    sources[FM6Matrix::Velocity1] = velocityCurve(c.values[P::VelocityScaling1], v);
    sources[FM6Matrix::Velocity1 + 1] = velocityCurve(c.values[P::VelocityScaling2], v);
    c.matrix->evaluate(sources, amounts, modAdd, modMul, true, false, nullptr);
    setupGlide(c, true, true);
    setBaseFrequency(k);
    // The operator targets follow the new key at once; nothing else restarts.
    const float savedGlide = glide;
    const std::int64_t savedCountdown = controlCountdown;
    const std::int64_t savedPeriods = glidePeriods;
    // updateControl advances a running glide by one period. This call comes on top of the regular
    // control rate, so the glide is held still and its state restored afterwards.
    glidePeriods = 0;
    updateControl(c, false);
    glide = savedGlide;
    glidePeriods = savedPeriods;
    controlCountdown = savedCountdown;
    increment.snapAll();
}

// glide is a factor on the operator increments that ends at 1. For a new note at 440 Hz after one
// at 220 Hz it starts at 0.5; a time setting of 0.5 is 500 ms, or 375 periods at 48 kHz, each
// adding about 0.0013. Legato mode allows this only for overlapping keys.
void FM6Voice::setupGlide(FM6VoiceContext& c, bool forced, bool legato) noexcept
{
    const float newBase = baseFrequency[0];
    bool enabled = clamp01(modulated(c, P::GlideEnabled)) >= 0.5f;
    if (clamp01(modulated(c, P::GlideLegatoMode)) >= 0.5f)
        enabled = enabled && legato;
    if (enabled || forced)
    {
        const float k = forced ? glide : 1.0f;
        // A last frequency of 0 means no note has been played yet, so there is no pitch to start
        // from.
        const float start = c.lastBaseFrequency != 0.0f ? c.lastBaseFrequency * k / newBase : k;
        const float t = enabled ? squared(clamp01(modulated(c, P::GlideTime)), 0.0f, 2000.0f) : 0.0f;
        const auto n = static_cast<std::int64_t>(c.sampleRate * 0.001f / 64.0f * t);
        glideTarget = 1.0f;
        if (n <= 0)
        {
            glide = 1.0f;
            glidePeriods = 0;
        }
        else
        {
            glide = start;
            glideIncrement = (1.0f - start) / static_cast<float>(n);
            glidePeriods = n;
        }
    }
    else
    {
        glide = glideTarget = 1.0f;
        glidePeriods = 0;
    }
    // Stored even with glide off, so that switching it on gives the next note a starting pitch.
    c.lastBaseFrequency = newBase;
}

// --- Control

void FM6Voice::updateControl(FM6VoiceContext& c, bool refresh) noexcept
{
    // startNote and legatoChange pass false because they have just evaluated the matrix
    // themselves; the regular update in render refreshes.
    if (refresh)
    {
        refreshSources(c, true);
        for (std::int32_t s = 0; s < FM6Matrix::numSlots; ++s)
            amounts[s] = clamp01(modulated(c, P::ModulationAmount1 + s));
        c.matrix->evaluate(sources, amounts, modAdd, modMul, false, false, nullptr);
    }
    controlGains(c);
    // Tune spans 1/24 octave each way, half a semitone, and transpose four octaves each way. With
    // both at 0.5 the exponent is 0 and only the bend remains.
    pitchFactor = std::exp2((2.0f * clamp01(modulated(c, P::MasterTune)) - 1.0f) / 24.0f +
                            (2.0f * clamp01(modulated(c, P::MasterTranspose)) - 1.0f) * 4.0f) *
                  c.bendFactor;
    for (int k = 0; k < 4; ++k)
    {
        auto m = [&](std::int32_t row) { return clamp01(modulated(c, P::operatorRow(k, row))); };
        const float ratio = 64.0f * m(P::OpRatio);
        // The offset is added after the ratio and pitch factor, so it stays fixed in Hz across the
        // keyboard. It can exceed the operator's frequency, which makes the increment negative and
        // runs the phase backwards.
        const float offsetHz = (2.0f * m(P::OpOffset) - 1.0f) * 9999.0f;
        increment.target[k] = (baseFrequency[k] * ratio * pitchFactor + offsetHz) / c.sampleRate;
        const float s = m(P::OpPW);
        pulseWidth.target[k] = 1.0f + 15.0f * s * s * s * s;
        formant.target[k] = 10.0f * m(P::OpFormant);
        // The operator wave (1 - v * v) * v peaks at about 0.385, where v is 1 / sqrt(3). The
        // constant is the reciprocal of that, so full level reaches an amplitude of 1.
        opLevel.target[k] = m(P::OpLevel) * operatorEnabled[k] * 2.598076f;
        mix1.target[k] = m(P::OpMix1);
        mix2.target[k] = m(P::OpMix2);
        mix3.target[k] = m(P::OpMix3);
        // fmRow[j][k] is how strongly operator j modulates operator k: a setting of 0.5 means
        // none, below it the modulation is inverted.
        for (int j = 0; j < 4; ++j)
            fmRow[j][k] = 2.0f * m(P::OpFM1 + j) - 1.0f;
        fmShaping[k] = m(P::OpFMShaping);
        const float a = 1.0f - 0.75f * m(P::OpFMFiltering);
        fmFilterCoefficient[k] = 1.0f - (c.rateRatio[1] + c.rateRatio[2] * a) * a;
    }
    for (Smoothed4* s : {&pulseWidth, &formant, &increment, &opLevel, &mix1, &mix2, &mix3})
        s->markChanged();
    if (samplePlaying)
        player.setPitch(sampleSemitones(c), glide * pitchFactor / c.sampleRate);
    controlFilters(c);
    // Reconfiguring lets time changes act during the note. After cut() the state is Stopped, and
    // the test then keeps new lengths from replacing the short release.
    if (state > Stopped)
        configureEnvelopes(c);
    if (std::fabs(fmScalingTarget - fmScaling) < 1e-6f)
        fmScaling = fmScalingTarget;
    for (Smoothed4* s : {&pulseWidth, &formant, &increment, &opLevel, &mix1, &mix2, &mix3, &leftGains, &rightGains})
        s->settle();
    // Wrapping once per control period keeps the phases small enough for float precision;
    // operatorLoop adds without wrapping. The sign survives: -1.25 becomes -0.25.
    for (float& p : phase)
        p -= std::trunc(p);
    if (glidePeriods > 0)
    {
        glide += glideIncrement;
        // Ending on the exact target removes the rounding error gathered by repeated addition.
        if (--glidePeriods == 0)
            glide = glideTarget;
    }
}

// Combines volume, squared master level and pan into one gain pair per lane. The pan law gives 1
// and 0 at hard left, 0.75 on both sides in the centre. Lane 3 has no pan of its own and applies
// the master pan twice, 0.5625 in the centre.
void FM6Voice::controlGains(const FM6VoiceContext& c) noexcept
{
    const float g = clamp01(modulated(c, P::MasterLevel));
    const float lvl = c.cc7Volume * g * g;
    const float w = clamp01(modulated(c, P::MasterPan));
    const float masterLeft = 1.0f - w * w;
    const float masterRight = 2.0f * w - w * w;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float p = lane < 3 ? clamp01(modulated(c, P::Bus1Pan + lane)) : w;
        leftGains.target[lane] = (1.0f - p * p) * masterLeft * lvl;
        rightGains.target[lane] = (2.0f * p - p * p) * masterRight * lvl;
    }
    leftGains.markChanged();
    rightGains.markChanged();
}

// Turns the settings of six envelopes into segment lengths in samples. The seven global values
// scale each setting before it is squared: a delay of 0.5 with a global 0.5 gives 0.25, hence
// 937.5 ms rather than half of 3750.
void FM6Voice::configureEnvelopes(const FM6VoiceContext& c) noexcept
{
    float g[7];
    for (int i = 0; i < 7; ++i)
        g[i] = clamp01(modulated(c, P::GlobalEnvDelay + i));
    const float stretch = c.envelopeStretch;
    const float perMs = c.sampleRate * 0.001f;
    for (int k = 0; k < 6; ++k)
    {
        auto m = [&](std::int32_t row) { return modulated(c, P::envelopeRow(k, row)); };
        const float tDelay = squared(clamp01(m(P::EnvDelay)) * g[0], 0.0f, 15000.0f) * stretch;
        const float tAttack = squared(clamp01(m(P::EnvAttack)) * g[1], 0.5f, 10000.0f) * stretch;
        const float tDecay1 = squared(clamp01(m(P::EnvDecay1)) * g[2], 1.0f, 10000.0f) * stretch;
        const float tDecay2 = squared(clamp01(m(P::EnvDecay2)) * g[4], 1.0f, 10000.0f) * stretch;
        const float tRelease = squared(clamp01(m(P::EnvRelease)) * g[6], 10.0f, 5000.0f) * stretch;
        SegmentEnvelope& e = envelopes[k];
        e.decay1Level = clamp01(m(P::EnvDecay1Level)) * g[3];
        e.sustainLevel = clamp01(m(P::EnvSustain)) * g[5];
        const float scale = m(P::EnvTimeScale);
        float ts = scale < 0.0f ? 0.1f : 0.1f + 0.9f * std::min(scale, 1.0f);
        e.mode = menuIndex(c.values[P::EnvMode1 + 2 * k], 3);
        const std::int32_t sync = menuIndex(c.values[P::EnvMode1 + 2 * k + 1], 18);
        // A synced loop ignores the time scale set above and stretches the five stages so that one
        // pass fills the note value. At 24000 samples per beat and 48 kHz, a division of 2 asks
        // for 250 ms; stages adding up to 1000 ms then get a factor of 0.25.
        if (e.mode == SegmentEnvelope::Loop && sync != 0)
        {
            const float sum = tDelay + tAttack + tDecay1 + tDecay2 + tRelease;
            // A pass of no length cannot be stretched to a note value: every stage stays 0 long.
            ts = sum > 0.0f ? static_cast<float>(1000.0 * (1.0 / static_cast<double>(c.sampleRate)) * c.samplesPerBeat /
                                                 static_cast<double>(P::divisions[sync])) /
                                  sum
                            : 0.0f;
        }
        e.delayLength = static_cast<std::int64_t>(tDelay * perMs * ts);
        e.attackLength = static_cast<std::int64_t>(tAttack * perMs * ts);
        e.decay1Length = static_cast<std::int64_t>(tDecay1 * perMs * ts);
        e.decay2Length = static_cast<std::int64_t>(tDecay2 * perMs * ts);
        e.releaseLength = static_cast<std::int64_t>(tRelease * perMs * ts);
        // The curves depend on the lengths, so they must be computed after them.
        e.attackCurve = SegmentEnvelope::curveFor(e.attackLength, m(P::EnvAttackCurve));
        e.decay1Curve = SegmentEnvelope::curveFor(e.decay1Length, m(P::EnvDecay1Curve));
        e.decay2Curve = SegmentEnvelope::curveFor(e.decay2Length, m(P::EnvDecay2Curve));
        e.releaseCurve = SegmentEnvelope::curveFor(e.releaseLength, m(P::EnvReleaseCurve));
    }
}

// --- Filters

void FM6Voice::setupFilters(const FM6VoiceContext& c) noexcept
{
    // Clears the filter memory, so nothing of the last note rings into this one.
    filters = Filters{};
    for (int lane = 0; lane < 4; ++lane)
    {
        filters.cutoffTarget[lane] = 0.01f;
        filters.cutoff[lane] = 0.01f;
    }
    const float sr = c.sampleRate;
    float x = 20.0f / sr;
    // The frequency is scaled by pi / 2, with a floor: 20 Hz at 48 kHz gives about 0.00065, while
    // above 100 kHz the fixed minimum applies.
    x = x < 0.0002f ? 0.00031415926f : x * 1.5707964f;
    filters.hpB = onePole(x);
    // This choice gives the high-pass a gain of 1 at the top of the band; the low-pass below gets
    // its gain of 1 at 0 Hz in the same way.
    filters.hpA = (filters.hpB + 1.0f) * 0.5f;
    auto limited = [](float v) {
        v = std::max(v, 0.0002f);
        return v > 0.999f ? 1.5692255f : v * 1.5707964f;
    };
    filters.dcB = onePole(limited(240.0f / sr));
    filters.dcA = (filters.dcB + 1.0f) * 0.5f;
    filters.lpB = onePole(limited(16000.0f / sr));
    filters.lpA = (1.0f - filters.lpB) * 0.5f;
    controlFilters(c);
}

void FM6Voice::controlFilters(const FM6VoiceContext& c) noexcept
{
    Filters& f = filters;
    const float* table = FM6Parameters::cutoffTable();
    f.active = false;
    for (int lane = 0; lane < 4; ++lane)
    {
        // Only lanes 0 and 1 have a filter type. Type 0 means off: the lane stays dry, and if both
        // are off render skips the filter loop altogether.
        const std::int32_t type = lane < 2 ? menuIndex(c.values[P::Filter1Type + lane], 24) : 0;
        float weights[5] = {};
        if (type > 0)
            ladderResponseWeights(type - 1, weights);
        for (int i = 0; i < 5; ++i)
            f.mix[i][lane] = weights[i];
        const bool on = type > 0;
        f.active = f.active || on;
        f.wet[lane] = on ? 1.0f : 0.0f;
        // Lanes 1 to 3 all read the second filter's rows, which keeps the row index in range for
        // the lanes without a filter.
        const std::int32_t base = P::Filter1Cutoff + 3 * std::min(lane, 1);
        const float cut = 100.0f * clamp01(modulated(c, base));
        const auto i = static_cast<std::int32_t>(cut);
        // Interpolates between whole table steps. At the top setting i is 100 and entry 101 is
        // read too, so the table needs at least 102 entries.
        const float hz = table[i] + (table[i + 1] - table[i]) * (cut - static_cast<float>(i));
        f.cutoffTarget[lane] = on ? std::min(0.99f, std::max(0.000004f, 1.95f * hz / c.sampleRate)) : 0.000004f;
        // Full resonance gives r = 0.8, shaped to 0.96, and a feedback of 1.056.
        const float r = 0.8f * clamp01(modulated(c, base + 1));
        f.shapedResonance[lane] = r * (2.0f - r);
        f.resonanceFeedback[lane] = 1.1f * f.shapedResonance[lane];
        const float d = clamp01(modulated(c, base + 2));
        f.drive[lane] = d;
        f.cleanGain[lane] = 4.0f - 3.5f * d;
        f.saturationGain[lane] = 100.0f * d * d;
        f.inputGain[lane] = (d + 1.0f) * (f.shapedResonance[lane] * 0.0625f + 0.0625f);
        // The recursive states decay towards denormal numbers once the input falls silent, which
        // slows many processors, so they are flushed at each control update.
        for (int s = 0; s < 4; ++s)
            f.stage[s][lane] = flushDenormal(f.stage[s][lane]);
        f.lastStage4[lane] = flushDenormal(f.lastStage4[lane]);
        f.feedbackHighPass[lane] = flushDenormal(f.feedbackHighPass[lane]);
        f.lowPassed[lane] = flushDenormal(f.lowPassed[lane]);
        f.dcBlocked[lane] = flushDenormal(f.dcBlocked[lane]);
    }
}

void FM6Voice::filterLoop(std::int32_t n, std::int32_t at, FM6VoiceContext& c) noexcept
{
    Filters& f = filters;
    for (std::int32_t i = 0; i < n; ++i)
    {
        float* x = c.frames[at + i];
        alignas(16) float y[4];
        for (int k = 0; k < 4; ++k)
        {
            // Covers a twentieth of the remaining distance per sample, which smooths the steps
            // between control updates.
            f.cutoff[k] += (f.cutoffTarget[k] - f.cutoff[k]) * 0.05f;
            const float a = f.cutoff[k];
            const float u = 1.0f - a;
            const float u2 = u * u;
            const float gain = (1.0f - u2 * u2) * (1.8f - 1.2f * a) + 4.5f * u2 * u2 * u;
            // Subtracts the high-passed feedback and clips the sum to -0.5..0.7, an asymmetric
            // limit that also bounds the resonance.
            float in = std::min(1.2f, std::max(0.0f, gain * (-0.85f * f.resonanceFeedback[k]) * f.feedbackHighPass[k] +
                                                         f.inputGain[k] * x[k] + 1e-10f + 0.5f)) -
                       0.5f;
            in = in + in * in * (0.3f - in);
            const float g = (3.1416f - 1.16f * a * a) * a;
            const float h = g * 0.5f;
            float stageIn = in;
            float out[4];
            // Four identical low-pass stages in series. Each uses its current input, so no delay
            // builds up between them, and a constant input passes at gain 1.
            for (int s = 0; s < 4; ++s)
            {
                const float ys = f.stage[s][k] + h * stageIn;
                f.stage[s][k] = (1.0f - g) * ys + h * stageIn;
                out[s] = ys;
                stageIn = ys;
            }
            // The filter type lies in the weights alone: the response is a sum of the input and
            // the outputs after one to four stages.
            const float mix = f.mix[0][k] * in + f.mix[1][k] * out[0] + f.mix[2][k] * out[1] + f.mix[3][k] * out[2] +
                              f.mix[4][k] * out[3];
            // The feedback is high-passed so that a constant offset does not circulate in the
            // loop; it takes effect on the next sample.
            f.feedbackHighPass[k] = f.hpA * (out[3] - f.lastStage4[k]) + f.hpB * f.feedbackHighPass[k];
            f.lastStage4[k] = out[3];
            f.lowPassed[k] = f.lpA * (f.lastMix[k] + mix) + f.lpB * f.lowPassed[k];
            f.lastMix[k] = mix;
            // The -0.05 bias makes the distortion asymmetric. For silence s is -0.05, and the
            // 0.018 added below brings the curve back to nearly 0; the high-pass after it removes
            // the offset that louder signals create.
            const float s = std::min(2.0f, std::max(0.0f, f.saturationGain[k] * f.lowPassed[k] - 0.05f + 1.0f)) - 1.0f;
            const float sat = (-0.12f * s * s + 0.36f) * s + 0.018f;
            f.dcBlocked[k] = f.dcA * (sat - f.lastSaturated[k]) + f.dcB * f.dcBlocked[k];
            f.lastSaturated[k] = sat;
            y[k] = (f.cleanGain[k] * mix + f.dcBlocked[k]) * 4.15f;
        }
        for (int k = 0; k < 2; ++k)
            x[k] = x[k] + (y[k] - x[k]) * f.wet[k];
    }
}

// --- Audio

void FM6Voice::operatorLoop(std::int32_t n, std::int32_t at, FM6VoiceContext& c) noexcept
{
    // The share of the remaining distance covered per sample, about 0.021 at 48 kHz, which gives a
    // smoothing time of roughly one millisecond.
    const float q = 1000.0f / c.sampleRate;
    const float g = glide;
    float s = fmScaling;
    Smoothed4* const smoothed[7] = {&increment, &opLevel, &mix1, &mix2, &mix3, &formant, &pulseWidth};
    for (std::int32_t i = 0; i < n; ++i)
    {
        for (SegmentEnvelope& e : envelopes)
            e.tick();
        if (fmScalingChanging)
            s = s + (fmScalingTarget - s) * q;
        alignas(16) float z[4];
        for (int k = 0; k < 4; ++k)
        {
            // The outputs read here are those of the previous sample, since they are rewritten
            // only after all four inputs are known. Every routing, self-feedback included, thus
            // has the same one-sample delay whatever the operator order.
            const float x = s * (output[0] * fmRow[0][k] + output[1] * fmRow[1][k] + output[2] * fmRow[2][k] +
                                 output[3] * fmRow[3][k]);
            // Shaping blends from x at 0 to x * x at 1.
            const float y = x + fmShaping[k] * x * (x - 1.0f);
            fmFilterState[k] = y + (fmFilterState[k] - y) * fmFilterCoefficient[k];
            z[k] = fmFilterState[k];
        }
        for (Smoothed4* v : smoothed)
            if (v->changing)
                for (int k = 0; k < 4; ++k)
                    v->current[k] += (v->target[k] - v->current[k]) * q;
        for (int k = 0; k < 4; ++k)
        {
            phase[k] += g * increment.current[k];
            // The 16 keeps the sum positive for moderate negative modulation, so the truncation
            // yields a phase in 0..1: -0.25 becomes 15.75 and then 0.75.
            const float t = z[k] + 16.0f + phase[k];
            const float theta = t - std::trunc(t);
            float u;
            float window;
            const float fo = formant.current[k];
            if (fo >= 1.0f)
            {
                // The inner wave runs fo times per cycle and restarts with it: fo = 2.5 at theta =
                // 0.5 gives u = 0.25. The window reaches 0 at the cycle's end and hides the cut.
                // At fo = 1 both branches agree.
                const float ft = fo * theta;
                u = ft - std::trunc(ft);
                window = 1.0f - theta * theta;
            }
            else
            {
                u = theta;
                window = 1.0f - fo * theta * theta;
            }
            // A pulse width of 2 squeezes the wave into the first half of its period and leaves
            // the rest silent. The wave is 0 at both ends, so the gap adds no step.
            u *= pulseWidth.current[k];
            float wave = 0.0f;
            if (u < 1.0f)
            {
                const float v = 2.0f * u - 1.0f;
                wave = (1.0f - v * v) * v;
            }
            output[k] = window * wave * opLevel.current[k] * envelopes[k].level;
        }
        float* frame = c.frames[at + i];
        frame[0] = mix1.current[0] * output[0] + mix1.current[1] * output[1] + mix1.current[2] * output[2] +
                   mix1.current[3] * output[3];
        frame[1] = mix2.current[0] * output[0] + mix2.current[1] * output[1] + mix2.current[2] * output[2] +
                   mix2.current[3] * output[3];
        frame[2] = mix3.current[0] * output[0] + mix3.current[1] * output[1] + mix3.current[2] * output[2] +
                   mix3.current[3] * output[3];
        frame[3] = 0.0f;
        if (samplePlaying)
        {
            // A gain of exactly 0 means the fade has finished, so the player stops and the layer
            // adds nothing to this frame.
            if (sampleGain == 0.0f)
            {
                player.stop();
                samplePlaying = false;
                continue;
            }
            float x = 0.0f;
            float unused = 0.0f;
            if (!player.nextFrame(x, unused))
            {
                player.stop();
                samplePlaying = false;
            }
            velocityState = (velocityA * velocityState + x + 1e-24f) * velocityB;
            float y = velocityState;
            if (sampleGainRemaining >= 0)
            {
                // Derived from the remaining count rather than accumulated, so the fade lands
                // exactly on 0, the value tested above.
                sampleGain = sampleGainTarget - static_cast<float>(sampleGainRemaining) * sampleGainIncrement;
                --sampleGainRemaining;
                y *= sampleGain;
            }
            for (int b = 0; b < 4; ++b)
                frame[b] += y * sampleMix[b];
        }
    }
    fmScaling = s;
}

void FM6Voice::mixIntoBuses(std::int32_t n, std::int32_t at, FM6VoiceContext& c) noexcept
{
    const float q = 1000.0f / c.sampleRate;
    float lastL = 0.0f;
    float lastR = 0.0f;
    for (std::int32_t i = 0; i < n; ++i)
    {
        if (leftGains.changing || rightGains.changing)
            for (int k = 0; k < 4; ++k)
            {
                leftGains.current[k] += (leftGains.target[k] - leftGains.current[k]) * q;
                rightGains.current[k] += (rightGains.target[k] - rightGains.current[k]) * q;
            }
        const float* frame = c.frames[at + i];
        lastL = 0.0f;
        lastR = 0.0f;
        for (int b = 0; b < 4; ++b)
        {
            const float l = frame[b] * leftGains.current[b];
            const float r = frame[b] * rightGains.current[b];
            // Lanes 0 to 2 are added to three stereo buses, on top of what is already there. Lane
            // 3, the direct sample signal, counts only towards outputLeft and outputRight, which
            // keep the piece's last frame.
            if (b < 3)
            {
                c.buses[2 * b][at + i] += l;
                c.buses[2 * b + 1][at + i] += r;
            }
            lastL += l;
            lastR += r;
        }
    }
    if (n > 0)
    {
        outputLeft = lastL;
        outputRight = lastR;
    }
}

void FM6Voice::firePending(FM6VoiceContext& c) noexcept
{
    pendingEvent = false;
    pendingDelay = 0;
    state = Sounding;
    // A retrigger starts the note from scratch with no delay, since its moment has come; otherwise
    // the voice moves to the new key, even out of its release.
    if (pendingRetrigger)
        startNote(pendingKey, pendingVelocity, c, 0);
    else
        legatoChange(pendingKey, pendingVelocity, c);
}

// Adds n samples of the voice to the buses and returns false once it has faded out. A start delay
// reaching beyond the block just shrinks: 300 samples against a block of 256 leave 44.
bool FM6Voice::render(std::int32_t n, FM6VoiceContext& c) noexcept
{
    std::int32_t at = 0;
    if (startDelay > 0)
    {
        if (n < startDelay)
        {
            startDelay -= n;
            return true;
        }
        at = startDelay;
        startDelay = 0;
        outputLeft = outputRight = 0.0f;
    }
    while (at < n)
    {
        if (pendingEvent && pendingDelay <= 0)
            firePending(c);
        // The piece ends at the nearest of control update, block end and pending event, so events
        // land on their exact sample. With 64 samples to the update and a legato event in 40, the
        // pieces are 40 and 24.
        std::int32_t piece = static_cast<std::int32_t>(std::min<std::int64_t>(controlCountdown, n - at));
        if (pendingEvent)
            piece = std::min(piece, pendingDelay);
        fmScalingTarget = clamp01(modulated(c, P::FmScaling));
        fmScalingChanging = fmScalingTarget != fmScaling;
        const float sampleLevel = clamp01(modulated(c, P::SampleLevel));
        for (int b = 0; b < 3; ++b)
            sampleMix[b] = clamp01(modulated(c, P::SampleMix1 + b)) * sampleLevel;
        sampleMix[3] = sampleLevel * sampleLevel;
        operatorLoop(piece, at, c);
        if (filters.active)
            filterLoop(piece, at, c);
        mixIntoBuses(piece, at, c);
        at += piece;
        controlCountdown -= piece;
        if (pendingEvent)
            pendingDelay -= piece;
        if (controlCountdown <= 0)
        {
            controlCountdown = FM6VoiceContext::pieceLength;
            updateControl(c);
        }
        float loudest = 0.0f;
        // An operator envelope counts as fully loud until its release stage, so a held note with
        // zero sustain is not ended. The sample layer can keep the voice alive by itself.
        for (int k = 0; k < 4; ++k)
            loudest =
                std::max(loudest, envelopes[k].stage == SegmentEnvelope::ReleaseStage ? envelopes[k].level : 1.0f);
        loudest = std::max(loudest, sampleEstimate());
        levelEstimate = state <= Released ? 0.5f * loudest : loudest;
        gain = levelEstimate;
        level = priority + loudest;
        if (loudest <= 1e-8f)
        {
            state = Stopped;
            player.stop();
            samplePlaying = false;
            return false;
        }
    }
    return true;
}

void FM6Voice::releaseNote(const FM6VoiceContext& c) noexcept
{
    for (SegmentEnvelope& e : envelopes)
        e.release();
    // Only a looping sample begins its fade at release; a one-shot plays on to its end or through
    // the fade set in startSample.
    if (samplePlaying && player.loopLength != 0)
        rampSampleGain(1.0f, static_cast<std::int64_t>(squared(clamp01(modulated(c, P::SampleDecay)), 10.0f, 5000.0f) *
                                                       c.sampleRate * 0.001f));
    state = Released;
    eventSerial = -1;
}

// Fades the voice out over 10 ms, 480 samples at 48 kHz, instead of stopping it dead, which would
// click. render does not test the state, so it still produces this tail and returns false when it
// is done.
void FM6Voice::cut(const FM6VoiceContext& c) noexcept
{
    state = Stopped;
    eventSerial = -1;
    const auto n = static_cast<std::int32_t>(c.sampleRate * 0.001f * 10.0f);
    for (int k = 0; k < 4; ++k)
        envelopes[k].releaseOver(n);
    if (samplePlaying)
    {
        player.setLooping(false);
        // Starts from the current gain, so a sample already fading does not jump back to full
        // level.
        rampSampleGain(sampleGain, n);
    }
}

} // namespace Fenn::Q7M::FM6
