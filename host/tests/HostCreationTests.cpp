/*
 * Pins down what a hosted VST2 engine is asked, in which order and how often, from before the
 * instance exists until it is destroyed. The fixture's engine records the dispatcher calls it
 * receives; a test sets the engine's fields first and then creates the instance, because creation
 * already reads pins, parameters and abilities. clearCalls() separates the calls of creation from
 * those sent later by prepareToPlay(). The bus tests at the end give the engine labelled pins and
 * look at the buses built from them.
 */
#include "host/tests/HostTestSupport.h"

#include <algorithm>

#include <gmock/gmock.h>

#include <stdexcept>

namespace HostTest {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

std::vector<intptr_t> valuesOf(const std::vector<DispatchCall>& calls)
{
    std::vector<intptr_t> values;
    for (const DispatchCall& call : calls)
        values.push_back(call.value);
    return values;
}

std::vector<int32_t> indexesOf(const std::vector<DispatchCall>& calls)
{
    std::vector<int32_t> indexes;
    for (const DispatchCall& call : calls)
        indexes.push_back(call.index);
    return indexes;
}

std::vector<std::string> textsOf(const std::vector<DispatchCall>& calls)
{
    std::vector<std::string> texts;
    for (const DispatchCall& call : calls)
        texts.push_back(call.text);
    return texts;
}

using HostCreationTest = HostAdapterTest;

TEST_F(HostCreationTest, CreationSendsTheDispatcherCallsInTheHostingOrder)
{
    // Two inputs, two outputs, three parameters, no programs, no pin or speaker answers.
    auto instance = create();
    ASSERT_NE(instance, nullptr);

    // The match is exact in order and number, so a single extra query during creation fails here.
    // Rate, block size and open appear in two rounds, once before the instance exists and once in
    // set-up, which is why later tests count those calls in pairs.
    EXPECT_THAT(
        engine.opcodes(),
        ElementsAreArray<int32_t>(
            {// The engine is opened before the instance exists.
             effIdentify, effSetSampleRate, effSetBlockSize, effOpen,
             // Buses: own layouts asked for, pin 0 unknown, canonical layouts given.
             effGetSpeakerArrangement, effGetInputProperties, effSetSpeakerArrangement, effGetSpeakerArrangement,
             effGetInputProperties, effGetInputProperties, effGetOutputProperties, effGetOutputProperties,
             // The instance: parameters and bypass.
             effCanBeAutomated, effCanBeAutomated, effCanBeAutomated, effCanDo,
             // Set-up: the second open, program, pins, category, MIDI.
             effIdentify, effSetSampleRate, effSetBlockSize, effOpen, effSetProgram, effConnectInput, effConnectInput,
             effConnectOutput, effConnectOutput, effGetPlugCategory, effCanDo}));

    EXPECT_THAT(textsOf(engine.callsOf(effCanDo)), ElementsAre("bypass", "receiveVstMidiEvent"));
    // The pins are connected from the highest channel down, so two channels give 1 and then 0.
    EXPECT_THAT(indexesOf(engine.callsOf(effConnectInput)), ElementsAre(1, 0));
    EXPECT_THAT(indexesOf(engine.callsOf(effConnectOutput)), ElementsAre(1, 0));
    for (const DispatchCall& call : engine.callsOf(effSetSampleRate))
        EXPECT_EQ(call.opt, 44100.0f);
    EXPECT_THAT(valuesOf(engine.callsOf(effSetBlockSize)), ElementsAre(512, 512));
    EXPECT_THAT(valuesOf(engine.callsOf(effSetProgram)), ElementsAre(0));
}

// Creation and preparation keep different minimums. A requested 16 is raised to 32 in both
// creation rounds; prepareToPlay() then sends 16 as it is and raises 8 to 16.
TEST_F(HostCreationTest, TheEngineSeesAtLeast32WhileCreatedAndAtLeast16WhenPrepared)
{
    auto instance = create(16);
    ASSERT_NE(instance, nullptr);
    EXPECT_THAT(valuesOf(engine.callsOf(effSetBlockSize)), ElementsAre(32, 32));

    engine.clearCalls();
    instance->prepareToPlay(44100.0, 16);
    instance->releaseResources();
    instance->prepareToPlay(44100.0, 8);
    EXPECT_THAT(valuesOf(engine.callsOf(effSetBlockSize)), ElementsAre(16, 16));
}

TEST_F(HostCreationTest, PreparingResetsTheTimeInfoTo120BpmInFourFour)
{
    auto instance = create();
    instance->prepareToPlay(48000.0, 256);

    // The callback answers with an integer that holds the address of the host's time record, so it
    // is cast back before reading. An engine asks in the same way.
    const auto* time = reinterpret_cast<const VstTimeInfo*>(engine.callHost(audioMasterGetTime));
    ASSERT_NE(time, nullptr);
    // 0x100 + 0x40 + 0x80 = 0x1C0. The tempo and time signature fields are filled in, yet their
    // valid flags are off.
    EXPECT_EQ(time->flags, 0x1C0);
    EXPECT_EQ(time->flags, kVstNanosValid | kVstAutomationWriting | kVstAutomationReading);
    EXPECT_EQ(time->tempo, 120.0);
    EXPECT_EQ(time->timeSigNumerator, 4);
    EXPECT_EQ(time->timeSigDenominator, 4);
    EXPECT_EQ(time->sampleRate, 48000.0);
    EXPECT_EQ(time->samplePos, 0.0);
}

TEST_F(HostCreationTest, PreparingPowersTheEngineOnAndEveryNewPrepareAndResetCyclesThePower)
{
    auto instance = create();
    engine.clearCalls();

    instance->prepareToPlay(44100.0, 512);
    instance->prepareToPlay(44100.0, 512);
    instance->reset();
    instance->releaseResources();

    // A second prepare while powered switches the engine off and on again, as a release and
    // a prepare would: it starts from silence. Reset cycles the power too.
    EXPECT_THAT(valuesOf(engine.callsOf(effMainsChanged)), ElementsAre(1, 0, 1, 0, 1, 0));
    // Reset adds no start or stop of its own: the first prepare starts, the second stops and
    // starts, the release stops, which makes two of each. The mains values split as 1 for the
    // first prepare, 0 and 1 for the second, 0 and 1 for reset, and 0 for the release.
    EXPECT_EQ(engine.callsOf(effStartProcess).size(), 2u);
    EXPECT_EQ(engine.callsOf(effStopProcess).size(), 2u);
    const std::vector<int32_t> opcodes = engine.opcodes();
    // Looks for the first stop after the first start, which is the one sent by the second prepare.
    // The opcode right behind it has to be the power switch, ahead of any new rate or block size.
    const auto secondPrepare =
        std::find(std::find(opcodes.begin(), opcodes.end(), effStartProcess) + 1, opcodes.end(), effStopProcess);
    ASSERT_NE(secondPrepare, opcodes.end());
    EXPECT_EQ(*(secondPrepare + 1), effMainsChanged) << "switched off before the new rate and size";
}

TEST_F(HostCreationTest, AnEffectWithoutEditorHasItsFirstParameterMovedAcrossAndBackWhenPrepared)
{
    engine.parameters = {0.25f, 0.0f, 0.0f};
    auto instance = create();
    engine.setParameterCalls = 0;

    instance->prepareToPlay(44100.0, 512);

    // The count is needed beside the value: a parameter that was never touched would also still
    // read 0.25.
    EXPECT_EQ(engine.setParameterCalls, 2);
    EXPECT_EQ(engine.parameters[0], 0.25f);
}

TEST_F(HostCreationTest, ZeroRateOrBlockSizeSkipsItsSetUpCallButTheEngineStillOpens)
{
    auto instance = create(0, 0.0);
    ASSERT_NE(instance, nullptr);

    // One rate and one block size from before the instance existed; set-up adds none.
    EXPECT_EQ(engine.callsOf(effSetSampleRate).size(), 1u);
    EXPECT_EQ(engine.callsOf(effSetBlockSize).size(), 1u);
    EXPECT_EQ(engine.callsOf(effOpen).size(), 2u);
}

TEST_F(HostCreationTest, SetUpSelectsProgramZeroOnlyWhenNeeded)
{
    struct Case
    {
        const char* reason;
        int32_t numPrograms;
        int32_t currentProgram;
        size_t expectedSelections;
    };
    const Case cases[] = {
        {"no programs: program 0 is set", 0, 0, 1},
        {"one program: program 0 is set", 1, 0, 1},
        {"several programs at program 0: left alone", 3, 0, 0},
        {"several programs elsewhere: back to 0", 3, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        RecordingEngine local;
        local.effect.numPrograms = c.numPrograms;
        local.currentProgram = c.currentProgram;
        // Indexed names are answered, so no program walk selects programs.
        local.answers[effGetProgramNameIndexed] = 1;
        auto instance = hostFor(local);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(local.callsOf(effSetProgram).size(), c.expectedSelections);
        EXPECT_EQ(local.currentProgram, 0);
    }
}

TEST_F(HostCreationTest, AnEntryThatFailsGivesNoInstanceAndNoHostCalls)
{
    struct Case
    {
        const char* reason;
        VstMainEntry entry;
    };
    // Static, because a lambda converts to the plain function pointer of VstMainEntry only without
    // captures, and a static object can be named without one.
    static RecordingEngine deadEngine;
    deadEngine.effect.magic = 0;
    const Case cases[] = {
        {"the entry throws", [](audioMasterCallback) -> AEffect* { throw std::runtime_error("no engine"); }},
        {"the entry answers null", [](audioMasterCallback) -> AEffect* { return nullptr; }},
        {"the record is not a live effect", [](audioMasterCallback) -> AEffect* { return &deadEngine.effect; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(juce::ZNTVSTPluginFormat::createCustomVSTFromMainCall(c.entry, 512, {}, "KWLM1", 44100.0), nullptr);
    }
    // Not even effIdentify or effClose may reach a record that was rejected.
    EXPECT_THAT(deadEngine.opcodes(), IsEmpty());
}

TEST_F(HostCreationTest, DestroyingTheInstanceClosesTheEngineOnceOnTheMessageThread)
{
    auto instance = create();
    instance.reset();

    EXPECT_TRUE(engine.closed);
    EXPECT_EQ(engine.callsOf(effClose).size(), 1u);
    // The instance was destroyed on the test's own thread, so the close must run there and not on
    // a helper thread. Creation opened the engine twice, but one close ends both.
    EXPECT_EQ(engine.closingThread, std::this_thread::get_id());
}

// Buses -------------------------------------------------------------------------------------------

VstPinProperties pin(const char* label, int32_t flags)
{
    VstPinProperties properties{};
    // Copies one byte less than the field holds; the zeroed record then keeps a terminator behind
    // even an overlong label.
    std::strncpy(properties.label, label, sizeof(properties.label) - 1);
    properties.flags = flags;
    return properties;
}

TEST_F(HostCreationTest, AnEffectWithoutChannelsHasNoBusesAndIsNotAskedAboutThem)
{
    engine.effect.numInputs = 0;
    engine.effect.numOutputs = 0;
    auto instance = create();

    EXPECT_EQ(instance->getBusCount(true), 0);
    EXPECT_EQ(instance->getBusCount(false), 0);
    for (int32_t opcode :
         {effGetSpeakerArrangement, effSetSpeakerArrangement, effGetInputProperties, effGetOutputProperties})
        EXPECT_THAT(engine.callsOf(opcode), IsEmpty()) << opcode;
}

TEST_F(HostCreationTest, PinsWithoutStereoOrSpeakerFlagsGiveOneMonoBusEach)
{
    // Flags of 0 carry neither the stereo nor the speaker mark, so each of the two channels per
    // direction becomes its own bus, named after its own pin.
    engine.inputPins = {{0, pin("In L", 0)}, {1, pin("In R", 0)}};
    engine.outputPins = {{0, pin("Out L", 0)}, {1, pin("Out R", 0)}};
    auto instance = create();

    ASSERT_EQ(instance->getBusCount(true), 2);
    ASSERT_EQ(instance->getBusCount(false), 2);
    EXPECT_EQ(instance->getBus(true, 1)->getName(), "In R");
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
}

TEST_F(HostCreationTest, AStereoFirstPinGivesOneStereoBusPerDirectionNamedAfterIt)
{
    // Only pin 0 is described. Its stereo flag covers both channels of the direction, so two
    // channels make one bus instead of two.
    engine.inputPins = {{0, pin("Main In", kVstPinIsStereo)}};
    engine.outputPins = {{0, pin("Main Out", kVstPinIsStereo)}};
    auto instance = create();

    ASSERT_EQ(instance->getBusCount(true), 1);
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getBus(true, 0)->getName(), "Main In");
    EXPECT_EQ(instance->getBus(false, 0)->getName(), "Main Out");
    EXPECT_EQ(instance->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // No layouts of its own: the engine is told the stereo arrangements during creation.
    EXPECT_EQ(engine.callsOf(effSetSpeakerArrangement).size(), 1u);
}

} // namespace
} // namespace HostTest
