/*
 * Turns normalized parameters and MIDI into the electric piano's voices and mixes them to stereo.
 * setParameter converts values from 0 to 1 into the shared settings that voices receive when they
 * start, release and render. A note reserves a voice at once, but unless it comes from the timed
 * queue its start waits in the voice event queue until renderSegment drains it. renderVoices cuts
 * a block into segments, then applies the smoothed master gain and the tremolo. Many factors are
 * per sample, so setStreamInfo has to set the sample rate before it applies every parameter again.
 */
#include "dsplib/instruments/electricpiano/ElectricPianoModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/kxObserver.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"

namespace Fenn::Q7M {

namespace {

// The table below keeps pointers to these types, so they live as long as it does. Their ranges do
// not shape the sound: setParameter computes its values from the normalized x with its own
// formulas, so a range changed here needs a matching look there.
const ElectricPianoModel::kxParameterAttack attackType;
const ElectricPianoModel::kxParameterPUMix pickupMixType;
const kxParameterTypeFloat heightType("%.1f", "mm", 0.0f, 5.0f);
const kxParameterTypeFloat distanceType("%.1f", "mm", 0.1f, 10.0f);
const kxParameterTypeSec decayType(0.1f, 20.0f);
const kxParameterTypeSec peakType(0.003f, 0.05f);
const kxParameterTypeSec releaseType(0.1f, 5.0f);
const kxParameterTypeSec bellDecayType(0.1f, 7.0f);
const kxParameterTypeSec noiseDecayType(0.1f, 3.0f);
const kxParameterTypeOnOff onOffType;
const kxParameterTypeInt bellTuneType("%d", "semi", 0, 60, 1);
const kxParameterTypeInt noiseAttackType("%d", "ms", 1, 49, 1);
const kxParameterTypeInt polyphonyType("%d", "Voices", 1, 15, 1);
// The items must stay in step with extendedVoiceCounts, since both are picked by the same one of
// 16 steps.
const kxParameterTypeString extendedVoiceType(
    "1 Voice|2 Voices|3 Voices|4 Voices|5 Voices|6 Voices|8 Voices|10 Voices|12 Voices|14 Voices|16 Voices|20 Voices|"
    "25 Voices|30 Voices|35 Voices|40 Voices",
    -1);
const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const kxParameterTypeExp noiseFrequencyType("Hz", nullptr, 200.0f, 16000.0f);
const kxParameterTypeExp tremoloRateType("Hz", "%.2f", 0.25f, 13.0f);
// Low values mean On here, so a TremoloBypass value of 1.0 is Off and silences the depth in
// applyTremoloDepth.
const kxParameterTypeString onOffMenu("On|Off", -1);
const kxParameterTypeString modeMenu("Trem|Pan", -1);
const kxParameterType* const percent = &kxParameterTypePercent::shared();
const kxParameterType* const biPercent = &kxParameterTypeBiPercent::shared();

using P = ElectricPianoModel;
// Rows must stand in the order of the parameter enum, because the constructor picks the Polyphony
// and TremoloRate rows by enum index.
const kxParameterInfo pianoParameters[P::NumParameters] = {
    {"PickupType", "Pickup Type", &pickupMixType, "", P::PickupType, 0, 0.0f, 0},
    {"PickupHeight", "Pickup Height", &heightType, "", P::PickupHeight, 0, 1.0f, 0},
    {"PickupDistance", "Pickup Distance", &distanceType, "", P::PickupDistance, 0, 0.5f, 0},
    {"PickupClip", "Pickup Clip", percent, "", P::PickupClip, 0, 0.0f, 0},
    {"PickupKeytrack", "Pickup Keytrack", percent, "", P::PickupKeytrack, 0, 0.5f, 0},
    {"Decay", "Decay", &decayType, "", P::Decay, 1, 0.5f, 0},
    {"DecayKeytrack", "Dec Keytrack", percent, "", P::DecayKeytrack, 1, 0.5f, 0},
    {"Attack", "Attack", &attackType, "", P::Attack, 1, 0.5f, 0},
    {"AttackMode", "Peak Length", &peakType, "P", P::AttackMode, 1, 0.1f, 0},
    {"Release", "Release", &releaseType, "", P::Release, 1, 0.1f, 0},
    {"BellOn", "Bell On", &onOffType, "", P::BellOn, 2, 1.0f, 0},
    {"BellTune", "Bell Tune", &bellTuneType, "", P::BellTune, 2, 0.5f, 0},
    {"BellKey2Tune", "Tune Keytrack", percent, "", P::BellKey2Tune, 2, 1.0f, 0},
    {"BellDecay", "Bell Decay", &bellDecayType, "", P::BellDecay, 2, 0.2f, 0},
    {"BellMix", "Bell Volume", &levelType, "", P::BellMix, 2, 0.0f, 0},
    {"BellPUMix", "Bell Dry/PU", biPercent, "", P::BellPUMix, 2, 0.0f, 0},
    {"BellKeytrack", "Bell Keytrack", biPercent, "", P::BellKeytrack, 2, 0.5f, 0},
    {"NoiseOn", "Noise On", &onOffType, "", P::NoiseOn, 3, 1.0f, 0},
    {"NoiseAttack", "Noise Attack", &noiseAttackType, "", P::NoiseAttack, 3, 1.0f, 0},
    {"NoiseDecay", "Noise Decay", &noiseDecayType, "", P::NoiseDecay, 3, 0.5f, 0},
    {"NoiseFreq", "Noise Frequency", &noiseFrequencyType, "", P::NoiseFreq, 3, 0.8f, 0},
    {"NoiseRand", "Noise Random", percent, "", P::NoiseRand, 3, 0.0f, 0},
    {"NoiseFreqKeytrack", "Noise Keytrack", percent, "", P::NoiseFreqKeytrack, 3, 0.5f, 0},
    {"NoiseMix", "Noise Mix", &levelType, "", P::NoiseMix, 3, 0.0f, 0},
    {"Polyphony", "Polyphony", &polyphonyType, "", P::Polyphony, 4, 0.75f, 0},
    {"VeloToLevel", "Velo Level", percent, "", P::VeloToLevel, 4, 0.3f, 0},
    {"VeloToCharacter", "Velo Tone", percent, "", P::VeloToCharacter, 4, 1.0f, 0},
    {"AttackVelo", "Velo Attack", percent, "", P::AttackVelo, 4, 0.0f, 0},
    {"MasterLevel", "Global Level", &levelType, "", P::MasterLevel, 4, 0.71f, 0},
    {"TremoloBypass", "Tremolo", &onOffMenu, "", P::TremoloBypass, 5, 1.0f, 0},
    {"TremoloDepth", "Tremolo Depth", percent, "", P::TremoloDepth, 5, 0.0f, 0},
    {"TremoloSync", "Tremolo Sync", &onOffType, "", P::TremoloSync, 5, 1.0f, 0},
    {"TremoloRate", "Tremolo Rate", &tremoloRateType, "", P::TremoloRate, 5, 0.78f, 0},
    {"TremoloMode", "Tremolo Mode", &modeMenu, "", P::TremoloMode, 5, 1.0f, 0},
};

constexpr std::int32_t extendedVoiceCounts[16] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 25, 30, 35, 40};
// Natural log of 2 divided by 12: exp(semitones x this) is a frequency ratio, so 12 semitones give
// 2.
constexpr float ln2Over12 = 0.0577622652f;
// Streams are interleaved, so sample i of stream j sits at 4 x i + j in noiseA and noiseB.
constexpr std::int32_t noiseStreams = 4;
// Voice states are compared by size: heldByKey must stay above heldByPedal, and both above 0,
// which note-off treats as already released.
constexpr std::int32_t heldByKey = 4;
constexpr std::int32_t heldByPedal = 2;
/** Bytes of a record the timed ring keeps: the bend's floats included. */
constexpr std::int32_t recordBytes = static_cast<std::int32_t>(sizeof(Q7MidiRecord));

/** What a queued voice start carries. */
struct VoiceStart
{
    Q7MidiRecord record;
    std::int32_t delay;
};

// Rounds a normalized value to the nearest of steps + 1 positions: 0.75 with 15 steps is 11.75,
// truncated to 11. The minimum caps values above 1; there is no lower clamp.
inline std::int32_t stepOf(float x, std::int32_t steps) noexcept
{
    return std::min(steps, static_cast<std::int32_t>(static_cast<float>(steps) * x + 0.5f));
}

} // namespace

