// The drive, degradation and composite effects at work (the conformance suite runs them
// at their defaults, where most of them pass the input untouched).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/composite/TimbraMKII.h"
#include "dsplib/effects/drive/AmpSimulator.h"
#include "dsplib/effects/drive/Decimator.h"
#include "dsplib/effects/drive/DigitalDistortion.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/drive/Vinyl.h"
#include "dsplib/effects/drive/VinylNoise.h"
#include "dspblocks/random/RandomSources.h"

using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

struct Working
{
    const char* name;
    std::function<void(Q7EffectBench&)> create; ///< makes the effect and sets it to work
};

template <class Effect>
std::function<void(Q7EffectBench&)> with(std::vector<std::pair<const char*, float>> settings)
{
    return [settings](Q7EffectBench& bench) {
        bench.create<Effect>();
        for (const auto& [name, value] : settings)
            bench.setParameter(name, value);
        bench.prepare();
    };
}

const std::vector<Working>& workingEffects()
{
    static const std::vector<Working> effects = {
        {"AmpSimulator", with<Fenn::Q7M::AmpSimulator>({{"Drive", 0.8f}, {"SoftClip", 0.6f}, {"Bias", 0.4f}})},
        {"Decimator anti-aliased",
         with<Fenn::Q7M::Decimator>(
             {{"BitDepth", 0.3f}, {"SampleRate", 0.4f}, {"AntiAlias", 1.0f}, {"LfoDepth", 0.8f}, {"Clip", 0.3f}})},
        {"Decimator plain",
         with<Fenn::Q7M::Decimator>({{"BitDepth", 0.3f}, {"SampleRate", 0.4f}, {"Noise", 0.5f}, {"EnvDepth", 0.8f}})},
        {"DigitalDistortion",
         with<Fenn::Q7M::DigitalDistortion>({{"DigitalDepth", 1.0f}, {"DigitalVary", 0.5f}, {"DigitalRate", 0.6f}})},
        {"ProfiledDistortion Amp Classic",
         with<Fenn::Q7M::ProfiledDistortion>({{"DistMasterDrive", 0.8f}, {"DistVary", 0.5f}})},
        {"ProfiledDistortion Diodes",
         with<Fenn::Q7M::ProfiledDistortion>({{"DistMasterDrive", 0.8f}, {"DistModel", 0.75f}})},
        {"ProfiledEQ", with<Fenn::Q7M::ProfiledEQ>({{"EQDepth", 0.9f}, {"EQVary", 0.5f}, {"EQProfile", 0.3f}})},
        {"Vinyl", with<Fenn::Q7M::Vinyl>({{"Drive", 0.6f}, {"Noise", 0.8f}})},
        {"VinylNoise", with<Fenn::Q7M::VinylNoise>({{"NoiseDepth", 1.0f}, {"NoiseVary", 0.5f}})},
        // Parts that draw from the thread's generator take their draws in turns of a block,
        // so that two of them together depend on the block size: one runs here.
        {"TimbraMKII", with<Fenn::Q7M::TimbraMKII>({{"DistOn", 1.0f},
                                                    {"DistMasterDrive", 0.6f},
                                                    {"GlobalHP", 0.3f},
                                                    {"GloablLP", 0.7f},
                                                    {"GlobalWidth", 0.7f}})},
    };
    return effects;
}

} // namespace

// Everything that moves per sample (control intervals, random draws, holds, glitches)
// must not depend on where the host cuts its blocks.
TEST(DriveFamily, AWorkingEffectSoundsTheSameInBlocksOfAnySize)
{
    Q7BenchSettings settings;
    settings.blockSize = 4096;
    const auto warmUp = noise(3 * 44100, 0.5f, 91);
    const auto input = noise(22050, 0.5f, 92);
    for (const auto& effect : workingEffects())
    {
        std::vector<float> reference;
        for (const std::int32_t block : {4096, 7, 441})
        {
            Fenn::Q7M::seedThreadRandom(11u);
            Q7EffectBench bench(settings);
            effect.create(bench);
            // The same warm-up in blocks of one size: per-block ramps end alike.
            bench.run(warmUp);
            Q7RunOptions options;
            options.blockSize = block;
            const auto result = bench.run(input, options);
            EXPECT_EQ(result.allocations, 0u) << effect.name;
            auto output = result.output.channel(0);
            output.insert(output.end(), result.output.channel(1).begin(), result.output.channel(1).end());
            ASSERT_TRUE(allFinite(output)) << effect.name << ", blocks of " << block;
            if (reference.empty())
                reference = output;
            else
                EXPECT_LT(maxAbsDifference(output, reference), 1e-4f) << effect.name << ", blocks of " << block;
        }
        EXPECT_GT(maxAbsDifference(reference,
                                   [&] {
                                       auto both = input;
                                       both.insert(both.end(), input.begin(), input.end());
                                       return both;
                                   }()),
                  1e-3f)
            << effect.name << " is at work";
    }
}
