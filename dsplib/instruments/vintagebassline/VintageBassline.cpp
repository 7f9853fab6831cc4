/*
 * Plays one bass voice from a stack of held keys, with its own glide, envelopes, filter, boost and
 * drive settings. midiEvent acts on events or queues them by their time stamp; noteOn claims the
 * single voice from the listener and then lets the note wait, start at once or go through the
 * voice event queue. Those routes meet in startNote, which chooses between a new phrase and a
 * legato change of pitch. setParameter turns normalised values into per-sample coefficients, so it
 * depends on invSampleRate, and setStreamInfo must set the rate before it applies the parameters
 * and copies targets into smoothed values.
 */
#include "dsplib/instruments/vintagebassline/VintageBassline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"

namespace Fenn::Q7M {

namespace {

constexpr float ln2Over12 = 0.057762265f;
constexpr float twoPi = 6.2831853f;

// Built on the first call and shared from then on, so the type exists whenever the parameter table
// is put together.
const kxParameterTypeExp& glideType()
{
    static const kxParameterTypeExp type("s", nullptr, 0.01f, 2.0f);
    return type;
}

// Used by the table for display and by setParameter for the multiplier, so a new range here
// changes both text and sound.
const kxParameterTypeExp& boostFrequencyType()
{
    static const kxParameterTypeExp type("", "* %.1f", 1.0f, 240.0f);
    return type;
}

// Used for the parameter's text; the coefficient comes from a separate exponential in
// setParameter, so a new range here does not alter the sound.
const kxParameterTypeExp& cutoffType()
{
    static const kxParameterTypeExp type("Hz", nullptr, 20.0f, 20000.0f);
    return type;
}

const kxParameterTypeExp& highPassType()
{
    static const kxParameterTypeExp type("Hz", nullptr, 10.0f, 500.0f);
    return type;
}

const kxParameterInfo* basslineTable()
{
    static const kxParameterTypeString startPhase("Free|0 Degr|180 Degr", -1);
    static const kxParameterTypeString driveType("Overdrive|Clip", -1);
    static const VintageBassline::kxParameterTypeWaveform waveform;
    static const VintageBassline::kxParameterTypeEQEnv eqEnv;
    static const VintageBassline::kxParameterTypeAttck attack;
    const kxParameterType* percent = &kxParameterTypePercent::shared();
    using namespace CloneParameterTypes;
    using P = VintageBassline;
    static const kxParameterInfo table[P::NumParameters] = {
        {"Wave", "Waveform", &waveform, "", P::Wave, 0, 0.5f, 0},
        {"Sub", "Sub-Octave", percent, "", P::Sub, 0, 0.0f, 0},
        {"Fifth", "Fifth", percent, "", P::Fifth, 0, 0.0f, 0},
        {"StartPhaseMode", "Start Phase", &startPhase, "", P::StartPhaseMode, 0, 0.0f, 0},
        {"Glide", "Glide Time", &glideType(), "", P::Glide, 0, 0.5f, 0},
        {"EQGain", "Boost", &boostDecibels(), "", P::EQGain, 0, 0.0f, 0},
        {"EQFreq", "Boost Freq", &boostFrequencyType(), "", P::EQFreq, 0, 0.5f, 0},
        {"EQEnv", "Boost Env", &eqEnv, "", P::EQEnv, 0, 0.5f, 0},
        {"Cutoff", "LP Cutoff", &cutoffType(), "", P::Cutoff, 1, 0.5f, 0},
        {"Reso", "Reso", percent, "", P::Reso, 1, 0.5f, 0},
        {"EnvMod", "Filter Env", &kxParameterTypeBiPercent::shared(), "", P::EnvMod, 1, 0.75f, 0},
        {"HPFCutoff", "HP Cutoff", &highPassType(), "", P::HPFCutoff, 1, 0.0f, 0},
        {"Attack", "Amp Attack", &attack, "", P::Attack, 2, 0.5f, 0},
        {"AmpDecay", "Amp Decay", percent, "", P::AmpDecay, 2, 0.88413f, 0},
        {"FilterDecay", "Filter Decay", percent, "", P::FilterDecay, 2, 0.5f, 0},
        {"PitchAttack", "Pitch Mod", percent, "", P::PitchAttack, 2, 0.0f, 0},
        {"Drive", "Drive", percent, "", P::Drive, 3, 0.0f, 0},
        {"DriveType", "Drive Type", &driveType, "", P::DriveType, 3, 0.0f, 0},
        {"VeloToAmp", "Velo-Amp", percent, "", P::VeloToAmp, 4, 0.5f, 0},
        {"VeloToFilter", "Velo-Filter", percent, "", P::VeloToFilter, 4, 0.0f, 0},
        {"VeloToEQ", "Velo-Boost", percent, "", P::VeloToEQ, 4, 0.0f, 0},
        {"RetriggerEnv", "Env Retrigger", &onOff(), "", P::RetriggerEnv, 5, 0.0f, 0},
        {"PitchBendRange", "Bend Range", &integer0to12(), "", P::PitchBendRange, 5, 0.2f, 0},
        {"Level", "Global", &levelDecibels(), "", P::Level, 5, 0.7071f, 0},
    };
    return table;
}

using CloneParameterTypes::itemOf;

/** Velocity 0..127 onto 0..1 along a gentle curve (1 at 127). */
float velocityCurve(std::int32_t velocity) noexcept
{
    // The factor makes u about 0.618 at velocity 127, where (1 + u) * u is 1. Velocity 64 gives
    // about 0.41.
    const float u = static_cast<float>(velocity) * 0.0048664f;
    return (1.0f + u) * u;
}

} // namespace

// --- Display types

void VintageBassline::kxParameterTypeWaveform::valueToText(float x, char* text, std::size_t size) const
{
    // The pure shapes own small ranges round 0, 1/3, 2/3 and 1, and the mixtures fill the gaps. At
    // 0.2 the result is (0.33 - 0.2) * 300 = 39, shown as "39%Oct 61%Sw".
    if (x < 0.01f)
    {
        kxCopyTextInto(text, size, "Saw Oct");
    }
    else if (x < 0.32f)
    {
        const double a = (0.33 - x) * 300.0;
        kxFormat(text, size, "%.0f%%Oct %.0f%%Sw", a, 100.0 - a);
    }
    else if (x < 0.35f)
    {
        kxCopyTextInto(text, size, "Saw");
    }
    else if (x < 0.65f)
    {
        const double a = (x - 0.34) * 300.0;
        kxFormat(text, size, "%.0f%%Sw %.0f%%Squ", 100.0 - a, a);
    }
    else if (x < 0.68f)
    {
        kxCopyTextInto(text, size, "Square");
    }
    else if (x < 0.99f)
    {
        const double a = (x - 0.67) * 300.0;
        kxFormat(text, size, "%.0f%%Sq %.0f%%Sn", 100.0 - a, a);
    }
    else
    {
        kxCopyTextInto(text, size, "Sine");
    }
}

void VintageBassline::kxParameterTypeEQEnv::valueToText(float x, char* text, std::size_t size) const
{
    // Each half of the range counts from the centre: 0.75 reads "Freq 50%" and 0.25 reads "Gain
    // 50%". Exactly 0.5 is off, where setParameter makes both depths zero.
    if (x > 0.5f)
        kxFormat(text, size, "Freq %.0f%%", (x - 0.5) * 200.0);
    else if (x < 0.5f)
        kxFormat(text, size, "Gain %.0f%%", (0.5 - x) * 200.0);
    else
        kxCopyTextInto(text, size, "Off");
}

void VintageBassline::kxParameterTypeAttck::valueToText(float x, char* text, std::size_t size) const
{
    if (x > 0.5f)
        kxFormat(text, size, "%.0f%% Hard", (x - 0.5) * 200.0);
    else if (x < 0.5f)
        kxFormat(text, size, "%.0f%% Soft", (0.5 - x) * 200.0);
    else
        kxCopyTextInto(text, size, "Neutral");
}

// --- Life cycle

VintageBassline::VintageBassline(kxDSP_Parent* parent_, kxStreamInfo* info) : VyxVoiceManagedDSP(parent_, info)
{
    initParameters(basslineTable(), NumParameters, NumParameters);
    voiceTag = voiceWeight;
    eventSerial = -1;
    // The bend ranges go to the patch; voices never come from its pool.
    patch = Q7Patch::getPatch(parent_);
    // Without a usable rate the member keeps its initial value; setStreamInfo sets it again for
    // each stream.
    if (info && info->sampleRate > 0.0f)
        invSampleRate = 1.0f / info->sampleRate;
    preClip.setKnee(0.2f);
    driveClip.setKnee(0.1f);
}

VintageBassline::~VintageBassline() = default;

bool VintageBassline::setStreamInfo(kxStreamInfo* info)
{
    VyxVoiceManagedDSP::setStreamInfo(info);
    if (listener)
        listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
    // Starts queued for the old stream are dropped along with the voice they were meant for.
    voiceEventCount = 0;
    voiceEventRead = 0;
    voiceEventsPending = false;
    // The reset above ended every voice the listener counted: the claim is gone too.
    claimedVoiceId = 0;
    clearWaitingNote();
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    const std::int32_t blockSize = streamInfo && streamInfo->blockSize > 0 ? streamInfo->blockSize : 4096;
    invSampleRate = 1.0f / rate;
    noteStack.clear();
    bendRatio = 1.0f;
    modWheel = 0.0f;
    smoothedModWheel = 0.0f;

    impulseRingA.clear();
    impulseRingB.clear();
    integrator = 0.0f;
    sinePhase = fifthSinePhase = subSinePhase = 0.0f;
    phaseA = phaseB = 0.5f;
    // Frequencies are kept in cycles per sample; this one is middle C. Glide has nothing to cover
    // as both values are equal.
    targetFrequency = glidedFrequency = 261.62555f * invSampleRate;
    edgeA = edgeB = false;
    subState = 0.0f;
    cutoffEnvelope = 0.0f;
    attackStep = 0.0f;
    filterState1 = filterState2 = filterPreviousInput = filterOutput = 0.0f;
    attackLevel = 1.0f;
    driveClip.setKnee(0.1f);
    smoothedAmplitude = amplitude = 0.0f;
    dcState = 0.0f;
    ampVelocity = 1.0f;
    boostRampLength = 8.0f;
    boostRampSamples = 8;
    boostRampCounter = 0;

    // Needs the new invSampleRate from above, and must come before the smoothed values below take
    // over gains and boost targets.
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);

