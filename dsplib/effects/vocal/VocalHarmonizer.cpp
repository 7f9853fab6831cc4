/*
 * Turns a vocal into four harmony voices and mixes them, panned and equalised, under the dry
 * signal. Normalised settings arrive in applyParameter, which turns them into glide targets and
 * per-voice state; process then works from that state, and targetFrequency decides the pitch each
 * voice sings. Within process, mono input goes into rings shared by the voices, and what they sing
 * passes through delays, pan, EQ and mix in runs of up to 32 samples. setStreamInfo has to come
 * before the first process, as it sizes the rings and delay lines and reapplies settings that
 * depend on the sample rate. Menu strings, value tables and the Parameter enum are parallel lists:
 * an entry moved in one has to move in its partners.
 */
#include "dsplib/effects/vocal/VocalHarmonizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

/** "+24|+23|...|+1|0|-1|...|-24". */
std::string chromaItems()
{
    // Entry i stands for 24 - i semitones, which is how applyParameter reads the index back. The
    // order and the start at +24 therefore belong to both places.
    std::string items;
    for (int i = 24; i >= -24; --i)
    {
        if (!items.empty())
            items += '|';
        items += i > 0 ? "+" + std::to_string(i) : std::to_string(i);
    }
    return items;
}

/** The 62 notes from G#6 down to G1, one semitone apart. */
std::string fixedItems()
{
    static constexpr const char* names[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    std::string items;
    // Entry i is the note 59 - i semitones above A1, the same formula applyParameter uses for
    // Fixed. The first, 59, gives fromC 80, so octave 6 and name 11, G#6; the last, -2, gives
    // fromC 19, octave 1 and G.
    for (int above = 59; above >= -2; --above)
    {
        // Semitones above A1; octave numbers change at C.
        const int fromC = above + 9 + 12;
        const int octave = fromC / 12;
        if (!items.empty())
            items += '|';
        // The remainder of a negative number is negative in C++, so 12 is added before the second
        // remainder: -2 becomes 10, "G", instead of an index outside the table.
        items += names[((above % 12) + 12) % 12];
        items += std::to_string(octave);
    }
    return items;
}

const kxParameterTypeString rangeType("Very Low|Low|Mid|High|Very High", -1);
const kxParameterTypeString keyType("A|A#|B|C|C#|D|D#|E|F|F#|G|G#", -1);
const kxParameterTypeString scaleType(
    "Major|Minor|Harm Min|Melo Min|Dorian|Phrygian|Lydian|Mixo|Locrian|Chromatic|Penta|Maj Triad|Min Triad|Root", -1);
const kxParameterTypeString modeType("Scale|Chroma|Fixed", -1);
const kxParameterTypeString scaleNoteType(
    "Oct+|7th+|6th+|5th+|4th+|3rd+|2nd+|Unison|7th-|6th-|5th-|4th-|3rd-|2nd-|Oct-", -1);
const kxParameterTypeString chromaNoteType(chromaItems().c_str(), -1);
const kxParameterTypeString fixedNoteType(fixedItems().c_str(), -1);
const kxParameterTypeString syncType(
    "0|1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|5/8|3/4|7/8|4/4", -1);
using EffectParameterTypes::percentType;
const kxParameterTypeExp smoothType("ms", "%.0f", 5.0f, 200.0f);
const kxParameterTypeFloat harmonizerReferenceType("%.1f", "Hz", 420.0f, 460.0f);
using EffectParameterTypes::onOffType;
const kxParameterTypedB vocalHarmonizerVolumeType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypePan panType("LCR", 200.0f);
const kxParameterTypeFloat vocalHarmonizerFormantType("%.1f", "", -7.0f, 7.0f);
const kxParameterTypeSquared vocalHarmonizerDelayType("%.1f", "ms", 0.0f, 1000.0f);
const kxParameterTypeFloat eqGainType("%.1f", "dB", -12.0f, 12.0f);
const kxParameterTypeFloat highFrequencyType("%.0f", "Hz", 1000.0f, 20000.0f);
const kxParameterTypeFloat midFrequencyType("%.0f", "Hz", 200.0f, 4000.0f);
const kxParameterTypeFloat lowFrequencyType("%.0f", "Hz", 20.0f, 800.0f);

// Length in quarter-note beats of each syncType entry, in the same order: "1/4" is 1, a dotted
// "1/8D" 0.75, a triplet "1/8T" a third. The 21 values have to match the 21 labels, since the menu
// index is used here directly.
constexpr float syncBeats[] = {0.0f,         1.0f / 16.0f, 1.0f / 12.0f, 3.0f / 32.0f, 1.0f / 8.0f, 1.0f / 6.0f,
                               3.0f / 16.0f, 0.25f,        1.0f / 3.0f,  3.0f / 8.0f,  0.5f,        2.0f / 3.0f,
                               0.75f,        1.0f,         4.0f / 3.0f,  1.5f,         2.0f,        2.5f,
                               3.0f,         3.5f,         4.0f};

// Semitones for the scaleNoteType entries, in menu order. Where an interval comes in two sizes the
// smaller is stored, and targetFrequency adds the missing semitone when the scale asks for it. The
// "-" entries are the same degree an octave down: "3rd-" is 3 - 12 = -9, not -3.
constexpr float scaleSteps[] = {12, 10, 8, 7, 5, 3, 1, 0, -2, -4, -5, -7, -9, -11, -12};

/** Bit c set: pitch class c (from the key) is in the scale. */
constexpr std::uint16_t scaleClasses[] = {
    0b101010110101, // Major 0 2 4 5 7 9 11
    0b010110101101, // Minor 0 2 3 5 7 8 10
    0b100110101101, // Harm Min 0 2 3 5 7 8 11
    0b101010101101, // Melo Min 0 2 3 5 7 9 11
    0b011010101101, // Dorian 0 2 3 5 7 9 10
    0b010110101011, // Phrygian 0 1 3 5 7 8 10
    0b101011010101, // Lydian 0 2 4 6 7 9 11
    0b011010110101, // Mixo 0 2 4 5 7 9 10
    0b010101101011, // Locrian 0 1 3 5 6 8 10
    0b111111111111, // Chromatic
    0b010010101001, // Penta 0 3 5 7 10
    0b000010010001, // Maj Triad 0 4 7
    0b000010001001, // Min Triad 0 3 7
    0b000000000001, // Root 0
};

// Lower and upper limit for each rangeType entry, handed to the voices' setRange by process.
constexpr float rangeLimits[5][2] = {{55.0f, 300.0f},
                                     {72.0f, 400.0f},
                                     {108.0f, 600.0f},
                                     {144.0f, 800.0f},
                                     {205.0f, 1100.0f}};
constexpr float vibratoPeriods[VocalHarmonizer::numVoices] = {2.0f, 3.0f, 4.0f, 1.5f};
// Dividing the natural logarithm of a frequency ratio by this gives semitones: ln 2 / 0.05776 is
// 12.
constexpr float harmonizerSemitone = 0.057762265f; // ln 2 / 12

using H = VocalHarmonizer;

// Rows stand in the order of the Parameter enum, because the constructor picks the Note and Delay
// rows by enum value. The Note rows carry the scale menu and the Delay rows the divisions, in step
// with the members' initial ScaleStep mode and synced = true.
const kxParameterInfo harmonizerParameters[H::NumParameters] = {
    {"Range", "Voice Range", &rangeType, nullptr, H::Range, 0, 0.5f, 0},
    {"Key", "Key", &keyType, nullptr, H::Key, 0, 0.64f, 0},
    {"Scale", "Scale", &scaleType, nullptr, H::Scale, 0, 0.08f, 0},
    {"TimeHumanize", "Timing Humanize", &percentType, nullptr, H::TimeHumanize, 0, 0.4f, 0},
    {"TuneHumanize", "Tuning Humanize", &percentType, nullptr, H::TuneHumanize, 0, 0.2f, 0},
    {"Smooth", "Smooth", &smoothType, nullptr, H::Smooth, 0, 0.5f, 0},
    {"Reference", "Reference", &harmonizerReferenceType, nullptr, H::Reference, 0, 0.5f, 0},
    {"Sync", "Delay Sync", &onOffType, nullptr, H::Sync, 0, 1.0f, 0},
    {"RootOctSplit", "Root Mode Split", &keyType, nullptr, H::RootOctSplit, 0, 0.64f, 0},
    {"LeadVol", "LeadVol", &vocalHarmonizerVolumeType, nullptr, H::LeadVol, 0, 1.0f, 0},
    {"HarmVol", "HarmVol", &vocalHarmonizerVolumeType, nullptr, H::HarmVol, 0, 0.7f, 0},
    {"On1", "On 1", &onOffType, nullptr, H::On1, 0, 1.0f, 0},
    {"On2", "On 2", &onOffType, nullptr, H::On1 + 1, 0, 1.0f, 0},
    {"On3", "On 3", &onOffType, nullptr, H::On1 + 2, 0, 1.0f, 0},
    {"On4", "On 4", &onOffType, nullptr, H::On1 + 3, 0, 1.0f, 0},
    {"Mode1", "Mode 1", &modeType, nullptr, H::Mode1, 0, 0.0f, 0},
    {"Mode2", "Mode 2", &modeType, nullptr, H::Mode1 + 1, 0, 0.0f, 0},
    {"Mode3", "Mode 3", &modeType, nullptr, H::Mode1 + 2, 0, 0.0f, 0},
    {"Mode4", "Mode 4", &modeType, nullptr, H::Mode1 + 3, 0, 0.0f, 0},
    {"Note1", "Note 1", &scaleNoteType, nullptr, H::Note1, 0, 0.36f, 0},
    {"Note2", "Note 2", &scaleNoteType, nullptr, H::Note1 + 1, 0, 0.36f, 0},
    {"Note3", "Note 3", &scaleNoteType, nullptr, H::Note1 + 2, 0, 0.72f, 0},
    {"Note4", "Note 4", &scaleNoteType, nullptr, H::Note1 + 3, 0, 0.72f, 0},
    {"Vol1", "Vol 1", &vocalHarmonizerVolumeType, nullptr, H::Vol1, 0, 1.0f, 0},
    {"Vol2", "Vol 2", &vocalHarmonizerVolumeType, nullptr, H::Vol1 + 1, 0, 1.0f, 0},
    {"Vol3", "Vol 3", &vocalHarmonizerVolumeType, nullptr, H::Vol1 + 2, 0, 1.0f, 0},
    {"Vol4", "Vol 4", &vocalHarmonizerVolumeType, nullptr, H::Vol1 + 3, 0, 1.0f, 0},
    {"Pan1", "Pan 1", &panType, nullptr, H::Pan1, 0, 0.0f, 0},
    {"Pan2", "Pan 2", &panType, nullptr, H::Pan1 + 1, 0, 1.0f, 0},
    {"Pan3", "Pan 3", &panType, nullptr, H::Pan1 + 2, 0, 0.0f, 0},
    {"Pan4", "Pan 4", &panType, nullptr, H::Pan1 + 3, 0, 1.0f, 0},
    {"Formant1", "Formant 1", &vocalHarmonizerFormantType, nullptr, H::Formant1, 0, 0.5f, 0},
    {"Formant2", "Formant 2", &vocalHarmonizerFormantType, nullptr, H::Formant1 + 1, 0, 0.5f, 0},
    {"Formant3", "Formant 3", &vocalHarmonizerFormantType, nullptr, H::Formant1 + 2, 0, 0.5f, 0},
    {"Formant4", "Formant 4", &vocalHarmonizerFormantType, nullptr, H::Formant1 + 3, 0, 0.5f, 0},
    {"Delay1", "Delay 1", &syncType, nullptr, H::Delay1, 0, 0.0f, 0},
    {"Delay2", "Delay 2", &syncType, nullptr, H::Delay1 + 1, 0, 0.0f, 0},
    {"Delay3", "Delay 3", &syncType, nullptr, H::Delay1 + 2, 0, 0.0f, 0},
    {"Delay4", "Delay 4", &syncType, nullptr, H::Delay1 + 3, 0, 0.0f, 0},
    {"EQOn", "EQ On", &onOffType, nullptr, H::EQOn, 0, 0.0f, 0},
    {"EQHigh", "EQ High", &eqGainType, nullptr, H::EQHigh, 0, 0.5f, 0},
    {"EQHighF", "EQ High F", &highFrequencyType, nullptr, H::EQHighF, 0, 0.5f, 0},
    {"EQMid", "EQ Mid", &eqGainType, nullptr, H::EQMid, 0, 0.5f, 0},
    {"EQMidF", "EQ Mid Freq", &midFrequencyType, nullptr, H::EQMidF, 0, 0.5f, 0},
    {"EQLow", "EQ Low", &eqGainType, nullptr, H::EQLow, 0, 0.5f, 0},
    {"EQLowF", "EQ Low Freq", &lowFrequencyType, nullptr, H::EQLowF, 0, 0.5f, 0},
};

// The returned objects live as long as the program, so noteInfo may keep a pointer to them. Any
// mode other than Chroma and Fixed reads as a scale step.
const kxParameterType& noteTypeOf(std::int32_t mode) noexcept
{
    switch (mode)
    {
    case H::Chroma: return chromaNoteType;
    case H::Fixed: return fixedNoteType;
    default: return scaleNoteType;
    }
}

} // namespace

