/*
 * Drives the plugin base class through recording subclasses and checks which calls it makes, in
 * which order and with which numbers. TestPlugin writes renders, ticks and notes into one string,
 * so one expected literal fixes both the order and the frame ranges. Events supplies notes through
 * an aggregator, while the fixture supplies a timer moved by hand, an event hub and a registry
 * that the plugins of a test share. Editor view tests put FakeToolkit's functions in place before
 * asking for a view, and close the view before taking them away. The last tests cover the synth's
 * two base classes and the zero tracking of the block buffers.
 */
#include "framework/events/LocalEvents.h"
#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsAggregator.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/plugin/InternalSynth.h"
#include "framework/plugin/UniqueName.h"
#include "framework/plugin/VstPluginTiming.h"
#include "framework/timer/MainTimer.h"
#include "platform/UiThread.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Tamber::InternalPlugin;
using Tamber::InternalPluginRegistry;

// A processing object that writes down what the base makes it do.
class TestPlugin : public InternalPlugin
{
public:
    // The default of eight parameters suits tests that only need some to exist; tests about word
    // borders, growth or the end of the array pass their own count.
    TestPlugin(Tamber::LocalEvents* events, InternalPluginRegistry* registry, const std::string& uid,
               int parameters = 8)
        : InternalPlugin(events, registry, uid), numParameters(parameters)
    {
        // Reserved ahead because the render methods append to the log from noexcept functions and
        // one test counts allocations while they run.
        log.reserve(4096);
        // Called from this body because a virtual call made in the base constructor would not
        // reach this class's getNumParameters. The bipolar set is still empty here, so these first
        // values get the default 0; a test that wants 0.5 as a default fills the set and then
        // grows the array or asks for the default again.
        setNumParameters(parameters);
    }
    // Reports through a flag outside the object, since the object itself cannot be asked once it
    // is gone. The flag has to outlive the plugin.
    ~TestPlugin() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    // What happened, in order: "r<offset>+<frames>" renders, "a..." accumulating
    // renders, "T" ticks, "n<note>" notes.
    std::string log;
    // Index and value of each dispatched change, in the order of the calls, so both the order and
    // the absence of duplicates can be checked.
    std::vector<std::pair<int, float>> changes;
    // The two words of each refresh: the first covers parameters 0 to 63, the second 64 to 127. A
    // change to parameter 70 alone arrives as 0 and 1 << 6.
    std::vector<std::pair<uint64_t, uint64_t>> displayRefreshes;
    // Frames between two ticks, with 0 for no ticks. The tests that expect ticks set it before
    // start().
    int controlBlock = 0;
    // The count the plugin claims to have. Changing it does not resize the stored values by
    // itself; setNumParameters or start() does that.
    int numParameters;
    // Indices whose default is 0.5 instead of 0 and whose display text runs from minus to plus.
    std::set<int> bipolar;
    // Not owned; null means that nobody is watching the destruction.
    bool* destroyed = nullptr;
    std::string beforeDestroyMark;
    // Null makes destroy() delete the object; otherwise destroy() passes the object to this owner.
    Tamber::IDynamicOwner* owner = nullptr;
    // What createEditorView hands out. Tests store the address of a plain int here, so it must not
    // be dereferenced.
    VSTGUI::CView* viewToCreate = nullptr;
    std::vector<std::string> parseErrors;

    std::string getPath() override { return "@Test"; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::string getPluginName() override { return "Test"; }
    int getNumParameters() override { return numParameters; }
    std::string getParameterName(int index) override { return "P" + std::to_string(index); }
    bool isParameterBipolar(int index) override { return bipolar.count(index) != 0; }
    int getControlBlockSize() override { return controlBlock; }
    void parameterChanged(int index, float value) override { changes.emplace_back(index, value); }
    void parametersChangedForDisplay(uint64_t word0, uint64_t word1) override
    {
        displayRefreshes.emplace_back(word0, word1);
    }
    // The offset counts from the start of the whole block, not of the segment, so the output is
    // indexed with it directly. Null outputs are accepted because many tests look at the log
    // alone; otherwise the first channel is filled with ones.
    void renderReplacing(float**, float** outputs, int offset, int frames) noexcept override
    {
        if (outputs != nullptr)
            for (int i = offset; i < offset + frames; ++i)
                outputs[0][i] = 1.0f;
        append('r', offset, frames);
    }
    // Adds where the replacing form overwrites, so a buffer that already holds 0.5 ends at 1.5. A
    // base that called the wrong form would show up in the samples as well as in the log.
    void renderAccumulating(float**, float** outputs, int offset, int frames) noexcept override
    {
        if (outputs != nullptr)
            for (int i = offset; i < offset + frames; ++i)
                outputs[0][i] += 1.0f;
        append('a', offset, frames);
    }
    void controlBlockTick() override { log += "T "; }
    void noteOn(int, int note, int) override
    {
        log += "n";
        log += std::to_string(note);
        log += ' ';
    }
    // Clears the flag that the destructor sets. A flag that starts true and is true again after
    // destroy() does not show by itself that this hook ran, but a flag left false shows that the
    // destructor did not.
    void beforeDestroy() override
    {
        if (destroyed != nullptr)
            *destroyed = false;
    }
    Tamber::IDynamicOwner* getDynamicOwner() override { return owner; }
    VSTGUI::CView* createEditorView(VSTGUI::CViewContainer*) override { return viewToCreate; }
    void onParseError(const std::string& message) override { parseErrors.push_back(message); }

    using InternalPlugin::audioChanges;
    using InternalPlugin::displayChanges;

private:
    // Writes one segment as kind, offset, plus sign, frames and a space: 'r', 10 and 54 give
    // "r10+54 ". The trailing space is part of each expected literal.
    void append(char kind, int offset, int frames)
    {
        log += kind;
        log += std::to_string(offset);
        log += '+';
        log += std::to_string(frames);
        log += ' ';
    }
};

// Notes at chosen frames, fed through an aggregator as the VST face does.
class Events
{
public:
    // Builds a note-on with velocity 100 at the given frame. The type is overwritten after the
    // event is made, so a record can hold note-on bytes and still be marked as another kind.
    // Adding may move the records in memory, which makes pointers from an earlier source() call
    // stale.
    void add(int delta, uint8_t note, int type = kVstMidiType)
    {
        records.emplace_back();
        Tamber::makeMidiEvent(records.back(), 0x90, note, 100, 0, delta);
        records.back().type = type;
    }
    // Call this after the last add(). It rebuilds the pointer list from the records, and both stay
    // members so that their addresses remain valid after the return.
    Tamber::MidiEventsAggregator& source()
    {
        pointers.clear();
        for (auto& record : records)
            pointers.push_back(reinterpret_cast<VstEvent*>(&record));
        // One source is enough and is added on the first call; later calls assign to the same one.
        if (aggregator.getNumSources() == 0)
            aggregator.addSource();
        aggregator.getSource(0).assign(pointers.data(), static_cast<int64_t>(pointers.size()), false);
        return aggregator;
    }

private:
    std::vector<VstMidiEvent> records;
    std::vector<VstEvent*> pointers;
    Tamber::MidiEventsAggregator aggregator;
};

// Gives each test a fresh timer, hub and registry. The plugins are locals of the test bodies, so
// they are destroyed while these three still exist.
class InternalPluginTest : public ::testing::Test
{
protected:
    InternalPluginTest() : timer(0, std::make_unique<Platform::ManualTimerDriver>())
    {
        // Makes the test's own thread count as the UI thread. The test with a separate audio
        // thread depends on this difference.
        Platform::UiThread::setCurrent();
        Tamber::LocalEvents::InstanceServices services;
        services.mainTimer = &timer;
        events.setInstanceServices(services);
    }

