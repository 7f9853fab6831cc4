/*
 * Turns MIDI and parameter changes into sound from a small set of voices. setParameter stores a
 * value and applyParameter derives settings from it, pushing envelope and detune changes into
 * sounding voices. midiEvent leads notes to startNote, retriggerVoice and noteOff, which start or
 * move voices directly while processing and otherwise queue a DeferredStart for handleVoiceEvent.
 * renderVoices fills the LFO buffer, then walks the voice list from head and drops voices that
 * have ended. setStreamInfo must run first, since it sizes the work buffers; a voice's eventSerial
 * decides whether a queued event still applies to it.
 */
#include "dsplib/instruments/miniclone/MiniClone.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"
#include "dsplib/instruments/shared/SynthDivisions.h"

namespace Fenn::Q7M {

namespace {

using Lanes = MiniCloneVoice::Lanes;
using MC = MiniClone;

static_assert(MC::NumParameters == 61 && MC::ModWheelParameter == 47 && MC::LfoSpeed == 39 && MC::VcaModulation == 60,
              "hosts and saved states know the parameters by these indices");

// Envelope times in seconds, measured along each control's travel.
constexpr kxMeasurement ampAttackPoints[] = {{0.0f, 0.001f}, {0.1f, 0.01f}, {0.15f, 0.1f}, {0.2f, 0.2f},
                                             {0.3f, 0.3f},   {0.4f, 0.4f},  {0.5f, 0.5f},  {0.6f, 0.6f},
                                             {0.7f, 3.0f},   {0.8f, 6.0f},  {0.9f, 8.0f},  {1.0f, 25.0f}};
constexpr kxMeasurement ampDecayPoints[] = {{0.0f, 0.001f}, {0.05f, 0.1f}, {0.1f, 0.2f},  {0.2f, 0.6f},
                                            {0.3f, 1.0f},   {0.4f, 1.5f},  {0.5f, 2.0f},  {0.6f, 2.5f},
                                            {0.7f, 10.0f},  {0.8f, 20.0f}, {0.9f, 25.0f}, {1.0f, 30.0f}};
constexpr kxMeasurement ampReleasePoints[] = {
    {0.0f, 0.001f}, {0.05f, 0.1f}, {0.1f, 0.2f},  {0.2f, 0.6f},  {0.3f, 1.0f},   {0.4f, 1.5f},   {0.5f, 2.0f},
    {0.6f, 2.5f},   {0.7f, 10.0f}, {0.8f, 20.0f}, {0.9f, 25.0f}, {0.99f, 30.0f}, {1.0f, 3600.0f}};
constexpr kxMeasurement filterAttackPoints[] = {{0.0f, 0.001f}, {0.1f, 0.01f}, {0.15f, 0.1f}, {0.2f, 0.2f},
                                                {0.3f, 0.3f},   {0.4f, 0.4f},  {0.5f, 0.5f},  {0.6f, 0.6f},
                                                {0.7f, 3.0f},   {0.8f, 6.0f},  {0.9f, 8.0f},  {1.0f, 10.0f}};
constexpr kxMeasurement filterTimePoints[] = {{0.0f, 0.001f}, {0.05f, 0.01f}, {0.1f, 0.1f}, {0.2f, 0.2f},
                                              {0.3f, 0.3f},   {0.4f, 0.4f},   {0.5f, 0.5f}, {0.6f, 0.6f},
                                              {0.7f, 3.0f},   {0.8f, 5.0f},   {0.9f, 7.0f}, {1.0f, 10.0f}};

using TimeType = kxParameterInterpolated<kxParameterTypeCustomMeasurements>;

template <std::size_t N>
const TimeType& timeType(const kxMeasurement (&points)[N])
{
    // One type per table: the table's address picks it.
    static const TimeType type("s", "%.2f", points, static_cast<std::int32_t>(N));
    return type;
}

const TimeType& ampAttackType()
{
    return timeType(ampAttackPoints);
}
const TimeType& ampDecayType()
{
    return timeType(ampDecayPoints);
}
const TimeType& ampReleaseType()
{
    return timeType(ampReleasePoints);
}
const TimeType& filterAttackType()
{
    return timeType(filterAttackPoints);
}
const TimeType& filterTimeType()
{
    return timeType(filterTimePoints);
}

const kxParameterType& lfoRateType()
{
    static const kxParameterInterpolated<kxParameterTypeExp> type("Hz", "%.2f", 0.1f, 50.0f);
    return type;
}

const kxParameterTypeString& miniCloneDivisionType()
{
    // Seventeen entries, items 0 to 16: updateLfoIncrement uses the item as index into
    // synthDivisionCyclesPerBeat, so both lists must keep the same order.
    static const kxParameterTypeString type("8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
    return type;
}

/** The octave multipliers of the range menu; "LFO" runs 32 octaves... five below 8'. */
constexpr float rangeFactors[6] = {1.0f / 32.0f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

// Shared starting table, built once; the constructor copies it so that one instance can change a
// row. Rows must stand in the order of the parameter indices, because parameterTable[LfoSpeed] and
// getParameterInfo pick them by position.
const std::array<kxParameterInfo, MC::NumParameters>& miniCloneBaseTable()
{
    static const kxParameterTypeString voiceModes("Legato|Retrigger|2 Voices|3 Voices|4 Voices|Unison", -1);
    static const kxParameterTypeString glideModes("Off|Legato|All", -1);
    static const kxParameterTypeString ranges("LFO|32'|16'|8'|4'|2'", -1);
    static const kxParameterTypeString waveforms("Tri|FatTri|HalfSaw|Ramp|Saw|Square|Pulse25|Pulse75", -1);
    static const kxParameterTypeString noises("White|Brown|Pink", -1);
    static const kxParameterTypeString sources("OSC1|OSC2|OSC3|LFO|NOISE|AMPG EG|FILTER EG|VELOCITY|PRESSURE|RANDOM",
                                               -1);
    static const kxParameterTypeString priorities("Last|First|Low|High", -1);
    static const kxParameterTypeString models("Modern|Classic", -1);
    static const kxParameterTypeString directions("Up|Down|Both", -1);
    static const kxParameterTypeString lfoShapes(
        "Ramp Up|Ramp Down|Triangle|Sine|Square|RND1|RND2|Steps1|Steps2|Steps3|"
        "Steps4|Steps5|Steps6|Steps7|Steps8|Steps9|Steps10|Steps11|Steps12",
        -1);
    using namespace CloneParameterTypes;
    const kxParameterType* percent = &kxParameterTypePercent::shared();
    const kxParameterType* on = &onOff();
    // Built with the table, not when LfoSync first switches to it on the audio thread.
    miniCloneDivisionType();
    static const std::array<kxParameterInfo, MC::NumParameters> table{{
        {"Polyphony", "Polyphony", &voiceModes, "", MC::Polyphony, 0, 0.0f, 0},
        {"GlideMode", "Glide Mode", &glideModes, "", MC::GlideMode, 0, 0.0f, 0},
        {"GlideTime", "Glide Time", percent, "", MC::GlideTime, 0, 0.0f, 0},
        {"OutputVolume", "Gain", percent, "", MC::OutputVolume, 0, 0.5f, 0},
        {"ExternalInputVolume", "Feedback", percent, "", MC::ExternalInputVolume, 0, 0.0f, 0},
        {"ExternalInputInvert", "External Input Invert", on, "", MC::ExternalInputInvert, 0, 0.0f, 0},
        {"Osc1Range", "Osc 1 Range", &ranges, "", MC::Osc1Range, 1, 0.6f, 0},
        {"Osc1Shape", "Osc 1 Shape", &waveforms, "", MC::Osc1Shape, 1, 0.57143f, 0},
        {"Osc1Volume", "Osc 1 Volume", percent, "", MC::Osc1Volume, 1, 1.0f, 0},
        {"Osc1ToOutput", "Osc 1 Mixer On", on, "", MC::Osc1ToOutput, 1, 1.0f, 0},
        {"Osc2Pitch", "Osc 2 Pitch", &biSquared7(), "", MC::Osc2Pitch, 2, 0.5f, 0},
        {"Osc2Range", "Osc 2 Range", &ranges, "", MC::Osc2Range, 2, 0.6f, 0},
        {"Osc2Shape", "Osc 2 Shape", &waveforms, "", MC::Osc2Shape, 2, 0.57143f, 0},
        {"Osc2Volume", "Osc 2 Volume", percent, "", MC::Osc2Volume, 2, 0.0f, 0},
        {"Osc2ToOutput", "Osc 2 Mixer On", on, "", MC::Osc2ToOutput, 2, 1.0f, 0},
        {"Osc3Pitch", "Osc 3 Pitch", &biSquared7(), "", MC::Osc3Pitch, 3, 0.5f, 0},
        {"Osc3Range", "Osc 3 Range", &ranges, "", MC::Osc3Range, 3, 0.6f, 0},
        {"Osc3Shape", "Osc 3 Shape", &waveforms, "", MC::Osc3Shape, 3, 0.57143f, 0},
        {"Osc3Volume", "Osc 3 Volume", percent, "", MC::Osc3Volume, 3, 0.0f, 0},
        {"Osc3ToOutput", "Osc 3 Mixer On", on, "", MC::Osc3ToOutput, 3, 1.0f, 0},
        {"Osc3Control", "Osc 3 Keyboard Control", on, "", MC::Osc3Control, 3, 1.0f, 0},
        {"NoiseVolume", "Noise Volume", percent, "", MC::NoiseVolume, 4, 0.0f, 0},
        {"NoiseToOutput", "Noise Mixer On", on, "", MC::NoiseToOutput, 4, 1.0f, 0},
        {"NoiseColor", "Noise Color", &noises, "", MC::NoiseColor, 4, 0.0f, 0},
        {"LpfCutoff", "LPF Cutoff", &MiniClone::cutoffType(), "", MC::LpfCutoff, 5, 1.0f, 0},
        {"LpfReso", "LPF Reso", percent, "", MC::LpfReso, 5, 0.0f, 0},
        {"LpfContourAmount", "LPF Contour Amount", percent, "", MC::LpfContourAmount, 5, 1.0f, 0},
        {"LpfKeyboardControl1", "LPF Keyboard Control1", on, "", MC::LpfKeyboardControl1, 5, 0.0f, 0},
        {"LpfKeyboardControl2", "LPF Keyboard Control2", on, "", MC::LpfKeyboardControl2, 5, 0.0f, 0},
        {"Env1Attack", "Amp Attack", &ampAttackType(), "", MC::Env1Attack, 6, 0.1f, 0},
        {"Env1Decay", "Amp Decay", &ampDecayType(), "", MC::Env1Decay, 6, 0.5f, 0},
        {"Env1Sustain", "Amp Sustain", percent, "", MC::Env1Sustain, 6, 1.0f, 0},
        {"Env1Release", "Amp Release", &ampReleaseType(), "", MC::Env1Release, 6, 0.25f, 0},
        {"FltAttack", "Flt Attack", &filterAttackType(), "", MC::FltAttack, 6, 0.1f, 0},
        {"FltDecay", "Flt Decay", &filterTimeType(), "", MC::FltDecay, 6, 0.5f, 0},
        {"FltSustain", "Flt Sustain", percent, "", MC::FltSustain, 6, 0.5f, 0},
        {"FltRelease", "Flt Release", &filterTimeType(), "", MC::FltRelease, 6, 0.25f, 0},
        {"LfoShape", "Lfo Shape", &lfoShapes, "", MC::LfoShape, 7, 0.0f, 0},
        {"LfoSync", "Lfo Sync", on, "", MC::LfoSync, 7, 0.0f, 0},
        {"LfoSpeed", "Lfo Speed", &lfoRateType(), "", MC::LfoSpeed, 7, 0.0f, 0},
        {"ModSourceLeft", "Mod Source 1", &sources, "", MC::ModSourceLeft, 7, 0.0f, 0},
        {"ModSourceRight", "Mod Source 2", &sources, "", MC::ModSourceRight, 7, 1.0f, 0},
        {"ModMix", "Mod Mix", percent, "", MC::ModMix, 7, 0.5f, 0},
        {"Oscillator1Modulation", "Osc1 Modulation", on, "", MC::Oscillator1Modulation, 7, 0.0f, 0},
        {"FilterModulation", "Filter Modulation", on, "", MC::FilterModulation, 7, 0.0f, 0},
        {"AnalogueNess", "Analog", percent, "", MC::AnalogueNess, 0, 0.0f, 0},
        {"UnisonDetuneAmount", "Unison Detune", percent, "", MC::UnisonDetuneAmount, 0, 0.0f, 0},
        {"ModWheelParameter", "Mod Wheel", percent, "", MC::ModWheelParameter, 0, 0.0f, 0},
        {"PatchVolumeParameter", "Volume", percent, "", MC::PatchVolumeParameter, 0, 0.5f, 0},
        {"LegatoPriority", "Note Priority", &priorities, "", MC::LegatoPriority, 0, 0.0f, 0},
        {"FilterModel", "Filter Model", &models, "", MC::FilterModel, 5, 0.0f, 0},
        {"ExternalInputEnabled", "External Input On", on, "", MC::ExternalInputEnabled, 0, 0.0f, 0},
        {"PitchBendUpRange", "Pitch Bend Up", &integer0to12(), "", MC::PitchBendUpRange, 0, 0.0833333f, 0},
        {"PitchBendDownRange", "Pitch Bend Down", &integer0to12(), "", MC::PitchBendDownRange, 0, 0.0833333f, 0},
        {"ModWheelTrim", "Mod Wheel Trim", percent, "", MC::ModWheelTrim, 0, 1.0f, 0},
        {"Oscillator2Modulation", "Osc2 Modulation", on, "", MC::Oscillator2Modulation, 7, 0.0f, 0},
        {"Oscillator3Modulation", "Osc3 Modulation", on, "", MC::Oscillator3Modulation, 7, 0.0f, 0},
        {"GlobalPitchTune", "Global Pitch", &biSquared12(), "", MC::GlobalPitchTune, 0, 0.5f, 0},
        {"LfoDirection", "Lfo Direction", &directions, "", MC::LfoDirection, 7, 1.0f, 0},
        {"LfoLevel", "Lfo Range", percent, "", MC::LfoLevel, 7, 1.0f, 0},
        {"VcaModulation", "VCA Modulation", on, "", MC::VcaModulation, 7, 0.0f, 0},
    }};
    return table;
}

using CloneParameterTypes::itemOf;

/** Bipolar squared: sign(y) y^2 range, y = 2x - 1. */
float biSquared(float x, float range) noexcept
{
    // Fine near the centre, coarse at the ends: with range 7, x = 0.75 gives y = 0.5 and 1.75
    // semitones, x = 0.25 gives -1.75, and x = 0.5 gives 0.
    const float y = 2.0f * x - 1.0f;
    return (y < 0.0f ? -y * y : y * y) * range;
}

float semitoneRatio(float semitones) noexcept
{
    return std::exp2(semitones / 12.0f);
}

/** Everything that arrives through a deferred voice event: the payload's layout. */
struct DeferredStart
{
    // StartEvent or RetriggerEvent; handleVoiceEvent reads startPitch, glideSource and detune for
    // the first and restart for the second.
    std::int32_t type;
    std::int32_t delay;
    Q7MidiRecord record;
    float startPitch;
    float glideSource;
    float detune;
    float restart;
};
// The struct is copied into and out of the payload byte by byte, so it has to fit and must stay
// trivially copyable.
static_assert(sizeof(DeferredStart) <= sizeof(VyxVoiceEvent::payload));

} // namespace

// --- Tables

const float* MiniClone::pitchTable() noexcept
{
    static const auto table = [] {
        std::array<float, 1024> t{};
        // Indices 0..976 stand for a swing of -1..1 over 17 semitones each way: entry 0 is
        // 2^(-17/12), about 0.375, entry 488 is 1 and entry 976 about 2.67. The entries beyond 976
        // carry the curve on.
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<float>(std::exp2(((2.0 * static_cast<double>(i) / 976.0) - 1.0) * 17.0 / 12.0));
        return t;
    }();
    return table.data();
}

const kxParameterType& MiniClone::cutoffType()
{
    static const kxParameterInterpolated<kxParameterTypeExp> type("Hz", "%.2f", 40.0f, 20000.0f);
    return type;
}

// --- Life cycle

MiniClone::MiniClone(kxDSP_Parent* parent_, kxStreamInfo* info) : VyxVoiceManagedDSP(parent_, info)
{
    // Each instance has its own table: LfoSync changes the type of LfoSpeed per instance.
    parameterTable = miniCloneBaseTable();
    initParameters(parameterTable.data(), NumParameters, NumParameters);
    attachVoiceManager(Q7Patch::getPatch(parent_));
    if (info && info->sampleRate > 0.0f)
        sampleRate = info->sampleRate;
    // The bend ratio already divided by the sample rate, here for no bend. midiEvent and
    // controller 121 write the same form.
    bendFactor = 1.0f / sampleRate;
    bendSemitones = 0.0f;
    // Builds the static table now, so the first voice to read it does not pay for it while
    // rendering.
    pitchTable();
}

MiniClone::~MiniClone()
{
    releaseAllVoices();
}

Q7Voice* MiniClone::createVoiceIn(void* storage) noexcept
{
    // Constructs in memory the caller owns: no storage is allocated here, so the voice must not be
    // freed with delete.
    return new (storage) MiniCloneVoice();
}

const kxParameterInfo* MiniClone::getParameterInfo(std::int64_t index)
{
    if (index < 0 || index >= NumParameters)
        return nullptr;
    return &parameterTable[static_cast<std::size_t>(index)];
}

// Drops queued events without running them. They hold plain voice pointers, so callers do this
// before releasing the voices.
void MiniClone::emptyVoiceEvents() noexcept
{
    voiceEventCount = 0;
    voiceEventRead = 0;
    voiceEventsPending = false;
}

bool MiniClone::setStreamInfo(kxStreamInfo* info)
{
    VyxVoiceManagedDSP::setStreamInfo(info);
    sampleRate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    bendFactor = 1.0f / sampleRate;
    bendSemitones = 0.0f;
    emptyVoiceEvents();
    releaseAllVoices();
    if (listener)
        listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
    noteStack.clear();
    sustainPedal = false;
    modulationAmount = values[ModWheelParameter];
    const std::int32_t blockSize = streamInfo && streamInfo->blockSize > 0 ? streamInfo->blockSize : 512;
    for (std::vector<float>* buffer : {&lfoBuffer, &ampEnvelopeBuffer, &filterEnvelopeBuffer, &noiseBuffer})
        buffer->assign(static_cast<std::size_t>(blockSize), 0.0f);
    // Runs after sampleRate is set, because envelope lengths and the LFO increment are derived
    // from it. voiceCount comes out of the Polyphony case and is needed by setVoiceLimit below.
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    setVoiceLimit(voiceCount);
    return true;
}

void MiniClone::tempoChanged(std::uint64_t flags, double)
{
    if ((flags & kxTempoChanged) != 0 && values[LfoSync] >= 0.5f)
        updateLfoIncrement();
}

// --- Parameters

void MiniClone::setParameter(std::int64_t index, float value)
{
    if (!isValidParameterIndex(index))
        return;
    // The base class goes first: many cases of applyParameter read values[] for the parameters
    // they combine, this one among them.
    kxDSP::setParameter(index, value);
    applyParameter(static_cast<std::int32_t>(index), value);
}

// Depends on Osc3Control, oscillator 3's range and pitch, and the global pitch, so a change to one
// of these ends up here. The exact comparison with rangeFactors[0] works because the range case
// stores that very entry. In the free LFO case the global pitch has no part.
void MiniClone::updateOsc3Pitch() noexcept
{
    // Oscillator 3 as a free LFO runs at its pitch control's rate in hertz whatever the key.
    if (values[Osc3Control] < 0.5f && rangeMultipliers[2] == rangeFactors[0])
        pitchRatios.set(2, lfoRateType().normalisedToValue(values[Osc3Pitch]) / 8.175938f);
    else
        pitchRatios.set(2, globalPitchRatio * semitoneRatio(biSquared(values[Osc3Pitch], 7.0f)));
}

void MiniClone::updateLfoIncrement() noexcept
{
    // The phase spans 2 per cycle.
    if (values[LfoSync] >= 0.5f)
    {
        const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
        const float perSample =
            static_cast<float>(beatsPerSample) * synthDivisionCyclesPerBeat[itemOf(values[LfoSpeed], 16)];
        // Capped at half a cycle per sample. The rate is beats per sample times cycles per beat;
        // at 120 bpm and 48 kHz, one cycle per beat is 2 / 48000 cycles and an increment of about
        // 0.000083. Without stream info the LFO stands still.
        lfo.increment = 2.0f * std::min(perSample, 0.5f);
    }
    else
    {
        lfo.increment = 2.0f * std::min(lfoRateType().normalisedToValue(values[LfoSpeed]) / sampleRate, 0.5f);
    }
}

void MiniClone::updateFeedback() noexcept
{
    const float amount = values[ExternalInputVolume] * values[ExternalInputVolume];
    float feedback = values[ExternalInputEnabled] >= 0.5f ? 4.0f * amount : 0.0f;
    if (values[ExternalInputInvert] >= 0.5f)
        feedback = -feedback;
    // Control 0 carries the signed feedback, control 3 the plain squared amount, which ignores
    // both switches. A volume of 0.5 gives 0.25 for the amount and 1 for the feedback, or -1 when
    // inverted.
    outputControls.set(0, feedback);
    outputControls.set(3, amount);
}

// Settings kept here serve notes to come; where sounding voices hold their own copy, as with
// envelope stages and detuned pitch, eachVoice updates them too. A parameter that enters a
// combined value recomputes it from values[], so volume and switch, for example, may change in
// either order.
void MiniClone::applyParameter(std::int32_t index, float v) noexcept
{
    auto eachVoice = [this](auto&& action) {
        for (Q7Voice* q = head; q; q = q->nextInUser)
            action(*static_cast<MiniCloneVoice*>(q));
    };
    auto setStage = [&](bool amp, std::int32_t stage, float seconds) {
        // Worked out in double so that long times keep their sample count: 3600 s at 48 kHz is
        // 172.8 million samples, more than a float counts exactly. Negative times become 0.
        const auto samples = static_cast<std::int64_t>(std::max(0.0, static_cast<double>(seconds) * sampleRate));
        eachVoice([&](MiniCloneVoice& voice) {
            (amp ? voice.ampEnvelope : voice.filterEnvelope).setStageLength(stage, samples);
        });
    };
    auto mixer = [&](std::int32_t lane, std::int32_t volume, std::int32_t toOutput) {
        // A quarter per lane: three oscillators and noise at full volume add up to 1. Switch and
        // volume share this, so turning a switch back on restores the stored volume.
        mixerLevels.set(static_cast<std::size_t>(lane), values[toOutput] >= 0.5f ? values[volume] * 0.25f : 0.0f);
    };
    switch (index)
    {
    case Polyphony:
    {
        const std::int32_t item = itemOf(v, 5);
        // Items 0 and 1 (Legato, Retrigger) are one voice, 2 to 4 are that many, and 5 (Unison)
        // stacks three.
        const std::int32_t count = item <= 1 ? 1 : item == 5 ? 3 : item;
        unison = item == 5;
        // The voices are not touched here; renderVoices makes the change later. Going from three
        // voices to Unison leaves the count at 3 and so asks for no reset.
        if (count != voiceCount)
            voiceModeChanged = true;
        voiceCount = count;
        retriggerMode = item == 1;
        return;
    }
    case GlideMode: glideMode = static_cast<std::int32_t>(2.0f * v + 0.5f); return;
    // Squared for finer control of short glides: 0 gives 0.01, 0.5 gives 0.2575 and 1 gives 1.
    case GlideTime: glideTime = 0.99f * v * v + 0.01f; return;
    case OutputVolume: outputControls.set(1, 4.0f * v * v); return;
    case ExternalInputVolume:
    case ExternalInputInvert:
    case ExternalInputEnabled: updateFeedback(); return;
    case PatchVolumeParameter: outputControls.set(2, v * v); return;
    case Osc1Range:
    case Osc2Range:
    case Osc3Range:
    {
        const std::int32_t lane = index == Osc1Range ? 0 : index == Osc2Range ? 1 : 2;
        rangeMultipliers.set(static_cast<std::size_t>(lane), rangeFactors[itemOf(v, 5)]);
        // The range decides whether oscillator 3 runs as a free LFO, so its pitch ratio is worked
        // out again once the new multiplier is in place.
        if (index == Osc3Range)
            updateOsc3Pitch();
        return;
    }
    case Osc1Shape: waveforms[0] = itemOf(v, 7); return;
    case Osc2Shape: waveforms[1] = itemOf(v, 7); return;
    case Osc3Shape: waveforms[2] = itemOf(v, 7); return;
    case Osc1Volume:
    case Osc1ToOutput: mixer(0, Osc1Volume, Osc1ToOutput); return;
    case Osc2Volume:
    case Osc2ToOutput: mixer(1, Osc2Volume, Osc2ToOutput); return;
    case Osc3Volume:
    case Osc3ToOutput: mixer(2, Osc3Volume, Osc3ToOutput); return;
    case NoiseVolume:
    case NoiseToOutput: mixer(3, NoiseVolume, NoiseToOutput); return;
    case GlobalPitchTune:
        globalPitchRatio = semitoneRatio(biSquared(v, 12.0f));
        pitchRatios.set(0, globalPitchRatio);
        // Oscillators 2 and 3 multiply globalPitchRatio into their own tuning, so both are
        // recomputed after it changes; oscillator 1 takes it plain.
        applyParameter(Osc2Pitch, values[Osc2Pitch]);
        updateOsc3Pitch();
        return;
    case Osc2Pitch: pitchRatios.set(1, globalPitchRatio * semitoneRatio(biSquared(v, 7.0f))); return;
    case Osc3Pitch:
    case Osc3Control: updateOsc3Pitch(); return;
    case LpfCutoff: filterControls.set(0, v); return;
    case LpfReso: filterControls.set(1, v); return;
    case LpfKeyboardControl1:
    case LpfKeyboardControl2:
        // The two switches weigh one and two thirds: first alone 1/3, second alone 2/3, both 1.
        keyboardTracking = (static_cast<float>(values[LpfKeyboardControl1] > 0.5f) +
                            2.0f * static_cast<float>(values[LpfKeyboardControl2] > 0.5f)) /
                           3.0f;
        return;
    case Env1Attack:
        ampEnvelopeSettings.attack = ampAttackType().normalisedToValue(v);
        setStage(true, MiniCloneEnvelope::Attack, ampEnvelopeSettings.attack);
        return;
    case Env1Decay:
        ampEnvelopeSettings.decay = ampDecayType().normalisedToValue(v);
        setStage(true, MiniCloneEnvelope::Decay, ampEnvelopeSettings.decay);
        return;
    case Env1Release:
        ampEnvelopeSettings.release = ampReleaseType().normalisedToValue(v);
        setStage(true, MiniCloneEnvelope::Release, ampEnvelopeSettings.release);
        return;
    case Env1Sustain:
        ampEnvelopeSettings.sustain = v;
        eachVoice([v](MiniCloneVoice& voice) { voice.ampEnvelope.setSustainLevel(v); });
        return;
    case FltAttack:
        filterEnvelopeSettings.attack = filterAttackType().normalisedToValue(v);
        setStage(false, MiniCloneEnvelope::Attack, filterEnvelopeSettings.attack);
        return;
    case FltDecay:
        filterEnvelopeSettings.decay = filterTimeType().normalisedToValue(v);
        setStage(false, MiniCloneEnvelope::Decay, filterEnvelopeSettings.decay);
        return;
    case FltRelease:
        filterEnvelopeSettings.release = filterTimeType().normalisedToValue(v);
        setStage(false, MiniCloneEnvelope::Release, filterEnvelopeSettings.release);
        return;
    case FltSustain:
        filterEnvelopeSettings.sustain = v;
        eachVoice([v](MiniCloneVoice& voice) { voice.filterEnvelope.setSustainLevel(v); });
        return;
    case LfoShape:
    {
        const std::int32_t item = itemOf(v, MiniCloneLfo::NumShapes - 1);
        // setStreamInfo sends the value again, so the comparison keeps a random shape from drawing
        // a new number when nothing changed.
        if (item != lfoShapeItem)
        {
            lfoShapeItem = item;
            lfo.shape = item;
            if (item == MiniCloneLfo::Random1 || item == MiniCloneLfo::Random2)
                lfo.drawRandom();
        }
        return;
    }
    case LfoSync:
        // The control keeps its stored position but now names divisions instead of hertz, in this
        // instance's table alone. The type is swapped before the listener is told, so a host that
        // reads the descriptor in answer gets the new one.
        parameterTable[LfoSpeed].type =
            v >= 0.5f ? static_cast<const kxParameterType*>(&miniCloneDivisionType()) : &lfoRateType();
        updateLfoIncrement();
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, LfoSpeed, nullptr, 0, 0.0f);
        return;
    case LfoSpeed: updateLfoIncrement(); return;
    case ModSourceLeft: modSourceLeft = itemOf(v, MiniCloneVoice::NumSources - 1); return;
    case ModSourceRight: modSourceRight = itemOf(v, MiniCloneVoice::NumSources - 1); return;
    // Stored inverted: 1 means this oscillator takes no modulation.
    case Oscillator1Modulation: modulationOff.set(0, v < 0.5f ? 1.0f : 0.0f); return;
    case Oscillator2Modulation: modulationOff.set(1, v < 0.5f ? 1.0f : 0.0f); return;
    case Oscillator3Modulation: modulationOff.set(2, v < 0.5f ? 1.0f : 0.0f); return;
    case FilterModulation: filterModulation = v >= 0.5f ? 1.0f : 0.0f; return;
    case VcaModulation: vcaModulation = v >= 0.5f ? 1.0f : 0.0f; return;
    case UnisonDetuneAmount:
        // The spread runs from 0.001 to 1 and scales the voice's detune, so the centre voice with
        // detune 0 stays on its key. Pitches are recomputed from the key, not from the old pitch,
        // so nothing drifts when the control is moved often.
        unisonSpread = 0.999f * v * v + 0.001f;
        eachVoice([this](MiniCloneVoice& voice) {
            voice.pitch = static_cast<float>(voice.key) + voice.detune * unisonSpread;
            voice.frequency = 440.0f * std::exp2((voice.pitch - 69.0f) / 12.0f);
        });
        return;
    case ModWheelParameter:
    case ModWheelTrim: modulationAmount = values[ModWheelParameter] * values[ModWheelTrim]; return;
    case LegatoPriority: noteStack.setMode(itemOf(v, 3)); return;
    case PitchBendUpRange:
    case PitchBendDownRange:
        // The bend range is passed on to the patch, which may be absent. A value of 2 semitones is
        // sent as 2 / 24, and 12 as 0.5.
        if (patch)
            patch->setParameter(index == PitchBendUpRange ? Q7Patch::BendRangeUp : Q7Patch::BendRangeDown,
                                static_cast<float>(itemOf(v, 12)) / 24.0f);
        return;
    case LfoDirection:
        switch (itemOf(v, 2))
        {
        // renderChunk applies value * lfoScale + lfoOffset: 0.75 stays 0.75 for Up, becomes -0.75
        // for Down and 0.5 for Both, which doubles and shifts it.
        case 0:
            lfoScale = 1.0f;
            lfoOffset = 0.0f;
            break;
        case 1:
            lfoScale = -1.0f;
            lfoOffset = 0.0f;
            break;
        default:
            lfoScale = 2.0f;
            lfoOffset = -1.0f;
            break;
        }
        return;
    case LfoLevel: lfo.depth = v; return;
    default: return; // read live by the voices
    }
}

// --- MIDI

bool MiniClone::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord record = readStampedRecord(event);
    // Raw MIDI status bytes start at 0x80 and library record types lie below; raw messages skip
    // the queue and are handled at once.
    const bool raw = record.type >= 0x80;
    const std::int32_t offset = record.time;
    const InstrumentEvent kind = classifyEvent(record);
    // Library records stamped later in the block wait for their sample (note-ons excepted:
    // their offset becomes the voice's start delay).
    if (!raw && offset > 0 && kind != InstrumentEvent::NoteOn && kind != InstrumentEvent::Other &&
        record.type != Q7MidiRecord::NoteOn)
    {
        // Controller 123 goes in one sample early, so that notes starting at its own stamp come
        // after it and survive.
        const bool allNotesOff = kind == InstrumentEvent::Controller && record.data1 == 123;
        queueMidiEvent(allNotesOff ? offset - 1 : offset, &record, kind == InstrumentEvent::PitchBend ? 16 : 8);
        return true;
    }
    switch (kind)
    {
    case InstrumentEvent::NoteOn: noteOn(record); return true;
    case InstrumentEvent::NoteOff:
        // A note-on of velocity 0 is a key going up, at its own sample.
        if (record.type == Q7MidiRecord::NoteOn && offset > 0)
        {
            // Retyped, because the queued record would otherwise arrive as a note-on again instead
            // of a plain key-up.
            record.type = Q7MidiRecord::NoteOff;
            queueMidiEvent(offset, &record, 8);
            return true;
        }
        noteOff(record.data1);
        return true;
    case InstrumentEvent::PitchBend:
        bendSemitones = bendSemitonesOf(record);
        bendFactor = semitoneRatio(bendSemitones) / sampleRate;
        return true;
    case InstrumentEvent::Controller: controller(record.data1, record.data2); return true;
    case InstrumentEvent::ChannelPressure: pressure(0, record.data1, true); return true;
    case InstrumentEvent::KeyPressure: pressure(record.data1, record.data2, record.data1 == 0); return true;
    default: return false;
    }
}

void MiniClone::pressure(std::int32_t key, std::int32_t value, bool allKeys) noexcept
{
    // Squared and scaled so that 127 comes to about 1 and 64 to about 0.25. The small addend keeps
    // a received pressure of 0 just above zero.
    const float amount = static_cast<float>(value * value) * 6.200012e-5f + 1e-8f;
    for (Q7Voice* q = head; q; q = q->nextInUser)
        if (allKeys || q->key == key)
            static_cast<MiniCloneVoice*>(q)->modSources[MiniCloneVoice::Pressure] = amount;
}

// In Unison a new key moves the stack that is already held instead of starting three more voices;
// without one it starts a centre voice and two detuned either way. If the event queue has no room,
// the note is dropped before it changes anything.
void MiniClone::noteOn(const Q7MidiRecord& record) noexcept
{
    if (!hasEventRoom())
        return;
    if (unison)
    {
        bool anyHeld = false;
        for (Q7Voice* q = head; q; q = q->nextInUser)
            anyHeld = anyHeld || q->state >= MiniCloneVoice::Sustained;
        if (anyHeld)
        {
            for (Q7Voice* q = head; q; q = q->nextInUser)
                if (q->state >= MiniCloneVoice::Sustained)
                    retriggerVoice(record, *static_cast<MiniCloneVoice*>(q));
            return;
        }
        // The chain stops at the first failure, so no detuned voice starts without the centre one.
        if (startNote(record, 0.0f) && startNote(record, unisonDetune))
            startNote(record, -unisonDetune);
        return;
    }
    startNote(record, 0.0f);
}

// Starts a voice or, when gliding with no voice free, moves one that sounds. Returns false when
// there is no listener or it refuses, when the note stack does not take the record, or when no
// voice can be had. A voice limit of 0 counts as room for more.
bool MiniClone::startNote(const Q7MidiRecord& record, float detune) noexcept
{
    // Taken before the new key enters the stack, so Legato glide asks for another key that is
    // already down.
    const std::int32_t held = noteStack.size();
    const bool free = voiceLimit == 0 || heldVoices != voiceLimit;
    const bool glide = (glideMode == 1 && held > 0) || glideMode == 2;
    if (glide && !free)
    {
        MiniCloneVoice* victim = nullptr;
        if (held < voiceLimit)
        {
            // With fewer keys than voices the quietest voice is the candidate. If that one has
            // already been let go it is not moved, and the normal start below follows.
            for (Q7Voice* q = head; q; q = q->nextInUser)
                if (victim == nullptr || q->level < victim->level)
                    victim = static_cast<MiniCloneVoice*>(q);
            if (victim && victim->state < MiniCloneVoice::Sustained)
                victim = nullptr;
        }
        else
        {
            for (Q7Voice* q = head; q; q = q->nextInUser)
                victim = static_cast<MiniCloneVoice*>(q);
        }
        if (victim)
            return retriggerVoice(record, *victim);
    }
    const float glideSource = glide ? static_cast<float>(lastNote) : static_cast<float>(record.data1);
    const float startPitch = glide ? lastPitch : 0.0f;
    if (listener == nullptr)
        return false;
    // Stays 0, a refusal, unless the listener writes 1 into it.
    std::int32_t answer = 0;
    listener->dspEvent(this, kxEventVoiceRequest, voiceTag, &answer, sizeof answer, 0.0f);
    if (answer != 1)
        return false;
    if (!noteStack.noteOn(record))
        return false;
    auto* voice = static_cast<MiniCloneVoice*>(startVoice(voiceTag));
    if (voice == nullptr)
        return false;
    // While processing, the voice is started here with record.time as its delay. Otherwise the
    // same data travels in an event, with a delay one sample longer, and handleVoiceEvent starts
    // the voice.
    if (isProcessing())
    {
        voice->start(record, *this, record.time, startPitch, glideSource, detune);
        return true;
    }
    VyxVoiceEvent deferred;
    deferred.voice = voice;
    const DeferredStart start{StartEvent, record.time + 1, record, startPitch, glideSource, detune, 0.0f};
    std::memcpy(deferred.payload, &start, sizeof start);
    queueVoiceEvent(deferred, false);
    return true;
}

bool MiniClone::retriggerVoice(const Q7MidiRecord& record, MiniCloneVoice& voice) noexcept
{
    // A restart is asked for when the voice has already been let go, when its key has another
    // event queued at the same time, or in Retrigger mode.
    const bool restart =
        voice.state < MiniCloneVoice::Sustained || hasQueuedEvent(record.time, voice.key) || retriggerMode;
    if (!noteStack.noteOn(record))
        return false;
    // Far above normal levels, so that the search for the quietest voice in startNote does not
    // pick this one again straight away.
    voice.level = 1000.0f;
    if (isProcessing())
    {
        voice.retrigger(record, record.time, restart);
        return true;
    }
    VyxVoiceEvent deferred;
    deferred.voice = &voice;
    const DeferredStart move{RetriggerEvent, record.time + 1, record, 0.0f, 0.0f, 0.0f, restart ? 1.0f : 0.0f};
    std::memcpy(deferred.payload, &move, sizeof move);
    // The flag marks a move still to come, which controller 123 uses to spare the voice. It is set
    // just when the event got into the queue.
    if (queueVoiceEvent(deferred, true))
        voice.retriggerPending = true;
    return true;
}

void MiniClone::handleVoiceEvent(VyxVoiceEvent& record) noexcept
{
    auto* voice = static_cast<MiniCloneVoice*>(record.voice);
    // noteOff and killVoice set eventSerial to -1, so an event queued before the voice was
    // released or killed no longer matches and is dropped.
    if (voice == nullptr || record.serial != voice->eventSerial)
        return;
    DeferredStart event;
    std::memcpy(&event, record.payload, sizeof event);
    if (event.type == RetriggerEvent)
        voice->retrigger(event.record, event.delay, event.restart > 0.0f);
    else if (event.type == StartEvent)
        voice->start(event.record, *this, event.delay, event.startPitch, event.glideSource, event.detune);
}

// Keys from 0x80 up are the pedal's own calls: 188 means key 60 let go by the pedal. Those skip
// the note stack, which the key left when it went up, and touch just voices in the Sustained
// state.
void MiniClone::noteOff(std::int32_t note) noexcept
{
    if (!hasEventRoom())
        return;
    const bool internal = note >= 0x80;
    const std::int32_t key = internal ? note - 0x80 : note;
    Q7MidiRecord fallback;
    bool hasFallback = false;
    if (!internal)
    {
        if (const Q7MidiRecord* back = noteStack.removeKey(key))
        {
            fallback = *back;
            hasFallback = true;
        }
    }
    for (Q7Voice* q = head; q; q = q->nextInUser)
    {
        auto& voice = *static_cast<MiniCloneVoice*>(q);
        if (voice.key != key || voice.instrument == nullptr || voice.startDelay != 0 || voice.retriggerCountdown != 0)
            continue;
        if (internal ? voice.state != MiniCloneVoice::Sustained : voice.state < MiniCloneVoice::Released)
            continue;
        if (voice.state >= MiniCloneVoice::Sustained && sustainPedal)
        {
            voice.state = MiniCloneVoice::Sustained;
        }
        else if (hasFallback && (voiceCount == 1 || unison))
        {
            // Back to the key still held, gliding from the pitch that sounds now.
            if (isProcessing())
            {
                // Starts from the frequency and semitone position reached so far, unfinished glide
                // included, so falling back mid-glide makes no step.
                voice.setNote(fallback, 0, voice.frequency * voice.glideRatio,
                              static_cast<float>(voice.key) + voice.glideSemitones, voice.detune);
                voice.state = MiniCloneVoice::Held;
                voice.refreshTargets();
            }
            else
            {
                VyxVoiceEvent deferred;
                deferred.voice = &voice;
                // The final 0 is restart: the fallback key was held throughout, so the move does
                // not ask for a new start.
                const DeferredStart move{RetriggerEvent, 0, fallback, 0.0f, 0.0f, 0.0f, 0.0f};
                std::memcpy(deferred.payload, &move, sizeof move);
                if (queueVoiceEvent(deferred, true))
                    voice.retriggerPending = true;
            }
        }
        else
        {
            // Invalidates a queued start or move for this voice, which would otherwise revive it
            // after the release.
            voice.eventSerial = -1;
            voice.state = MiniCloneVoice::Released;
            voice.ampEnvelope.release();
            voice.filterEnvelope.release();
        }
    }
}

// Fades the voice out quickly instead of cutting it. It stays in the list as Dead until its render
// returns false and renderChunk takes it out; noteOff passes over Dead voices.
void MiniClone::killVoice(MiniCloneVoice& voice, std::int64_t samples) noexcept
{
    voice.eventSerial = -1;
    voice.state = MiniCloneVoice::Dead;
    voice.ampEnvelope.fastRelease(samples);
}

void MiniClone::controller(std::int32_t number, std::int32_t value) noexcept
{
    switch (number)
    {
    case 1: setParameter(ModWheelParameter, static_cast<float>(value) / 127.0f); return;
    case 64:
        if (value >= 64)
        {
            sustainPedal = true;
        }
        else if (sustainPedal)
        {
            // Cleared before the loop: noteOff tests sustainPedal and would otherwise put the
            // voices straight back into Sustained.
            sustainPedal = false;
            // The pedal lets go of every voice it held.
            for (Q7Voice* q = head; q; q = q->nextInUser)
                if (q->state == MiniCloneVoice::Sustained)
                    noteOff(q->key + 0x80);
        }
        return;
    case 120:
    {
        noteStack.clear();
        const auto samples = static_cast<std::int64_t>(sampleRate * 0.0015f);
        for (Q7Voice* q = head; q; q = q->nextInUser)
            killVoice(*static_cast<MiniCloneVoice*>(q), samples);
        return;
    }
    case 121:
        bendFactor = 1.0f / sampleRate;
        bendSemitones = 0.0f;
        for (Q7Voice* q = head; q; q = q->nextInUser)
            static_cast<MiniCloneVoice*>(q)->modSources[MiniCloneVoice::Pressure] = 0.0f;
        // Lets the pedal go through the normal path, which releases the voices it holds.
        controller(64, 0);
        return;
    case 123:
    {
        const auto samples = static_cast<std::int64_t>(sampleRate * 0.0015f);
        for (Q7Voice* q = head; q; q = q->nextInUser)
        {
            auto& voice = *static_cast<MiniCloneVoice*>(q);
            // Notes that start or move later in the block (at the stamp after this one) stay.
            if (voice.stealPending || voice.retriggerPending || voice.startDelay > 0 || voice.retriggerCountdown > 0)
                continue;
            killVoice(voice, samples);
            // Keys are erased one by one, unlike controller 120's clear, so that notes spared
            // above keep their place in the stack.
            noteStack.eraseKey(voice.key);
        }
        return;
    }
    default: return;
    }
}

// --- Voices

void MiniClone::stealManagedVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    // A stolen voice gets 50 ms, 2400 samples at 48 kHz, to fade, so it can go on sounding beside
    // its successor for that time; the residual pair is not used.
    if (voice)
        killVoice(*static_cast<MiniCloneVoice*>(voice), static_cast<std::int64_t>(sampleRate * 0.05f));
}