VocalHarmonizer::VocalHarmonizer(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    // The copies are filled before initParameters, since getParameterInfo answers from them and
    // applyParameter changes their types.
    for (int v = 0; v < numVoices; ++v)
    {
        noteInfo[v] = harmonizerParameters[Note1 + v];
        delayInfo[v] = harmonizerParameters[Delay1 + v];
    }
    initParameters(harmonizerParameters, NumParameters, NumParameters);
}

VocalHarmonizer::~VocalHarmonizer() = default;

bool VocalHarmonizer::hasDynamicDescriptor(std::int64_t index)
{
    // The same two index runs as in getParameterInfo: a parameter with its own descriptor copy is
    // also one whose descriptor can change.
    return (index >= Note1 && index < Note1 + numVoices) || (index >= Delay1 && index < Delay1 + numVoices);
}

const kxParameterInfo* VocalHarmonizer::getParameterInfo(std::int64_t index)
{
    // Each instance answers from its own copies: the shared table cannot hold one
    // instance's Fixed notes and another's scale steps at once.
    if (index >= Note1 && index < Note1 + numVoices)
        return &noteInfo[index - Note1];
    if (index >= Delay1 && index < Delay1 + numVoices)
        return &delayInfo[index - Delay1];
    return kxDSP::getParameterInfo(index);
}

