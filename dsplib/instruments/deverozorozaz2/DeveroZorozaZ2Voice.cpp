/*
 * Renders one note of the synthesizer: two oscillators with subs, ring modulation and noise, a
 * feedback path, two filters, a drive stage and a panned amplitude, added into the caller's
 * buffers. start() must run first, because it sets the owner pointer and latches the filter modes
 * and input choices that the rest relies on. render() works sample by sample and calls
 * controlTick() once per controlPeriod samples. Each tick fills src with source values, resets dst
 * to base values, lets routes and matrix slots modulate them, then derives pitches, gains and
 * coefficients. Within a sample, signals travel through the slots array, and the filter inputs are
 * indices into it. Settings, matrix, envelope parameters and some modulators belong to the owner
 * and are shared between its voices.
 */
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Voice.h"

#include "dsplib/core/Q7Effect.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/simd/VSimd.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"

namespace Fenn::Q7M {

namespace {

using M = DeveroZorozaZ2Matrix;
using P = DeveroZorozaZ2Parameters;

// Pitch is kept as a natural logarithm of frequency, so a semitone is ln 2 / 12 and transposing is
// an addition; exp() turns the sum back into a frequency ratio.
constexpr float semitone = 0.057762265f;
constexpr float ln2 = 0.6931472f;
constexpr float twoPi = 6.2831853f;

// Detune per unison voice in semitones, scaled by the UnisonDetune destination. Index 0 stays in
// tune. At full detune voice 1 shifts oscillator 1 by 0.5 and oscillator 2 by 0.431, so the two do
// not move in step.
constexpr float detune1[11] = {0.0f, 0.5f, -0.5f, -0.37f, 0.37f, 0.24f, -0.24f, -0.41f, 0.41f, 0.19f, -0.19f};
constexpr float detune2[11] = {0.0f,    0.431f,   -0.431f,  -0.3391f, 0.3391f, 0.217f,
                               -0.217f, -0.4273f, 0.44273f, 0.1799f,  -0.1799f};
// Pan offsets per unison voice. updateAmplitudeAndMix() doubles them, so 0.5 at full spread
// reaches the edge of its -1 to 1 range.
constexpr float spreadTable[11] = {0.0f, -0.5f, 0.5f, -0.25f, 0.25f, -0.5f, 0.5f, -0.25f, 0.25f, -0.5f, 0.5f};
// Share of the unison delay each voice waits. Voices 0 and 1 start at once and voice 2 waits the
// full time.
constexpr float delayTable[11] = {0.0f, 0.0f, 1.0f, 0.75f, 0.25f, 0.125f, 0.375f, 0.875f, 0.625f, 0.0625f, 0.1875f};
/** Filter 2's hybrid modes as the ladder's responses. */
constexpr std::int32_t hybridResponse[10] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11};
/** Filter input slots (left, right) by menu item. */
constexpr std::int32_t inputs1[11][2] = {{0, 0},   {1, 2},   {1, 1},   {2, 2},   {5, 6},  {8, 9},
                                         {10, 10}, {13, 14}, {11, 12}, {15, 15}, {17, 17}};
// Item 4 feeds filter 1's output (slots 3 and 4) to filter 2 within the same sample, since filter
// 1 runs first. The same item in inputs1 picks slots 5 and 6, which still hold filter 2's output
// from the sample before.
constexpr std::int32_t inputs2[11][2] = {{0, 0},   {1, 2},   {1, 1},   {2, 2},   {3, 4},  {8, 9},
                                         {10, 10}, {13, 14}, {11, 12}, {15, 16}, {17, 17}};
/** The pan destinations of the nine mixer sources, and their level destinations, in the order of the voice's pans. */
constexpr std::int32_t panDestinations[9] = {M::Osc1Pan, M::Sub1Pan,     M::RingPan,  M::NoisePan, M::Osc2Pan,
                                             M::Sub2Pan, M::FiltFdbkPan, M::Filt1Pan, M::Filt2Pan};
// Entry i here and entry i of panDestinations must name the same source, because
// updateAmplitudeAndMix() multiplies them into mixGains[i]. The first seven also have to match the
// signal order in render().
constexpr std::int32_t mixDestinations[9] = {M::Osc1Mix, M::Sub1Mix,     M::RingMix,  M::NoiseMix, M::Osc2Mix,
                                             M::Sub2Mix, M::FiltFdbkMix, M::Filt1Mix, M::Filt2Mix};
/** Control-source menu items as sources. */
constexpr std::int32_t controlSources[18] = {0,           1,           2,       3,       4,          M::Velo,
                                             M::Key,      M::Wheel,    M::AT,   M::Expr, M::Env1,    M::Env1 + 1,
                                             M::Env1 + 2, M::SlopeEnv, M::LFO1, M::LFO2, M::ModLFO1, M::ModLFO2};

inline float saturate(float y) noexcept
{
    const float y2 = y * y;
    const float y4 = y2 * y2;
    return y * (y4 + 70.0f * y2 + 600.0f) / (y4 * y2 / 24.0f + 11.0f * y4 + 270.0f * y2 + 600.0f);
}

} // namespace

// Balance law that leaves the nearer side at full level and fades the other with a square curve.
// At 0.5 both gains are 1; at 0.75 the left gain is (2 - 1.5)^2 = 0.25 and the right stays 1.
void DeveroZorozaZ2Voice::panGains(float x, float& left, float& right) noexcept
{
    left = x <= 0.5f ? 1.0f : (2.0f - 2.0f * x) * (2.0f - 2.0f * x);
    right = x < 0.5f ? (2.0f * x) * (2.0f * x) : 1.0f;
}

// Sets the coefficients of a trapezoidal state variable filter for cutoff f, a fraction of the
// sample rate, and resonance r.
void DeveroZorozaZ2Voice::Svf::design(float f, float r) noexcept
{
    // Polynomials for sin(pi f) and cos(pi f). At f = 0.25 w is 0.7074 against the exact 0.7071,
    // and at f = 0.5 w reaches 1 and c reaches 0.
    const float s = 4.0f * f * f;
    const float w = f * (3.1415927f - s * (1.2831855f - 0.14159274f * s));
    const float c = 1.0f - s * (1.2146018f - 0.21460181f * s);
    // With t = w / c, the usual form divides by 1 + d t + t^2. Multiplying through by 2 c^2 gives
    // g d + 2, which needs no tangent and stays finite as c nears 0.
    const float g = 2.0f * w * c;
    // Damping falls to 0 at r = 1, where the linear part no longer decays and the saturation in
    // process() is what bounds the band state.
    d = 2.0f - 2.0f * r;
    const float m = 1.0f / (g * d + 2.0f);
    a = g * m;
    b = -(2.0f * w * w + g * d) * m;
    e = 2.0f * w * w * m;
}

// Advances one sample. The caller owns band and low, so a single set of coefficients serves both
// channels.
float DeveroZorozaZ2Voice::Svf::process(float x, float& band, float& low) const noexcept
{
    const float v = x - low;
    const float t1 = b * band + a * v;
    const float t2 = a * band + e * v;
    const float lowOut = low + t2;
    const float bandOut = band + t1;
    // The band state passes through the saturator while the low state stays linear. This limits
    // the resonance without clipping the input directly.
    band = saturate(2.0f * t1 + band);
    low = low + 2.0f * t2;
    // The bracket equals (high - low) * mode + low: 0 gives lowpass, 1 highpass and 0.5 half of a
    // notch. The last factor is 2 at mode 0.5 and 1 at both ends, which restores the notch to full
    // level.
    const float o = ((x - d * bandOut - 2.0f * lowOut) * mode + lowOut) * (2.0f - std::fabs(2.0f * mode - 1.0f));
    return o + (bandOut - o) * bpx;
}

// Feedback comb: reads the line at a fractional delay, removes DC from the feedback, limits it,
// and writes the sum with the input back into the line.
float DeveroZorozaZ2Voice::Comb::process(float x) noexcept
{
    // Adding one length keeps the position positive when the read point lies before the line's
    // start. With write = 10 and delay = 2.5 it is combLength + 7.5, which reads halfway between
    // entries 7 and 8.
    float position = static_cast<float>(write) - delay + static_cast<float>(combLength);
    const auto i0 = static_cast<std::int32_t>(position);
    const float frac = position - static_cast<float>(i0);
    // A delay within the line keeps the read position within two lengths of it.
    const std::int32_t j0 =
        i0 >= 0 && i0 < 2 * combLength ? (i0 >= combLength ? i0 - combLength : i0) : i0 % combLength;
    const std::int32_t j1 = j0 + 1 == combLength ? 0 : j0 + 1;
    const float a = line[static_cast<std::size_t>(j0)];
    const float b = line[static_cast<std::size_t>(j1)];
    // dc slowly follows the feedback signal and is subtracted from it, a highpass inside the loop.
    // Without it a constant offset would build up at high feedback.
    float r = (a + (b - a) * frac) * feedback - dc;
    dc += dcCoefficient * r;
    const float m = std::fabs(r);
    // Peak limiter on the feedback: the gain drifts back to 1 while the peak is within 1, and
    // otherwise heads for 1 / m. A magnitude of 2 aims for 0.5. The gain falls with the down
    // coefficient and recovers with the up coefficient.
    if (m <= 1.0f)
        level += (1.0f - level) * up;
    else
    {
        const float wanted = 1.0f / m;
        level += (wanted - level) * (wanted > level ? up : down);
    }
    r *= level;
    const float out = x + r;
    // The output, input included, goes into the line after the read, so the sample is heard again
    // one delay later.
    line[static_cast<std::size_t>(write)] = out;
    write = write + 1 == combLength ? 0 : write + 1;
    return out;
}

