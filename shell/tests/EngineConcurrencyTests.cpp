// The engine driven by a host from its audio thread and its UI thread at once:
// parameters, chunks, block sizes, rates, notes and script work race each other for
// a bounded number of rounds, and the sanitizers watch.

#include "shell/tests/EngineTestSupport.h"
#include "tests/support/StepPacer.h"

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace EngineTests;

// Both random generators have fixed seeds, so the sequence of choices on each side repeats from
// run to run; only the way the two threads interleave differs.
TEST_F(EngineFixture, RandomHostTrafficFromTwoThreadsLeavesAWorkingEngine)
{
    makeEngine();
    dispatch(record, effMainsChanged, 0, 1);
    dispatch(record, effSetBlockSize, 0, 4096);
    run("plugin.wantParametersNotifications = true; var heard = 0;"
        "plugin.whenParameterChanged = function () { ++heard; };");
    // Taken before the audio thread starts and const from then on, so both threads can read it
    // without a lock.
    const std::string saved = chunk();

    // The audio thread renders a block for each round of the host's UI thread, neither
    // side more than a few turns ahead, so the two overlap for the whole run on any machine.
    constexpr int rounds = 150;
    TestSupport::StepPacer pacer(3);
    // A plain int is enough: only the audio thread writes it, and this thread reads it after the
    // join.
    int blocks = 0;
    std::thread audio([&] {
        std::mt19937 random(7);
        std::vector<float> left(4096);
        std::vector<float> right(4096);
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof(VstMidiEvent);
        VstEvents events{};
        events.numEvents = 1;
        // The event list points at the one note, whose bytes are rewritten in place each round, so
        // the list itself is set up once.
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        for (int block = 0; block < rounds; ++block)
        {
            pacer.awaitTurn(TestSupport::StepPacer::second, block);
            // Gives 1 to 4096 frames, which the 4096-sample buffers can hold. The size does not
            // follow what the UI thread last set: it may have asked for 100 while this block
            // brings 4000.
            const int frames = 1 + static_cast<int>(random() % 4096);
            // Note on or note off with equal odds, for notes 36 to 83. They are not paired, so the
            // engine also gets offs for notes that never started.
            note.midiData[0] = static_cast<char>(random() % 2 == 0 ? 0x90 : 0x80);
            note.midiData[1] = static_cast<char>(36 + random() % 48);
            note.midiData[2] = 90;
            dispatch(record, effProcessEvents, 0, 0, &events);
            record->setParameter(record, static_cast<int>(random() % NumFixtureParameters),
                                 static_cast<float>(random() % 1000) / 1000.0f);
            // About one block in 64 also restores a state from this thread, either the real one or
            // the placeholder, which races the chunks that the UI thread sets and saves.
            if (random() % 64 == 0)
                setChunk(random() % 2 == 0 ? saved : std::string(Tamber::VstPlugin::placeholderState));
            // Processing is in place, with the same channels as input and output, so the previous
            // block's output has to be overwritten before each round.
            std::fill(left.begin(), left.end(), 0.1f);
            std::fill(right.begin(), right.end(), -0.1f);
            float* channels[2] = {left.data(), right.data()};
            record->processReplacing(record, channels, channels, frames);
            ++blocks;
            pacer.stepDone(TestSupport::StepPacer::second);
        }
        pacer.finish(TestSupport::StepPacer::second);
    });

    std::mt19937 random(11);
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    for (int round = 0; round < rounds; ++round)
    {
        pacer.awaitTurn(TestSupport::StepPacer::first, round);
        // One random host action for each round; the face tick and the idle call below follow
        // whichever was chosen.
        switch (random() % 6)
        {
        case 0: dispatch(record, effSetBlockSize, 0, 1 + static_cast<intptr_t>(random() % 4096)); break;
        case 1: dispatch(record, effSetSampleRate, 0, 0, nullptr, rates[random() % 3]); break;
        case 2: setChunk(saved); break;
        case 3: engine->setParameterAutomated(static_cast<int>(random() % NumFixtureParameters), 0.5f); break;
        case 4: chunk(); break;
        // Reads the counter that the parameter handler raises, so script work from here meets the
        // notifications set off by parameter writes.
        default: run("heard + 1"); break;
        }
        tickFace();
        void* none = nullptr;
        engine->onIdle(none);
        pacer.stepDone(TestSupport::StepPacer::first);
    }
    pacer.finish(TestSupport::StepPacer::first);
    audio.join();
    // With the audio thread gone, these ticks let the UI thread take up what was left waiting for
    // it, such as a state set in the last blocks, before the engine is checked.
    tickFace(2);

    EXPECT_EQ(blocks, rounds);
    EXPECT_NE(instrument(), nullptr);
    EXPECT_EQ(run("1+1"), "2");
    EXPECT_NE(chunk(), "");
}