    // Moves time on by one timer period. The cast holds because the constructor gave the timer
    // this very driver type.
    void tick() { static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick(); }

    // Declared before the hub, which is given its address, and therefore destroyed after it.
    Tamber::MainTimer timer;
    Tamber::LocalEvents events;
    InternalPluginRegistry registry;
};

// Block rendering ------------------------------------------------------------------------

TEST_F(InternalPluginTest, ABlockIsCutIntoControlBlocksWithATickAfterEach)
{
    // 512 frames at 128 per tick make four equal segments. The last one ends exactly at the
    // block's end, and its tick still belongs to this call instead of opening the next.
    TestPlugin plugin(&events, &registry, "a");
    plugin.controlBlock = 128;
    plugin.start();
    plugin.processReplacing(nullptr, nullptr, nullptr, 512);
    EXPECT_EQ(plugin.log, "r0+128 T r128+128 T r256+128 T r384+128 T ");
}

TEST_F(InternalPluginTest, TheTickCountdownCarriesOverFromBlockToBlock)
{
    TestPlugin plugin(&events, &registry, "a");
    plugin.controlBlock = 128;
    plugin.start();
    // 28 of the 128 frames pass, which leaves 100 until the tick. The next block uses those 100
    // first, then three times 128, and its last 28 frames leave 100 again: 100 + 384 + 28 = 512.
    plugin.processReplacing(nullptr, nullptr, nullptr, 28);
    ASSERT_EQ(plugin.getFramesToNextTick(), 100);
    plugin.log.clear();
    plugin.processReplacing(nullptr, nullptr, nullptr, 512);
    EXPECT_EQ(plugin.log, "r0+100 T r100+128 T r228+128 T r356+128 T r484+28 ");
    EXPECT_EQ(plugin.getFramesToNextTick(), 100);
}

TEST_F(InternalPluginTest, EventsAreHandledAtTheirFramesBetweenRenderedSegments)
{
    // One case: the frames of the events in list order, the tick spacing, and the log expected
    // from a block of 64 frames.
    struct Row
    {
        std::vector<int> deltas;
        int controlBlock;
        const char* expected;
        const char* why;
    };
    // Events are taken in list order and not sorted, so a frame that has already passed does not
    // move rendering back. In the row with an event at 40 and ticks every 32, the cuts fall at 32
    // for the tick, at 40 for the note and at 64 for the second tick, giving segments of 32, 8 and
    // 24 frames. Frames 0 to 63 lie inside the block, so 64 is the first that waits.
    const Row rows[] = {
        {{0}, 0, "n0 r0+64 ", "an event at delta 0 comes before any frame"},
        {{10, 10}, 0, "r0+10 n0 n1 r10+54 ", "two events at one delta, then the segment after them"},
        {{20, 5}, 0, "r0+20 n0 n1 r20+44 ", "a late event is handled at once"},
        {{64, 100}, 0, "r0+64 ", "events at or beyond the block wait for a later call"},
        {{40}, 32, "r0+32 T r32+8 n0 r40+24 T ", "event segments are cut at the ticks too"},
        {{-3}, 0, "n0 r0+64 ", "a negative delta is handled first"},
    };
    for (const Row& row : rows)
    {
        // A new plugin for each row, so neither the log nor the tick countdown carries over.
        TestPlugin plugin(&events, &registry, "a");
        plugin.controlBlock = row.controlBlock;
        plugin.start();
        Events list;
        // Notes are numbered in the order they are added, so n0 and n1 in the log show which event
        // came first.
        uint8_t note = 0;
        for (int delta : row.deltas)
            list.add(delta, note++);
        plugin.processReplacing(&list.source(), nullptr, nullptr, 64);
        EXPECT_EQ(plugin.log, row.expected) << row.why;
    }
}

TEST_F(InternalPluginTest, AnObjectNeverStartedRendersEachSegmentInOneCallAndNeverTicks)
{
    TestPlugin plugin(&events, &registry, "a");
    // A tick spacing is set but has no effect until start(); the 300 frames are cut at the event
    // alone.
    plugin.controlBlock = 16;
    Events list;
    list.add(100, 1);
    plugin.processReplacing(&list.source(), nullptr, nullptr, 300);
    EXPECT_EQ(plugin.log, "r0+100 n1 r100+200 ");
    EXPECT_FALSE(plugin.isStarted());

    plugin.start();
    plugin.stop();
    plugin.log.clear();
    plugin.processReplacing(nullptr, nullptr, nullptr, 40);
    EXPECT_EQ(plugin.log, "r0+40 ") << "stop ends the ticks";
}

TEST_F(InternalPluginTest, SystemExclusiveEventsAreNotReadAsChannelMessages)
{
    TestPlugin plugin(&events, &registry, "a");
    Events list;
    // The bytes are those of a note-on for note 60. Were they read without looking at the type,
    // the log would begin with n60.
    list.add(0, 60, kVstSysExType);
    list.add(8, 61);
    plugin.processReplacing(&list.source(), nullptr, nullptr, 16);
    EXPECT_EQ(plugin.log, "r0+8 n61 r8+8 ");
}

TEST_F(InternalPluginTest, AccumulatingAddsToTheOutputs)
{
    TestPlugin plugin(&events, &registry, "a");
    float samples[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    float* outputs[] = {samples};
    // The same buffers serve as input and output. The sum 0.5 + 1.0 is exact in a float, so the
    // result can be compared for equality.
    plugin.processAccumulating(nullptr, outputs, outputs, 8);
    EXPECT_EQ(plugin.log, "a0+8 ");
    EXPECT_EQ(samples[7], 1.5f);
}

TEST_F(InternalPluginTest, RenderingABlockAllocatesNothing)
{
    TestPlugin plugin(&events, &registry, "a");
    plugin.controlBlock = 32;
    plugin.start();
    Events list;
    // Sixteen notes 30 frames apart end at frame 450, so they all lie inside the 512 frames and
    // are mixed with the ticks every 32.
    for (int i = 0; i < 16; ++i)
        list.add(i * 30, static_cast<uint8_t>(i));
    Tamber::MidiEventsAggregator& source = list.source();
    std::vector<float> left(512), right(512);
    float* outputs[] = {left.data(), right.data()};
    // Everything the test itself would allocate is prepared before the counter starts: the event
    // pointers, the sample buffers, and room for the log and the one parameter change.
    plugin.log.reserve(1 << 16);
    plugin.changes.reserve(8);
    plugin.setParameter(3, 0.25f);

    TestSupport::AllocationCounter counter;
    plugin.processReplacing(&source, outputs, outputs, 512);
    plugin.processAccumulating(&source, outputs, outputs, 512);
    plugin.dispatchParameterChanges();
    EXPECT_EQ(counter.allocations(), 0u);
}

// Parameters --------------------------------------------------------------------------------

TEST_F(InternalPluginTest, ParameterSeventySetsBitSixOfTheSecondWordInBothSets)
{
    // The change sets are two 64-bit words. Parameter 70 is 64 + 6, hence bit 6 of the second
    // word, and the plugin needs more than 70 parameters for the index to be accepted.
    TestPlugin plugin(&events, &registry, "a", 100);
    plugin.setParameter(70, 0.75f);
    EXPECT_EQ(plugin.audioChanges[0].load(), 0u);
    EXPECT_EQ(plugin.audioChanges[1].load(), uint64_t{1} << 6);
    EXPECT_EQ(plugin.displayChanges[1].load(), uint64_t{1} << 6);

    // Dispatching clears the audio set only. The display set keeps its bit until the refresh below
    // takes it, so the two readers do not depend on each other's pace.
    plugin.dispatchParameterChanges();
    ASSERT_EQ(plugin.changes.size(), 1u);
    EXPECT_EQ(plugin.changes[0], (std::pair<int, float>{70, 0.75f}));
    EXPECT_EQ(plugin.audioChanges[1].load(), 0u);

    plugin.refreshChangedParameters();
    ASSERT_EQ(plugin.displayRefreshes.size(), 1u);
    EXPECT_EQ(plugin.displayRefreshes[0], (std::pair<uint64_t, uint64_t>{0, uint64_t{1} << 6}));
}

TEST_F(InternalPluginTest, ChangesAreDispatchedOnceLowestIndexFirst)
{
    TestPlugin plugin(&events, &registry, "a", 128);
    // Set out of order, with 3 twice and with 63 and 64 on either side of the word border. A bit
    // can be set only once, so the two changes to 3 become one call.
    for (int index : {127, 64, 3, 63, 3})
        plugin.setParameter(index, 0.5f);
    plugin.dispatchParameterChanges();
    std::vector<int> order;
    for (const auto& change : plugin.changes)
        order.push_back(change.first);
    EXPECT_EQ(order, (std::vector<int>{3, 63, 64, 127}));
    plugin.changes.clear();
    // A second dispatch with no change in between finds no bits left.
    plugin.dispatchParameterChanges();
    EXPECT_TRUE(plugin.changes.empty());
}

TEST_F(InternalPluginTest, IndicesFrom128OnStoreTheirValueButSetNoChangeBit)
{
    // Two words of 64 bits end at index 127, so 128 is the first index without a bit. Its value is
    // stored and can be read, but neither parameterChanged nor a display refresh will hear of it.
    TestPlugin plugin(&events, &registry, "a", 200);
    for (int index : {128, 150, 199})
    {
        plugin.setParameter(index, 0.3f);
        EXPECT_FLOAT_EQ(plugin.getParameter(index), 0.3f) << index;
    }
    EXPECT_EQ(plugin.audioChanges[0].load(), 0u);
    EXPECT_EQ(plugin.audioChanges[1].load(), 0u);
    EXPECT_EQ(plugin.displayChanges[0].load(), 0u);
    EXPECT_EQ(plugin.displayChanges[1].load(), 0u);
    plugin.dispatchParameterChanges();
    EXPECT_TRUE(plugin.changes.empty());
}

TEST_F(InternalPluginTest, IndicesOutsideTheValuesAreIgnored)
{
    // With two values the valid indices are 0 and 1. Reading outside them gives 0 instead of
    // failing, and writing there sets no bit either.
    TestPlugin plugin(&events, &registry, "a", 2);
    for (int index : {2, 3, -1, 1000})
        plugin.setParameter(index, 0.9f);
    EXPECT_EQ(plugin.getParameter(3), 0.0f);
    EXPECT_EQ(plugin.getParameter(-1), 0.0f);
    EXPECT_EQ(plugin.audioChanges[0].load(), 0u);
}

TEST_F(InternalPluginTest, TheValueArrayGrowsWithDefaultsAndNeverShrinks)
{
    TestPlugin plugin(&events, &registry, "a", 2);
    // Has to come before the array grows, because a new element asks for its default as it is
    // added.
    plugin.bipolar = {3};
    plugin.setNumParameters(4);
    EXPECT_EQ(plugin.getParameter(2), 0.0f);
    EXPECT_EQ(plugin.getParameter(3), 0.5f) << "bipolar parameters default to the centre";
    // Index 3 still reads 0.5. Had the array been cut to one element, the read would fall outside
    // and give 0.
    plugin.setNumParameters(1);
    EXPECT_EQ(plugin.getParameter(3), 0.5f);

    // Only the claimed count changes here; the stored values follow when start() runs.
    plugin.numParameters = 6;
    plugin.start();
    EXPECT_EQ(plugin.getParameter(5), 0.0f);
    plugin.setParameter(5, 0.4f);
    EXPECT_FLOAT_EQ(plugin.getParameter(5), 0.4f) << "start sized the array to the count";
}

TEST_F(InternalPluginTest, DisplayTextsAndParsingFollowThePercentConvention)
{
    TestPlugin plugin(&events, &registry, "a");
    plugin.bipolar = {1};
    // A bipolar value is shown as (2 * value - 1) * 100, so 0.25 gives -50. For 0.4999 the result
    // is -0.02, which truncates to 0.
    EXPECT_EQ(plugin.getParameterDisplay(1, 0.25f), "-50 %");
    EXPECT_EQ(plugin.getParameterDisplay(0, 0.25f), "25 %");
    EXPECT_EQ(plugin.getParameterDisplay(0, 0.999f), "99 %") << "truncated, not rounded";
    EXPECT_EQ(plugin.getParameterDisplay(1, 0.4999f), "0 %") << "truncated toward zero";

    EXPECT_FLOAT_EQ(plugin.parseParameterValue(0, "50"), 0.5f);
    EXPECT_FLOAT_EQ(plugin.parseParameterValue(0, "  25.5 %"), 0.255f);
    // Parsing may return a value outside 0 to 1; the range is enforced later, when a value is set.
    // Text without a number gives 0.
    EXPECT_FLOAT_EQ(plugin.parseParameterValue(0, "-10"), -0.1f) << "no clamping";
    EXPECT_EQ(plugin.parseParameterValue(0, "loud"), 0.0f);
    EXPECT_EQ(plugin.parseParameterValue(0, ""), 0.0f);
}

// State ---------------------------------------------------------------------------------------

picojson::value parse(const std::string& text)
{
    picojson::value value;
    // picojson returns its error text, empty on success. EXPECT is used because googletest's
    // ASSERT macros need a function that returns void.
    EXPECT_EQ(picojson::parse(value, text), "") << text;
    return value;
}

TEST_F(InternalPluginTest, StateCarriesNamesUidAndParametersButNeverSelf)
{
    TestPlugin plugin(&events, &registry, "Comp", 3);
    plugin.setParameter(1, 0.5f);
    picojson::value state{picojson::object{}};
    plugin.getState(state);
    const picojson::object& object = state.get<picojson::object>();
    EXPECT_EQ(object.count("self"), 0u);
    EXPECT_EQ(object.at("uid").get<std::string>(), "Comp");
    EXPECT_EQ(object.at("pluginName").get<std::string>(), "Test");
    EXPECT_EQ(object.at("path").get<std::string>(), "@Test");
    EXPECT_EQ(object.at("instanceName").get<std::string>(), "Comp");
    EXPECT_EQ(object.at("programName").get<std::string>(), "Default");
    const picojson::array& values = object.at("parameters").get<picojson::array>();
    ASSERT_EQ(values.size(), 3u);
    // The reader skips integer-kind elements, so a value written as an integer would be lost when
    // the state is read back.
    EXPECT_FALSE(values[1].is<int64_t>()) << "parameter values are written as doubles";
    EXPECT_DOUBLE_EQ(values[1].get<double>(), 0.5);

    // The form written for use inside a larger state names the object by "self" and leaves out
    // "uid", the reverse of getState.
    picojson::value written{picojson::object{}};
    plugin.writeState(written, false);
    EXPECT_EQ(written.get<picojson::object>().at("self").get<std::string>(), "Comp");
    EXPECT_EQ(written.get<picojson::object>().count("uid"), 0u);
}

TEST_F(InternalPluginTest, ParameterArraysRestoreDoublesDefaultsAndSkipIntegers)
{
    TestPlugin plugin(&events, &registry, "a", 2);
    // Names an index that does not exist yet. Its default is asked for when the state below,
    // longer than the two stored values, makes the array grow.
    plugin.bipolar = {3};
    plugin.setParameter(1, 0.9f);
    picojson::value state = parse(R"({"programName":"Warm","instanceName":"Lead",
        "parameters":[0.25, 1, "-", "-", 0.0, "x", null]})");
    ASSERT_TRUE(plugin.readState(state, false));
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(plugin.getParameter(1), 0.9f) << "an integer-kind element is skipped";
    EXPECT_EQ(plugin.getParameter(2), 0.0f) << "grown, then \"-\" gives the default";
    EXPECT_EQ(plugin.getParameter(3), 0.5f) << "\"-\" gives the bipolar default";
    EXPECT_EQ(plugin.getParameter(4), 0.0f);
    EXPECT_EQ(plugin.getProgramName(), "Warm");
    EXPECT_EQ(plugin.getInstanceName(), "Lead");
}

TEST_F(InternalPluginTest, ParameterValuesBeyondAFloatReadTheirDefaults)
{
    TestPlugin plugin(&events, &registry, "a", 4);
    plugin.bipolar = {1};
    // Starting from 0.9 makes a skipped element visible: it would still read 0.9 instead of a
    // default.
    for (int i = 0; i < 4; ++i)
        plugin.setParameter(i, 0.9f);
    // A float ends near 3.4e38, so 1e308 fits a double but not a float. Such a number takes the
    // default instead of being held at the nearest limit, which would give 1 and 0 for the first
    // two. 1e-400 is too small even for a double and is already zero when parsed.
    picojson::value state = parse(R"({"parameters":[1e308, -1e308, 1e-400, 0.25]})");
    ASSERT_TRUE(plugin.readState(state, false));
    EXPECT_EQ(plugin.getParameter(0), 0.0f) << "1e308 would be an infinite float: the default";
    EXPECT_EQ(plugin.getParameter(1), 0.5f) << "the bipolar default";
    EXPECT_EQ(plugin.getParameter(2), 0.0f) << "1e-400 reads as zero";
    EXPECT_FLOAT_EQ(plugin.getParameter(3), 0.25f);
}

TEST_F(InternalPluginTest, EveryValueIsHeldWithinTheNormalisedRangeAndNaNTakesTheDefault)
{
    // NaN needs a rule of its own because it compares false with both limits, so a plain range
    // check would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Row
    {
        float value;
        bool bipolar;
        float stored;
        const char* why;
    };
    const Row rows[] = {
        {1.6f, false, 1.0f, "past the top: the top"},
        {-0.5f, false, 0.0f, "below the bottom: the bottom"},
        {infinity, false, 1.0f, "infinity is past the top"},
        {-infinity, true, 0.0f, "and minus infinity below the bottom"},
        {nan, false, 0.0f, "no number: the default"},
        {nan, true, 0.5f, "no number: the bipolar default"},
        {0.3f, false, 0.3f, "a value in range is kept as it is"},
    };
    for (const Row& row : rows)
    {
        TestPlugin plugin(&events, &registry, "a", 1);
        // Set after the value was created and still effective: the default for NaN is looked up
        // when the value is set, not remembered from construction.
        if (row.bipolar)
            plugin.bipolar = {0};
        plugin.setParameter(0, row.value);
        EXPECT_EQ(plugin.getParameter(0), row.stored) << row.why;
        plugin.dispatchParameterChanges();
        // One change is expected even in rows that store 0, the value already there, so setting an
        // equal value still counts as a change.
        ASSERT_EQ(plugin.changes.size(), 1u) << row.why;
        EXPECT_EQ(plugin.changes[0].second, row.stored) << row.why << ": what the DSP is told";
    }

    // A state's numbers take the same road: the parameters read from it are in range.
    TestPlugin plugin(&events, &registry, "b", 3);
    picojson::value state = parse(R"({"parameters":[1.2, -3.0, 4.8]})");
    ASSERT_TRUE(plugin.readState(state, false));
    EXPECT_EQ(plugin.getParameter(0), 1.0f);
    EXPECT_EQ(plugin.getParameter(1), 0.0f);
    EXPECT_EQ(plugin.getParameter(2), 1.0f);
}

TEST_F(InternalPluginTest, AbsentNamesFallBackToDefaultAndTheUid)
{
    TestPlugin plugin(&events, &registry, "Env", 2);
    picojson::value named = parse(R"({"programName":"Warm","instanceName":"Lead"})");
    // Gives both names a value other than their fallback first. The bare state then shows that an
    // absent name is reset, not kept.
    plugin.readState(named, false);
    picojson::value bare = parse("{}");
    ASSERT_TRUE(plugin.readState(bare, false));
    EXPECT_EQ(plugin.getProgramName(), "Default");
    EXPECT_EQ(plugin.getInstanceName(), "Env");
}

TEST_F(InternalPluginTest, StateThatIsNotAnObjectOrHasNoStringUidIsRefused)
{
    TestPlugin plugin(&events, &registry, "a", 2);
    plugin.setParameter(0, 0.7f);
    // An array, a number, an object without a uid and one whose uid is a number. setState insists
    // on a string uid, while readState and the text form accept an object without one.
    for (const char* text : {"[0.1, 0.2]", "3", R"({"parameters":[0.1]})", R"({"uid":5,"parameters":[0.1]})"})
    {
        picojson::value state = parse(text);
        EXPECT_FALSE(plugin.setState(state)) << text;
    }
    picojson::value array = parse("[]");
    EXPECT_FALSE(plugin.readState(array, false));
    // Still 0.7 and not 0.1: the refusal comes before any parameter of the state is applied.
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.7f);
    EXPECT_EQ(plugin.getUID(), "a");
}

