/*
 * Plays a pattern of up to sixteen steps as notes for the child parts and as control values for
 * one target part. setParameter turns normalised values into the runtime fields; the resets and
 * note cut-offs they call for are left as flags for process. process cuts the block at a
 * countdown, and stepTick alternates between starting a step and closing its gate. midiEvent
 * starts, transposes, retriggers or winds down the sequence from incoming keys. Preset files are
 * read from idle and reach the steps at the start of a block.
 */
#include "dsplib/patch/midi/StepSequencerV2.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/effects/pitch/AutoTune.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeOnOff onOffType;
const kxParameterTypePercent percentType;
const kxParameterTypeString gridType("1/64|1/32T|1/32|1/16T|1/16|1/8T|3/16|1/8|1/4T|3/8|1/4|3/8|1/2|3/4|4/4|Note-On",
                                     -1);
const kxParameterTypeString syncType("Off|Off(Retr)|1/16|1/8|1/4|Bar", -1);
const kxParameterTypeString veloType("Const|Seq|Note|Seq*Note", -1);
const kxParameterTypeString keyType("Off|C-2|C-1|C0|C1|C2|C3|C4|C5|C6|C7|C8", -1);
const kxParameterTypeString scaleType(
    "Major|Minor|Harm Min|Melo Min|Dorian|Phrygian|Lydian|Mixo|Locrian|Penta|Maj Triad|Min Triad", -1);
const kxParameterTypeString rootType("A|A#|B|C|C#|D|D#|E|F|F#|G|G#", -1);
const kxParameterTypeString wheelType("Off|Ctrl 1|Ctrl 2|Gate", -1);
const kxParameterTypeString polyType("Mono|Poly(Seq)|Poly(Play)", -1);
const kxParameterTypeInt numStepsType("%d", "", 1, 15, 1);
const kxParameterTypeInt firstNoteType("%+d", "", -24, 48, 12);
const kxParameterTypeString offsetType(
    "--|-24|-23|-22|-21|-20|-19|-18|-17|-16|-15|-14|-13|-12|-11|-10|-9|-8|-7|-6|-5|"
    "-4|-3|-2|-1|0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|"
    "23|24",
    -1);
const kxParameterTypeString noteModeType("Norm|Rand A|Rand B", -1);
const kxParameterTypeBiPercent noteGateType;
const kxParameterTypeString presetType("Custom|A|B|C|D|E|F|G|H|User A|User B|User C|User D|User E|User F|User G|User H",
                                       -1);
/** The control smoothing at the target, read at 1 - v: 0 % is the fastest. */
const kxParameterTypeExp smoothingType("Hz", nullptr, 0.05f, 1000.0f);

constexpr float gridBeats[15] = {0.0625f,   0.083333f, 0.125f, 0.166667f, 0.25f, 0.333333f, 0.375f, 0.5f,
                                 0.666667f, 0.75f,     1.0f,   1.5f,      2.0f,  3.0f,      4.0f};
