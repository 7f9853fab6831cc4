#pragma once

// The VST 2.4 plug-in ABI as the engine and its host adapter meet at it: the
// records, callback signatures, opcode numbers and flags, laid out as a 64-bit
// host expects them. Everything here is plain data; the effect side's dispatcher
// base is AudioEffect/AudioEffectX.

#include <cstddef>
#include <cstdint>

struct AEffect;

/** Host side: the callback every effect receives from its main-entry function. */
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                         float opt);

/** Effect side entry points stored in the AEffect record. */
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                           float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);

/** The effect's main entry: takes the host callback, answers the effect's record (or null). */
using VstMainEntry = AEffect* (*)(audioMasterCallback host);

/** Builds a four-character code the way the ABI reads them: first character in the high byte. */
constexpr int32_t vstFourCharCode(char a, char b, char c, char d) noexcept
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

/** The first field of every live AEffect: "VstP". */
constexpr int32_t kEffectMagic = vstFourCharCode('V', 's', 't', 'P');

/** The ABI version both sides announce (audioMasterVersion, effGetVstVersion). */
constexpr int32_t kVstVersion = 2400;

// The record a host holds for one effect instance.
struct AEffect
{
    int32_t magic;                        // kEffectMagic while the effect lives
    AEffectDispatcherProc dispatcher;     // opcodes from the host
    AEffectProcessProc process;           // accumulating process (obsolete, kept for hosts that call it)
    AEffectSetParameterProc setParameter; // host writes a normalised parameter value
    AEffectGetParameterProc getParameter; // host reads a normalised parameter value
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;                                   // VstAEffectFlags
    intptr_t resvd1;                                 // reserved for the host
    intptr_t resvd2;                                 // reserved for the host (our adapter keeps its instance here)
    int32_t initialDelay;                            // latency in samples
    int32_t realQualities;                           // unused
    int32_t offQualities;                            // unused
    float ioRatio;                                   // unused
    void* object;                                    // the effect's own object (AudioEffect*)
    void* user;                                      // free for the effect's author
    int32_t uniqueID;                                // four-character id of the plug-in
    int32_t version;                                 // plug-in version
    AEffectProcessProc processReplacing;             // replacing float process
    AEffectProcessDoubleProc processDoubleReplacing; // replacing double process
    char future[56];                                 // reserved, zero
};

/** Bits of AEffect::flags. */
enum VstAEffectFlags : int32_t
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

/** Opcodes the host sends through AEffect::dispatcher. Obsolete ones keep their numbers. */
enum VstEffectOpcode : int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effEditTop = 20,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetProgramNameIndexed = 29,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effKeysRequired = 57,
    effGetSpeakerArrangement = 69,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

/** Opcodes the effect sends through the host callback. */
enum VstHostOpcode : int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterTempoAt = 10,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

/** What effIdentify answers ("NvEf"). */
constexpr int32_t kEffectIdentify = vstFourCharCode('N', 'v', 'E', 'f');

/** Text buffer sizes the ABI fixes, terminator included. */
enum VstStringLengths : int32_t
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
};

/** Answers of effGetPlugCategory. */
enum VstPlugCategory : int32_t
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

/** Answers of audioMasterGetCurrentProcessLevel. */
enum VstProcessLevels : int32_t
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

/** Values of effSetProcessPrecision. */
enum VstProcessPrecision : int32_t
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// Events ------------------------------------------------------------------------

/** VstEvent::type values. */
enum VstEventTypes : int32_t
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

/** VstMidiEvent::flags bits. */
enum VstMidiEventFlags : int32_t
{
    kVstMidiEventIsRealtime = 1 << 0,
};

// The common head of every event; the concrete record follows from type and byteSize.
struct VstEvent
{
    int32_t type;
    int32_t byteSize;    // size of the record after type and byteSize
    int32_t deltaFrames; // offset of the event inside the current block
    int32_t flags;
    char data[16];
};

// A list of events handed across the ABI; allocated with room for more than two pointers.
struct VstEvents
{
    int32_t numEvents;
    intptr_t reserved;   // zero
    VstEvent* events[2]; // in reality numEvents entries
};

