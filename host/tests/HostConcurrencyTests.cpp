#include "host/tests/HostTestSupport.h"
#include "host/tests/MutexLockCounter.h"
#include "platform/AudioThread.h"
#include "platform/UiThread.h"
#include "tests/support/BlockAllocationCounter.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace juce {
// JUCE's own message pump step on Linux: the test's message thread serves posted calls with it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace HostTest {
namespace {

using HostConcurrencyTest = HostAdapterTest;

// A play head the audio thread moves block by block.
class MovingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    PositionInfo position;
};

TEST_F(HostConcurrencyTest, TheTransportAskedForOffTheAudioThreadIsOneWholeBlocksCopy)
{
    // Block b is at b quarter notes, b * 64 samples and 60 + b bpm: a copy mixing two
    // blocks would break those ties. The engine asks from its message thread too (a
    // beat clock starting while a preset loads) while the audio thread writes the record.
    auto instance = create(64);
    MovingPlayHead playHead;
    instance->setPlayHead(&playHead);
    instance->prepareToPlay(44100.0, 64);
    constexpr int blocks = 2000;
    std::atomic<bool> playing{true};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        for (int b = 1; b <= blocks; ++b)
        {
            playHead.position.setPpqPosition(b);
            playHead.position.setTimeInSamples(b * 64);
            playHead.position.setBpm(60.0 + b);
            buffer.clear();
            instance->processBlock(buffer, midi);
        }
        playing = false;
    });

    int torn = 0;
    int reads = 0;
    do
    {
        const auto* time = reinterpret_cast<const VstTimeInfo*>(engine.callHost(audioMasterGetTime));
        ASSERT_NE(time, nullptr);
        ++reads;
        if (time->samplePos != time->ppqPos * 64.0 || (time->ppqPos > 0.0 && time->tempo != 60.0 + time->ppqPos))
            ++torn;
    } while (playing);
    audio.join();

    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const auto* last = reinterpret_cast<const VstTimeInfo*>(engine.callHost(audioMasterGetTime));
    EXPECT_EQ(last->ppqPos, blocks) << "the copy is the last block's";
    EXPECT_EQ(last->tempo, 60.0 + blocks);
    EXPECT_EQ(engine.lastTime.ppqPos, blocks) << "the engine's own block saw its position";
}

TEST_F(HostConcurrencyTest, ParameterValuesNeverWaitForADispatcherCallInProgress)
{
    auto instance = create();
    auto* parameter = instance->getParameters()[1];
    // The writer is the audio thread or any host thread but the engine's UI thread.
    Platform::UiThread::reset();

    // Another thread sits inside a dispatcher call, holding the instance lock, until the
    // parameter has been read and written. If reading or writing took that lock, the
    // call would give up waiting after its grace period and say so.
    std::promise<void> entered;
    std::promise<void> parameterDone;
    std::atomic<bool> gaveUpWaiting{false};
    engine.onDispatch = [&](int32_t opcode) {
        if (opcode != effGetProgram)
            return;
        entered.set_value();
        if (parameterDone.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            gaveUpWaiting = true;
    };
    std::thread editorWork([&] { instance->getCurrentProgram(); });
    entered.get_future().wait();

    parameter->setValue(0.75f);
    const float read = parameter->getValue();
    parameterDone.set_value();
    editorWork.join();
    engine.onDispatch = nullptr;

    EXPECT_FALSE(gaveUpWaiting);
    EXPECT_EQ(read, 0.75f);
}

TEST_F(HostConcurrencyTest, AWriteTheEngineAppliesOnItsUiThreadKeepsItsTimerTicksOut)
{
    // There the engine applies a write at once (a script may load a preset and destroy
    // modules) while JUCE's message thread may be ticking its timer: the write holds the
    // engine call lock, which a tick only tries. The audio thread never takes it.
    auto instance = create();
    auto* parameter = instance->getParameters()[1];
    bool tickCouldRun = false;
    engine.onSetParameter = [&](int32_t) {
        std::thread tick([&] {
            const juce::ScopedTryLock engineCall(juce::ZNTVSTPluginInstance::getEngineCallLock());
            tickCouldRun = engineCall.isLocked();
        });
        tick.join();
    };

    struct Case
    {
        const char* writer;
        bool uiThread;
        bool audioThread;
        bool tickRuns;
    };
    const Case cases[] = {
        {"the engine's UI thread", true, false, false},
        {"the audio thread on the UI thread (an offline host)", true, true, true},
        {"another host thread", false, false, true},
    };
    float value = 0.1f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.writer);
        if (c.uiThread)
            Platform::UiThread::setCurrent();
        else
            Platform::UiThread::reset();
        std::optional<Platform::AudioThread::Scope> audio;
        if (c.audioThread)
            audio.emplace();
        tickCouldRun = !c.tickRuns;
        const int writesBefore = engine.setParameterCalls;
        parameter->setValue(value += 0.2f);
        ASSERT_EQ(engine.setParameterCalls, writesBefore + 1);
        EXPECT_EQ(tickCouldRun, c.tickRuns);
    }
    engine.onSetParameter = nullptr;
    Platform::UiThread::reset();
}

