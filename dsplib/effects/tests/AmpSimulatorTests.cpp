#include "dsplib/effects/drive/AmpSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/registry/LibraryEffects.h"

using Fenn::Q7M::AmpSimulator;
using Fenn::Q7M::Q7Registry;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

float cabinetValue(std::int32_t cabinet)
{
    return static_cast<float>(cabinet) / (AmpSimulator::numCabinets - 1);
}

struct PartRecord
{
    const char* typeName = nullptr;
    Fenn::Q7M::kxDSP* dsp = nullptr;
    std::int32_t kind = -1;
    bool wantsMidi = false;
    bool producesMidi = false;
};

} // namespace

TEST(AmpSimulator, IsMadeByNameAsAnEffectThatAlsoTakesMidi)
{
    Q7Registry registry;
    Fenn::Q7M::registerLibraryEffects(registry);
    EXPECT_EQ(registry.kindOf("AmpSimulator"), Q7Registry::MidiEffect);
    Fenn::Q7M::kxStreamInfo stream;
    PartRecord record;
    ASSERT_TRUE(registry.createDSP(&record, "AmpSimulator", nullptr, &stream));
    std::unique_ptr<Fenn::Q7M::kxDSP> dsp(record.dsp);
    EXPECT_EQ(record.kind, Q7Registry::MidiEffect);
    EXPECT_TRUE(record.wantsMidi);
    EXPECT_FALSE(record.producesMidi);
    EXPECT_EQ(dsp->getNumParameters(0), AmpSimulator::numMainParameters);
    EXPECT_EQ(dsp->getNumParameters(1), AmpSimulator::NumParameters);
}

TEST(AmpSimulator, ACabinetOverwritesAllTwelveHiddenParameters)
{
    // Row 3 ("1x12\"") and row 10 ("Radio") of the voicings, LowF to Trim.
    const struct
    {
        std::int32_t cabinet;
        float voicing[12];
    } rows[] = {
        {3, {0.212f, 0.818f, 0.477f, 0.348f, 0.076f, 0.53f, 0.614f, 0.258f, 0.333f, 0.402f, 0.652f, 0.5f}},
        {10, {0.947f, 0.545f, 0.318f, 0.409f, 0.485f, 0.477f, 0.682f, 0.652f, 0.402f, 0.5f, 0.553f, 0.5f}},
    };
    for (const auto& row : rows)
    {
        Q7EffectBench bench;
        auto& amp = bench.create<AmpSimulator>();
        for (std::int64_t p = AmpSimulator::LowF; p < AmpSimulator::NumParameters; ++p)
            amp.setParameter(p, 0.123f);
        amp.setParameter(AmpSimulator::CabModel, cabinetValue(row.cabinet));
        for (std::int64_t p = AmpSimulator::LowF; p < AmpSimulator::NumParameters; ++p)
            EXPECT_EQ(amp.getParameter(p), row.voicing[p - AmpSimulator::LowF])
                << "cabinet " << row.cabinet << ", " << p;
    }
    Q7EffectBench bench;
    bench.create<AmpSimulator>();
    EXPECT_EQ(bench.displayText("CabModel"), "Brit ") << "the default cabinet";
    EXPECT_EQ(bench.displayText("CabModel", cabinetValue(8)), "1x15\" Bass ");
}

TEST(AmpSimulator, DirectInjectionMakesBothCombDelaysOneSample)
{
    Q7EffectBench bench;
    auto& amp = bench.create<AmpSimulator>();
    amp.setParameter(AmpSimulator::CabModel, cabinetValue(0));
    EXPECT_EQ(amp.combDelayA(), 1);
    EXPECT_EQ(amp.combDelayB(), 1);
    amp.setParameter(AmpSimulator::CabModel, cabinetValue(1));
    EXPECT_GT(amp.combDelayA(), 1) << "the Brit cabinet's first comb is longer";
}