void MiniClone::stealVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    stealManagedVoice(voice, residualPair);
}

void MiniClone::removeVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    retireVoice(voice, residualPair);
}

void MiniClone::retireVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    if (voice == nullptr)
        return;
    // The listener hears of the end just for voices found in this instrument's list that carry a
    // tag, and before the base class removes them. The tag is handed over as a copy.
    bool held = false;
    for (Q7Voice* q = head; q; q = q->nextInUser)
        held = held || q == voice;
    if (held && voice->tag != 0 && listener)
    {
        std::int32_t weight = voice->tag;
        listener->dspEvent(this, kxEventVoiceEnded, 0, &weight, sizeof weight, 0.0f);
    }
    Q7VoiceUser::removeVoice(voice, residualPair);
}

// n must not exceed the length of lfoBuffer. The LFO is written first, once for the whole chunk,
// so that it advances the same however many voices sound.
void MiniClone::renderChunk(float* left, float* right, std::int32_t n) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        lfoBuffer[static_cast<std::size_t>(i)] = lfo.tick() * lfoScale + lfoOffset;
    // link points at the pointer leading to the current voice, so an ended voice is cut out
    // without a special case for the head, and link then already leads to the next one.
    Q7Voice** link = &head;
    while (Q7Voice* q = *link)
    {
        if (static_cast<MiniCloneVoice*>(q)->render(left, right, n))
        {
            link = &q->nextInUser;
            continue;
        }
        *link = q->nextInUser;
        q->nextInUser = nullptr;
        // Read before releaseVoice, after which the voice is no longer ours to look at.
        const std::int32_t weight = q->tag;
        releaseVoice(q);
        if (weight != 0 && listener)
        {
            std::int32_t ended = weight;
            listener->dspEvent(this, kxEventVoiceEnded, 0, &ended, sizeof ended, 0.0f);
        }
    }
}

void MiniClone::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    if (!startStereoRender(outputs, frames, offset))
        return;
    // A new voice count takes effect here, before this call renders. Queued events go first, as
    // they point at the voices released next; the listener is then told that the voices were
    // reset.
    if (voiceModeChanged)
    {
        emptyVoiceEvents();
        releaseAllVoices();
        setVoiceLimit(voiceCount);
        if (listener)
            listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
        voiceModeChanged = false;
    }
    // Tested before rendering, so a block in which the last voice ends is still marked as
    // sounding.
    if (head && flags)
        *flags &= ~kxProcessOutputSilent;
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    // The work buffers hold one stream block; a longer call is rendered in pieces.
    const auto capacity = static_cast<std::int64_t>(lfoBuffer.size());
    if (capacity == 0)
        return;
    for (std::int64_t done = 0; done < frames;)
    {
        const auto n = static_cast<std::int32_t>(std::min(capacity, frames - done));
        renderChunk(left + done, right + done, n);
        done += n;
    }
    // Added once over the full length, after the chunks, so it does not depend on how the call was
    // split.
    addDeclickResidual(left, right, frames, 0.9f);
}

} // namespace Fenn::Q7M