// Adapts oscillator 1's modulation blocks to oscillator 2 when their sub-sample counts differ.
// from and to are those counts, and the output arrays hold at most four values.
void DeveroZorozaZ2Voice::fitBlocks(std::int32_t from, std::int32_t to, const float* fm, const float* ring,
                                    float (&fmOut)[4], float (&ringOut)[4]) noexcept
{
    for (std::int32_t i = 0; i < 4; ++i)
    {
        // Entries past the source count become 0 instead of being read, since a block holds just
        // from valid values.
        fmOut[i] = i < from ? fm[i] : 0.0f;
        ringOut[i] = i < from ? ring[i] : 0.0f;
    }
    VoiceDspUtilities::reseedStages(from, to, fmOut, ringOut);
}

// Prepares the voice for a new note. The order matters: pitch, glide and base times come first,
// then the routes and the note start pass of the matrix, because attack and unison delay must be
// modulated before the envelopes start and the delay is converted to samples. Modulators,
// oscillators and the selected filters follow. Smoothed values are set straight to their settings,
// so nothing slides in from the voice's previous note.
void DeveroZorozaZ2Voice::start(const Q7MidiRecord& e, DeveroZorozaZ2& owner, bool glide, std::int32_t u,
                                std::int32_t allocationMarker, std::int32_t unisonMode) noexcept
{
    synth = &owner;
    const P::Settings& s = owner.settings();
    const float rate = owner.internalRate();
    mode = unisonMode;
    key = e.data1;
    state = 4;
    marker = allocationMarker;
    noteSerial = owner.noteSerial;
    noteBend = 0.0f;
    expression = {0.0f, 0.5f};
    expressionSmoothed = expression;
    expressionActive = {false, false};
    // Keeps the unison index inside the eleven-entry detune, spread and delay tables.
    unisonIndex = std::clamp(u, 0, 10);
    // A new note ranks at 5 above its priority. render() later sets 4 + amp while it is held and 1
    // + amp once released, so a released voice ranks below a held one of equal priority and
    // amplitude.
    level = priority + 5.0f;
    // One makes the first sounding sample run a control tick, so no audio is computed before
    // pitches, gains and coefficients exist.
    countdown = 1;
    displayCountdown = 1;
    displayReload = std::max(1, static_cast<std::int32_t>(rate / 960.0f));
    displayDue = false;
    tickIndex = 0;
    outputLeft = outputRight = 0.0f;
    slots.fill(0.0f);
    postOut.fill(0.0f);
    feedback.fill(0.0f);
    feedbackInvert = s.feedbackInvert;
    feedbackSource = s.feedbackFilter;
    // Alternates between 1 and -1 with the note serial, so unison voices that share a serial get
    // the same sign.
    noteAlt = (noteSerial & 1) != 0 ? 1.0f : -1.0f;

    // Maps velocities 1 to 127 onto 0 to 1.
    velocity = (static_cast<float>(e.data2) - 1.0f) / 126.0f;
    float semis = static_cast<float>(s.transpose - 60 + key + e.payload.noteOn.transposition);
    // Taken before the tuning offset is added below, so key tracking in the envelopes follows the
    // played key and not its fine tuning.
    keyPosition = semis * semitone;
    src[M::Key] = semis / 60.0f;
    // veloToAmp blends between a fixed 127 and the played velocity. Full velocity gives x = 0.618
    // and x (x + 1) = 1; velocity 64 at full sensitivity gives x = 0.311 and an amplitude of about
    // 0.41.
    const float x = 0.0048664f * ((1.0f - s.veloToAmp) * 127.0f + s.veloToAmp * static_cast<float>(e.data2));
    velocityAmp = x * (x + 1.0f);

    semis += e.payload.noteOn.tuneOffset;
    const float t = semis * semitone;
    // Glide 0 carries the untracked note pitch used for the filters' key tracking. Glides 1 and 2
    // are scaled by each oscillator's pitch tracking.
    const float ends[3] = {t, s.pitchTrack[0] * t, s.pitchTrack[1] * t};
    for (std::size_t k = 0; k < 3; ++k)
    {
        glides[k].end = ends[k];
        glides[k].start = glides[k].current = glide ? owner.rememberedPitch[k] : ends[k];
    }
    // Runs after the loop above has read rememberedPitch; storing the new pitch earlier would make
    // the glide start at its own end.
    if (allocationMarker == 1 && owner.lastAllocated == this)
        owner.rememberedPitch = {ends[0], ends[1], ends[2]};
    glideTime = s.glideTime;
    glideCurve = s.glideShape;
    const bool seqLegato = s.glideMode == P::glideSeqLegato;
    glideProgress = 0.0f;
    const bool rateMode = !seqLegato && s.glideRateMode;
    // Rate mode derives the time from the distance: an octave at rate 2 takes 0.5 seconds. A rate
    // of 0 falls back to the fixed time and avoids a division by zero.
    glideDuration = rateMode && s.glideRate > 0.0f ? std::fabs(t - glides[0].current) / ln2 / s.glideRate : glideTime;

    // These base values have to be in dst before applySlots(true), which modulates them in place.
    dst[M::UnisonDelay] = s.unisonDelay;
    for (std::int32_t k = 0; k < 3; ++k)
        dst[static_cast<std::size_t>(M::Env1Att + 3 * k)] = s.envAttack[static_cast<std::size_t>(k)];
    dst[M::Env1Del] = s.env1Delay;
    dst[M::Env3Del] = s.env3Delay;

    seenChanges = owner.matrix().changeCount() - 1;
    computeActiveSlots();
    // Filled before the note start pass, whose slots accept macros alone as sources.
    for (std::size_t m = 0; m < 4; ++m)
        macros[m] = src[1 + m] = s.macros[m];
    setUpRoutes();
    applySlots(true);

    // The envelope parameters belong to the owner and are shared by its voices. They receive this
    // note's modulated attack just before its envelopes start; decay and release follow in the
    // first control tick.
    for (std::int32_t k = 0; k < 3; ++k)
        owner.envelopeParams[static_cast<std::size_t>(k)].setParameter(
            EnvelopeParams::Attack, dst[static_cast<std::size_t>(M::Env1Att + 3 * k)]);
    owner.envelopeParams[0].setParameter(EnvelopeParams::Delay, dst[M::Env1Del]);
    owner.envelopeParams[2].setParameter(EnvelopeParams::Delay, dst[M::Env3Del]);
    for (std::size_t k = 0; k < 3; ++k)
        src[M::Env1 + k] = envelopes[k].start(&owner.envelopeParams[k], velocity, keyPosition);

    // Blends the fixed table with a random share. Up to 0.005 the table is used alone and no
    // random value is requested.
    const float r = s.unisonRandomDelay;
    const float f = r <= 0.005f ? delayTable[unisonIndex]
                                : (1.0f - r) * delayTable[unisonIndex] + r * owner.unisonRandomDelay(unisonIndex);
    const float xd = dst[M::UnisonDelay];
    // The control is squared for finer short delays, with a maximum of half a second. At xd = 0.5,
    // a rate of 48000 and f = 1 the wait is 0.125 * 48000 = 6000 samples.
    delayCount = static_cast<std::int32_t>(xd * 0.5f * xd * rate * f);

    feedbackPrevious.fill(0.0f);
    distortionPrevious.fill(0.0f);
    // The check guards the eleven-row table; a value outside it leaves the previous input pair in
    // place.
    if (s.filter1Input >= 0 && s.filter1Input <= 10)
        input1 = {inputs1[s.filter1Input][0], inputs1[s.filter1Input][1]};
    if (s.filter2Input >= 0 && s.filter2Input <= 10)
        input2 = {inputs2[s.filter2Input][0], inputs2[s.filter2Input][1]};
    seqControl = owner.seqControl;
    reso = s.resonance;
    svfMode = s.svfMode;
    svfBpx = s.svfBandpassMix;
    pans = {s.pan1, s.subPan1, s.ringPan, s.noisePan, s.pan2, s.subPan2, s.feedbackPan, s.filter1Pan, s.filter2Pan};
    driveValues = {s.driveGain, s.driveAsymmetry, s.driveDryBlend};
    pressure = owner.polyPressure[static_cast<std::size_t>(key & 0x7F)];
    // The factor controlPeriod scales the coefficient for smoothControls(), which runs once per
    // tick and not once per sample.
    c10 = Q7Effect::onePoleCoefficient(10.0f * controlPeriod / rate);

    const float controlRate = rate / controlPeriod;
    const auto position = static_cast<float>(owner.currentSongPosition());
    const auto tempoBpm = static_cast<float>(owner.tempo);
    // Tells the modulators whether this is the sole held note.
    const bool single = owner.heldNotes().size() == 1;
    // Finds a different voice in use that still has an owner, as the donor for modulators in first
    // note mode.
    const auto firstOther = [&]() -> DeveroZorozaZ2Voice* {
        for (Q7Voice* v = owner.getFirstVoice(); v; v = v->nextInUser)
            if (v != this && v->owner != nullptr)
                return static_cast<DeveroZorozaZ2Voice*>(v);
        return nullptr;
    };
    DeveroZorozaZ2Voice* other = owner.heldNotes().size() > 1 ? firstOther() : nullptr;
    for (std::size_t l = 0; l < 2; ++l)
    {
        // Free and beat synced LFOs copy the owner's running state. First note mode copies another
        // voice's state if there is one, so chords move together; otherwise the LFO starts afresh.
        const std::int32_t m = owner.lfoParams[l].getMode();
        if (m == LfoParams::Free || m == LfoParams::BeatSync)
            lfos[l].copyFrom(owner.lfos[l]);
        else if (m == LfoParams::FirstNote && other != nullptr)
            lfos[l].copyFrom(other->lfos[l]);
        else
            lfos[l].start(&owner.lfoParams[l], single, false, controlRate, tempoBpm, position);
        const std::int32_t t2 = owner.modParams[l].getTriggerMode();
        if (t2 == ModLfoParams::Free)
            modLfos[l].startFrom(owner.modLfos[l]);
        else if (t2 == ModLfoParams::FirstNote && other != nullptr)
            modLfos[l].startFrom(other->modLfos[l]);
        else
            modLfos[l].start(&owner.modParams[l], single, false, controlRate, tempoBpm, position);
        // Latched for the note: a global random modulator is read from the owner's buffers in each
        // tick, while the others run inside the voice.
        globalRandom[l] = s.randomGlobal[l] && !owner.randomParams[l].isNoteMode();
        if (globalRandom[l])
            src[M::Random1 + l] = owner.randoms[l].value();
        else
        {
            // Unison voices of one note share a serial. A later one copies the random state of an
            // earlier one, so the stack moves together and does not scatter.
            DeveroZorozaZ2Voice* same = nullptr;
            if (s.unison)
                for (Q7Voice* v = owner.getFirstVoice(); v && same == nullptr; v = v->nextInUser)
                    if (v != this && static_cast<DeveroZorozaZ2Voice*>(v)->noteSerial == noteSerial)
                        same = static_cast<DeveroZorozaZ2Voice*>(v);
            if (same != nullptr)
                randoms[l].copyFrom(same->randoms[l]);
            else
                randoms[l].start(&owner.randomParams[l], single, false, controlRate, tempoBpm, position);
        }
    }
    vibrato.copyFrom(owner.vibrato);

    // The first three values are a quadratic knee with half width h = 0.1, by the same formulas
    // filterCoefficients() uses: -0.25 / 0.1 = -2.5, (10 + 1) / 2 = 5.5 and (2 - 0.1 - 10) / 4 =
    // -2.025. It bends from 0.9 to 1.1 and levels off at 1.
    feedbackClip = {-2.5f, 5.5f, -2.025f, 10.0f, 0.1f, 1.0f, 0.1f};
    src[M::SpikeEnv] = 1.0f;
    spikeMs = 0.0f;
    periods.fill(0.0f);

    // Latched for the note, because the drive before and the drive after the filters share one set
    // of emphasis and clipper state.
    preDrive = s.preFilterDrive;
    emphasisCoefficient = 3000.0f / rate;
    emphasis.fill(0.0f);
    for (AntialiasedClipper& c : clippers)
        c.reset(0.5f, 0.0f);

    // Starting pitches for the oscillators, without detune or note bend; the first control tick
    // computes the full pitch.
    const float y1 = s.pitchTrack[0] * owner.bendOffset + glides[1].current;
    const float y2 = s.pitchTrack[1] * owner.bendOffset + glides[2].current;
    amp = velocityAmp * src[M::Env1 + 1];
    ampLeft = ampRight = 0.5f * amp;
    ampLeftStep = ampRightStep = 0.0f;
    slope = Slope{};
    slope.value = s.slopeInitLevel;

    const float lnBase = owner.lnBase;
    for (std::size_t k = 0; k < 2; ++k)
    {
        float phase = s.startPhase[k];
        // A negative start phase asks for a random one. Unison can force this too, so that stacked
        // voices do not begin in phase.
        if (phase < 0.0f || (s.unison && s.autoRandomPhase))
            phase = randomUnipolar();
        const float y = k == 0 ? y1 : y2;
        // lnBase is relative to half the sample rate, hence the factor rate * 0.5. render()
        // applies the same factor.
        const float startHz = std::exp(y + lnBase) * rate * 0.5f;
        // Oscillator 2 alone can be frequency modulated: 0 is off, 1 the plain mode and 2 the
        // exponential one.
        std::int32_t fm = 0;
        if (k == 1 && s.fmOn2)
            fm = 1 + (s.fmExp2 ? 1 : 0);
        // Oscillator 1 supplies the noise for both channels unless stereo noise is on, in which
        // case oscillator 2 makes the right channel.
        const bool noiseOn = k == 0 || s.noiseStereo;
        const bool postSine = s.postSelect == static_cast<std::int32_t>(k) + 1;
        // The returned factor is the number of sub-samples per sample. The two can differ, and
        // render() then converts the blocks passed between the oscillators.
        factors[k] = oscillators[k].start(s.oversampling, s.shape[k], s.subShape[k], fm, noiseOn, rate, phase, startHz,
                                          s.noiseColour, postSine);
    }

    // The mode is held for the whole note, since just the selected filter type is initialised
    // here. Modes 0 to 7 are ladders, 8 and 9 the Korg35 pairs, 10 the state variable filter, 11
    // the comb, 12 the phaser, and higher values the bell.
    mode1 = s.filter1Mode;
    if (mode1 <= 7)
        for (ModernAnalogFilter& f : ladders)
            f.setType(mode1);
    else if (mode1 <= 9)
    {
        // Index of the filter pair's output that filter1() picks from its result.
        sallenOutput1 = mode1 == 8 ? 1 : 5;
        for (Korg35FilterPair& f : sallen1)
            f.init(rate);
    }
    else if (mode1 == 10)
    {
        svfBand.fill(0.0f);
        svfLow.fill(0.0f);
    }
    else if (mode1 <= 12)
    {
        for (std::size_t c = 0; c < 2; ++c)
        {
            Comb& cb = comb[c];
            cb.write = 0;
            cb.delay = 1.0f;
            cb.dc = 0.0f;
            cb.level = 1.0f;
            // The limiter's gain recovers at a tenth of the frequency at which it drops, so peaks
            // are caught quickly and released slowly.
            cb.up = Q7Effect::onePoleCoefficient(5.0f / rate);
            cb.down = Q7Effect::onePoleCoefficient(50.0f / rate);
            if (mode1 == 11)
                cb.line.fill(0.0f);
            else
            {
                phasers[c] = DeveroZorozaZ2PhaserFilter{};
                phasers[c].levelCoefficient[0] = cb.up;
                phasers[c].levelCoefficient[1] = cb.down;
            }
        }
    }
    else
        bell.setSampleRateAndReset(rate);

    // Filter 2 is latched in the same way: up to 9 the hybrid ladders, above that the Korg35 pairs
    // followed by a clipper.
    mode2 = s.filter2Mode;
    if (mode2 <= 9)
        for (AnalogLadderFilter& f : hybrid)
        {
            f.init();
            f.setSampleTime(1.0f / rate);
            f.requestedResponse = hybridResponse[mode2];
            f.requestedSaturation = s.filter2DistortionWord;
            f.updateTypeCoefficients();
        }
    else
    {
        sallenOutput2 = mode2 == 10 ? 1 : 5;
        for (Korg35FilterPair& f : sallen2)
            f.init(rate);
    }

    // Makes the first control tick jump to its targets and prime the filters where later ticks
    // ramp.
    firstTick = true;
    postSelect = s.postSelect;
    for (std::size_t k = 0; k < 2; ++k)
    {
        // Menu order differs from envelope order: item 1 selects the third envelope and item 2 the
        // second. Other values keep the earlier choice.
        const std::int32_t sel = s.filterEnvSelect[k];
        if (sel == 0)
            envelopeSelect[k] = 0;
        else if (sel == 1)
            envelopeSelect[k] = 2;
        else if (sel == 2)
            envelopeSelect[k] = 1;
    }
    // Matrix slots and control sources without a source read this entry, so it has to stay 0.
    src[M::None] = 0.0f;
}

