/*
 * Renders one synthesizer voice and adds it to the left and right buffers. start and retrigger set
 * pitch and glide through setNote; render then handles delays and splits the block at a pending
 * retrigger, renderSegment fills the envelope buffers, and renderSamples runs oscillators, mixer,
 * ladder filter, DC blocker and amplifier sample by sample. Every 64 samples controlTick fetches
 * new targets from the instrument and moves the pitch drift. The noise and envelope buffers belong
 * to the instrument and are overwritten here, so voices sharing one must render one after another.
 */
#include "dsplib/instruments/miniclone/MiniCloneVoice.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterType.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/miniclone/MiniClone.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using Lanes = MiniCloneVoice::Lanes;

constexpr float miniCloneVoicePi = 3.14159265f;

/** The soft saturation of the mixer and the ladder: s(+-1.5) = +-1, slope 0 there. */
inline float saturate(float x) noexcept
{
    return x - x * x * x * 0.14814815f;
}

// The cubic in saturate turns back past 1.5, so 3 would give 3 - 4 = -1; its argument is therefore
// clamped first.
inline float clamp15(float x) noexcept
{
    return std::clamp(x, -1.5f, 1.5f);
}

Lanes lanesOf(const RandomVector4& v) noexcept
{
    return Lanes(v[0], v[1], v[2], v[3]);
}

/** Lanes closer than 1e-6 to their target take it; answers whether one still differs. */
bool settle(Lanes& current, const Lanes& target, std::size_t lanes) noexcept
{
    bool moving = false;
    for (std::size_t i = 0; i < 4; ++i)
    {
        // The smoothing in renderSamples closes a fraction of the gap per sample and might never
        // land, so the last bit is jumped. All four lanes snap, but only the first ones, as many
        // as lanes says, count for the answer.
        if (std::fabs(current[i] - target[i]) < 1e-6f)
            current.set(i, target[i]);
        if (i < lanes && current[i] != target[i])
            moving = true;
    }
    return moving;
}

bool differs(const Lanes& a, const Lanes& b, std::size_t lanes) noexcept
{
    for (std::size_t i = 0; i < lanes; ++i)
        if (a[i] != b[i])
            return true;
    return false;
}

} // namespace

// --- Notes

void MiniCloneVoice::setNote(const Q7MidiRecord& event, std::int32_t mode, float startPitch, float glideSource,
                             float detuneFactor) noexcept
{
    MiniClone& owner = *instrument;
    const float rate = owner.sampleRate;
    key = event.data1;
    detune = detuneFactor;
    pitch = static_cast<float>(key) + detune * owner.unisonSpread;
    frequency = 440.0f * std::exp2((pitch - 69.0f) / 12.0f);

    if (startPitch != 0.0f && owner.glideMode != 0)
    {
        // Upward intervals glide 0.0605 s per semitone at glide time 1, downward ones 0.0977 s.
        const float d = static_cast<float>(key - static_cast<std::int32_t>(glideSource));
        const float perSemitone = d >= 0.0f ? 0.060465112f : -0.097674415f;
        // Interval and factor change sign together, so the count is positive either way for a
        // positive glideTime: an octave up at glide time 1 takes about 0.73 s, 34827 samples at 48
        // kHz.
        const auto samples = static_cast<std::int32_t>(owner.glideTime * perSemitone * d * rate);
        glideCount = samples;
        // startPitch is a frequency, glideSource a note number; an octave up starts at ratio 0.5
        // and offset -12, and the steps bring them to 1 and 0.
        glideRatio = startPitch / frequency;
        glideSemitones = glideSource - static_cast<float>(key);
        if (samples != 0)
        {
            glideRatioStep = (1.0f - glideRatio) / static_cast<float>(samples);
            glideSemitoneStep = -glideSemitones / static_cast<float>(samples);
        }
        else
        {
            glideRatioStep = glideSemitoneStep = 0.0f;
        }
    }
    else
    {
        glideCount = 0;
        glideRatio = 1.0f;
        glideSemitones = 0.0f;
        glideRatioStep = glideSemitoneStep = 0.0f;
    }
    owner.lastPitch = frequency;
    owner.lastNote = key;
    retriggerPending = false;

    // The curve (1 + v) * v bends the velocity and still ends at 1: 127 gives v = 0.618 and 1.618
    // * 0.618 = 1, while 64 gives about 0.41.
    const float v = static_cast<float>(event.data2) * 0.0048664f;
    modSources[Velocity] = (1.0f + v) * v;
    modSources[Random] = randomUnipolar();

    if (mode == freshStart)
    {
        // A counter of 1 makes the first rendered sample run controlTick, as renderSamples
        // decrements before it tests.
        tickCounter = 1;
        lastOutput = dcInput = dcOutput = 0.0f;
        const float m = 20.0f / rate;
        dcCoefficient = ((1.448f * m - 3.482f) * m + 2.897f) * m;
        // A ladder that ran away (a non-finite state) would stay silent for good: it starts clean.
        bool finite = std::isfinite(ladderPrevious) && std::isfinite(ladderPredicted);
        for (std::int32_t i = 0; i < 4; ++i)
            finite = finite && std::isfinite(ladderStages[i]) && std::isfinite(zdfStates[i]);
        if (!finite)
        {
            std::fill(std::begin(ladderStages), std::end(ladderStages), 0.0f);
            std::fill(std::begin(zdfStates), std::end(zdfStates), 0.0f);
            ladderPrevious = ladderPredicted = 0.0f;
        }
    }
}