// Event number n as a controller message: 4 bits in the channel, 7 in the controller, 7 in the value.
VstMidiEvent numberedEvent(int n)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = static_cast<char>(0xB0 | ((n >> 14) & 0x0F));
    event.midiData[1] = static_cast<char>((n >> 7) & 0x7F);
    event.midiData[2] = static_cast<char>(n & 0x7F);
    return event;
}

int numberOf(const juce::MidiMessageMetadata& metadata)
{
    return ((metadata.data[0] & 0x0F) << 14) | (metadata.data[1] << 7) | metadata.data[2];
}

TEST_F(HostConcurrencyTest, EngineMidiSentFromAnotherThreadReachesTheHostWholeAndInOrderWithoutALock)
{
    auto instance = create(64);
    instance->prepareToPlay(44100.0, 64);
    engine.recording = false;
    constexpr int total = 40000;
    constexpr int batch = 100;
    std::atomic<int> blocksPlayed{0};
    std::atomic<bool> allSent{false};

    // The engine's side: batches sent from a thread of its own, each once a block that
    // started after the last batch was sent has ended (so the ring never fills).
    // Every event is at the block's start, so the host's buffer keeps them in order.
    std::thread sender([&] {
        struct
        {
            VstEvents header;
            VstEvent* more[batch];
        } block{};
        std::vector<VstMidiEvent> events(batch);
        for (int first = 0; first < total; first += batch)
        {
            block.header.numEvents = batch;
            VstEvent** list = &block.header.events[0];
            for (int i = 0; i < batch; ++i)
            {
                events[static_cast<size_t>(i)] = numberedEvent(first + i);
                list[i] = reinterpret_cast<VstEvent*>(&events[static_cast<size_t>(i)]);
            }
            engine.callHost(audioMasterProcessEvents, 0, 0, &block);
            const int seen = blocksPlayed.load();
            while (blocksPlayed.load() < seen + 2)
                std::this_thread::yield();
        }
        allSent = true;
    });

    // The audio thread: blocks until every batch was sent, then one more to take the last.
    std::vector<int> received;
    received.reserve(total);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    midi.ensureSize(16 * batch);
    std::size_t locks = 0;
    std::size_t allocations = 0;
    for (bool last = false; !last;)
    {
        last = allSent.load();
        buffer.clear();
        midi.clear();
        {
            const MutexLockCounter lockCounter;
            const TestSupport::BlockAllocationCounter allocationCounter;
            instance->processBlock(buffer, midi);
            locks += lockCounter.locks();
            allocations += allocationCounter.allocations();
        }
        for (const auto metadata : midi)
            received.push_back(numberOf(metadata));
        ++blocksPlayed;
    }
    sender.join();

    EXPECT_EQ(locks, 0u) << "the audio thread's blocks took a lock";
    EXPECT_EQ(allocations, 0u);
    ASSERT_EQ(received.size(), static_cast<size_t>(total));
    for (int n = 0; n < total; ++n)
        ASSERT_EQ(received[static_cast<size_t>(n)], n) << "event " << n << " is missing, doubled or out of order";
}

TEST_F(HostConcurrencyTest, DestroyingOnAWorkerThreadClosesTheEngineOnTheMessageThread)
{
    auto instance = create();
    std::atomic<bool> destroyed{false};
    std::thread worker([&] {
        instance.reset();
        destroyed = true;
    });

    while (!destroyed)
        juce::dispatchNextMessageOnSystemQueue(true);
    worker.join();

    EXPECT_TRUE(engine.closed);
    EXPECT_EQ(engine.closingThread, std::this_thread::get_id());
}