// Callers swap the type in noteInfo or delayInfo first, so a listener that asks for the descriptor
// during the event already gets the new one.
void VocalHarmonizer::notifyDescriptor(std::int64_t index)
{
    if (listener)
        listener->dspEvent(this, kxEventDescriptorChanged, index, nullptr, 0, 0.0f);
}

void VocalHarmonizer::publishChord() noexcept
{
    // Only the index crosses threads; getData makes the text from it. Relaxed order is enough
    // because no other data has to become visible together with this number.
    shownChord.store(triad.triadIndex(), std::memory_order_relaxed);
}

void* VocalHarmonizer::getData(std::uint32_t key_, std::size_t* size)
{
    if (key_ == chordNameKey)
    {
        // Clearing the whole buffer and copying at most 15 characters keeps the name terminated. A
        // negative index, as before the first chord, leaves it empty. The caller gets a pointer to
        // a member, which the next request for this key overwrites.
        std::memset(chordName, 0, sizeof chordName);
        const std::int32_t index = shownChord.load(std::memory_order_relaxed);
        if (index >= 0)
            std::strncpy(chordName, CurrentOrLastTriad::triadName(index), sizeof chordName - 1);
        if (size)
            *size = sizeof chordName;
        return chordName;
    }
    if (key_ == tuneKey)
    {
        // The display range covers half a semitone each way: a deviation of 0.25 reads as 0.5, and
        // anything from 0.5 upwards as 1.
        tuneValue = std::clamp(2.0f * shownDeviation.load(std::memory_order_relaxed), -1.0f, 1.0f);
        if (size)
            *size = sizeof tuneValue;
        return &tuneValue;
    }
    return kxDSP::getData(key_, size);
}