TEST_F(InternalPluginTest, AStateWithAnotherUidMovesTheObjectInTheRegistry)
{
    TestPlugin plugin(&events, &registry, "Old", 2);
    // No instance name is given, so it falls back to the uid, and it is the new uid that is used.
    picojson::value state = parse(R"({"uid":"New","parameters":[0.5, 0.5]})");
    ASSERT_TRUE(plugin.setState(state));
    EXPECT_EQ(plugin.getUID(), "New");
    EXPECT_FALSE(registry.contains("Old"));
    EXPECT_EQ(registry.get("New"), &plugin);
    EXPECT_EQ(plugin.getInstanceName(), "New");
}

TEST_F(InternalPluginTest, TextStateIsParsedAndBrokenTextReported)
{
    TestPlugin plugin(&events, &registry, "a", 2);
    EXPECT_FALSE(plugin.setStateFromString(""));
    EXPECT_FALSE(plugin.setStateFromString("{\"parameters\": [0.5,"));
    // Two texts were refused but one message arrived, so one of them is turned down without a
    // parse error.
    EXPECT_EQ(plugin.parseErrors.size(), 1u);
    EXPECT_TRUE(plugin.setStateFromString(R"({"parameters":[0.125]})"));
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.125f);
    // A program state is one document: what follows its value is no part of it.
    EXPECT_FALSE(plugin.setStateFromString(R"({"parameters":[0.75]}} {"parameters":[0.5]})"));
    ASSERT_EQ(plugin.parseErrors.size(), 2u);
    // The object {"parameters":[0.75]} is 21 characters long, so the extra brace is character 22,
    // counted from 1. The whole text is refused, including the part that would parse.
    EXPECT_EQ(plugin.parseErrors.back(), "text after the value at character 22");
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.125f) << "a refused text changes nothing";
    EXPECT_TRUE(plugin.setStateFromString(" {\"parameters\":[0.125]}\n")) << "white space around it is no text";

    // The round trip through the system's own text form.
    TestPlugin copy(&events, &registry, "b", 2);
    ASSERT_TRUE(copy.setState(plugin.getStateString(true)));
    EXPECT_FLOAT_EQ(copy.getParameter(0), 0.125f);
    EXPECT_EQ(copy.getUID(), "a") << "the uid travels with the state";
}