void ElectricPianoModel::kxParameterAttack::valueToText(float x, char* text, std::size_t size) const
{
    // The centre is neutral and each half runs to 100%: 0.75 reads "50% Soft", 0.25 reads "50%
    // Hard", and exactly 0.5 reads "0% Hard".
    if (x > 0.5f)
        kxFormat(text, size, "%.0f%% Soft", (x - 0.5) * 2.0 * 100.0);
    else
        kxFormat(text, size, "%.0f%% Hard", 100.0 - 2.0 * x * 100.0);
}

void ElectricPianoModel::kxParameterPUMix::valueToText(float x, char* text, std::size_t size) const
{
    // The ends show a plain name instead of a percentage: 0.25 reads "50% El-Sta.", 0.75 reads
    // "50% El-Mag.", and from 0.99, which would be 98%, only the name is shown.
    if (x < 0.02f)
        kxCopyTextInto(text, size, "El-Static");
    else if (x < 0.5f)
        kxFormat(text, size, "%.0f%% El-Sta.", 100.0 - 2.0 * x * 100.0);
    else if (x < 0.99f)
        kxFormat(text, size, "%.0f%% El-Mag.", (x - 0.5) * 2.0 * 100.0);
    else
        kxCopyTextInto(text, size, "El-Magnetic");
}

