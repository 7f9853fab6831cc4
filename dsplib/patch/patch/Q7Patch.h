#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/HeldNotes.h"
#include "dsplib/patch/synth/KeyZone.h"
#include "dsplib/patch/synth/ModulatorParams.h"
#include "dsplib/patch/bytes/Q7DataBlock.h"
#include "dsplib/patch/patch/Q7Assignment.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7PartEntry.h"
#include "dsplib/patch/patch/Q7PatchSharedState.h"
#include "dsplib/patch/patch/Q7SendAndOutput.h"
#include "dsplib/patch/patch/kxParameterTypeMacroKnobDisplay.h"

namespace Fenn::Q7M {

class Q7ContentManager;
class Q7StreamManager;
class Q7Voice;
class Q7VoiceManager;
class Q7XmlNode;

/**
    The library's container DSP: an ordered list of parts, each a DSP made by type name
    through the registry, rendered one after another over one set of channel buffers
    with crossfades for mute, solo and bypass; MIDI routed to them as library records;
    129 parameters of its own with a block of values its instruments share; a send and
    output stage into the stream manager's buses; assignments of controllers, smart
    knobs, keyswitches, drum pads and automation lanes to part parameters, with MIDI
    learn; and its state as XML ("Q7Patch"). A patch is the parent of its part DSPs,
    which find it through the data key "Q7pp" (getPatch).

    The creator builds the three services a patch uses and keeps them alive beyond it:
    the content manager, the voice pool its instruments share and the stream manager.

        Q7Patch patch(host, &stream, &content, &voices, &streams);
        patch.insertPart(0, "<Q7Part Type=\"Chorus\"/>", 0);
        patch.setStreamInfo(&stream);
        patch.midiEvent(noteOnBytes);            // audio thread
        patch.process(nullptr, outputs, 512, nullptr, 0);

    Threads: one audio thread runs process, midiEvent, tempoChanged, automation through
    setParameter and the meter keys; one editing thread loads, edits, saves and idles.
    Part lists are immutable once published: an edit builds a whole new list and
    publishes it by atomic exchange; the audio thread adopts it at its next entry point.
    A list it replaced, or one it never saw, is freed by idle once no reader is inside
    a chain: a reader may still hold an assignment to a part that only such a list
    keeps. Assignment chains are changed by swapping one link at a time, each change
    complete when it is published; an unlinked assignment is deleted by idle once no
    reader is inside a chain. Parameter values are plain stores, as for every library DSP.
*/
class Q7Patch : public kxDSP
{
public:
    /** The patch's parameters, in the order hosts see them; the first 73 are its main ones. */
    enum Parameter : std::int32_t
    {
        Mute = 0,      ///< silences the patch
        Solo = 1,      ///< plays this patch alone among its host's patches
        LevelTrim = 2, ///< -100..+12 dB trim before the level
        Level = 3,     ///< -100..+6 dB channel level
        Pan = 4,       ///< constant-power pan
        OutputBus = 5, ///< "None", "Out 1".."Out 32"
        Send1On = 6,   ///< send k (0..3): on 6 + 3k, pre-fader 7 + 3k, level 8 + 3k
        Send1Pre = 7,
        Send1Level = 8,
        Send2On = 9,
        Send2Pre = 10,
        Send2Level = 11,
        Send3On = 12,
        Send3Pre = 13,
        Send3Level = 14,
        Send4On = 15,
        Send4Pre = 16,
        Send4Level = 17,
        PartSends = 18,     ///< lets parts use their own sends
        PartOutputs = 19,   ///< lets parts use their own outputs
        MidiChannel = 20,   ///< "OMNI" or 1..16
        MidiBus = 21,       ///< "A".."H", "FX"
        Octave = 22,        ///< -4..+4 octaves of transposition
        Transpose = 23,     ///< -12..+12 semitones
        LiveTranspose = 24, ///< -12..+12 semitones of tuning, shown with the key
        FineTune = 25,      ///< -100..+100 cents
        BendRangeUp = 26,   ///< 0..24 semitones
        BendRangeDown = 27,
        KeyLow = 28,     ///< key zone: lowest note
        KeyLowFade = 29, ///< notes over which the zone fades in
        KeyHigh = 30,    ///< highest note
        KeyHighFade = 31,
        VelLow = 32, ///< velocity zone 1..127
        VelLowFade = 33,
        VelHigh = 34,
        VelHighFade = 35,
        MonoMode = 36,  ///< "-", "Poly", "Mono" for every instrument
        GlideMode = 37, ///< "-", "Off", "Legato", "On"
        GlideTime = 38,
        MaxPoly = 39,  ///< voices of the whole patch: "Any" or 1..256
        Priority = 40, ///< "Low", "Normal", "High" when voices are stolen
        Edit1 = 41,    ///< the six smart knobs 41..46
        Edit2 = 42,
        Edit3 = 43,
        Edit4 = 44,
        Edit5 = 45,
        Edit6 = 46,
        Mod1On = 47, ///< modulator 1: the ten settings of ModulatorParams 47..56
        Mod1Mode = 48,
        Mod1Sync = 49,
        Mod1Rate = 50,
        Mod1Trig = 51,
        Mod1Delay = 52,
        Mod1Fade = 53,
        Mod1RandomRate = 54,
        Mod1RandomDepth = 55,
        Mod1RandomStart = 56,
        Mod1Source = 57, ///< mix of the modulator's two sources
        Mod1Dest = 58,   ///< "-", "Pitch", "Cutoff", "Reso", "Amp", "Pan"
        Mod1Depth = 59,
        Mod2On = 60, ///< modulator 2: 60..72 as 47..59
        Mod2Mode = 61,
        Mod2Sync = 62,
        Mod2Rate = 63,
        Mod2Trig = 64,
        Mod2Delay = 65,
        Mod2Fade = 66,
        Mod2RandomRate = 67,
        Mod2RandomDepth = 68,
        Mod2RandomStart = 69,
        Mod2Source = 70,
        Mod2Dest = 71,
        Mod2Depth = 72,
        MasterVolume = 73, ///< global settings from here on
        MasterTranspose = 74,
        MasterFineTune = 75,
        AutomationChannel = 76,
        SendAllCCsToParts = 77, ///< assigned controllers also reach the parts
        KeyswitchStartNote = 78,
        KeyswitchMidiEnable = 79,
        CurrentKeyswitch = 80,
        SoloSafe = 81,       ///< never muted by another patch's solo
        AuxEffectPatch = 82, ///< "-", "Master", "Send 1".."Send 4": the aux effects this patch renders
        AuxMasterSend = 83,  ///< level into an aux effect patch
        BypassAllFX = 84,
        Disabled = 85,     ///< MIDI input off
        SoloActive = 86,   ///< another patch is soloed (set by the host)
        Edit1Display = 87, ///< smart knob display: "Value", "Percent", "Bipolar" (87..92)
        Edit2Display = 88,
        Edit3Display = 89,
        Edit4Display = 90,
        Edit5Display = 91,
        Edit6Display = 92,
        MuteGroup1Poly = 93, ///< voices of mute groups 1..8 (93..100)
        MuteGroup2Poly = 94,
        MuteGroup3Poly = 95,
        MuteGroup4Poly = 96,
        MuteGroup5Poly = 97,
        MuteGroup6Poly = 98,
        MuteGroup7Poly = 99,
        MuteGroup8Poly = 100,
        Mod1Name = 101, ///< texts and data kept through setData / getData (101..111)
        Mod1Data = 102,
        Mod2Name = 103,
        Mod2Data = 104,
        Comment = 105,
        Keywords = 106,
        Author = 107,
        PatchName = 108, ///< "Name"
        MetaData = 109,
        LogoBitmap = 110,
        UiRef = 111,
        UiGroup = 112,
        SFFiltMode = 113, ///< sample-player controls 113..127 through the part parameter table
        SFCutoff = 114,
        SFReso = 115,
        SFFiltEnvDepth = 116,
        SFFiltAttack = 117,
        SFFiltHold = 118,
        SFFiltDecay = 119,
        SFFiltSustain = 120,
        SFFiltRelease = 121,
        SFAmpAttack = 122,
        SFAmpHold = 123,
        SFAmpDecay = 124,
        SFAmpSustain = 125,
        SFAmpRelease = 126,
        SFAmpVel = 127,
        SFPartParamTable = 128,
        NumParameters = 129
    };

