/*
 * Plays one synthesizer note: three oscillators and noise are mixed, filtered, amplified, panned
 * and added to a stereo buffer. start prepares the voice for a new note, moveTo carries a sounding
 * voice to another one, and render produces the samples. Every 64 samples render calls refresh,
 * which turns settings and owner parameters into targets that the per-sample helpers glide
 * towards. Factors that depend on key and velocity are reworked when the settings' generation
 * counter differs from the voice's copy. The glide origin, the pan position and the last note live
 * in the owner, so a note's setup depends on what earlier voices left there.
 */
#include "dsplib/instruments/obsynth/OBSynthVoice.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterType.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/simd/VSimd.h"
#include "dsplib/instruments/obsynth/OBSynth.h"

namespace Fenn::Q7M {

using S = OBSynthSettings;

// Offsets in units of four octaves, because updateRatios multiplies the exponent by 4. Position 3
// at a detune depth of 1 gives 0.0166667 * 48 = 0.8 semitones down; position 0 stays in tune.
const float OBSynthVoice::unisonDetune[unisonPositions] = {0.0f,         0.014166667f,   -0.0125f,     -0.016666668f,
                                                           0.011458334f, -0.0079166666f, 0.014791667f, -0.015625f};

namespace {

// The highest row read is 18 + 2 = 20, the third envelope's release, so there must be at least 21
// rows.
constexpr std::int32_t deviationRows = 21;
constexpr std::int32_t calibrationSlots = 32;

/** The fixed per-slot deviations, rows by kind (see deviation()). */
const std::array<std::array<float, calibrationSlots>, deviationRows>& deviationTable()
{
    // Built once, on the first call, from a fixed seed, so a given slot has the same deviations in
    // every run.
    static const auto table = [] {
        std::array<std::array<float, calibrationSlots>, deviationRows> t{};
        std::uint32_t x = 0x2545F491u;
        for (auto& row : t)
            for (float& v : row)
            {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                v = (static_cast<float>(x % 1801u) - 900.0f) / 1000.0f; // -0.9 .. 0.9
            }
        const float first[4] = {-0.111f, -0.31f, 0.714f, 0.114f};
        const float last[4] = {-0.024f, -0.098f, 0.155f, 0.03f};
        // These overwrite the generated values of slots 0 to 3 in the first and last rows only, so
        // they must come after the fill.
        std::copy(first, first + 4, t[0].begin());
        std::copy(last, last + 4, t[20].begin());
        return t;
    }();
    return table;
}

/** Tanh-like up to about 5: the band states' saturation. */
float obSynthSaturate(float x) noexcept
{
    // A ratio of polynomials: x = 1 gives 671 / 881.04 = 0.7616, which is tanh(1) to four digits,
    // and x = 5 gives 0.9999. The denominator has the higher power, so larger inputs sink again: x
    // = 10 gives about 0.98.
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x * (x4 + 70.0f * x2 + 600.0f) / (x4 * x2 / 24.0f + 11.0f * x4 + 270.0f * x2 + 600.0f);
}

// Rounds x to the precision a float has near 1, so a decaying filter state becomes exactly 0 below
// roughly 1e-8 instead of lingering as a slow denormal. This works only if the sum is evaluated as
// written; a math mode that lets the compiler reassociate would reduce it to x.
float flush(float x) noexcept
{
    return (x + 1.0f) - 1.0f;
}

/**
    The per-sample sources' routes to every destination (Env3, the global and voice LFOs,
    mod wheel, aftertouch), their rows padded to whole vectors: each destination's sum is
    worked out four at a time, in the same order. Groups of four destinations no
    per-sample source reaches stay 0 for the block.
*/
struct OBSynthSampleRoutes
{
    // The 18 destinations rounded up to a multiple of four; the two spare columns stay 0.
    static constexpr std::size_t width = 20;
    static constexpr std::size_t sourceCount = 5;
    static_assert(S::NumDestinations <= static_cast<std::int32_t>(width));

    alignas(16) float rows[sourceCount][width] = {};
    alignas(16) float sums[width] = {};
    std::size_t routedGroups[width / 4];
    std::size_t routedGroupCount = 0;

    explicit OBSynthSampleRoutes(const float (&routing)[S::NumSources][S::NumDestinations]) noexcept
    {
        // This order fixes the meaning of each row and must match the argument order used in
        // sum(). The two oscillator cross sources are absent because render applies them
        // separately, from the oscillators' own outputs.
        const std::int32_t sources[sourceCount] = {S::Env3, S::GlobalLfo, S::VoiceLfo, S::ModWheel, S::Aftertouch};
        for (std::size_t k = 0; k < sourceCount; ++k)
            std::copy(routing[sources[k]], routing[sources[k]] + S::NumDestinations, rows[k]);
        for (std::size_t j = 0; j < width; j += 4)
        {
            // One nonzero amount is enough to route its whole group: a route to Pan, index 14,
            // makes sum() work out destinations 12 to 15.
            bool routed = false;
            for (std::size_t k = 0; k < sourceCount; ++k)
                for (std::size_t d = j; d < j + 4; ++d)
                    routed = routed || rows[k][d] != 0.0f;
            if (routed)
                routedGroups[routedGroupCount++] = j;
        }
    }