TEST(AmpSimulator, CombDelaysNeverExceedAHundredthOfTheRate)
{
    for (const float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f})
    {
        Q7BenchSettings settings;
        settings.sampleRate = rate;
        Q7EffectBench bench(settings);
        auto& amp = bench.create<AmpSimulator>();
        for (const float comb1 : {0.0f, 0.001f, 0.3f, 1.0f})
            for (const float comb2 : {0.0f, 0.5f, 1.0f})
            {
                amp.setParameter(AmpSimulator::Comb1, comb1);
                amp.setParameter(AmpSimulator::Comb2, comb2);
                EXPECT_LE(amp.combDelayA(), 0.01f * rate) << rate;
                EXPECT_LE(amp.combDelayB(), 0.01f * rate) << rate;
                EXPECT_GE(amp.combDelayB(), 1);
                EXPECT_LT(amp.combDelayA(), amp.combLineFrames())
                    << "a delay of the line's length would read what was just written";
            }
        EXPECT_TRUE(allFinite(bench.run(noise(4096, 0.5f, 61)).output.channel(0))) << rate;
    }
}

TEST(AmpSimulator, MonoSendsTheProcessedLeftInputToBothOutputs)
{
    const auto input = Q7AudioBuffer::fromChannels({sine(8192, 220.0, 44100.0, 0.5f), noise(8192, 0.5f, 62)});
    Q7EffectBench stereoBench;
    auto& stereoAmp = stereoBench.create<AmpSimulator>();
    stereoAmp.setParameter(AmpSimulator::Drive, 0.6f);
    stereoBench.prepare();
    const auto stereoOut = stereoBench.run(input).output;

    Q7EffectBench monoBench;
    auto& monoAmp = monoBench.create<AmpSimulator>();
    monoAmp.setParameter(AmpSimulator::Drive, 0.6f);
    monoAmp.setParameter(AmpSimulator::Stereo, 0.0f);
    monoBench.prepare();
    const auto monoOut = monoBench.run(input).output;

    EXPECT_EQ(maxAbsDifference(monoOut.channel(0), monoOut.channel(1)), 0.0f);
    EXPECT_EQ(maxAbsDifference(monoOut.channel(0), stereoOut.channel(0)), 0.0f) << "the left input, processed";
    EXPECT_GT(maxAbsDifference(stereoOut.channel(0), stereoOut.channel(1)), 0.01f) << "stereo keeps the sides apart";
}

TEST(AmpSimulator, SilenceInGivesSilenceOutFromTheFirstSample)
{
    // The stage feedback states start at their rest values for the bias's starting point
    // (0.1); a higher bias glides in slowly, moving them by a little.
    const struct
    {
        float bias;
        float most;
    } cases[] = {{0.0f, 1e-4f}, {1.0f, 0.01f}};
    for (const auto [bias, most] : cases)
    {
        Q7EffectBench bench;
        auto& amp = bench.create<AmpSimulator>();
        amp.setParameter(AmpSimulator::Drive, 1.0f);
        amp.setParameter(AmpSimulator::SoftClip, 0.5f);
        amp.setParameter(AmpSimulator::Bias, bias);
        bench.prepare();
        const auto first = bench.run(silence(512)).output.channel(0);
        EXPECT_LT(peak(first), most) << "no thump at bias " << bias;
    }
}

TEST(AmpSimulator, DriveAndSoftClipSaturateTheOutput)
{
    const auto level = [](float drive, float softClip, float amplitude) {
        Q7EffectBench bench;
        auto& amp = bench.create<AmpSimulator>();
        amp.setParameter(AmpSimulator::Drive, drive);
        amp.setParameter(AmpSimulator::SoftClip, softClip);
        bench.prepare();
        return rms(slice(bench.run(sine(22050, 220.0, 44100.0, amplitude)).output.channel(0), 11025, 11025));
    };
    // Clean, the amp is linear: 20 dB more in gives 20 dB more out.
    EXPECT_NEAR(decibels(level(0.0f, 0.0f, 0.5f), level(0.0f, 0.0f, 0.05f)), 20.0, 0.5);
    // Driven through the clipping stages it compresses.
    EXPECT_LT(decibels(level(1.0f, 1.0f, 0.5f), level(1.0f, 1.0f, 0.05f)), 10.0);
}