// The host values a fixture engine holds, in index order.
std::vector<float> hostValuesOf(AEffect* record)
{
    std::vector<float> values;
    for (int i = 0; i < NumFixtureParameters; ++i)
        values.push_back(record->getParameter(record, i));
    return values;
}

// A host that saves over values of its own, moves every parameter, then restores.
class DeferredStateTest : public EngineFixture
{
protected:
    // The order matters: the values are read back and the chunk saved while the first set is in
    // place, then every parameter moves, so a restore that did nothing would show. The values are
    // read back and not copied from the list, which lets the tests compare them exactly.
    void SetUp() override
    {
        EngineFixture::SetUp();
        makeEngine();
        setAll({0.2f, 0.35f, 0.3f, 0.6f, 0.25f});
        savedValues = hostValuesOf(record);
        saved = chunk();
        setAll({0.7f, 0.1f, 0.8f, 0.9f, 0.4f});
    }

    // The list needs a value for each fixture parameter, since the index is not checked. Level is
    // written after Mix, so it decides the gain where both drive it: the second set leaves 0.9
    // there.
    void setAll(const std::vector<float>& values)
    {
        for (int i = 0; i < NumFixtureParameters; ++i)
            record->setParameter(record, i, values[static_cast<std::size_t>(i)]);
    }

    // Reads the module itself and not the host's value, which is how the tests tell a state that
    // is only waiting from one that has been applied.
    float gain() const { return engine->getModule("Gain")->getParameter(gainParameter); }

    std::vector<float> savedValues;
    std::string saved;
};

TEST_F(DeferredStateTest, AStateSetOffTheUiThreadReadsBackItsHostValuesBeforeAndAfterItIsApplied)
{
    std::vector<float> rightAfter;
    // The thread is joined at once: nothing runs in parallel here, and what counts is only that
    // the state comes from a thread other than the UI thread.
    std::thread([&] {
        EXPECT_EQ(setChunk(saved), 1) << "only published";
        rightAfter = hostValuesOf(record);
    }).join();
    EXPECT_EQ(rightAfter, savedValues) << "the host reads back what it restored at once";
    EXPECT_FLOAT_EQ(gain(), 0.9f) << "the state waits for the UI thread";
    EXPECT_EQ(hostValuesOf(record), savedValues);

    tickFace();
    EXPECT_FALSE(engine->hasPendingState());
    EXPECT_FLOAT_EQ(gain(), 0.6f) << "the state is applied";
    EXPECT_EQ(hostValuesOf(record), savedValues) << "and its host values are the ones it was saved with";
}

TEST_F(DeferredStateTest, HostWritesWhileAStateWaitsAreMadeAgainOnceItIsApplied)
{
    std::vector<float> read;
    std::thread([&] {
        setChunk(saved);
        record->setParameter(record, LevelParameter, 0.45f);
        record->setParameter(record, ToneParameter, 0.65f);
        read = hostValuesOf(record);
    }).join();
    // The expected list is the restored one with the two later writes laid over it: Level goes
    // from 0.6 to 0.45 and Tone from 0.3 to 0.65, and the rest stay as saved.
    std::vector<float> expected = savedValues;
    expected[LevelParameter] = 0.45f;
    expected[ToneParameter] = 0.65f;
    EXPECT_EQ(read, expected) << "the host reads back its own writes after the restore";

    tickFace();
    EXPECT_EQ(hostValuesOf(record), expected) << "the state applied later does not undo them";
    EXPECT_FLOAT_EQ(gain(), 0.45f) << "the write after the restore drives the restored module";
}

TEST_F(DeferredStateTest, AHostReadingWhileTheUiThreadAppliesTheStateSeesOnlyTheRestoredValues)
{
    // Joined before the reader starts, so the state is already waiting and even the first read
    // must give the restored values, not the ones set last in SetUp.
    std::thread([&] { setChunk(saved); }).join();
    std::atomic<bool> reading{false};
    std::atomic<bool> applied{false};
    std::atomic<int> wrong{0};
    int reads = 0;
    std::thread host([&] {
        reading = true;
        // Reads go on while the UI thread applies the state and for a while after it.
        for (int after = 0; after < 2000; after += applied.load() ? 1 : 0)
        {
            if (hostValuesOf(record) != savedValues)
                ++wrong;
            ++reads;
        }
    });
    // Waits until the reading thread runs; otherwise the state could be applied before there was a
    // reader to race.
    while (!reading.load())
        std::this_thread::yield();
    tickFace();
    // Set only once the tick has returned. Until then the reader's count stays at 0, so its 2000
    // counted reads come after the state was applied, on top of those made meanwhile.
    applied = true;
    host.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << reads << " reads";
    EXPECT_FLOAT_EQ(gain(), 0.6f);
    EXPECT_EQ(hostValuesOf(record), savedValues);
}

} // namespace