    static constexpr std::int32_t numMainParameters = 73;

    /** Kinds of assignment source. */
    enum SourceKind : std::int32_t
    {
        SourceController = 0, ///< MIDI controllers 0..131
        SourceSmartKnob = 1,  ///< "Edit1".."Edit6"
        SourceKeyswitch = 2,  ///< 32 keyswitches
        SourceDrumPad = 3,    ///< 16 drum pads
        SourceAutoLane = 4,   ///< 12 automation lanes
        NumSourceKinds = 5
    };

    /** Sources of each kind. */
    static constexpr std::int32_t sourceCounts[NumSourceKinds] = {132, 6, 32, 16, 12};

    /** Listener events the patch sends besides its parameter events. */
    enum Event : std::int32_t
    {
        EventLearnCompleted = 129,     ///< index: the learned controller
        EventPartNameChanged = 131,    ///< index: the part
        EventAssignmentsChanged = 133, ///< + source kind; data byte 1 added, 0 removed
    };

    /** Data keys of setData and getData besides the text parameters. */
    enum DataKey : std::uint32_t
    {
        KeyPartParameterTable = 128,
        KeyEventCount = 130,
        KeyMonoMeter = 131,
        KeyStereoMeter = 132,
        KeyHeldNotes = 133,
        KeyVoiceCount = 134,
        KeyLastController = 135,
        KeySoloActive = 136,
        KeyReportFlag = 137,
    };