// Moves a sounding voice to a new key without restarting envelopes, modulators or oscillators; the
// velocity also stays that of the first note.
void DeveroZorozaZ2Voice::retrigger(const Q7MidiRecord& e, bool glide) noexcept
{
    const P::Settings& s = synth->settings();
    state = 4;
    glideTime = s.glideTime;
    glideCurve = s.glideShape;
    const std::int32_t d = e.data1 - key;
    key = e.data1;
    std::int32_t j = d;
    if (glide)
    {
        const std::int32_t limit = s.glideMaxSemitones;
        // Limits how far a glide travels. With a limit of 12 and a step of -15, j is -3: the pitch
        // jumps 3 semitones down and glides the remaining 12. Steps within the limit start at the
        // old pitch.
        j = std::abs(d) <= limit ? 0 : (std::abs(d) - limit) * (d < 0 ? -1 : 1);
    }
    const float move = static_cast<float>(d) * semitone;
    keyPosition += move;
    const float tracks[3] = {1.0f, s.pitchTrack[0], s.pitchTrack[1]};
    for (std::size_t k = 0; k < 3; ++k)
    {
        Glide& g = glides[k];
        // The start is measured from the old end, so this line must run before the end is moved
        // below.
        g.start = g.current = g.end + static_cast<float>(j) * semitone;
        g.end += move * tracks[k];
    }
    glideProgress = 0.0f;
    glideDuration = s.glideRateMode && s.glideRate > 0.0f
                        ? std::fabs(glides[0].end - glides[0].start) / ln2 / s.glideRate
                        : glideTime;
}

// Begins the release: the slope envelope enters its last stage, the amplitude ranking drops and
// the envelopes and modulation LFOs are told. The voice sounds on until render() finds the second
// envelope finished.
void DeveroZorozaZ2Voice::release(bool force) noexcept
{
    slope.stage = 2;
    slope.phase = 0.0f;
    // The release stage of the slope adds to this value, so it continues from the current level
    // without a step.
    slope.start = slope.value;
    // Any state other than 4 also turns the Gate source to 0 from the next tick.
    state = 1;
    level = priority + 1.0f + amp;
    envelopes[0].release(false);
    envelopes[1].release(force);
    envelopes[2].release(force);
    modLfos[0].release();
    modLfos[1].release();
}

