#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsplib/core/HeldNotes.h"
#include "dsplib/patch/midi/HeldNotes_withSustain.h"
#include "dsplib/patch/midi/Q7MidiPart.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/synth/NoteStack.h"

namespace Fenn::Q7M {

/**
    A 16-step MIDI step sequencer in a patch: it renders the parts after it and sends
    them the notes of its steps at the exact sample where each step starts and where
    its gate ends. Held keys start and transpose the sequence; Play runs it alone. It
    can follow the host's position in bars, swing, hold notes to a scale, and play one
    note, a chord of up to four notes, or the held keys moved by each step. Each step
    also carries two control values, sent to a control target: the synth part at
    position 1 of the patch that answers "acct", which turns them into modulation.
    Keys played while recording are written into the steps, the mod wheel into a
    control lane; patterns are kept in preset text files (".stsq").

    Threads: process, midiEvent and tempoChanged on the patch's audio thread, where
    every recorded value reaches the observer; setParameter from automation there or
    from the editing thread (plain stores); idle, preset loading and saving off it, with
    blocking file access: a preset selection only leaves a request, which idle reads
    into a row list that the next block's start takes over whole, so the steps never
    change under a running block. The note lists are fixed arrays; process allocates
    nothing.
*/
class StepSequencerV2 : public Q7MidiPart
{
public:
    static constexpr std::int32_t maxSteps = 16;

    /** The global parameters; the per-step ones follow from StepOn on, sixteen of each. */
    enum Parameter : std::int32_t
    {
        SeqOn = 0,     ///< the sequencer works
        SeqNotesOn,    ///< sends notes (off: keys pass through, only control values go out)
        SeqCtrl1On,    ///< sends control 1 to the target
        SeqCtrl2On,    ///< sends control 2
        SeqGrid,       ///< step length "1/64" .. "4/4", or "Note-On": each key plays a step
        SeqGate,       ///< 0..100 % of the step a note sounds
        SeqSwing,      ///< 0..100 %: the first step of each pair longer
        SeqSyncMode,   ///< "Off", "Off(Retr)", "1/16", "1/8", "1/4", "Bar"
        SeqVeloMode,   ///< "Const", "Seq", "Note", "Seq*Note"
        SeqLoop,       ///< off: the pattern plays once
        SeqRestartKey, ///< a key that restarts the pattern ("Off", "C-2".."C8")
        SeqScaleCorr,  ///< holds notes to Scale over Root
        SeqScale,
        SeqRoot,        ///< "A".."G#"
        SeqCtrl1Smooth, ///< smoothing of control 1 at the target
        SeqCtrl2Smooth,
        SeqPlay,     ///< runs without keys
        SeqRec,      ///< keys and the mod wheel are written into the steps
        SeqEraseKey, ///< a key that clears the steps it is held over
        SeqAutoJoin, ///< a held recorded key becomes a tie
        SeqClick,    ///< metronome clicks at the target while recording
        SeqClickVol,
        SeqMW,          ///< mod-wheel recording: "Off", "Ctrl 1", "Ctrl 2", "Gate"
        SeqPoly,        ///< "Mono", "Poly(Seq)" (chords), "Poly(Play)" (held keys moved)
        SeqNumSteps,    ///< 1..16
        StepOn = 25,    ///< 25..40
        StepNoteA = 41, ///< 41..56: first note, -24..+24
        StepNoteB = 57, ///< 57..72: notes 2..4, "--" or -24..+24
        StepNoteC = 73,
        StepNoteD = 89,
        StepVelocity = 105, ///< 105..120
        StepJoin = 121,     ///< 121..136: tied into the next step
        StepCtrl1 = 137,    ///< 137..152
        StepCtrl2 = 153,    ///< 153..168
        StepNoteMode = 169, ///< 169..184: "Norm", "Rand A", "Rand B"
        StepNoteGate = 185, ///< 185..200: -100..+100 % added to the gate
        SeqPreset = 201,    ///< "Custom", factory "A".."H", "User A".."User H"
        SeqFactory = 202,   ///< saves go to the factory slots
        Reserved = 203,     ///< 203..228: stored only
        NumParameters = 229
    };

    /** Items of the Polyphonic menu. */
    enum PolyMode : std::int32_t
    {
        Mono = 0,
        PolySeq = 1,
        PolyPlay = 2,
    };

    /** runState values. */
    enum RunState : std::int32_t
    {
        Stopped = 0,
        Running = 1,
        StopPending = 2,
    };