// One short MIDI message with its position in the block.
struct VstMidiEvent
{
    int32_t type;     // kVstMidiType
    int32_t byteSize; // sizeof(VstMidiEvent)
    int32_t deltaFrames;
    int32_t flags;      // VstMidiEventFlags
    int32_t noteLength; // in frames, 0 when unknown
    int32_t noteOffset; // frames into the note at which this event starts
    char midiData[4];   // status and up to two data bytes, fourth byte zero
    char detune;        // cents, -64 .. +63
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A system-exclusive message; the dump stays owned by whoever made the event.
struct VstMidiSysexEvent
{
    int32_t type;     // kVstSysExType
    int32_t byteSize; // sizeof(VstMidiSysexEvent)
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t resvd1;
    char* sysexDump;
    intptr_t resvd2;
};

// Time and transport -------------------------------------------------------------

/** VstTimeInfo::flags bits, also the filter of audioMasterGetTime. */
enum VstTimeInfoFlags : int32_t
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

/** VstTimeInfo::smpteFrameRate values. */
enum VstSmpteFrameRate : int32_t
{
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

// The host's transport at the start of the current block.
struct VstTimeInfo
{
    double samplePos; // position of the block's first frame in samples
    double sampleRate;
    double nanoSeconds;   // system time
    double ppqPos;        // musical position in quarter notes
    double tempo;         // beats per minute
    double barStartPos;   // quarter-note position of the last bar start
    double cycleStartPos; // loop start in quarter notes
    double cycleEndPos;   // loop end in quarter notes
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;    // in 1/80 of a frame
    int32_t smpteFrameRate; // VstSmpteFrameRate
    int32_t samplesToNextClock;
    int32_t flags; // VstTimeInfoFlags
};

// Pins and speakers ----------------------------------------------------------------

/** VstPinProperties::flags bits. */
enum VstPinPropertiesFlags : int32_t
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// What effGetInputProperties / effGetOutputProperties tell about one pin.
struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    int32_t flags;           // VstPinPropertiesFlags
    int32_t arrangementType; // VstSpeakerArrangementType, with kVstPinUseSpeaker
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

/** VstSpeakerArrangement::type values the system uses. */
enum VstSpeakerArrangementType : int32_t
{
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
};

/** VstSpeakerProperties::type values the system uses. */
enum VstSpeakerType : int32_t
{
    kSpeakerM = 0,
    kSpeakerL = 1,
    kSpeakerR = 2,
};

struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    int32_t type; // VstSpeakerType
    char future[28];
};

// A channel layout; the record is allocated with room for at least eight speakers.
struct VstSpeakerArrangement
{
    int32_t type; // VstSpeakerArrangementType
    int32_t numChannels;
    VstSpeakerProperties speakers[8];
};

// Editor ------------------------------------------------------------------------------

// The editor rectangle answered by effEditGetRect, in pixels.
struct ERect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A file type of a file dialog, laid out as the VST 2.4 SDK lays it out: zero-terminated
// texts, each cut to its field. The DOS type is the extension compared with chosen
// paths; the Unix type is the one added to a save name.
struct VstFileType
{
    char name[128];
    char macType[8];
    char dosType[8];
    char unixType[8];
    char mimeType1[128];
    char mimeType2[128];
};
static_assert(sizeof(VstFileType) == 408);
static_assert(offsetof(VstFileType, macType) == 128 && offsetof(VstFileType, dosType) == 136 &&
              offsetof(VstFileType, unixType) == 144 && offsetof(VstFileType, mimeType1) == 152 &&
              offsetof(VstFileType, mimeType2) == 280);

// A key event for the editor: a character, or a virtual key for keys without one.
struct VstKeyCode
{
    int32_t character; // the key's character (lower case), 0 for a virtual key
    uint8_t virt;      // a VstVirtualKey, 0 for a character
    uint8_t modifier;  // VstModifierKey bits
};

/** Keys without a character, as VstKeyCode::virt gives them. */
enum VstVirtualKey : uint8_t
{
    VKEY_BACK = 1,
    VKEY_TAB = 2,
    VKEY_CLEAR = 3,
    VKEY_RETURN = 4,
    VKEY_PAUSE = 5,
    VKEY_ESCAPE = 6,
    VKEY_SPACE = 7,
    VKEY_NEXT = 8,
    VKEY_END = 9,
    VKEY_HOME = 10,
    VKEY_LEFT = 11,
    VKEY_UP = 12,
    VKEY_RIGHT = 13,
    VKEY_DOWN = 14,
    VKEY_PAGEUP = 15,
    VKEY_PAGEDOWN = 16,
    VKEY_SELECT = 17,
    VKEY_PRINT = 18,
    VKEY_ENTER = 19,
    VKEY_SNAPSHOT = 20,
    VKEY_INSERT = 21,
    VKEY_DELETE = 22,
    VKEY_HELP = 23,
    VKEY_F1 = 40,
    VKEY_F12 = 51,
    VKEY_SHIFT = 54,
    VKEY_CONTROL = 55,
    VKEY_ALT = 56,
};

/** Modifier bits of VstKeyCode::modifier. */
enum VstModifierKey : uint8_t
{
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2, // the Mac's command key, control elsewhere
    MODIFIER_CONTROL = 1 << 3, // the Mac's control key
};

// The classic 64-bit layout, which hosts and the engine rely on byte for byte.
static_assert(sizeof(void*) == 8, "the VST2 layer is written for the 64-bit ABI");
static_assert(sizeof(AEffect) == 192 && offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, numPrograms) == 40 &&
              offsetof(AEffect, flags) == 56 && offsetof(AEffect, resvd2) == 72 &&
              offsetof(AEffect, initialDelay) == 80 && offsetof(AEffect, object) == 96 &&
              offsetof(AEffect, uniqueID) == 112 && offsetof(AEffect, processReplacing) == 120 &&
              offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(sizeof(VstEvent) == 32 && sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstMidiSysexEvent) == 48 && offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(sizeof(VstEvents) == 32 && offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstTimeInfo) == 88 && offsetof(VstTimeInfo, timeSigNumerator) == 64 &&
              offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstPinProperties) == 128 && offsetof(VstPinProperties, flags) == 64);
static_assert(sizeof(VstSpeakerProperties) == 112 && sizeof(VstSpeakerArrangement) == 904);
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstKeyCode) == 8);