// Resolves the four controller routes of the matrix to a target and a curve. The choice is fixed
// at note start, while applyRoute() reads the depth afresh each time. The targets point into this
// voice, so they hold just as long as the object stays where it is.
void DeveroZorozaZ2Voice::setUpRoutes() noexcept
{
    const DeveroZorozaZ2Matrix& m = synth->matrix();
    for (std::size_t r = 0; r < 4; ++r)
    {
        Route& route = routes[r];
        route = Route{};
        const std::int32_t index = m.routes[r].index;
        const bool lfo = index == M::RouteVibrato || index == M::RouteTremolo || index == M::RouteCutoff1Lfo ||
                         index == M::RouteCutoff2Lfo || index >= M::RouteMacro1Lfo;
        // For LFO routes the controller sets how much vibrato is applied; for the others the
        // controller is the modulation itself.
        route.controllerTimesDepth = lfo;
        route.source = lfo ? &src[M::None] : nullptr; // set below: the vibrato LFO's value lives in vibratoValue
        switch (index)
        {
        case M::RouteVolume:
            route.target = &routeVolume;
            route.curve = 1;
            break;
        case M::RoutePan:
            route.target = &routePan;
            route.curve = 9;
            break;
        case M::RouteVibrato:
            route.target = &routePitch;
            route.curve = 4;
            break;
        case M::RouteTremolo:
            route.target = &routeVolume;
            route.curve = 1;
            break;
        case M::RouteCutoff1:
        case M::RouteCutoff1Lfo:
            route.target = &routeCutoff[0];
            route.curve = 5;
            break;
        case M::RouteCutoff2:
        case M::RouteCutoff2Lfo:
            route.target = &routeCutoff[1];
            route.curve = 5;
            break;
        default:
            if (index >= M::RouteMacro1 && index < M::NumRoutes)
            {
                // Macro routes come in runs of four, so the remainder picks the macro: an index
                // six past RouteMacro1 gives 6 % 4 = 2, which is src[3], the third macro.
                route.target = &src[static_cast<std::size_t>(1 + (index - M::RouteMacro1) % 4)];
                route.curve = 6;
            }
            break;
        }
    }
}

// Modulates a route's target in place, so the target must have been reset in the same tick.
// Disabled routes and routes without a target change nothing.
void DeveroZorozaZ2Voice::applyRoute(std::int32_t which, bool enabled, float controller) noexcept
{
    const Route& route = routes[static_cast<std::size_t>(which)];
    if (!enabled || route.target == nullptr)
        return;
    const float depth = synth->matrix().routes[static_cast<std::size_t>(which)].depth;
    // Here the product of controller and depth is the amount and the faded vibrato is the source,
    // so a controller at 0 gives an amount of 0.
    if (route.controllerTimesDepth)
        *route.target =
            M::modulationCurve(*route.target, controller * depth, vibrato.value * vibrato.fadeLevel, route.curve);
    else
        *route.target = M::modulationCurve(*route.target, depth, controller, route.curve);
}

// Caches which matrix slots are in use and the highest of them, which spares applySlots() a scan
// of the full matrix in each tick.
void DeveroZorozaZ2Voice::computeActiveSlots() noexcept
{
    const DeveroZorozaZ2Matrix& m = synth->matrix();
    // With no active slot this stays -1 and the loop in applySlots() does not run.
    lastActive = -1;
    for (std::int32_t s = 0; s < M::numSlots; ++s)
    {
        active[static_cast<std::size_t>(s)] = m.isActive(s);
        if (active[static_cast<std::size_t>(s)])
            lastActive = s;
    }
    seenChanges = m.changeCount();
}

// The clamp keeps a menu index within the 18 control sources.
float DeveroZorozaZ2Voice::controlSourceValue(std::int32_t n) const noexcept
{
    return src[static_cast<std::size_t>(controlSources[std::clamp(n, 0, 17)])];
}

// Adds the matrix's modulation to dst. Slots run in index order and work in place, so slots that
// share a destination build on each other's result.
void DeveroZorozaZ2Voice::applySlots(bool noteStartPass) noexcept
{
    const DeveroZorozaZ2Matrix& m = synth->matrix();
    for (std::int32_t s = 0; s <= lastActive; ++s)
    {
        if (!active[static_cast<std::size_t>(s)])
            continue;
        const DeveroZorozaZ2Matrix::Slot& slot = m.slot(s);
        float depth = slot.depth;
        if (noteStartPass)
        {
            // At note start nothing but the macros has a usable value, and nothing but times
            // consumed by start() matters. Slots with other sources or destinations wait for the
            // first control tick.
            const bool timeTarget = slot.destination == M::UnisonDelay || slot.destination == M::Env1Att ||
                                    slot.destination == M::Env2Att || slot.destination == M::Env3Att;
            if (slot.source < 1 || slot.source > 4 || !timeTarget)
                continue;
        }
        else if (slot.controlSource != 0)
            depth = VoiceDspUtilities::applyModulationDepth(slot.controlMode, depth, slot.controlAmount,
                                                            controlSourceValue(slot.controlSource));
        float& d = dst[static_cast<std::size_t>(slot.destination)];
        d = M::modulationCurve(d, depth, src[static_cast<std::size_t>(slot.source)], slot.curve);
    }
}

// Aims the smoothed gains at their current settings. The values themselves advance by one step per
// sample in render().
void DeveroZorozaZ2Voice::updateLanes(float factor, bool snap) noexcept
{
    const P::Settings& s = synth->settings();
    // The order is the lane order: the first seven match the signals mixed in render(), and the
    // rest match the Lane constants used there.
    const float targets[NumLanes] = {s.sourceGain[0], s.sourceGain[1], s.sourceGain[2], s.sourceGain[3],
                                     s.sourceGain[4], s.sourceGain[5], s.feedbackGain,  s.postLevel,
                                     s.filterOut[0],  s.filterOut[1],  s.masterGain,    s.filterPost[0],
                                     s.filterPost[1]};
    for (std::size_t l = 0; l < NumLanes; ++l)
    {
        Lane& lane = lanes[l];
        // Recomputed from the present value at each call. With value 0.5, target 1 and factor 0.01
        // the step is 0.005, and it shrinks as the gap closes.
        lane.step = (targets[l] - lane.value) * factor;
        // Tiny steps land on the target, which ends the approach instead of leaving it to creep.
        if (snap || std::fabs(lane.step) < 1e-6f)
        {
            lane.value = targets[l];
            lane.step = 0.0f;
        }
    }
}

// Loads filter 1's states with the click amount c, so the note opens with a transient. For the
// ladders this also replaces the four states left by the voice's previous note: c = 0 sets them to
// 0. The bell has no case here.
void DeveroZorozaZ2Voice::primeFilters(float c) noexcept
{
    if (mode1 <= 7)
    {
        static constexpr float shape[4] = {0.7424f, 0.3672f, 0.00248f, -0.18924f};
        for (ModernAnalogFilter& f : ladders)
            for (std::size_t i = 0; i < 4; ++i)
                f.state[i] = 2.0f * c * shape[i];
    }
    else if (mode1 <= 9)
        for (Korg35FilterPair& f : sallen1)
            f.setState(c);
    else if (mode1 == 10)
    {
        svfBand.fill(c);
        svfLow.fill(c);
    }
    else if (mode1 == 11)
        for (Comb& cb : comb)
            cb.dc = c;
    else if (mode1 == 12)
        for (DeveroZorozaZ2PhaserFilter& ph : phasers)
            ph.dcState = c;
}

// Computes both cutoffs and sets the coefficients of the selected filters. It needs the pitches,
// envelopes and destinations of the current tick.
void DeveroZorozaZ2Voice::filterCoefficients() noexcept
{
    const P::Settings& s = synth->settings();
    const float rate = synth->internalRate();
    const float mainPitch = glides[0].current;
    for (std::size_t k = 0; k < 2; ++k)
    {
        const float x = dst[k == 0 ? M::Filt1Env : M::Filt2Env];
        // At x = 1 this is 7.6009, the full range of the cutoff control; at x = 0.5 it is 3.80045
        // * 0.5625 = 2.138, about three octaves.
        float envAmount = 3.80045f * (x * x * x * x + x);
        if (s.filterEnvInvert[k])
            envAmount = -envAmount;
        const float env = src[M::Env1 + static_cast<std::size_t>(envelopeSelect[k])];
        const float target = s.cutoff[k];
        // The first tick takes the setting directly, so a note does not begin with a sweep from
        // the previous cutoff.
        if (firstTick)
            cutoffKnob[k] = target;
        else
        {
            const float d = target - cutoffKnob[k];
            // Smoothing whose speed depends on the distance. At a rate of 48000 a gap of 1 closes
            // by about 0.67 in one tick, a gap of 0.1 by 0.67 percent, so large moves are quick
            // and small ones are smooth.
            cutoffKnob[k] += d * (d * d * d * d + 0.01f) * 0.990099f * 32000.0f / rate;
        }
        // The sum is the logarithm of the cutoff in Hz: control 0 gives exp(2.9957) = 20 Hz and
        // 0.5 gives about 894 Hz. At full velocity the velocity term is 0.
        const float lnCutoff = s.keyTrack[k] * mainPitch + envAmount * env + (velocity - 1.0f) * s.velocityAmount[k] +
                               7.6009f * cutoffKnob[k] + 2.9957323f + dst[k == 0 ? M::Cutoff1 : M::Cutoff2] +
                               dst[M::Cutoff] + routeCutoff[k];
        // Held just below half the sample rate, which the filter designs need; at 48000 the limit
        // is 23520 Hz.
        const float f = std::min(0.49f, std::exp(lnCutoff) / rate);
        lnCutoffs[k] = lnCutoff;
        cutoffFraction[k] = f;
        const float r = k == 0 ? dst[M::Reso1] : dst[M::Reso2];
        if (k == 0)
        {
            if (mode1 <= 7)
                for (ModernAnalogFilter& l : ladders)
                    l.setCutoff(f, r);
            else if (mode1 <= 9)
                for (Korg35FilterPair& p : sallen1)
                    p.setCutoffResonance(f, r);
            else if (mode1 == 10)
            {
                svf.design(f, r);
                svf.mode = dst[M::SvfMode];
                svf.bpx = dst[M::SvfBpx];
            }
            else if (mode1 == 11)
                for (Comb& cb : comb)
                {
                    // The comb's delay is one period of the cutoff, so f = 0.01 gives 100 samples.
                    // The cap limits how far back the line is read.
                    cb.delay = std::min(3999.0f, 1.0f / f);
                    // Keeps the loop gain below 1 at full resonance.
                    cb.feedback = 0.97f * r;
                    cb.dcCoefficient = Q7Effect::onePoleCoefficient(20.0f / rate);
                }
            else if (mode1 == 12)
            {
                // Turns the cutoff back into a control position. The coefficient then runs from
                // about 0.987 at y = 0 to -0.309 at y = 1 for a rate of 48000.
                const float y = std::clamp((lnCutoff - 2.9957323f) / 7.6009f, 0.0f, 1.0f);
                const float coefficient = 1.0f - twoPi * 100.0f * std::exp(4.605f * y) / rate;
                for (DeveroZorozaZ2PhaserFilter& ph : phasers)
                {
                    ph.coefficient = coefficient;
                    ph.feedbackAmount = 0.97f * r;
                    ph.dcCoefficient = Q7Effect::onePoleCoefficient(20.0f / rate);
                }
            }
            else
            {
                // The boost grows with the square of the resonance, and at r = 0 the gain is 1.
                // Inversion uses the reciprocal, so boost and cut mirror each other.
                const float gain = 1.0f + s.bellGain * r * r;
                bellGain = s.bellInverted ? 1.0f / gain : gain;
                // The section takes the square root of the gain it gives at its centre.
                bell.setPeak(firstTick, f * rate, std::sqrt(bellGain), s.bellQ, 1.0f, rate);
            }
        }
        else if (mode2 <= 9)
            for (AnalogLadderFilter& l : hybrid)
            {
                l.setCutoff(f * f * f);
                l.setResonance(r);
                l.setDrive(s.filter2Drive);
                l.updateCoefficients();
            }
        else
        {
            for (Korg35FilterPair& p : sallen2)
                p.setCutoffResonance(f, r);
            const float h = s.filter2DistortionConstant;
            const float g = s.filter2DriveScaled;
            // The first three values form a quadratic that meets the straight line at 1 - h with
            // slope 1 and flattens out at 1 + h with value 1. h must not be 0, because it is a
            // divisor.
            distortion = {-0.25f / h, (1.0f / h + 1.0f) * 0.5f,   (2.0f - h - 1.0f / h) * 0.25f,
                          g,          g < 1.0f ? 1.0f / g : 1.0f, 1.0f,
                          h};
        }
    }
    // The control spans 20 Hz to 1000 Hz.
    feedbackHighpass.setHighpass(firstTick, 20.0f + 980.0f * dst[M::FiltFdbkHP], rate);
}

