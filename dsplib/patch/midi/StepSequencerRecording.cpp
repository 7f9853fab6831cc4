// The step sequencer's pattern edits: keys and the mod wheel recorded into the steps,
// the erase key, chords, pattern presets in text files and the reset of step lanes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxSortFew.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/files/Q7File.h"
#include "dsplib/patch/midi/StepSequencerV2.h"

namespace Fenn::Q7M {

namespace {

constexpr std::uint32_t targetClick = kxFourCC("Clck");
/** A preset file is 178 short lines; anything far larger is no preset. */
constexpr std::int64_t maxPresetBytes = 1 << 20;
constexpr std::int32_t numSlots = 8;

// Inverse of the first-note reading in applyParameter, so a written offset comes back unchanged:
// -24 gives 0, 0 gives 0.5 and 24 gives 1.
float firstNoteValue(std::int32_t offset) noexcept
{
    return static_cast<float>(offset + 24) / 48.0f;
}

// The later slots have one item more in front, "--", so offsets move up by one: -25 gives 0
// ("--"), -24 gives 1/49 and 24 gives 1.
float otherNoteValue(std::int32_t offset) noexcept
{
    return static_cast<float>(offset + 25) / 49.0f;
}

/** The lane parameter of note slot k (0 is the first note). */
std::int32_t noteLane(std::int32_t k) noexcept
{
    // Relies on the four note lanes following one another, maxSteps parameters apart: with 16
    // steps, slot 2 begins 32 after StepNoteA.
    return StepSequencerV2::StepNoteA + StepSequencerV2::maxSteps * k;
}

/** A folder or name taken from outside must stay one plain name: no "/" and no "..". */
bool isPlainName(const char* text) noexcept
{
    return std::strchr(text, '/') == nullptr && std::strchr(text, '\\') == nullptr &&
           std::strstr(text, "..") == nullptr;
}

/** Reads "Param %d: %f" as sscanf does: the fields read, up to two. */
int scanPresetLine(const char* line, std::int32_t* number, float* value) noexcept
{
    // The result counts fields as they succeed: "Param 5: 0.5" gives 2, "Param 5" gives 1 with
    // value left as it was, and a line with another start gives 0.
    if (std::strncmp(line, "Param", 5) != 0)
        return 0;
    const char* p = kxScanInt(line + 5, number);
    if (p == nullptr)
        return 0;
    if (*p != ':')
        return 1;
    return kxScanFloat(p + 1, value) != nullptr ? 2 : 1;
}

} // namespace

void StepSequencerV2::writeStepValue(std::int32_t parameter, std::int32_t s, float value)
{
    // Goes through setParameter, so a recorded step is stored like an edit by hand and sets the
    // preset selection back to "Custom" unless a recall is on.
    setParameter(parameter + s, value);
}

std::int32_t StepSequencerV2::recordStepNear() const noexcept
{
    // The step nearest the key, swing aside.
    const float q = static_cast<float>(sequencePosition()) / stepLength;
    // With steps of 0.25 beats, position 1.2 gives q = 4.8 and step 5; position 3.95 gives 15.8,
    // rounds to 16 and wraps to step 0 of sixteen.
    const float whole = std::floor(q);
    auto m = static_cast<std::int32_t>(whole) + (q - whole > 0.5f ? 1 : 0);
    m %= numSteps;
    return m < 0 ? m + numSteps : m;
}

// Keys are recorded as distances from lastKey, which midiEvent leaves alone while recording: with
// lastKey 60, key 64 is 4. Distances beyond two octaves either way are not written. The erase key
// just sets eraseHeld; recordAtStep then clears the steps as they pass.
void StepSequencerV2::recordNote(bool noteOn, std::int32_t key, std::int32_t velocity)
{
    if (key == eraseKey)
    {
        eraseHeld = noteOn;
        return;
    }
    const std::int32_t d = key - lastKey;
    // recordedNotes holds d + 24, so -24 to 24 become 0 to 48, valid as note numbers.
    const bool inReach = d >= -24 && d <= 24;
    if (!noteOn)
    {
        recordStep = -1;
        eraseHeld = false;
        if (inReach)
            recordedNotes.noteOff(d + 24);
        return;
    }
    const std::int32_t m = recordStepNear();
    if (inReach)
    {
        if (polyMode == PolySeq)
        {
            // The count before this key is its note slot: the first key goes to lane 0, the fourth
            // to lane 3, and a fifth is not recorded.
            const std::int32_t k = recordedNotes.count();
            if (k <= 3)
            {
                recordedNotes.noteOn(d + 24);
                recordStep = m;
                writeStepValue(StepOn, m, 1.0f);
                writeStepValue(noteLane(k), m, k == 0 ? firstNoteValue(d) : otherNoteValue(d));
                writeStepValue(StepVelocity, m, static_cast<float>(velocity) / 127.0f);
                recordVelocity = static_cast<float>(velocity) / 127.0f;
                // Runs after the new lane is written, because it reads the chord back from steps.
                sortChord(m);
            }
        }
        else
        {
            // One key at a time is remembered in this branch, so recordAtStep goes on writing the
            // first one held; a later key still sets its own step here.
            if (recordedNotes.count() == 0)
                recordedNotes.noteOn(d + 24);
            recordStep = m;
            writeStepValue(StepOn, m, 1.0f);
            writeStepValue(StepNoteA, m, firstNoteValue(d));
            writeStepValue(StepVelocity, m, static_cast<float>(velocity) / 127.0f);
            recordVelocity = static_cast<float>(velocity) / 127.0f;
        }
    }
    // A step whose control was already written by the last wheel update takes no second count from
    // modWheelCount here.
    if (modWheelCount != 0 && m != modWheelStep)
    {
        modWheelStep = m;
        --modWheelCount;
        recordControlLane(m);
    }
}

void StepSequencerV2::recordControlLane(std::int32_t s)
{
    switch (modWheelMode)
    {
    case 1: writeStepValue(StepCtrl1, s, modWheelValue); break;
    case 2: writeStepValue(StepCtrl2, s, modWheelValue); break;
    case 3: writeStepValue(StepNoteGate, s, modWheelValue); break;
    default: break;
    }
}

void StepSequencerV2::recordControl(std::int32_t s)
{
    if (modWheelCount == 0)
        return;
    modWheelStep = s;
    --modWheelCount;
    recordControlLane(s);
}

std::int32_t StepSequencerV2::noteCount(std::int32_t s) const noexcept
{
    const SequencerStep& step_ = steps[s];
    if (!step_.on)
        return 0;
    // The first slot counts whenever the step is on, since its lane has no "--" item; an off step
    // counts 0.
    std::int32_t count = 1;
    for (std::int32_t k = 1; k < 4; ++k)
        if (step_.notes[k] != noNote)
            ++count;
    return count;
}

void StepSequencerV2::sortChord(std::int32_t s)
{
    // The chord is the first note and the slots after it up to the first "--".
    std::int32_t chord[4];
    std::int32_t size = 0;
    chord[size++] = steps[s].notes[0];
    while (size < 4 && steps[s].notes[size] != noNote)
    {
        chord[size] = steps[s].notes[size];
        ++size;
    }
    if (size < 2)
        return;
    std::int32_t sorted[4];
    std::copy(chord, chord + size, sorted);
    kxSortFew(sorted, size);
    // Slots already in place are not written again. The note that lands in slot 0 needs the other
    // scale of values, so the formula follows the slot, not the note.
    for (std::int32_t k = 0; k < size; ++k)
        if (sorted[k] != chord[k])
            writeStepValue(noteLane(k), s, k == 0 ? firstNoteValue(sorted[k]) : otherNoteValue(sorted[k]));
}

// Copies four note lanes from the step with more notes to its neighbour, with step s as the source
// when the counts are equal; the neighbour of the last step is step 0.
void StepSequencerV2::mergeChord(std::int32_t s)
{
    const std::int32_t next = s + 1 >= numSteps ? 0 : s + 1;
    const bool fromNext = noteCount(s) < noteCount(next);
    const std::int32_t from = fromNext ? next : s;
    const std::int32_t to = fromNext ? s : next;
    for (std::int32_t k = 0; k < 4; ++k)
        writeStepValue(noteLane(k), to, getParameter(noteLane(k) + from));
}

bool StepSequencerV2::recordAtStep(std::int32_t s) noexcept
{
    // A click falls on each fourth step: 0, 4, 8 and 12 of sixteen, with the accent on step 0.
    if (click && s % 4 == 0)
        if (kxDSP* target = getControlTarget())
        {
            clickAccent = s == 0 ? 1.0f : 0.0f;
            const float pair[2] = {clickAccent, clickVolume};
            target->setData(targetClick, pair, sizeof pair);
        }
    const std::int32_t prev = s == 0 ? numSteps - 1 : s - 1;
    if (eraseHeld)
    {
        writeStepValue(StepOn, s, 0.0f);
        writeStepValue(StepNoteA, s, 0.5f);
        writeStepValue(StepVelocity, s, 0.5f);
        if (polyMode == PolySeq)
        {
            writeStepValue(StepNoteB, s, 0.5f);
            writeStepValue(StepNoteC, s, 0.5f);
            writeStepValue(StepJoin, s, 0.0f);
        }
    }
    else
    {
        if (recordedNotes.count() > 0)
        {
            const std::int32_t first = recordedNotes.note(0) - 24;
            writeStepValue(StepNoteA, s, firstNoteValue(first));
            if (polyMode == PolySeq)
            {
                for (std::int32_t k = 1; k < recordedNotes.count() && k < 4; ++k)
                    writeStepValue(noteLane(k), s, otherNoteValue(recordedNotes.note(k) - 24));
                if (recordedNotes.count() >= 2)
                    sortChord(s);
            }
            writeStepValue(StepOn, s, 1.0f);
            writeStepValue(StepVelocity, s, recordVelocity);
            writeStepValue(StepJoin, s, 0.0f);
            // A key still held as its step comes round again becomes a tie.
            if (autoJoin && recordStep != s && steps[prev].on && steps[prev].notes[0] == steps[s].notes[0])
            {
                // The join belongs to the earlier step: it makes gateEnd leave the note on there.
                // playStep further wants all four notes equal in PolySeq, so mergeChord levels the
                // two chords.
                writeStepValue(StepJoin, prev, 1.0f);
                if (polyMode == PolySeq)
                    mergeChord(prev);
            }
        }
        recordControl(s);
        // recordStep names the step the key press already wrote; once another step passes, it no
        // longer applies.
        if (recordStep != s)
            recordStep = -1;
    }
    // The held key already sounds: the step plays nothing of its own.
    return recordedNotes.count() > 0 && (autoJoin || recordStep == s);
}

// --- Data keys

bool StepSequencerV2::setData(std::uint32_t key, const void* data, std::size_t size)
{
    const char* text = static_cast<const char*>(data);
    switch (key)
    {
    case KeyRootFolder:
        if (text != nullptr && size != 0 && text[0] != '\0')
        {
            // Held to its field: a longer text is cut, never written past it.
            const std::size_t length = strnlen(text, std::min(size, folderBytes - 1));
            std::memcpy(rootFolder, text, length);
            rootFolder[length] = '\0';
        }
        break;
    case KeySavePreset:
        if (data != nullptr && size == sizeof(std::int32_t))
        {
            std::int32_t slot = 0;
            std::memcpy(&slot, data, sizeof slot);
            savePreset(slot);
        }
        break;
    case KeyResetGroup:
    {
        if (data == nullptr || size != sizeof(std::int64_t))
            return false;
        std::int64_t group = 0;
        std::memcpy(&group, data, sizeof group);
        resetGroup(group);
        break;
    }
    case KeySubFolder:
        if (text != nullptr && size >= 1 && size <= 127)
        {
            char folder[128];
            const std::size_t length = strnlen(text, size);
            std::memcpy(folder, text, length);
            folder[length] = '\0';
            if (isPlainName(folder))
                std::memcpy(subFolder, folder, length + 1);
        }
        // Setting the selection to its own value requests the file again, now from the new folder;
        // with "Custom" selected nothing is requested.
        setParameter(SeqPreset, getParameter(SeqPreset));
        break;
    case KeyRecallOn: presetRecall = true; return true;
    case KeyRecallOff: presetRecall = false; return true;
    case keyListEntry:
        // A new part list may have removed the target part; idle looks for it again
        // before the old list's parts are freed.
        controlTarget.store(nullptr, std::memory_order_release);
        break;
    default: break;
    }
    // The base keeps the list entry for keyListEntry and answers false for the other keys, also
    // after their work above is done.
    return Q7MidiPart::setData(key, data, size);
}

void* StepSequencerV2::getData(std::uint32_t key, std::size_t* size)
{
    if (key != KeyPlayingStep)
        return kxDSP::getData(key, size);
    playingStep = noteOnGrid || runState == Running ? stepAtStart : -1;
    if (size)
        *size = sizeof playingStep;
    return &playingStep;
}

void StepSequencerV2::resetGroup(std::int64_t group)
{
    struct Range
    {
        std::int32_t first;
        std::int32_t last;
    };
    static constexpr Range ranges[] = {
        {StepOn, StepOn + 15},             // 1 step on
        {StepNoteA, StepNoteD + 15},       // 2 all four notes
        {StepJoin, StepJoin + 15},         // 3 join
        {StepNoteMode, StepNoteMode + 15}, // 4 note mode
        {StepNoteGate, StepNoteGate + 15}, // 5 note gate
        {StepVelocity, StepVelocity + 15}, // 6 velocity
        {StepCtrl1, StepCtrl1 + 15},       // 7 control 1
        {StepCtrl2, StepCtrl2 + 15},       // 8 control 2
    };
    // Groups outside 1 to 8 reset the whole pattern from SeqNumSteps on; SeqPoly keeps its value.
    const Range range = group >= 1 && group <= 8 ? ranges[group - 1] : Range{SeqNumSteps, StepNoteGate + 15};
    for (std::int32_t i = range.first; i <= range.last; ++i)
        if (const kxParameterInfo* info = getParameterInfo(i))
            setParameter(i, info->defaultValue);
    // StepOn has a default of 1, so this follows the defaults: the steps end switched off
    // whichever group was chosen.
    for (std::int32_t s = 0; s < maxSteps; ++s)
        setParameter(StepOn + s, 0.0f);
}

// --- Presets

bool StepSequencerV2::presetPath(const char* name, char* path, std::size_t size) const noexcept
{
    if (name == nullptr || !isPlainName(name) || !isPlainName(subFolder))
        return false;
    const std::size_t written = kxFormat(path, size, "%s/Step Sequencer/%s/%s.stsq", rootFolder, subFolder, name);
    // A text that fills the buffer may have been cut, so it is refused rather than opening some
    // other file.
    return written + 1 < size;
}

void StepSequencerV2::loadPreset(const char* name)
{
    // The rows go to the audio thread whole: it writes them into the steps at a block's start.
    PendingPreset& pending = pendingPreset;
    // State 1 means the audio thread still has to take the rows, so they must not be touched;
    // state 0 hands them to this function.
    if (pending.state.load(std::memory_order_acquire) != 0)
        return;
    pending.present.fill(false);
    char path[3 * folderBytes];
    std::unique_ptr<Q7File> file = presetPath(name, path, sizeof path) ? openFile(path, false) : nullptr;
    const std::int64_t bytes = file ? file->getSize() : 0;
    if (bytes > 0 && bytes <= maxPresetBytes)
    {
        std::vector<char> text(static_cast<std::size_t>(bytes) + 1, '\0');
        const std::int64_t got = file->read(text.data(), bytes);
        text[static_cast<std::size_t>(std::max<std::int64_t>(got, 0))] = '\0';
        for (char* line = text.data(); *line != '\0';)
        {
            char* end = std::strchr(line, '\n');
            if (end != nullptr)
                *end = '\0';
            // The value starts at -1 so that a line with a number but no value fails the test
            // below and leaves its row alone.
            std::int32_t number = -1;
            float value = -1.0f;
            // Only the pattern's own lines are taken: a number past it (or the preset
            // selection itself, which would load from inside a load) is skipped; of two
            // lines for one row the later holds.
            if (scanPresetLine(line, &number, &value) >= 1 && number >= 0 && number < presetLines && value > -1.0f &&
                std::isfinite(value))
            {
                const auto row = static_cast<std::size_t>(number);
                pending.values[row] = std::clamp(value, 0.0f, 1.0f);
                pending.present[row] = true;
            }
            if (end == nullptr)
                break;
            line = end + 1;
        }
    }
    // Even a missing file counts as a load: the next block switches the notes off.
    pending.state.store(1, std::memory_order_release);
}

void StepSequencerV2::applyPendingPreset() noexcept
{
    PendingPreset& pending = pendingPreset;
    if (pending.state.load(std::memory_order_acquire) != 1)
        return;
    // Uses applyParameter because setParameter would reset the selection to "Custom" while the
    // preset is being taken. Rows absent from the file keep their values.
    for (std::int32_t row = 0; row < presetLines; ++row)
        if (pending.present[static_cast<std::size_t>(row)])
            applyParameter(row + SeqPoly, pending.values[static_cast<std::size_t>(row)]);
    presetLoaded = true;
    // Comes last: from here loadPreset may overwrite the rows.
    pending.state.store(0, std::memory_order_release);
}

void StepSequencerV2::savePreset(std::int32_t slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    char name[16];
    const char letter[2] = {static_cast<char>('A' + slot), '\0'};
    kxFormat(name, sizeof name, saveToFactory ? "%s" : "User %s", letter);
    char path[3 * folderBytes];
    if (presetPath(name, path, sizeof path))
        if (std::unique_ptr<Q7File> file = openFile(path, true))
        {
            char line[64];
            for (std::int32_t i = SeqPoly; i < SeqPreset; ++i)
            {
                const std::size_t length = kxFormat(line, sizeof line, "Param %d: %f\n", i - SeqPoly, getParameter(i));
                if (!file->write(line, static_cast<std::int64_t>(length)))
                    break;
            }
        }
    // Menu items are sixteenths: 1 to 8 are A to H, 9 to 16 the user slots. Slot 2 gives 3/16,
    // "C", or 11/16, "User C"; setting it requests a load of that file.
    const float selection = static_cast<float>(saveToFactory ? slot + 1 : slot + 9) / 16.0f;
    setParameter(SeqPreset, selection);
}

} // namespace Fenn::Q7M