TEST_F(InternalPluginTest, ProgramNameChangesReachTheHub)
{
    // Declared before the subscription, whose callback refers to it, so it is destroyed after it.
    std::vector<std::string> heard;
    auto subscription = events.programNameChanged.subscribe(
        [&](const std::string& uid, const std::string& name) { heard.push_back(uid + "=" + name); });
    TestPlugin plugin(&events, &registry, "Lfo", 2);
    plugin.setProgramName("Slow");
    EXPECT_EQ(heard, (std::vector<std::string>{"Lfo=Slow"}));
}

// Registry and identity ----------------------------------------------------------------------

TEST_F(InternalPluginTest, ObjectsJoinTheRegistryAndLeaveItWhenDestroyed)
{
    // Called with the name already taken, here "Comp", and returns the one to use instead,
    // "Comp_".
    registry.setNameMaker([](const std::string& taken) { return taken + "_"; });
    {
        TestPlugin first(&events, &registry, "Comp");
        TestPlugin second(&events, &registry, "Comp");
        EXPECT_EQ(second.getUID(), "Comp_");
        EXPECT_EQ(second.getInstanceName(), "Comp_") << "the instance name starts as the uid actually used";
        EXPECT_EQ(registry.get("Comp"), &first);
        EXPECT_EQ(registry.get("Comp_"), &second);
        EXPECT_GT(second.getSerialNumber(), first.getSerialNumber());
    }
    // Checked after the inner scope, when both destructors have run and taken their entries out.
    EXPECT_TRUE(registry.empty());
}

