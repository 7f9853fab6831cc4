#include "host/tests/HostTestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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

    // Another thread sits inside a dispatcher call, holding the instance lock, until the
    // parameter has been read and written. If reading or writing took that lock, the
    // call would give up waiting after its grace period and say so.
    std::promise<void> entered;
    std::promise<void> parameterDone;
    std::atomic<bool> gaveUpWaiting{false};
    engine.onDispatch = [&](int32_t opcode)
    {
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

TEST_F(HostConcurrencyTest, DestroyingOnAWorkerThreadClosesTheEngineOnTheMessageThread)
{
    auto instance = create();
    std::atomic<bool> destroyed{false};
    std::thread worker(
        [&]
        {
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
    engine.onDispatch = [&](int32_t opcode)
    {
        if (opcode == effGetChunk)
            std::fill(engine.chunk.begin(), engine.chunk.end(), static_cast<char>(++requests));
    };

    std::atomic<bool> mixed{false};
    const auto save = [&]
    {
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
    std::thread controller(
        [&]
        {
            listener.entered.get_future().wait();
            instance->removeListener(&listener);
            listener.destroyed = true;
        });

    engine.callHost(audioMasterUpdateDisplay);
    engine.callHost(audioMasterIdle);
    controller.join();

    EXPECT_FALSE(listener.calledAfterDestruction);
}

} // namespace
} // namespace HostTest