    // A time constant of about 10 ms. The other coefficients multiply the small step 1 - c to get
    // faster or slower fades without further exponentials: at 44100 Hz c is about 0.9977, the
    // steal fade 0.9955 and the note-off fade 0.982.
    const float c = std::exp(-100.12f / rate);
    releaseCoefficient = c;
    fastCoefficient = 1.0f - 25.0f * (1.0f - c);
    releaseDecayModulation = 1.0f - 0.01f * (1.0f - c);
    quickCoefficient = 1.0f - 2.0f * (1.0f - c);
    noteOffCoefficient = 1.0f - 8.0f * (1.0f - c);
    pitchEnvelopeDecay = std::exp(-89.38f / rate);
    smoothingCoefficient = 1.0f - std::exp(-48.42422f / rate);
    // The smaller of the two steps is taken, so a ramp lasts 1/32 second or one block, whichever
    // is longer. At 44100 Hz the change comes at about 1378 samples.
    levelRamp =
        32.0f * static_cast<float>(blockSize) / rate > 1.0f ? 1.0f / static_cast<float>(blockSize) : 32.0f / rate;
    decayModulation = 1.0f;
    cutoffPeak = cutoffBase = cutoffRatio = 0.0f;
    // From here smoothed values start at their targets, so the new stream does not begin with a
    // sweep from old settings.
    levelCurrent = levelGain * volume;
    thresholdA = thresholdB = 0.5f;
    smoothedKneeGain = kneeGain;
    smoothedMakeupGain = makeupGain;
    driveCurrent = driveGain;
    overdriveMemory = driveClipMemory = preClipMemory = 0.0f;
    boostState1 = boostState2 = 0.0f;
    std::copy(std::begin(boostTarget), std::end(boostTarget), std::begin(boostCurrent));
    std::fill(std::begin(boostStep), std::end(boostStep), 0.0f);
    preClip.setKnee(0.2f);
    preClip.gain = 1.0f;
    tail = 0.0f;
    retriggerFlag = false;
    return true;
}

