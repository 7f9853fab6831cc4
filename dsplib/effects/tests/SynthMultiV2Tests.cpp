// The second synth multi-effect chain: what it does differently from the first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "EventLog.h"
#include "ParameterTexts.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/eq/FourBandEQ.h"
#include "dsplib/effects/multi/SynthMultiV2.h"

namespace {

using Fenn::Q7M::FourBandEQ;
using Fenn::Q7M::SynthMultiV2;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

using TestSupport::rate;

TEST(SynthMultiV2, StartsWithPitchDelayReverbEnvelopeWetEQAndCompressorOff)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMultiV2>();
    for (const auto off : {SynthMultiV2::PitchOn, SynthMultiV2::DelOn, SynthMultiV2::RevOn, SynthMultiV2::EnvFdbkOn,
                           SynthMultiV2::WetEQOn, SynthMultiV2::CompOn})
        EXPECT_EQ(chain.getParameter(off), 0.0f) << off;
    EXPECT_EQ(chain.getParameter(SynthMultiV2::CompDepth), 0.5f);
    EXPECT_EQ(chain.getParameter(SynthMultiV2::OTT01), 0.0f);
    EXPECT_EQ(chain.getParameter(SynthMultiV2::OTT02), 1.0f);
    // The range includes both ends: eight values, from OTT03 to OTT10, rest at the middle, while
    // the first two differ at 0 and 1.
    for (std::int64_t i = SynthMultiV2::OTT03; i <= SynthMultiV2::OTT10; ++i)
        EXPECT_EQ(chain.getParameter(i), 0.5f) << i;
    // Argument 1 counts the hidden parameters too, so 96 against 88 means eight of them are
    // hidden.
    EXPECT_EQ(chain.getNumParameters(0), 88);
    EXPECT_EQ(chain.getNumParameters(1), 96);
    EXPECT_STREQ(chain.getParameterInfo(SynthMultiV2::FdbkSetup)->label, "FdbkSetup");
}

TEST(SynthMultiV2, AFreshChainPassesItsInputAtAboutUnityGain)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMultiV2>();
    EXPECT_EQ(chain.dryTarget(), 1.0f);
    EXPECT_EQ(chain.wetTarget(), 0.0f);
    // A quiet tone stays clear of the wet compressor's knee; the output gain 0.707 is
    // applied to the sum of both sides: 0.707² · 2.
    const auto in = sine(44100, 1000.0, rate, 0.1f);
    // The ratio is taken over the second half second alone, so whatever settles at the start of
    // the stream stays out of it. The expected value is 0.707 · 0.707 · 2 = 0.9997, and the
    // tolerance of 0.005 is about 0.04 dB.
    const auto out = bench.run(in).output;
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(rms(slice(out.channel(c), 22050, 22050)) / rms(slice(in, 22050, 22050)), 0.707f * 0.707f * 2.0f,
                    0.005f)
            << "channel " << c;
}

TEST(SynthMultiV2, TheUserMakeUpMultipliesTheAutomaticOneOnlyWhileTheCompressorIsOn)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMultiV2>();
    chain.setParameter(SynthMultiV2::CompMakeUp, 1.0f); // +15 dB
    EXPECT_EQ(chain.makeUpTarget(), 1.0f) << "the compressor is off";

    // The stored make-up of +15 dB was ignored while the compressor was off; switching it on must
    // bring it in without the parameter being set again.
    chain.setParameter(SynthMultiV2::CompOn, 1.0f);
    const float withUser = chain.makeUpTarget();
    chain.setParameter(SynthMultiV2::CompMakeUp, 0.5f); // 0 dB
    const float automatic = chain.makeUpTarget();
    EXPECT_GT(automatic, 1.0f) << "depth 0.5 asks for an automatic make-up";
    // Both targets hold the same automatic factor, since only the user's make-up moved between the
    // two readings. Dividing cancels it and leaves the user's 15 dB, a factor of 10^0.75 = 5.62,
    // whatever the automatic one is.
    EXPECT_NEAR(withUser / automatic, std::pow(10.0f, 15.0f / 20.0f), 1e-3f);
}