    /** Data keys of the host and the editor. */
    enum DataKey : std::uint32_t
    {
        KeyRootFolder = 1000,  ///< set: the folder above "Step Sequencer/"
        KeySavePreset = 1001,  ///< set: one 32-bit slot 0..7
        KeyResetGroup = 1002,  ///< set: one 64-bit group number
        KeySubFolder = 1003,   ///< set: the folder below "Step Sequencer/"; reloads the preset
        KeyPlayingStep = 1101, ///< get: the step playing, -1 while stopped
        KeyRecallOn = kxFourCC("prpr"),
        KeyRecallOff = kxFourCC("uprp"),
    };

    /** One step of the pattern. */
    struct SequencerStep
    {
        std::int32_t on = 1;
        std::int32_t join = 0;
        std::int32_t notes[4] = {0, -25, -25, -25}; ///< semitones; -25 ("--") is no note
        std::int32_t velocity = 63;
        std::int32_t unused = 0;
        std::int32_t noteMode = 0;
        float control1 = 0.5f;
        float control2 = 0.5f;
        float noteGate = 0.0f; ///< added to the global gate
    };

    /** The offset value of "--": no note in this slot. */
    static constexpr std::int32_t noNote = -25;
    /** Bytes of each preset folder text. */
    static constexpr std::size_t folderBytes = 1024;
    /** Numbers a preset line may carry: the pattern parameters 23..200 less 23. */
    static constexpr std::int32_t presetLines = 178;

    StepSequencerV2(kxDSP_Parent* parent, kxStreamInfo* info);
    ~StepSequencerV2() override;

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Stops, clears the recording state and re-applies every parameter (a selected
        preset loads again). */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** flags 4 keeps the host position at a synced start, 2 stops keeping it; a jump of
        more than a quarter beat while Play or Record runs stops the sequence. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool midiEvent(const void* event) override;
    /** Looks for the control target while none is known. */
    void idle() override;
    void setParameter(std::int64_t index, float value) override;

    /** Whether a parameter belongs to the pattern (23..201), which presets hold. */
    static bool isPatternParameter(std::int64_t index) noexcept { return index >= SeqPoly && index <= SeqPreset; }

    bool isRunning() const noexcept { return runState == Running; }
    float getPosition() const noexcept { return static_cast<float>(freePosition); }
    std::int32_t getRunState() const noexcept { return runState; }
    std::int32_t getStep() const noexcept { return step; }
    const SequencerStep& getSequencerStep(std::int32_t s) const noexcept { return steps[s]; }
    kxDSP* getControlTarget() const noexcept { return controlTarget.load(std::memory_order_acquire); }
    const char* getRootFolder() const noexcept { return rootFolder; }
    const char* getSubFolder() const noexcept { return subFolder; }

    // --- Recording and presets
    void recordNote(bool on, std::int32_t key, std::int32_t velocity);
    void recordControl(std::int32_t s);
    void sortChord(std::int32_t s);
    void mergeChord(std::int32_t s);
    std::int32_t noteCount(std::int32_t s) const noexcept;
    /** Reads a preset file into the row list the next block applies; nothing while the
        last list still waits for its block. */
    void loadPreset(const char* name);
    void savePreset(std::int32_t slot);

private:
    // Playback
    void reset() noexcept;
    void startSequence() noexcept;
    void stepTick() noexcept;
    void playStep() noexcept;
    void gateEnd(bool force) noexcept;
    /** Note-offs for every sounding note, oldest first; the target's gate closes after
        each when asked. */
    void releaseSoundingNotes(bool closeGateEach) noexcept;
    std::int64_t stepDuration(bool first) noexcept;
    std::int32_t syncStartStep() const noexcept;
    std::int32_t scaleCorrect(std::int32_t note) const noexcept;
    std::int32_t applyNoteMode(std::int32_t offset, std::int32_t mode) const noexcept;
    std::int32_t velocityFor(const SequencerStep& s) const noexcept;
    bool synced(std::int32_t mode) const noexcept { return mode >= 2; }
    /** The position the steps are timed from: host position less bar start when synced, else the free one. */
    double sequencePosition() const noexcept;
    void restartRetriggered() noexcept;
    void sendControls() noexcept;