// --- Parameters

void VintageBassline::setParameter(std::int64_t index, float x)
{
    // Checked before the cast to the enum and before anything is stored.
    if (!isValidParameterIndex(index))
        return;
    kxDSP::setParameter(index, x);
    const float inv = invSampleRate;
    const float sr = 1.0f / inv;
    switch (static_cast<Parameter>(index))
    {
    case Wave:
        if (x >= 0.75f)
        {
            // Over the last quarter the square fades out as the sine comes in. At 0.75 both
            // branches give shape 0, no sine and full square, so the sweep has no step.
            const float t = 4.0f * (x - 0.75f);
            waveShape = 0.0f;
            sineMix = 2.5f * t;
            squareGain = (1.0f - t) * (1.0f - t);
        }
        else
        {
            const float y = 4.0f * x / 3.0f;
            // The shape runs from 1.5 at the bottom through 1 at x = 0.375 to 0 at 0.75; both
            // formulas give 1 where they meet.
            waveShape = y < 0.5f ? 1.5f - y : 2.0f - 2.0f * y;
            sineMix = 0.0f;
            squareGain = 1.0f;
        }
        // levelGain contains waveShape, so it has to be worked out again.
        setParameter(Level, values[Level]);
        return;
    case Sub: subLevel = 0.71f * x; return;
    case Fifth: fifthLevel = x; return;
    case StartPhaseMode: startPhaseMode = itemOf(x, 2); return;
    // The share of the remaining distance covered per sample. The time constant grows from about 4
    // ms at 0 to about 220 ms at 1.
    case Glide: glideCoefficient = 1.0f - std::exp(-std::exp(5.5f - 4.0f * x) * inv); return;
    // The offset comes from EQEnv, which lowers the resting boost to make room for its envelope.
    // The clamp keeps the result within 0 to 48 dB.
    case EQGain: boostDb = std::clamp(x + boostGainOffset, 0.0f, 1.0f) * 48.0f; return;
    case EQFreq:
        boostMultiplier = boostFrequencyType().normalisedToValue(std::clamp(x + boostFreqOffset, 0.0f, 1.0f));
        return;
    case EQEnv:
    {
        // Only one side is active at a time: above the centre the envelope moves the frequency,
        // below it the gain. At 0.75, f is 0.5, so the offset is -0.125 and the depth 6.25; at
        // 0.25 the gain offset is -0.25 and the depth 24 dB.
        const float f = x > 0.5f ? 2.0f * (x - 0.5f) : 0.0f;
        boostFreqOffset = -0.5f * f * f;
        boostFreqDepth = 100.0f * f * f * f * f;
        const float g = x < 0.5f ? 2.0f * (0.5f - x) : 0.0f;
        boostGainOffset = -0.5f * g;
        boostGainDepth = 48.0f * g;
        // Both base values include the offsets just changed, so they are derived again from the
        // stored parameters.
        setParameter(EQFreq, values[EQFreq]);
        setParameter(EQGain, values[EQGain]);
        return;
    }
    // The offset belongs to EnvMod, which therefore calls this case again. startEnvelopes replaces
    // the coefficient with one scaled by velocity when a note begins.
    case Cutoff: cutoffCoefficient = 220.0f * std::exp(6.0f * (x + cutoffOffset)) * inv; return;
    // Falls from 1.5 without resonance to 0.02 at full resonance, so over the range 0 to 1 the
    // damping does not reach zero.
    case Reso: damping = 1.48f * (1.0f - x) * (1.0f - x) + 0.02f; return;
    case EnvMod:
    {
        const float f = 2.0f * std::fabs(x - 0.5f);
        // A positive envelope lowers the resting cutoff and a negative one raises it. The default
        // 0.75 gives offset -0.125 and depth 6.25; at 0 the depth is -0.99, which leaves the
        // envelope's start at 1 % of the base, still above zero.
        cutoffOffset = x < 0.5f ? 0.5f * f * f : -0.5f * f * f;
        envelopeDepth = x < 0.5f ? -0.99f * f : 100.0f * f * f * f * f;
        setParameter(Cutoff, values[Cutoff]);
        return;
    }
    case HPFCutoff:
    {
        const float w = highPassType().normalisedToValue(x) * inv;
        // For low frequencies this is close to 2 pi w, with a correction that grows with w: 500 Hz
        // at 44100 Hz gives about 0.069 instead of 0.071.
        highPassCoefficient = ((w * w - w) * 17.7f + twoPi) * w;
        return;
    }
    case Attack:
        if (x < 0.5f)
        {
            const float f = 1.0f - 2.0f * x;
            attackStart = 0.0f;
            // A soft attack climbs from 0 to 1 in up to 50 ms; x = 0.25 takes 25 ms.
            attackRate = 1.0f / (f * 0.05f * sr);
        }
        else if (x > 0.5f)
        {
            attackStart = 7.0f * (2.0f * x - 1.0f) + 1.0f;
            // Just the sign of this value counts: it tells startAttack to work out the fall from
            // the note's frequency. The start level reaches 8 at x = 1.
            attackRate = -0.1f;
        }
        else
        {
            attackStart = 1.0f;
            attackRate = 0.0f;
        }
        return;
    // Near the top the multiplier is exactly 1, so the level holds for as long as the key does.
    // Below that the time constant runs from about 11 ms to about 3 seconds.
    case AmpDecay: decayMultiplier = x > 0.995f ? 1.0f : std::exp(-std::exp(4.5f - 5.7f * x) * inv); return;
    case FilterDecay:
        // Unlike AmpDecay this stores the step and not the multiplier, so no decay is 0 here and 1
        // there.
        filterDecayCoefficient = x > 0.995f ? 0.0f : 1.0f - std::exp(-std::exp(4.8f - 4.6f * x) * inv);
        return;
    case PitchAttack: pitchAttackAmount = 7.0f * x * x; return;
    case Drive:
        driveGain = 8.0f * x * x + 1.0f;
        driveBias = x < 0.01f ? 40.0f : 4.0f;
        kneeGain = 20.0f * x * x * x + 0.125f;
        // The fixed value continues the curve: at x = 0.21 kneeGain is about 0.310, and 2.5 /
        // 0.310 is about 8.06.
        makeupGain = x < 0.21f ? 2.5f / kneeGain : 8.058798f;
        return;
    case DriveType: clipMode = x > 0.5f; return;
    case VeloToAmp: veloToAmp = x; return;
    case VeloToFilter: veloToFilter = x; return;
    case VeloToEQ: veloToBoost = x; return;
    case RetriggerEnv: retriggerEnvelopes = x > 0.5f; return;
    case PitchBendRange:
        if (patch)
        {
            // The patch takes its bend range as a fraction of 24 semitones, so a range of 12 is
            // sent as 0.5. The setting belongs to the patch, not to this instrument alone.
            const float range = static_cast<float>(itemOf(x, 12)) / 24.0f;
            patch->setParameter(Q7Patch::BendRangeUp, range);
            patch->setParameter(Q7Patch::BendRangeDown, range);
        }
        return;
    // Shapes nearer the saw are made louder: the first factor is 0.8 for shape 0, 1 for shape 1
    // and 1.1 for shape 1.5.
    case Level: levelGain = (waveShape * 0.2f + 0.8f) * 0.075f * x * x; return;
    case NumParameters: return;
    }
}