    /** A part list of a patch: numParts entries and the terminating one. */
    struct PartList
    {
        explicit PartList(std::int32_t count);

        std::int32_t numParts;
        std::unique_ptr<Q7PartListEntry[]> entries;
        PartList* retiredNext = nullptr; ///< the list retired before this one, while both wait for idle
    };

    /** Parts a state may hold; a document with more is cut there (each part is a DSP). */
    static constexpr std::int32_t maxParts = 1024;

    Q7Patch(kxDSP_Parent* parent, kxStreamInfo* info, Q7ContentManager* contentManager, Q7VoiceManager* voiceManager,
            Q7StreamManager* streamManager);
    ~Q7Patch() override;

    // --- kxDSP
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** A part asks for one of its own parameters: set through its slot. */
    void requestParameterChange(kxDSP* child, std::int64_t index, float value) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    /** Renders the parts over the work buffers (outputs in the patch's normal mode) and
        mixes them into the stream manager; flags is ignored. Samples offset .. offset +
        numSamples - 1 stay within the stream manager's prepared block. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Raw MIDI bytes (three, or "p", three and two time bytes): false only for a message
        on another channel. */
    bool midiEvent(const void* event) override;
    bool midiEventOnBus(const void* event, std::int32_t bus) override;
    void idle() override;
    void setParameter(std::int64_t index, float value) override;
    /** 0..72: the base value before assignments; above: the stored value. */
    float getParameter(std::int64_t index) override;
    /** The patch's own copy of the descriptor, with the type the settings call for now. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    // --- Parts (list positions; a pending list counts as the list). Editing thread.
    virtual std::int32_t getNumParts();
    virtual const char* getPartType(std::int32_t index);
    virtual const char* getPartName(std::int32_t index);
    virtual void setPartName(std::int32_t index, const char* name);
    virtual std::int32_t getPartChildren(std::int32_t index);
    virtual void setPartChildren(std::int32_t index, std::int32_t children);
    virtual kxDSP* getPartDSP(std::int32_t index);
    virtual std::int32_t findPart(kxDSP* dsp);
    /** A new "Q7Part" document of one part (every parameter with writeAll); the caller owns it. */
    virtual std::unique_ptr<char[]> getPartState(std::int32_t index, std::int32_t* length, bool writeAll);
    virtual bool setPartState(std::int32_t index, const char* text, std::int32_t length, bool takeName,
                              bool withAssignments);
    virtual float getPartParameter(std::int32_t index, std::int32_t parameter);
    /** Sets a parameter of the part at a list position (editing thread; the audio
        thread reaches parts through requestParameterChange and assignments). */
    virtual void setPartParameterAt(std::int32_t index, std::int32_t parameter, float value);
    /** Sets a part parameter through its slot: the base value plus the relative
        assignments' offsets; the codes 'mute' and 'solo' switch the part. */
    virtual void setPartParameter(Q7PartEntry* entry, std::int32_t parameter, float value);
    virtual bool setPartParameters(std::int32_t index, const char* text, std::int32_t length);
    virtual const kxParameterInfo* getPartParameterInfo(std::int32_t index, std::int32_t parameter);
    /** Inserts a part made from a "Q7Part" document at position (0..parts). A taken
        controller of its assignments is made inactive unless keepCcAssignments. */
    virtual bool insertPart(std::int32_t position, const char* text, std::int32_t length,
                            bool keepCcAssignments = true);
    /** Replaces the part at position by one made from a "Q7Part" document. */
    virtual bool replacePart(std::int32_t position, const char* text, std::int32_t length);
    virtual bool removePart(std::int32_t position);

