// The VST face under a host that drives it from several threads at once: an audio
// thread processing blocks while the UI thread changes rate, block size and
// oversampling, retries a refused one or plays notes to the host as the editor does,
// and a host thread publishing chunks while the UI thread applies them.

#include "VstPluginTestHost.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace VstTest;

// An audio thread processing blocks of 128 frames until it is stopped, counting them.
class AudioThread
{
public:
    explicit AudioThread(AEffect* record)
        : thread([this, record] {
              // The same two buffers serve as input and output, so each block works in place on
              // what the previous one left there.
              std::vector<float> left(256, 0.25f), right(256, 0.25f);
              float* channels[2] = {left.data(), right.data()};
              while (!done.load())
              {
                  record->processReplacing(record, channels, channels, 128);
                  blocks.fetch_add(1);
              }
          })
    {
    }
    ~AudioThread() { join(); }

    int count() const { return blocks.load(); }
    void waitFor(int count) const
    {
        while (blocks.load() < count)
            std::this_thread::yield();
    }
    // May be called twice: the tests join before they read results, and the destructor then finds
    // the thread no longer joinable.
    void join()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    // Declared last because members are initialised in declaration order: the thread starts inside
    // the constructor and reads done and blocks straight away.
    std::thread thread;
};

TEST_F(VstFixture, BlocksRunWhileTheUiThreadChangesRateBlockSizeAndOversampling)
{
    AEffect* record = open();
    dispatch(record, effSetBlockSize, 0, 256);
    dispatch(record, effMainsChanged, 0, 1);

    AudioThread audio(record);

    for (int i = 0; i < 60; ++i)
    {
        // The moduli differ, so the settings keep meeting in new combinations: pass 0 sets 48000
        // Hz, 128 frames and oversampling 0, pass 1 sets 44100 Hz, 256 frames and oversampling 1.
        // The block size stays at or above the 128 frames the audio thread passes.
        dispatch(record, effSetSampleRate, 0, 0, nullptr, i % 2 == 0 ? 48000.0f : 44100.0f);
        dispatch(record, effSetBlockSize, 0, i % 3 == 0 ? 128 : 256);
        face()->setOversampling(i % 3);
        record->setParameter(record, 0, static_cast<float>(i % 10) / 10.0f);
        tick();
    }
    audio.waitFor(50);
    audio.join();
    EXPECT_GT(engine()->processCalls, 0);
}

TEST_F(VstFixture, ChunksPublishedWhileTheUiThreadAppliesThemEndWithTheLastOne)
{
    AEffect* record = open();
    std::atomic<bool> done{false};
    std::thread hostThread([&] {
        for (int i = 0; i < 500; ++i)
        {
            // The text dies at the end of each pass, so the face must be done with the caller's
            // memory when dispatch returns.
            const std::string text = R"({"value":")" + std::to_string(i) + "\"}";
            EXPECT_EQ(
                dispatch(record, effSetChunk, 0, static_cast<intptr_t>(text.size()), const_cast<char*>(text.data())),
                1);
        }
        done = true;
    });
    while (!done.load())
        tick();
    hostThread.join();
    // The last chunk can arrive after the loop's final tick has looked for one and before done is
    // read, so one more tick is needed to apply it.
    tick();
    EXPECT_EQ(engine()->stateValue, "499");
}

TEST_F(VstFixture, NotesTheUiThreadPlaysWhileBlocksRunReachTheHostOnceEachInOrder)
{
    AEffect* record = open();
    dispatch(record, effSetBlockSize, 0, 256);
    dispatch(record, effMainsChanged, 0, 1);

    constexpr int notes = 3000;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> delivered{0};
    std::thread audio([&] {
        std::vector<float> left(128, 0.0f), right(128, 0.0f);
        float* channels[2] = {left.data(), right.data()};
        while (!done.load())
        {
            record->processReplacing(record, channels, channels, 128);
            // The audio thread publishes the size after each block so that the UI thread can
            // follow progress without touching the vector while it grows.
            delivered.store(host.sentEvents.size());
        }
        record->processReplacing(record, channels, channels, 128);
    });

    // The editor's keys, as the UI thread fires them; it keeps within one block's worth
    // of waiting notes, as a user's hands do.
    for (int i = 0; i < notes; ++i)
    {
        // At note 201 with nothing delivered this waits, so at most 201 notes are outstanding.
        while (static_cast<std::size_t>(i) > delivered.load() + 200)
            std::this_thread::yield();
        // Pitch repeats every 128 notes and velocity every 100, so a pair comes back only after
        // 3200, more than the 3000 played: a swapped or repeated note cannot pass for another.
        // Velocity starts at 1 because a note-on with velocity 0 means note-off.
        face()->getEvents()->sendNoteOn.fire(static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(1 + i % 100), 255,
                                             true);
    }
    while (delivered.load() < static_cast<std::size_t>(notes))
        std::this_thread::yield();
    done = true;
    audio.join();

    ASSERT_EQ(host.sentEvents.size(), static_cast<std::size_t>(notes));
    for (int i = 0; i < notes; ++i)
    {
        ASSERT_EQ(host.sentEvents[static_cast<std::size_t>(i)].bytes[0], 0x90) << i;
        ASSERT_EQ(host.sentEvents[static_cast<std::size_t>(i)].bytes[1], i & 0x7F) << i;
        ASSERT_EQ(host.sentEvents[static_cast<std::size_t>(i)].bytes[2], 1 + i % 100) << i;
    }
}

TEST_F(VstFixture, ARetriedRateOrBlockSizeGrowsTheEngineWhileBlocksPlaySilenceWithoutWaitingForIt)
{
    struct Case
    {
        const char* what;
        std::function<void(AEffect*)> refuse;
        bool blockSize;
    };
    const Case cases[] = {
        {"a rate",
         [this](AEffect* record) {
             engine()->largestRate = 100000.0;
             dispatch(record, effSetSampleRate, 0, 0, nullptr, 192000.0f);
         },
         false},
        {"a block size",
         [this](AEffect* record) {
             engine()->largestBlockBytes = 256.0 * 8 * sizeof(float);
             dispatch(record, effSetBlockSize, 0, 1024);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AEffect* record = open();
        dispatch(record, effSetBlockSize, 0, 256);
        dispatch(record, effMainsChanged, 0, 1);
        c.refuse(record);
        ASSERT_TRUE(c.blockSize ? face()->isBlockSizeRefused() : face()->isSampleRateRefused());

        AudioThread audio(record);
        // The engine grows under the audio mutex: the blocks meanwhile go on, silent.
        int blocksWhileGrowing = 0;
        engine()->whileGrowing = [&] {
            const int before = audio.count();
            // If the blocks waited for the audio mutex the count would stand still; the deadline
            // then turns a hang into a failed expectation.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (audio.count() < before + 20 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            blocksWhileGrowing = audio.count() - before;
        };
        engine()->largestRate = 1e12;
        engine()->largestBlockBytes = 1e18;
        face()->retryRefusedPrepare();
        engine()->whileGrowing = nullptr;
        audio.waitFor(audio.count() + 5);
        // The thread has to end before closeEffect, since it keeps calling into the record.
        audio.join();

        EXPECT_GE(blocksWhileGrowing, 20) << "the blocks went on, silent, while the engine grew";
        EXPECT_FALSE(face()->isSampleRateRefused());
        EXPECT_FALSE(face()->isBlockSizeRefused());
        closeEffect();
    }
}

} // namespace