// --- MIDI

bool VintageBassline::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    const Q7MidiRecord record = readStampedRecord(event);
    const std::int32_t offset = record.time;
    switch (classifyEvent(record))
    {
    case InstrumentEvent::NoteOn: noteOn(record); return true;
    case InstrumentEvent::NoteOff:
        // Only the library's own note offs are delayed; raw ones act at once whatever their stamp.
        // Note ons are not queued here, because noteOn has its own countdown.
        if (record.type == Q7MidiRecord::NoteOff && offset > 0)
        {
            queueMidiEvent(offset, &record, 8);
            return true;
        }
        noteOff(record.data1);
        return true;
    case InstrumentEvent::PitchBend:
    {
        if (offset >= 1)
        {
            // Sixteen bytes instead of eight, because the bend value is in the payload, which note
            // offs and controllers do not need.
            queueMidiEvent(offset, &record, 16);
            return true;
        }
        bendRatio = std::exp(bendSemitonesOf(record) * ln2Over12);
        return true;
    }
    case InstrumentEvent::Controller:
        if (record.type == Q7MidiRecord::Controller && offset >= 1)
        {
            // All notes off one sample early: a note that starts at the same stamp survives it.
            queueMidiEvent(record.data1 == 123 ? offset - 1 : offset, &record, 8);
            return true;
        }
        controller(record.data1, record.data2);
        return true;
    default: return false;
    }
}