constexpr std::int32_t noteOnGridEntry = 15;
constexpr float syncBeats[6] = {0.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
constexpr std::int32_t retriggerMode = 1;
// Countdown with no step event due: after a stop inside a block, stepDuration returns it and the
// rest of the block is rendered in one piece.
constexpr std::int64_t never = 99999999;

/** The pitch corrector's scale of each item of the Scale menu: the same offsets. */
constexpr AutoTune::ScaleIndex sequencerScales[12] = {
    AutoTune::Major,   AutoTune::Minor,      AutoTune::HarmonicMinor, AutoTune::MelodicMinor,
    AutoTune::Dorian,  AutoTune::Phrygian,   AutoTune::Lydian,        AutoTune::Mixolydian,
    AutoTune::Locrian, AutoTune::Pentatonic, AutoTune::MajorTriad,    AutoTune::MinorTriad,
};

// Keys of the control target. The gate, note, velocity, control and smoothing keys carry one float
// by setData, targetLegato carries one byte, and targetAnswer is asked by getData so that idle can
// recognise a fitting part.
constexpr std::uint32_t targetGate = kxFourCC("SqGt");
constexpr std::uint32_t targetNote = kxFourCC("SqNt");
constexpr std::uint32_t targetVelocity = kxFourCC("SqVl");
constexpr std::uint32_t targetControl1 = kxFourCC("SqC1");
constexpr std::uint32_t targetControl2 = kxFourCC("SqC2");
constexpr std::uint32_t targetLegato = kxFourCC("SqLg");
constexpr std::uint32_t targetSmoothing1 = kxFourCC("SC1s");
constexpr std::uint32_t targetSmoothing2 = kxFourCC("SC2s");
constexpr std::uint32_t targetAnswer = kxFourCC("acct");

/** The descriptor table, built once with its numbered names and labels. */
struct SequencerTable
{
    struct Row
    {
        const char* name;
        const char* label;
        const kxParameterType* type;
        float defaultValue;
    };

    std::array<kxParameterInfo, StepSequencerV2::NumParameters> infos{};
    // infos points into these two arrays, so the table has to stay where it was built;
    // sequencerTable keeps it in a static.
    char names[StepSequencerV2::NumParameters][20] = {};
    char labels[StepSequencerV2::NumParameters][20] = {};

    SequencerTable()
    {
        // The order is the parameter order: a row's place in the list becomes its index.
        static const Row globals[] = {
            {"SeqOn", "On", &onOffType, 0.0f},
            {"SeqNotesOn", "Notes On", &onOffType, 1.0f},
            {"SeqCtrl1On", "Ctrl1 On", &onOffType, 1.0f},
            {"SeqCtrl2On", "Ctrl2 On", &onOffType, 1.0f},
            {"SeqGrid", "Grid", &gridType, 0.27f},
            {"SeqGate", "Gate", &percentType, 0.5f},
            {"SeqSwing", "Swing", &percentType, 0.0f},
            {"SeqSyncMode", "Sync Mode", &syncType, 0.0f},
            {"SeqVeloMode", "Velo Mode", &veloType, 0.0f},
            {"SeqLoop", "Loop", &onOffType, 1.0f},
            {"SeqRestartKey", "Restart Key", &keyType, 0.273f},
            {"SeqScaleCorr", "Scale Corr", &onOffType, 0.0f},
            {"SeqScale", "Scale", &scaleType, 0.0f},
            {"SeqRoot", "Root", &rootType, 0.0f},
            {"SeqCtrl1Smooth", "Ctrl1 Smooth", &percentType, 0.0f},
            {"SeqCtrl2Smooth", "Ctrl1 Smooth", &percentType, 0.0f},
            {"SeqPlay", "Play", &onOffType, 0.0f},
            {"SeqRec", "Record", &onOffType, 0.0f},
            {"SeqEraseKey", "Erase Key", &keyType, 0.0f},
            {"SeqAutoJoin", "Auto Join ", &onOffType, 1.0f},
            {"SeqClick", "Click", &onOffType, 0.0f},
            {"SeqClickVol", "Click Vol", &percentType, 0.5f},
            {"SeqMW", "Mod-Wheel", &wheelType, 0.0f},
            {"SeqPoly", "Polyphonic", &polyType, 0.0f},
            {"SeqNumSteps", "Num Steps", &numStepsType, 1.0f},
        };
        std::int32_t i = 0;
        for (const Row& g : globals)
            set(i++, g.name, g.label, g.type, g.defaultValue);

        // One row per lane: name and label with %d for the step.
        static const Row lanes[] = {
            {"SeqOn%d", "On %d", &onOffType, 1.0f},
            {"SeqNote%da", "Note %d-1", &firstNoteType, 0.5f},
            {"SeqNote%db", "Note %d-2", &offsetType, 0.0f},
            {"SeqNote%dc", "Note %d-3", &offsetType, 0.0f},
            {"SeqNote%dd", "Note %d-4", &offsetType, 0.0f},
            {"SeqVelo%d", "Velo%d", &percentType, 0.5f},
            {"SeqJoin%d", "Join%d", &onOffType, 0.0f},
            {"SeqCtrl1%d", "Ctrl1 %d", &percentType, 0.5f},
            {"SeqCtrl2%d", "Ctrl2 %d", &percentType, 0.5f},
            {"SeqNoteMode%d", "Note Mode %d", &noteModeType, 0.0f},
            {"SeqNoteGate%d", "Note Gate %d", &noteGateType, 0.5f},
        };
        // Parameters run lane by lane, step by step within a lane, the layout applyParameter
        // divides by maxSteps to take apart.
        for (const Row& lane : lanes)
            for (std::int32_t s = 1; s <= StepSequencerV2::maxSteps; ++s, ++i)
            {
                kxFormat(names[i], sizeof names[i], lane.name, s);
                kxFormat(labels[i], sizeof labels[i], lane.label, s);
                // The labels of step 1's notes end with a blank, as hosts have them stored.
                if (s == 1 && lane.type != &onOffType && std::strncmp(lane.label, "Note %d-", 8) == 0)
                    kxAppendText(labels[i], sizeof labels[i], " ");
                infos[static_cast<std::size_t>(i)] = {names[i], labels[i], lane.type,         nullptr,
                                                      i,        0,         lane.defaultValue, 0};
            }

        set(i++, "SeqPreset", "Preset", &presetType, 0.0f);
        set(i++, "SeqFactory", "Save2Factory", &onOffType, 0.0f);
        for (std::int32_t r = 1; r <= 16; ++r, ++i)
        {
            kxFormat(names[i], sizeof names[i], "Rsrvd%d", r);
            infos[static_cast<std::size_t>(i)] = {names[i], "-", &percentType, nullptr, i, 0, 0.5f, 0};
        }
        for (std::int32_t r = 1; r <= 10; ++r, ++i)
        {
            kxFormat(names[i], sizeof names[i], "GRsrvd%d", r);
            const float defaultValue = r <= 4 ? 0.0f : r <= 7 ? 0.5f : 1.0f;
            infos[static_cast<std::size_t>(i)] = {names[i], "-", &percentType, nullptr, i, 0, defaultValue, 0};
        }
        assert(i == StepSequencerV2::NumParameters);
    }

    void set(std::int32_t i, const char* name, const char* label, const kxParameterType* type, float defaultValue)
    {
        infos[static_cast<std::size_t>(i)] = {name, label, type, nullptr, i, 0, defaultValue, 0};
    }
};

const kxParameterInfo* sequencerTable()
{
    static const SequencerTable table;
    return table.infos.data();
}

/** The menu item (or integer step) of a normalised value, counted from 0. */
std::int32_t itemOf(const kxParameterType& type, float value) noexcept
{
    return type.normalisedToIndex(value) - type.getFirstIndex();
}

bool isStepParameter(std::int64_t index) noexcept
{
    return index >= StepSequencerV2::StepOn && index < StepSequencerV2::SeqPreset;
}

} // namespace