bool VocalHarmonizer::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    // The first three bytes are read whatever the message, so the event has to be at least that
    // long. For 0x90, 60, 100 the kind is 9, the note 60 and the velocity 100.
    const auto* bytes = static_cast<const std::uint8_t*>(event);
    const int kind = bytes[0] >> 4;
    const int note = bytes[1] & 0x7F;
    const int data = bytes[2];
    // Raw MIDI has note on 9, note off 8 and controller 11; the records a patch
    // hands its parts have note on 1, note off 2 and controller 4.
    const bool noteOn = kind == 0x9 || kind == 0x1;
    const bool noteOff = kind == 0x8 || kind == 0x2;
    const bool controller = kind == 0xB || kind == 0x4;
    if (noteOn && data > 0)
    {
        triad.noteOn(note);
        publishChord();
        return true;
    }
    // A note on gets here only with velocity 0, which MIDI treats as a note off. Unlike a sounding
    // note on, this branch and the controllers go on to the base class, whose answer is returned.
    if (noteOn || noteOff)
    {
        triad.noteOff(note);
        publishChord();
    }
    else if (controller && (note == 120 || note == 123))
    {
        // Controllers 120 and 123 are MIDI's All Sound Off and All Notes Off; without this the
        // held notes would go on naming a chord.
        triad.clear();
        publishChord();
    }
    return kxDSP::midiEvent(event);
}

bool VocalHarmonizer::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    if (info)
    {
        for (int v = 0; v < numVoices; ++v)
            tuneVoices[v].setup(true, sampleRate, vibratoPeriods[v]);
        // Seconds. updateDelay limits synced delays with its own 3.0f, so the two values have to
        // change together.
        delayMaximum = 3.0f;
        for (auto& line : lines)
            line.setup(sampleRate, delayMaximum);
        rings.setup(sampleRate, 0.4f);
        // Without a tempo from the host, 120 beats a minute is assumed: 24000 samples a beat at 48
        // kHz.
        samplesPerBeat = info->samplesPerBeat > 0.0 ? info->samplesPerBeat : 60.0 * sampleRate / 120.0;
        // Comes after sampleRate and samplesPerBeat are set, because the delays are stored in
        // samples and updateDelay computes them from both.
        reapplyParameters(NumParameters);
    }
    else
    {
        // Each voice keeps its vibrato's period: a period of 0 would stop the vibrato.
        for (int v = 0; v < numVoices; ++v)
            tuneVoices[v].setup(false, sampleRate, vibratoPeriods[v]);
        rings.clear();
        for (auto& line : lines)
            line.clear();
    }
    updateTail();
    for (auto& voice : tuneVoices)
    {
        voice.setFormantPreserve(true);
        voice.setFineSearch(false);
        voice.setDetection(0);
    }
    // Has to follow reapplyParameters: the EQ then starts at the targets just set, and the bands
    // are designed from those values with cleared states instead of gliding in from older ones.
    gainCurrent = gainTarget;
    frequencyCurrent = frequencyTarget;
    for (int band = 0; band < NumBands; ++band)
        designBand(band, true);
    // The EQ glides once a millisecond: 44 samples at 44.1 kHz, as the fraction is dropped. The
    // minimum of 1 keeps the countdown working at very low rates.
    eqTickLength = std::max(1, static_cast<std::int32_t>(sampleRate * 0.001f));
    eqCountdown = 1;
    eqGlide = 0.2f;
    harmonyVolume.settle();
    leadVolume.settle();
    eqOn.settle();
    deviation = 0.0f;
    shownDeviation.store(0.0f);
    maximumGlide = 2.0f;
    for (auto& voice : voices)
    {
        voice.offset = voice.nominal;
        voice.elapsed = 0.0f;
    }
    // Ties each voice to its index, to this object as the source of targetFrequency and to the one
    // set of rings that all four read.
    for (int v = 0; v < numVoices; ++v)
        tuneVoices[v].attach(v, this, &rings);
    return true;
}