TEST_F(InternalPluginTest, ANamesakeRefusedByTheRegistryLeavesTheOtherEntryInPlace)
{
    TestPlugin first(&events, &registry, "Comp");
    {
        // It carries the same uid but has no entry. Its destructor must leave the entry under that
        // uid alone, because it belongs to the first object.
        TestPlugin second(&events, &registry, "Comp"); // no name maker installed
    }
    EXPECT_EQ(registry.get("Comp"), &first);
}

TEST_F(InternalPluginTest, WithoutAUidTheObjectGetsATimeBasedOne)
{
    TestPlugin plugin(&events, &registry, "");
    // The generated uid also serves as the registry key, as a given one would.
    EXPECT_EQ(plugin.getUID().size(), 14u);
    EXPECT_EQ(registry.get(plugin.getUID()), &plugin);
}

TEST(UniqueName, TwoNamesWithinOneSecondDiffer)
{
    // Two calls in a row will nearly always fall within the same second, where a clock reading in
    // whole seconds would repeat. The length and digit checks show that the difference is made
    // without adding a suffix.
    const std::string first = Tamber::makeUniqueName();
    const std::string second = Tamber::makeUniqueName();
    EXPECT_NE(first, second);
    EXPECT_EQ(second.size(), 14u);
    EXPECT_EQ(second.find_first_not_of("0123456789"), std::string::npos);
}