void VintageBassline::noteOn(const Q7MidiRecord& record) noexcept
{
    // Velocity 0 does not end a note here; it is ignored, as are keys 0 and 1.
    if (record.data2 == 0 || record.data1 < 2)
        return;
    // The voice is claimed once and kept across notes until tellVoiceEnded or a stream reset. The
    // answer starts at 0, so a listener that does not reply refuses the note.
    if (claimedVoiceId == 0)
    {
        if (!canStartVoice() && !isDispatchingQueuedEvent())
            return;
        if (listener == nullptr)
            return;
        std::int32_t answer = 0;
        listener->dspEvent(this, kxEventVoiceRequest, voiceWeight, &answer, sizeof answer, 0.0f);
        if (answer != 1)
            return;
        claimedVoiceId = voiceWeight;
        listener->dspEvent(this, kxEventVoiceStarted, 0, &claimedVoiceId, sizeof claimedVoiceId, 0.0f);
    }
    // A note still waiting for its sample is not dropped by a later one: it becomes a held
    // key when the later note starts, so that releasing the later key falls back to it.
    if (noteCountdown > 0 && pendingNote.data1 != record.data1)
    {
        // When full, the oldest entry makes way, so the most recent keys remain to fall back to.
        if (replacedCount == NoteStack::capacity)
        {
            std::copy(replacedNotes + 1, replacedNotes + replacedCount, replacedNotes);
            --replacedCount;
        }
        replacedNotes[replacedCount++] = pendingNote;
    }
    // Zero or less means nothing is waiting, so a note due at sample 0 is stored as 1. A late note
    // with time -5 gives -4 and leaves no countdown running.
    noteCountdown = record.time + 1;
    if (record.time >= 0)
    {
        pendingNote = record;
        return;
    }
    // A note for the past sounds at once (during process) or at the next block; a note
    // that was waiting becomes a held key first.
    const bool newPhrase = !holdsOtherKey(record.data1);
    for (std::int32_t i = 0; i < replacedCount; ++i)
        noteStack.noteOn(replacedNotes[i]);
    replacedCount = 0;
    noteStack.noteOn(record);
    if (isDispatchingQueuedEvent())
    {
        startNote(record, newPhrase);
        return;
    }
    VyxVoiceEvent start;
    start.voice = this;
    std::memcpy(start.payload, &record, sizeof record);
    // The answer travels behind the record, because the note is on the stack by the time
    // handleVoiceEvent runs.
    start.payload[sizeof record] = newPhrase ? 1 : 0;
    queueVoiceEvent(start, false);
}