    /** The DSP of the first part with that name; absent when none. */
    kxDSP* findPartByName(const char* name);
    /** The part entry at a list position (editing thread); absent outside the list. */
    Q7PartEntry* getPartEntry(std::int32_t index);

    // --- State (editing thread)
    /** Loads a "Q7Patch" document: the whole patch into a patch without parts, or with
        parametersOnly its parameters (some kept). Bad or truncated text gives false and
        a log line; unknown elements are logged and skipped. */
    bool setState(const char* text, std::int32_t length, bool parametersOnly, bool skipAssignments);
    /** The whole state as text, owned by the patch until the next call. */
    const char* getState(std::int32_t* length);

    // --- Parameters
    /** The table's descriptor of index 0..128; absent otherwise. */
    static const kxParameterInfo* getParameterDescriptor(std::int64_t index);
    void reapplyParameter(std::int64_t index);
    bool isSoloed();
    void updateModulationState();
    /** Turns the part parameter table on for patches built afterwards (process-wide). */
    static void enablePartParameterTable();
    static bool isPartParameterTableEnabled();
    void setKeyswitchStartFromParent(std::int32_t note);
    /** The two keyswitch start notes a state's "FactoryPatch" 1 and 2 select (set by the creator). */
    void setFactoryKeyswitchNotes(std::int32_t first, std::int32_t second);
    /** Sets a parameter the patch asks of its own: through the parent unless already there. */
    void requestParameter(std::int64_t index, float value);

    // --- Services for parts and instruments
    /** The patch a DSP's parent belongs to, asked through "Q7pp"; absent outside a patch. */
    static Q7Patch* getPatch(kxDSP_Parent* parent);
    Q7ContentManager* getContentManager() const noexcept { return contentManager; }
    Q7VoiceManager* getVoiceManager() const noexcept { return voiceManager; }
    Q7StreamManager* getStreamManager() const noexcept { return streamManager; }
    HeldNotes& getHeldNotes() noexcept { return heldNotes; }
    ModulatorParams* getModulatorParams(std::int32_t which) noexcept;
    const std::uint8_t* getEffectsBypassFlag() const noexcept { return &blockBypass; }
    const Q7PatchSharedState& getSharedState() const noexcept { return shared; }
    /** A new voice of an instrument: steals to honour the mute group's and the patch's
        limits, links it into the patch's list and answers the priority base. */
    std::int32_t registerVoice(Q7Voice* voice, std::int32_t group) noexcept;
    void unregisterVoice(Q7Voice* voice) noexcept;
    std::int32_t getVoiceCount() const noexcept { return voiceCount; }
    /** Renders one part (and, when it is a bypassed MIDI processor, its children). */
    void processPart(float** work, std::int64_t numSamples, std::uint64_t* flags, std::int64_t offset,
                     const Q7PartListEntry* part) noexcept;
    /** Hands a record to an entry's children that take MIDI (through muted MIDI processors). */
    void forwardToChildren(const Q7PartListEntry* part, const Q7MidiRecord& record) noexcept;
    void setMpeZone(bool upper, std::int32_t count) noexcept;
    void setMpePitchBendRange(std::int32_t semitones) noexcept { mpeBendRange = semitones; }
    void setStereoAuxStream(std::int32_t send) noexcept { stereoAuxStream = send; }

    // --- MIDI (audio thread)
    bool isMpeChannel(std::int32_t channel) const noexcept;
    bool isMpeMemberChannel(std::int32_t channel) const noexcept;
    bool isMpeManagerChannel(std::int32_t channel) const noexcept;
    void sendNoteExpression(std::int32_t kind, std::int32_t key, std::int32_t time, float value) noexcept;
    void sendNotePitch(std::int32_t key, std::int32_t rangeUp, std::int32_t rangeDown, std::int32_t time,
                       float bend) noexcept;
    void sendPitchBend(std::int32_t time) noexcept;

