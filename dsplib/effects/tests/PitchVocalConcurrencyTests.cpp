// Hand-overs of the pitch and vocal effects between the audio thread and the others
// (run under ThreadSanitizer too): the grain shifter's reconfiguration by idle, and the
// display values that a display thread reads while the audio thread writes them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/pitch/AutoTune.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dsplib/effects/vocal/TalkBox.h"
#include "dsplib/effects/vocal/VocalHarmonizer.h"

using Fenn::Q7M::kxFourCC;

namespace {

constexpr int block = 64;

/** A stream of blocks of 64 at 44.1 kHz and a stereo sine to run through an effect. */
struct Stream
{
    Stream()
    {
        info.setSampleRate(44100.0f);
        info.blockSize = block;
    }

    /** The next block of a 220 Hz tone in left and right. */
    float** next()
    {
        for (int i = 0; i < block; ++i, ++position)
            left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] =
                0.4f * std::sin(static_cast<float>(position) * 2.0f * 3.14159265f * 220.0f / 44100.0f);
        return channels;
    }

    Fenn::Q7M::kxStreamInfo info;
    std::vector<float> left = std::vector<float>(block);
    std::vector<float> right = std::vector<float>(block);
    float* channels[2] = {left.data(), right.data()};
    std::int64_t position = 0;
};

} // namespace

TEST(PitchVocalConcurrency, IdleReconfiguresTheGrainShifterOnlyWhileProcessLeavesItsBuffersAlone)
{
    Stream stream;
    Fenn::Q7M::PitchShifter shifter(nullptr, nullptr);
    shifter.setStreamInfo(&stream.info);

    std::atomic<bool> stop{false};
    std::thread host([&] {
        while (!stop.load())
            shifter.idle();
    });

    // The audio thread changes the mode now and then, through every menu item.
    bool finite = true;
    for (int i = 0; i < 4000; ++i)
    {
        if (i % 150 == 0)
            shifter.setParameter(Fenn::Q7M::PitchShifter::Mode, static_cast<float>((i / 150) % 5) / 4.0f);
        float** channels = stream.next();
        std::uint64_t flags = 0;
        shifter.process(channels, channels, block, &flags, 0);
        finite = finite && std::isfinite(stream.left[block - 1]) && std::isfinite(stream.right[0]);
    }
    stop.store(true);
    host.join();
    // The last change completes with the host's idle calls made here, one per block.
    auto settled = [&] {
        return shifter.stage() == Fenn::Q7M::PitchShifter::Running && shifter.appliedMode() == shifter.requestedMode();
    };
    for (int i = 0; i < 200 && !settled(); ++i)
    {
        float** channels = stream.next();
        std::uint64_t flags = 0;
        shifter.process(channels, channels, block, &flags, 0);
        shifter.idle();
    }

    EXPECT_TRUE(finite);
    EXPECT_EQ(shifter.stage(), Fenn::Q7M::PitchShifter::Running);
    EXPECT_EQ(shifter.appliedMode(), shifter.requestedMode());
}

TEST(PitchVocalConcurrency, DisplaysReadTheDisplayValuesWhileTheAudioThreadWritesThem)
{
    Stream stream;
    Fenn::Q7M::AutoTune tune(nullptr, nullptr);
    Fenn::Q7M::VocalHarmonizer harmonizer(nullptr, nullptr);
    Fenn::Q7M::TalkBox talkBox(nullptr, nullptr);
    tune.setStreamInfo(&stream.info);
    harmonizer.setStreamInfo(&stream.info);
    talkBox.setStreamInfo(&stream.info);
    talkBox.setParameter(Fenn::Q7M::TalkBox::LfoDepth, 1.0f);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    bool sane = true;
    std::thread display([&] {
        while (!stop.load())
        {
            std::size_t size = 0;
            const auto* note = static_cast<const char*>(tune.getData(Fenn::Q7M::AutoTune::noteKey, &size));
            sane = sane && size >= 1 && size <= 2 && std::strlen(note) == size;
            const float t = *static_cast<const float*>(tune.getData(Fenn::Q7M::AutoTune::tuneKey, &size));
            sane = sane && t >= -1.0f && t <= 1.0f;
            const auto* chord =
                static_cast<const char*>(harmonizer.getData(Fenn::Q7M::VocalHarmonizer::chordNameKey, &size));
            sane = sane && size == 16 && std::strlen(chord) < 16;
            const float p = *static_cast<const float*>(talkBox.getData(Fenn::Q7M::TalkBox::vowelPositionKey, &size));
            sane = sane && p >= 0.0f && p <= 1.0f;
            reads.fetch_add(1);
        }
    });

    const std::uint8_t notes[3] = {57, 61, 64};
    for (int i = 0; i < 3000 || reads.load() < 100; ++i)
    {
        const std::uint8_t on[20] = {0x90, notes[i % 3], 100};
        const std::uint8_t off[20] = {0x80, notes[(i + 1) % 3], 0};
        harmonizer.midiEvent(i % 2 == 0 ? on : off);
        float** channels = stream.next();
        std::uint64_t flags = 0;
        tune.process(channels, channels, block, &flags, 0);
        channels = stream.next();
        harmonizer.process(channels, channels, block, &flags, 0);
        channels = stream.next();
        talkBox.process(channels, channels, block, &flags, 0);
    }
    stop.store(true);
    display.join();
    EXPECT_TRUE(sane);
    EXPECT_GT(reads.load(), 0);
}
