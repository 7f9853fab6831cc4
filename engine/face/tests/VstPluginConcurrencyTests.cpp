// The VST face under a host that drives it from several threads at once: an audio
// thread processing blocks while the UI thread changes rate, block size and
// oversampling, and a host thread publishing chunks while the UI thread applies them.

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
            EXPECT_EQ(dispatch(record, effSetChunk, 0, static_cast<intptr_t>(text.size()),
                               const_cast<char*>(text.data())),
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

} // namespace
