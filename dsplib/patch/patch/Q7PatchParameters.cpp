// The patch's own parameters: the descriptor table, what each parameter drives, the
// switched descriptor types, the part parameter table and the slot arithmetic.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/synth/ModMatrix.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7PatchChains.h"
#include "dsplib/patch/patch/Q7StreamManager.h"
#include "dsplib/patch/patch/kxParameterTypeModSourceMix.h"

namespace Fenn::Q7M {

namespace {

// Describes the patch's parameters and carries their values to the state they drive. A write goes
// through setParameter, which keeps the base value in a slot, adds relative assignments, stores
// the result in the base class and passes it to applyParameter. Assignments reach the same path,
// or a part's DSP, through setPartParameter. A shared static table gives types and defaults, while
// each patch keeps a copy whose types follow its current settings. The part parameter table holds
// a row of reference values per part, from which the patch's filter and envelope controls scale
// the sample players.
constexpr std::int32_t groupText = kxGroupText;
// The group that marks a sample player in isSamplePlayer, and whose parameters a smart knob does
// not mirror in its display.
constexpr std::int32_t groupOffs = static_cast<std::int32_t>(kxFourCC("offs"));
constexpr std::uint32_t keySoloChanged = kxFourCC("Q7so");
constexpr std::uint32_t keyMidiDisabled = kxFourCC("Q7zz");

// Types of the table; one instance per shown range, shared by every patch.
const kxParameterTypeOnOff onOffType;
const kxParameterTypedB trimType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const kxParameterTypePan panType("LCR", 200.0f);
const kxParameterTypeString outputBusType(
    "None|Out 1|Out 2|Out 3|Out 4|Out 5|Out 6|Out 7|Out 8|Out 9|Out 10|Out 11|Out 12|Out 13|Out 14|Out 15|Out 16|"
    "Out 17|Out 18|Out 19|Out 20|Out 21|Out 22|Out 23|Out 24|Out 25|Out 26|Out 27|Out 28|Out 29|Out 30|Out 31|Out 32",
    -1);
const kxParameterTypeLin_dB sendLevelType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypeOff123 midiChannelType("OMNI", 0, 16);
const kxParameterTypeString midiBusType("A|B|C|D|E|F|G|H|FX", -1);
const kxParameterTypeInt octaveType("%+d", "oct", -4, 8, 1);
const kxParameterTypeInt transposeType("%+d", "semi", -12, 24, 12);
// There are 25 entries, and index 12 is "0  (C)", which is why updateTuning subtracts 12.
const kxParameterTypeString liveTransposeType(
    "-12  (C)|-11  (C#)|-10  (D)|-9  (D#)|-8  (E#)|-7  (F)|-6  (F#)|-5  (G)|-4  (G#)|-3  (A)|-2  (A#)|-1  (B)|"
    "0  (C)|+1  (C#)|+2  (D)|+3  (D#)|+4  (E#)|+5  (F)|+6  (F#)|+7  (G)|+8  (G#)|+9  (A)|+10  (A#)|+11  (B)|+12  (C)",
    -1);
const kxParameterTypeFloat centsType("%+.1f", "cents", -100.0f, 100.0f);
const kxParameterTypeInt bendRangeType("%d", "", 0, 24, 12);
const kxParameterTypeNote noteType(0, 127);
const kxParameterTypeInt fadeType("%d", "", 0, 127, 10);
const kxParameterTypeInt velocityType("%d", "", 1, 126, 10);
const kxParameterTypeString monoModeType("-|Poly|Mono", -1);
const kxParameterTypeString glideModeType("-|Off|Legato|On", -1);
const kxParameterTypePower glideTimeType("%.0f", "%", 0.0f, 1000.0f, 3.321928f);
const kxParameterTypeOff123 maxPolyType("Any", 0, 256);
const kxParameterTypeString priorityType("Low|Normal|High", -1);
const kxParameterTypePercent percentType;
const kxParameterTypeFloat randomDepthType("%.0f", "%", 0.0f, 200.0f);
const kxParameterTypeModSourceMix sourceMixType;
const kxParameterTypeString modDestType("-|Pitch|Cutoff|Reso|Amp|Pan", -1);
const kxParameterTypeFloat bipolarType("%+.0f", "%", -100.0f, 100.0f);
const kxParameterTypeBiSquared pitchDepthType("%+.2f", "semi", -12.0f, 12.0f);
const kxParameterTypeInt masterTransposeType("%+d", "semi", -24, 48, 12);
const kxParameterTypeString automationChannelType("-|A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P", -1);
const kxParameterTypeInt currentKeyswitchType("%+d", "", -1, 32, 1);
const kxParameterTypeString auxPatchType("-|Master|Send 1|Send 2|Send 3|Send 4", -1);
const kxParameterTypeString knobDisplayType("Value|Percent|Bipolar", -1);
const kxParameterTypeInt muteGroupType("%d", "", 1, 31, 1);
const kxParameterTypeString uiGroupType("A|B|C|D|E|F|G|H", -1);
// The 22 entries give indices 0 to 21. The last, "Multiple", is what buildPartParameterTable
// selects when the parts' modes differ, and the 21 in its arithmetic depends on this list's
// length.
const kxParameterTypeString filterModeType(
    "OFF|LP24|LP12|LP6|BP24|BP12|HP24|HP12|HQ LP24|HQ LP18|HQ LP12|HQ LP6|"
    "HQ BP24|HQ BP12|HQ HP24|HQ HP18|HQ HP12|HQ HP6|HQ BR24|HQ BR12|ECO LP6|"
    "Multiple",
    -1);

// One flag for the whole process, atomic because patches on different threads may ask for it.
std::atomic<bool> partTableEnabled{false};

using Table = std::array<kxParameterInfo, Q7Patch::NumParameters>;

// Rows are placed by their enum index, so the order of the calls does not matter. An index without
// a row stays zeroed, with null name and type.
Table makeTable()
{
    Table t{};
    // Defaults are normalised values from 0 to 1. A null type means that the parameter has no
    // steps, and indexOf then gives 0.
    auto row = [&t](std::int32_t i, const char* name, const char* label, const kxParameterType* type, float def,
                    std::int32_t flags = 0, std::int32_t group = 0) {
        t[static_cast<std::size_t>(i)] = {name, label, type, nullptr, i, group, def, flags};
    };
    row(Q7Patch::Mute, "Mute", "Mute", &onOffType, 0.0f);
    row(Q7Patch::Solo, "Solo", "Solo", &onOffType, 0.0f);
    row(Q7Patch::LevelTrim, "LevelTrim", "Level Trim", &trimType, 0.5f);
    row(Q7Patch::Level, "Level", "Level", &levelType, 0.7072f);
    row(Q7Patch::Pan, "Pan", "Pan", &panType, 0.5f);
    row(Q7Patch::OutputBus, "OutputBus", "Output", &outputBusType, 0.03f, 3);
    static const char* const sendNames[4][3] = {{"Send1On", "Send1Pre", "Send1Level"},
                                                {"Send2On", "Send2Pre", "Send2Level"},
                                                {"Send3On", "Send3Pre", "Send3Level"},
                                                {"Send4On", "Send4Pre", "Send4Level"}};
    static const char* const sendLabels[4][3] = {{"Send 1", "Send 1 Pre", "Send 1 Level"},
                                                 {"Send 2", "Send 2 Pre", "Send 2 Level"},
                                                 {"Send 3", "Send 3 Pre", "Send 3 Level"},
                                                 {"Send 4", "Send 4 Pre", "Send 4 Level"}};
    // Relies on each send's three parameters being consecutive in the enum, so Send 2's level is
    // Send1Level + 3.
    for (std::int32_t k = 0; k < 4; ++k)
    {
        row(Q7Patch::Send1On + 3 * k, sendNames[k][0], sendLabels[k][0], &onOffType, 1.0f);
        row(Q7Patch::Send1Pre + 3 * k, sendNames[k][1], sendLabels[k][1], &onOffType, 0.0f);
        row(Q7Patch::Send1Level + 3 * k, sendNames[k][2], sendLabels[k][2], &sendLevelType, 0.0f);
    }
    row(Q7Patch::PartSends, "PartSends", "Enable Part Sends", &onOffType, 1.0f);
    row(Q7Patch::PartOutputs, "PartOutputs", "Enable Part Outputs", &onOffType, 1.0f);
    row(Q7Patch::MidiChannel, "MidiChannel", "MIDI Channel", &midiChannelType, 0.0f, 3);
    row(Q7Patch::MidiBus, "MidiBus", "MIDI Bus", &midiBusType, 0.0f, 3);
    row(Q7Patch::Octave, "Octave", "Octave", &octaveType, 0.5f);
    row(Q7Patch::Transpose, "Transpose", "Semitones", &transposeType, 0.5f);
    row(Q7Patch::LiveTranspose, "LiveTranspose", "Semitones", &liveTransposeType, 0.5f);
    row(Q7Patch::FineTune, "FineTune", "Fine Tune", &centsType, 0.5f);
    row(Q7Patch::BendRangeUp, "BendRangeUp", "Pitch Bend Up", &bendRangeType, 0.1f);
    row(Q7Patch::BendRangeDown, "BendRangeDown", "Pitch Bend Down", &bendRangeType, 0.1f);
    row(Q7Patch::KeyLow, "KeyLow", "Key Range Low", &noteType, 0.0f, 3);
    row(Q7Patch::KeyLowFade, "KeyLowFade", "Key Fade Low", &fadeType, 0.0f, 3);
    row(Q7Patch::KeyHigh, "KeyHigh", "Key Range High", &noteType, 1.0f, 3);
    row(Q7Patch::KeyHighFade, "KeyHighFade", "Key Fade High", &fadeType, 0.0f, 3);
    row(Q7Patch::VelLow, "VelLow", "Vel Range Low", &velocityType, 0.0f, 3);
    row(Q7Patch::VelLowFade, "VelLowFade", "Vel Fade Low", &fadeType, 0.0f, 3);
    row(Q7Patch::VelHigh, "VelHigh", "Vel Range High", &velocityType, 1.0f, 3);
    row(Q7Patch::VelHighFade, "VelHighFade", "Vel Fade High", &fadeType, 0.0f, 3);
    row(Q7Patch::MonoMode, "MonoMode", "Mono/Poly Mode", &monoModeType, 0.0f);
    row(Q7Patch::GlideMode, "GlideMode", "Glide Mode", &glideModeType, 0.0f);
    row(Q7Patch::GlideTime, "GlideTime", "Glide Time", &glideTimeType, 0.5f);
    row(Q7Patch::MaxPoly, "MaxPoly", "Max Polyphony", &maxPolyType, 1.0f);
    row(Q7Patch::Priority, "Priority", "Priority", &priorityType, 0.5f);
    static const char* const knobNames[6] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"};
    static const char* const knobLabels[6] = {"Smart Knob 1", "Smart Knob 2", "Smart Knob 3",
                                              "Smart Knob 4", "Smart Knob 5", "Smart Knob 6"};
    for (std::int32_t k = 0; k < 6; ++k)
        row(Q7Patch::Edit1 + k, knobNames[k], knobLabels[k], &percentType, 0.5f);

    static const char* const modNames[2][13] = {
        {"Mod1On", "Mod1Mode", "Mod1Sync", "Mod1Rate", "Mod1Trig", "Mod1Delay", "Mod1Fade", "Mod1RandomRate",
         "Mod1RandomDepth", "Mod1RandomStart", "Mod1Source", "Mod1Dest", "Mod1Depth"},
        {"Mod2On", "Mod2Mode", "Mod2Sync", "Mod2Rate", "Mod2Trig", "Mod2Delay", "Mod2Fade", "Mod2RandomRate",
         "Mod2RandomDepth", "Mod2RandomStart", "Mod2Source", "Mod2Dest", "Mod2Depth"}};
    static const char* const modLabels[2][13] = {
        {"LFO1 On", "LFO1 Mode", "LFO1 Sync", "LFO1 Rate", "LFO1 Key Trig", "LFO1 Delay", "LFO1 Fade",
         "LFO1 Random Rate", "LFO1 Random Depth", "LFO1 Random Start", "LFO1 Source Mix", "LFO1 Dest", "LFO1 Depth"},
        {"LFO2 On", "LFO2 Mode", "LFO2 Sync", "LFO2 Rate", "LFO2 Key Trig", "LFO2 Delay", "LFO2 Fade",
         "LFO2 Random Rate", "LFO2 Random Depth", "LFO2 Random Start", "LFO2 Source Mix", "LFO2 Dest", "LFO2 Depth"}};
    // The first ten entries must keep the order of the modulator's own parameters, since
    // applyParameter passes i - base straight on; source, destination and depth follow and are
    // handled by the patch.
    const kxParameterType* modTypes[13] = {&onOffType,
                                           &ModulatorParams::modeType(),
                                           &onOffType,
                                           &ModulatorParams::freeRateType(),
                                           &ModulatorParams::retriggerType(),
                                           &ModulatorParams::timeType(),
                                           &ModulatorParams::timeType(),
                                           &percentType,
                                           &randomDepthType,
                                           &percentType,
                                           &sourceMixType,
                                           &modDestType,
                                           &bipolarType};
    // Modulator 1's rate starts at 0.8004; its destination at "Pitch", modulator 2's at "Cutoff".
    const float modDefaults[2][13] = {{1.0f, 0.0f, 0.0f, 0.8004f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.2f, 0.5f},
                                      {1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.4f, 0.5f}};
    // Thirteen parameters per modulator in one unbroken run: modulator 2's rate, j = 3, lands on
    // Mod1On + 16.
    for (std::int32_t m = 0; m < 2; ++m)
        for (std::int32_t j = 0; j < 13; ++j)
            row(Q7Patch::Mod1On + 13 * m + j, modNames[m][j], modLabels[m][j], modTypes[j], modDefaults[m][j]);

    row(Q7Patch::MasterVolume, "MasterVolume", "Global Volume", &trimType, 0.5f);
    row(Q7Patch::MasterTranspose, "MasterTranspose", "Global Transpose", &masterTransposeType, 0.5f);
    row(Q7Patch::MasterFineTune, "MasterFineTune", "Global Fine Tune", &centsType, 0.5f);
    row(Q7Patch::AutomationChannel, "AutomationChannel", "Automation Channel", &automationChannelType, 0.0f);
    row(Q7Patch::SendAllCCsToParts, "SendAllCCsToParts", "Also Send Assigned CCs to Parts", &onOffType, 0.0f);
    row(Q7Patch::KeyswitchStartNote, "KeyswitchStartNote", "Keyswitch Start Note", &noteType, 0.1875f);
    row(Q7Patch::KeyswitchMidiEnable, "KeyswitchMidiEnable", "Keyswitch MIDI Enable", &onOffType, 1.0f);
    row(Q7Patch::CurrentKeyswitch, "CurrentKeyswitch", "Current Keyswitch", &currentKeyswitchType, 0.0f);
    row(Q7Patch::SoloSafe, "SoloSafe", "Solo Safe", &onOffType, 0.0f);
    row(Q7Patch::AuxEffectPatch, "AuxEffectPatch", "Patch Renders Aux FX", &auxPatchType, 0.0f);
    row(Q7Patch::AuxMasterSend, "AuxMasterSend", "Global Send Level", &levelType, 0.7072f);
    row(Q7Patch::BypassAllFX, "BypassAllFX", "Disable All Effects", &onOffType, 0.0f);
    row(Q7Patch::Disabled, "Disabled", "Disable Patch MIDI Input", &onOffType, 0.0f);
    row(Q7Patch::SoloActive, "SoloActive", nullptr, nullptr, 0.0f);
    static const char* const displayNames[6] = {"Edit1Display", "Edit2Display", "Edit3Display",
                                                "Edit4Display", "Edit5Display", "Edit6Display"};
    static const char* const displayLabels[6] = {"Smart Knob 1 Display", "Smart Knob 2 Display",
                                                 "Smart Knob 3 Display", "Smart Knob 4 Display",
                                                 "Smart Knob 5 Display", "Smart Knob 6 Display"};
    for (std::int32_t k = 0; k < 6; ++k)
        row(Q7Patch::Edit1Display + k, displayNames[k], displayLabels[k], &knobDisplayType, 0.5f);
    static const char* const groupNames[8] = {"MuteGroup1Poly", "MuteGroup2Poly", "MuteGroup3Poly", "MuteGroup4Poly",
                                              "MuteGroup5Poly", "MuteGroup6Poly", "MuteGroup7Poly", "MuteGroup8Poly"};
    static const char* const groupLabels[8] = {
        "Mute Group 1 Polyphony", "Mute Group 2 Polyphony", "Mute Group 3 Polyphony", "Mute Group 4 Polyphony",
        "Mute Group 5 Polyphony", "Mute Group 6 Polyphony", "Mute Group 7 Polyphony", "Mute Group 8 Polyphony"};
    for (std::int32_t g = 0; g < 8; ++g)
        row(Q7Patch::MuteGroup1Poly + g, groupNames[g], groupLabels[g], &muteGroupType, 0.0f);
    row(Q7Patch::Mod1Name, "Mod1Name", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::Mod1Data, "Mod1Data", nullptr, nullptr, 0.0f);
    row(Q7Patch::Mod2Name, "Mod2Name", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::Mod2Data, "Mod2Data", nullptr, nullptr, 0.0f);
    row(Q7Patch::Comment, "Comment", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::Keywords, "Keywords", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::Author, "Author", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::PatchName, "Name", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::MetaData, "MetaData", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::LogoBitmap, "LogoBitmap", nullptr, nullptr, 0.0f);
    row(Q7Patch::UiRef, "UiRef", nullptr, nullptr, 0.0f, 0, groupText);
    row(Q7Patch::UiGroup, "UiGroup", "UI Group", &uiGroupType, 0.0f);
    // Starts at 1.0, the last entry, which leaves the parts' own modes alone in
    // applyPartParameterTable.
    row(Q7Patch::SFFiltMode, "SFFiltMode", "Filter Mode", &filterModeType, 1.0f);
    static const char* const sfNames[14] = {"SFCutoff",     "SFReso",      "SFFiltEnvDepth", "SFFiltAttack",
                                            "SFFiltHold",   "SFFiltDecay", "SFFiltSustain",  "SFFiltRelease",
                                            "SFAmpAttack",  "SFAmpHold",   "SFAmpDecay",     "SFAmpSustain",
                                            "SFAmpRelease", "SFAmpVel"};
    static const char* const sfLabels[14] = {
        "Cutoff",       "Resonance",      "Filter Env Depth", "Filter Attack", "Filter Hold",
        "Filter Decay", "Filter Sustain", "Filter Release",   "Attack",        "Hold",
        "Decay",        "Sustain",        "Release",          "Vel Sens"};
    // The middle, 0.5, is neutral: the table then gives each part its stored value unchanged.
    for (std::int32_t k = 0; k < 14; ++k)
        row(Q7Patch::SFCutoff + k, sfNames[k], sfLabels[k], &bipolarType, 0.5f);
    row(Q7Patch::SFPartParamTable, "SFPartParamTable", nullptr, nullptr, 0.0f);
    return t;
}

// Built on the first call; C++ makes that initialisation happen once even when threads arrive
// together. Afterwards the table is read and not changed, so patches can share it.
const Table& staticTable()
{
    static const Table table = makeTable();
    return table;
}

/** The step index of a type's value, held to the type's range. */
std::int32_t indexOf(const kxParameterInfo& info, float v) noexcept
{
    if (info.type == nullptr)
        return 0;
    // A type's first index need not be 0: with a first index of -4 and 8 steps the result is held
    // to -4 to 4. Callers such as updateTransposition count on the sign.
    const std::int32_t first = info.type->getFirstIndex();
    return std::clamp(info.type->normalisedToIndex(v), first, first + info.type->getNumSteps());
}

/** Smart-knob chains applied inside one another on this thread; a knob assigned to a
    knob that drives it back would otherwise recurse without end. */
thread_local std::int32_t knobNesting = 0;
// At this depth a knob still takes its value but no longer runs its chain.
constexpr std::int32_t maxKnobNesting = 6;

// The patch parameters the part parameter table maps, in order, to a sample player's.
constexpr std::int32_t mappedParameters[15] = {46, 47, 48, 52, 56, 60, 64, 67, 69, 82, 86, 90, 93, 95, 100};
// Used both as a count and as an index. A part needs more than 100 main parameters, so the highest
// mapped index, 100, has a slot too, and parameter 100 itself can be asked for its group.
constexpr std::int32_t samplePlayerMinimumMain = 100;

} // namespace

// --- Descriptors

const kxParameterInfo* Q7Patch::getParameterDescriptor(std::int64_t index)
{
    // The fixed description, without a patch's settings; getParameterInfo gives the types as they
    // currently apply.
    if (index < 0 || index >= NumParameters)
        return nullptr;
    return &staticTable()[static_cast<std::size_t>(index)];
}

void Q7Patch::buildDescriptors()
{
    // Copied per patch because getParameterInfo rewrites the types in place, which must not leak
    // into other patches.
    const Table& table = staticTable();
    std::copy(table.begin(), table.end(), descriptors);
    if (tableSwitch)
        for (std::int32_t i : {Send1Level, Send2Level, Send3Level, Send4Level})
            descriptors[i].flags = 3;
}

// Sets the shared flag alone; the function does not touch any patch's tableSwitch.
void Q7Patch::enablePartParameterTable()
{
    partTableEnabled.store(true);
}

bool Q7Patch::isPartParameterTableEnabled()
{
    return partTableEnabled.load();
}

// Returns the patch's own descriptor and renews its type on the way. The type is therefore right
// as of the last call, and a caller that keeps the pointer must ask again after a setting has
// changed.
const kxParameterInfo* Q7Patch::getParameterInfo(std::int64_t index)
{
    if (index < 0 || index >= NumParameters)
        return nullptr;
    kxParameterInfo& info = descriptors[index];
    const kxParameterInfo& base = staticTable()[static_cast<std::size_t>(index)];
    if (index >= Edit1 && index <= Edit6)
    {
        const std::int32_t k = static_cast<std::int32_t>(index - Edit1);
        // Back to percent first, so a knob that has lost its assignment or changed its display
        // mode does not keep an old type. Display mode 1 stays with this.
        info.type = base.type;
        if (knobDisplay[k] == 2)
        {
            info.type = &bipolarType;
        }
        else if (knobDisplay[k] == 0)
        {
            // Entered before the chain head is read, since the first assignment is used throughout
            // the block and idle could otherwise free it.
            ChainReader reader(*this);
            if (Q7Assignment* a = getSourceAssignments(SourceSmartKnob, k))
            {
                Q7PartEntry* target = a->getDestination();
                kxDSP* dsp = target ? target->dsp : nullptr;
                const std::int32_t p = a->getParameter();
                // Mute, solo and other parameters outside the target's main range cannot be
                // described by the DSP; the knob then shows the slot's value.
                const bool pseudo = target == nullptr || p < 0 || p >= target->numMainParameters;
                const kxParameterInfo* targetInfo = dsp && !pseudo ? dsp->getParameterInfo(p) : nullptr;
                // A target in the excluded group keeps the percent display. One without a
                // descriptor still goes to the macro type, which works from the number and the
                // value.
                if (pseudo || targetInfo == nullptr || targetInfo->group != groupOffs)
                {
                    float current = 0.0f;
                    if (pseudo)
                    {
                        if (const Q7PartParameterSlot* slot = target ? target->slotFor(p) : nullptr)
                            current = slot->value.load(std::memory_order_relaxed);
                    }
                    else if (dsp)
                    {
                        current = dsp->getParameter(p);
                    }
                    // The macro type holds the DSP pointer beyond this call, so
                    // detachPartAssignments must clear it before the part goes.
                    macroTypes[k].setTarget(pseudo ? nullptr : dsp, p, p == kxPartMuteCode, current);
                    info.type = &macroTypes[k];
                }
            }
        }
    }
    else if (index == Mod1Rate || index == Mod2Rate)
    {
        // The modulator chooses the type, and a change of its sync setting changes it.
        info.type = modulators[index == Mod1Rate ? 0 : 1].getRateType();
    }
    else if (index == Mod1Depth || index == Mod2Depth)
    {
        const std::int32_t dest = index == Mod1Depth ? shared.mod1Dest : shared.mod2Dest;
        // The stored destination is the shown index plus 1, so 2 is "Pitch", whose depth reads in
        // semitones and not in percent.
        info.type = dest == 2 ? static_cast<const kxParameterType*>(&pitchDepthType) : base.type;
    }
    return &info;
}

// --- Values

float Q7Patch::getParameter(std::int64_t index)
{
    // Main parameters report their base value, as set by the user or an assignment. The sum with
    // the relative offsets is in values, so the two differ while a relative assignment acts.
    if (index >= 0 && index < numMainParameters && ownEntry.slots)
        return ownEntry.slots[index].value.load(std::memory_order_relaxed);
    return kxDSP::getParameter(index);
}

// Goes to the base class directly with the stored value: the slot's base value stays, and
// applyParameter does not run, so it can be called from there without recursion.
void Q7Patch::reapplyParameter(std::int64_t index)
{
    if (isValidParameterIndex(index))
        kxDSP::setParameter(index, values[index]);
}

bool Q7Patch::isSoloed()
{
    // Reads the effective value, so a relative assignment can solo the patch as well.
    return values[Solo] >= 0.5f;
}

void Q7Patch::setKeyswitchStartFromParent(std::int32_t note)
{
    setParameter(KeyswitchStartNote, noteType.indexToNormalised(note));
}

void Q7Patch::setFactoryKeyswitchNotes(std::int32_t first, std::int32_t second)
{
    factoryKeyswitchNotes[0] = first;
    factoryKeyswitchNotes[1] = second;
}

// Follows link, the slot's chain, and not next, which belongs to the source. The sum is not
// limited here; callers clamp it or compare it with a threshold. Nesting inside another reader is
// fine.
float Q7Patch::relativeSum(const Q7PartParameterSlot& slot) const noexcept
{
    ChainReader reader(*this);
    float sum = 0.0f;
    for (const Q7Assignment* a = slot.assignments.load(); a; a = a->link.load())
        sum += a->bipolarValue();
    return sum;
}

void Q7Patch::setParameter(std::int64_t index, float value)
{
    if (!isValidParameterIndex(index))
        return;
    const std::int32_t i = static_cast<std::int32_t>(index);
    float v = value;
    // The two key limits cannot cross: with the low key at 0.5, setting the high key to 0.3 stores
    // 0.5. The comparison uses base values, before any relative offset.
    if (i == KeyHigh)
        v = std::max(v, ownEntry.slots[KeyLow].value.load(std::memory_order_relaxed));
    else if (i == KeyLow)
        v = std::min(v, ownEntry.slots[KeyHigh].value.load(std::memory_order_relaxed));
    if (i < numMainParameters)
    {
        Q7PartParameterSlot& slot = ownEntry.slots[i];
        // The base is stored before the offsets are added, so they do not pile up from call to
        // call. A base of 0.9 with offsets of 0.3 gives an effective 1.0, and the slot still holds
        // 0.9.
        slot.value.store(v, std::memory_order_relaxed);
        if (slot.assignments.load() != nullptr)
            v = std::clamp(v + relativeSum(slot), 0.0f, 1.0f);
    }
    // Must come before applyParameter, because helpers such as applyLevel and updateTransposition
    // read their inputs from values.
    kxDSP::setParameter(i, v);
    // Parameters after SFAmpVel drive nothing here.
    if (i > SFAmpVel)
        return;
    // The step index comes from the static table, as the patch's own descriptor may currently
    // carry a display type with other steps.
    applyParameter(i, v, indexOf(staticTable()[static_cast<std::size_t>(i)], v));
}

// The defaults give unity: 0.5 * 0.7072 = 0.3536, and 8 * 0.3536 squared is about 1.
void Q7Patch::applyLevel()
{
    float x = values[LevelTrim] * values[Level];
    // A muted patch is silent, except in aux mode 1, where the level is replaced by its default of
    // 0.7072 and the trim still acts.
    if (muted)
        x = auxMode == 1 ? 0.7072f * values[LevelTrim] : 0.0f;
    const float gain = 8.0f * x * x;
    output.setParameter(Q7SendAndOutput::Gain, gain);
    shared.outputGain = gain;
}

void Q7Patch::applyMuteState()
{
    // Mute itself wins. Otherwise the patch is silenced while a solo is active elsewhere, unless
    // it is soloed too or exempt through soloSafe.
    muted = values[Mute] >= 0.5f || (values[Solo] < 0.5f && values[SoloActive] >= 0.5f && !soloSafe);
    // Both gains are zeroed by mute, so they are set again after muted has its new value. The base
    // values are sent, since setParameter adds the relative offsets itself.
    setParameter(PartSends, ownEntry.slots[PartSends].value.load(std::memory_order_relaxed));
    setParameter(PartOutputs, ownEntry.slots[PartOutputs].value.load(std::memory_order_relaxed));
    applyLevel();
}

void Q7Patch::updateTransposition()
{
    const Table& t = staticTable();
    // All three indices are signed steps: one octave up, three semitones up and a master of -12
    // give 12 + 3 - 12 = 3. The result goes into later note-ons.
    transposition = 12 * indexOf(t[Octave], values[Octave]) + indexOf(t[Transpose], values[Transpose]) +
                    indexOf(t[MasterTranspose], values[MasterTranspose]);
}

void Q7Patch::updateTuning()
{
    const Table& t = staticTable();
    // In semitones: each fine tune spans -1 to +1, with both at 0.5 giving 2 * 1 - 2 = 0. A live
    // transpose of +2 with FineTune at 0.75 gives 2.5.
    tuningOffset = static_cast<float>(indexOf(t[LiveTranspose], values[LiveTranspose]) - 12) +
                   2.0f * (values[FineTune] + values[MasterFineTune]) - 2.0f;
}

float Q7Patch::modulatorDepth(std::int32_t which, float v) const noexcept
{
    // Pitch (2) and cutoff (3) get their own curves, the rest a straight bipolar one. Since the
    // destination is read from shared, it must be updated before the depth is computed.
    const std::int32_t dest = which == 0 ? shared.mod1Dest : shared.mod2Dest;
    if (dest == 2)
        return ModMatrix::curveSShape(v);
    if (dest == 3)
        return ModMatrix::curveCubic(v);
    return ModMatrix::toBipolar(v);
}

void Q7Patch::sendToParts(std::uint32_t key, const void* data, std::size_t size, const PartList* list)
{
    // Goes through the flat list one entry at a time, so nested parts are reached as well, unlike
    // the MIDI deliveries, which step over them. Entries and their DSPs must be non-null.
    for (std::int32_t p = 0; p < list->numParts; ++p)
        list->entries[p].entry->dsp->setData(key, data, size);
}

// Takes the effective value v, with relative offsets in it, and its step index n. Switches and
// counts use n, continuous controls use v.
void Q7Patch::applyParameter(std::int32_t i, float v, std::int32_t n)
{
    switch (i)
    {
    case Solo:
        if (parent)
            parent->setData(keySoloChanged, nullptr, 0);
        applyMuteState();
        return;
    case Mute:
    case SoloActive: applyMuteState(); return;
    case LevelTrim:
    case Level: applyLevel(); return;
    // Muting overrides the switch without changing its stored value; applyMuteState sends the
    // value again when the mute ends.
    case PartSends: shared.partSendsGain = muted ? 0.0f : v; return;
    case PartOutputs: shared.partOutputsGain = muted ? 0.0f : v; return;
    case MidiChannel: midiChannel = n; return;
    case MidiBus: midiBus = n; return;
    case Octave:
    case Transpose:
    case MasterTranspose: updateTransposition(); return;
    case LiveTranspose:
    case FineTune:
    case MasterFineTune: updateTuning(); return;
    case BendRangeUp: bendRangeUp = static_cast<std::uint8_t>(n); return;
    case BendRangeDown: bendRangeDown = static_cast<std::uint8_t>(n); return;
    case KeyLow: keyZone.setLow(n); return;
    case KeyLowFade: keyZone.setLowFade(n); return;
    case KeyHigh: keyZone.setHigh(n); return;
    case KeyHighFade: keyZone.setHighFade(n); return;
    case VelLow: velocityZone.setLow(n); return;
    case VelLowFade: velocityZone.setLowFade(n); return;
    case VelHigh: velocityZone.setHigh(n); return;
    case VelHighFade: velocityZone.setHighFade(n); return;
    case MonoMode: shared.monoMode = n; return;
    case GlideMode: shared.glideMode = n; return;
    // The factor 25 * v fades the time to exactly 0 at the bottom and meets 1 at v = 0.04, so
    // there is no jump. The default 0.5 gives exp(0) = 1 and the top exp(3.05), about 21.
    case GlideTime: shared.glideTime = (v > 0.04f ? 1.0f : 25.0f * v) * std::exp((v - 0.5f) * 6.1f); return;
    case MaxPoly: patchVoiceLimit = n; return;
    case Priority: priorityBase = n; return;
    case MasterVolume:
    {
        // Unity at the default: 4 * 0.5 * 0.5 = 1.
        const float g = 4.0f * v * v;
        output.setParameter(Q7SendAndOutput::MasterVolume, g);
        shared.masterVolumeGain = g;
        return;
    }
    case SendAllCCsToParts: sendAllCCs = n != 0; return;
    case BypassAllFX: bypassAllFX = n != 0; return;
    case Disabled:
        // The parts are told on switching the input off; switching it back on sends nothing.
        if (n != 0)
            sendToParts(keyMidiDisabled, nullptr, 0, audioList());
        return;
    case SoloSafe:
        // An aux mode other than 0 exempts the patch from solo even with the switch off, and
        // AuxEffectPatch combines the two in the same way. Setting SoloActive again runs
        // applyMuteState with the new answer.
        soloSafe = n != 0 || auxMode != 0;
        setParameter(SoloActive, values[SoloActive]);
        return;
    case AuxEffectPatch:
        auxMode = n;
        soloSafe = n != 0 || values[SoloSafe] >= 0.5f;
        if (n == 1)
        {
            if (streamManager)
                streamManager->setUseSharedInput(true);
            output.reset();
        }
        return;
    // The default of 0.7072 gives a gain of about 1.
    case AuxMasterSend: auxGainTarget = 2.0f * v * v; return;
    default: break;
    }

    if (i >= Pan && i <= Send4Level)
    {
        // The output stage numbers the same parameters three lower, so the run from Pan to
        // Send4Level must keep its order in both places.
        output.setParameter(i - 3, v);
    }
    else if (i >= Edit1 && i <= Edit6)
    {
        const std::int32_t k = i - Edit1;
        // Setting the same value again does not run the chain or count as a change.
        if (v != shared.smartKnob[k])
        {
            // Until the parameters are initialised a knob just stores its value, so start-up
            // defaults do not overwrite the targets.
            if (parametersInitialised && knobNesting < maxKnobNesting)
            {
                ++knobNesting;
                // In before the head is read, as applySourceAssignments is.
                ChainReader reader(*this);
                applyAssignments(getSourceAssignments(SourceSmartKnob, k), v);
                --knobNesting;
            }
            // Stored after the chain has run. A knob that is driven back by its own target
            // therefore still sees its old value and runs again, and the nesting limit is what
            // ends such a loop.
            shared.smartKnob[k] = v;
            ++shared.smartKnobChanges;
        }
    }
    else if ((i >= Mod1On && i <= Mod1RandomStart) || (i >= Mod2On && i <= Mod2RandomStart))
    {
        const std::int32_t m = i < Mod2On ? 0 : 1;
        const std::int32_t base = m == 0 ? Mod1On : Mod2On;
        modulators[m].setParameter(i - base, v);
        if (i - base == ModulatorParams::Sync)
            reapplyParameter(base + ModulatorParams::Rate); // its shown type changed
    }
    else if (i == Mod1Source || i == Mod2Source)
    {
        // The mix has the dominant source in A and its weight in mix. For modulator 1, v = 0.2
        // gives A = 1, B = 10 and a mix of 0.7; v = 0.8 swaps the sources at the same 0.7. At 0.5
        // the weight is 1, at either end 0.5.
        const bool first = i == Mod1Source;
        const std::int32_t a = first ? 1 : 2;
        const std::int32_t b = first ? 10 : 8;
        std::int32_t& sourceA = first ? shared.mod1SourceA : shared.mod2SourceA;
        std::int32_t& sourceB = first ? shared.mod1SourceB : shared.mod2SourceB;
        float& mix = first ? shared.mod1Mix : shared.mod2Mix;
        if (v < 0.5f)
        {
            sourceA = a;
            sourceB = b;
            mix = v + 0.5f;
        }
        else
        {
            sourceA = b;
            sourceB = a;
            mix = 1.5f - v;
        }
        updateModulationState();
    }
    else if (i == Mod1Dest || i == Mod2Dest)
    {
        const bool first = i == Mod1Dest;
        (first ? shared.mod1Dest : shared.mod2Dest) = (n >= 1 && n <= 5) ? n + 1 : 0;
        // The stored depth was shaped by the previous destination's curve, so it is computed again
        // from the normalised value now that the destination is set. Re-storing it follows because
        // its shown type may have changed with the destination.
        const std::int32_t depth = first ? Mod1Depth : Mod2Depth;
        (first ? shared.mod1Depth : shared.mod2Depth) = modulatorDepth(first ? 0 : 1, values[depth]);
        reapplyParameter(depth);
        updateModulationState();
    }
    else if (i == Mod1Depth || i == Mod2Depth)
    {
        const bool first = i == Mod1Depth;
        (first ? shared.mod1Depth : shared.mod2Depth) = modulatorDepth(first ? 0 : 1, v);
        updateModulationState();
    }
    else if (i >= Edit1Display && i <= Edit6Display)
    {
        // Picks the type that getParameterInfo will give this knob on its next call.
        knobDisplay[i - Edit1Display] = n;
    }
    else if (i >= MuteGroup1Poly && i <= MuteGroup8Poly)
    {
        muteGroupLimits[i - MuteGroup1Poly] = n;
    }
    else if (i >= SFFiltMode && i <= SFAmpVel)
    {
        // Index 0 is the filter mode, 1 to 14 are the controls that follow it, matching the
        // columns of a table row.
        if (tableSwitch)
            applyPartParameterTable(i - SFFiltMode, v);
    }
}

// Derives the fields that depend on several parameters, then sends the shared state to the parts.
// Callers update the sources, destinations and depths in shared first, as they are read here.
void Q7Patch::updateModulationState()
{
    // 0 unless the destination is Amp (5). The mode is then 4 when the second source leads the
    // mix, which for modulator 1 is source 10, and 3 otherwise.
    shared.mod1AmpMode = shared.mod1Dest == 5 ? (shared.mod1SourceA == 10 ? 4 : 3) : 0;
    shared.mod2AmpMode = shared.mod2Dest == 5 ? (shared.mod2SourceA == 8 ? 4 : 3) : 0;
    float pan = 0.0f;
    for (std::int32_t m = 0; m < 2; ++m)
    {
        const std::int32_t dest = m == 0 ? shared.mod1Dest : shared.mod2Dest;
        const float source = values[m == 0 ? Mod1Source : Mod2Source];
        const float depth = values[m == 0 ? Mod1Depth : Mod2Depth];
        // Counts for the destination Pan (6) and a mix above the middle. With source at 1 and
        // depth at 0.75 it adds (0.5 - 0.75) * 2 * 0.5 = -0.25; two modulators on Pan add up.
        if (dest == 6 && source > 0.5f)
            pan += (0.5f - depth) * 2.0f * (source - 0.5f);
    }
    shared.panOffset = pan;
    sendToParts(Q7PatchSharedState::dataKey, &shared, sizeof shared, audioList());
}

// --- Part parameters through their slots

void Q7Patch::setOwnParameter(std::int32_t index, float value)
{
    // Codes and plain numbers end in setParameter alike, so an assignment to the patch gets the
    // same limits, offsets and side effects as a direct change.
    if (index == kxPartMuteCode)
        index = Mute;
    else if (index == kxPartSoloCode)
        index = Solo;
    setParameter(index, value);
}

// The way by which assignments, re-sent base values and the part table reach a target. What it
// receives is taken as the new base value; relative offsets are added here, so callers must not
// include them.
void Q7Patch::setPartParameter(Q7PartEntry* entry, std::int32_t parameter, float value)
{
    if (entry == nullptr)
        return;
    if (entry == &ownEntry)
    {
        setOwnParameter(parameter, value);
        return;
    }
    kxDSP* dsp = entry->dsp;
    if (dsp == nullptr)
        return;
    if (parameter == kxPartMuteCode || parameter == kxPartSoloCode)
    {
        Q7PartParameterSlot* slot = entry->slotFor(parameter);
        if (slot == nullptr)
            return;
        slot->value.store(value, std::memory_order_relaxed);
        // The unclamped sum is compared with 0.5: a part with mute at 0 and a relative offset of
        // 0.6 is muted, and its slot still says 0.
        const float sum = value + relativeSum(*slot);
        const bool on = sum >= 0.5f;
        if (parameter == kxPartMuteCode)
        {
            // The MIDI delivery reads this flag, while the DSP is told separately.
            entry->mute.store(on, std::memory_order_relaxed);
            dsp->setMute(on);
        }
        else
        {
            entry->solo.store(on, std::memory_order_relaxed);
        }
        // Mute and solo do not pass through the DSP's setParameter here, so the change is reported
        // to its observer directly.
        if (kxObserver* observer = dsp->getListener())
            observer->dspEvent(dsp, kxEventParameterChanged, parameter, nullptr, 0, sum);
        return;
    }
    if (parameter >= 0 && parameter < entry->numMainParameters)
    {
        Q7PartParameterSlot& slot = entry->slots[parameter];
        // Stored before the offsets are added, so reapplyTarget can later send the same base
        // again.
        slot.value.store(value, std::memory_order_relaxed);
        float v = value;
        if (slot.assignments.load() != nullptr)
            v = std::clamp(value + relativeSum(slot), 0.0f, 1.0f);
        dsp->setParameter(parameter, v);
        return;
    }
    // Parameters beyond the main ones have no slot: they take the value as it is, without relative
    // offsets, and indices past the DSP's count are ignored.
    if (parameter >= entry->numMainParameters && parameter < dsp->getNumParameters(1))
        dsp->setParameter(parameter, value);
}

// --- The part parameter table of sample players

bool Q7Patch::isSamplePlayer(const Q7PartEntry* entry)
{
    if (entry == nullptr || entry->dsp == nullptr || entry->numMainParameters <= samplePlayerMinimumMain)
        return false;
    const kxParameterInfo* info = entry->dsp->getParameterInfo(samplePlayerMinimumMain);
    return info != nullptr && info->group == groupOffs;
}

// Layout: two 32-bit words, the version 1 and the row count, then one row of 15 floats, 60 bytes,
// per part. Two parts take 8 + 120 = 128 bytes. Rows follow the part list, so the table fits the
// list it was built from.
void Q7Patch::buildPartParameterTable()
{
    const PartList* list = viewList();
    const std::int32_t count = list->numParts;
    const std::int32_t size = count * 60 + 8;
    auto table = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
    const std::int32_t header[2] = {1, count};
    std::memcpy(table.get(), header, sizeof header);
    std::int32_t mode = 0;
    for (std::int32_t p = 0; p < count; ++p)
    {
        const Q7PartEntry* entry = list->entries[p].entry;
        float row[15];
        if (isSamplePlayer(entry))
        {
            for (std::int32_t k = 0; k < 15; ++k)
                row[k] = entry->slots[mappedParameters[k]].value.load(std::memory_order_relaxed);
            // Turns the normalised mode back into its index, rounding to the nearest: 0.0476 * 21
            // + 0.5 is about 1.5 and gives 1.
            const std::int32_t own = static_cast<std::int32_t>(row[0] * 21.0f + 0.5f);
            // The first part, when it is a sample player, sets the mode; a later one that differs
            // from it turns the result to 21, "Multiple".
            if (p == 0)
                mode = own;
            else if (own != mode)
                mode = 21;
        }
        else
        {
            // A part that is not a sample player still needs its row to keep the positions; the
            // negative values make applyPartParameterTable skip it.
            std::fill(std::begin(row), std::end(row), -1.0f);
        }
        std::memcpy(table.get() + 8 + 60 * p, row, sizeof row);
    }
    replacePartTable(std::move(table), size);
    // Written straight to values, so the control shows the parts' mode without being applied back
    // to them.
    values[SFFiltMode] = static_cast<float>(mode) / 21.0f;
}

bool Q7Patch::setPartParameterTable(const void* data, std::size_t size)
{
    // The header must be complete and the rows may not exceed the largest part count.
    if (!tableSwitch || data == nullptr || size < 8 || size > static_cast<std::size_t>(8 + 60 * maxParts))
        return false;
    auto table = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(table.get(), data, size);
    std::uint32_t version = 0;
    std::memcpy(&version, table.get(), sizeof version);
    // A version of 1 in the other byte order reads as 0x01000000. If it still is not 1 after the
    // reversal, the table is stored but applyPartParameterTable ignores it.
    if (version != 1)
    {
        // Written on a machine of the other byte order: every 32-bit word is reversed.
        for (std::size_t w = 0; w + 4 <= size; w += 4)
            std::reverse(table.get() + w, table.get() + w + 4);
    }
    replacePartTable(std::move(table), static_cast<std::int32_t>(size));
    return true;
}

// The exchange makes the new table visible in one step. A reader may still be using the old one,
// so it goes to the retired list and freeRetired deletes it later.
void Q7Patch::replacePartTable(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t size)
{
    auto table = std::make_unique<PartTable>();
    table->bytes = std::move(bytes);
    table->size = size;
    if (PartTable* old = partTable.exchange(table.release()))
        retiredTables.emplace_back(old);
}

void Q7Patch::applyPartParameterTable(std::int32_t k, float v)
{
    // Holds off freeRetired until the last row is done, even if the table is replaced meanwhile.
    ChainReader reader(*this);
    const PartTable* table = partTable.load();
    if (table == nullptr || table->size < 8)
        return;
    std::int32_t header[2];
    std::memcpy(header, table->bytes.get(), sizeof header);
    // The row count is the table's own word: never trusted beyond the bytes it came with.
    const std::int32_t rows = std::min(header[1], (table->size - 8) / 60);
    if (header[0] != 1 || rows < 1 || k < 0 || k >= 15)
        return;
    const PartList* list = audioList();
    // The part list may have changed since the table was made, so the shorter of the two ends the
    // loop.
    for (std::int32_t r = 0; r < rows && r < list->numParts; ++r)
    {
        float row[15];
        std::memcpy(row, table->bytes.get() + 8 + 60 * r, sizeof row);
        if (k == 0)
        {
            // 1.0 is "Multiple" and leaves each part its own mode. The step below it, 20 / 21 or
            // about 0.95, is still under the limit and is sent to the sample players.
            if (v <= 0.99f && row[0] >= 0.0f)
                setPartParameter(list->entries[r].entry, mappedParameters[0], v);
            continue;
        }
        const float b = row[k];
        // Written as a negation so that NaN is skipped along with the -1 of other parts.
        if (!(b >= 0.0f))
            continue;
        // The control's middle gives the stored value, its ends 0 and 1. For b = 0.4, v = 0.25
        // gives 0.2, v = 0.5 gives 0.4 and v = 0.75 gives 0.4 + 0.6 * 0.5 = 0.7.
        const float scaled = v < 0.5f ? 2.0f * v * b : b + (1.0f - b) * 2.0f * (v - 0.5f);
        // The part's slot changes but the table does not, so the next move scales from the same
        // reference and turning the control back to the middle restores the part.
        setPartParameter(list->entries[r].entry, mappedParameters[k], scaled);
    }
}

} // namespace Fenn::Q7M