// Adds a clipped, lowpassed copy of the signal to the dry one. post selects the version behind the
// filters, which has less input gain and ignores the dry blend value.
float DeveroZorozaZ2Voice::drive(float x, std::int32_t channel, bool post) noexcept
{
    float& e = emphasis[static_cast<std::size_t>(channel)];
    const float asym = driveValues[1];
    // One-pole lowpass ahead of the clipper, so high frequencies drive it less. Its state is kept
    // per channel.
    e += ((post ? 0.5f : 1.6f) * x - e) * emphasisCoefficient;
    // The squared term makes the two polarities differ: with no asymmetry and a drive gain of 1, e
    // = 0.1 gives 0.2 while e = -0.1 gives 0.
    const float z = ((e * e + asym * e) * 10.0f + e) * driveValues[0];
    const float y = clippers[static_cast<std::size_t>(channel)].clip(z);
    return post ? x + (y - asym * e) : x + driveValues[2] * (y - asym * e);
}

// Runs one channel through the filter chosen at note start. The last return covers mode 12; higher
// modes must not get here, and render() sends them to the bell's stereo call.
float DeveroZorozaZ2Voice::filter1(float x, std::int32_t channel) noexcept
{
    const auto c = static_cast<std::size_t>(channel);
    const P::Settings& s = synth->settings();
    if (mode1 <= 7)
        return ladders[c].process(s.analogA * x) * s.analogB;
    if (mode1 <= 9)
        return sallen1[c].process(x).slots[sallenOutput1];
    if (mode1 == 10)
        return svf.process(x, svfBand[c], svfLow[c]);
    if (mode1 == 11)
        return comb[c].process(x);
    return phasers[c].process(x);
}

// Runs filter 2 for both channels. The hybrid ladders process left and right together in
// ladderLanes, which must hold their current states; the other modes go channel by channel through
// the knee clipper.
void DeveroZorozaZ2Voice::filter2(AnalogLadderFilterPair& ladderLanes, float xL, float xR, float& yL,
                                  float& yR) noexcept
{
    if (mode2 <= 9)
    {
        using Pair = AnalogLadderFilterPair::Pair;
        // The gain of 2 before and 0.5 after cancel for small signals and push the ladder further
        // into its nonlinear range.
        const Pair y = ladderLanes.process(Pair(2.0f) * Pair(xL, xR)) * Pair(0.5f);
        y.store(yL, yR);
        return;
    }
    const float sL = sallen2[0].process(xL).slots[sallenOutput2];
    const float sR = sallen2[1].process(xR).slots[sallenOutput2];
    yL = VoiceDspUtilities::kneeClip2x(distortion, distortionPrevious[0], sL);
    yR = VoiceDspUtilities::kneeClip2x(distortion, distortionPrevious[1], sR);
}

// Runs one modulation step. Sources come first, then the base values, then routes and slots, then
// whatever is derived from the result.
void DeveroZorozaZ2Voice::controlTick() noexcept
{
    DeveroZorozaZ2& o = *synth;
    const P::Settings& s = o.settings();
    const float rate = o.internalRate();
    const DeveroZorozaZ2Matrix& m = o.matrix();

    // The due flag stays set until render() ends its block, so a display update is not lost when
    // the tick falls in mid-block.
    if (--displayCountdown <= 0)
    {
        displayCountdown = displayReload;
        displayDue = displayDue || o.displayed == this;
    }
    tickEnvelopes(s);
    smoothControls(o, s);
    // Slope envelope; times in milliseconds, stepped once per tick.
    tickSlope(s, 1000.0f * controlPeriod / rate);
    readPlayingSources(o);
    tickModulators(o);
    // Resetting the bases in each tick is what keeps the in-place modulation below from piling up.
    // The macros are reset here too, so routes that change a macro have to run before the slots
    // that read it.
    setDestinationBases(s);
    // The controller routes and the matrix's slots add their modulation.
    applyRoute(0, m.routes[0].on, o.smoothed.wheel);
    applyRoute(1, m.routes[1].on, o.smoothed.pressure);
    applyRoute(2, m.routes[2].on && expressionActive[0], expressionSmoothed[0]);
    applyRoute(3, m.routes[3].on && expressionActive[1], expressionSmoothed[1]);
    // Rebuilds the slot cache when the matrix has been edited while the note sounds.
    if (m.changeCount() != seenChanges)
        computeActiveSlots();
    applySlots(false);

    updatePitches(o, s, rate);
    updateAmplitudeAndMix();
    updateOscillators(s);

    if (firstTick)
        primeFilters(dst[M::Filt1Click]);
    filterCoefficients();
    // On the first tick the gains jump to their targets, so a note does not fade in from the
    // levels of an earlier one.
    updateLanes(o.laneFactor(), firstTick);
    if (firstTick)
    {
        // Needs the modulated times, which exist only after the matrix has run.
        setEnvelopeTimes(o);
        firstTick = false;
    }
}

void DeveroZorozaZ2Voice::tickEnvelopes(const P::Settings& s) noexcept
{
    for (std::size_t k = 0; k < 3; ++k)
        src[M::Env1 + k] = envelopes[k].tick();

    // The spike envelope measures time in milliseconds in mode 0, in cycles of oscillator 1 in
    // mode 1, and otherwise in cycles of oscillator 2.
    const float elapsed = s.spikeMode == 0 ? spikeMs : periods[static_cast<std::size_t>(s.spikeMode == 1 ? 0 : 1)];
    // Falls in a straight line from 1 and stays at 0: with a time of 4, an elapsed 1 gives 0.75.
    // The lower bound on the time avoids a division by zero.
    src[M::SpikeEnv] = std::max(0.0f, 1.0f - elapsed / std::max(s.spikeTime, 1e-6f));
}

// Moves controls toward their settings once per tick, so that edits during a note do not step
// audibly.
void DeveroZorozaZ2Voice::smoothControls(const DeveroZorozaZ2& o, const P::Settings& s) noexcept
{
    const auto smooth = [this](float& value, float t) { value += (t - value) * c10; };
    smooth(reso[0], s.resonance[0]);
    smooth(reso[1], s.resonance[1]);
    smooth(svfMode, s.svfMode);
    smooth(svfBpx, s.svfBandpassMix);
    const float panTargets[9] = {s.pan1,    s.subPan1,     s.ringPan,    s.noisePan,  s.pan2,
                                 s.subPan2, s.feedbackPan, s.filter1Pan, s.filter2Pan};
    for (std::size_t i = 0; i < 9; ++i)
        smooth(pans[i], panTargets[i]);
    for (std::size_t i = 0; i < 4; ++i)
        smooth(macros[i], s.macros[i]);
    smooth(driveValues[0], s.driveGain);
    smooth(driveValues[1], s.driveAsymmetry);
    smooth(driveValues[2], s.driveDryBlend);
    smooth(pressure, o.polyPressure[static_cast<std::size_t>(key & 0x7F)]);
    smooth(expressionSmoothed[0], expression[0]);
    smooth(expressionSmoothed[1], expression[1]);
}

