/*
 * Puts a host instance in front of a scripted in-process engine and checks what the instance
 * answers about version, tail, name, description, channels, layouts, MIDI and the last state.
 * Tests script the engine through its answers, texts, pins, flags or abilities, then query the
 * instance that create() or hostFor() wraps around it. Tables of cases use a new RecordingEngine
 * per case, so nothing carries over from one case to the next. Where the absence of a call
 * matters, clearCalls() first drops what was recorded while the instance was built.
 */
#include "host/adapter/IStateReport.h"
#include "host/tests/HostTestSupport.h"

#include <gmock/gmock.h>

#include <cstring>
#include <limits>

namespace HostTest {
namespace {

using HostQueryTest = HostAdapterTest;

TEST_F(HostQueryTest, VersionNumbersBecomeFourPartTexts)
{
    struct Case
    {
        const char* reason;
        intptr_t vendorVersion;
        int32_t versionField;
        const char* expected;
    };
    // The digit count alone cannot choose the reading: 0x010203 is 66051, five decimal digits like
    // 12345, yet it must be read by its bytes as 1, 2, 3. A fifth decimal digit is dropped, so
    // 12345 and 1234 give the same text.
    const Case cases[] = {
        {"below 10: major only", 1, 0, "1.0.0.0"},
        {"four decimal digits", 1234, 0, "1.2.3.4"},
        {"five decimal digits", 12345, 0, "1.2.3.4"},
        {"bytes of a packed version", 0x010203, 0, "1.2.3.0"},
        {"eight decimal digits", 12345678, 0, "1.23.45.678"},
        {"no vendor version: the record's version", 0, 1234, "1.2.3.4"},
        {"all bits set: the record's version", -1, 2, "2.0.0.0"},
        {"no version anywhere", 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        RecordingEngine local;
        // Both versions are in place before the host is built, so the case holds whether the
        // instance reads them at creation or on the query.
        local.answers[effGetVendorVersion] = c.vendorVersion;
        local.effect.version = c.versionField;
        auto instance = hostFor(local);
        EXPECT_EQ(instance->getVersionText(), c.expected);
    }
}

TEST_F(HostQueryTest, TheTailIsTheEnginesTailInSeconds)
{
    struct Case
    {
        const char* reason;
        intptr_t tailSamples;
        int32_t flags;
        double expected;
    };
    // Read as a plain sample count, 0x7FFFFFFF would come out as about 48696 seconds at 44100 Hz,
    // so it needs a branch of its own. The expected values are exact in a double, which is why
    // EXPECT_EQ is enough.
    const Case cases[] = {
        {"0x7FFFFFFF means an endless tail", 0x7FFFFFFF, 0, std::numeric_limits<double>::infinity()},
        {"one second at 44100 Hz", 44100, 0, 1.0},
        {"no tail", 0, 0, 0.0},
        {"a negative answer", -5, 0, 0.0},
        {"no sound in stop: never asked", 44100, effFlagsNoSoundInStop, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        RecordingEngine local;
        local.answers[effGetTailSize] = c.tailSamples;
        local.effect.flags |= c.flags;
        auto instance = hostFor(local);
        local.clearCalls();
        EXPECT_EQ(instance->getTailLengthSeconds(), c.expected);
        // The flagged engine still has 44100 samples ready. The 0.0 must therefore come from the
        // flag, and the empty call list proves that the answer was not fetched and then discarded.
        if (c.flags != 0)
        {
            EXPECT_TRUE(local.callsOf(effGetTailSize).empty());
        }
    }
}

TEST_F(HostQueryTest, TheNameIsTheEnginesProductStringOrTheModuleName)
{
    auto instance = create();
    EXPECT_EQ(instance->getName(), "") << "the in-process engine's module has no name";
    // The text changes after create(), so the name has to be asked anew on each call; a name kept
    // from construction would still be empty here.
    engine.texts[effGetProductString] = "Vantor FX";
    EXPECT_EQ(instance->getName(), "Vantor FX");
    engine.texts[effGetProductString] = "";
    EXPECT_EQ(instance->getName(), "");
}

TEST_F(HostQueryTest, TheDescriptionComesFromTheEngine)
{
    // The surrounding spaces must be trimmed from the descriptive name.
    engine.texts[effGetEffectName] = " Vantor FX ";
    engine.texts[effGetVendorString] = "Lumenwave";
    engine.answers[effGetVendorVersion] = 1234;
    engine.answers[effGetPlugCategory] = kPlugCategEffect;
    auto instance = create();

    const juce::PluginDescription description = instance->getPluginDescription();
    EXPECT_EQ(description.descriptiveName, "Vantor FX");
    EXPECT_EQ(description.manufacturerName, "Lumenwave");
    EXPECT_EQ(description.pluginFormatName, "VST");
    EXPECT_EQ(description.category, "Effect");
    EXPECT_EQ(description.version, "1.2.3.4");
    EXPECT_EQ(description.uniqueId, vstFourCharCode('T', 'e', 's', 't'));
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
    EXPECT_FALSE(description.isInstrument);

    // 12 is the first value past the last VST2 category and -1 lies below the first. Both must end
    // as an empty text and not as an index into a table of category names.
    for (intptr_t category : {intptr_t(12), intptr_t(-1)})
    {
        engine.answers[effGetPlugCategory] = category;
        EXPECT_EQ(instance->getPluginDescription().category, "") << category;
    }
}

TEST_F(HostQueryTest, ChannelQueriesPastTheChannelCountAskTheEngineNothing)
{
    VstPinProperties left{};
    std::strcpy(left.label, "Left");
    left.flags = kVstPinIsStereo;
    // Input pin 0 is the one pin the engine describes; queries for other pins go unanswered.
    engine.inputPins = {{0, left}};
    auto instance = create();
    engine.clearCalls();

    EXPECT_EQ(instance->getInputChannelName(0), "Left");
    EXPECT_TRUE(instance->isInputChannelStereoPair(0));
    EXPECT_TRUE(instance->isOutputChannelStereoPair(1)) << "an unanswered pin counts as a pair";
    // The engine has two channels each way, so index 2 is the first one past the end. The count
    // taken here must not grow during the three queries below.
    const size_t callsSoFar = engine.opcodes().size();
    EXPECT_EQ(instance->getInputChannelName(2), "");
    EXPECT_FALSE(instance->isInputChannelStereoPair(2));
    EXPECT_FALSE(instance->isOutputChannelStereoPair(5));
    EXPECT_EQ(engine.opcodes().size(), callsSoFar);
}

TEST_F(HostQueryTest, LayoutsUpToTheEnginesChannelCountsAreSupported)
{
    auto instance = create();
    const auto layout = [](const juce::AudioChannelSet& in, const juce::AudioChannelSet& out) {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add(in);
        buses.outputBuses.add(out);
        return buses;
    };
    EXPECT_TRUE(
        instance->isBusesLayoutSupported(layout(juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_TRUE(
        instance->isBusesLayoutSupported(layout(juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    // LCR has three channels, one more than the engine's two inputs. Mono passes above because
    // fewer channels than the engine offers are allowed.
    EXPECT_FALSE(
        instance->isBusesLayoutSupported(layout(juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE(instance->acceptsMidi());
    // Set after create(), so abilities are looked up when queried. Sending MIDI does not by itself
    // make the engine a MIDI effect.
    engine.abilities = {"sendVstMidiEvent", "MPE"};
    EXPECT_TRUE(instance->producesMidi());
    EXPECT_TRUE(instance->supportsMPE());
    EXPECT_FALSE(instance->isMidiEffect());
}

// A VST3 host reaches the report through the bundle's component, which asks the instance
// for the interfaces it adds: what the engine answers, its text cut to the host's buffer.
TEST_F(HostQueryTest, TheStateReportTellsWhatTheEngineSaysBecameOfTheLastState)
{
    auto instance = create();
    void* found = nullptr;
    const Steinberg::TUID other = INLINE_UID(1, 2, 3, 4);
    EXPECT_NE(instance->queryIAudioProcessor(other, &found), Steinberg::kResultOk);
    EXPECT_EQ(found, nullptr) << "another interface is not the instance's";

    struct Report
    {
        Steinberg::int32 refused;
        Steinberg::int32 length;
        std::string text;
        bool operator==(const Report&) const = default;
    };
    // Plays the host's part once: query the interface, read both answers, release the reference.
    const auto report = [&] {
        void* interface = nullptr;
        EXPECT_EQ(instance->queryIAudioProcessor(juce::IStateReport_iid, &interface), Steinberg::kResultOk);
        auto* stateReport = static_cast<juce::IStateReport*>(interface);
        char text[16];
        // With no zero left in the buffer, a terminator found later was written by getLeftOut.
        // After a negative length the text is not read at all, since it may have no end.
        std::memset(text, 'x', sizeof text);
        const Steinberg::int32 length = stateReport->getLeftOut(text, sizeof text);
        const Report answer{stateReport->refusedLastState(), length, length >= 0 ? std::string(text) : std::string()};
        EXPECT_EQ(stateReport->release(), 0u) << "the host's reference was the only one";
        return answer;
    };
    EXPECT_TRUE(report() == (Report{-1, -1, ""})) << "an engine that does not answer cannot tell";
    engine.leftOut = "";
    EXPECT_TRUE(report() == (Report{0, 0, ""})) << "a state taken whole";
    engine.refusedLastState = true;
    EXPECT_TRUE(report() == (Report{1, 0, ""})) << "a state refused";
    engine.refusedLastState = false;
    engine.leftOut = "This preset uses modules that this plugin version does not have: @X.";
    // The 16-byte buffer holds 15 characters and the zero. A returned length of 68 lets the caller
    // see that the text was cut.
    EXPECT_TRUE(report() == (Report{0, 68, "This preset use"})) << "the whole length, the text cut to the buffer";
}

} // namespace
} // namespace HostTest