void VintageBassline::handleVoiceEvent(VyxVoiceEvent& record) noexcept
{
    // A start whose serial is no longer the current one is ignored. Controllers 120 and 123 set
    // eventSerial to -1 to drop starts that were queued before them.
    if (record.serial != eventSerial)
        return;
    Q7MidiRecord note;
    std::memcpy(&note, record.payload, sizeof note);
    startNote(note, record.payload[sizeof note] != 0);
}

void VintageBassline::startWaitingNote() noexcept
{
    const bool newPhrase = !holdsOtherKey(pendingNote.data1);
    // The replaced notes go below the waiting one, which ends up as the newest key. They do not
    // count towards newPhrase, since they never sounded.
    for (std::int32_t i = 0; i < replacedCount; ++i)
        noteStack.noteOn(replacedNotes[i]);
    replacedCount = 0;
    noteStack.noteOn(pendingNote);
    startNote(pendingNote, newPhrase);
}

bool VintageBassline::holdsOtherKey(std::int32_t key) const noexcept
{
    for (std::int32_t i = 0; i < noteStack.size(); ++i)
        if (noteStack.getEntry(i)->data1 != key)
            return true;
    return false;
}

void VintageBassline::clearWaitingNote() noexcept
{
    noteCountdown = 0;
    replacedCount = 0;
}