StepSequencerV2::StepSequencerV2(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7MidiPart(parent_, info)
{
    initParameters(sequencerTable(), NumParameters, NumParameters);
}

StepSequencerV2::~StepSequencerV2() = default;

// --- Parameters

void StepSequencerV2::setParameter(std::int64_t index, float value)
{
    if (!isValidParameterIndex(index))
        return;
    // A change to the pattern means it may no longer match the chosen preset, so the selection
    // returns to "Custom". The inner call does not come back here, because SeqPreset fails this
    // test. presetRecall holds it off while values are replayed.
    if ((index == SeqPoly || index == SeqNumSteps || isStepParameter(index)) && !presetRecall)
        setParameter(SeqPreset, 0.0f);
    applyParameter(index, value);
}

// Updates the runtime fields and stores the value without touching the preset selection;
// applyPendingPreset uses it directly for that reason.
void StepSequencerV2::applyParameter(std::int64_t index, float value)
{
    // Out-of-range or broken values map to the nearest end; the value itself is stored as given.
    const float v = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    if (isStepParameter(index))
    {
        // Index StepOn + 35 is lane 2, step 3: 35 / 16 = 2 with 3 left over.
        const auto lane = static_cast<std::int32_t>((index - StepOn) / maxSteps);
        SequencerStep& s = steps[(index - StepOn) % maxSteps];
        switch (lane)
        {
        case 0: s.on = v > 0.5f ? 1 : 0; break;
        // Items 0 to 48 become offsets -24 to 24; 0.5 is item 24, offset 0.
        case 1: s.notes[0] = itemOf(firstNoteType, v) - 24; break;
        case 2:
        case 3:
        // Item 0, "--", becomes -25, one below the lowest offset; item 25 is offset 0.
        case 4: s.notes[lane - 1] = itemOf(offsetType, v) - 25; break;
        // Truncation with 127.9 gives 127 at 1.0 and 63 at 0.5, and cannot reach 128.
        case 5: s.velocity = static_cast<std::int32_t>(127.9f * v); break;
        case 6: s.join = v > 0.5f ? 1 : 0; break;
        case 7: s.control1 = v; break;
        case 8: s.control2 = v; break;
        case 9: s.noteMode = itemOf(noteModeType, v); break;
        // 0.5 is no change to the common gate; the ends are -1 and 1, added to gate in
        // stepDuration.
        default: s.noteGate = 2.0f * v - 1.0f; break;
        }
        kxDSP::setParameter(index, value);
        return;
    }

    switch (index)
    {
    case SeqOn:
    {
        const bool now = v > 0.5f;
        // Flagged here and carried out by process, since reset and the all-notes-off touch
        // children and playback state that belong to the block.
        if (now != on)
            resetRequest = true;
        on = now;
        break;
    }
    case SeqNotesOn:
    {
        const bool now = v > 0.5f;
        // The children hear the all-notes-off from the audio thread, at the next block.
        if (now != notesOn)
            allNotesOffRequest = true;
        notesOn = now;
        break;
    }
    case SeqCtrl1On: control1On = v > 0.5f; break;
    case SeqCtrl2On: control2On = v > 0.5f; break;
    case SeqGrid:
    {
        const std::int32_t e = itemOf(gridType, v);
        noteOnGrid = e == noteOnGridEntry;
        // Note-On steps are driven by keys, yet stepLength is a divisor in other methods, so it
        // must not be zero.
        stepLength = noteOnGrid ? 1.0f : gridBeats[std::clamp(e, 0, 14)];
        break;
    }
    case SeqGate: gate = 0.99f * v + 0.01f; break;
    case SeqSwing: swing = v; break;
    case SeqSyncMode:
        syncMode = itemOf(syncType, v);
        syncLength = syncBeats[std::clamp(syncMode, 0, 5)];
        break;
    case SeqVeloMode: veloMode = itemOf(veloType, v); break;
    case SeqLoop: loop = v > 0.5f; break;
    // Item 0, "Off", gives -12, which no incoming key equals; item 1 is key 0 and item 3 is key
    // 24.
    case SeqRestartKey: restartKey = 12 * itemOf(keyType, v) - 12; break;
    case SeqScaleCorr: scaleCorrection = v > 0.5f; break;
    case SeqScale: scale = itemOf(scaleType, v); break;
    case SeqRoot: root = itemOf(rootType, v); break;
    case SeqCtrl1Smooth:
    case SeqCtrl2Smooth:
    {
        const float hertz = smoothingType.normalisedToValue(1.0f - v);
        const bool first = index == SeqCtrl1Smooth;
        (first ? control1Smoothing : control2Smoothing) = hertz;
        // With no target yet the value stays in the field; idle sends it when a target is found.
        if (kxDSP* target = getControlTarget())
            target->setData(first ? targetSmoothing1 : targetSmoothing2, &hertz, sizeof hertz);
        break;
    }
    case SeqPlay: play = v > 0.5f; break;
    case SeqRec: record = v > 0.5f; break;
    case SeqEraseKey: eraseKey = 12 * itemOf(keyType, v) - 12; break;
    case SeqAutoJoin: autoJoin = v > 0.5f; break;
    case SeqClick: click = v > 0.5f; break;
    case SeqClickVol: clickVolume = v; break;
    case SeqMW: modWheelMode = itemOf(wheelType, v); break;
    case SeqPoly:
    {
        const std::int32_t now = itemOf(polyType, v);
        if (now != polyMode)
            resetRequest = true;
        polyMode = now;
        break;
    }
    // Items 0 to 15 are 1 to 16 steps. numSteps stays at least 1, as the modulo operations need.
    case SeqNumSteps: numSteps = std::clamp(itemOf(numStepsType, v) + 1, 1, maxSteps); break;
    case SeqPreset:
        // Item 0 is "Custom" and loads nothing. 11/16 gives 16 * 0.6875 + 0.5 = 11.5, cut to 11,
        // "User C"; idle picks the request up.
        if (v > 0.0f)
        {
            std::int32_t count = 0;
            presetType.getStringList(&count);
            // The file is read off the audio thread, where automation may select it.
            presetRequest.store(std::clamp(static_cast<std::int32_t>(16.0f * v + 0.5f), 1, count - 1),
                                std::memory_order_release);
        }
        break;
    case SeqFactory: saveToFactory = v > 0.5f; break;
    default: break;
    }
    kxDSP::setParameter(index, value);
}

bool StepSequencerV2::setStreamInfo(kxStreamInfo* info)
{
    kxDSP::setStreamInfo(info);
    if (streamInfo)
    {
        samplesPerBeat = streamInfo->samplesPerBeat;
        beatsPerSample = streamInfo->beatsPerSample;
    }
    resetRequest = false;
    eraseHeld = false;
    record = recordActive = play = playActive = false;
    lastKey = 48;
    lastVelocity = 100;
    recordVelocity = 1.0f;
    recordStep = 0;
    modWheelValue = 0.5f;
    modWheelCount = 0;
    modWheelStep = -1;
    firstModWheel = true;
    reset();
    presetRecall = true;
    // Replays the stored values so the runtime fields, and the target's smoothing, match them;
    // presetRecall keeps the step rows from setting the selection to "Custom".
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    presetRecall = false;
    return true;
}

void StepSequencerV2::tempoChanged(std::uint64_t flags, double value)
{
    if (streamInfo)
    {
        samplesPerBeat = streamInfo->samplesPerBeat;
        beatsPerSample = streamInfo->beatsPerSample;
    }
    if (flags & kxTransportStarted)
        keepHostPosition = true;
    if (flags & kxTransportStopped)
        keepHostPosition = false;
    // A value beyond 0.25 either way stops a sequence run by play or record. play and record
    // themselves stay set, so the next process finds them still wanted and starts the sequence
    // again.
    if (std::abs(value) > 0.25 && runState == Running && (playActive || recordActive))
    {
        recordActive = playActive = false;
        reset();
        runState = Stopped;
        sendAllNotesOff();
    }
}

void StepSequencerV2::idle()
{
    // A list the audio thread has not taken yet keeps the new request for a later idle.
    if (pendingPreset.state.load(std::memory_order_acquire) == 0)
        if (const std::int32_t item = presetRequest.exchange(-1, std::memory_order_acq_rel); item >= 0)
        {
            std::int32_t count = 0;
            const char* const* items = presetType.getStringList(&count);
            if (item < count)
                loadPreset(items[item]);
        }
    // The target is part 1 when it is not this part and answers targetAnswer; the search repeats
    // on each idle until one is found.
    if (getControlTarget() == nullptr && patch != nullptr)
    {
        kxDSP* candidate = patch->getPartDSP(1);
        std::size_t size = 0;
        if (candidate != nullptr && candidate != this && candidate->getData(targetAnswer, &size) != nullptr)
        {
            controlTarget.store(candidate, std::memory_order_release);
            candidate->setData(targetSmoothing1, &control1Smoothing, sizeof control1Smoothing);
            candidate->setData(targetSmoothing2, &control2Smoothing, sizeof control2Smoothing);
        }
    }
    kxDSP::idle();
}

// --- Sending

void StepSequencerV2::sendNoteOn(std::int32_t key, std::int32_t velocity) noexcept
{
    Q7MidiRecord message;
    message.type = Q7MidiRecord::NoteOn;
    message.data1 = static_cast<std::uint8_t>(key);
    message.data2 = static_cast<std::uint8_t>(velocity);
    // Instruments scale a note by its zone gain: a generated note is fully inside the zones.
    message.payload.noteOn = {0, 0.0f, 1.0f};
    forward(message);
}

void StepSequencerV2::sendNoteOff(std::int32_t key) noexcept
{
    Q7MidiRecord message;
    message.type = 0x80;
    message.data1 = static_cast<std::uint8_t>(key);
    forward(message);
}

void StepSequencerV2::sendAllNotesOff() noexcept
{
    Q7MidiRecord message;
    message.type = 0xB0;
    message.data1 = 123;
    forward(message);
}

void StepSequencerV2::sendTarget(std::uint32_t key, float value) noexcept
{
    if (kxDSP* target = getControlTarget())
        target->setData(key, &value, sizeof value);
}

void StepSequencerV2::sendLegato(std::uint8_t legato) noexcept
{
    if (kxDSP* target = getControlTarget())
        target->setData(targetLegato, &legato, 1);
}

void StepSequencerV2::sendControls() noexcept
{
    const SequencerStep& s = steps[step];
    if (control1On)
        sendTarget(targetControl1, s.control1);
    if (control2On)
        sendTarget(targetControl2, s.control2);
}

// --- Playback

void StepSequencerV2::reset() noexcept
{
    // Sends no note-offs for the notes it forgets, so a caller with notes sounding has to release
    // them or send an all-notes-off. It clears notesWereOn too, which is why stepTick copies that
    // flag beforehand.
    runState = Stopped;
    gatePhase = false;
    currentNote = -1;
    countdown = never;
    notesWereOn = false;
    restartRequest = false;
    transposeDelta = 0;
    sendLegato(0);
    noteStack.clear();
    heldKeys.clear();
    soundingNotes.clear();
    activeSwing = swing;
    for (const std::uint32_t key : {targetControl1, targetControl2, targetGate, targetVelocity, targetNote})
        sendTarget(key, 0.0f);
}

double StepSequencerV2::sequencePosition() const noexcept
{
    if (synced(blockSyncMode) && streamInfo)
        return streamInfo->songPosition - streamInfo->barStartPosition;
    return freePosition;
}

std::int32_t StepSequencerV2::syncStartStep() const noexcept
{
    if (syncLength < 0.01f || streamInfo == nullptr)
        return 0;
    // The start waits for the next step boundary within the sync span. With 16 steps of 0.25,
    // syncLength 1 and 2.3 beats into the bar, the remainder is 0.3, q is 1.2 and the answer is
    // step 2.
    const double span = std::min(static_cast<double>(numSteps) * stepLength, static_cast<double>(syncLength));
    const double q = std::fmod(streamInfo->songPosition - streamInfo->barStartPosition, span) / stepLength;
    const double whole = std::floor(q);
    // Less than a thousandth of a step past a boundary counts as on it, so rounding does not skip
    // a step.
    const auto first = static_cast<std::int32_t>(whole) + (q - whole >= 0.001 ? 1 : 0);
    return ((first % numSteps) + numSteps) % numSteps;
}

void StepSequencerV2::startSequence() noexcept
{
    // Set first, because sequencePosition chooses its clock by blockSyncMode.
    blockSyncMode = syncMode;
    if (synced(syncMode) && streamInfo)
    {
        // With the host stopped, playing begins at the bar start; with it running, its position is
        // left alone.
        if (!keepHostPosition)
            streamInfo->songPosition = streamInfo->barStartPosition;
        step = syncStartStep();
        position = sequencePosition();
        // Needs runState already past Stopped, or the answer would be never; callers set Running
        // beforehand.
        countdown = stepDuration(true);
    }
    else
    {
        step = 0;
        countdown = 0;
        freePosition = 0.0;
        position = 0.0;
    }
}

// Gives the samples until the next event, from position within a pair of steps. Swing lengthens
// the first step of the pair by up to a third and shortens the second by as much, so the pair
// keeps its length. With gatePhase set the event is the gate's end, otherwise the next step's
// start.
std::int64_t StepSequencerV2::stepDuration(bool first) noexcept
{
    if (runState == Stopped)
        return never;
    if (first)
        activeSwing = swing;
    const auto p = static_cast<float>(position);
    const float length = stepLength;
    const float f = std::fmod(p, 2.0f * length);
    const float a = activeSwing * 0.33333f;
    const float longer = (1.0f + a) * length;
    float rem;
    // Past longer, the second step of the pair is running and the pair's end is next. At a synced
    // start right on a pair's beginning the wait is 0 instead of a whole step.
    if (f > longer)
        rem = 2.0f * length - f;
    else
        rem = (first && f < 0.001f) ? 0.0f : longer - f;
    if (gatePhase)
    {
        const float nominal = step % 2 == 0 ? longer : (1.0f - a) * length;
        const float g = std::clamp(gate + steps[step].noteGate, 0.01f, 1.0f);
        // A full gate ends a sample before the step does: the note-off comes before the next note-on.
        if (g == 1.0f)
            return static_cast<std::int64_t>(std::floor(rem * samplesPerBeat)) - 1;
        // Takes off the silent part of the step: with nominal 0.25 and g = 0.5, the event moves
        // 0.125 beats earlier.
        rem -= nominal * (1.0f - g);
    }
    // The extra sample puts the event past the boundary, so the next call sees the new step and
    // not a rest of the old one. At 24000 samples per beat, 0.25 beats give 6001.
    return static_cast<std::int64_t>(std::floor(rem * samplesPerBeat + 0.5)) + 1;
}

std::int32_t StepSequencerV2::scaleCorrect(std::int32_t note) const noexcept
{
    // The root menu starts at A, hence the 15: note 69 with root 0 gives 84 % 12 = 0, and note 60
    // with root 3 (C) also gives 0. The second modulo guards against a negative remainder.
    const std::int32_t k = (((note - root + 15) % 12) + 12) % 12;
    note += AutoTune::scaleOffsets(sequencerScales[std::clamp(scale, 0, 11)])[k];
    if (note > 127)
        note -= 12;
    if (note < 0)
        note += 12;
    return note;
}

std::int32_t StepSequencerV2::applyNoteMode(std::int32_t offset, std::int32_t mode) const noexcept
{
    if (mode == 1)
    {
        // Rand A: a random share of the offset, rounded away from zero.
        const float scaled = static_cast<float>(std::abs(offset)) * randomUnipolar();
        // Offset -10 with a random 0.47 gives 4.7, rounded to 5, then -5.
        const auto magnitude = static_cast<std::int32_t>(std::floor(scaled + 0.5f));
        return offset < 0 ? -magnitude : magnitude;
    }
    if (mode == 2)
        return randomUnipolar() > 0.5f ? 0 : offset;
    return offset;
}

std::int32_t StepSequencerV2::velocityFor(const SequencerStep& s) const noexcept
{
    switch (veloMode)
    {
    case 1: return s.velocity;
    case 2: return refVelocity;
    case 3: return (s.velocity + refVelocity) / 2;
    default: return 100;
    }
}

void StepSequencerV2::playStep() noexcept
{
    const std::int32_t s = step;
    const std::int32_t prev = s == 0 ? numSteps - 1 : s - 1;
    stepAtStart = s;
    // A new swing is taken over at the start of a pair, so the two halves of one pair keep
    // matching lengths.
    if (s % 2 == 0)
        activeSwing = swing;
    // Recording comes before the step is read, since it may rewrite it; a true answer means the
    // held key already sounds.
    if (recordActive && recordAtStep(s))
        return;

    const SequencerStep& current = steps[s];
    const std::int32_t velocity = velocityFor(current);
    const auto placed = [&](std::int32_t offset) {
        std::int32_t note = refNote + offset;
        return scaleCorrection ? scaleCorrect(note) : note;
    };
    bool playedFirst = false;

    if (polyMode == Mono)
    {
        const std::int32_t x = applyNoteMode(current.notes[0], current.noteMode);
        if (!current.on)
        {
            if (currentNote >= 0 && notesOn)
                sendNoteOff(currentNote);
            currentNote = -1;
        }
        else
        {
            const std::int32_t note = placed(x);
            // transposeDelta is how far the key moved since the last step. If 60 is still sounding
            // and the key went up by 2, the same offset gives 62 = 60 + 2 and is not struck again.
            if (note >= 0 && note <= 127 && note != currentNote + transposeDelta)
            {
                // The new note starts before the old one stops, so a tie can slide.
                lastOffset = x;
                const std::int32_t previous = currentNote;
                currentNote = note;
                if (notesOn)
                    sendNoteOn(note, velocity);
                if (previous >= 0 && notesOn)
                    sendNoteOff(previous);
                playedFirst = true;
            }
        }
    }
    else if (polyMode == PolySeq)
    {
        const SequencerStep& before = steps[prev];
        // In this mode a join holds over only between identical chords; a different chord is
        // released and struck anew.
        const bool tied = before.join && std::equal(std::begin(before.notes), std::end(before.notes), current.notes);
        if (tied && !current.on)
        {
            releaseSoundingNotes(false);
            sendTarget(targetGate, 0.0f);
            transposeDelta = 0;
            return;
        }
        if (!tied)
        {
            releaseSoundingNotes(true);
            if (current.on)
            {
                const std::int32_t x = applyNoteMode(current.notes[0], current.noteMode);
                lastOffset = x;
                for (std::int32_t slot = 0; slot < 4; ++slot)
                {
                    if (slot > 0 && current.notes[slot] == noNote)
                        continue;
                    // Each slot draws its own random value in the random modes; slot 0 reuses x,
                    // which is also the offset reported to the target.
                    const std::int32_t offset = slot == 0 ? x : applyNoteMode(current.notes[slot], current.noteMode);
                    const std::int32_t note = placed(offset);
                    if (note < 0 || note > 127)
                        continue;
                    if (notesOn)
                        sendNoteOn(note, velocity);
                    soundingNotes.noteOn(note);
                    if (slot == 0)
                        playedFirst = true;
                }
            }
        }
    }
    else
    {
        if (!current.on)
        {
            releaseSoundingNotes(false);
            sendTarget(targetGate, 0.0f);
            transposeDelta = 0;
            return;
        }
        // After a joined step the held notes sound on untouched. Otherwise the first offset is
        // added to each held key, so a held chord moves as a whole.
        if (!steps[prev].join)
        {
            const std::int32_t x = applyNoteMode(current.notes[0], current.noteMode);
            for (std::int32_t i = 0; i < heldKeys.count(); ++i)
            {
                // A sum below 0 wraps above 127 and falls out below: key 5 with offset -10 gives
                // 251.
                std::int32_t note = (heldKeys.note(i) + x) & 0xFF;
                if (scaleCorrection)
                    note = scaleCorrect(note);
                if (note < 0 || note > 127)
                    continue;
                if (notesOn)
                    sendNoteOn(note, velocity);
                soundingNotes.noteOn(note);
                playedFirst = true;
            }
            lastOffset = x;
        }
    }

    if (lastOffset >= 0 && getControlTarget() != nullptr)
    {
        sendTarget(targetGate, 1.0f);
        sendTarget(targetNote, static_cast<float>(lastOffset + 24) / 48.0f);
        sendTarget(targetVelocity, playedFirst ? static_cast<float>(current.velocity) / 127.0f : 0.0f);
    }
    transposeDelta = 0;
}

void StepSequencerV2::gateEnd(bool force) noexcept
{
    // A key held while recording sounds through the gate, on the same condition under which
    // recordAtStep keeps the step silent.
    if (recordActive && recordedNotes.count() > 0 && (autoJoin || recordStep == step))
        return;
    const SequencerStep& s = steps[step];
    if (polyMode == Mono)
    {
        // A join leaves the note for the next step to take over; force closes it regardless, for a
        // stop or a released key.
        if (!force && (!s.on || currentNote < 0 || s.join))
            return;
        if (currentNote >= 0 && notesOn)
            sendNoteOff(currentNote);
        currentNote = -1;
        sendTarget(targetGate, 0.0f);
        return;
    }
    if (!force && (!s.on || s.join))
        return;
    releaseSoundingNotes(true);
}

void StepSequencerV2::releaseSoundingNotes(bool closeGateEach) noexcept
{
    while (soundingNotes.count() > 0)
    {
        // The front entry is taken each round and removed below, so the list shrinks to empty even
        // with notesOn off.
        const std::int32_t note = soundingNotes.note(0);
        if (notesOn)
            sendNoteOff(note);
        soundingNotes.noteOff(note);
        if (closeGateEach)
            sendTarget(targetGate, 0.0f);
    }
}

void StepSequencerV2::stepTick() noexcept
{
    if (notesOn)
        notesWereOn = true;
    // gatePhase set means the step has started and this event is its gate end; the step moves on
    // here, ahead of the next start. gateEnd comes first, as it reads steps[step].
    if (gatePhase)
    {
        gateEnd(false);
        gatePhase = false;
        if (runState == StopPending)
        {
            runState = Stopped;
            if (notesWereOn)
                sendAllNotesOff();
        }
        if (!loop && step == numSteps - 1)
        {
            const bool wereOn = notesWereOn;
            reset();
            if (wereOn)
                sendAllNotesOff();
        }
        else if (restartRequest)
        {
            step = 0;
            restartRequest = false;
        }
        else
        {
            step = (step + 1) % numSteps;
        }
        return;
    }
    if (runState == StopPending)
    {
        gateEnd(true);
        reset();
        return;
    }
    playStep();
    // Set after the start, so stepDuration in process measures to the gate's end next.
    gatePhase = true;
    sendControls();
}

void StepSequencerV2::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                              std::int64_t offset) noexcept
{
    assert(numSamples >= 0 && offset >= 0);
    // Runs before the flags below are tested, because it sets presetLoaded and may raise
    // resetRequest through SeqPoly.
    applyPendingPreset();
    if (resetRequest)
    {
        resetRequest = false;
        reset();
        sendAllNotesOff();
    }
    if (allNotesOffRequest)
    {
        allNotesOffRequest = false;
        sendAllNotesOff();
    }
    if (presetLoaded)
    {
        presetLoaded = false;
        sendAllNotesOff();
        // The loaded pattern may be shorter: step 12 becomes 4 in a pattern of eight.
        step %= numSteps;
    }
    for (const bool isRecord : {true, false})
    {
        const bool wanted = isRecord ? record : play;
        bool& active = isRecord ? recordActive : playActive;
        if (wanted == active)
            continue;
        // Play and record start from the last key heard, 48 after setStreamInfo, so a pattern
        // sounds without a held key.
        refNote = lastKey;
        refVelocity = lastVelocity;
        active = wanted;
        if (!active && runState == Running)
        {
            if (notesWereOn)
                sendAllNotesOff();
            reset();
            runState = Stopped;
        }
    }
    if ((recordActive || playActive) && on && runState != Running)
    {
        modWheelCount = 0;
        modWheelStep = -1;
        firstModWheel = true;
        runState = Running;
        startSequence();
    }
    // Held for the whole block, so a change of the parameter cannot switch clocks between its
    // pieces.
    blockSyncMode = syncMode;

    if (!on || runState == Stopped || streamInfo == nullptr)
    {
        Q7MidiPart::process(inputs, outputs, numSamples, flags, offset);
        freePosition += static_cast<double>(numSamples) * beatsPerSample;
        return;
    }

    // The block is cut at every step event, so each note starts on its sample.
    const bool isSynced = synced(blockSyncMode);
    const double hostStart = streamInfo->songPosition;
    const double freeStart = freePosition;
    position = isSynced ? hostStart - streamInfo->barStartPosition : freeStart;
    std::int64_t done = 0;
    // With countdown 100 in a block of 256, samples 0 to 99 are rendered, the step fires, and a
    // duration of 300 sets countdown to 400. The rest is rendered, and 144 is left for the next
    // block.
    for (;;)
    {
        const std::int64_t end = std::min(countdown, numSamples);
        if (end > done)
        {
            // Children see the song position of their piece; in the free modes the
            // sequence's own position, which stands for the whole block.
            streamInfo->songPosition = isSynced ? hostStart + static_cast<double>(done) * beatsPerSample : freeStart;
            Q7MidiPart::process(inputs, outputs, end - done, flags, offset + done);
            position += static_cast<double>(end - done) * beatsPerSample;
            done = end;
        }
        if (countdown >= numSamples)
            break;
        stepTick();
        countdown = done + stepDuration(false);
    }
    // The pieces moved the shared song position; the host's value is put back for whoever reads it
    // next.
    streamInfo->songPosition = hostStart;
    freePosition = freeStart + static_cast<double>(numSamples) * beatsPerSample;
    countdown -= numSamples;
}