// Display refresh and editor view ----------------------------------------------------------------

TEST_F(InternalPluginTest, RefreshesAreThrottledAndCarryEveryChangeMadeMeanwhile)
{
    TestPlugin plugin(&events, &registry, "a", 100);
    // One value touches parameter 0, which is bit 0 of the first word. With parameter 70 set
    // below, the single refresh carries 1 and 1 << 6.
    picojson::value state = parse(R"({"parameters":[0.5]})");
    plugin.readState(state, false); // schedules the refresh
    plugin.readState(state, false); // absorbed by the pending one
    plugin.setParameter(70, 0.1f);
    // Two state reads share one pending timer call. The single parameter change adds no call,
    // since there is no editor view, but its bit travels with the refresh.
    EXPECT_EQ(timer.callCount(), 1u);

    tick(); // 100 ms: not yet due at 102 ms
    EXPECT_TRUE(plugin.displayRefreshes.empty());
    tick();
    ASSERT_EQ(plugin.displayRefreshes.size(), 1u);
    EXPECT_EQ(plugin.displayRefreshes[0], (std::pair<uint64_t, uint64_t>{1, uint64_t{1} << 6}));
    EXPECT_FALSE(plugin.isRefreshScheduled()) << "each refresh runs once";

    // Two more periods without a change bring no further refresh, so the timer call does not
    // repeat itself.
    tick();
    tick();
    EXPECT_EQ(plugin.displayRefreshes.size(), 1u);
    plugin.readState(state, false);
    EXPECT_TRUE(plugin.isRefreshScheduled()) << "the next change schedules again";
}

// Stand-ins for toolkit views: the base only passes their addresses on.
struct FakeToolkit
{
    // Static, so the lambdas below need no captures. The values outlive a test, which is why
    // install() resets them.
    static inline VSTGUI::CViewContainer* attachedTo = nullptr;
    static inline int released = 0;