void VintageBassline::noteOff(std::int32_t key) noexcept
{
    // A replaced note released before the note that took its place started is no longer held.
    for (std::int32_t i = 0; i < replacedCount; ++i)
        if (replacedNotes[i].data1 == key)
        {
            std::copy(replacedNotes + i + 1, replacedNotes + replacedCount, replacedNotes + i);
            --replacedCount;
            break;
        }
    // With a key left to fall back to, only the target pitch moves; the envelopes run on and the
    // new target is approached by glide.
    const Q7MidiRecord* fallback = noteStack.removeKey(key);
    if (fallback == nullptr)
    {
        // The last key is up: amplitude fades with the note-off coefficient, and a pending
        // retrigger is dropped so that it cannot bring the note back.
        amplitudeCoefficient = noteOffCoefficient;
        decayFactor = releaseCoefficient;
        decayModulation = releaseDecayModulation;
        retriggerFlag = false;
        noteHeld = false;
        return;
    }
    targetFrequency = frequencyOf(*fallback);
}

void VintageBassline::controller(std::int32_t number, std::int32_t value) noexcept
{
    switch (number)
    {
    case 1: modWheel = static_cast<float>(value) * 20.0f / 127.0f; return;
    case 7:
    // Both controllers write the same field, so the later one wins. The square is scaled to give 1
    // at 127 and about 0.25 at 64.
    case 11: volume = static_cast<float>(value * value) * 6.200012e-5f; return;
    case 120:
    case 123:
        noteStack.clear();
        // noteCountdown is left alone, so a note waiting for its sample still starts; only the
        // keys it replaced are forgotten.
        replacedCount = 0;
        decayFactor = amplitudeCoefficient = releaseCoefficient;
        retriggerFlag = false;
        noteHeld = false;
        eventSerial = -1;
        voiceEventCount = 0;
        voiceEventRead = 0;
        voiceEventsPending = false;
        return;
    case 121:
        volume = 1.0f;
        modWheel = 0.0f;
        return;
    default: return;
    }
}

// --- Notes

float VintageBassline::frequencyOf(const Q7MidiRecord& record) const noexcept
{
    const float pitch = static_cast<float>(record.data1) + static_cast<float>(record.payload.noteOn.transposition) +
                        record.payload.noteOn.tuneOffset;
    // Capped at 8000 Hz before the change to cycles per sample. Key 69 untuned gives 440 / 44100,
    // about 0.00998.
    return std::min(8000.0f, 440.0f * std::exp((pitch - 69.0f) * ln2Over12)) * invSampleRate;
}

void VintageBassline::startAttack() noexcept
{
    decayModulation = 1.0f;
    attackLevel = attackStart;
    // A hard attack overshoots and falls back to 1 within a third of a cycle.
    attackStep = attackRate >= 0.0f ? attackRate : -3.0f * (attackStart - 1.0f) * targetFrequency;
}

void VintageBassline::startEnvelopes(std::int32_t velocity) noexcept
{
    const float inv = invSampleRate;
    const float v = velocityCurve(velocity);
    // veloToAmp blends between a constant 1 and the velocity curve, so at 0 every velocity is
    // equally loud.
    ampVelocity = veloToAmp * v + 1.0f - veloToAmp;
    const float velocityCutoff =
        ((1.0f - veloToFilter) + static_cast<float>(velocity) * veloToFilter / 127.0f) * 0.8f + 0.2f;
    // Starts from the stored Cutoff and not from the current coefficient, so velocity does not
    // build up from note to note. Velocity 127 leaves the setting as it is; with veloToFilter at
    // 1, low velocities shrink it towards a fifth.
    cutoffCoefficient = 220.0f * std::exp(6.0f * (velocityCutoff * values[Cutoff] + cutoffOffset)) * inv;
    decayFactor = decayMultiplier;
    noteHeld = true;
    // The envelope starts at its peak and has cutoffBase as its floor: with depth 6.25 the peak is
    // 7.25 times the base.
    cutoffEnvelope = cutoffPeak = (1.0f + envelopeDepth) * cutoffCoefficient;
    cutoffBase = cutoffCoefficient;
    cutoffRatio = 0.0f;
    boostFrequencyEnvelope = (1.0f + boostFreqDepth) * boostMultiplier;
    const float w = 1.0f - veloToBoost + v * veloToBoost;
    boostGainTarget = boostDb * w;
    // The sum of envelope and resting boost is held to 48 dB, the same top that EQGain has.
    boostGainEnvelope = std::min(48.0f, w * boostGainDepth + boostGainTarget);
    pitchEnvelope = pitchAttackAmount;
    boostRampEnabled = false;
    amplitude = 1.0f;
    amplitudeCoefficient = releaseCoefficient;
}