void VocalHarmonizer::updateTail() noexcept
{
    // The pitch rings' length, and then every delayed voice's echo must get out.
    float longest = 0.0f;
    for (const auto& voice : voices)
        longest = std::max(longest, voice.delay);
    // In samples; the 0.4 seconds are the length given to rings.setup. At 48 kHz with a longest
    // delay of 24000 samples the tail is 19200 + 24000 = 43200. A voice that is switched off still
    // counts with its delay.
    tailLength = static_cast<std::int64_t>(0.4f * sampleRate) + static_cast<std::int64_t>(longest);
}

void VocalHarmonizer::tempoChanged(std::uint64_t flags, double)
{
    // Free delays are in milliseconds and don't depend on the tempo. When the host reports no
    // valid beat length, the last one stays in use.
    if ((flags & kxTempoChanged) == 0 || !synced || !streamInfo)
        return;
    if (streamInfo->samplesPerBeat > 0.0)
        samplesPerBeat = streamInfo->samplesPerBeat;
    for (int v = 0; v < numVoices; ++v)
        updateDelay(v);
}

void VocalHarmonizer::updateVoiceGains(int v) noexcept
{
    const float on = getParameter(On1 + v) > 0.5f ? 1.0f : 0.0f;
    const float volume = getParameter(Vol1 + v);
    // Squaring gives the level control a finer low end: 0.7 becomes a gain of 0.49. A voice that
    // is off only gets zero gains; process goes on singing and delaying it, so its pitch tracking
    // and delay line stay current.
    const float g = on * volume * volume;
    const float p = getParameter(Pan1 + v);
    // A balance law: both sides are full at the centre and only the far side fades. Pan 0.25
    // leaves the left at g and the right at 0.5 g; pan 1 silences the left.
    voices[v].left = g * (p < 0.5f ? 1.0f : 1.0f - 2.0f * (p - 0.5f));
    voices[v].right = g * (p > 0.5f ? 1.0f : 2.0f * p);
}

void VocalHarmonizer::updateDelay(int v) noexcept
{
    // The same stored value means a menu entry when synced and a time when free. Four beats at 60
    // beats a minute and 48 kHz are 192000 samples, over the limit of 144000, so 96000 is used,
    // which is still a musical division. Free delays end at one second and always fit.
    const float x = getParameter(Delay1 + v);
    float d = synced ? static_cast<float>(samplesPerBeat) * syncBeats[syncType.normalisedToIndex(x)]
                     : vocalHarmonizerDelayType.normalisedToValue(x) * sampleRate * 0.001f;
    // A synced delay too long for the line is halved until it fits.
    while (d > 3.0f * sampleRate && d > 0.0f)
        d *= 0.5f;
    voices[v].delay = d;
    updateTail();
}

void VocalHarmonizer::designBand(int band, bool reset) noexcept
{
    // The square root of the linear gain is passed, that is 10^(dB/40): +12 dB is a gain of 3.98
    // and goes in as about 2.
    eqBands[band].setPeak(reset, frequencyCurrent[band], std::sqrt(gainCurrent[band]), 0.8f, 1.0f, sampleRate);
    // Clears z1 and z2, four lanes each. A glide passes false: the sound would click if the
    // history vanished, and during process the live states are in local registers that overwrite
    // this array at the end of the block.
    if (reset)
        std::fill_n(&eqStates[band][0][0], 8, 0.0f);
}