// polyphonyInfo and tremoloRateInfo are per-instance copies because their type pointer changes at
// run time, while the table is constant and shared by all instances.
ElectricPianoModel::ElectricPianoModel(kxDSP_Parent* parent_, kxStreamInfo* info)
    : VyxVoiceManagedDSP(parent_, info), polyphonyInfo(pianoParameters[Polyphony]),
      tremoloRateInfo(pianoParameters[TremoloRate]),
      noiseA(std::make_unique<float[]>(noiseStreams * noiseStreamLength)),
      noiseB(std::make_unique<float[]>(noiseStreams * noiseStreamLength))
{
    // The tremolo has to exist before any parameter is set, since setParameter forwards to it
    // without a null check.
    tremolo = std::make_unique<VintageTremolo>(this, info);
    initParameters(pianoParameters, NumParameters, NumParameters);
    attachVoiceManager(Q7Patch::getPatch(parent_));
    // Settings only borrow these buffers; the model owns them and must not reallocate them while
    // voices render.
    settings.noiseA = noiseA.get();
    settings.noiseB = noiseB.get();
}

ElectricPianoModel::~ElectricPianoModel()
{
    // Members are destroyed after this body, so the voices are given up while the settings and
    // noise buffers still exist.
    releaseAllVoices();
}

Q7Voice* ElectricPianoModel::createVoiceIn(void* storage) noexcept
{
    // Constructs in place without allocating; the caller's storage must be large enough and
    // aligned for ElectricPianoVoice.
    return new (storage) ElectricPianoVoice();
}

const kxParameterInfo* ElectricPianoModel::getParameterInfo(std::int64_t index)
{
    if (index == Polyphony)
        return &polyphonyInfo;
    // The type is refreshed at each query, so a caller that keeps the pointer sees a new one only
    // after asking again. Without a tremolo the last type stays.
    if (index == TremoloRate)
    {
        // The rate shows what the tremolo makes of it: a tempo division while synced, Hz otherwise.
        if (const kxParameterInfo* rate = tremolo ? tremolo->getParameterInfo(VintageTremolo::Rate) : nullptr)
            tremoloRateInfo.type = rate->type;
        return &tremoloRateInfo;
    }
    return kxDSP::getParameterInfo(index);
}

bool ElectricPianoModel::hasDynamicDescriptor(std::int64_t index)
{
    return index == TremoloDepth || index == TremoloRate;
}

bool ElectricPianoModel::setData(std::uint32_t key, const void* data, std::size_t size)
{
    // For this key the data and size are ignored: its arrival alone switches the mode on, and
    // nothing here switches it off.
    if (key != ExtendedVoicesKey)
        return kxDSP::setData(key, data, size);
    extendedVoices = true;
    polyphonyInfo.type = &extendedVoiceType;
    // The same stored value now means another count, so it is applied again: 0.75 is step 11,
    // which was 12 voices and becomes 20.
    setParameter(Polyphony, values[Polyphony]);
    return true;
}