struct KeyCase
{
    const char* reason;
    std::uint32_t key;
    // True when a read with this key gives a value, whatever that value is; what stands behind the
    // key is checked apart from the table.
    bool answered;
};

TEST(SynthMultiV2, AnswersOnlyItsOwnDataKeys)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMultiV2>();
    chain.setParameter(SynthMultiV2::FdbkResetOn, 1.0f);
    // The keys are read after loud noise has run, so the envelope is well above 0 by then. At an
    // envelope of 0, the comparison under the left meter's key could pass with any reading that
    // happened to be 0.
    bench.run(noise(8192, 0.9f, 2));

    const KeyCase cases[] = {
        {"no input meter", Fenn::Q7M::kxFourCC("imtl"), false},
        {"no right input meter", Fenn::Q7M::kxFourCC("imtr"), false},
        {"the envelope has moved", Fenn::Q7M::kxFourCC("envF"), false},
        {"the envelope under the left output meter's key", Fenn::Q7M::kxFourCC("omtl"), true},
        {"the trigger under the right output meter's key", Fenn::Q7M::kxFourCC("omtr"), true},
        {"the trigger", Fenn::Q7M::kxFourCC("trig"), true},
        {"the trigger by number", SynthMultiV2::triggerKey, true},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(bench.readValue<float>(c.key).has_value(), c.answered);
    }
    EXPECT_EQ(*bench.readValue<float>(Fenn::Q7M::kxFourCC("omtl")), chain.envelope()) << "not a level";
    EXPECT_GT(chain.envelope(), 0.1f);
    // The clear command carries no payload: a null pointer with size 0 must be accepted, and the
    // return value tells a known key from an unknown one.
    EXPECT_TRUE(chain.setData(SynthMultiV2::clearKey, nullptr, 0));
    EXPECT_FALSE(chain.setData(81, nullptr, 0)) << "the first version's key";
}

TEST(SynthMultiV2, PlaceholdersChangeNothingButTheirStoredValuesAndEvents)
{
    const auto input = noise(22050, 0.5f, 4);
    // Declared outside the loop because the events are read after the bench and chain of the
    // second pass are gone.
    std::vector<TestSupport::EventLog::Event> events;
    std::vector<float> outputs[2];
    for (const bool moved : {false, true})
    {
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMultiV2>();
        // Delay and reverb run in both passes, so a placeholder that reached either of them would
        // show in the output. They are switched on before the listener is attached, which keeps
        // their own events out of the log.
        chain.setParameter(SynthMultiV2::DelOn, 1.0f);
        chain.setParameter(SynthMultiV2::RevOn, 1.0f);
        if (moved)
        {
            chain.setListener(new TestSupport::EventLog(events));
            for (std::int64_t i = SynthMultiV2::OTT01; i <= SynthMultiV2::OTT10; ++i)
                chain.setParameter(i, 0.77f);
        }
        outputs[moved ? 1 : 0] = bench.run(input).output.channel(0);
    }
    // The tolerance is 0: both passes get the same input and must agree sample for sample, though
    // the second moved all ten placeholders away from 0, 1 and 0.5.
    EXPECT_EQ(maxAbsDifference(outputs[0], outputs[1]), 0.0f);
    // This has to stop the test on failure, because the loop below takes the k-th event to be the
    // k-th placeholder.
    ASSERT_EQ(events.size(), 10u);
    for (std::size_t k = 0; k < events.size(); ++k)
    {
        EXPECT_EQ(events[k].kind, Fenn::Q7M::kxEventParameterChanged);
        EXPECT_EQ(events[k].index, SynthMultiV2::OTT01 + static_cast<std::int64_t>(k));
    }
}