    // --- Assignments
    /** Applies a chain to input x (a negative x is a release). The head must have been
        read on the editing thread; other threads use applySourceAssignments. */
    void applyAssignments(Q7Assignment* head, float x);
    /** Applies the chain of a source to input x from any thread (the audio thread's way
        of driving keyswitches, drum pads and automation lanes). */
    void applySourceAssignments(std::int32_t kind, std::int32_t index, float x);
    /** A controller moved (any thread): applies its chain and answers whether the
        controller is used up; a pending learn is taken over and installed by idle. */
    bool controllerChanged(std::int32_t cc, float x);
    void startLearn(std::int32_t partIndex, std::int32_t parameter, bool replace, bool exclusive, float min, float max);
    /** Deletes a pending learn unless keep; answers whether one is pending. */
    bool cancelLearn(bool keep);
    void addAssignment(std::int32_t kind, std::int32_t index, std::int32_t partIndex, std::int32_t parameter,
                       std::int32_t mode, float min, float max, Q7Assignment* copy);
    void removeAssignment(std::int32_t kind, std::int32_t index, Q7Assignment* assignment);
    void installAssignment(std::atomic<Q7Assignment*>* head, Q7Assignment* assignment);
    void linkRelativeAssignment(Q7Assignment* assignment);
    void unlinkRelativeAssignment(Q7Assignment* assignment);
    void setAssignmentMode(Q7Assignment* assignment, std::int32_t mode);
    void detachPartAssignments(std::int32_t partIndex);
    /** The chain heads of a kind and their number; absent for other kinds. */
    const std::atomic<Q7Assignment*>* getSourceList(std::int32_t kind, std::int32_t* count) const noexcept;
    Q7Assignment* getSourceAssignments(std::int32_t kind, std::int32_t index) const noexcept;
    const char* getSourceName(std::int32_t kind, std::int32_t index) const noexcept;
    void setSourceName(std::int32_t kind, std::int32_t index, const char* text);

    // --- XML pieces, used by the state operations
    void loadPartElement(Q7XmlNode* element, Q7PartEntry* entry, bool keepCcAssignments, bool withAssignments);
    bool loadParameterElement(Q7PartEntry* entry, Q7XmlNode* node, std::int32_t* hint);
    void loadAssignment(Q7XmlNode* element, Q7PartEntry* target, bool deactivateIfTaken);

    // What tests and hosts read.
    Q7PartEntry& getOwnEntry() noexcept { return ownEntry; }
    const Q7SendAndOutput& getOutputStage() const noexcept { return output; }
    std::int32_t getTransposition() const noexcept { return transposition; }
    float getTuningOffset() const noexcept { return tuningOffset; }
    bool isMuted() const noexcept { return muted; }

private:
    struct PendingLearn;
    struct DeferredAssignment;
    class ChainReader;

    /** Deferred assignments of the part being created (editing thread), else absent. */
    std::vector<DeferredAssignment>* deferredTarget = nullptr;

    /** The text block of a data key (101, 103, 105..111), -1 for other keys. */
    static std::int32_t textBlockIndex(std::uint32_t key) noexcept;
    /** Most bytes one text or data parameter keeps. */
    static constexpr std::int32_t maxTextBlockBytes = 16 * 1024 * 1024;
    bool setPartParameterTable(const void* data, std::size_t size);