void VocalHarmonizer::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    if (index >= On1 && index < On1 + numVoices)
    {
        updateVoiceGains(static_cast<int>(index - On1));
        return;
    }
    if (index >= Vol1 && index < Vol1 + numVoices)
    {
        updateVoiceGains(static_cast<int>(index - Vol1));
        return;
    }
    if (index >= Pan1 && index < Pan1 + numVoices)
    {
        updateVoiceGains(static_cast<int>(index - Pan1));
        return;
    }
    if (index >= Mode1 && index < Mode1 + numVoices)
    {
        // The stored Note value stays and is read in the new mode's menu.
        const auto v = static_cast<int>(index - Mode1);
        // Mode and menu are set before the Note is sent through setParameter again, because the
        // Note branch below picks its menu and its formula by voices[v].mode.
        voices[v].mode = std::clamp(modeType.normalisedToIndex(x), 0, NumModes - 1);
        noteInfo[v].type = &noteTypeOf(voices[v].mode);
        setParameter(Note1 + v, getParameter(Note1 + v));
        notifyDescriptor(Note1 + v);
        return;
    }
    if (index >= Note1 && index < Note1 + numVoices)
    {
        const auto v = static_cast<int>(index - Note1);
        // Menus run from high to low, so the index is subtracted from the top value. Index 5 is 19
        // semitones up in Chroma, 54 semitones above A1 in Fixed, and in Scale scaleSteps[5], a
        // third of 3 semitones.
        const std::int32_t i = noteTypeOf(voices[v].mode).normalisedToIndex(x);
        switch (voices[v].mode)
        {
        case Chroma: voices[v].nominal = static_cast<float>(24 - i); break;
        case Fixed: voices[v].nominal = static_cast<float>(59 - i); break;
        default: voices[v].nominal = scaleSteps[std::clamp(i, 0, 14)]; break;
        }
        return;
    }
    if (index >= Formant1 && index < Formant1 + numVoices)
    {
        // 1.0594631 is the twelfth root of 2, so the factor is a frequency ratio: +7 gives about
        // 1.5, 0 gives 1.
        tuneVoices[index - Formant1].setFormantFactor(
            std::pow(1.0594631f, vocalHarmonizerFormantType.normalisedToValue(x)));
        return;
    }
    if (index >= Delay1 && index < Delay1 + numVoices)
    {
        updateDelay(static_cast<int>(index - Delay1));
        return;
    }
    switch (index)
    {
    case Range:
        range = rangeType.normalisedToIndex(x);
        // Only noted here; process passes the new limits to the voices at the start of its next
        // block.
        rangeChanged = true;
        break;
    // Counted from A = 0, like the pitch classes in targetFrequency, so the two can be subtracted
    // directly.
    case Key: key = keyType.normalisedToIndex(x); break;
    case Scale: scale = scaleType.normalisedToIndex(x); break;
    case TimeHumanize:
        for (auto& voice : tuneVoices)
            voice.setDelayModulation(x);
        break;
    case TuneHumanize:
        for (auto& voice : tuneVoices)
            voice.setVibratoDepth(x);
        break;
    case Smooth:
    {
        const float s = smoothType.normalisedToValue(x);
        smoothTime = s;
        // The glide time a held note moves towards. It rises five times as fast as Smooth up to 20
        // ms, rests at 80 and then follows Smooth: 5 gives 5, 10 gives 30, 20 to 80 give 80, 120
        // gives 120. The pieces meet without a jump.
        lateTime = s < 20.0f ? (s - 5.0f) * 5.0f + 5.0f : s < 80.0f ? 80.0f : s;
        break;
    }
    case Reference: reference = harmonizerReferenceType.normalisedToValue(x); break;
    case Sync:
        synced = x > 0.5f;
        for (int v = 0; v < numVoices; ++v)
        {
            // The cast gives both branches one pointer type, as the two menu classes are
            // different. The type and the synced flag change before setParameter, so that each
            // stored Delay value is read again in its new meaning.
            delayInfo[v].type = synced ? static_cast<const kxParameterType*>(&syncType) : &vocalHarmonizerDelayType;
            setParameter(Delay1 + v, getParameter(Delay1 + v));
            notifyDescriptor(Delay1 + v);
        }
        break;
    case RootOctSplit: splitKey = keyType.normalisedToIndex(x); break;
    case LeadVol: leadVolume.target = x * x; break;
    case HarmVol: harmonyVolume.target = x * x; break;
    case EQOn: eqOn.target = x > 0.5f ? 1.0f : 0.0f; break;
    case EQHigh:
    case EQMid:
    // Dividing by 2 maps EQHigh, EQMid and EQLow to bands 0, 1 and 2 because gain and frequency
    // alternate in the enum. The target is a linear gain: +6 dB is about 2.
    case EQLow: gainTarget[(index - EQHigh) / 2] = std::pow(10.0f, eqGainType.normalisedToValue(x) / 20.0f); break;
    case EQHighF: frequencyTarget[HighBand] = highFrequencyType.normalisedToValue(x); break;
    case EQMidF: frequencyTarget[MidBand] = midFrequencyType.normalisedToValue(x); break;
    case EQLowF: frequencyTarget[LowBand] = lowFrequencyType.normalisedToValue(x); break;
    default: break;
    }
}

float VocalHarmonizer::targetFrequency(std::int32_t index, bool voiced, float frequency, float periodMs,
                                       const AutoTuneTracking&) noexcept
{
    Voice& voice = voices[static_cast<std::size_t>(std::clamp(index, 0, numVoices - 1))];
    // Without a pitch there is nothing to shift, so the frequency goes back unchanged. The offset
    // stays where it was, while the next voiced stretch starts again with the early glide time.
    if (!voiced)
    {
        voice.elapsed = 0.0f;
        return frequency;
    }
    // Semitones above the A five octaves below the reference, rounded to a note.
    const float e = std::log(frequency / reference) / harmonizerSemitone + 60.0f;
    // The reference gives 60 and every A a multiple of 12: with A at 440 Hz, a sung 261.6 Hz gives
    // 51, and 51 % 12 = 3 is C in the key menu. The frequency has to be above zero for the
    // logarithm.
    const auto whole = static_cast<std::int32_t>(e);
    const std::int32_t sung = whole + (e - static_cast<float>(whole) > 0.5f ? 1 : 0);

    float goal = voice.nominal;
    switch (voice.mode)
    {
    case ScaleStep:
    {
        // A step that leaves the scale is a semitone wider: a third is major or minor
        // as the scale has it.
        const auto h = static_cast<std::int32_t>(voice.nominal);
        // Pitch class of the harmony note, counted from the key; the added twelves keep the
        // remainders from going negative. In C major a C with "3rd+" gives class 3, which is not
        // in the scale, so the goal becomes 4, a major third. On D the class is 5, F, and the goal
        // stays 3. Steps below the sung note also move up: -9 becomes -8.
        const std::int32_t cls = (((sung % 12 + h + 12) % 12 - key + 12) % 12 + 12) % 12;
        if ((scaleClasses[std::clamp(scale, 0, 13)] & (1u << cls)) == 0)
            goal += 1.0f;
        break;
    }
    // With A at 440 Hz, nominal 24 is 4 * 55 = 220 Hz; for a singer at 110 Hz the goal is then
    // +12.
    case Fixed:
        // The distance from what is sung to the fixed note (reference / 8 is A1).
        goal = std::log(std::exp2(voice.nominal / 12.0f) * (reference / 8.0f) / frequency) / harmonizerSemitone;
        break;
    default: break;
    }

    // Over the first 200 ms of voiced sound the glide time moves from smoothTime to lateTime.
    // Elapsed time is reset by unvoiced sound, not by a new note, so tied notes glide at the late
    // time.
    const float late = std::min(1.0f, voice.elapsed / 200.0f);
    const float time = ((1.0f - late) * smoothTime + late * lateTime) * 0.5f;
    // Each call covers the share periodMs / time of the remaining distance. With a time of 20 ms
    // and a period of 5 ms that is a quarter. If the period is longer than the time, the share
    // exceeds the whole, and the limits below stop the step at the goal instead of letting it
    // overshoot.
    const float u = (goal - voice.offset) / time * periodMs;
    float step = 0.0f;
    if (goal > voice.offset)
        step = std::min(goal - voice.offset, u);
    else if (goal < voice.offset)
        step = std::max(goal - voice.offset, u);
    // No more than maximumGlide semitones per call, so at 2 an octave takes at least six calls
    // even with the fastest Smooth.
    step = std::clamp(step, -maximumGlide, maximumGlide);
    voice.offset += step;
    voice.elapsed += periodMs;
    deviation = voice.offset - voice.nominal;
    shownDeviation.store(deviation, std::memory_order_relaxed);
    return frequency * std::pow(1.0594631f, voice.offset);
}

