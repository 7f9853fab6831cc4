// The VST face under a host that drives it from several threads at once: an audio
// thread processing blocks while the UI thread changes rate, block size and
// oversampling or plays notes to the host as the editor does, and a host thread
// publishing chunks while the UI thread applies them.

#include "VstPluginTestHost.h"

#include <atomic>
#include <thread>

namespace {

using namespace VstTest;

TEST_F(VstFixture, BlocksRunWhileTheUiThreadChangesRateBlockSizeAndOversampling)
{
    AEffect* record = open();
    dispatch(record, effSetBlockSize, 0, 256);
    dispatch(record, effMainsChanged, 0, 1);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(256, 0.25f), right(256, 0.25f);
        float* channels[2] = {left.data(), right.data()};
        while (!done.load())
        {
            record->processReplacing(record, channels, channels, 128);
            blocks.fetch_add(1);
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        dispatch(record, effSetSampleRate, 0, 0, nullptr, i % 2 == 0 ? 48000.0f : 44100.0f);
        dispatch(record, effSetBlockSize, 0, i % 3 == 0 ? 128 : 256);
        face()->setOversampling(i % 3);
        record->setParameter(record, 0, static_cast<float>(i % 10) / 10.0f);
        tick();
    }
    while (blocks.load() < 50)
        std::this_thread::yield();
    done = true;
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
            delivered.store(host.sentEvents.size());
        }
        record->processReplacing(record, channels, channels, 128);
    });

    // The editor's keys, as the UI thread fires them; it keeps within one block's worth
    // of waiting notes, as a user's hands do.
    for (int i = 0; i < notes; ++i)
    {
        while (static_cast<std::size_t>(i) > delivered.load() + 200)
            std::this_thread::yield();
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

} // namespace