void VintageBassline::startNote(const Q7MidiRecord& record, bool newPhrase) noexcept
{
    stealPending = false;
    targetFrequency = frequencyOf(record);
    if (newPhrase)
    {
        // Must be read before startEnvelopes, which sets amplitude to 1. Oscillators and filter
        // are reset only from silence, as a jump in their state would click while the old note
        // still sounds.
        const bool silent = amplitude + smoothedAmplitude < 0.001f;
        startAttack();
        if (silent)
        {
            phaseA = phaseB = 0.5f;
            impulseRingA.clear();
            impulseRingB.clear();
            dcState = 0.0f;
            integrator = 0.0f;
            if (startPhaseMode == 1 || startPhaseMode == 2)
            {
                // The 0 degree mode starts at phase 0.5 and the 180 degree mode at 0, with edge
                // flags to match. In free mode the sine phases run on from where they were.
                const float v = startPhaseMode == 1 ? 0.5f : 0.0f;
                phaseA = phaseB = v;
                sinePhase = fifthSinePhase = subSinePhase = v;
                edgeA = edgeB = startPhaseMode == 2;
                subState = 0.0f;
            }
            filterState1 = filterState2 = filterPreviousInput = filterOutput = 0.0f;
            smoothedModWheel = modWheel;
        }
        startEnvelopes(record.data2);
        // A new phrase starts on its pitch. A legato note leaves this line out, so the glide sets
        // off from the old frequency.
        glidedFrequency = targetFrequency;
        retriggerFlag = false;
        if (silent)
        {
            // Smoothing starts at the attack's own start level, so a hard attack is not rounded
            // off. This needs silence too; otherwise the level would jump.
            smoothedAmplitude = attackStart;
            boostState1 = boostState2 = 0.0f;
            std::copy(std::begin(boostTarget), std::end(boostTarget), std::begin(boostCurrent));
            std::fill(std::begin(boostStep), std::end(boostStep), 0.0f);
            preClipMemory = driveClipMemory = overdriveMemory = 0.0f;
            smoothedKneeGain = kneeGain;
            smoothedMakeupGain = makeupGain;
        }
        return;
    }
    // For a legato note without retrigger the new target frequency is the whole change, and its
    // velocity has no effect.
    if (retriggerEnvelopes)
    {
        startAttack();
        startEnvelopes(record.data2);
        retriggerFlag = true;
    }
}

void VintageBassline::tellVoiceEnded() noexcept
{
    if (claimedVoiceId > 0 && listener)
        listener->dspEvent(this, kxEventVoiceEnded, 0, &claimedVoiceId, sizeof claimedVoiceId, 0.0f);
    // Cleared even without a listener, so the next note has to ask for a voice again.
    claimedVoiceId = 0;
}

void VintageBassline::stealQuietestVoice(std::int32_t urgency, bool immediate) noexcept
{
    // This is the instrument's only voice, so requests below urgency 3 are turned down.
    if (urgency < 3)
        return;
    if (immediate)
    {
        attackStep = 0.0f;
        smoothedAmplitude = 0.0f;
        amplitude = 0.0f;
        // The waiting note goes as well, otherwise it would start after the claim has been handed
        // back.
        clearWaitingNote();
        tellVoiceEnded();
        return;
    }
    retriggerFlag = false;
    noteHeld = false;
    // Fades with a time constant of about 5 ms instead of stopping dead. The claim is kept here,
    // and a new note replaces these coefficients when it starts its envelopes.
    decayFactor = amplitudeCoefficient = quickCoefficient;
}

} // namespace Fenn::Q7M