    static VSTGUI::CViewContainer* container(int& storage)
    {
        return reinterpret_cast<VSTGUI::CViewContainer*>(&storage);
    }

    static void install()
    {
        attachedTo = nullptr;
        released = 0;
        Tamber::EditorViewOperations operations;
        // Keeps track of a single view: whichever view is asked about, the answer is the last
        // container used.
        operations.parentOf = [](VSTGUI::CView*) { return attachedTo; };
        // Counts only removals that also release the view, so a move between containers can be
        // told from a close.
        operations.removeFromParent = [](VSTGUI::CViewContainer*, VSTGUI::CView*, bool release) {
            attachedTo = nullptr;
            released += release ? 1 : 0;
        };
        operations.addToContainer = [](VSTGUI::CViewContainer* into, VSTGUI::CView*) {
            attachedTo = into;
            return true;
        };
        Tamber::setEditorViewOperations(operations);
    }
    // Puts empty operations back so that later tests do not run into these functions.
    static void uninstall() { Tamber::setEditorViewOperations({}); }
};

TEST_F(InternalPluginTest, WithAnEditorViewParameterChangesScheduleARefresh)
{
    FakeToolkit::install();
    int viewStorage = 0;
    int containerStorage = 0;
    TestPlugin plugin(&events, &registry, "a");
    plugin.viewToCreate = reinterpret_cast<VSTGUI::CView*>(&viewStorage);

    plugin.setParameter(0, 0.5f);
    EXPECT_FALSE(plugin.isRefreshScheduled()) << "no editor view, no refresh";

    VSTGUI::CViewContainer* container = FakeToolkit::container(containerStorage);
    EXPECT_EQ(plugin.getEditorView(container), plugin.viewToCreate);
    EXPECT_EQ(FakeToolkit::attachedTo, container);
    plugin.setParameter(0, 0.6f);
    EXPECT_TRUE(plugin.isRefreshScheduled());

    // Closing goes through removeFromParent, so it has to happen before uninstall().
    plugin.closeEditorView();
    EXPECT_FALSE(plugin.hasEditorView());
    EXPECT_EQ(FakeToolkit::released, 1);
    EXPECT_EQ(FakeToolkit::attachedTo, nullptr);
    FakeToolkit::uninstall();
}

TEST_F(InternalPluginTest, AChangeFromTheAudioThreadIsRefreshedFromTheNextIdleCall)
{
    FakeToolkit::install();
    int viewStorage = 0;
    int containerStorage = 0;
    TestPlugin plugin(&events, &registry, "a");
    plugin.viewToCreate = reinterpret_cast<VSTGUI::CView*>(&viewStorage);
    ASSERT_NE(plugin.getEditorView(FakeToolkit::container(containerStorage)), nullptr);

    // This thread was not made the UI thread, so setParameter may only leave its mark in the
    // change bits. The counter starts inside it, after the thread itself has been created.
    std::thread audio([&] {
        TestSupport::AllocationCounter counter;
        plugin.setParameter(0, 0.7f);
        EXPECT_EQ(counter.allocations(), 0u) << "the audio thread schedules nothing";
    });
    // Joined before the checks, so the plugin is not read while the other thread still writes.
    audio.join();
    EXPECT_FALSE(plugin.isRefreshScheduled());

    // Fired from the UI thread, where scheduling is permitted. It finds the bit left by the audio
    // thread and schedules the refresh.
    events.idle.fire();
    EXPECT_TRUE(plugin.isRefreshScheduled()) << "the UI side picks the change up";

    plugin.closeEditorView();
    FakeToolkit::uninstall();
}

TEST_F(InternalPluginTest, AViewShownElsewhereMovesWithoutBeingReleased)
{
    FakeToolkit::install();
    int viewStorage = 0;
    int firstStorage = 0;
    int secondStorage = 0;
    TestPlugin plugin(&events, &registry, "a");
    plugin.viewToCreate = reinterpret_cast<VSTGUI::CView*>(&viewStorage);
    plugin.getEditorView(FakeToolkit::container(firstStorage));
    EXPECT_EQ(plugin.getEditorView(FakeToolkit::container(secondStorage)), plugin.viewToCreate);
    EXPECT_EQ(FakeToolkit::attachedTo, FakeToolkit::container(secondStorage));
    // The view leaves the first container with the release flag off. A release here would end the
    // view that the second container is about to show.
    EXPECT_EQ(FakeToolkit::released, 0);
    EXPECT_EQ(plugin.getEditorView(nullptr), plugin.viewToCreate) << "without a container the view itself";
    plugin.closeEditorView();
    FakeToolkit::uninstall();

    TestPlugin viewless(&events, &registry, "b");
    EXPECT_EQ(viewless.getEditorView(nullptr), nullptr);
}

// Destruction ------------------------------------------------------------------------------------

class RecyclingOwner : public Tamber::IDynamicOwner
{
public:
    // Keeps the pointer and does not delete it, so the object stays alive after destroy().
    void dispose(InternalPlugin* object) override { taken.push_back(object); }
    std::vector<InternalPlugin*> taken;
};

TEST_F(InternalPluginTest, DestroyHandsTheObjectToItsOwnerOrStopsAndDeletesIt)
{
    RecyclingOwner owner;
    // The unique_ptr still owns the object. If destroy() deleted it in spite of the owner, it
    // would be deleted twice.
    auto kept = std::make_unique<TestPlugin>(&events, &registry, "kept");
    kept->owner = &owner;
    kept->destroy();
    EXPECT_EQ(owner.taken, (std::vector<InternalPlugin*>{kept.get()}));

    bool destroyed = true; // beforeDestroy clears it, the destructor sets it again
    // Held by a raw pointer because destroy() deletes it; it must not be touched afterwards, which
    // is why the outside flag and the registry are asked.
    auto* plugin = new TestPlugin(&events, &registry, "gone");
    plugin->destroyed = &destroyed;
    plugin->controlBlock = 64;
    plugin->start();
    plugin->destroy();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(registry.contains("gone"));
}