    // Lists
    /** The list the editing thread works on: the one it published last. */
    PartList* viewList() const noexcept { return editList; }
    /** The list the audio thread renders. */
    PartList* audioList() const noexcept { return currentList.load(std::memory_order_acquire); }
    void adoptPendingList() noexcept;
    void publishList(PartList* list);
    void retireList(PartList* list) noexcept;
    void freeList(PartList* list);
    /** Completes a list an edit built (children counts, part counts) and publishes it. */
    void publishEdit(PartList* list);
    void finishNewPart(std::int32_t position, const char* name, std::vector<DeferredAssignment>& deferred);
    /** The root of a "Q7Part" document for the part at index, when its type is the part's. */
    Q7XmlNode* parseMatchingPart(std::int32_t index, const char* text, std::int32_t length,
                                 std::unique_ptr<Q7XmlNode>& document, Q7PartEntry** entry, const char** name);
    /** Calls f with each top-level element of list whose part has a DSP. */
    template <class F>
    static void forEachTopLevel(const PartList* list, F&& f) noexcept;
    void freeRetiredLists();
    PartList* copyList(const PartList& from, std::int32_t numParts);
    static void normaliseChildren(PartList& list) noexcept;
    static void limitChildren(PartList& list) noexcept;
    /** Fills entry with a new DSP of type; false when the type is unknown or its DSP cannot be made. */
    bool createPartDSP(Q7PartEntry& entry, const char* type);
    std::unique_ptr<Q7PartEntry> createPart(Q7XmlNode* root, bool keepCcAssignments,
                                            std::vector<DeferredAssignment>* deferred);
    static Q7XmlNode* parsePartRoot(const char* text, std::int32_t length, std::unique_ptr<Q7XmlNode>& document,
                                    const char** type, const char** name);
    Q7PartEntry* entryOf(kxDSP* dsp, const PartList* list) const noexcept;

    // Processing
    void crossfadePart(Q7PartEntry& entry, float** work, std::int64_t n, std::uint64_t* flags, std::int64_t offset,
                       bool fadingIn) noexcept;
    void applyAuxGain(float** work, std::int32_t channels, std::int64_t n, std::int64_t offset) noexcept;
    std::int32_t channelsOfFlags(std::uint64_t flags) const noexcept;
    float meterValue(float peak) const noexcept;

    // Parameters
    void buildDescriptors();
    void applyParameter(std::int32_t index, float value, std::int32_t step);
    void applyLevel();
    void applyMuteState();
    void updateTransposition();
    void updateTuning();
    float modulatorDepth(std::int32_t which, float value) const noexcept;
    bool isSamplePlayer(const Q7PartEntry* entry);
    void buildPartParameterTable();
    void applyPartParameterTable(std::int32_t k, float value);
    void sendToParts(std::uint32_t key, const void* data, std::size_t size, const PartList* list);
    float relativeSum(const Q7PartParameterSlot& slot) const noexcept;
    void setOwnParameter(std::int32_t index, float value);

    // MIDI
    void deliverNoteOn(const Q7MidiRecord& record, const PartList* list) noexcept;
    void deliverToUnmuted(const Q7MidiRecord& record, const PartList* list) noexcept;
    void deliverToAll(const Q7MidiRecord& record, const PartList* list) noexcept;

    // Assignments
    std::atomic<Q7Assignment*>* sourceHead(std::int32_t kind, std::int32_t index) noexcept;
    std::unique_ptr<char[]>* sourceNameSlot(std::int32_t kind, std::int32_t index) noexcept;
    void retire(Q7Assignment* assignment);
    void retireChain(Q7Assignment* head);
    void freeRetired();
    void reapplyTarget(Q7Assignment* assignment);
    Q7PartParameterSlot* slotOfTarget(const Q7Assignment* assignment) noexcept;
    void applyOne(Q7Assignment* assignment, float x);
    /** Unlinks an assignment from a chain starting at head; false when it is not there. */
    static bool unlinkFromChain(std::atomic<Q7Assignment*>* head, Q7Assignment* assignment) noexcept;
    bool isLivePart(const Q7PartEntry* entry, std::uint32_t serial) noexcept;
    void completeLearn();
    void notifyAssignments(std::int32_t kind, std::int32_t index, Q7PartEntry* target, bool added);
    void resetCurrentKeyswitchIfUnused();
    void installDeferred(std::vector<DeferredAssignment>& deferred);
    bool chainContains(Q7Assignment* head, const Q7Assignment* assignment) const noexcept;

    // XML writing
    void writePartParameters(Q7XmlNode* element, Q7PartEntry* entry, bool writeAll);
    void writePartAssignments(Q7XmlNode* element, Q7PartEntry* target);
    void writeSourceNames(Q7XmlNode* root);
    Q7Assignment* loadAssignmentElement(Q7XmlNode* element, Q7PartEntry* target, std::int32_t* kind,
                                        std::int32_t* index);