bool ElectricPianoModel::setStreamInfo(kxStreamInfo* info)
{
    // Queued starts point at voices, so they are dropped before the voices are released below.
    discardVoiceEvents();
    sustain = false;
    tremolo->setStreamInfo(info);
    releaseAllVoices();
    if (listener)
        listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
    kxDSP::setStreamInfo(info);
    const float sr = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    settings.sampleRate = sr;
    // Per-sample factor with a time constant of 1/4000 s; at 44100 Hz it is about 0.913.
    residualDecay = std::exp(-4000.0f / sr);
    // Decay and release factors contain the sample rate, so all parameters are recomputed, after
    // settings.sampleRate is set and not before.
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    setVoiceLimit(voiceCount);
    // Starts at the target, so playback does not open with a gain ramp.
    masterSmoothed = masterTarget;
    // One-pole step for a 5 ms time constant: at 44100 Hz it is 1 / 220.5, about 0.0045.
    masterStep = 1.0f / (0.005f * sr);
    return true;
}

void ElectricPianoModel::tempoChanged(std::uint64_t flags, double value)
{
    tremolo->tempoChanged(flags, value);
}

// Switching the tremolo off sends it a depth of zero but leaves values[TremoloDepth] alone, so
// switching it on again brings the old depth back.
void ElectricPianoModel::applyTremoloDepth() noexcept
{
    // "On" is the menu's first item.
    tremolo->setParameter(VintageTremolo::Depth, (values[TremoloBypass] > 0.5f ? 0.0f : 1.0f) * values[TremoloDepth]);
}

