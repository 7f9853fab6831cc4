/*
 * Turns the synth's normalised parameters and incoming MIDI into the values its voices, LFO,
 * chorus and arpeggiator run on. parameterChanged converts a value and writes it into settings,
 * but leaves work that touches sounding voices or the arpeggiator's run state as a request in an
 * atomic. beginBlock picks the requests up on the rendering thread, then takes the queued keys,
 * then runs the arpeggiator, and that order matters. In the other direction, changes made while
 * rendering (mod wheel, hold, recorded chord) take effect at once and wait in selfWrites until
 * idle passes them to the parameter values. setStreamInfo must have set the sample rate before
 * values in seconds or Hz are converted.
 */
#include "dsplib/instruments/j106/J106.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxSortFew.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/shared/SynthDivisions.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"

namespace Fenn::Q7M {

using CloneParameterTypes::itemOf;

namespace {

constexpr float pi = 3.14159265358979f;

const kxParameterType& j106PercentType()
{
    return kxParameterTypePercent::shared();
}

// The index is not checked, so callers pass a StringTypes enumerator. The table is built on the
// first call and lives until the program ends, so references to its entries stay valid.
const kxParameterType& stringType(int which)
{
    static const kxParameterTypeString types[] = {
        kxParameterTypeString("Legato|Retrigger|2|3|4|5|6|7|Poly", -1),
        kxParameterTypeString("Off|Legato|All", -1),
        kxParameterTypeString("SINGLE|UNISON|CHORD", -1),
        kxParameterTypeString("Lfo|Manual|Env1|Env2", -1),
        kxParameterTypeString("Normal|Invert", -1),
        kxParameterTypeString("Env1|Env2|Gate", -1),
        kxParameterTypeString("Ramp Up|Ramp Down|Triangle|Sine|Square|Positive Square|RND1|RND2", -1),
        kxParameterTypeString("Auto|Manual", -1),
        kxParameterTypeString("As Played|Up|Down|Up & Down|Up & Down Repeat|Down & Up|Down & Up Repeat|Random", -1),
        kxParameterTypeString("Modern|Vintage", -1),
        kxParameterTypeString(synthDivisionItems, -1),
        kxParameterTypeString("LFO|32'|16'|8'|4'|2'", -1),
    };
    return types[which];
}

// These values index the table in stringType. An enumerator and its string must move together, or
// a parameter shows another one's menu.
enum StringTypes
{
    Polyphonies,
    GlideModes,
    VoiceModes,
    PwmSources,
    EnvDirections,
    VcaModes,
    LfoShapes,
    TriggerModes,
    ArpModes,
    NoiseModels,
    Divisions
};

const kxParameterType& divisionType()
{
    return stringType(Divisions);
}

const kxParameterType& semitoneType()
{
    static const kxParameterTypeInt type("%d", "semi", 0, 127, 10);
    return type;
}

const kxParameterType& octaveType()
{
    static const kxParameterTypeInt type("%d", "Oct", 1, 2, 1);
    return type;
}

const kxParameterType& glideTimeType()
{
    static const kxParameterTypeSquared type("%.2f", "s", 0.01f, 5.0f);
    return type;
}

const kxParameterType& highPassType()
{
    static const kxParameterTypeFloat type("%.2f", "Hz", 50.0f, 3000.0f);
    return type;
}

const kxParameterType& envelopeType()
{
    static const kxParameterInterpolated<kxParameterTypeVariableExp> type("s", "%.2f", 0.001f, 12.0f, 5.0f);
    return type;
}

const kxParameterType& lfoTimeType()
{
    static const kxParameterInterpolated<kxParameterTypeVariableExp> type("s", "%.3f", 0.0f, 3.0f, 5.8f);
    return type;
}

const kxParameterType& rateType()
{
    static const kxParameterInterpolated<kxParameterTypeExp> type("Hz", "%.2f", 0.1f, 30.0f);
    return type;
}

const kxParameterType& cutoffType()
{
    static const kxParameterInterpolated<kxParameterTypeExp> type("Hz", "%.2f", 40.0f, 90000.0f);
    return type;
}

using P = J106;

// Builds the parameter rows shared by every instance. The defaults are normalised, and a row's
// type has to agree with its sync default: LfoSync starts off, so LfoSpeed has the Hz type, while
// ArpeggiatorSync starts on, so ArpeggiatorSpeed has the division type. switchRateType swaps these
// types later.
const std::array<kxParameterInfo, P::NumParameters>& baseTable()
{
    // The rows keep plain pointers to their types. That works because the type functions return
    // function-local statics, which are never moved or destroyed while the program runs.
    static const std::array<kxParameterInfo, P::NumParameters> table = [] {
        const kxParameterType* percent = &j106PercentType();
        const kxParameterType* on = &CloneParameterTypes::onOff();
        const kxParameterType* env = &envelopeType();
        const kxParameterType* lft = &lfoTimeType();
        const kxParameterType* semi = &semitoneType();
        const kxParameterType* bend = &CloneParameterTypes::integer0to12();
        return std::array<kxParameterInfo, P::NumParameters>{{
            {"OutputVolume", "Volume", percent, "", P::OutputVolume, 0, 0.5f, 0},
            {"Polyphony", "Polyphony", &stringType(Polyphonies), "", P::Polyphony, 0, 0.5f, 0},
            {"AnalogueNess", "Analog", percent, "", P::AnalogueNess, 0, 0.0f, 0},
            {"GlideMode", "Glide Mode", &stringType(GlideModes), "", P::GlideMode, 0, 0.0f, 0},
            {"GlideTime", "Glide Time", &glideTimeType(), "", P::GlideTime, 0, 0.0f, 0},
            {"OscVoiceMode", "Voice Mode", &stringType(VoiceModes), "", P::OscVoiceMode, 1, 0.0f, 0},
            {"UnisonDetuneAmount", "Unison Detune", percent, "", P::UnisonDetuneAmount, 1, 0.0f, 0},
            {"Osc1Saw", "Saw", on, "", P::Osc1Saw, 1, 1.0f, 0},
            {"Osc1Pulse", "Pulse", on, "", P::Osc1Pulse, 1, 0.0f, 0},
            {"SubOn", "Sub", on, "", P::SubOn, 1, 0.0f, 0},
            {"SubLevel", "Sub Level", percent, "", P::SubLevel, 1, 0.0f, 0},
            {"NoiseLevel", "Noise Level", percent, "", P::NoiseLevel, 1, 0.0f, 0},
            {"PulseWidthModulation", "PWM", percent, "", P::PulseWidthModulation, 1, 0.0f, 0},
            {"LfoPitchModulationAmount", "LFO Pitch Modulation", percent, "", P::LfoPitchModulationAmount, 1, 0.0f, 0},
            {"PulseWidthModulationSource", "PWM Source", &stringType(PwmSources), "", P::PulseWidthModulationSource, 1,
             0.5f, 0},
            {"ChordModeRecord", "Chord Record", on, "", P::ChordModeRecord, 1, 0.0f, 0},
            {"ChordModeShift1", "Chord Note 1", semi, "", P::ChordModeShift1, 1, 0.0f, 0},
            {"ChordModeShift2", "Chord Note 2", semi, "", P::ChordModeShift2, 1, 0.0f, 0},
            {"ChordModeShift3", "Chord Note 3", semi, "", P::ChordModeShift3, 1, 0.0f, 0},
            {"VcfCutoff", "VCF Cutoff", &cutoffType(), "", P::VcfCutoff, 2, 1.0f, 0},
            {"VcfReso", "VCF Reso", percent, "", P::VcfReso, 2, 0.0f, 0},
            {"VcfKeyboardAmount", "VCF Kbd Amount", percent, "", P::VcfKeyboardAmount, 2, 0.0f, 0},
            {"VcfEnvAmount", "VCF Env Amount", percent, "", P::VcfEnvAmount, 2, 0.0f, 0},
            {"VcfLfoAmount", "VCF Lfo Amount", percent, "", P::VcfLfoAmount, 2, 0.0f, 0},
            {"VcfEnvInvert", "VCF Env Direction", &stringType(EnvDirections), "", P::VcfEnvInvert, 2, 0.0f, 0},
            {"VcfVelocity", "VCF Velocity", percent, "", P::VcfVelocity, 2, 0.0f, 0},
            {"HpfFrequency", "HPF Cutoff", &highPassType(), "", P::HpfFrequency, 2, 0.0f, 0},
            {"VcaMode", "VCA Mode", &stringType(VcaModes), "", P::VcaMode, 3, 0.0f, 0},
            {"VcaVelocity", "VCA Velocity", percent, "", P::VcaVelocity, 3, 0.0f, 0},
            {"EnvAttack", "Env1 Attack", env, "", P::EnvAttack, 4, 0.1f, 0},
            {"EnvDecay", "Env1 Decay", env, "", P::EnvDecay, 4, 0.5f, 0},
            {"EnvSustain", "Env1 Sustain", percent, "", P::EnvSustain, 4, 1.0f, 0},
            {"EnvRelease", "Env1 Release", env, "", P::EnvRelease, 4, 0.25f, 0},
            {"Env2Attack", "Env2 Attack", env, "", P::Env2Attack, 5, 0.1f, 0},
            {"Env2Decay", "Env2 Decay", env, "", P::Env2Decay, 5, 0.5f, 0},
            {"Env2Sustain", "Env2 Sustain", percent, "", P::Env2Sustain, 5, 1.0f, 0},
            {"Env2Release", "Env2 Release", env, "", P::Env2Release, 5, 0.25f, 0},
            {"LfoShape", "Lfo Shape", &stringType(LfoShapes), "", P::LfoShape, 6, 0.0f, 0},
            {"LfoSync", "Lfo Sync", on, "", P::LfoSync, 6, 0.0f, 0},
            {"LfoResync", "Lfo Resync", on, "", P::LfoResync, 6, 0.0f, 0},
            {"LfoSpeed", "Lfo Speed", &rateType(), "", P::LfoSpeed, 6, 0.0f, 0},
            {"LfoDelay", "Lfo Delay", lft, "", P::LfoDelay, 6, 0.0f, 0},
            {"LfoRamp", "Lfo Ramp", lft, "", P::LfoRamp, 6, 0.0f, 0},
            {"LfoTriggerMode", "Lfo Trigger Mode", &stringType(TriggerModes), "", P::LfoTriggerMode, 6, 0.0f, 0},
            {"LfoTrigger", "Lfo Trigger", on, "", P::LfoTrigger, 6, 0.0f, 0},
            {"ModWheelParameter", "ModWheel", percent, "", P::ModWheelParameter, 7, 0.0f, 0},
            {"PitchBendUpRange", "Pitch Bend Up", bend, "", P::PitchBendUpRange, 7, 1.0f / 12.0f, 0},
            {"PitchBendDownRange", "Pitch Bend Down", bend, "", P::PitchBendDownRange, 7, 1.0f / 12.0f, 0},
            {"ModWheelLfoDco", "Lfo ModWheel DCO", percent, "", P::ModWheelLfoDco, 7, 0.0f, 0},
            {"ModWheelLfoVcf", "Lfo ModWheel VCF", percent, "", P::ModWheelLfoVcf, 7, 0.0f, 0},
            {"PitchBendVcf", "Pitch Bend VCF", percent, "", P::PitchBendVcf, 7, 0.0f, 0},
            {"ChorusMode1", "Chorus I", on, "", P::ChorusMode1, 9, 0.0f, 0},
            {"ChorusMode2", "Chorus II", on, "", P::ChorusMode2, 9, 0.0f, 0},
            {"ChorusNoiseOnOff", "Chorus Noise", on, "", P::ChorusNoiseOnOff, 9, 0.0f, 0},
            {"ChorusDryWetMix", "Chorus Dry/Wet Mix", percent, "", P::ChorusDryWetMix, 9, 0.5f, 0},
            {"ArpeggiatorOnOff", "Arpeggiator On", on, "", P::ArpeggiatorOnOff, 8, 0.0f, 0},
            {"ArpeggiatorSync", "Arpeggiator Sync", on, "", P::ArpeggiatorSync, 8, 1.0f, 0},
            {"ArpeggiatorSpeed", "Arpeggiator Speed", &divisionType(), "", P::ArpeggiatorSpeed, 8, 13.0f / 17.0f, 0},
            {"ArpeggiatorRange", "Arpeggiator Range", &octaveType(), "", P::ArpeggiatorRange, 8, 0.0f, 0},
            {"ArpeggiatorHold", "Arpeggiator Hold", on, "", P::ArpeggiatorHold, 8, 0.0f, 0},
            {"ArpeggiatorGate", "Arpeggiator Gate", percent, "", P::ArpeggiatorGate, 8, 0.5f, 0},
            {"ArpeggiatorMode", "Arpeggiator Mode", &stringType(ArpModes), "", P::ArpeggiatorMode, 8, 0.5f, 0},
            {"FilterSaturation", "VCF Saturation", percent, "", P::FilterSaturation, 2, 0.5f, 0},
            {"FilterDrive", "VCF Drive", percent, "", P::FilterDrive, 2, 0.2f, 0},
            {"NoiseModel", "Noise Type", &stringType(NoiseModels), "", P::NoiseModel, 1, 0.0f, 0},
        }};
    }();
    return table;
}

// The comparison is strict, so a switch at exactly 0.5 counts as off.
bool isOn(float x) noexcept
{
    return x > 0.5f;
}

} // namespace

// Tabulates ratios over two octaves and a little more, with 488 steps to the octave: entry 0 is
// 0.5, entry 488 is 1, entry 976 is 2, and entry 1023 is about 2.14. The entries past 976 leave
// room above the upper octave.
const float* J106::pitchTable() noexcept
{
    static const std::array<float, 1024> table = [] {
        std::array<float, 1024> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = std::exp2(2.0f * static_cast<float>(i) / 976.0f - 1.0f);
        return t;
    }();
    return table.data();
}

float J106::cutoffHz(float c) noexcept
{
    return cutoffType().normalisedToValue(c);
}

// Tabulates the cutoff curve at steps of 0.01 of the normalised value. Entry 101 repeats entry
// 100, so a reader blending entry i with entry i + 1 still gets the top value at i = 100.
const float* J106::cutoffTable() noexcept
{
    static const std::array<float, 102> table = [] {
        // The curve's own points, as the interpolated type takes them.
        const auto& curve = static_cast<const kxParameterTypeExp&>(cutoffType());
        std::array<float, 102> t{};
        // The qualified name calls the exponential type's own function and bypasses any override
        // in the interpolated type, so the points come from the curve itself.
        for (std::size_t i = 0; i <= 100; ++i)
            t[i] = curve.kxParameterTypeExp::normalisedToValue(static_cast<float>(i) * 0.01f);
        t[101] = t[100];
        return t;
    }();
    return table.data();
}

// --- Life cycle

J106::J106(kxDSP_Parent* parent_, kxStreamInfo* info) : ArpeggiatorHost(parent_, info, voiceWeight)
{
    // Each instance has its own table: the sync switches change the types of two rates.
    descriptors = baseTable();
    arp.beatSyncStart = false;
    // A negative number marks an empty slot. Real values are normalised and never below 0, so idle
    // can tell the two apart.
    for (std::atomic<float>& w : selfWrites)
        w.store(-1.0f, std::memory_order_relaxed);
    for (std::int32_t i = 0; i < numVoices; ++i)
    {
        voices[static_cast<std::size_t>(i)].setInstrument(this);
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    setPressureQueuesEnabled(false);
    // These two calls fill the static tables now; later calls only return a pointer and compute
    // nothing.
    pitchTable();
    cutoffTable();
    initParameters(descriptors.data(), NumParameters, NumParameters);
    // This may be null, so parameterChanged tests it before handing over the bend ranges. It is
    // fetched before the stream setup below, which replays the parameter values.
    patch = Q7Patch::getPatch(parent_);
    J106::setStreamInfo(info);
}

J106::~J106() = default;

// Resets the running state and derives everything that depends on the sample rate. A missing
// stream or a rate that is not positive falls back to 44100 Hz, which keeps the division for the
// period valid.
bool J106::setStreamInfo(kxStreamInfo* info)
{
    Q7VyxSynth<64, 0>::setStreamInfo(info);
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    const float period = 1.0f / rate;
    settings.sampleRate = rate;
    settings.period = period;
    settings.bentPeriod = period;
    settings.bend = 0.0f;
    settings.rawBend = 0.0f;
    // Applied once per sample, this factor halves a level in 64 samples at 44100 Hz and in 128 at
    // 88200 Hz, about 1.45 ms either way. At 44100 Hz it is about 0.989.
    settings.gateDecay = std::exp2(-(44100.0f * period) / 64.0f);
    chorus.setSampleRate(rate, period);
    emphasis1 = emphasis2 = 0.0f;
    highPassInput = highPassOutput = 0.0f;
    noiseState = 0.0f;
    const float k = 4000.0f * period;
    // The coefficient of a one-pole low-pass at 4000 Hz, in the form wT / (1 + wT) with both sides
    // divided by 2 pi. At 44100 Hz, k is about 0.0907 and the result about 0.363; it stays below 1
    // at any rate.
    noiseCoefficient = k / (1.0f / (2.0f * pi) + k);
    arp.reset();
    keyQueue.clear();
    // Key numbers start at 0, so -1 means no note has been played yet.
    lastNote = -1;
    lastFrequency = 0.0f;
    lastPitch = 0.0f;
    settings.modWheel = values[ModWheelParameter];
    const std::int32_t blockSize = streamInfo && streamInfo->blockSize > 0 ? streamInfo->blockSize : 512;
    // Gives these buffers one value per sample of a block, or 512 when the stream names no size.
    // assign may allocate, so this does not belong on the rendering thread.
    for (std::vector<float>* buffer : {&lfoBuffer, &env1Buffer, &env2Buffer, &noiseBuffer})
        buffer->assign(static_cast<std::size_t>(blockSize), 0.0f);
    // Has to come last: the LFO delay and ramp, the high-pass coefficient, the LFO increment and
    // the arpeggiator step are computed from the sample rate or period stored above.
    replayValues();
    return true;
}

// Passing false makes the chorus jump to its new settings; a single parameter change glides there
// instead.
void J106::parameterBlockApplied()
{
    updateChorus(false);
}

// Names the parameters this instrument changes by itself: recordChord writes the shifts,
// controlChange the mod wheel, setSustain the hold, and idle switches the record button off again.
// A new self-written parameter needs an entry here as well as in idle.
bool J106::isSelfWrittenParameter(std::int64_t index)
{
    return index == ChordModeRecord || index == ChordModeShift1 || index == ChordModeShift2 ||
           index == ChordModeShift3 || index == ModWheelParameter || index == ArpeggiatorHold;
}

void J106::idle()
{
    kxDSP::idle();
    // Position i here belongs to slot i of selfWrites, so the order must match the SelfWrite
    // enumerators.
    static constexpr std::int32_t indices[NumSelfWrites] = {ModWheelParameter, ArpeggiatorHold, ChordModeShift1,
                                                            ChordModeShift2, ChordModeShift3};
    // The rendering thread has already applied these: only the values and the listener learn them.
    for (std::int32_t i = 0; i < NumSelfWrites; ++i)
    {
        // Reading and emptying the slot is one atomic step, so a value left by the rendering
        // thread meanwhile is not wiped unseen. A slot holds one value: after several changes
        // between two calls, the last one counts.
        const float v = selfWrites[static_cast<std::size_t>(i)].exchange(-1.0f, std::memory_order_acq_rel);
        if (v < 0.0f)
            continue;
        if (shadowing)
            setParameter(indices[i], v);
        else
            kxDSP::setParameter(indices[i], v);
    }
    // The record button springs back. parameterChanged has already raised chordRecordRequest when
    // the value went on, and going off raises nothing, so clearing it here neither loses the
    // recording nor starts another.
    if (isOn(values[ChordModeRecord]))
        writeOwnParameter(ChordModeRecord, 0.0f);
}

void J106::writeOwnParameter(std::int32_t index, float value)
{
    setParameter(index, value);
}

// --- Parameters

void J106::applyVoiceMode() noexcept
{
    // Fills the ratio and gain of a voice's four lanes. These are copies of the unison or chord
    // ratios, so whoever changes the ratios of the mode in use must call this again or the change
    // stays unheard.
    const std::int32_t mode = itemOf(values[OscVoiceMode], 2);
    for (std::int32_t k = 0; k < 4; ++k)
    {
        switch (mode)
        {
        case Unison:
            settings.laneRatios[k] = settings.unisonRatios[k];
            settings.laneGains[k] = 0.75f;
            break;
        case Chord:
            settings.laneRatios[k] = settings.chordRatios[k];
            settings.laneGains[k] = 0.5f;
            break;
        default:
            // A single voice sounds through lane 0 only; the other three get a gain of 0.
            settings.laneRatios[k] = 1.0f;
            settings.laneGains[k] = k == 0 ? 1.0f : 0.0f;
            break;
        }
    }
    repeatedNoteMode = mode == Unison ? Steal : Retrigger;
}

// Sync changes what the speed's normalised value means, from Hz to a note division, while the
// value itself stays put. The descriptor's type is swapped to match, and the listener is told so
// that it can show the value anew.
void J106::switchRateType(std::int32_t index, bool synced) noexcept
{
    descriptors[static_cast<std::size_t>(index)].type = synced ? &divisionType() : &rateType();
    if (listener)
        listener->dspEvent(this, kxEventDescriptorChanged, index, nullptr, 0, 0.0f);
}

// Gives a rate in Hz, either from the speed's own curve or from the tempo. At 120 beats per minute
// there are 2 beats per second, so a division of 4 cycles per beat gives 8 Hz. Without stream
// information the synced result is 0, which both callers ignore.
float J106::rateOf(std::int32_t speed, std::int32_t sync) const noexcept
{
    if (!isOn(values[sync]))
        return rateType().normalisedToValue(values[speed]);
    const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
    return static_cast<float>(beatsPerSample * settings.sampleRate) *
           synthDivisionCyclesPerBeat[itemOf(values[speed], numSynthDivisions - 1)];
}

void J106::updateLfoIncrement() noexcept
{
    // The negated comparison below also catches NaN, which a plain test for f <= 0 would let
    // through.
    const float f = rateOf(LfoSpeed, LfoSync);
    // A tempo of 0 (or none) leaves the LFO at its last rate.
    if (!(f > 0.0f) || !std::isfinite(f))
        return;
    // One LFO cycle covers 2 units of phase, hence the factor 2: 5 Hz at 44100 Hz gives about
    // 0.000227 per sample. The limit of 0.5 cycles per sample caps the increment at 1.
    lfoIncrement = 2.0f * std::min(0.5f, f * settings.period);
}

void J106::updateArpStepLength() noexcept
{
    const float f = rateOf(ArpeggiatorSpeed, ArpeggiatorSync);
    // A tempo of 0 (or none) would give sr / 0: the arpeggiator keeps its last step.
    if (!(f > 0.0f) || !std::isfinite(f))
        return;
    const double samples = static_cast<double>(settings.sampleRate) / static_cast<double>(f);
    // At 8 Hz and 44100 Hz the step is 5512.5 samples, cut to 5512. The clamp comes before the
    // cast: the lower bound prevents a step of 0, the upper one keeps the number within 32 bits.
    arp.stepLength = static_cast<std::int32_t>(std::clamp(samples, 1.0, 1.0e9));
}

void J106::updateChorus(bool glide) noexcept
{
    const std::int32_t mode = (isOn(values[ChorusMode2]) ? 2 : 0) + (isOn(values[ChorusMode1]) ? 1 : 0);
    chorusMode = mode;
    chorus.mode = mode;
    chorus.enable = mode != 0 ? 1.0f : 0.0f;
    chorus.mixTarget = values[ChorusDryWetMix];
    if (mode == 0)
    {
        // With the chorus off its hiss has to go too, and the mode's targets are left as they
        // were.
        hissLevel = 0.0f;
        return;
    }
    chorus.applyModeTargets();
    hissLevel = isOn(values[ChorusNoiseOnOff]) ? chorusHiss : 0.0f;
    if (!glide)
    {
        chorus.amplitude = chorus.amplitudeTarget;
        chorus.low = chorus.lowTarget;
        chorus.high = chorus.highTarget;
    }
}

// The case numbers are positions in the LFO shape menu. Ramps and squares start at -1, the bottom
// of the phase range, the triangle at 0.5, and the sine and both random shapes at 0.
void J106::resetLfoPhase() noexcept
{
    switch (lfoShape)
    {
    case 0:
    case 1:
    case 4:
    case 5: lfoPhase = -1.0f; break;
    case 2: lfoPhase = 0.5f; break;
    default: lfoPhase = 0.0f; break;
    }
}

// Converts one changed parameter. Cases that combine several parameters read them from values, so
// values must already hold x under this index when the call is made. Cases that would touch voices
// only leave a request.
void J106::parameterChanged(std::int64_t index, float x)
{
    Settings& s = settings;
    const float rate = s.sampleRate;
    switch (index)
    {
    case Polyphony:
        // Stealing touches the voices: the next block does it.
        polyphonyRequest.store(itemOf(x, 8), std::memory_order_release);
        return;
    case AnalogueNess:
    case NoiseLevel:
    case VcfReso:
    {
        // Resonance and analogue amount set a small noise floor, at most 0.021, and the noise
        // level fills the rest of the range, so the sum never passes 1. Resonance 1, analogue 0.5
        // and level 0.5 give m = 0.011 and an amount of 0.5055.
        const float m = 0.001f * values[VcfReso] + 0.02f * values[AnalogueNess];
        s.noiseAmount = m + values[NoiseLevel] * (1.0f - m);
        if (index == VcfReso)
            s.cutoffResonance[1] = 0.735f * x;
        return;
    }
    // Rounds to the nearest of three menu items: 0 gives Off, 0.5 Legato and 1 All.
    case GlideMode: s.glideMode = static_cast<std::int32_t>(2.0f * x + 0.5f); return;
    case GlideTime: s.glideTime = glideTimeType().normalisedToValue(x); return;
    case OscVoiceMode: applyVoiceMode(); return;
    case UnisonDetuneAmount:
    {
        // Lane 0 stays in tune while the others spread around it. At x = 1 the ratios are 1, 1.02,
        // 0.9775 and about 1.0142. At x = 0 the factor is still 0.064, so lane 1 keeps a ratio of
        // 1.00128 and the lanes never coincide.
        static constexpr float spread[4] = {0.0f, 0.02f, -0.0225f, 0.0141667f};
        for (std::int32_t k = 0; k < 4; ++k)
            s.unisonRatios[k] = 1.0f + (0.936f * x * x + 0.064f) * spread[k];
        if (itemOf(values[OscVoiceMode], 2) == Unison)
            applyVoiceMode();
        return;
    }
    case Osc1Saw: s.sawOn = isOn(x) ? 1.0f : 0.0f; return;
    case Osc1Pulse: s.pulseOn = isOn(x) ? 1.0f : 0.0f; return;
    case SubOn:
    // The level is squared and doubled: 0.5 gives a gain of 0.5 and 1 gives 2. Either parameter
    // recomputes the gain from both, so their order of arrival does not matter.
    case SubLevel: s.subGain = isOn(values[SubOn]) ? 2.0f * values[SubLevel] * values[SubLevel] : 0.0f; return;
    case PulseWidthModulation:
    case PulseWidthModulationSource:
    {
        // The menu's order (Lfo, Manual, Env1, Env2) against the amounts' (manual, LFO, env 1, env 2).
        static constexpr std::int32_t slot[4] = {1, 0, 2, 3};
        // All four amounts are cleared first, since otherwise the source chosen before would go on
        // modulating beside the new one.
        for (float& a : s.pwm)
            a = 0.0f;
        s.pwm[slot[itemOf(values[PulseWidthModulationSource], 3)]] = values[PulseWidthModulation];
        return;
    }
    case LfoPitchModulationAmount: s.lfoPitchAmount = x * x * x; return;
    case ChordModeRecord:
        // The recording reads the arpeggiator's held notes, which the rendering thread works on,
        // so only a flag is set here.
        if (isOn(x))
            chordRecordRequest.store(true, std::memory_order_release);
        return;
    case ChordModeShift1:
    case ChordModeShift2:
    case ChordModeShift3:
    {
        // Lane 0 is the root, so the three shifts go to lanes 1 to 3; this needs their enumerators
        // to be consecutive. A shift of 7 semitones gives a ratio of about 1.498.
        const auto lane = static_cast<std::size_t>(index - ChordModeShift1 + 1);
        s.chordRatios[lane] = std::exp2(static_cast<float>(itemOf(x, 127)) / 12.0f);
        if (itemOf(values[OscVoiceMode], 2) == Chord)
            applyVoiceMode();
        return;
    }
    // Kept normalised and not in Hz; cutoffHz and cutoffTable do the conversion.
    case VcfCutoff: s.cutoffResonance[0] = x; return;
    case VcfKeyboardAmount: s.keyboardAmount = x; return;
    case VcfEnvAmount:
    case VcfEnvInvert:
    {
        // Squaring loses the sign, so the direction is applied afterwards: an amount of 0.5
        // becomes 0.25, or -0.25 when inverted.
        const float a = values[VcfEnvAmount] * values[VcfEnvAmount];
        s.filterEnvAmount = itemOf(values[VcfEnvInvert], 1) == 1 ? -a : a;
        return;
    }
    case VcfLfoAmount: s.lfoFilterAmount = x; return;
    case HpfFrequency:
    {
        // l is the cutoff in cycles per sample, and the cubic turns it into the filter's
        // coefficient. 3000 Hz at 44100 Hz gives l of about 0.068 and a coefficient of about
        // 0.181.
        const float l = highPassType().normalisedToValue(x) * s.period;
        highPassCoefficient = l * (2.897f + l * (-3.482f + 1.448f * l));
        return;
    }
    case VcaMode:
    {
        // Exactly one of the three weights is 1, in the menu's order: choosing Gate gives 0, 0, 1.
        const std::int32_t m = itemOf(x, 2);
        for (std::int32_t k = 0; k < 3; ++k)
            s.vcaWeights[k] = k == m ? 1.0f : 0.0f;
        return;
    }
    case EnvAttack:
    case EnvDecay:
    case EnvRelease:
    case Env2Attack:
    case Env2Decay:
    case Env2Release:
    {
        // Envelope and stage are worked out from the index, which relies on attack, decay, sustain
        // and release following one another in the enumeration. EnvRelease is base + 3 and so
        // falls through to stage 2.
        const std::int32_t which = index >= Env2Attack ? 1 : 0;
        const std::int64_t base = which == 0 ? EnvAttack : Env2Attack;
        const std::int32_t stage = index == base ? 0 : index == base + 1 ? 1 : 2; // sustain lies between
        const float seconds = envelopeType().normalisedToValue(x);
        J106EnvelopeTimes& t = s.envelopes[which];
        (stage == 0 ? t.attack : stage == 1 ? t.decay : t.release) = seconds;
        // Sounding voices take the new time at the next block.
        request(envelopeStageRequest(which, stage));
        return;
    }
    case EnvSustain:
    case Env2Sustain:
    {
        const std::int32_t which = index == Env2Sustain ? 1 : 0;
        s.envelopes[which].sustain = x;
        request(which == 0 ? RequestSustain1 : RequestSustain2);
        return;
    }
    case LfoShape: request(RequestLfoShape); return;
    case LfoSync:
        switchRateType(LfoSpeed, isOn(x));
        updateLfoIncrement();
        return;
    case LfoSpeed: updateLfoIncrement(); return;
    case LfoDelay:
        // Stored in samples, so it goes stale when the rate changes and must be converted again:
        // half a second is 22050 samples at 44100 Hz.
        s.lfoDelay = static_cast<std::int32_t>(lfoTimeType().normalisedToValue(x) * rate);
        request(RequestLfoDelay);
        return;
    case LfoRamp:
        s.lfoRamp = static_cast<std::int32_t>(lfoTimeType().normalisedToValue(x) * rate);
        request(RequestLfoRamp);
        return;
    case LfoTriggerMode:
        lfoManual = itemOf(x, 1) == 1;
        request(RequestLfoTrigger);
        return;
    case LfoTrigger: request(RequestLfoTrigger); return;
    case ModWheelParameter: s.modWheel = x; return;
    case PitchBendUpRange:
    case PitchBendDownRange:
        // The bend range is kept by the patch, on a scale of 24 semitones, so 2 semitones are sent
        // as 2/24. pitchBend then reads the range from the MIDI record and not from these
        // parameters.
        if (patch)
            patch->setParameter(index == PitchBendUpRange ? Q7Patch::BendRangeUp : Q7Patch::BendRangeDown,
                                static_cast<float>(itemOf(x, 12)) / 24.0f);
        return;
    case ChorusMode1:
    case ChorusMode2:
    case ChorusNoiseOnOff:
    case ChorusDryWetMix: updateChorus(true); return;
    case ArpeggiatorOnOff:
    {
        const bool on = isOn(x);
        // The exchange reveals whether this is a real change from off to on. Setting an
        // arpeggiator that is already on does not restart its pattern, though the request to stop
        // voices is raised each time.
        const bool was = arpRequestedOn.exchange(on, std::memory_order_acq_rel);
        if (on && !was)
            arpSwitchedOn.store(true, std::memory_order_release);
        if (on)
            arpStopRequest.store(true, std::memory_order_release);
        return;
    }
    case ArpeggiatorSync:
        switchRateType(ArpeggiatorSpeed, isOn(x));
        updateArpStepLength();
        return;
    case ArpeggiatorSpeed: updateArpStepLength(); return;
    case ArpeggiatorRange: arp.octaves = 1 + itemOf(x, 2); return;
    // The request has three states: 1 for on, 0 for off, and -1, put back by carryOutRequests, for
    // nothing to do.
    case ArpeggiatorHold: holdRequest.store(isOn(x) ? 1 : 0, std::memory_order_release); return;
    // Maps to 0.01..0.99 of a step, so a note has some length at the lowest setting and ends
    // before the next step at the highest.
    case ArpeggiatorGate: arp.gate = 0.98f * x + 0.01f; return;
    case ArpeggiatorMode: arp.mode = itemOf(x, 7); return;
    case FilterSaturation:
        // Runs from 1 down to 0.1 and never reaches 0, so the inverse below stays between 1 and
        // 10.
        s.saturation = 1.0f - 0.9f * x;
        s.saturationInverse = 1.0f / s.saturation;
        return;
    // Falls as the parameter rises: 4 at 0, 1 at 0.5 and 0.25 at 1.
    case FilterDrive: s.drive = std::exp2(2.0f - 4.0f * x); return;
    default: return; // read where they are used
    }
}

// A free-running rate does not depend on the tempo, so only synced ones are worked out anew.
void J106::tempoChangedHook()
{
    if (isOn(values[LfoSync]))
        updateLfoIncrement();
    if (isOn(values[ArpeggiatorSync]))
        updateArpStepLength();
}

// --- The requests, on the rendering thread

void J106::carryOutRequests() noexcept
{
    // Each exchange takes a request and clears it in one step, so one raised during this call is
    // kept for the next block. Here -1 means that nothing was asked.
    if (const std::int32_t item = polyphonyRequest.exchange(-1, std::memory_order_acq_rel); item >= 0)
    {
        // Follows the menu: items 0 (Legato) and 1 (Retrigger) both mean one voice, 2 to 7 mean
        // that many, and 8 (Poly) means 32. Only item 0 sets legatoMode.
        polyphony = item <= 1 ? 1 : item == 8 ? 32 : item;
        legatoMode = item == 0;
        returnToHeldNote = polyphony == 1;
        releaseSurplusVoices(polyphony);
    }
    if (arpSwitchedOn.exchange(false, std::memory_order_acq_rel))
        arp.restart();
    // arpOn is the rendering thread's own copy, refreshed only here, so a switch thrown in the
    // middle of a block takes effect at the next one.
    arpOn = arpRequestedOn.load(std::memory_order_acquire);
    arp.enabled = arpOn;
    if (arpStopRequest.exchange(false, std::memory_order_acq_rel))
        stopVoicesForArpeggiator();
    if (const std::int32_t hold = holdRequest.exchange(-1, std::memory_order_acq_rel); hold >= 0)
    {
        arp.setHold(hold == 1);
        // Calls the base version on purpose: this class's setSustain would also leave a
        // self-write, sending the parameter's own change back to it through idle.
        Q7VyxSynth<64, 0>::setSustain(hold == 1);
    }
    if (chordRecordRequest.exchange(false, std::memory_order_acq_rel))
        recordChord();
    if (const std::uint32_t bits = voiceRequests.exchange(0, std::memory_order_acq_rel); bits != 0)
        carryOutVoiceRequests(bits);
}

// Brings sounding voices up to date with settings. The bits say only what changed and the values
// are read now, so several changes to one parameter between blocks cost a single update with the
// latest value.
void J106::carryOutVoiceRequests(std::uint32_t bits) noexcept
{
    const Settings& s = settings;
    for (std::int32_t which = 0; which < 2; ++which)
    {
        const J106EnvelopeTimes& t = s.envelopes[which];
        for (std::int32_t stage = 0; stage < 3; ++stage)
        {
            if ((bits & envelopeStageRequest(which, stage)) == 0)
                continue;
            const float seconds = stage == 0 ? t.attack : stage == 1 ? t.decay : t.release;
            const auto length = static_cast<std::int64_t>(seconds * s.sampleRate);
            const auto st = stage == 0   ? J106Envelope::Attack
                            : stage == 1 ? J106Envelope::Decay
                                         : J106Envelope::Release;
            for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
                static_cast<Voice*>(getActiveVoice(i))->setEnvelopeStage(which, st, length);
        }
        if ((bits & (which == 0 ? RequestSustain1 : RequestSustain2)) != 0)
            for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
                static_cast<Voice*>(getActiveVoice(i))->setEnvelopeSustain(which, t.sustain);
    }
    if ((bits & RequestLfoDelay) != 0)
        for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
            static_cast<Voice*>(getActiveVoice(i))->setLfoDelay(s.lfoDelay);
    if ((bits & RequestLfoRamp) != 0)
        for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
            static_cast<Voice*>(getActiveVoice(i))->setLfoRamp(s.lfoRamp);
    if ((bits & RequestLfoShape) != 0)
    {
        const std::int32_t shape = itemOf(values[LfoShape], 7);
        // Choosing the same shape again does nothing, so no new random value is drawn.
        if (shape != lfoShape)
        {
            lfoShape = shape;
            // Items 6 and 7 are the random shapes, which need a previous and a current value. The
            // old current value moves down before a new one is drawn.
            if (shape >= 6)
            {
                randomPrevious = randomCurrent;
                randomCurrent = randomUnipolar();
            }
        }
    }
    // Handled after the shape, so a phase reset uses the start point of the new shape. In Auto the
    // gate is simply open. In Manual it follows the trigger button, and with resync on the phase
    // restarts at a press and at a release alike.
    if ((bits & RequestLfoTrigger) != 0)
    {
        if (!lfoManual)
        {
            lfoGate = true;
        }
        else
        {
            if (isOn(values[LfoResync]))
                resetLfoPhase();
            lfoGate = isOn(values[LfoTrigger]);
        }
    }
}

void J106::recordChord() noexcept
{
    // Takes up to four held notes; with none held, the chord recorded before stays as it is.
    const std::int32_t n = std::min(arp.getHeldCount(), 4);
    if (n == 0)
        return;
    std::int32_t keys[4] = {};
    for (std::int32_t i = 0; i < n; ++i)
        keys[i] = arp.getHeld(i).key;
    // Sorting makes keys[0] the lowest note and so the root, which keeps the shifts from being
    // negative. Held keys 67, 60, 64 become 60, 64, 67, with the root repeated in the free fourth
    // place, giving shifts of 4, 7 and 0 semitones.
    kxSortFew(keys, n);
    for (std::int32_t i = n; i < 4; ++i)
        keys[i] = keys[0];
    // The chord sounds from now on; idle makes the shifts the parameters' values.
    for (std::int32_t k = 1; k < 4; ++k)
    {
        // The shift goes through the normalised form and back, so the ratio set here is the one
        // parameterChanged will compute when idle delivers the same x.
        const float x = static_cast<float>(keys[k] - keys[0]) / 127.0f;
        settings.chordRatios[static_cast<std::size_t>(k)] = std::exp2(static_cast<float>(itemOf(x, 127)) / 12.0f);
        leaveSelfWrite(static_cast<SelfWrite>(SelfShift1 + k - 1), x);
    }
    if (itemOf(values[OscVoiceMode], 2) == Chord)
        applyVoiceMode();
}

// --- MIDI

bool J106::midiEvent(const void* event)
{
    // Only files the event; keys are taken at the start of a block. It asks arpRequestedOn rather
    // than arpOn because a switch just thrown has not reached arpOn yet.
    return fileKeyEvent(event, keyQueue, arpRequestedOn.load(std::memory_order_acquire));
}

void J106::keyPressed(const Q7MidiRecord& record) noexcept
{
    // Voices marked done do not count as sounding. The LFO restarts only for a key that begins a
    // phrase, and only in Auto with resync on, so notes added to a chord leave its phase alone.
    bool anyActive = false;
    for (std::int32_t i = 0; i < getActiveVoiceCount() && !anyActive; ++i)
        anyActive = !getActiveVoice(i)->done;
    if (!anyActive && !lfoManual && isOn(values[LfoResync]))
        resetLfoPhase();
    if (arp.hold)
    {
        // 20 ms in samples, 882 at 44100 Hz, with a grace period of twice that. The purge runs
        // before noteOn, so the new key is not yet among the notes it examines.
        const auto maxAge = static_cast<std::int64_t>(0.02f * settings.sampleRate);
        arp.purgeHeldNotes(maxAge, true);
        arp.graceCountdown = 2 * maxAge;
    }
    arp.noteOn(record.data1, record.data2, keyOffset(record));
}

// The requests go first so that arpOn and the hold state are settled before a key is handled, and
// the keys go before the arpeggiator so that it works with the notes of this block.
void J106::beginBlock(std::int64_t numSamples) noexcept
{
    carryOutRequests();
    takeKeys(numSamples);
    // The arpeggiator is on while arpOn is: carryOutRequests sets both.
    runArpeggiator(numSamples);
}

// --- Controllers

bool J106::getSustain() const noexcept
{
    // While the arpeggiator runs, the pedal reads as up, so it does not also sustain the voices.
    // The stored state is untouched and counts again once the arpeggiator is off.
    return sustain && !arpOn;
}

void J106::setSustain(bool down) noexcept
{
    // The pedal holds voices while the arpeggiator is off and latches it while on.
    arp.setHold(down);
    Q7VyxSynth<64, 0>::setSustain(down);
    // The pedal and the ArpeggiatorHold parameter share one state, so the parameter has to learn
    // of the pedal's move.
    leaveSelfWrite(SelfHold, down ? 1.0f : 0.0f);
}

void J106::controlChange(const Q7MidiRecord& record)
{
    if (record.data1 != 1)
        return;
    // Controller 1 is the mod wheel, and its 0..127 becomes 0..1. The sound follows from here at
    // once, while the parameter's stored value catches up in idle.
    settings.modWheel = static_cast<float>(record.data2) / 127.0f;
    leaveSelfWrite(SelfModWheel, settings.modWheel);
}

void J106::resetAllControllers()
{
    // With no bend the ratio is 1, so the bent period equals the plain one; any tuning offset from
    // the last bend record goes as well.
    settings.bentPeriod = settings.period;
    settings.bend = 0.0f;
    settings.rawBend = 0.0f;
    // Goes through this class's version, so the arpeggiator's latch and the hold parameter are
    // released together with the pedal.
    setSustain(false);
}

void J106::pitchBend(const Q7MidiRecord& record)
{
    const float b = record.payload.pitchBend.bend;
    // The record carries the upward range in data1 and the downward one in data2. A bend of 0
    // picks data2, which is harmless because the product is 0.
    const float range = static_cast<float>(b > 0.0f ? record.data1 : record.data2);
    settings.bend = range * b + record.payload.pitchBend.tuningOffset;
    // The bend is in semitones: half a wheel with a range of 2 is 1 semitone, a ratio of about
    // 1.0595. Scaling the period up raises the pitch, because a frequency times this period is the
    // phase step per sample.
    settings.bentPeriod = std::exp2(settings.bend / 12.0f) * settings.period;
    // Keeps the wheel's position as received, without range or tuning offset.
    settings.rawBend = b;
}

} // namespace Fenn::Q7M