    // Services
    Q7ContentManager* contentManager;
    Q7VoiceManager* voiceManager;
    Q7StreamManager* streamManager;

    // Part lists
    std::atomic<PartList*> currentList{nullptr};
    std::atomic<PartList*> pendingList{nullptr};
    std::atomic<PartList*> retiredList{nullptr};
    /** The list the editing thread published last (its own, never read elsewhere). It is
        pending or current, or on its way between the two while the audio thread adopts
        it, and it is freed only after a later one replaced it. */
    PartList* editList = nullptr;
    std::atomic<bool> partReachedBypass{false};

    Q7PartEntry ownEntry;
    Q7PatchSharedState shared;
    kxParameterInfo descriptors[NumParameters];
    kxParameterTypeMacroKnobDisplay macroTypes[6];

    // Solo and MIDI
    std::uint8_t soloActive = 0;
    std::uint8_t soloSeen = 0;
    HeldNotes heldNotes;
    std::int32_t lastNote[16];
    std::int32_t keyTable[128];
    std::int32_t mpeLowerMembers = 0;
    std::int32_t mpeUpperMembers = 0;
    std::int32_t mpeBendRange = 48;
    std::int32_t midiChannel = 0;
    std::int32_t midiBus = 0;
    std::int32_t transposition = 0;
    float tuningOffset = 0.0f;
    std::uint8_t bendRangeUp = 2;
    std::uint8_t bendRangeDown = 2;
    float lastBend = 0.0f;
    KeyZone keyZone;
    KeyZone velocityZone;
    std::int32_t eventCount = 0;

    // Assignments
    static constexpr std::int32_t numSources = 198;
    static constexpr std::int32_t numNamedSources = 170;
    std::atomic<Q7Assignment*> sources[numSources];
    std::unique_ptr<char[]> sourceNames[numNamedSources];
    std::atomic<PendingLearn*> pendingLearn{nullptr};
    std::atomic<PendingLearn*> learnedAssignment{nullptr};
    mutable std::atomic<std::int32_t> chainReaders{0};
    std::uint32_t nextPartSerial = 1;
    std::vector<Q7Assignment*> retiredAssignments;
    bool sendAllCCs = false;
    std::int32_t lastCc = -1;
    float lastCcValue = 0.0f;
    std::int32_t ccCounter = 0;
    std::int32_t lastCcRecord[3] = {};
    std::int32_t voiceRecord[2] = {};

    // Texts and data of the parameters without a type
    Q7DataBlock textBlocks[9];
    ModulatorParams modulators[2];

    // Output
    Q7SendAndOutput output;
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float peakCentre = 0.0f;
    float meterValues[2] = {};

    // Aux effects and muting
    std::int32_t auxMode = 0;
    float auxGainTarget = 1.0f;
    float auxGainCurrent = 1.0f;
    bool soloSafe = false;
    bool bypassAllFX = false;
    std::uint8_t blockBypass = 0;
    bool muted = false;
    std::int32_t stereoAuxStream = -1;
    float smoothingStep = 0.0f;
    std::uint64_t processFlags = 0;
    std::int32_t blockWorkChannels = 2;

    // Voices
    Q7Voice* voiceHead = nullptr;
    std::int32_t voiceCount = 0;
    std::int32_t patchVoiceLimit = 128;
    std::int32_t priorityBase = 1;
    std::int32_t muteGroupLimits[8] = {1, 1, 1, 1, 1, 1, 1, 1};

    // Smart knobs and the rest of the settings
    std::int32_t knobDisplay[6] = {1, 1, 1, 1, 1, 1};
    bool parametersInitialised = false;
    std::int32_t factoryKeyswitchNotes[2] = {-1, -1};
    std::uint32_t reportAnswer[2] = {};

    // Part parameter table
    bool tableSwitch = false;
    /** One part parameter table: its bytes as stored. */
    struct PartTable
    {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::int32_t size = 0;
    };
    /** Read by automation on any thread; a replaced table waits in retiredTables like a
        removed assignment, until no reader is inside. */
    std::atomic<PartTable*> partTable{nullptr};
    std::vector<std::unique_ptr<PartTable>> retiredTables;
    void replacePartTable(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t size);

    // The last saved state
    std::unique_ptr<char[]> savedState;
    std::int32_t savedLength = 0;
};

} // namespace Fenn::Q7M