void MiniCloneVoice::start(const Q7MidiRecord& event, MiniClone& owner, std::int32_t delay, float startPitch,
                           float glideSource, float detuneFactor) noexcept
{
    stealPending = false;
    startDelay = std::max(delay, 0);
    retriggerCountdown = 0;
    // setNote reads instrument and writes the Velocity and Random sources, so it has to come after
    // this line and after the clearing of modSources.
    instrument = &owner;
    std::fill(std::begin(modSources), std::end(modSources), 0.0f);
    setNote(event, freshStart, startPitch, glideSource, detuneFactor);

    // Phases: one common random start with a spread that grows with the analog amount.
    const float analog = owner.values[MiniClone::AnalogueNess];
    const float base = randomUnipolar() * 0.8f;
    const RandomVector4 spread = randomUnipolar4();
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        float p = base + (analog + 0.05f) * spread[lane] * 0.19f;
        if (p >= 1.0f)
            p -= 1.0f;
        oscillators.phase.set(lane, p);
    }
    oscillators.waveIndex = {0, 0, 0, 0};
    oscillators.shape = Lanes(0.5f);
    oscillators.baseOffset = Lanes(analog * 0.05f) * lanesOf(randomBipolar4());
    for (int lane = 0; lane < 3; ++lane)
        oscillators.setWaveform(lane, static_cast<unsigned>(owner.waveforms[lane]));

    noiseColour = 0;
    pinkState = Lanes(0.0f, 0.01f, 0.0f, 0.0f);
    brownState = 0.0f;
    vcaModulationState = 0.0f;
    ampEnvelope.configure(owner.ampEnvelopeSettings, owner.sampleRate);
    filterEnvelope.configure(owner.filterEnvelopeSettings, owner.sampleRate);

    // No smoothing from whatever the record held before.
    refreshTargets();
    mixerCurrent = mixerTarget;
    filterCurrent = filterTarget;
    outputCurrent = outputTarget;
    mixerMoving = filterMoving = outputMoving = false;
    drift = Lanes(0.0f);
    // 0.5 is the middle of the walk, which controlTick bends to a drift of 0.
    driftPosition = Lanes(0.5f);
    driftVelocity = Lanes(0.0f);
}