void StepSequencerV2::restartRetriggered() noexcept
{
    sendLegato(0);
    step = 0;
    countdown = 0;
    freePosition = 0.0;
    // The open note has to be closed here, as clearing gatePhase drops the gate end that would
    // have done it.
    if (gatePhase)
    {
        if (currentNote >= 0)
            sendNoteOff(currentNote);
        currentNote = -1;
        gatePhase = false;
    }
}

bool StepSequencerV2::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    const Q7MidiRecord incoming = readMidiRecord(event);
    const auto* bytes = static_cast<const std::uint8_t*>(event);
    const std::uint8_t type = bytes[0];
    const std::int32_t key = incoming.data1;
    const std::int32_t velocity = incoming.data2;
    const bool isNoteOn = type == Q7MidiRecord::NoteOn && velocity != 0;
    // A key release arrives as a record type, a raw status from 0x80 to 0x8F, or a note-on with
    // velocity 0.
    const bool isNoteOff = type == Q7MidiRecord::NoteOff || (type >= 0x80 && type <= 0x8F) ||
                           ((type == Q7MidiRecord::NoteOn || (type >= 0x90 && type <= 0x9F)) && velocity == 0);
    const bool isController = type == Q7MidiRecord::Controller || (type >= 0xB0 && type <= 0xBF);
    bool pass = true;

    if (on && isNoteOn)
    {
        if (record)
        {
            if (key != eraseKey)
                Q7MidiPart::midiEvent(event);
            recordNote(true, key, velocity);
            return true;
        }
        // The restart key steers the sequence and is kept out of the held keys, so it neither
        // transposes the pattern nor keeps it running.
        const bool restart = key == restartKey;
        if (!restart)
        {
            lastKey = key;
            lastVelocity = velocity;
            heldKeys.noteOn(key);
            noteStack.noteOn(incoming);
        }
        // In Note-On mode a key press plays the current step and the release advances to the next,
        // without the countdown.
        if (noteOnGrid)
        {
            sendLegato(0);
            if (restart)
            {
                // With a gate open the jump to step 0 waits until the gate has ended, so the
                // sounding note is closed by its own step.
                if (gatePhase)
                    restartRequest = true;
                else
                    step = 0;
            }
            else
            {
                refNote = key;
                refVelocity = velocity;
                if (steps[step].on)
                {
                    playStep();
                    sendControls();
                }
                gatePhase = true;
            }
        }
        else if (runState == StopPending)
        {
            sendLegato(0);
            if (!restart)
            {
                // A new key while the stop is pending cancels it, and the pattern goes on from
                // where it is.
                runState = Running;
                refNote = key;
                refVelocity = velocity;
            }
        }
        else if (runState == Stopped)
        {
            sendLegato(0);
            if (!restart)
            {
                refNote = key;
                refVelocity = velocity;
                runState = Running;
                restartRequest = false;
                startSequence();
            }
        }
        else if (restart)
        {
            if (gatePhase)
                restartRequest = true;
            else
                step = 0;
            sendLegato(0);
        }
        else
        {
            // Moving from 60 to 64 gives 4; the new key takes effect at the next step rather than
            // cutting the current one, unless retriggering.
            transposeDelta = key - refNote;
            refNote = key;
            refVelocity = velocity;
            if (syncMode == retriggerMode)
                restartRetriggered();
            else
                sendLegato(1);
        }
        // With Notes On off the pattern drives the target alone, so the children get the keys
        // themselves.
        if (!notesOn)
            Q7MidiPart::midiEvent(event);
        return true;
    }

    if (on && isNoteOff)
    {
        if (record)
        {
            if (key != eraseKey)
                Q7MidiPart::midiEvent(event);
            recordNote(false, key, 0);
            return true;
        }
        // During play with notes on, a release leaves the sequence alone, as the play switch
        // drives it and not the keys; the event still goes on to the children.
        if (!(playActive && notesOn))
        {
            pass = !notesOn;
            const Q7MidiRecord* fallback = nullptr;
            if (key != restartKey)
            {
                // Under the pedal the key stays in heldKeys, flagged, until the pedal is let go.
                if (sustain)
                    heldKeys.setSustained(key, true);
                else
                    heldKeys.noteOff(key);
                fallback = noteStack.removeKey(key);
            }
            if (noteOnGrid)
            {
                if (gatePhase)
                {
                    gateEnd(true);
                    gatePhase = false;
                }
                if (restartRequest)
                {
                    step = 0;
                    restartRequest = false;
                }
                else
                {
                    // Past the steps tied to this one: a joined run is one note.
                    std::int32_t s = step;
                    // With step 4 joined to 5 and 5 not joined, s ends at 5 and the next press
                    // plays 6. Reaching 0 ends the search, so a pattern joined throughout cannot
                    // loop for ever.
                    while (steps[s].join)
                    {
                        s = (s + 1) % numSteps;
                        if (s == 0)
                            break;
                    }
                    step = (s + 1) % numSteps;
                }
            }
            else if (runState == Running)
            {
                // Another key still stacked takes over as reference instead of stopping the
                // sequence.
                if (fallback != nullptr)
                {
                    refNote = fallback->data1;
                    refVelocity = fallback->data2;
                    if (syncMode == retriggerMode)
                        restartRetriggered();
                }
                else if (!sustain)
                {
                    // Not stopped at once: stepTick ends the note at its next event.
                    runState = StopPending;
                }
            }
        }
    }

    if (isController)
    {
        if (incoming.data1 == 1 && recordActive && modWheelMode > 0)
        {
            // The first wheel move of a run writes one full round of steps; once that count is
            // used up, later moves write a single step each.
            if (modWheelCount == 0)
                modWheelCount = firstModWheel ? numSteps : 1;
            firstModWheel = false;
            modWheelValue = static_cast<float>(incoming.data2) / 127.0f;
            return true;
        }
        if (incoming.data1 == 64)
        {
            sustain = incoming.data2 > 63;
            if (!sustain)
            {
                // Backwards, because noteOff closes the gap and shifts the later entries.
                for (std::int32_t i = heldKeys.count() - 1; i >= 0; --i)
                    if (heldKeys.isSustained(heldKeys.note(i)))
                        heldKeys.noteOff(heldKeys.note(i));
                // With no key left the sequence ends at once, without waiting for the gate.
                if (runState == Running && heldKeys.count() == 0)
                {
                    reset();
                    sendAllNotesOff();
                }
            }
            // The pedal already acts on the pattern; passed on, it could also hold the generated
            // notes in the children.
            if (on && notesOn)
                pass = false;
        }
    }
    if (pass)
        Q7MidiPart::midiEvent(event);
    return true;
}

} // namespace Fenn::Q7M