TEST_F(HostConcurrencyTest, ChunkBytesAreCopiedBeforeAnotherThreadCanAskForThemAgain)
{
    engine.effect.flags |= effFlagsProgramChunks;
    // Each chunk request refills the engine's one buffer with a new byte: a copy taken
    // while another request runs would mix two bytes.
    engine.recording = false;
    engine.chunk.assign(4096, 0);
    std::atomic<int> requests{0};
    auto instance = create();
    engine.onDispatch = [&](int32_t opcode) {
        if (opcode == effGetChunk)
            std::fill(engine.chunk.begin(), engine.chunk.end(), static_cast<char>(++requests));
    };

    std::atomic<bool> mixed{false};
    const auto save = [&] {
        for (int i = 0; i < 1000; ++i)
        {
            juce::MemoryBlock state;
            instance->getChunkData(state, false, 1);
            const auto* bytes = static_cast<const char*>(state.getData());
            for (size_t b = 1; b < state.getSize(); ++b)
                if (bytes[b] != bytes[0])
                    mixed = true;
        }
    };
    std::thread other(save);
    save();
    other.join();
    engine.onDispatch = nullptr;

    EXPECT_FALSE(mixed);
    EXPECT_EQ(requests, 2000);
}

// A host's controller: heard of display updates, removed and destroyed from its own thread.
class SlowDisplayListener : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override
    {
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (destroyed)
            calledAfterDestruction = true;
    }

    std::promise<void> entered;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> calledAfterDestruction{false};
};

TEST_F(HostConcurrencyTest, RemovingAListenerWaitsForTheDisplayUpdateThatIsCallingIt)
{
    auto instance = create();
    SlowDisplayListener listener;
    instance->addListener(&listener);
    instance->prepareToPlay(44100.0, 64);
    std::thread controller([&] {
        listener.entered.get_future().wait();
        instance->removeListener(&listener);
        listener.destroyed = true;
    });

    engine.callHost(audioMasterUpdateDisplay);
    engine.callHost(audioMasterIdle);
    controller.join();

    EXPECT_FALSE(listener.calledAfterDestruction);
}

// A host whose automation writes from another thread the moment the instance tells it a
// value: the write is held inside the engine until the test lets it go.
class WriterAsTheValueGoesOut : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float value) override
    {
        told.emplace_back(index, value);
        if (std::exchange(started, true))
            return;
        writer = std::thread([processor, index] { processor->getParameters()[index]->setValue(0.123f); });
        inside.get_future().wait();
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> told;
    bool started = false;
    std::thread writer;
    std::promise<void> inside;
};

TEST_F(HostConcurrencyTest, AHostWriteStillUnderWayWhenTheEngineWasToldIsToldBackOnceItIsDone)
{
    // Nothing waits for a write under way (it may wait for the engine call lock, which
    // another instance's load holds for long); once it is done the host hears its own value
    // back, so that the host and the engine end at the write.
    auto instance = create();
    WriterAsTheValueGoesOut host;
    instance->addListener(&host);
    instance->prepareToPlay(44100.0, 64);
    std::mutex held;
    std::unique_lock hold(held);
    engine.onSetParameter = [&](int32_t) {
        host.inside.set_value();
        const std::lock_guard wait(held);
    };

    engine.parameters[1] = 0.55f;
    engine.callHost(audioMasterUpdateDisplay);
    engine.callHost(audioMasterIdle);
    EXPECT_EQ(host.told, (std::vector<std::pair<int, float>>{{1, 0.55f}})) << "told once, without waiting";
    hold.unlock();
    host.writer.join();
    engine.onSetParameter = nullptr;
    EXPECT_EQ(engine.parameters[1], 0.123f);

    engine.callHost(audioMasterUpdateDisplay);
    engine.callHost(audioMasterIdle);
    EXPECT_EQ(host.told, (std::vector<std::pair<int, float>>{{1, 0.55f}, {1, 0.123f}}))
        << "the next look tells the host its write";
    EXPECT_EQ(instance->getParameters()[1]->getValue(), 0.123f);
    engine.callHost(audioMasterUpdateDisplay);
    engine.callHost(audioMasterIdle);
    EXPECT_EQ(host.told.size(), 2u) << "and nothing more";
    instance->removeListener(&host);
}

} // namespace
} // namespace HostTest