void MiniCloneVoice::retrigger(const Q7MidiRecord& event, std::int32_t delay, bool restart) noexcept
{
    if (instrument == nullptr)
        return;
    retriggerCountdown = std::max(delay, 0);
    // A delayed retrigger is only stored here; render counts the samples down and calls again with
    // delay 0 when it is due.
    if (retriggerCountdown > 0)
    {
        pendingRetrigger = event;
        pendingRestart = restart;
        return;
    }
    // The new glide starts from where the pitch stands now, even in the middle of a glide:
    // frequency * glideRatio is that frequency, key + glideSemitones that note. Both are passed by
    // value, so setNote can overwrite the members they came from.
    setNote(event, 0, frequency * glideRatio, static_cast<float>(key) + glideSemitones, detune);
    state = Held;
    if (restart)
    {
        vcaModulationState = 0.0f;
        ampEnvelope.configure(instrument->ampEnvelopeSettings, instrument->sampleRate);
        filterEnvelope.configure(instrument->filterEnvelopeSettings, instrument->sampleRate);
    }
    refreshTargets();
}

void MiniCloneVoice::refreshTargets() noexcept
{
    const MiniClone& owner = *instrument;
    // Kept before the overwrite, because the jump below is the change since the last refresh, not
    // the distance from filterCurrent.
    const Lanes oldFilterTarget = filterTarget;
    mixerTarget = owner.mixerLevels;
    filterTarget = owner.filterControls;
    outputTarget = owner.outputControls;
    mixerMoving = differs(mixerCurrent, mixerTarget, 4);
    filterMoving = differs(filterCurrent, filterTarget, 2);
    outputMoving = differs(outputCurrent, outputTarget, 4);
    // Large jumps of the filter controls move fast, small changes slowly.
    const Lanes jump = oldFilterTarget - filterTarget;
    const Lanes jump2 = jump * jump;
    // A jump of 1 gives (1 + 0.01) * 0.990099 = 1, one of 0.5 about 0.072 and none about 0.0099.
    // Once the control stands still, the next refresh sees no jump and the slow rate returns.
    filterSpeeds = (jump2 * jump2 + Lanes(0.01f)) * Lanes(0.990099f);
    if (mixerMoving)
        mixerMoving = settle(mixerCurrent, mixerTarget, 4);
    if (filterMoving)
        filterMoving = settle(filterCurrent, filterTarget, 2);
    if (outputMoving)
        outputMoving = settle(outputCurrent, outputTarget, 4);
}

// --- Rendering

void MiniCloneVoice::fillNoise(float* noise, std::int32_t n) noexcept
{
    switch (noiseColour)
    {
    case 1:
        for (std::int32_t i = 0; i < n; ++i)
        {
            // A random walk reflected at +-1.
            const float step = randomBipolar() * 0.1f;
            float sum = brownState + step;
            // Taking the step back twice turns it round: 0.98 + 0.05 = 1.03 becomes 0.93.
            if (sum > 1.0f || sum < -1.0f)
                sum -= 2.0f * step;
            brownState = sum;
            noise[i] = sum;
        }
        return;
    case 2:
    {
        const Lanes poles(0.99765f, 0.963f, 0.57f, 0.0f);
        const Lanes weights(0.099046f, 0.2965164f, 1.0526913f, 0.1848f);
        for (std::int32_t i = 0; i < n; ++i)
        {
            // The sum is read before the update, so each value comes from the state of the sample
            // before. The lanes are leaky sums of white noise; the fourth, with pole 0, adds plain
            // white.
            noise[i] = sum(pinkState) * 0.125f;
            pinkState = pinkState * poles + lanesOf(randomBipolar4()) * weights;
        }
        return;
    }
    default:
        fillRandomBipolar(noise, n);
        for (std::int32_t i = 0; i < n; ++i)
            noise[i] *= 0.5f;
        return;
    }
}

