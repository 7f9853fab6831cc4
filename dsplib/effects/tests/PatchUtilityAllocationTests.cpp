// What every utility DSP of a patch promises its host, checked alike on six-channel
// streams (the width the surround ones need): nothing allocated while processing, with
// every parameter at both ends, at odd block sizes, in place and in flagged silence.
#include <gtest/gtest.h>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/utility/ChannelRouter.h"
#include "dsplib/effects/utility/Gain.h"
#include "dsplib/effects/utility/Oscilloscope.h"
#include "dsplib/effects/utility/StereoSurroundPan.h"
#include "dsplib/effects/utility/SurroundDownmix.h"
#include "dsplib/effects/utility/SurroundPan.h"
#include "dsplib/effects/utility/SurroundTester.h"
#include "dsplib/effects/utility/TuningReference.h"

using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

template <class Utility>
class PatchUtilityAllocation : public ::testing::Test
{
};

using Utilities = ::testing::Types<Fenn::Q7M::Gain, Fenn::Q7M::ChannelRouter, Fenn::Q7M::Oscilloscope,
                                   Fenn::Q7M::TuningReference, Fenn::Q7M::StereoSurroundPan, Fenn::Q7M::SurroundPan,
                                   Fenn::Q7M::SurroundDownmix, Fenn::Q7M::SurroundTester>;
TYPED_TEST_SUITE(PatchUtilityAllocation, Utilities);

} // namespace

TYPED_TEST(PatchUtilityAllocation, ProcessNeverAllocatesWhileEveryParameterMoves)
{
    Q7BenchSettings settings;
    settings.numInputs = 6;
    settings.numOutputs = 6;
    Q7EffectBench bench(settings);
    auto& utility = bench.template create<TypeParam>();
    Q7RunOptions odd;
    odd.blockSize = 77;
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    inPlace.flagSilentInput = true;
    for (std::int64_t i = 0; i < utility.getNumParameters(1); ++i)
    {
        utility.setParameter(i, 1.0f);
        EXPECT_EQ(bench.run(noise(2048, 0.5f, static_cast<std::uint32_t>(i + 1)), odd).allocations, 0u) << i;
        utility.setParameter(i, 0.0f);
        EXPECT_EQ(bench.run(noise(2048, 0.5f, 99), inPlace).allocations, 0u) << i;
    }
    EXPECT_EQ(bench.runSilence(44100).allocations, 0u);
    bench.setSampleRate(96000.0f);
    EXPECT_EQ(bench.run(noise(4096, 0.5f, 5)).allocations, 0u);
    EXPECT_EQ(bench.processAllocations(), 0u);
}
