// The maximiser's requests come from the user-interface thread while the audio thread
// processes; they must reach process without a race (run under ThreadSanitizer too).
#include "dsplib/effects/dynamics/Maximizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/kxStreamInfo.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::Maximizer;

// One extra thread loops over process while the test thread sends requests and queries, so both
// enter the same Maximizer at the same time. Each request must be accepted once in 200 tries, and
// its parameter values are read only after the loop has ended.
TEST(MaximizerConcurrency, RequestsFromTheInterfaceThreadReachProcessAtItsNextBlock)
{
    Fenn::Q7M::kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = 64;
    Maximizer maximizer(nullptr, nullptr);
    maximizer.setStreamInfo(&stream);

    std::vector<float> left(64, 0.25f), right(64, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
        {
            std::uint64_t flags = 0;
            // Input and output are the same buffers and are not refilled, so each block processes
            // the previous block's result. The audio content is not what is checked here.
            maximizer.process(channels, channels, 64, &flags, 0);
        }
    });

    std::int32_t latency = 0;
    int limiterAnswers = 0;
    int presetAnswers = 0;
    for (int i = 0; i < 200; ++i)
    {
        limiterAnswers += maximizer.setData(kxFourCC("limt"), nullptr, 0) ? 1 : 0;
        presetAnswers += maximizer.setData(kxFourCC("LAH5"), nullptr, 0) ? 1 : 0;
        latency = *static_cast<std::int32_t*>(maximizer.getData(kxFourCC("ltcy"), nullptr));
        // These checks must not return early: leaving the test while the thread is still joinable
        // would call std::terminate. That is why they are EXPECT, not ASSERT.
        EXPECT_EQ(latency, 104) << "the preset's latency, applied or still waiting";
        // In limiter mode 0.25 reads as -12 + 0.25 x 48 = 0 dB. This is checked from the first
        // pass on, straight after the request, whether or not a block has run since.
        EXPECT_EQ(maximizer.getParameterInfo(Maximizer::Threshold)->type->normalisedToValue(0.25f), 0.0f);
    }
    stop.store(true);
    audio.join();

    EXPECT_EQ(limiterAnswers, 1);
    EXPECT_EQ(presetAnswers, 1);
    std::uint64_t flags = 0;
    // The loop may have stopped before picking up the last request. This block, run on the test
    // thread after the join, applies whatever still waits before the parameters are read.
    maximizer.process(channels, channels, 64, &flags, 0);
    EXPECT_EQ(maximizer.getParameter(Maximizer::LookAhead), 0.35f);
    EXPECT_EQ(maximizer.getParameter(Maximizer::Threshold), 0.25f);
    EXPECT_EQ(maximizer.getParameter(Maximizer::Ceiling), 1.0f);
}