bool MiniCloneVoice::render(float* left, float* right, std::int32_t count) noexcept
{
    if (instrument == nullptr)
        return false;
    std::int32_t position = 0;
    // A voice that starts after this block only counts down and answers that it still sounds. A
    // start exactly at the block's end passes this test, but position then equals count and the
    // loop below is skipped.
    if (startDelay > count)
    {
        startDelay -= count;
        return true;
    }
    if (startDelay > 0)
    {
        outputLeft = outputRight = 0.0f;
        position = startDelay;
        startDelay = 0;
    }
    // Filled once for the rest of the block and indexed by block position; a noise colour picked
    // by controlTick is therefore heard from the next block.
    fillNoise(instrument->noiseBuffer.data() + position, count - position);
    bool sounding = true;
    while (position < count)
    {
        std::int32_t n = count - position;
        // The segment ends exactly where the retrigger is due: a countdown of 100 in a block of
        // 256 gives segments of 100 and 156.
        if (retriggerCountdown > 0 && retriggerCountdown < n)
            n = retriggerCountdown;
        sounding = renderSegment(left, right, position, n) && sounding;
        position += n;
        if (retriggerCountdown > 0)
        {
            retriggerCountdown -= n;
            if (retriggerCountdown == 0)
                retrigger(pendingRetrigger, 0, pendingRestart);
        }
    }
    return sounding;
}

bool MiniCloneVoice::renderSegment(float* left, float* right, std::int32_t position, std::int32_t n) noexcept
{
    MiniClone& owner = *instrument;
    // The envelope buffers are filled from index 0 for each segment, whereas noise and LFO are
    // indexed by block position; renderSamples keeps the two indices apart as i and at.
    ampEnvelope.render(owner.ampEnvelopeBuffer.data(), n);
    filterEnvelope.render(owner.filterEnvelopeBuffer.data(), n);
    if (owner.values[MiniClone::FilterModel] >= 0.5f)
        renderSamples<true>(left, right, position, n);
    else
        renderSamples<false>(left, right, position, n);
    // Only the amplifier envelope ends the voice; the filter envelope has no say.
    return !ampEnvelope.finished;
}

namespace {

/** The Modern ladder's state, in registers while a run renders. */
struct MiniCloneModernLadder
{
    float s[4];
    // previous holds the fourth stage as it stood before the last sample, predicted the fourth
    // stage after that sample's first pass.
    float previous;
    float predicted;
};

/** The Modern ladder: a first pass with the shaped feedback of the sample before, then a
    second pass that feeds back the first pass's prediction. */
[[gnu::always_inline]] inline float modernLadderStep(MiniCloneModernLadder& l, float x, float cutoff, float resonance,
                                                     float gain, float sampleRate) noexcept
{
    const float g = cutoff / sampleRate;
    // The polynomial gives the pole coefficient of one pass: 1 kHz at 48 kHz has g = 0.0208 and G
    // about 0.063. Both passes use it, so a sample moves the poles by nearly twice that.
    const float G = (((g * -1.8571973f + 4.310785f) * g - 4.7885914f) * g + 3.1329901f) * g;
    const float k = resonance * 2.1f;
    const float s4 = l.s[3];
    const float u = saturate(clamp15(x - (l.previous + s4) * k));
    const float a1 = l.s[0] + (u - l.s[0]) * G;
    const float a2 = l.s[1] + (a1 - l.s[1]) * G;
    const float a3 = l.s[2] + (a2 - l.s[2]) * G;
    const float a4 = s4 + (a3 - s4) * G;
    const float b1 = a1 + (x - (l.predicted + a4) * k - a1) * G;
    const float b2 = a2 + (b1 - a2) * G;
    const float b3 = a3 + (b2 - a3) * G;
    const float b4 = a4 + (b3 - a4) * G;
    l.s[0] = b1;
    l.s[1] = b2;
    l.s[2] = b3;
    l.s[3] = b4;
    l.predicted = a4;
    l.previous = s4;
    // Feedback lowers the level below the cutoff, so the output is raised with k: at resonance 1
    // by 1 + 0.75 * 2.1 = 2.575.
    return saturate(clamp15(b4 * (1.0f + 0.75f * k))) * gain;
}

/** The Classic ladder: zero-delay feedback around four one-poles, run twice. */
[[gnu::always_inline]] inline float classicLadderStep(float* z, float x, float cutoff, float resonance, float gain,
                                                      float sampleRate) noexcept
{
    const float w = miniCloneVoicePi * cutoff / sampleRate;
    const float w2 = w * w;
    const float w3 = w2 * w;
    // The one-pole gain g / (1 + g), g a Pade approximation of tan w.
    const float G = (w3 - 15.0f * w) / (w3 + 6.0f * w2 - 15.0f * w - 15.0f);
    const float K = 1.0f + 4.1f * resonance;
    // S * (1 - G) is what the stored states alone would put out at the fourth stage; the new input
    // adds its share times G to the fourth power. That lets the loop be solved for its input,
    // hence the divisor K * G2 * G2 + 1, with no sample of delay in the feedback.
    const float S = ((z[0] * G + z[1]) * G + z[2]) * G + z[3];
    const float u = clamp15((K + 1.0f) * x - S * (1.0f - G) * K);
    const float G2 = G * G;
    const float v = saturate(u) / (K * G2 * G2 + 1.0f);
    float y = 0.0f;
    for (int pass = 0; pass < 2; ++pass)
    {
        float in = v;
        for (int j = 0; j < 4; ++j)
        {
            const float d = (in - z[j]) * G;
            y = z[j] + d;
            // The state takes d a second time, the trapezoidal form of the one-pole; the second
            // pass reuses v with the updated states.
            z[j] = y + d;
            in = y;
        }
    }
    return y * gain;
}

} // namespace