TEST_F(InternalPluginTest, WithoutAVstFaceTheObjectRunsAt44100AndAt120Bpm)
{
    TestPlugin plugin(&events, &registry, "a");
    EXPECT_EQ(plugin.getVstPlugin(), nullptr);
    EXPECT_EQ(plugin.getSampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(plugin.getInverseSampleRate(), 1.0f / 44100.0f);
    EXPECT_EQ(plugin.getTempo(), 120.0f);
    EXPECT_FALSE(plugin.hasHostTempo());
    // With a control block size of 0 the inverse is 1, so a caller can multiply by it without a
    // special case for a plugin that has no ticks.
    EXPECT_EQ(plugin.getInverseControlBlockSize(), 1.0f);
    plugin.controlBlock = 64;
    EXPECT_FLOAT_EQ(plugin.getInverseControlBlockSize(), 1.0f / 64.0f);
}

// A module is a processing object whose voices a parent can reach.
TEST_F(InternalPluginTest, ASynthIsAProcessingObjectAndAVoiceProvider)
{
    class Synth : public Tamber::InternalSynth
    {
    public:
        using InternalSynth::InternalSynth;
        std::string getPath() override { return "@Synth"; }
        int getNumInputs() override { return 0; }
        int getNumOutputs() override { return 2; }
        std::string getPluginName() override { return "Synth"; }
        int getNumParameters() override { return 0; }
        std::string getParameterName(int) override { return {}; }
        void parameterChanged(int, float) override {}
        void renderReplacing(float**, float**, int, int) noexcept override {}
        void renderAccumulating(float**, float**, int, int) noexcept override {}
        Tamber::IVoice* startVoice(uint8_t, uint8_t, uint8_t, Tamber::IVoice*) override { return nullptr; }
        void stopVoice(Tamber::IVoice*) override {}
        Tamber::IVoice* popFreeVoice() override { return nullptr; }
    };
    Synth synth(&events, &registry, "s");
    // Binding the reference needs no cast, which shows that the synth is a voice provider by
    // inheritance; the call below goes through that base.
    Tamber::IVoiceProvider& provider = synth;
    EXPECT_EQ(provider.popFreeVoice(), nullptr);
    EXPECT_EQ(registry.get("s"), &synth);
}

// Block buffers -----------------------------------------------------------------------------------

TEST(IBlockSizeBuffers, ChannelsStartOnSixteenFloatBoundariesAndStartZeroed)
{
    Tamber::IBlockSizeBuffers buffers(3, 100);
    // Each channel's length is rounded up to a multiple of 16 floats: 100 becomes 7 * 16 = 112.
    // The zero length still counts the 100 usable samples, without the padding.
    EXPECT_EQ(Tamber::IBlockSizeBuffers::strideFor(100), 112u);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(buffers.getChannel(c) - buffers.getChannel(0), c * 112);
        EXPECT_EQ(buffers.getZeroLength(c), 100u);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(buffers.getChannel(c)[i], 0.0f);
    }
    EXPECT_EQ(buffers.getChannels()[2], buffers.getChannel(2));

    // Without a block size there is no memory and the channels are null. Setting 32, already a
    // multiple of 16, puts the fourth channel 3 * 32 = 96 floats after the first.
    Tamber::IBlockSizeBuffers empty(4, 0);
    EXPECT_EQ(empty.getBlockSize(), 0u);
    EXPECT_EQ(empty.getChannel(3), nullptr);
    empty.setBlockSize(32);
    EXPECT_EQ(empty.getChannel(3) - empty.getChannel(0), 96);
}

TEST(IBlockSizeBuffers, ResizingZeroesEverythingAndTheSameSizeAllocatesNothing)
{
    Tamber::IBlockSizeBuffers buffers(2, 64);
    buffers.getChannel(1)[10] = 3.0f;
    // Whoever writes samples has to say that the channel is no longer zero; the buffers do not
    // notice a write.
    buffers.setZeroLength(1, 0);
    {
        TestSupport::AllocationCounter counter;
        buffers.setBlockSize(64);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(buffers.getChannel(1)[10], 3.0f) << "an unchanged size keeps the contents";
    // A different size resets both the samples and the zero lengths, so nothing from the old block
    // survives.
    buffers.setBlockSize(128);
    EXPECT_EQ(buffers.getChannel(1)[10], 0.0f);
    EXPECT_EQ(buffers.getZeroLength(1), 128u);
}

TEST(IBlockSizeBuffers, ClearingAChannelZeroesOnlyWhatIsNotKnownToBeZero)
{
    Tamber::IBlockSizeBuffers buffers(2, 64);
    float* channel = buffers.getChannel(0);
    channel[5] = 1.0f;
    channel[40] = 1.0f;
    // The zero length is how many samples from the start are known to be zero. With 0 the next
    // clear has real work to do.
    buffers.setZeroLength(0, 0);

    buffers.clearChannel(0, 16);
    EXPECT_EQ(channel[5], 0.0f);
    EXPECT_EQ(channel[40], 1.0f) << "only the first 16 samples were asked for";
    EXPECT_EQ(buffers.getZeroLength(0), 16u);

    // The first 16 samples are known to be zero, so what remains is 16 to 63, which includes the
    // one at 40.
    buffers.clearChannel(0);
    EXPECT_EQ(channel[40], 0.0f);
    EXPECT_EQ(buffers.getZeroLength(0), 64u);

    channel[3] = 2.0f; // written without telling the buffers
    buffers.clearChannel(0);
    EXPECT_EQ(channel[3], 2.0f) << "a channel known to be zero is left alone";

    buffers.clearChannel(0, 1000); // beyond the block: clamped
    buffers.clearChannel(7);       // no such channel
    EXPECT_EQ(buffers.getZeroLength(0), 64u);

    // Clearing happens in place, so it can be done while audio is rendered without touching the
    // heap.
    TestSupport::AllocationCounter counter;
    buffers.setZeroLength(1, 0);
    buffers.clearChannel(1);
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