// Stage 0 fades from the initial level to 0, stage 1 bends away from 0, and stage 2, entered by
// release(), bends away from the level reached. phase counts elapsed time in units of the stage's
// own time.
void DeveroZorozaZ2Voice::tickSlope(const P::Settings& s, float tickMs) noexcept
{
    if (slope.stage == 0)
    {
        slope.phase += tickMs / s.slopeAttackMs;
        slope.value = (1.0f - std::min(slope.phase, 1.0f)) * s.slopeInitLevel;
        if (slope.phase >= 1.0f)
        {
            slope.stage = 1;
            slope.phase = 0.0f;
        }
    }
    else if (slope.stage == 1)
    {
        // Slope times from 30000 ms count as flat and hold 0.
        if (s.slope1Ms >= 30000.0f)
            slope.value = 0.0f;
        else
        {
            // Exponential bend that starts at 0, so it joins the end of stage 0. After one slope
            // time it is 0.129, and it passes 1 after about 2.66.
            const float v = 0.075f * (std::exp(slope.phase) - 1.0f);
            slope.value = s.slope1Falling ? -v : v;
            // Stopping the phase near 20 keeps exp() finite on very long notes.
            if (std::fabs(slope.phase) < 20.0f)
                slope.phase += tickMs / s.slope1Ms;
        }
    }
    else if (s.slope2Ms < 10000.0f)
    {
        const float v = 0.075f * (std::exp(slope.phase) - 1.0f);
        // For release times of 10000 ms or more this branch is skipped and the level from the
        // moment of release is held.
        slope.value = s.slope2Falling ? slope.start - v : slope.start + v;
        if (std::fabs(slope.phase) < 20.0f)
            slope.phase += tickMs / s.slope2Ms;
    }
    src[M::SlopeEnv] = slope.value;
}

// Copies note and controller values into src. The controllers were smoothed by the owner; the two
// sequencer controls are smoothed here per voice.
void DeveroZorozaZ2Voice::readPlayingSources(const DeveroZorozaZ2& o) noexcept
{
    src[M::Velo] = velocity;
    src[M::Gate] = state == 4 ? 1.0f : 0.0f;
    src[M::NoteAlt] = noteAlt;
    src[M::Wheel] = o.smoothed.wheel;
    src[M::AT] = o.smoothed.pressure;
    src[M::Expr] = o.smoothed.expression;
    src[M::PolyPres] = pressure;
    src[M::SoftPed] = o.smoothed.soft;
    src[M::PitchBend] = o.smoothed.bend;
    src[M::PitchBendAbs] = std::fabs(o.smoothed.bend);
    src[M::CC65] = o.cc65;
    for (std::size_t i = 0; i < 2; ++i)
    {
        seqControl[i] += (o.seqControlTarget[i] - seqControl[i]) * o.seqCoefficient[i];
        src[M::SeqCtrl1 + i] = seqControl[i];
    }
    src[M::SeqNote] = o.seqNote;
    src[M::SeqVel] = o.seqVelocity;
    src[M::SeqGate] = o.seqGate;
}

// Advances the LFOs and random modulators. Their rates use the modulation set in the previous
// tick, because updatePitches() runs later.
void DeveroZorozaZ2Voice::tickModulators(DeveroZorozaZ2& o) noexcept
{
    const auto tempoBpm = static_cast<float>(o.tempo);
    for (std::size_t l = 0; l < 2; ++l)
    {
        src[M::ModLFO1 + l] = modLfos[l].next(tempoBpm);
        src[M::LFO1 + l] = lfos[l].next(0.0f, tempoBpm);
        // Global random values come from a buffer for the current block, read at the sample where
        // the tick falls and clamped to its last entry.
        const std::size_t i = static_cast<std::size_t>(std::min(tickIndex, o.blockLength() - 1));
        // The position is summed in double and narrowed last, which loses less precision late in a
        // song.
        const auto t = static_cast<float>(o.songPosition + static_cast<double>(tickIndex) * o.beatsPerInternalSample());
        src[M::Random1 + l] = globalRandom[l] ? o.randomBuffers[l][i] : randoms[l].next(t, tempoBpm);
    }
    vibrato.next(0.0f, tempoBpm);
}

// Writes the unmodulated value of each destination: 1 where modulation scales, 0 where it adds,
// 0.5 for pan, and the setting or its smoothed copy for controls.
void DeveroZorozaZ2Voice::setDestinationBases(const P::Settings& s) noexcept
{
    // Velocity enters here as the base of Amp, so slots on Amp act on top of it.
    dst[M::Amp] = velocityAmp;
    dst[M::Pan] = 0.5f;
    dst[M::Pitch] = dst[M::Osc1Pitch] = dst[M::Osc2Pitch] = 1.0f;
    // Relies on the mix destinations from Osc1Mix to FiltFdbkMix being consecutive.
    for (std::int32_t d = M::Osc1Mix; d <= M::FiltFdbkMix; ++d)
        dst[static_cast<std::size_t>(d)] = 1.0f;
    dst[M::Filt1Mix] = dst[M::Filt2Mix] = dst[M::PostMix] = 1.0f;
    routePitch = routeVolume = 1.0f;
    routePan = 0.5f;
    routeCutoff.fill(0.0f);
    dst[M::Cutoff] = dst[M::Cutoff1] = dst[M::Cutoff2] = 0.0f;
    for (std::int32_t d = M::LFO1Rate; d <= M::Rand2Rate; ++d)
        dst[static_cast<std::size_t>(d)] = 0.0f;
    dst[M::UnisonDetune] = s.unisonDetune;
    dst[M::UnisonSpread] = s.unisonSpread;
    dst[M::UnisonDelay] = s.unisonDelay;
    dst[M::Filt1Env] = s.filterEnv[0];
    dst[M::Filt2Env] = s.filterEnv[1];
    dst[M::Filt1Click] = s.initClick;
    dst[M::O2FM] = s.fm2;
    dst[M::FiltFdbkHP] = s.feedbackHighpass;
    for (std::size_t p = 0; p < 6; ++p)
    {
        dst[M::Osc1P1 + p] = s.oscillatorParameters[0][p];
        dst[M::Osc2P1 + p] = s.oscillatorParameters[1][p];
    }
    for (std::size_t k = 0; k < 3; ++k)
    {
        dst[M::Env1Att + 3 * k] = s.envAttack[k];
        dst[M::Env1Dec + 3 * k] = s.envDecay[k];
        dst[M::Env1Rel + 3 * k] = s.envRelease[k];
    }
    dst[M::Env1Del] = s.env1Delay;
    dst[M::Env3Del] = s.env3Delay;
    dst[M::Reso1] = reso[0];
    dst[M::Reso2] = reso[1];
    dst[M::SvfMode] = svfMode;
    dst[M::SvfBpx] = svfBpx;
    for (std::size_t i = 0; i < 9; ++i)
        dst[static_cast<std::size_t>(panDestinations[i])] = pans[i];
    for (std::size_t i = 0; i < 4; ++i)
        src[1 + i] = macros[i];
}

void DeveroZorozaZ2Voice::updatePitches(DeveroZorozaZ2& o, const P::Settings& s, float rate) noexcept
{
    // Evaluates the three glides at the same progress, so they arrive together even though their
    // distances differ.
    for (Glide& g : glides)
        g.current = VoiceDspUtilities::transitionCurve(glideProgress, g.start, g.end, glideDuration, glideCurve, false);
    // Progress is in seconds, the unit of glideDuration.
    glideProgress += controlPeriod / rate;

    detune[0] = detune1[unisonIndex] * semitone;
    detune[1] = detune2[unisonIndex] * semitone;
    // Offsets add up in the logarithmic domain, and one exp() turns them into a frequency relative
    // to half the sample rate.
    for (std::size_t k = 0; k < 2; ++k)
        oscillatorPitch[k] = std::exp(detune[k] * dst[M::UnisonDetune] + s.pitchTrack[k] * o.bendOffset +
                                      glides[k + 1].current + noteBend + o.lnBase);

    modLfos[0].setSpeedModulation(dst[M::ModLFO1Rate]);
    modLfos[1].setSpeedModulation(dst[M::ModLFO2Rate]);
    lfos[0].setRateModulation(dst[M::LFO1Rate]);
    lfos[1].setRateModulation(dst[M::LFO2Rate]);
    // A voice on the instrument-wide random modulator modulates that one's rate.
    for (std::size_t l = 0; l < 2; ++l)
        (globalRandom[l] ? o.randoms[l] : randoms[l]).setRateModulation(dst[M::Rand1Rate + l]);
}

// Derives the voice's left and right amplitude and the gains of the nine mixer sources.
void DeveroZorozaZ2Voice::updateAmplitudeAndMix() noexcept
{
    // Route pan and matrix pan both rest at 0.5, so 1 + 1 - 2 leaves the centre. A matrix pan of
    // 0.75 gives q = 0.5 and p = 0.75.
    const float q =
        std::clamp(2.0f * dst[M::UnisonSpread] * spreadTable[unisonIndex] + 2.0f * routePan + 2.0f * dst[M::Pan] - 2.0f,
                   -1.0f, 1.0f);
    const float p = (q + 1.0f) * 0.5f;
    // Balances the loudness across the pan range: at the centre each side gets 0.5, and at an edge
    // one side gets 0.707, so the summed power is 0.5 in both cases.
    amp = (1.0f - 0.585786f * std::fabs(p - 0.5f)) * src[M::Env1 + 1] * dst[M::Amp] * routeVolume;
    const float rightTarget = p * amp;
    const float leftTarget = amp - rightTarget;
    if (firstTick)
    {
        ampLeft = leftTarget;
        ampRight = rightTarget;
        ampLeftStep = ampRightStep = 0.0f;
    }
    else
    {
        // Spread over one control period, so the ramp arrives as the next tick sets a new target.
        ampLeftStep = (leftTarget - ampLeft) / controlPeriod;
        ampRightStep = (rightTarget - ampRight) / controlPeriod;
    }

    for (std::size_t i = 0; i < 9; ++i)
    {
        float l = 1.0f, r = 1.0f;
        panGains(dst[static_cast<std::size_t>(panDestinations[i])], l, r);
        const float g = dst[static_cast<std::size_t>(mixDestinations[i])];
        mixGains[i] = {l * g, r * g};
    }
}

