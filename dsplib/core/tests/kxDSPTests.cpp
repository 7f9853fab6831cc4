/*
 * These tests pin down the base DSP's contract: parameter storage and lookup, observer events,
 * default processing and the answers a plain DSP gives as a parent or to queries. A parameter
 * table installed through initParameters supplies defaults and counts, setParameter then stores a
 * value and notifies the one attached observer. Observers belong to the DSP while attached, so the
 * recording observer writes to a list and a flag owned by the test fixture, which survive both
 * objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxParameterTypes.h"

using namespace Fenn::Q7M;

namespace {

const kxParameterTypePercent percent;
const kxParameterTypeOnOff onOff;

// A row's position is its parameter index. The main rows come first, because the main count is a
// prefix of the table: 3 of 4 leaves "Hidden" as a further parameter.
const kxParameterInfo table[] = {
    {"Time", "Time", &percent, nullptr, 0, 0, 0.25f, 0},
    {"Mix", "Mix", &percent, nullptr, 1, 2, 0.5f, 0},
    {"Sync", "Sync", &onOff, nullptr, 2, kxGroupButton, 0.0f, 2},
    {"Hidden", "Hidden", &percent, nullptr, 3, 0, 0.75f, 3},
};

struct Event
{
    // For comparing addresses only. After release() this points to a deleted DSP.
    kxDSP* sender;
    std::int32_t kind;
    std::int64_t index;
    float value;
};

// Records events into a list that outlives it, so that its deletion can be seen.
class RecordingObserver : public kxObserver
{
public:
    RecordingObserver(std::vector<Event>* events, bool* deleted) : events_(events), deleted_(deleted) {}
    // Writes through the pointer, so the flag must still exist whenever the observer is deleted,
    // including when its DSP deletes it.
    ~RecordingObserver() override { *deleted_ = true; }

    void dspEvent(kxDSP* sender, std::int32_t kind, std::int64_t index, void*, std::size_t, float value) override
    {
        // The payload pointer and size are dropped, so a recorded event holds no reference to data
        // of the sender beyond its address.
        events_->push_back({sender, kind, index, value});
    }
    void dspIdle() override { ++idles; }

    int idles = 0;

private:
    std::vector<Event>* events_;
    bool* deleted_;
};

class TableDSP : public kxDSP
{
public:
    // Takes the stream info before the parent, the reverse of the base constructor. A lone
    // argument is therefore an info, and a child passes nullptr first.
    explicit TableDSP(kxStreamInfo* info = nullptr, kxDSP_Parent* parent = nullptr) : kxDSP(parent, info)
    {
        // Three main parameters out of four. The using-declaration below makes the call public, so
        // that tests can install a second table later.
        initParameters(table, 3, 4);
    }
    using kxDSP::initParameters;
};

class DSPWithParameters : public ::testing::Test
{
protected:
    // Fixture members outlive the locals of the test body, so events and the deletion flag remain
    // readable after the DSP is gone.
    std::vector<Event> events;
    bool observerDeleted = false;
};

} // namespace

TEST(kxDSP, BeforeItsTableIsInstalledADspHasNoParameters)
{
    kxDSP dsp(nullptr, nullptr);
    // Argument 0 asks for the main count and 1 for the count of all parameters. Both must be 0
    // here, not undefined, because hosts may ask early.
    EXPECT_EQ(dsp.getNumParameters(0), 0);
    EXPECT_EQ(dsp.getNumParameters(1), 0);
    EXPECT_EQ(dsp.getParameterInfo(0), nullptr);
    EXPECT_EQ(dsp.getParameterGroup(0), 0);
    EXPECT_EQ(dsp.findParameter("Mix", 0), -1);
    EXPECT_EQ(dsp.getParameter(0), 0.0f);
    dsp.setParameter(0, 1.0f); // refused: nothing to store into
}

TEST(kxDSP, InstallingATableGivesEveryValueItsDefaultAndCountsMainAndAll)
{
    TableDSP dsp;
    EXPECT_EQ(dsp.getNumParameters(0), 3);
    EXPECT_EQ(dsp.getNumParameters(1), 4);
    EXPECT_EQ(dsp.getParameter(0), 0.25f);
    EXPECT_EQ(dsp.getParameter(1), 0.5f);
    EXPECT_EQ(dsp.getParameter(3), 0.75f);
    EXPECT_EQ(dsp.getParameterGroup(2), kxGroupButton);
    // The address is that of the original row, so the DSP refers to the table instead of copying
    // it. A table must therefore outlive the DSPs that use it.
    EXPECT_EQ(dsp.getParameterInfo(1), &table[1]);
}

TEST(kxDSP, AParameterIsFoundByExactNameWrappingRoundFromTheHint)
{
    TableDSP dsp;
    struct Case
    {
        const char* name;
        std::int32_t hint;
        std::int64_t expected;
        const char* why;
    };
    // The hint is only a starting point and never limits the search. The range cases matter
    // because a hint used as an index unchecked would read outside the table.
    const Case cases[] = {
        {"Mix", 0, 1, "found at the first pass"},
        {"Mix", 3, 1, "scans 3 to the end, then 0 to 2"},
        {"Mix", 4, 1, "a hint at the count starts at 0"},
        {"Mix", 99, 1, "a hint above the count starts at 0"},
        {"Mix", -5, 1, "a negative hint starts at 0 rather than before the table"},
        {"Hidden", 2, 3, "further parameters are searched too"},
        {"mix", 0, -1, "names are case-sensitive"},
        {"Echo", 0, -1, "no descriptor has the name"},
        {nullptr, 0, -1, "an absent name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dsp.findParameter(c.name, c.hint), c.expected) << c.why;
}

TEST_F(DSPWithParameters, EachSetParameterTellsTheObserverOnceWithTheStoredValue)
{
    TableDSP dsp;
    // Set before a listener exists, so this call leaves no event in the list.
    dsp.setParameter(2, 0.75f);
    EXPECT_EQ(dsp.getParameter(2), 0.75f);

    dsp.setListener(new RecordingObserver(&events, &observerDeleted));
    // The value is already 0.75, yet an event is expected: notification follows each call, not
    // each change.
    dsp.setParameter(2, 0.75f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sender, &dsp);
    EXPECT_EQ(events[0].kind, kxEventParameterChanged);
    EXPECT_EQ(events[0].index, 2);
    EXPECT_EQ(events[0].value, 0.75f);

    dsp.setParameter(1, 1.5f); // stored as given, no clamping
    EXPECT_EQ(dsp.getParameter(1), 1.5f);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(DSPWithParameters, AnIndexOutsideTheTableIsRefusedAndNeverReadOrWritten)
{
    TableDSP dsp;
    dsp.setListener(new RecordingObserver(&events, &observerDeleted));
    // One below the table, one just past its four rows, and one far away.
    for (std::int64_t index : {std::int64_t{-1}, std::int64_t{4}, std::int64_t{1000000}})
    {
        dsp.setParameter(index, 0.9f);
        EXPECT_EQ(dsp.getParameter(index), 0.0f) << index;
        EXPECT_EQ(dsp.getParameterInfo(index), nullptr) << index;
        EXPECT_EQ(dsp.getParameterGroup(index), 0) << index;
        // The reset has to check the index as well, since it would both read a default and write a
        // value.
        dsp.resetParameterToDefault(index);
    }
    EXPECT_TRUE(events.empty());
    // Only selectors 0 and 1 have a meaning; another one counts nothing.
    EXPECT_EQ(dsp.getNumParameters(2), 0);
}

TEST_F(DSPWithParameters, ResettingToDefaultsSendsNoEvents)
{
    TableDSP dsp;
    dsp.setParameter(0, 1.0f);
    dsp.setParameter(3, 0.0f);
    // Attached after the two changes, so any event in the list would come from the resets.
    dsp.setListener(new RecordingObserver(&events, &observerDeleted));
    dsp.resetToDefaults();
    EXPECT_EQ(dsp.getParameter(0), 0.25f);
    EXPECT_EQ(dsp.getParameter(3), 0.75f);
    dsp.setParameter(0, 0.0f);
    dsp.resetParameterToDefault(0);
    EXPECT_EQ(dsp.getParameter(0), 0.25f);
    // The single event belongs to setParameter(0, 0.0f). Neither the full reset nor the single one
    // adds to it.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(DSPWithParameters, ReleaseTellsTheObserverBeforeTheDspAndTheObserverAreDeleted)
{
    // On the heap because release() deletes the DSP; an object on the stack would be destroyed
    // twice.
    auto* dsp = new TableDSP;
    dsp->setListener(new RecordingObserver(&events, &observerDeleted));
    // Neither the DSP nor its observer may be touched after this line. The test reads only the
    // fixture's list and flag, and a recorded event shows that the observer was still alive when
    // told.
    dsp->release();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kxEventReleased);
    EXPECT_EQ(events[0].index, -1);
    // Release carries no parameter, hence the index of -1 and the value of 0.
    EXPECT_EQ(events[0].value, 0.0f);
    EXPECT_TRUE(observerDeleted);
}

TEST_F(DSPWithParameters, ADetachedObserverOutlivesTheDspAndIdleReachesAnAttachedOne)
{
    auto* observer = new RecordingObserver(&events, &observerDeleted);
    {
        TableDSP dsp;
        dsp.idle(); // no observer: nothing happens
        dsp.setListener(observer);
        dsp.idle();
        // One, not two: the first idle() ran before the observer was attached.
        EXPECT_EQ(observer->idles, 1);
        // Detaching hands ownership back to the test. The DSP's end in this block must then leave
        // the observer alone, and the test deletes it.
        dsp.setListener(nullptr);
    }
    EXPECT_FALSE(observerDeleted);
    delete observer;
}

TEST(kxDSP, ASecondLargerTableGrowsTheValuesInsteadOfWritingPastThem)
{
    static const kxParameterInfo small[] = {{"A", "A", &percent, nullptr, 0, 0, 0.1f, 0}};
    TableDSP dsp;
    dsp.setParameter(1, 0.9f);
    // The smaller table replaces the counts and the defaults, so the 0.9 stored before is no
    // longer visible.
    dsp.initParameters(small, 1, 1);
    EXPECT_EQ(dsp.getNumParameters(1), 1);
    EXPECT_EQ(dsp.getParameter(0), 0.1f);
    // Growing back to four rows must start index 3 from its default of 0.75.
    dsp.initParameters(table, 3, 4);
    EXPECT_EQ(dsp.getParameter(3), 0.75f);

    // Declared after dsp but static, so the rows the DSP points to are still there when it is
    // destroyed.
    static const kxParameterInfo many[6] = {
        {"A", "A", &percent, nullptr, 0, 0, 0.1f, 0}, {"B", "B", &percent, nullptr, 1, 0, 0.2f, 0},
        {"C", "C", &percent, nullptr, 2, 0, 0.3f, 0}, {"D", "D", &percent, nullptr, 3, 0, 0.4f, 0},
        {"E", "E", &percent, nullptr, 4, 0, 0.5f, 0}, {"F", "F", &percent, nullptr, 5, 0, 0.6f, 0},
    };
    dsp.initParameters(many, 9, 6); // a main count above the total is held at the total
    EXPECT_EQ(dsp.getNumParameters(0), 6);
    EXPECT_EQ(dsp.getParameter(5), 0.6f);
}

TEST(kxDSP, TheDefaultProcessClearsTheFlaggedOutputsOnly)
{
    kxStreamInfo info;
    // More channels than the default process clears. The check below shows the first six cleared
    // and channels 6 and 7 untouched.
    info.numOutputs = 8;
    kxDSP dsp(nullptr, &info);

    constexpr int kChannels = 8;
    constexpr int kFrames = 16;
    std::vector<std::vector<float>> buffers(kChannels, std::vector<float>(kFrames, 1.0f));
    std::vector<float*> outputs;
    for (auto& b : buffers)
        outputs.push_back(b.data());

    std::uint64_t flags = 0;
    // Eight samples from offset 4 cover samples 4 to 11. The inputs may be null because the
    // default never reads them.
    dsp.process(nullptr, outputs.data(), 8, &flags, 4);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(buffers[0][5], 1.0f) << "without the clear flag nothing is written";

    flags = kxProcessClearOutput;
    // The flag word is both input and output: the clear request is consumed and the word comes
    // back as 0.
    dsp.process(nullptr, outputs.data(), 8, &flags, 4);
    EXPECT_EQ(flags, 0u);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kFrames; ++i)
        {
            const bool cleared = c < 6 && i >= 4 && i < 12;
            EXPECT_EQ(buffers[c][i], cleared ? 0.0f : 1.0f) << "channel " << c << " sample " << i;
        }

    // Only the clear bit goes. The silent-input bit passes through, and no bit for a silent output
    // is added although the outputs now hold zeros.
    flags = kxProcessClearOutput | kxProcessInputSilent;
    dsp.process(nullptr, outputs.data(), 8, &flags, 0);
    EXPECT_EQ(flags, kxProcessInputSilent) << "the base never reports silence";
}

TEST(kxDSP, AnAbsentStreamInfoKeepsThePreviousOne)
{
    kxStreamInfo first;
    kxStreamInfo second;
    kxDSP dsp(nullptr, &first);
    // An absent info still answers true; it counts as accepted and changes nothing.
    EXPECT_TRUE(dsp.setStreamInfo(nullptr));
    EXPECT_EQ(dsp.getStreamInfo(), &first);
    EXPECT_TRUE(dsp.setStreamInfo(&second));
    EXPECT_EQ(dsp.getStreamInfo(), &second);
}

TEST(kxDSP, DefaultAnswersOfTheParentInterfaceAndTheQueries)
{
    kxDSP_Parent parent;
    kxDSP dsp(&parent, nullptr);
    // A DSP is itself a parent for its children, so the same defaults must hold through both
    // objects.
    for (kxDSP_Parent* p : {&parent, static_cast<kxDSP_Parent*>(&dsp)})
    {
        // Starts at 99 so that the answer 0 proves the size was written, not merely left alone.
        std::size_t size = 99;
        EXPECT_EQ(p->getData(kxFourCC("Q7pp"), &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(p->setData(kxFourCC("omtl"), "x", 1));
        EXPECT_TRUE(p->isDataReady(7));
        EXPECT_EQ(p->queryReserved(), 0);
    }
    EXPECT_EQ(dsp.getParent(), &parent);
    // The first character goes to the top byte: 'C' is 0x43, 'l' 0x6C, 'c' 0x63 and 'k' 0x6B.
    EXPECT_EQ(kxFourCC("Clck"), 0x436C636Bu);
    EXPECT_TRUE(dsp.queryFlag());
    EXPECT_TRUE(dsp.querySecondFlag());
    EXPECT_EQ(dsp.queryValue(), 0);
    EXPECT_EQ(dsp.queryIndex(), -1);
    std::int32_t extra = 5;
    EXPECT_EQ(dsp.getParameterExtra(0, &extra), 0.0f);
    EXPECT_EQ(extra, 0);
    EXPECT_FALSE(dsp.hasDynamicDescriptor(0));
    EXPECT_FALSE(dsp.isParameterInfoDynamic(0));
    EXPECT_FALSE(dsp.isParameterHidden(0));
}

TEST(kxDSP, MidiOnAnyBusGoesToMidiEvent)
{
    // Overrides midiEvent alone, so the call on a bus can reach it only through the base class's
    // forwarding.
    struct MidiDSP : kxDSP
    {
        MidiDSP() : kxDSP(nullptr, nullptr) {}
        bool midiEvent(const void* event) override
        {
            last = event;
            return true;
        }
        const void* last = nullptr;
    } dsp;
    const unsigned char noteOn[3] = {0x90, 60, 100};
    EXPECT_TRUE(dsp.midiEventOnBus(noteOn, 3));
    // The very same pointer arrives: the event is passed on without a copy, and its lifetime stays
    // the caller's concern. The bus number does not reach midiEvent.
    EXPECT_EQ(dsp.last, noteOn);
    kxDSP plain(nullptr, nullptr);
    EXPECT_FALSE(plain.midiEventOnBus(noteOn, 0));
}

TEST(kxDSP, AChildAskingItsParentDspForAChangeGetsItApplied)
{
    TableDSP container;
    // The first argument is the absent stream info; the container goes in as the parent.
    TableDSP child(nullptr, &container);
    // The base grants the request at once by storing the value in the child. Nothing is stored in
    // the container, whose Mix stays at 0.5.
    container.requestParameterChange(&child, 1, 0.8f);
    EXPECT_EQ(child.getParameter(1), 0.8f);
    container.requestParameterChange(nullptr, 1, 0.1f); // no child: ignored
    EXPECT_EQ(container.getParameter(1), 0.5f);
}