    /** The routed groups' sums for this sample's source values. */
    void sum(float env3, float globalLfo, float voiceLfo, float modWheel, float aftertouch) noexcept
    {
        using Quad = VSimd<float, 4>;
        const Quad x0(env3);
        const Quad x1(globalLfo);
        const Quad x2(voiceLfo);
        const Quad x3(modWheel);
        const Quad x4(aftertouch);
        for (std::size_t g = 0; g < routedGroupCount; ++g)
        {
            const std::size_t j = routedGroups[g];
            Quad total = Quad::loadAligned(rows[0] + j) * x0;
            total += Quad::loadAligned(rows[1] + j) * x1;
            total += Quad::loadAligned(rows[2] + j) * x2;
            total += Quad::loadAligned(rows[3] + j) * x3;
            total += Quad::loadAligned(rows[4] + j) * x4;
            total.storeAligned(sums + j);
        }
    }

    /** Destination d's sum. */
    float operator[](std::int32_t d) const noexcept { return sums[d]; }
};

/** The pan law's gains, worked out again only when the position moves. */
struct OBSynthPanLaw
{
    // Outside the 0 to 1 range of real positions, so the first moveTo always works out the gains.
    float position = -1.0f;
    float left = 0.0f;
    float right = 0.0f;

    void moveTo(float p) noexcept
    {
        if (p == position)
            return;
        position = p;
        // The two curves mirror each other: p = 0 gives 1 and 0, p = 1 gives 0 and 1, and the
        // centre gives 1 - 0.375 + 0.0625 = 0.6875 on both sides.
        left = 1.0f - 1.5f * p * p + 0.5f * p * p * p;
        right = 1.5f * p - 0.5f * p * p * p;
    }
};

/**
    One oscillator through a sample in which the sync master wrapped a fraction f of the
    way in: it runs to the wrap, restarts at phase 0 and runs on; its sample and its
    integrator are the two parts' blend.
*/
float obSynthSyncedNext(OBSynthOscillator& o, float f, float offset, float inc, float width, float shape) noexcept
{
    // The part up to the wrap runs on a copy, since only its output and integrator are kept; its
    // phase is dropped by the restart.
    OBSynthOscillator before = o;
    const float first = before.next(offset, inc * f, width, shape);
    // The integrator carries over so that only the phase jumps. With f = 0.25 the restarted part
    // runs for 0.75 of the increment and has a weight of 0.75 in the output.
    OBSynthOscillator restart{0.0f, before.integrator, 0.0f};
    const float second = restart.next(offset, inc * (1.0f - f), width, shape);
    const float out = f * first + (1.0f - f) * second;
    o.phase = restart.phase;
    o.integrator = f * before.integrator + (1.0f - f) * restart.integrator;
    o.lastOutput = out;
    return out;
}

} // namespace

// Looks up this voice's fixed error of one kind. The mask wraps the slot into the 32 columns, so
// index 33 reads column 1; it depends on the slot count staying a power of two.
float OBSynthVoice::deviation(std::int32_t row) const noexcept
{
    return deviationTable()[static_cast<std::size_t>(row)][static_cast<std::size_t>(calibrationIndex & 31)];
}

// Maps a 0 to 1 amount to a gain, with 0.5 meaning no velocity effect. Above it soft notes are
// reduced, below it hard notes are: at velocity 0.25, amount 1 gives 0.25 and amount 0 gives 0.75.
float OBSynthVoice::velocityScale(float amount) const noexcept
{
    const float a = 2.0f * amount - 1.0f;
    return a >= 0.0f ? 1.0f + a * (velocity - 1.0f) : 1.0f + a * velocity;
}

// Sets the values that the rest of the note's setup is derived from, so start and moveTo call it
// first. Storing the note in the owner also makes this voice the one that leaves its glide
// position at the end of render. The random part is scaled to 0.0005 semitones, so note 69 lands
// almost exactly on 440 Hz.
void OBSynthVoice::takeNote(const Q7MidiRecord& record) noexcept
{
    note = record.data1;
    velocity = static_cast<float>(record.data2) / 127.0f;
    keyPosition = static_cast<float>(note) / 127.0f;
    pressure = 0.0f;
    owner->lastNote() = note;
    baseFrequency = 440.0f * std::exp2((static_cast<float>(note - 69) + 0.0005f * randomBipolar()) / 12.0f);
}

// Decides whether the note slides in from the position left in the owner, and over how many
// samples. The pitch slides as a frequency ratio and the filter's key tracking as an offset in
// semitones, both ending together. Needs the note and base frequency from takeNote.
void OBSynthVoice::setUpGlide(bool keyHeld) noexcept
{
    const S& s = owner->settings();
    bool glide = false;
    switch (s.glideMode)
    {
    case 1: glide = keyHeld; break;
    case 2: glide = owner->samplesSinceLastNote() > s.glideThreshold; break;
    case 3: glide = owner->cutVoiceForNote(); break;
    default: break;
    }
    const float from = owner->lastFrequency();
    const float previous = owner->rememberedNote();
    // The state without a glide, set before the early returns: -1 samples left makes
    // advanceGlideAndDrift leave the ratio and offset alone.
    glideRatio = 1.0f;
    glideNoteOffset = 0.0f;
    glideSamplesLeft = -1;
    if (!glide || from <= 0.0f || previous < 0.0f)
        return;
    // Time mode 1 uses a constant span of 43, so the glide lasts 43 * 0.060465112 = 2.6 times
    // glideTime for every interval. Otherwise the time grows with the distance: an octave takes
    // about 0.73 times glideTime, and a repeated note takes none.
    const float span = s.glideTimeMode == 1 ? 43.0f : std::fabs(static_cast<float>(note) - previous);
    const float rate = s.sampleRate * static_cast<float>(s.oversampling);
    const auto length = static_cast<std::int64_t>((1.0f + deviation(5) * s.glideCalibration) * s.glideTime *
                                                  0.060465112f * span * rate);
    if (length <= 0)
        return;
    glideRatio = from / baseFrequency;
    glideNoteOffset = previous - static_cast<float>(note);
    glideRatioStep = (glideRatio - 1.0f) / static_cast<float>(length);
    glideNoteStep = glideNoteOffset / static_cast<float>(length);
    glideSamplesLeft = length;
}

// Starts the pan from the position stored in the owner and heads for the next one in the owner's
// sequence. The target is stored back at the end, so the following note starts from there.
// Position -1 at a spread of 0.5 gives a target of 0.25. minimumRamp lets a caller rule out the
// immediate jump.
void OBSynthVoice::retargetPan(std::int64_t minimumRamp) noexcept
{
    const S& s = owner->settings();
    pan = owner->spreadPosition();
    const float p = owner->nextPanPosition();
    spreadPattern = p;
    spreadGeneration = s.spreadGeneration;
    panTarget = (s.panSpread * p + 1.0f) * 0.5f;
    const std::int64_t ramp = std::max(s.panRampLength, minimumRamp);
    if (ramp <= 0)
    {
        pan = panTarget;
        panStep = 0.0f;
        panSamplesLeft = 0;
    }
    else
    {
        panStep = (panTarget - pan) / static_cast<float>(ramp);
        panSamplesLeft = ramp;
    }
    owner->spreadPosition() = panTarget;
}

// Works out one envelope's stage lengths, in oversampled samples, from its panel values, velocity,
// key and calibration. Called for a new note and again from refresh when the envelope is marked as
// changed.
void OBSynthVoice::applyEnvelope(std::int32_t e) noexcept
{
    const S& s = owner->settings();
    const S::EnvelopeBlock& b = s.envelopes[static_cast<std::size_t>(e)];
    // The velocity part adds nothing at full velocity and most for the softest notes. The key part
    // is 0 in the middle of the keyboard and has opposite signs at its two ends.
    float attack = b.attack + s.velocityTimes[static_cast<std::size_t>(e)] * (1.0f - velocity) +
                   s.keyTimes[static_cast<std::size_t>(e)] * (1.0f - 2.0f * keyPosition);
    float decay = b.decay + s.velocityTimes[static_cast<std::size_t>(3 + e)] * (1.0f - velocity) +
                  s.keyTimes[static_cast<std::size_t>(3 + e)] * (1.0f - 2.0f * keyPosition);
    // The sums above can turn negative, so both times are held to at least 1 ms before calibration
    // scales them.
    attack = std::max(attack, 0.001f);
    decay = std::max(decay, 0.001f);
    const float c = s.envelopeCalibration;
    const float delay = e == 0 ? 0.0f : b.delay * (1.0f + deviation(7 + e - 1) * c);
    attack *= 1.0f + deviation(10 + e) * c;
    decay *= 1.0f + deviation(12 + e) * c;
    const float sustain = std::clamp(b.sustain * (1.0f + deviation(15 + e) * c), 0.0f, 1.0f);
    const float release_ = b.release * (1.0f + deviation(18 + e) * c);
    float scale = b.scale;
    if (b.mode != 0 && b.sync > 0)
    {
        // Stretches all four stages by one factor so that together they fill the synced time:
        // stages adding up to 0.5 s with a synced time of 1 s get a scale of 2. If either time is
        // 0 the panel's scale stays.
        const float total = delay + attack + decay + release_;
        const float seconds = owner->syncSeconds(b.sync);
        if (seconds > 0.0f && total > 0.0f)
            scale = seconds / total;
    }
    const float rate = scale * s.sampleRate * static_cast<float>(s.oversampling);
    OBSynthEnvelope& env = envelopes[static_cast<std::size_t>(e)];
    env.setMode(b.mode);
    env.setLengths(static_cast<std::int64_t>(delay * rate), static_cast<std::int64_t>(attack * rate),
                   static_cast<std::int64_t>(decay * rate), static_cast<std::int64_t>(release_ * rate));
    env.setSustainLevel(sustain);
}

// Works out the factors that depend on the note's key and velocity. refresh repeats this only on a
// generation change, so start and moveTo must call it themselves for each new note.
void OBSynthVoice::computeFactors() noexcept
{
    const S& s = owner->settings();
    factorGeneration = s.factorGeneration;
    for (std::int32_t k = 0; k < 4; ++k)
    {
        // Adding k relies on the owner's level parameters being numbered consecutively in the
        // order of the mix: osc 1, osc 2, sub, noise.
        const float x =
            (2.0f * keyPosition - 1.0f) * (2.0f * owner->getValue(OBSynth::KeyTrackOsc1LevelAmount + k) - 1.0f);
        // Key tracking at x = -1, 0 and 1 gives f = 0.5, 1 and 2; cubed below, the level factors
        // are 0.125, 1 and 8.
        const float f = 1.0f + x * (3.0f + x) * 0.25f;
        levelFactors[static_cast<std::size_t>(k)] =
            f * f * f * velocityScale(owner->getValue(OBSynth::VelocityOsc1LevelAmount + k));
    }
    // The four filter slots are cutoff, resonance, band-pass amount and the blend from one stage
    // to two. Cutoff has no key offset here because render adds its key term per sample, where it
    // can follow a glide.
    filterOffsets = {0.0f,
                     (2.0f * keyPosition - 1.0f) * (2.0f * owner->getValue(OBSynth::KeyTrackResonanceAmount) - 1.0f),
                     0.0f, 0.0f};
    filterFactors = {velocityScale(owner->getValue(OBSynth::VelocityCutoffAmount)),
                     velocityScale(owner->getValue(OBSynth::VelocityResonanceAmount)), 1.0f, 1.0f};
    const float keyPan = 2.0f * owner->getValue(OBSynth::KeyTrackVoicePanAmount) - 1.0f;
    panOffset = static_cast<float>(note - 64) * keyPan / 127.0f + deviation(1) * s.panCalibration;
}

// Applies a changed spread to a sounding note. It reuses the pattern position drawn by retargetPan
// and ramps from the current pan, so the voice keeps its place in the sequence and the owner's
// stored position is untouched.
void OBSynthVoice::respread() noexcept
{
    const S& s = owner->settings();
    spreadGeneration = s.spreadGeneration;
    panTarget = (spreadPattern * s.panSpread + 1.0f) * 0.5f;
    if (s.panRampLength > 0)
    {
        panStep = (panTarget - pan) / static_cast<float>(s.panRampLength);
        panSamplesLeft = s.panRampLength;
    }
    else
    {
        pan = panTarget;
        panStep = 0.0f;
        panSamplesLeft = 0;
    }
}

// Brings the voice's targets up to date with the settings. With jump set the current values take
// the targets at once, as a new note needs; otherwise glideControls moves them there sample by
// sample.
void OBSynthVoice::refresh(bool jump) noexcept
{
    const S& s = owner->settings();
    // Level, filter and pan factors follow their rows while the note plays.
    if (factorGeneration != s.factorGeneration)
        computeFactors();
    if (spreadGeneration != s.spreadGeneration)
        respread();
    for (std::size_t k = 0; k < 4; ++k)
        mixTarget[k] = s.mix[k] * levelFactors[k];
    for (std::size_t k = 0; k < 4; ++k)
    {
        // Compares the old target with the new setting, so it has to come before the target is
        // overwritten. A difference of 1 gives a rate of about 1 and no difference about 0.0099,
        // so big moves are followed up to a hundred times faster than small ones.
        const float d = filterTarget[k] - s.filter[k];
        filterRates[k] = (d * d * d * d + 0.01f) * 0.990099f;
        filterTarget[k] = std::clamp(s.filter[k] * filterFactors[k] + filterOffsets[k], 0.0f, 1.0f);
    }
    const float kf = owner->getValue(OBSynth::Osc2KeyboardFollow);
    frequencyTarget[0] = s.osc1Ratio * baseFrequency * owner->bendFactor(0);
    // Keyboard follow blends linearly in Hz between the played key and a fixed 329.62753 Hz, the
    // pitch of note 64 without its random part. render uses the results as phase per sample, so
    // the time of one sample must already be among the factors multiplied here.
    frequencyTarget[1] = s.osc2Ratio * s.osc2Detune * (kf * baseFrequency + (1.0f - kf) * 329.62753f) *
                         owner->bendFactor(1) * s.osc2Slow;
    if (jump)
    {
        mixCurrent = mixTarget;
        filterCurrent = filterTarget;
        frequencyCurrent = frequencyTarget;
    }
    else
    {
        // Snaps away a rounding remainder, so glideControls finds the values equal and skips them.
        for (std::size_t k = 0; k < 2; ++k)
            if (std::fabs(frequencyTarget[k] - frequencyCurrent[k]) < 1e-6f)
                frequencyCurrent[k] = frequencyTarget[k];
    }
    for (std::int32_t e = 0; e < 3; ++e)
        if (envelopeChanged[static_cast<std::size_t>(e)])
        {
            envelopeChanged[static_cast<std::size_t>(e)] = false;
            applyEnvelope(e);
        }
}

// Sets up every part of the voice for a new note, from the note itself to the filter's memory.
// takeNote comes first because glide, pitch, factors and envelopes read its results, and refresh
// comes after computeFactors and the glide.
void OBSynthVoice::start(const Q7MidiRecord& record) noexcept
{
    const S& s = owner->settings();
    takeNote(record);
    unisonOffset = unisonDetune[record.zero % unisonPositions];
    setUpGlide(owner->heldKeyCount() > 1);
    // All three oscillators share one random start phase, which keeps osc 1 and the sub aligned;
    // only osc 2 is then shifted, by its calibration.
    const float u = owner->nextRandom() * 0.8f;
    for (OBSynthOscillator& o : oscillators)
    {
        o.phase = u;
        o.integrator = 0.0f;
        o.lastOutput = 0.0f;
    }
    oscillators[1].phase = OBSynthOscillator::wrap(u + deviation(2) * s.phaseCalibration);
    retargetPan(0);
    driftX = driftY = driftZ = 1.0f;
    // Each note draws its own rate, so voices started together do not drift in step.
    driftRate = (0.1f + 0.025f * owner->nextRandom()) * 2.91f / (s.sampleRate * static_cast<float>(s.oversampling));
    // Zero at full velocity. The result joins the pitch exponent, where 0.25 is an octave: a full
    // amount at velocity 0.5 lowers the pitch by two octaves.
    velocityPitch1 = (2.0f * owner->getValue(OBSynth::VelocityOsc1PitchAmount) - 1.0f) * (velocity - 1.0f);
    velocityPitch2 = (2.0f * owner->getValue(OBSynth::VelocityOsc2PitchAmount) - 1.0f) * (velocity - 1.0f);
    computeFactors();
    for (std::int32_t e = 0; e < 3; ++e)
    {
        OBSynthEnvelope& env = envelopes[static_cast<std::size_t>(e)];
        // A fresh envelope drops the previous note's stage and level. Lengths and model are set
        // before the trigger.
        env = OBSynthEnvelope{};
        applyEnvelope(e);
        env.setModel(s.envelopes[static_cast<std::size_t>(e)].model);
        env.trigger();
        envelopeChanged[static_cast<std::size_t>(e)] = false;
    }
    owner->setUpVoiceLfo(lfo, deviation(6));
    lfoDelay = static_cast<std::int64_t>(owner->getParameterInfo(OBSynth::VoiceLfoDelay)
                                             ->type->normalisedToValue(owner->getValue(OBSynth::VoiceLfoDelay)) *
                                         s.sampleRate * static_cast<float>(s.oversampling));
    const auto ramp = static_cast<std::int64_t>(owner->getParameterInfo(OBSynth::VoiceLfoRamp)
                                                    ->type->normalisedToValue(owner->getValue(OBSynth::VoiceLfoRamp)) *
                                                s.sampleRate * static_cast<float>(s.oversampling));
    // Without a ramp time the LFO has its full depth from its first sample; otherwise the depth
    // starts at 0 and grows by 1 / ramp per sample once the delay has passed.
    lfoRamp = ramp > 0 && owner->getValue(OBSynth::VoiceLfoRamp) > 0.0f ? 0.0f : 1.0f;
    lfoRampStep = ramp > 0 ? 1.0f / static_cast<float>(ramp) : 0.0f;
    // Presets the old target, so that refresh finds no difference and starts the note with the
    // slowest filter rates instead of measuring against the previous note.
    filterTarget = s.filter;
    refresh(true);
    smoothedModWheel = s.modWheel;
    band1 = low1 = band2 = low2 = 0.0f;
    refreshCountdown = 64;
    lastLevel = 0.0f;
}

// Takes over another note without restarting: oscillator phases, envelopes, LFO and filter memory
// run on, which avoids a break in the sound. Passing true makes glide mode 1 slide here regardless
// of the held keys.
void OBSynthVoice::moveTo(const Q7MidiRecord& record) noexcept
{
    const S& s = owner->settings();
    takeNote(record);
    computeFactors();
    unisonOffset = unisonDetune[record.zero % unisonPositions];
    setUpGlide(true);
    // At least 1 ms worth of samples at the base rate, so the pan ramps even when the ramp setting
    // is 0.
    retargetPan(static_cast<std::int64_t>(0.001f * s.sampleRate));
    refresh(false);
    // The change of pitch is carried by glideRatio alone. Leaving the old frequency here would add
    // a second slide on top of it, while levels and filter values still move gradually.
    frequencyCurrent = frequencyTarget;
}

void OBSynthVoice::release(const Q7MidiRecord& /*record*/) noexcept
{
    for (OBSynthEnvelope& e : envelopes)
        e.release();
}

// Ends the note in 50 ms. Only the amplifier envelope is cut, since its end is what makes render
// report the voice as finished.
void OBSynthVoice::fastRelease() noexcept
{
    const S& s = owner->settings();
    envelopes[0].kill(static_cast<std::int64_t>(0.05f * s.sampleRate * static_cast<float>(s.oversampling)));
}

// The gate adds 1, so a held voice at the start of its attack still counts above a released one
// whose envelope is below 1.
float OBSynthVoice::level() const noexcept
{
    return (gate ? 1.0f : 0.0f) + envelopes[0].getValue();
}

// Inlined: one call per sample, and the render loop keeps its registers.
__attribute__((always_inline)) inline float OBSynthVoice::filterSample(float input, float w, float r, float m, float b,
                                                                       float q) noexcept
{
    // The coefficients change only with the frequency, resonance or pole cross-fade.
    if (w != coefficientW || r != coefficientR || q != coefficientQ)
    {
        coefficientW = w;
        coefficientR = r;
        coefficientQ = q;
        // The polynomials approximate sine and cosine of pi * h, so filterG is close to sin(pi *
        // w): a quarter of the sample rate, w = 0.25, gives about 0.71.
        const float h = 0.5f * w;
        const float o = 4.0f * h * h;
        const float sn = (3.1415927f - (1.2831855f - 0.14159274f * o) * o) * h;
        const float cs = 1.0f - (1.2146018f - 0.21460181f * o) * o;
        filterG = std::max(2.0f * sn * cs, 0.0f);
        // Damping: 2 without resonance, and at full resonance 0 for one stage but 0.2 for two, so
        // the cascade keeps some damping.
        filterK = std::max(2.0f - 2.0f * r * (1.0f - 0.1f * q), 0.0f);
        filterNorm = 1.0f / (1.0f + filterG * (filterG + filterK));
    }
    const float g = filterG;
    const float k = filterK;
    const float norm = filterNorm;
    // Makes up the level between the modes: m = 0 gives the low-pass and m = 1 the high-pass, each
    // at weight 1, while m = 0.5 doubles both halves to the plain sum of low and high.
    const float weight = 2.0f - std::fabs(2.0f * m - 1.0f);
    auto stage = [&](float x, float& band, float& low) {
        // Solves the feedback loop for the current sample directly, with norm as the divisor, so
        // the loop carries no extra sample of delay.
        const float high = (x - (k + g) * band - low) * norm;
        const float bp = g * high + band;
        const float lp = g * bp + low;
        // Saturating the stored band state limits how far the resonance can build up, which
        // matters when the damping reaches 0.
        band = flush(obSynthSaturate(g * high + bp));
        low = flush(g * bp + lp);
        const float blend = ((1.0f - m) * lp + m * high) * weight;
        return blend + (bp - blend) * b;
    };
    const float first = stage(input, band1, low1);
    // Runs even when q is 0, so the second stage's memory is current when the blend moves towards
    // it.
    const float second = stage(first, band2, low2);
    return first + (second - first) * q;
}

// Inlined: one call per sample.
__attribute__((always_inline)) inline float OBSynthVoice::voiceLfoSample(float voicePressure) noexcept
{
    // The LFO is not stepped during the delay, so it begins from its starting phase when the delay
    // ends.
    if (lfoDelay > 0)
    {
        --lfoDelay;
        return 0.0f;
    }
    const float v = lfo.step() * lfoRamp * (1.0f + voicePressure);
    lfoRamp = std::min(1.0f, lfoRamp + lfoRampStep);
    return v;
}

__attribute__((always_inline)) inline void OBSynthVoice::advanceGlideAndDrift() noexcept
{
    if (glideSamplesLeft >= 0)
    {
        // Counts down to and including 0, so the last step yields a ratio of exactly 1 and an
        // offset of exactly 0. Multiplying by the samples left also avoids building up rounding
        // errors.
        glideRatio = 1.0f + glideRatioStep * static_cast<float>(glideSamplesLeft);
        glideNoteOffset = glideNoteStep * static_cast<float>(glideSamplesLeft);
        --glideSamplesLeft;
    }
    // One small step of the Rössler equations with constants 0.15, 0.2 and 10. Their chaotic
    // motion gives a slow wander that stays bounded and needs no random numbers. Each line uses
    // the states already updated above it, so the order is part of the result.
    driftX += driftRate * (-driftY - driftZ);
    driftY += driftRate * (driftX + 0.15f * driftY);
    driftZ += driftRate * (0.2f + driftZ * (driftX - 10.0f));
}

// Turns the summed pitch modulation into frequency factors. An exponent of 1 is four octaves, so
// 0.25 gives a ratio of 2.
__attribute__((always_inline)) inline void OBSynthVoice::updateRatios(float exponent1, float exponent2) noexcept
{
    // Unmodulated pitches keep their exponent: the ratios are worked out again only on a change.
    if (exponent1 != lastExponent1)
    {
        lastExponent1 = exponent1;
        ratio1 = std::exp2(4.0f * exponent1);
    }
    if (exponent2 != lastExponent2)
    {
        lastExponent2 = exponent2;
        ratio2 = std::exp2(4.0f * exponent2);
    }
}

// Moves each control towards its target by a limited amount. render passes 1000 times the sample
// time, so a level crosses 0 to 1 in 1 ms; a filter value at the lowest rate needs about 100 ms.
// The frequency limit is relative to the target, which must not be negative or the clamp bounds
// would swap.
__attribute__((always_inline)) inline void OBSynthVoice::glideControls(float step) noexcept
{
    // A frequency, level or filter value at its target stays there: its step would add 0.
    for (std::size_t k = 0; k < 2; ++k)
        if (frequencyCurrent[k] != frequencyTarget[k])
            frequencyCurrent[k] += std::clamp(frequencyTarget[k] - frequencyCurrent[k], -step * frequencyTarget[k],
                                              step * frequencyTarget[k]);
    for (std::size_t k = 0; k < 4; ++k)
        if (mixCurrent[k] != mixTarget[k])
            mixCurrent[k] += std::clamp(mixTarget[k] - mixCurrent[k], -step, step);
    for (std::size_t k = 0; k < 4; ++k)
        if (filterCurrent[k] != filterTarget[k])
            filterCurrent[k] +=
                std::clamp(filterTarget[k] - filterCurrent[k], -filterRates[k] * step, filterRates[k] * step);
}

__attribute__((always_inline)) inline float OBSynthVoice::advancePan() noexcept
{
    if (panSamplesLeft > 0)
    {
        pan += panStep;
        // The last step lands exactly on the target and drops the rounding of the repeated
        // additions.
        if (--panSamplesLeft == 0)
            pan = panTarget;
    }
    return pan;
}

// Repeats the frequency conversion only when the cutoff differs from the previous sample's, since
// an unmodulated cutoff is constant for long stretches.
__attribute__((always_inline)) inline float OBSynthVoice::cutoffHzOf(float cutoff) noexcept
{
    if (cutoff != lastCutoff)
    {
        lastCutoff = cutoff;
        cutoffFrequency = OBSynth::cutoffHz(cutoff);
    }
    return cutoffFrequency;
}

// Adds this voice to the outputs and returns whether it is still sounding. Envelopes and noise are
// prepared for the whole block in the owner's buffers, which must hold that many samples. An
// envelope change picked up by refresh inside the loop therefore shows from the next call, and so
// do the parameters read before the loop.
bool OBSynthVoice::render(float* left, float* right, std::int64_t frames) noexcept
{
    const S& s = owner->settings();
    float* env1 = owner->envelopeBuffer(0);
    float* env2 = owner->envelopeBuffer(1);
    float* env3 = owner->envelopeBuffer(2);
    envelopes[0].render(env1, frames);
    envelopes[1].render(env2, frames);
    envelopes[2].render(env3, frames);
    // Every voice its own noise: shared samples would add up in step.
    float* noise = owner->noiseBuffer();
    fillRandomBipolar(noise, static_cast<int>(frames));
    const float* global = owner->globalLfoBuffer();
    const float T = owner->settings().oversamplingReciprocal / s.sampleRate;
    const auto& R = s.routing;
    const float env2Depth = (2.0f * owner->getValue(OBSynth::FltEnvAmount) - 1.0f) *
                            velocityScale(owner->getValue(OBSynth::VelocityFltEnvAmount));
    const float env3Depth = (2.0f * owner->getValue(OBSynth::Env3Amount) - 1.0f) *
                            velocityScale(owner->getValue(OBSynth::VelocityEnv3Amount));
    const float shape1 = s.osc1Shape;
    const float shape2 = s.osc2Shape;
    const float width1 = shape1 >= 0.5f ? 0.95f * s.osc1Width : 0.5f;
    const float width2 = shape2 >= 0.5f ? 0.95f * s.osc2Width : 0.5f;
    // The deviation fades towards the extremes: its factor is 0.275 at a width of 0.5, 0.095 at
    // 0.95 and 0 at 0.
    const float widthCal1 = (1.05f - width1) * width1 * deviation(3) * s.widthCalibration;
    const float widthCal2 = (1.05f - width2) * width2 * deviation(3) * s.widthCalibration;
    const float globalPressure = pressure * owner->getValue(OBSynth::AftertouchGlobalLfoAmount);
    const float voicePressure = pressure * owner->getValue(OBSynth::AftertouchVoiceLfoAmount);
    const float pitchCal = deviation(0) * s.pitchCalibration;
    const float cutoffCal = deviation(4) * s.cutoffCalibration;
    const float subShape = owner->getValue(OBSynth::SubShape);
    const bool sync = owner->getValue(OBSynth::OscSync) > 0.5f;
    const float keyTrack = s.keyCutoff;
    const float filterMode =
        owner->getValue(OBSynth::FltMode) * velocityScale(owner->getValue(OBSynth::VelocityFilterModeAmount));
    const float bandPassScale = velocityScale(owner->getValue(OBSynth::VelocityFilterModeBPMixAmount));
    const float step = 1000.0f * T;
    const float detuneDepth =
        s.unisonModWheelScale * (2.0f * owner->getValue(OBSynth::ModWheelUnisonDetuneAmount) - 1.0f);
    OBSynthSampleRoutes route(R);
    const float bendSemitones = owner->bendSemitones();
    float keyTermOffset = glideNoteOffset;
    float keyTerm = keyTrack * (static_cast<float>(note) + glideNoteOffset + bendSemitones - 39.48682f) / 107.58942f;
    OBSynthPanLaw panLaw;
    float l = 0.0f;
    float r = 0.0f;
    // The settings the loop reads, held apart from what its stores might touch.
    const float modWheel = s.modWheel;
    const float pitchStability = s.pitchStability;
    const float unisonSpread = s.unisonSpread;
    const float subPhase = s.subPhase;
    const float volume = s.volume;
    const float env3ToLfoDepth = R[S::Env3][S::LfoDepth];
    const float osc1ToOsc2Phase = R[S::Osc1Cross][S::Osc2Phase];
    const float osc2ToBandPass = R[S::Osc2Cross][S::BandPass];
    const float osc2ToCutoff = R[S::Osc2Cross][S::Cutoff];
    const float osc2ToFilterMode = R[S::Osc2Cross][S::FilterMode];
    const float osc2ToOsc1Level = R[S::Osc2Cross][S::Osc1Level];
    const float osc2ToOsc1Phase = R[S::Osc2Cross][S::Osc1Phase];
    const float osc2ToOsc1Pitch = R[S::Osc2Cross][S::Osc1Pitch];
    const float osc2ToOsc1Shape = R[S::Osc2Cross][S::Osc1Shape];
    const float osc2ToOsc1Width = R[S::Osc2Cross][S::Osc1Width];
    for (std::int64_t i = 0; i < frames; ++i)
    {
        // Each sample closes a fifth of the gap to the wheel, so after ten samples about 11
        // percent of a jump is left.
        smoothedModWheel = 0.8f * smoothedModWheel + 0.2f * modWheel;
        if (--refreshCountdown <= 0)
        {
            refreshCountdown = 64;
            refresh(false);
        }
        // The modulation sources of this sample and their routes.
        const float mw = smoothedModWheel;
        const float e3 = env3[i] * env3Depth;
        // The route's amount fades the LFO's depth from constant to fully controlled by envelope
        // 3: 0 leaves a factor of 1, and 1 makes it e3.
        const float G = global[i] * (1.0f + globalPressure) * ((e3 - 1.0f) * env3ToLfoDepth + 1.0f);
        const float V = voiceLfoSample(voicePressure);
        advanceGlideAndDrift();
        // With the default stability of 0.0105, a driftX of 10 raises the pitch by about 0.6
        // percent, roughly 10 cents.
        const float drift1 = 1.0f + 0.0575700f * driftX * pitchStability;
        const float drift2 = 1.0f + 0.0602800f * driftY * pitchStability;
        const float D = std::clamp(unisonSpread + detuneDepth * mw, 0.0f, 2.0f);
        route.sum(e3, G, V, mw, pressure);

        // The oscillators' controls.
        const float osc2Out = oscillators[1].lastOutput;
        const float osc1Out = oscillators[0].lastOutput;
        updateRatios(osc2ToOsc1Pitch * osc2Out + route[S::Osc1Pitch] + D * unisonOffset + pitchCal + velocityPitch1,
                     route[S::Osc2Pitch] + D * unisonOffset + pitchCal + velocityPitch2);
        glideControls(step);
        const float inc1 = ratio1 * drift1 * frequencyCurrent[0] * glideRatio;
        const float inc2 = ratio2 * drift2 * frequencyCurrent[1] * glideRatio;
        const float incSub = 0.5f * inc1;
        lastIncrement1 = inc1;
        float gains[4];
        for (std::size_t k = 0; k < 4; ++k)
            gains[k] = std::max(mixCurrent[k] * (1.0f + route[S::Osc1Level + static_cast<std::int32_t>(k)]), 0.0f);
        const float s1 = std::clamp(shape1 + route[S::Osc1Shape] + osc2ToOsc1Shape * osc2Out, 0.0f, 1.0f);
        const float s2 = std::clamp(shape2 + route[S::Osc2Shape], 0.0f, 1.0f);
        const float w1 =
            s1 > 0.5f ? std::clamp(width1 + route[S::Osc1Width] + osc2ToOsc1Width * osc2Out + widthCal1, 0.0f, 0.95f)
                      : 0.5f;
        const float w2 = s2 > 0.5f ? std::clamp(width2 + route[S::Osc2Width] + widthCal2, 0.0f, 0.95f) : 0.5f;
        const float phase1 = osc2Out * osc2ToOsc1Phase;
        const float phase2 = osc1Out * osc1ToOsc2Phase;

        // The oscillators, osc 2 first: its wrap restarts the others when synced.
        const float before2 = oscillators[1].phase;
        const float o2 = oscillators[1].next(phase2, inc2, w2, s2);
        float o1 = 0.0f;
        float sub = 0.0f;
        // A wrap inside this sample restarts osc 1 and the sub at the exact fraction: a phase of
        // 0.95 with an increment of 0.1 wraps at f = 0.5. The test for a positive increment
        // protects the division.
        if (sync && before2 + inc2 >= 1.0f && inc2 > 0.0f)
        {
            const float f = std::clamp((1.0f - before2) / inc2, 0.0f, 1.0f);
            o1 = obSynthSyncedNext(oscillators[0], f, phase1, inc1, w1, s1);
            sub = obSynthSyncedNext(oscillators[2], f, subPhase, incSub, 0.5f, subShape);
        }
        else
        {
            o1 = oscillators[0].next(phase1, inc1, w1, s1);
            sub = oscillators[2].next(subPhase, incSub, 0.5f, subShape);
        }
        // Fades from the plain osc 1 at 0 to the product of both oscillators, ring modulation, at
        // 1. It uses osc 2's current output.
        o1 *= 1.0f + (o2 - 1.0f) * osc2ToOsc1Level;

        // The filter: the mix, its cutoff (the key's term moves only with a glide) and its modes.
        if (glideNoteOffset != keyTermOffset)
        {
            keyTermOffset = glideNoteOffset;
            keyTerm = keyTrack * (static_cast<float>(note) + glideNoteOffset + bendSemitones - 39.48682f) / 107.58942f;
        }
        const float n = noise[i];
        const float mix = (o1 * gains[0] + o2 * gains[1] + sub * gains[2] + n * gains[3]) * 0.066666f;
        const float cutoff = std::clamp(
            filterCurrent[0] + env2[i] * env2Depth + route[S::Cutoff] + osc2ToCutoff * o2 + keyTerm + cutoffCal, 0.0f,
            1.0f);
        const float hz = cutoffHzOf(cutoff);
        const float res = std::clamp(filterCurrent[1] + route[S::Resonance], 0.0f, 1.0f);
        const float mode = std::clamp(filterMode + route[S::FilterMode] + osc2ToFilterMode * o2, 0.0f, 1.0f);
        const float bandPass =
            std::clamp(filterCurrent[2] * bandPassScale + route[S::BandPass] + osc2ToBandPass * o2, 0.0f, 1.0f);
        const float w = std::min(hz * T, 0.49f);
        noiseSign = -noiseSign;
        // The faint noise grows with the square of the resonance and gives a resonant filter
        // something to ring on when the mix is silent. The tiny alternating term keeps the input
        // off zero without adding a constant offset.
        const float input = mix + n * 0.0001f * res * res * (0.5f - w) + 1e-24f * noiseSign;
        const float y = filterSample(input, w, res, mode, bandPass, filterCurrent[3]);

        // The amplifier and the pan into the outputs.
        const float c = y * volume * 0.125f * env1[i];
        panLaw.moveTo(std::clamp(advancePan() + panOffset + route[S::Pan], 0.0f, 1.0f));
        l = c * panLaw.left;
        r = c * panLaw.right;
        left[i] += l;
        right[i] += r;
    }
    // The last note's voice leaves its glide position for the next note (its last sample's).
    if (frames > 0 && note == owner->lastNote())
    {
        // Bend, drift and modulation are left out. A note that interrupts a glide thus continues
        // from the point reached, through setUpGlide, and not from the earlier note's final pitch.
        owner->lastFrequency() = glideRatio * baseFrequency;
        owner->rememberedNote() = static_cast<float>(note) + glideNoteOffset;
    }
    lastOutputLeft = l;
    lastOutputRight = r;
    return !envelopes[0].isDone();
}

} // namespace Fenn::Q7M
