// The chord display's line queue: process on the audio thread queues finished lines,
// idle on another thread hands them to the log.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/analysis/ChordDisplay.h"

using Fenn::Q7M::ChordDisplay;

namespace {

// Written only by the idle thread (the log callback runs there), read after it is joined.
std::vector<std::string> logged;

void collect(const char* text)
{
    logged.emplace_back(text);
}

} // namespace

TEST(ChordDisplayConcurrency, IdleBesideProcessLogsWholeLinesEachOnce)
{
    Fenn::Q7M::kxStreamInfo stream;
    stream.setSampleRate(16000.0f); // decimation 2: frames fill quickly
    stream.blockSize = 256;
    ChordDisplay display(nullptr, nullptr);
    display.setStreamInfo(&stream);

    // C major with a few harmonics, one block repeated.
    std::vector<float> left(256), right(256);
    logged.clear();
    Fenn::Q7M::setLogCallback(&collect);
    std::atomic<bool> done{false};
    std::thread ui([&] {
        while (!done.load(std::memory_order_acquire))
            display.idle();
        display.idle();
    });

    double phase = 0.0;
    for (int block = 0; block < 2000; ++block)
    {
        for (std::size_t i = 0; i < left.size(); ++i, phase += 1.0 / 16000.0)
        {
            float v = 0.0f;
            for (const double f : {261.63, 329.63, 392.0})
                for (int k = 1; k <= 4; ++k)
                    v += static_cast<float>(0.1 / k * std::sin(2.0 * std::numbers::pi * f * k * phase));
            left[i] = right[i] = v;
        }
        float* io[2] = {left.data(), right.data()};
        std::uint64_t flags = 0;
        display.process(io, io, 256, &flags, 0);
    }
    done.store(true, std::memory_order_release);
    ui.join();
    Fenn::Q7M::setLogCallback(nullptr);

    EXPECT_GT(display.getAnalysisCount(), 100);
    EXPECT_GT(logged.size(), 0u);
    EXPECT_LE(logged.size(), static_cast<std::size_t>(display.getAnalysisCount()));
    const std::regex format("[0-9]{12} [A-G]#?m?");
    for (const auto& line : logged)
        EXPECT_TRUE(std::regex_match(line, format)) << line;
}