void VocalHarmonizer::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                              std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(rings.full() != nullptr && "setStreamInfo comes before the first process");
    if (rangeChanged)
    {
        rangeChanged = false;
        for (auto& voice : tuneVoices)
            voice.setRange(rangeLimits[range][0], rangeLimits[range][1]);
    }
    if (!updateSilenceTail(flags, numSamples))
    {
        harmonyVolume.settle();
        leadVolume.settle();
        eqOn.settle();
        return;
    }
    // Each glide starts its block before it is copied, and the copies go back to the members at
    // the end; without that the next block would repeat this one's glide.
    harmonyVolume.startBlock(smoothingStep);
    leadVolume.startBlock(smoothingStep);
    eqOn.startBlock(smoothingStep);
    // The glides in locals for the block: the output stores could alias the members.
    BlockGlide harmony = harmonyVolume;
    BlockGlide lead = leadVolume;
    BlockGlide eqMix = eqOn;

    // Plain names, not a structured binding: the sample loops' lambdas capture them.
    const kxStereoBlock::Stereo channels = io.stereo();
    const float* const inL = channels.inL;
    const float* const inR = channels.inR;
    float* const outL = channels.outL;
    float* const outR = channels.outR;
    // Left and right share one register, lanes 0 and 1, through the voice sums, the
    // EQ and the mix; each lane does the scalar arithmetic in its order.
    using Quad = VSimd<float, 4>;
    Quad gains[numVoices];
    for (int v = 0; v < numVoices; ++v)
        gains[v] = Quad(voices[v].left, voices[v].right, 0.0f, 0.0f);
    struct BandLanes
    {
        Quad b0, b1, b2, a1, a2;
    };
    BandLanes bands[NumBands];
    // The sample loop reads these spread copies, not eqBands, so a redesigned band is heard only
    // after loadBand has run for it.
    auto loadBand = [&](int band) noexcept {
        const auto& c = eqBands[band].targetCoefficients();
        bands[band] = {Quad(c.b0), Quad(c.b1), Quad(c.b2), Quad(c.a1), Quad(c.a2)};
    };
    Quad z1[NumBands];
    Quad z2[NumBands];
    for (int band = 0; band < NumBands; ++band)
    {
        loadBand(band);
        z1[band] = Quad::loadAligned(eqStates[band][0]);
        z2[band] = Quad::loadAligned(eqStates[band][1]);
    }
    const Quad one(1.0f);
    const Quad tiny(1e-8f);
    // A voice reads the rings only in its grain steps. So the rings take the run up to
    // the next sample on which a voice steps, and that voice sings the samples before
    // its step in one go and then steps (the rings hold what they held at that sample);
    // the voices sing the rest at the run's end. Voices that step on the same sample
    // still do so in voice order. Their delays then take the run each, and the mix
    // follows. Each part keeps its own order.
    constexpr std::int64_t run = 32;
    alignas(16) float sung[numVoices][run];
    alignas(16) float mono[run];
    for (std::int64_t begin = 0; begin < numSamples; begin += run)
    {
        const auto length = static_cast<std::int32_t>(std::min(run, numSamples - begin));
        // The whole run of input is read before any output of that run is written, so inputs and
        // outputs may share buffers. finiteOrZero keeps bad samples out of the rings, from which
        // the voices would read them again later.
        for (std::int32_t i = 0; i < length; ++i)
            mono[i] = finiteOrZero((inL[begin + i] + inR[begin + i]) * 0.5f);
        // sungTo counts the samples of this run each voice has finished, pushed those the rings
        // have received. If voices step at samples 5 and 9, the first pass pushes six samples, the
        // first voice sings 0 to 4 and steps on 5, and the next pass pushes 6 to 9. Every pass
        // takes at least one voice past its step, so the loop ends.
        std::int32_t sungTo[numVoices] = {};
        std::int32_t pushed = 0;
        for (;;)
        {
            std::int32_t steps[numVoices];
            std::int32_t next = length;
            for (int v = 0; v < numVoices; ++v)
            {
                steps[v] = sungTo[v] + tuneVoices[v].samplesBeforeStep();
                next = std::min(next, steps[v]);
            }
            if (next >= length)
                break;
            rings.push(mono + pushed, next + 1 - pushed);
            pushed = next + 1;
            for (int v = 0; v < numVoices; ++v)
            {
                if (steps[v] != next)
                    continue;
                AutoTuneVoice& voice = tuneVoices[v];
                voice.processRun(sung[v] + sungTo[v], next - sungTo[v]);
                sung[v][next] = voice.process();
                sungTo[v] = next + 1;
            }
        }
        // The rest of the run, in which no voice steps. The count is 0 when the last step fell on
        // the run's final sample.
        rings.push(mono + pushed, length - pushed);
        for (int v = 0; v < numVoices; ++v)
            tuneVoices[v].processRun(sung[v] + sungTo[v], length - sungTo[v]);
        float* const runs[numVoices] = {sung[0], sung[1], sung[2], sung[3]};
        const float delays[numVoices] = {voices[0].delay, voices[1].delay, voices[2].delay, voices[3].delay};
        // The delays work in place: afterwards sung holds the delayed voices, which the mix below
        // reads.
        CrossfadeDelay::processFour(lines, runs, length, delays);

        auto mixSample = [&](std::int32_t i) noexcept {
            const std::int64_t n = begin + i;
            const float xL = inL[n];
            const float xR = inR[n];
            Quad sum;
#pragma GCC unroll 4
            for (int v = 0; v < numVoices; ++v)
                sum = sum + gains[v] * Quad(sung[v][i]);
            // The constant keeps the EQ's states out of subnormal numbers in silence.
            Quad e = sum + tiny;
            for (int band = 0; band < NumBands; ++band)
            {
                const BandLanes& c = bands[band];
                // Each band is a second-order filter in direct form II, with w as the new state,
                // and the bands run in series. They run with the EQ switched off too, so the
                // states are current when eqMix fades the filtered sound in.
                const Quad w = (e - c.a1 * z1[band]) - c.a2 * z2[band];
                e = (c.b0 * w + c.b1 * z1[band]) + c.b2 * z2[band];
                z2[band] = z1[band];
                z1[band] = w;
            }
            const Quad eq(eqMix.value);
            const Quad mixed = (one - eq) * sum + eq * e;
            const Quad out = mixed * Quad(harmony.value) + Quad(xL, xR, 0.0f, 0.0f) * Quad(lead.value);
            outL[n] = lane<0>(out);
            outR[n] = lane<1>(out);
        };
        // The samples before the EQ's next glide tick run without it (no calls in the
        // loop, so its states stay in registers); the tick's sample glides first.
        for (std::int32_t i = 0; i < length;)
        {
            // Counts the samples that need no tick. With a countdown of 44 and a run of 32, all 32
            // go through and 12 remain; the next run mixes 11 and ticks on its 12th, 44 samples
            // after the start. The countdown is a member, so the spacing also holds across blocks.
            const std::int32_t untilTick = std::clamp(eqCountdown - 1, 0, length - i);
            for (const std::int32_t end = i + untilTick; i < end; ++i)
            {
                harmony.advance();
                lead.advance();
                eqMix.advance();
                mixSample(i);
            }
            eqCountdown -= untilTick;
            if (i == length)
                break;
            harmony.advance();
            lead.advance();
            eqMix.advance();
            if (--eqCountdown <= 0)
            {
                eqCountdown = eqTickLength;
                for (int band = 0; band < NumBands; ++band)
                {
                    bool moved = false;
                    auto glide = [&](float& now, float goal) noexcept {
                        if (now == goal)
                            return;
                        // Covers a fifth of the remaining distance per tick: from 1 towards 2 it
                        // goes 1.2, 1.36, 1.488. Close to the goal it takes the exact value, so
                        // that the equality test above ends the glide and the band is no longer
                        // redesigned.
                        now += (goal - now) * eqGlide;
                        if (std::abs(goal - now) < 1e-6f)
                            now = goal;
                        moved = true;
                    };
                    glide(gainCurrent[band], gainTarget[band]);
                    glide(frequencyCurrent[band], frequencyTarget[band]);
                    if (moved)
                    {
                        designBand(band, false);
                        loadBand(band);
                    }
                }
            }
            mixSample(i);
            ++i;
        }
    }
    harmonyVolume = harmony;
    leadVolume = lead;
    eqOn = eqMix;
    // Puts the filter history back for the next block; otherwise each block would start from old
    // states and click.
    for (int band = 0; band < NumBands; ++band)
    {
        z1[band].storeAligned(eqStates[band][0]);
        z2[band].storeAligned(eqStates[band][1]);
    }
}

} // namespace Fenn::Q7M