TEST(SynthMultiV2, TheManualEQRowsShowTheirTypesOnlyInManualMode)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMultiV2>();
    for (std::int64_t i = 0; i < SynthMultiV2::NumParameters; ++i)
    {
        // The EQ rows are tested as one range, which relies on the parameters from EQLowGain to
        // EQHighCut being consecutive. A row added between them counts as dynamic here.
        const bool dynamic = i == SynthMultiV2::Mod1Rate || i == SynthMultiV2::Mod1Drift ||
                             i == SynthMultiV2::Mod1Stereo || i == SynthMultiV2::Mod2Fdbk || i == SynthMultiV2::Time ||
                             i == SynthMultiV2::Time2 || (i >= SynthMultiV2::EQLowGain && i <= SynthMultiV2::EQHighCut);
        EXPECT_EQ(chain.hasDynamicDescriptor(i), dynamic) << i;
    }
    EXPECT_EQ(TestSupport::shownText(chain, SynthMultiV2::EQHiMidQ, 0.5f), "0.95");
    EXPECT_EQ(TestSupport::shownText(chain, SynthMultiV2::EQLowCut, 0.0f), "10.0 Hz");
    // Step 3 on a scale of 0 to 31 leaves the manual mode, which the fresh chain was in. The
    // stored row values are not touched; only their text turns into a dash.
    chain.setParameter(SynthMultiV2::EQMode, 3.0f / 31.0f);
    EXPECT_EQ(TestSupport::shownText(chain, SynthMultiV2::EQHiMidQ, 0.5f), "-");
    EXPECT_EQ(TestSupport::shownText(chain, SynthMultiV2::EQHighCut, 0.5f), "-");
}

struct EQCase
{
    const char* reason;
    // The row that is set on the chain; `part` below is where its value has to arrive in the inner
    // EQ.
    SynthMultiV2::Parameter parameter;
    float value;
    FourBandEQ::Parameter part;
    float expected;
};

TEST(SynthMultiV2, TheFourBandEQTakesTheManualRowsWithGainsScaledByTheDepth)
{
    const EQCase cases[] = {
        {"a gain halfway back to flat", SynthMultiV2::EQHiMidGain, 0.8f, FourBandEQ::HiMidGain, 0.65f},
        {"a cut too", SynthMultiV2::EQLowGain, 0.0f, FourBandEQ::LowGain, 0.25f},
        {"frequencies pass unscaled", SynthMultiV2::EQHiMidFreq, 0.3f, FourBandEQ::HiMidFreq, 0.3f},
        {"the high-mid Q", SynthMultiV2::EQHiMidQ, 0.9f, FourBandEQ::HiMidQ, 0.9f},
        {"the low cut", SynthMultiV2::EQLowCut, 0.4f, FourBandEQ::LowCut, 0.4f},
        {"the high cut", SynthMultiV2::EQHighCut, 0.6f, FourBandEQ::HighCut, 0.6f},
    };
    for (const EQCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMultiV2>();
        // Gains are scaled around their flat middle of 0.5. At depth 0.5 a row at 0.8 arrives as
        // 0.5 + 0.3 · 0.5 = 0.65, and one at 0 as 0.5 - 0.5 · 0.5 = 0.25. Frequencies, Q and cuts
        // must ignore the depth.
        chain.setParameter(SynthMultiV2::EQDepth, 0.5f);
        chain.setParameter(c.parameter, c.value);
        EXPECT_FLOAT_EQ(chain.manualEQPart().getParameter(c.part), c.expected);
    }
}

TEST(SynthMultiV2, FeedbackSetupWritesTheLastEightParameters)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMultiV2>();
    chain.setParameter(SynthMultiV2::FdbkSetup, 20.0f / 23.0f); // "Dist High"
    // In parameter order from FdbkHP on; the loop reaches them by adding j, so these eight
    // parameters must stay consecutive and in this order.
    const float expected[] = {0.35f, 0.9f, 0.8f, 0.7f, 0.8f, 0.5f, 0.6f, 0.88f};
    for (int j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ(chain.getParameter(SynthMultiV2::FdbkHP + j), expected[j]) << j;
    EXPECT_EQ(chain.getParameter(SynthMultiV2::OTT03), 0.5f) << "the placeholders before them stay";
}

} // namespace