// Hands the modulated parameters to the oscillators. Oscillator 1 gets no FM, sync or ring
// settings, because it is the source that drives oscillator 2.
void DeveroZorozaZ2Voice::updateOscillators(const P::Settings& s) noexcept
{
    ModernAnalogOscillator& o1 = oscillators[0];
    ModernAnalogOscillator& o2 = oscillators[1];
    o1.setFm(0.0f, 0.0f);
    o1.setSubLowpass(s.subLowpassHz[0]);
    o2.setSoftSync(s.softSync2);
    o2.setFm(dst[M::O2FM], s.fm2Offset);
    o2.setSubLowpass(s.subLowpassHz[1]);
    o2.setRingLowpass(s.ringLowpassHz);
    for (std::size_t k = 0; k < 2; ++k)
    {
        // The six parameters of each oscillator sit in consecutive destinations, in the order of
        // the calls below.
        const std::size_t first = k == 0 ? M::Osc1P1 : M::Osc2P1;
        ModernAnalogOscillator& osc = oscillators[k];
        osc.setShapeAmount(dst[first]);
        osc.setPhaseWarp(dst[first + 1]);
        osc.setPartialRatio(dst[first + 2]);
        osc.setPartialLevel(dst[first + 3]);
        osc.setClip(dst[first + 4]);
        osc.setCrush(dst[first + 5]);
    }
}

// Writes this note's modulated times into the owner's shared envelope parameters. It runs on the
// first tick alone, so the most recently started note determines them.
void DeveroZorozaZ2Voice::setEnvelopeTimes(DeveroZorozaZ2& o) noexcept
{
    for (std::size_t k = 0; k < 3; ++k)
    {
        EnvelopeParams& e = o.envelopeParams[k];
        e.setParameter(EnvelopeParams::Attack, dst[M::Env1Att + 3 * k]);
        e.setParameter(EnvelopeParams::Decay, dst[M::Env1Dec + 3 * k]);
        e.setParameter(EnvelopeParams::Release, dst[M::Env1Rel + 3 * k]);
    }
    o.envelopeParams[0].setParameter(EnvelopeParams::Delay, dst[M::Env1Del]);
    o.envelopeParams[2].setParameter(EnvelopeParams::Delay, dst[M::Env3Del]);
}

// Sends the display how far modulation has moved each control from its knob position, in knob
// units. An unmodulated control therefore comes out near 0.
void DeveroZorozaZ2Voice::publishDisplay() noexcept
{
    DeveroZorozaZ2& o = *synth;
    const P::Settings& s = o.settings();
    std::array<float, DeveroZorozaZ2::numDisplayValues> v{};
    const auto knob = [&o](std::int32_t index) { return o.getParameter(index); };
    const auto d = [this](std::int32_t index) { return dst[static_cast<std::size_t>(index)]; };
    // Display keys are numbered from FirstDisplayKey, so subtracting it gives the array index.
    const auto at = [&v](std::int32_t key) -> float& {
        return v[static_cast<std::size_t>(key - static_cast<std::int32_t>(DeveroZorozaZ2::FirstDisplayKey))];
    };
    // Inverts the square law between knob and gain; negative products are cut to 0 before the
    // root.
    const auto root = [](float x) { return std::sqrt(std::max(0.0f, x)); };

    for (std::int32_t m = 0; m < 4; ++m)
        at(1106 + m) = (src[static_cast<std::size_t>(1 + m)] - s.macros[static_cast<std::size_t>(m)]) * 0.5f;
    // The cast relies on the Filter1Cutoff parameter having this type. The same scale converts
    // both filters' cutoffs.
    const auto* cutoffType = static_cast<const kxParameterTypeExp*>(P::staticTable()[P::Filter1Cutoff].type);
    for (std::int32_t k = 0; k < 2; ++k)
    {
        const float hz = std::exp(lnCutoffs[static_cast<std::size_t>(k)]);
        at(1110 + k) = std::clamp(cutoffType->valueToNormalised(hz), 0.0f, 1.0f) -
                       knob(k == 0 ? P::Filter1Cutoff : P::Filter2Cutoff);
    }
    for (std::int32_t p = 0; p < 6; ++p)
    {
        at(1112 + p) = d(M::Osc1P1 + p) - knob(P::O1_P1 + p);
        at(1118 + p) = d(M::Osc2P1 + p) - knob(P::O2_P1 + p);
    }
    static constexpr std::int32_t levels[6] = {P::Level1, P::Sub1, P::RingMod, P::Noise, P::Level2, P::Sub2};
    static constexpr std::int32_t levelMixes[6] = {M::Osc1Mix,  M::Sub1Mix, M::RingMix,
                                                   M::NoiseMix, M::Osc2Mix, M::Sub2Mix};
    for (std::int32_t i = 0; i < 6; ++i)
        at(1124 + i) = root(d(levelMixes[i]) * s.sourceGain[static_cast<std::size_t>(i)]) - knob(levels[i]);
    // The divisor is the gain at full knob: a gain of 4 gives sqrt(4 / 16) = 0.5.
    at(1130) = root(d(M::FiltFdbkMix) * s.feedbackGain / 16.0f) - knob(P::FiltFdbk);
    at(1131) = root(d(M::PostMix) * s.postLevel) - knob(P::PostLevel);
    static constexpr std::int32_t pans[7] = {P::Pan1, P::SubPan1, P::RingPan,    P::NoisePan,
                                             P::Pan2, P::SubPan2, P::FiltFdbkPan};
    for (std::int32_t i = 0; i < 7; ++i)
        at(1132 + i) = d(M::Osc1Pan + i) - knob(pans[i]);
    at(1139) = d(M::UnisonDetune) - knob(P::UnisonDetune);
    at(1140) = d(M::UnisonDelay) - knob(P::UnisonDelay);
    at(1141) = d(M::UnisonSpread) - knob(P::UnisonSpread);
    at(1142) = d(M::Reso1) - knob(P::Filter1Reso);
    at(1143) = d(M::Reso2) - knob(P::Filter2Reso);
    at(1144) = d(M::Filt1Env) - knob(P::Filter1Env);
    at(1145) = d(M::Filt2Env) - knob(P::Filter2Env);
    at(1146) = d(M::SvfMode) - knob(P::Filter1SVFMode);
    at(1147) = d(M::SvfBpx) - knob(P::Filter1SVFBPX);
    at(1148) = d(M::Filt1Click) - knob(P::Filter1InitClick);
    at(1149) = root(d(M::Filt1Mix) * s.filterPost[0] / 2.0f) - knob(P::Filter1Post);
    at(1150) = root(d(M::Filt2Mix) * s.filterPost[1] / 2.0f) - knob(P::Filter2Post);
    at(1151) = d(M::Filt1Pan) - knob(P::Filter1Pan);
    at(1152) = d(M::Filt2Pan) - knob(P::Filter2Pan);
    at(1153) = knob(P::FM2) - d(M::O2FM);
    at(1154) = d(M::FiltFdbkHP) - knob(P::FiltFdbkHP);
    // Rate modulation scaled toward the knob's free range.
    static constexpr std::int32_t rates[6] = {P::LFO1Rate,     P::LFO2Rate,      P::modRow(0, 2),
                                              P::modRow(1, 2), P::randRow(0, 2), P::randRow(1, 2)};
    for (std::int32_t i = 0; i < 6; ++i)
    {
        const float m = d(M::LFO1Rate + i);
        const float k = knob(rates[i]);
        // Scales by the travel left in that direction, so the display stays on the knob. At k =
        // 0.75 a modulation of 0.5 shows as 0.125 and one of -0.5 as -0.375.
        at(1155 + i) = m > 0.0f ? (1.0f - k) * m : k * m;
    }
    for (std::int32_t e = 0; e < 3; ++e)
    {
        at(1161 + e) = d(M::Env1Att + 3 * e) - knob(P::envelopeRow(e, 1));
        at(1164 + e) = d(M::Env1Dec + 3 * e) - knob(P::envelopeRow(e, 3));
        at(1167 + e) = d(M::Env1Rel + 3 * e) - knob(P::envelopeRow(e, 6));
    }
    at(1170) = d(M::Env1Del) - knob(P::envelopeRow(0, 0));
    at(1171) = d(M::Env3Del) - knob(P::envelopeRow(2, 0));
    // The amplitude's modulation factor: the Amp destination over its base, times the route volume.
    const float ampFactor = (velocityAmp > 0.0f ? d(M::Amp) / velocityAmp : 1.0f) * routeVolume;
    at(1172) = root(ampFactor * s.masterGain / 1.5f) - knob(P::MasterVol);
    for (std::int32_t k = 0; k < 2; ++k)
    {
        // Pitch factors multiply, so the logarithm taken below turns their product into semitones;
        // its lower bound keeps a factor of 0 from giving minus infinity.
        const float factor = routePitch * d(M::Pitch) * d(k == 0 ? M::Osc1Pitch : M::Osc2Pitch);
        const float tune = knob(k == 0 ? P::Tune1 : P::Tune2);
        const float semis = std::log(std::max(factor, 1e-9f)) / semitone;
        // The tune knob spans 48 semitones, so an octave up moves the mark by 0.25 unless it
        // reaches the end.
        at(1173 + k) = std::clamp(semis / 48.0f + tune, 0.0f, 1.0f) - tune;
    }
    o.publishDisplay(v, modLfos[0].currentStep(), modLfos[1].currentStep());
}