    // Sending
    void forward(const Q7MidiRecord& record) noexcept { Q7MidiPart::midiEvent(&record); }
    void sendNoteOn(std::int32_t key, std::int32_t velocity) noexcept;
    void sendNoteOff(std::int32_t key) noexcept;
    void sendAllNotesOff() noexcept;
    void sendTarget(std::uint32_t key, float value) noexcept;
    void sendLegato(std::uint8_t legato) noexcept;

    // Recording
    /** The recording work at the start of step s; answers whether the step ends there. */
    bool recordAtStep(std::int32_t s) noexcept;
    void writeStepValue(std::int32_t parameter, std::int32_t s, float value);
    /** Writes the mod wheel into the lane of step s that the mod-wheel mode picks. */
    void recordControlLane(std::int32_t s);
    std::int32_t recordStepNear() const noexcept;
    /** The file of a preset: root, "/Step Sequencer/", sub-folder, "/", name, ".stsq". */
    bool presetPath(const char* name, char* path, std::size_t size) const noexcept;
    void resetGroup(std::int64_t group);
    /** setParameter without the switch to "Custom" that an edit of the pattern makes. */
    void applyParameter(std::int64_t index, float value);
    /** At a block's start: the pattern rows of a preset idle read, keeping the selection. */
    void applyPendingPreset() noexcept;

    /** A preset file's rows as idle read them, for the audio thread. */
    struct PendingPreset
    {
        std::array<float, presetLines> values{};
        std::array<bool, presetLines> present{};
        /** 0: free for idle; 1: filled, waiting for the next block. */
        std::atomic<std::int32_t> state{0};
    };

    SequencerStep steps[maxSteps];

    NoteStack noteStack;
    HeldNotes_withSustain heldKeys;
    HeldNotes soundingNotes;
    HeldNotes recordedNotes;
    std::atomic<kxDSP*> controlTarget{nullptr};

    bool on = false;
    bool notesOn = true;
    bool control1On = true;
    bool control2On = true;
    std::int32_t syncMode = 0;
    std::int32_t blockSyncMode = 0;
    std::int32_t veloMode = 0;
    float syncLength = 0.0f;
    double freePosition = 0.0;
    double position = 0.0; ///< the running position while a block renders
    bool keepHostPosition = false;
    std::int32_t step = 0;
    std::int32_t stepAtStart = 0;
    float stepLength = 0.25f;
    bool noteOnGrid = false;
    double samplesPerBeat = 0.0;
    double beatsPerSample = 0.0;
    std::int32_t runState = Stopped;
    std::int32_t refNote = 48;
    std::int32_t refVelocity = 100;
    float gate = 0.5f;
    float swing = 0.0f;
    float activeSwing = 0.0f;
    std::int32_t numSteps = maxSteps;
    std::int64_t countdown = 99999999;
    std::int32_t polyMode = Mono;
    bool sustain = false;
    bool gatePhase = false;
    std::int32_t currentNote = -1;
    bool notesWereOn = false;
    std::int32_t transposeDelta = 0;
    bool resetRequest = false;
    bool allNotesOffRequest = false; ///< Notes On changed: the next block switches the children's notes off
    bool presetLoaded = false;       ///< the audio thread's: a preset's rows were taken this block
    /** The preset item a selection asked for (-1 for none), loaded by the next idle. */
    std::atomic<std::int32_t> presetRequest{-1};
    PendingPreset pendingPreset;
    bool loop = true;
    std::int32_t restartKey = -12;
    bool restartRequest = false;
    bool scaleCorrection = false;
    std::int32_t root = 0;
    std::int32_t scale = 0;
    float control1Smoothing = 0.0f;
    float control2Smoothing = 0.0f;
    bool record = false;
    bool recordActive = false;
    bool play = false;
    bool playActive = false;
    std::int32_t eraseKey = -12;
    bool eraseHeld = false;
    std::int32_t lastKey = 48;
    std::int32_t lastVelocity = 100;
    float recordVelocity = 1.0f;
    bool autoJoin = true;
    std::int32_t recordStep = 0;
    bool click = false;
    float clickAccent = 0.0f;
    float clickVolume = 0.5f;
    std::int32_t modWheelMode = 0;
    float modWheelValue = 0.5f;
    std::int32_t modWheelCount = 0;
    std::int32_t modWheelStep = -1;
    bool firstModWheel = true;
    bool presetRecall = false;
    char rootFolder[folderBytes] = {};
    char subFolder[folderBytes] = {};
    bool saveToFactory = false;
    std::int32_t playingStep = -1;
    std::int32_t lastOffset = 0;
};

} // namespace Fenn::Q7M