void ElectricPianoModel::setParameter(std::int64_t index, float x)
{
    if (index < 0 || index >= NumParameters)
        return;
    // Stored before the switch, because grouped cases such as the bell and noise levels read their
    // values from this array, including the one just changed.
    values[index] = x;
    const float sr = settings.sampleRate;
    ElectricPianoSettings& s = settings;
    switch (index)
    {
    case PickupType: s.pickupMix = x; break;
    case PickupHeight: s.pickupHeight = x; break;
    case PickupDistance: s.pickupDistance = x; break;
    case PickupClip: s.pickupClip = x; break;
    case PickupKeytrack: s.pickupKeytrack = x; break;
    case DecayKeytrack: s.decayKeytrack = x; break;
    case Decay: s.decay = x; break;
    case Attack: s.attack = 1.0f - x; break;
    // A per-sample multiplier: the decay rate falls from about 439 per second at x = 0 to 44 at x
    // = 1, so larger values give a longer peak.
    case AttackMode: s.peakFactor = std::exp(-44.0f * std::exp(2.3f - 2.3f * x) / sr); break;
    // The rate runs from e^6, about 403 per second, at x = 0 down to 1 per second at x = 1.
    case Release: s.releaseFactor = std::exp(-std::exp(6.0f - 6.0f * x) / sr); break;
    case BellOn:
    case BellMix:
    case BellPUMix:
    {
        const float on = values[BellOn] > 0.5f ? 1.0f : 0.0f;
        const float m = values[BellMix];
        const float p = values[BellPUMix];
        // Dry and pickup levels cross over with both full at the centre: p = 0 is dry only, p = 1
        // is pickup only, and p = 0.75 halves the dry part while the pickup part stays full. Bell
        // off zeroes both.
        s.bellDryLevel = 2.5f * m * m * on * (p > 0.5f ? 1.0f - 2.0f * (p - 0.5f) : 1.0f);
        s.bellPickupLevel = m * m * on * (p < 0.5f ? 2.0f * p : 1.0f);
        break;
    }
    case BellTune: s.bellTune = static_cast<float>(stepOf(x, 60)); break;
    case BellKey2Tune: s.bellKeyTune = x; break;
    case BellDecay: s.bellDecayFactor = std::exp(-0.75f * std::exp(6.0f - 6.0f * x) / sr); break;
    // Maps 0 to 1 onto -1 to +1, so 0.5 means no key scaling.
    case BellKeytrack: s.bellKeyScaling = 2.0f * (x - 0.5f); break;
    case NoiseOn:
    case NoiseMix:
    {
        const float n = values[NoiseMix];
        // Squared for a finer low end: a mix of 0.5 gives 0.75, and 1 gives 3.
        s.noiseLevel = 3.0f * n * n * (values[NoiseOn] > 0.5f ? 1.0f : 0.0f);
        break;
    }
    case NoiseAttack: s.noiseAttack = 1.0f - x; break;
    case NoiseDecay: s.noiseDecayFactor = std::exp(-std::exp(5.0f - 5.0f * x) / sr); break;
    case NoiseFreq: s.noiseFrequency = x; break;
    case NoiseRand: s.noiseRandom = x; break;
    case NoiseFreqKeytrack: s.noiseKeytrack = x; break;
    case Polyphony:
    {
        const std::int32_t count = extendedVoices ? extendedVoiceCounts[stepOf(x, 15)] : 1 + stepOf(x, 15);
        if (count != voiceCount)
        {
            voiceCount = count;
            // Only a flag is raised here; renderSegment does the release and the new limit between
            // renders. An unchanged count raises nothing, so applying the parameter again does not
            // cut sounding notes.
            voiceCountChanged = true;
        }
        break;
    }
    case VeloToLevel: s.velocityToLevel = x; break;
    case VeloToCharacter: s.velocityToCharacter = x; break;
    case AttackVelo: s.attackVelocity = x; break;
    // Quadratic gain: 0.71 gives about 3.02 and 1 gives 6. The audio reaches it through the
    // smoothing in renderVoices.
    case MasterLevel: masterTarget = 6.0f * x * x; break;
    case TremoloBypass:
    case TremoloDepth: applyTremoloDepth(); break;
    case TremoloSync:
        tremolo->setParameter(VintageTremolo::Sync, x);
        // The stored rate is sent again after the sync switch, as its meaning changes between a
        // tempo division and Hz. The recursion ends there, since TremoloRate triggers no further
        // parameter.
        setParameter(TremoloRate, values[TremoloRate]);
        break;
    case TremoloRate: tremolo->setParameter(VintageTremolo::Rate, x); break;
    case TremoloMode: tremolo->setParameter(VintageTremolo::Mode, x); break;
    default: break;
    }
    kxDSP::setParameter(index, x);
}

// --- MIDI

bool ElectricPianoModel::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord record = readStampedRecord(event);
    if (dispatchNoteEvent(record))
        return true;
    switch (record.type & 0xF0)
    {
    case 0x30:
        // Bends with a later time go to the timed queue. When the queue hands one back it must be
        // applied directly, or it would be queued again.
        if (record.time > 0 && !isDispatchingQueuedEvent())
        {
            insertMidiEvent(record.time, &record, recordBytes);
            return true;
        }
        // A bend of +2 semitones gives a factor of about 1.122.
        settings.bendFactor = std::exp(bendSemitonesOf(record) * ln2Over12);
        return true;
    case 0x40:
    case 0xB0: controller(record); return true;
    default: return false;
    }
}

void ElectricPianoModel::handleNoteOn(const Q7MidiRecord& record) noexcept
{
    const bool dispatching = isDispatchingQueuedEvent();
    // Notes from the timed queue skip the canStartVoice test. Without a listener no note starts,
    // because the voice request below needs its answer.
    if ((!dispatching && !canStartVoice()) || listener == nullptr)
        return;
    // Starts as a refusal: unless the listener writes exactly 1, the note is dropped.
    std::int32_t answer = 0;
    listener->dspEvent(this, kxEventVoiceRequest, voiceCost, &answer, sizeof answer, 0.0f);
    if (answer != 1)
        return;
    auto* voice = static_cast<ElectricPianoVoice*>(startVoice(voiceCost));
    if (voice == nullptr)
        return;
    voice->key = record.data1;
    voice->note = record.data1;
    voice->state = heldByKey;
    const std::int32_t offset = std::max(record.time, 0);
    // A note handed back by the timed queue starts right here; any other is handed to the voice
    // event queue.
    if (dispatching)
    {
        voice->startNote(record.data1, record.data2, settings, offset);
        return;
    }
    // Until the queued start has run, these two fields make note-off and controller 123 pass the
    // voice by.
    voice->startDelay = offset;
    voice->pendingStart = true;
    VyxVoiceEvent start;
    start.voice = voice;
    // The delay carried to startNote is one more than the record's offset: an offset of 0 travels
    // as 1.
    const VoiceStart payload{record, offset + 1};
    static_assert(sizeof payload <= sizeof start.payload);
    std::memcpy(start.payload, &payload, sizeof payload);
    queueVoiceEvent(start, false);
}

