// The saturation filter's menu switch: idle on the user-interface thread while the
// owner's thread processes, changes menus and sets up the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/filter/SaturationFilter.h"

using Fenn::Q7M::SaturationFilter;

TEST(SaturationFilterConcurrency, IdleBesideProcessLetsEverySwitchThroughWithoutARace)
{
    Fenn::Q7M::kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = 64;
    SaturationFilter filter(nullptr, nullptr);
    filter.setStreamInfo(&stream);

    std::vector<float> left(64, 0.1f), right(64, -0.1f);
    float* io[2] = {left.data(), right.data()};
    std::atomic<bool> done{false};
    std::thread ui([&] {
        while (!done.load(std::memory_order_acquire))
            filter.idle();
    });

    int switches = 0;
    for (int block = 0; block < 6000; ++block)
    {
        if (block % 100 == 0)
        {
            // Every menu and the settings an applied switch writes, from the owner's thread.
            filter.setParameter(SaturationFilter::FilterAlgorithm, static_cast<float>(block % 23) / 22.0f);
            filter.setParameter(SaturationFilter::FilterType, (block / 100) % 2 == 0 ? 1.0f : 0.0f);
            filter.setParameter(SaturationFilter::CutoffFrequency, static_cast<float>(block % 7) / 7.0f);
            filter.setParameter(SaturationFilter::ResonanceFactor, static_cast<float>(block % 5) / 5.0f);
            ++switches;
        }
        if (block == 3000)
        {
            // More inputs: the filter arrays are rebuilt while idle keeps running.
            stream.numInputs = stream.numOutputs = 4;
            filter.setStreamInfo(&stream);
        }
        if (block % 250 == 0)
            filter.setStreamInfo(nullptr);
        std::fill(left.begin(), left.end(), 0.1f);
        std::fill(right.begin(), right.end(), -0.1f);
        std::uint64_t flags = 0;
        filter.process(io, io, 64, &flags, 0);
    }
    done.store(true, std::memory_order_release);
    ui.join();

    // Whatever the interleaving, the last change goes through once idle has run.
    filter.idle();
    for (int block = 0; block < 200; ++block)
    {
        std::uint64_t flags = 0;
        filter.process(io, io, 64, &flags, 0);
        filter.idle();
    }
    EXPECT_GT(switches, 0);
    EXPECT_EQ(filter.appliedResponse(), 5900 % 23);
    EXPECT_EQ(filter.fadeStateNow(), SaturationFilter::Running);
}