// Adds n samples of this voice to left and right without clearing them, and returns false once the
// note has ended.
bool DeveroZorozaZ2Voice::render(float* left, float* right, std::int32_t n) noexcept
{
    DeveroZorozaZ2& o = *synth;
    const P::Settings& s = o.settings();
    const float rate = o.internalRate();
    for (Envelope& e : envelopes)
        e.refresh();
    // Picks up settings changed since the last block without waiting for the next control tick.
    updateLanes(o.laneFactor(), false);
    const float msPerSample = 1000.0f / rate;
    float fmFitted[4] = {}, ringFitted[4] = {};
    const float tunes[2] = {s.tuneRatio[0] * s.fineRatio[0], s.tuneRatio[1] * s.fineRatio[1]};
    // The hybrid ladders' states live in these lanes for the block; the control tick sets
    // the filters' coefficients, so it stores them back first and loads them again after.
    const bool hybridMode = mode2 <= 9;
    AnalogLadderFilterPair ladderLanes;
    if (hybridMode)
        ladderLanes.load(hybrid[0], hybrid[1]);

    for (std::int32_t i = 0; i < n; ++i)
    {
        // The unison delay is silent and leaves countdown alone, so envelopes and modulators begin
        // with the first sounding sample.
        if (delayCount > 0)
        {
            --delayCount;
            outputLeft = outputRight = 0.0f;
            continue;
        }
        if (--countdown <= 0)
        {
            countdown = controlPeriod;
            // tickModulators() uses this to find its place in the owner's random buffers and in
            // the song.
            tickIndex = i;
            if (hybridMode)
                ladderLanes.store(hybrid[0], hybrid[1]);
            controlTick();
            if (hybridMode)
                ladderLanes.load(hybrid[0], hybrid[1]);
        }
        spikeMs += msPerSample;
        for (Lane& lane : lanes)
            lane.value += lane.step;
        ampLeft += ampLeftStep;
        ampRight += ampRightStep;
        const bool displayed = o.displayed == this;

        // Oscillators: 1 is the sync master and hands its blocks to 2.
        const float common = routePitch * dst[M::Pitch] * 0.5f * rate;
        const float f1 = std::clamp(common * dst[M::Osc1Pitch] * tunes[0] * oscillatorPitch[0], 0.0f, 20000.0f);
        std::int32_t sync = -1;
        // -1 means that oscillator 1 did not wrap in this sample; otherwise sync is the sub-sample
        // of the wrap.
        float remainder = 0.0f;
        const float* fmBlock = nullptr;
        const float* ringBlock = nullptr;
        ModernAnalogOscillator::Outputs out1, out2;
        oscillators[0].render(f1, sync, remainder, fmBlock, ringBlock, out1);
        if (displayed)
            o.captureScope(0, out1.main, f1);
        // Counts cycles since the note began, which the spike envelope can use as its clock.
        periods[0] += f1 / rate;
        if (!s.sync2)
            sync = -1;
        // With 4 sub-samples against 2, for example, a wrap at sub-sample 3 becomes 3 * 2 / 4 = 1.
        // The blocks need the same conversion, since oscillator 2 reads them at its own count.
        if (factors[0] != factors[1])
        {
            fitBlocks(factors[0], factors[1], fmBlock, ringBlock, fmFitted, ringFitted);
            fmBlock = fmFitted;
            ringBlock = ringFitted;
            // The wrap's sub-sample, counted in oscillator 2's sub-samples.
            if (sync >= 0)
                sync = sync * factors[1] / factors[0];
        }
        const float f2 = std::clamp(common * dst[M::Osc2Pitch] * tunes[1] * oscillatorPitch[1], 0.0f, 20000.0f);
        oscillators[1].render(f2, sync, remainder, fmBlock, ringBlock, out2);
        if (displayed)
            o.captureScope(1, out2.main, f2);
        periods[1] += f2 / rate;

        const float noiseL = out1.noise;
        const float noiseR = s.noiseStereo ? out2.noise : out1.noise;
        const float o1L = s.wide1 ? out1.left : out1.main;
        const float o1R = s.wide1 ? out1.right : out1.main;
        const float o2L = s.wide2 ? out2.left : out2.main;
        const float o2R = s.wide2 ? out2.right : out2.main;
        const float ringL = out2.ring;
        // Inverting the right side makes the ring signal wide; the two sides cancel when summed to
        // mono.
        const float ringR = s.ringWide ? -out2.ring : out2.ring;

        // Feedback from the previous sample's filter or post-mixer outputs.
        float fbL = feedbackSource == 0 ? slots[3] : (feedbackSource == 1 ? slots[5] : postOut[0]);
        float fbR = feedbackSource == 0 ? slots[4] : (feedbackSource == 1 ? slots[6] : postOut[1]);
        // The feedback values were read before slots and postOut are overwritten below, so the
        // loop contains one sample of delay and can be computed without solving for itself.
        if (feedbackInvert)
        {
            fbL = -fbL;
            fbR = -fbR;
        }
        feedbackHighpass.processStereoSmoothed(fbL, fbR, fbL, fbR);
        // Clipping bounds what re-enters the mixer, even when the feedback gain is above 1.
        feedback[0] = VoiceDspUtilities::kneeClip2x(feedbackClip, feedbackPrevious[0], fbL);
        feedback[1] = VoiceDspUtilities::kneeClip2x(feedbackClip, feedbackPrevious[1], fbR);

        // The order is that of the first seven lanes and mixGains entries; index k ties a signal
        // to its level, pan and modulation.
        const float signalsL[7] = {o1L, out1.sub, ringL, noiseL, o2L, out2.sub, feedback[0]};
        const float signalsR[7] = {o1R, out1.sub, ringR, noiseR, o2R, out2.sub, feedback[1]};
        float mixL = 0.0f, mixR = 0.0f;
        for (std::size_t k = 0; k < 7; ++k)
        {
            mixL += signalsL[k] * lanes[k].value * mixGains[k][0];
            mixR += signalsR[k] * lanes[k].value * mixGains[k][1];
        }
        if (preDrive)
        {
            mixL = drive(mixL, 0, false);
            mixR = drive(mixR, 1, false);
        }
        // Slots 1 and 2 are the mix, 3 to 6 the filter outputs, and 8 to 17 the single sources.
        // Slot 0 is never written after start(), so an input pointing there is silent.
        slots[1] = mixL;
        slots[2] = mixR;
        slots[8] = o1L;
        slots[9] = o1R;
        slots[10] = out1.sub;
        slots[11] = noiseL;
        slots[12] = noiseR;
        slots[13] = ringL;
        slots[14] = ringR;
        slots[15] = o2L;
        slots[16] = o2R;
        slots[17] = out2.sub;

        const float in1L = slots[static_cast<std::size_t>(input1[0])];
        const float in1R = slots[static_cast<std::size_t>(input1[1])];
        float y1L, y1R;
        // The bell handles both channels in one call; the other filters run once per channel with
        // their own state.
        if (mode1 >= 13)
            bell.processStereo(in1L, in1R, y1L, y1R);
        else
        {
            y1L = filter1(in1L, 0);
            y1R = filter1(in1R, 1);
        }
        // Stored before filter 2 runs, so filter 2 can take filter 1's scaled output in series.
        slots[3] = y1L * lanes[LaneOut1].value;
        slots[4] = y1R * lanes[LaneOut1].value;
        float y2L, y2R;
        filter2(ladderLanes, slots[static_cast<std::size_t>(input2[0])], slots[static_cast<std::size_t>(input2[1])],
                y2L, y2R);
        slots[5] = y2L * lanes[LaneOut2].value;
        slots[6] = y2R * lanes[LaneOut2].value;

        float postL, postR;
        // Sends one extra signal past the filters: the ring output, one of the oscillators' sine
        // outputs, or silence.
        if (postSelect == 3)
        {
            postL = ringL;
            postR = ringR;
        }
        else
        {
            postL = postR = postSelect == 1 ? out1.postSine : (postSelect == 2 ? out2.postSine : 0.0f);
        }
        const float postGain = lanes[LanePost].value * dst[M::PostMix];
        // Entries 7 and 8 of mixGains are the pans and mix levels of the two filters.
        float yL = slots[3] * lanes[LaneFilter1Post].value * mixGains[7][0] +
                   slots[5] * lanes[LaneFilter2Post].value * mixGains[8][0] + postL * postGain;
        float yR = slots[4] * lanes[LaneFilter1Post].value * mixGains[7][1] +
                   slots[6] * lanes[LaneFilter2Post].value * mixGains[8][1] + postR * postGain;
        // The drive runs in one of two places per note, either on the mix above or here. Here it
        // precedes the amplitude, so the envelope does not change the amount of distortion.
        if (!preDrive)
        {
            yL = drive(yL, 0, true);
            yR = drive(yR, 1, true);
        }
        // Kept as the feedback source for the next sample, before amplitude and master gain, so
        // feedback does not fade with the envelope.
        postOut = {yL, yR};
        outputLeft = yL * ampLeft * lanes[LaneMaster].value;
        outputRight = yR * ampRight * lanes[LaneMaster].value;
        left[i] += outputLeft;
        right[i] += outputRight;
    }

    if (hybridMode)
        ladderLanes.store(hybrid[0], hybrid[1]);
    // Published after the loop and only if this voice is still the displayed one.
    if (displayDue)
    {
        displayDue = false;
        if (o.displayed == this)
            publishDisplay();
    }
    // With marker 2 the remembered pitch follows the glide, so a following note can start from
    // wherever this one has got to; with marker 1 start() stored the final pitch.
    if (marker == 2 && o.lastAllocated == this)
        o.rememberedPitch = {glides[0].current, glides[1].current, glides[2].current};
    level = static_cast<float>(state) + priority + amp;
    // The second envelope shapes the amplitude, so its end decides when the voice is done.
    return envelopes[1].getStage() < EnvelopeParams::FinishedStage;
}

} // namespace Fenn::Q7M