template <bool Classic>
void MiniCloneVoice::renderSamples(float* left, float* right, std::int32_t position, std::int32_t n) noexcept
{
    MiniClone& owner = *instrument;
    const float sampleRate = owner.sampleRate;
    const float inv = 1.0f / sampleRate;
    // The two rates are fractions of the gap closed per sample, with time constants of about 1 ms
    // and 10 ms.
    const float fast = 1000.0f * inv;
    const float slow = 100.0f * inv;
    const float analog = owner.values[MiniClone::AnalogueNess];
    const float modMix = owner.values[MiniClone::ModMix];
    const float contour = owner.values[MiniClone::LpfContourAmount];
    const float osc3Base = owner.values[MiniClone::Osc3Control] >= 0.5f ? frequency : 261.63f;
    const Lanes laneBase(frequency, frequency, osc3Base, 0.0f);
    Lanes driftFactor = Lanes(1.0f) + drift * Lanes(analog);
    const float* table = MiniClone::pitchTable();
    const kxParameterType& cutoffType = MiniClone::cutoffType();
    const float* lfo = owner.lfoBuffer.data();
    const float* noise = owner.noiseBuffer.data();
    const float* amp = owner.ampEnvelopeBuffer.data();
    const float* filterEnvelope = owner.filterEnvelopeBuffer.data();
    const float noiseDepth = 0.001f + 0.001f * analog;
    const std::int32_t left1 = owner.modSourceLeft;
    const std::int32_t right1 = owner.modSourceRight;
    // The instrument's working values stand still while a voice renders.
    const float modulationAmount = owner.modulationAmount;
    const Lanes modulationOff = owner.modulationOff;
    const float bendFactor = owner.bendFactor;
    const Lanes rangeMultipliers = owner.rangeMultipliers;
    const Lanes pitchRatios = owner.pitchRatios;
    const float vcaModulation = owner.vcaModulation;
    const float bendSemitones = owner.bendSemitones;
    const float filterModulation = owner.filterModulation;
    const float keyboardTracking = owner.keyboardTracking;
    const float keyPitch = pitch;
    const float dcKeep = 1.0f - dcCoefficient;
    float denormalGuard = 1e-24f;
    float lastAmp = 0.0f;

    // The state in locals for each run between control ticks (the output stores could
    // alias members; a tick reads and writes the members).
    std::int32_t i = 0;
    while (i < n)
    {
        if (--tickCounter <= 0)
        {
            tickCounter = 64;
            // The tick changes members that are copied into locals below, so it must come before
            // the copies and after the write-back of the run before.
            controlTick();
            driftFactor = Lanes(1.0f) + drift * Lanes(analog);
        }
        const std::int32_t end = i + std::min(tickCounter, n - i);
        // The decrement above has already counted one sample, hence the -1: after a tick, a run of
        // 10 leaves 64 - 9 = 55, the next call makes it 54, and 54 samples remain until the next
        // tick.
        tickCounter -= end - i - 1;

        MiniCloneOscillators osc = oscillators;
        Lanes mixerNow = mixerCurrent, filterNow = filterCurrent, outputNow = outputCurrent;
        const Lanes mixerGoal = mixerTarget, filterGoal = filterTarget, outputGoal = outputTarget;
        const Lanes speeds = filterSpeeds;
        const bool mixerGlides = mixerMoving, filterGlides = filterMoving, outputGlides = outputMoving;
        MiniCloneModernLadder ladder{
            {ladderStages[0], ladderStages[1], ladderStages[2], ladderStages[3]}, ladderPrevious, ladderPredicted};
        float z[4] = {zdfStates[0], zdfStates[1], zdfStates[2], zdfStates[3]};
        float semitones = glideSemitones, ratio = glideRatio;
        std::int32_t glideLeft = glideCount;
        const float semitoneStep = glideSemitoneStep, ratioStep = glideRatioStep;
        const bool glideHeld = state >= Sustained;
        float vcaState = vcaModulationState;
        float fedBack = lastOutput;
        float dcIn = dcInput, dcOut = dcOutput;

        for (; i < end; ++i)
        {
            const std::int32_t at = position + i;

            // The bus value from the sources of the sample before.
            const float m = ((modSources[right1] - modSources[left1]) * modMix + modSources[left1]) * modulationAmount;

            // Glide stops where it is when the key goes up.
            if (glideHeld && glideLeft >= 0)
            {
                // Computed from the count, not summed up, so rounding errors do not build up and
                // count 0 gives exactly 0 and 1; at -1 the glide is over.
                semitones = -static_cast<float>(glideLeft) * semitoneStep;
                ratio = 1.0f - static_cast<float>(glideLeft) * ratioStep;
                --glideLeft;
            }

            // m = 0 reads table position 488, m = 1 reads 976. The limit 1022 keeps index + 1 at
            // 1023 or below, so the table needs at least 1024 entries.
            const float x = std::clamp((m + 1.0f) * 0.5f * 976.0f, 0.0f, 1022.0f);
            const auto index = static_cast<std::int32_t>(x);
            const float u = table[index] + (table[index + 1] - table[index]) * (x - static_cast<float>(index));
            const Lanes modFactor = (Lanes(1.0f) - Lanes(u)) * modulationOff + Lanes(u);
            const Lanes increments =
                min(Lanes(ratio * bendFactor) * laneBase * rangeMultipliers * pitchRatios * modFactor * driftFactor,
                    Lanes(0.5f));

            if (mixerGlides)
                mixerNow += (mixerGoal - mixerNow) * Lanes(fast);
            if (filterGlides)
                filterNow += (filterGoal - filterNow) * speeds * Lanes(fast);
            if (outputGlides)
                outputNow += (outputGoal - outputNow) * Lanes(slow);

            const Lanes o = osc.step(increments);
            const float nz = noise[at];
            // Stored for the next sample's m, which has to exist before the oscillators can step.
            modSources[Osc1] = o[0];
            modSources[Osc2] = o[1];
            modSources[Osc3] = o[2];
            modSources[Lfo] = lfo[at];
            modSources[Noise] = nz;
            modSources[AmpEnvelope] = amp[i];
            modSources[FilterEnvelope] = filterEnvelope[i];

            // Mixer with the output fed back through the same saturation.
            const float fb = saturate(clamp15(fedBack * outputNow[0]));
            const float mix = fb + sum(mixerNow * Lanes(o[0], o[1], o[2], nz));
            const float resonance = filterNow[1];
            // outputNow[3] fades between the plain mix at 0 and the saturated one at 1. The tiny
            // offset swaps its sign each sample, so it keeps the filter states from sinking into
            // denormals without adding DC.
            const float in = mix + outputNow[3] * (saturate(clamp15(mix)) - mix) +
                             randomBipolar() * noiseDepth * resonance + denormalGuard;
            denormalGuard = -denormalGuard;

            // Cutoff: 27.48682 is the note of 40 Hz, 107.58942 the semitones from 40 Hz to 20 kHz.
            const float tracking = (semitones + keyPitch - 27.48682f - 12.0f + bendSemitones) / 107.58942f;
            // Without glide or bend, tracking is 0 at note 39.48682 and (69 - 39.48682) /
            // 107.58942 = 0.274 at note 69. The sum of the four shares is held to 0..1 before
            // cutoffType turns it into a frequency.
            const float cv = std::clamp(
                filterModulation * m + filterEnvelope[i] * contour + filterNow[0] + tracking * keyboardTracking, 0.0f,
                1.0f);
            const float fc = std::clamp(cutoffType.normalisedToValue(cv), 40.0f, 20000.0f);
            const float y = Classic ? classicLadderStep(z, in, fc, resonance, outputNow[1], sampleRate)
                                    : modernLadderStep(ladder, in, fc, resonance, outputNow[1], sampleRate);

            // With vcaModulation at 0.5, a steady m of 1, 0 or -1 settles at a level factor of 1,
            // 0.5 or 0, so modulation only lowers the level while m stays at or below 1.
            vcaState += (m * vcaModulation - vcaState) * fast;
            lastAmp = amp[i];
            const float g = (1.0f + vcaState - vcaModulation) * lastAmp;

            // For a steady y the difference y - dcIn is 0 and h only shrinks by dcKeep per sample,
            // so a constant offset dies away.
            const float h = (dcOut + y - dcIn) * dcKeep;
            dcOut = h;
            dcIn = y;
            fedBack = h * g;
            // The feedback is taken before the output level is applied, so turning the level down
            // leaves the tone alone.
            const float out = fedBack * outputNow[2];
            left[at] += out;
            right[at] += out;
        }

        oscillators = osc;
        mixerCurrent = mixerNow;
        filterCurrent = filterNow;
        outputCurrent = outputNow;
        // Both ladders are written back, though only the one chosen by Classic has run; the other
        // keeps its old state.
        for (std::int32_t k = 0; k < 4; ++k)
        {
            ladderStages[k] = ladder.s[k];
            zdfStates[k] = z[k];
        }
        ladderPrevious = ladder.previous;
        ladderPredicted = ladder.predicted;
        glideSemitones = semitones;
        glideRatio = ratio;
        glideCount = glideLeft;
        vcaModulationState = vcaState;
        lastOutput = fedBack;
        dcInput = dcIn;
        dcOutput = dcOut;
    }
    gain = ampEnvelope.stage == MiniCloneEnvelope::Attack ? 1.0f : lastAmp;
    // The state adds whole units, so lastAmp, while below 1, cannot lift a voice over one of a
    // higher state with the same priority.
    level = lastAmp + static_cast<float>(state) + priority;
    outputLeft = outputRight = lastOutput * outputCurrent[2];
}