void ElectricPianoModel::handleVoiceEvent(VyxVoiceEvent& record) noexcept
{
    Q7Voice* voice = record.voice;
    // The voice may have been released or reused since the start was queued. A different owner or
    // serial marks the event as stale, and it is dropped.
    if (voice == nullptr || voice->owner != this || voice->eventSerial != record.serial)
        return;
    VoiceStart start;
    std::memcpy(&start, record.payload, sizeof start);
    static_cast<ElectricPianoVoice*>(voice)->startNote(start.record.data1, start.record.data2, settings, start.delay);
}

void ElectricPianoModel::handleNoteOff(const Q7MidiRecord& record) noexcept
{
    // Bit 7 is not part of the note: controller 64 sets it to mark a release by the pedal, so 188
    // means note 60 let go by the pedal.
    const std::int32_t n = record.data1 & 0x7F;
    const bool pedalRelease = (record.data1 & 0x80) != 0;
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = *static_cast<ElectricPianoVoice*>(v);
        // There is no early exit from the loop, so all voices playing this note are handled, not
        // just the first.
        if (voice.note != n || voice.startDelay != 0 || voice.pendingStart)
            continue;
        if (pedalRelease)
        {
            // A lifted pedal must not end notes whose key is still down; those are in state
            // heldByKey.
            if (voice.state != heldByPedal)
                continue;
            if (!sustain)
                voice.release(settings);
        }
        else
        {
            if (voice.state <= 0)
                continue;
            // With the pedal down the key's release only lowers the state, and the voice sounds on
            // until the pedal lifts.
            if (voice.state >= heldByPedal && sustain)
                voice.state = heldByPedal;
            else
                voice.release(settings);
        }
        // No longer matches the serial of an event queued earlier for this voice, so
        // handleVoiceEvent will ignore it.
        voice.eventSerial = -1;
    }
}

void ElectricPianoModel::controller(const Q7MidiRecord& record) noexcept
{
    const std::int32_t number = record.data1;
    if (record.type == Q7MidiRecord::Controller && record.time > 0 && !isDispatchingQueuedEvent())
    {
        // All notes off is queued one sample early, at 63 for a time of 64, so that it comes ahead
        // of notes stamped with the same time.
        insertMidiEvent(number == 123 ? record.time - 1 : record.time, &record, recordBytes);
        return;
    }
    const float value = static_cast<float>(record.data2) / 127.0f;
    switch (number)
    {
    case 1: setParameter(TremoloDepth, value); break; // the base store sends the listener event
    // Both controllers write the same field, so the last one received wins; they are not
    // multiplied.
    case 7:
    case 11: settings.channelVolume = value; break;
    case 64:
        if (record.data2 >= 64)
        {
            sustain = true;
        }
        else if (sustain)
        {
            // Cleared before the loop, because handleNoteOff releases a pedal-held voice only when
            // sustain is already false.
            sustain = false;
            for (Q7Voice* v = head; v; v = v->nextInUser)
            {
                if (v->state != heldByPedal)
                    continue;
                Q7MidiRecord off;
                off.type = 0x80;
                off.data1 = static_cast<std::uint8_t>(static_cast<ElectricPianoVoice*>(v)->note + 128);
                midiEvent(&off);
            }
        }
        break;
    case 121:
    {
        settings.channelVolume = 1.0f;
        settings.bendFactor = 1.0f;
        liftSustainPedal();
        break;
    }
    case 123:
        // Releases without asking about the pedal, so notes held by it end too.
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = *static_cast<ElectricPianoVoice*>(v);
            if (voice.startDelay == 0 && !voice.pendingStart)
                voice.release(settings);
        }
        break;
    default: break;
    }
}

