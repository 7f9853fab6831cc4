// The synth chains' displays, clear requests and idle come from the user-interface thread
// while the audio thread processes (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/multi/SynthMulti.h"
#include "dsplib/effects/multi/SynthMultiV2.h"

namespace {

using Fenn::Q7M::kxFourCC;

/** One chain processing noise on its own thread while this thread reads its displays,
    asks for clears and runs idle; every reading stays a reading. */
template <class Chain>
void displaysAndClearsDuringProcess(std::uint32_t clearKey, std::initializer_list<std::uint32_t> displayKeys)
{
    Fenn::Q7M::kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = 128;
    Chain chain(nullptr, nullptr);
    chain.setStreamInfo(&stream);
    chain.setParameter(chain.indexOf(Fenn::Q7M::SynthMultiChain::Role::FdbkResetOn), 1.0f);
    // A pitch mode change is carried out by idle while process fades around it.
    chain.setParameter(chain.indexOf(Fenn::Q7M::SynthMultiChain::Role::PitchMode), 0.75f);

    std::vector<float> left(128), right(128);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::uint32_t noise = 1;
        while (!stop.load())
        {
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                left[i] = right[i] = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
            }
            float* channels[2] = {left.data(), right.data()};
            std::uint64_t flags = 0;
            chain.process(channels, channels, 128, &flags, 0);
            blocks.fetch_add(1);
        }
    });

    const std::uint8_t allSoundOff[] = {0xB0, 0x78, 0x00};
    while (blocks.load() < 400)
    {
        for (const std::uint32_t key : displayKeys)
        {
            std::size_t size = 0;
            const auto* value = static_cast<const float*>(chain.getData(key, &size));
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(size, sizeof(float));
            EXPECT_GE(*value, 0.0f);
            EXPECT_LE(*value, 4.0f);
        }
        EXPECT_TRUE(chain.setData(clearKey, nullptr, 0));
        EXPECT_TRUE(chain.midiEvent(allSoundOff));
        chain.idle();
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
}

TEST(SynthMultiConcurrency, DisplaysClearsAndIdleFromAnotherThreadDuringProcess)
{
    displaysAndClearsDuringProcess<Fenn::Q7M::SynthMulti>(
        Fenn::Q7M::SynthMulti::clearKey,
        {kxFourCC("envF"), kxFourCC("imtl"), kxFourCC("imtr"), kxFourCC("omtl"), kxFourCC("omtr"), kxFourCC("trig")});
    displaysAndClearsDuringProcess<Fenn::Q7M::SynthMultiV2>(
        Fenn::Q7M::SynthMultiV2::clearKey,
        {kxFourCC("omtl"), kxFourCC("omtr"), kxFourCC("trig"), Fenn::Q7M::SynthMultiV2::triggerKey});
}

} // namespace