void MiniCloneVoice::controlTick() noexcept
{
    MiniClone& owner = *instrument;
    const float inv = 1.0f / owner.sampleRate;
    refreshTargets();
    noiseColour = CloneParameterTypes::itemOf(owner.values[MiniClone::NoiseColor], 2);
    // The drift: a damped random walk per oscillator, reflected into [0, 1] and bent
    // into +-0.0056 (about +-10 cents at full analog amount).
    driftVelocity = (driftVelocity + lanesOf(randomBipolar4()) * Lanes(10000.0f * inv)) * Lanes(1.0f - 2.0f * inv);
    driftPosition += driftVelocity * Lanes(inv);
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        float p = driftPosition[lane];
        if (p > 1.0f)
            p = 2.0f - p;
        else if (p < 0.0f)
            p = -p;
        driftPosition.set(lane, p);
        // The cubic maps 0, 0.5 and 1 to -1, 0 and 1 and is flat at both ends, which softens the
        // turn where the walk is reflected.
        drift.set(lane, (2.0f * (3.0f - 2.0f * p) * p * p - 1.0f) * 0.0056f);
    }
    for (int lane = 0; lane < 3; ++lane)
        oscillators.setWaveform(lane, static_cast<unsigned>(owner.waveforms[lane]));
}

} // namespace Fenn::Q7M