// --- Rendering

void ElectricPianoModel::renderSegment(float* left, float* right, std::int32_t n, std::uint64_t* flags) noexcept
{
    // Must run before the pendingStart check below, which removes voices still waiting after the
    // queue is drained.
    if (hasPendingVoiceEvents())
        processVoiceEvents();
    if (voiceCountChanged)
    {
        // Changing the polyphony ends every sounding note. Queued starts go first, as they refer
        // to the voices about to be released.
        discardVoiceEvents();
        releaseAllVoices();
        setVoiceLimit(voiceCount);
        if (listener)
            listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
        voiceCountChanged = false;
    }
    // A voice whose start was called off before it was drained never sounds.
    for (Q7Voice* v = head; v;)
    {
        // Taken first, because removal may unlink the voice or give it to another user.
        Q7Voice* next = v->nextInUser;
        if (static_cast<ElectricPianoVoice*>(v)->pendingStart)
            removeManagedVoice(v, nullptr);
        v = next;
    }
    // Only as many noise streams as there are noisy voices (at most four) are refilled.
    std::int32_t noisy = 0;
    for (Q7Voice* v = head; v && noisy < noiseStreams; v = v->nextInUser)
        if (static_cast<ElectricPianoVoice*>(v)->hasActiveNoise())
            ++noisy;
    if (noisy > 0 && n > 0)
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < noisy; ++j)
            {
                noiseA[static_cast<std::size_t>(noiseStreams * i + j)] = randomBipolar();
                noiseB[static_cast<std::size_t>(noiseStreams * i + j)] = randomBipolar();
            }
    // Each segment starts again at stream 0, matching the fill above, which writes streams 0 to
    // noisy - 1.
    settings.streamIndex = 0;
    if (head != nullptr && flags)
        *flags &= ~kxProcessOutputSilent;
    for (Q7Voice* v = head; v;)
    {
        Q7Voice* next = v->nextInUser;
        auto& voice = *static_cast<ElectricPianoVoice*>(v);
        // Only a voice that read a stream moves on to the next: the others would skip
        // past the streams just filled into ones left stale.
        const bool readsNoise = voice.hasActiveNoise() && voice.startDelay < n;
        const bool alive = voice.render(left, right, n, settings);
        // With more than four noisy voices the index wraps, so the fifth shares stream 0 with the
        // first.
        if (readsNoise)
            settings.streamIndex = (settings.streamIndex + 1) % noiseStreams;
        if (!alive)
            removeManagedVoice(v, nullptr);
        v = next;
    }
    // Runs even when no voice is left, so a residual can still fade after the last one is removed.
    addDeclickResidual(left, right, n, residualDecay);
    if (head != nullptr && flags)
        *flags &= ~static_cast<std::uint64_t>(5);
}

void ElectricPianoModel::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::uint64_t* flags,
                                      std::int64_t offset) noexcept
{
    // Needs two output channels and a non-negative offset, counted in samples from the start of
    // the buffers.
    assert(outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr && frames >= 0 && offset >= 0);
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    // A stretch longer than the noise streams is rendered in pieces that fit them.
    for (std::int64_t done = 0; done < frames;)
    {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(frames - done, noiseStreamLength));
        renderSegment(left + done, right + done, n, flags);
        done += n;
    }
    for (std::int64_t i = 0; i < frames; ++i)
    {
        // Advances per sample and scales both channels by the same gain, so a level change makes
        // no step and does not shift the stereo balance.
        masterSmoothed += (masterTarget - masterSmoothed) * masterStep;
        left[i] *= masterSmoothed;
        right[i] *= masterSmoothed;
    }
    // The smoothing only approaches its target, so the last tiny distance is closed here.
    if (std::fabs(masterTarget - masterSmoothed) < 1e-5f)
        masterSmoothed = masterTarget;
    // Works in place over the whole block, after the master gain. It gets the unshifted outputs
    // plus the offset; passing left and right as well as the offset would apply it twice.
    tremolo->process(outputs, outputs, frames, flags, offset);
}

} // namespace Fenn::Q7M
