/*
 * Checks a composite effect that chains six parts (vibrato, two distortions, vinyl noise, volume
 * modulation and a profiled EQ) behind one flat list of 64 parameters. An index or name given to
 * the composite is routed to its own values or to one part, and a change is reported back under
 * the composite's index. One intensity parameter also writes a hidden depth offset in each part.
 * Switching a part starts a crossfade, and a part that has faded out is reset. The tests therefore
 * look at both levels: the composite's values and output, and the state inside the parts.
 */
#include "dsplib/effects/composite/TimbraMKII.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EventLog.h"
#include "NoiseTestSignals.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/drive/DigitalDistortion.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/drive/VinylNoise.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dsplib/effects/modulation/VolumeMods.h"

using Fenn::Q7M::TimbraMKII;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

/** Every stored value of the composite and its parts, hidden ones too. */
std::vector<float> everyValue(TimbraMKII& timbra)
{
    std::vector<float> all;
    // The composite's values come first, then the parts in a fixed order. Two snapshots can
    // therefore be compared position by position. Argument 1 makes each part count its hidden
    // parameters too, so a write that strays into one of them is seen.
    for (std::int64_t i = 0; i < TimbraMKII::NumOwnParameters; ++i)
        all.push_back(timbra.getParameter(i));
    for (Fenn::Q7M::kxDSP* part :
         {static_cast<Fenn::Q7M::kxDSP*>(&timbra.doubleVibrato()),
          static_cast<Fenn::Q7M::kxDSP*>(&timbra.profiledDistortion()),
          static_cast<Fenn::Q7M::kxDSP*>(&timbra.digitalDistortion()),
          static_cast<Fenn::Q7M::kxDSP*>(&timbra.vinylNoise()), static_cast<Fenn::Q7M::kxDSP*>(&timbra.volumeMods()),
          static_cast<Fenn::Q7M::kxDSP*>(&timbra.profiledEQ())})
        for (std::int64_t i = 0; i < part->getNumParameters(1); ++i)
            all.push_back(part->getParameter(i));
    return all;
}

void switchEveryPart(TimbraMKII& timbra, float on)
{
    // Relies on the part switches being consecutive parameters, from VibOn to EQOn.
    for (std::int64_t i = TimbraMKII::VibOn; i <= TimbraMKII::EQOn; ++i)
        timbra.setParameter(i, on);
}

} // namespace

TEST(TimbraMKII, AtItsDefaultsTheOutputIsTheInputTimesTheDefaultGain)
{
    Q7EffectBench bench;
    bench.create<TimbraMKII>();
    const auto input = noise(8192, 0.5f, 81);
    const auto output = bench.run(input).output;
    // The default gain is 2 · 0.707 · 0.707 = 0.9997, not exactly 1. With a tolerance of 1e-6,
    // comparing against the bare input would fail.
    std::vector<float> expected(input);
    for (auto& v : expected)
        v *= 2.0f * 0.707f * 0.707f;
    EXPECT_LT(maxAbsDifference(output.channel(0), expected), 1e-6f);
    EXPECT_LT(maxAbsDifference(output.channel(1), expected), 1e-6f);
    EXPECT_EQ(bench.displayText("GlobalHP"), "Off ");
    // The parameter's name is spelled this way in the effect, and the text ends in a space; both
    // have to be matched as they are.
    EXPECT_EQ(bench.displayText("GloablLP"), "Off ");
    EXPECT_EQ(bench.displayText("GloablLP", 0.5f), "2000 Hz");
}

TEST(TimbraMKII, IndicesZeroTo63EachReachExactlyOneParameterAndNoneLies)
{
    Q7EffectBench bench;
    auto& timbra = bench.create<TimbraMKII>();
    EXPECT_EQ(timbra.getNumParameters(0), 64);
    EXPECT_EQ(timbra.getNumParameters(1), 64);
    EXPECT_EQ(timbra.getParameterInfo(64), nullptr);
    EXPECT_EQ(timbra.getParameterInfo(-1), nullptr);

    std::set<std::string> names;
    for (std::int64_t i = 0; i < 64; ++i)
    {
        if (i == TimbraMKII::GlobalDepth)
            continue; // the intensity also drives the parts' hidden depth offsets
        const auto before = everyValue(timbra);
        // Picks the far side of the range, so the new value always differs from the stored one:
        // 0.5 goes to 0.89 and 1 to 0.11. Otherwise a parameter already at the test value would
        // count as unchanged.
        const float value = timbra.getParameter(i) > 0.5f ? 0.11f : 0.89f;
        timbra.setParameter(i, value);
        const auto after = everyValue(timbra);
        int changed = 0;
        for (std::size_t k = 0; k < before.size(); ++k)
            changed += before[k] != after[k];
        // A count of 0 would mean an index that reaches nothing, and 2 or more a write that spills
        // over or is stored twice.
        EXPECT_EQ(changed, 1) << "index " << i;
        EXPECT_EQ(timbra.getParameter(i), value) << i;
        const auto* info = timbra.getParameterInfo(i);
        ASSERT_NE(info, nullptr) << i;
        names.insert(info->name);
        // The way back from name to index must agree too, which also fails if two parameters share
        // a name.
        EXPECT_EQ(timbra.findParameter(info->name, 0), i);
    }
    EXPECT_EQ(names.size(), 63u) << "every name once";

    // The borders of the parts, by name.
    const std::pair<std::int64_t, const char*> borders[] = {
        {10, "GlobalWidth"},  {11, "VibDepth"},     {20, "VibWowFluttBal"}, {21, "DistMasterDrive"},
        {27, "DistSmooth"},   {28, "DigitalDepth"}, {38, "DigitalStereo"},  {39, "NoiseDepth"},
        {51, "NoiseRelease"}, {52, "VolDepth"},     {60, "VolDropOuts"},    {61, "EQDepth"},
        {63, "EQProfile"},    {9, "GloablLP"}};
    // Each part's first and last index is pinned by name, because code outside may address
    // parameters by number: moving a border shifts every later index.
    for (const auto& [index, name] : borders)
        EXPECT_STREQ(timbra.getParameterInfo(index)->name, name) << index;
    // The offsets exist inside the parts but cannot be found from the composite, so only the
    // intensity writes them through it.
    EXPECT_EQ(timbra.findParameter("DistDepthOffset", 0), -1) << "the parts' depth offsets are the intensity's";
}

TEST(TimbraMKII, EveryParameterChangeIsReportedWithTheCompositeIndex)
{
    Q7EffectBench bench;
    auto& timbra = bench.create<TimbraMKII>();
    std::vector<TestSupport::EventLog::Event> events;
    timbra.setListener(new TestSupport::EventLog(events));
    // Two indices of the composite itself and four that belong to parts. Index 23 is the third in
    // the distortion's range, which starts at 21, so an event carrying the part's own number would
    // be caught.
    for (const std::int64_t index : {0, 9, 11, 23, 51, 63})
    {
        events.clear();
        timbra.setParameter(index, 0.25f);
        // Exactly one event: a part's own report must not arrive in addition to the composite's.
        ASSERT_EQ(events.size(), 1u) << index;
        EXPECT_EQ(events[0].kind, Fenn::Q7M::kxEventParameterChanged);
        EXPECT_EQ(events[0].index, index);
        EXPECT_EQ(events[0].value, 0.25f);
    }
}

TEST(TimbraMKII, IntensityZeroTakesEveryPartsDepthToZero)
{
    Q7EffectBench bench;
    auto& timbra = bench.create<TimbraMKII>();
    // All parts are switched on with their depths at full, so the tone can pass unchanged only
    // because the intensity is 0.
    switchEveryPart(timbra, 1.0f);
    for (const char* depth : {"VibDepth", "DistMasterDrive", "DigitalDepth", "NoiseDepth", "VolDepth", "EQDepth"})
        bench.setParameter(depth, 1.0f);
    bench.setParameter("EQProfile", 18.0f / 31.0f);
    timbra.setParameter(TimbraMKII::GlobalDepth, 0.0f);
    bench.prepare();

    EXPECT_EQ(timbra.doubleVibrato().getParameter(Fenn::Q7M::DoubleVibrato::VibDepthOffset), 0.0f);
    EXPECT_EQ(timbra.profiledDistortion().getParameter(Fenn::Q7M::ProfiledDistortion::DistDepthOffset), 0.0f);
    EXPECT_EQ(timbra.digitalDistortion().getParameter(Fenn::Q7M::DigitalDistortion::DigitalDepthOffset), 0.0f);
    EXPECT_EQ(timbra.vinylNoise().getParameter(Fenn::Q7M::VinylNoise::NoiseDepthOffset), 0.0f);
    EXPECT_EQ(timbra.volumeMods().getParameter(Fenn::Q7M::VolumeMods::VolDepthOffset), 0.0f);
    EXPECT_EQ(timbra.profiledEQ().getParameter(Fenn::Q7M::ProfiledEQ::EQDepthOffset), 0.0f);

    // Every part at depth 0: a low tone passes as it came (times the default gain).
    const auto input = sine(44100, 300.0, 44100.0, 0.5f);
    const auto output = bench.run(input).output.channel(0);
    EXPECT_NEAR(toneAmplitude(slice(output, 22050, 22050), 300.0, 44100.0), 0.5 * 0.9997, 0.005);

    // Raising the intensity again must restore the offset without the depths being set anew. The
    // drop of the tone to under half also shows that the parts were really in the path during the
    // first run.
    timbra.setParameter(TimbraMKII::GlobalDepth, 1.0f);
    EXPECT_EQ(timbra.profiledEQ().getParameter(Fenn::Q7M::ProfiledEQ::EQDepthOffset), 1.0f);
    const auto full = bench.run(input).output.channel(0);
    EXPECT_LT(toneAmplitude(slice(full, 22050, 22050), 300.0, 44100.0), 0.25)
        << "the phone handset profile cuts 300 Hz";
}

TEST(TimbraMKII, SwitchingAPartCrossfadesOverTwentyMilliseconds)
{
    Q7EffectBench bench;
    auto& timbra = bench.create<TimbraMKII>();
    bench.setParameter("DistMasterDrive", 1.0f);
    // Gets the stream running first, so the switch below happens in the middle of audio.
    bench.run(noise(4410, 0.5f, 82));
    timbra.setParameter(TimbraMKII::DistOn, 1.0f);
    Q7RunOptions single;
    // Blocks of one sample let the fade be stopped at an exact place, whatever step it takes per
    // block.
    single.blockSize = 1;
    bench.run(noise(441, 0.5f, 83), single);
    // 441 samples are 10 ms at 44.1 kHz, half of the 882-sample fade, so the level is about
    // halfway.
    EXPECT_NEAR(timbra.slot(TimbraMKII::DistortionSlot).level, 0.5f, 0.01f);
    EXPECT_TRUE(timbra.slot(TimbraMKII::DistortionSlot).isSwitching());
    // With these 442 the total is 883, one sample past the end of the fade.
    bench.run(noise(442, 0.5f, 84), single);
    EXPECT_FALSE(timbra.slot(TimbraMKII::DistortionSlot).isSwitching()) << "on after 882 samples";
}

TEST(TimbraMKII, APartSwitchedOffAndOnAgainStartsCleared)
{
    Q7EffectBench bench;
    auto& timbra = bench.create<TimbraMKII>();
    timbra.setParameter(TimbraMKII::NoiseOn, 1.0f);
    bench.setParameter("NoiseDepth", 1.0f);
    bench.setParameter("NoiseRelease", 1.0f); // "Inf": only a reset ends the noise
    bench.prepare();
    bench.run(silence(4 * 44100));
    bench.run(TestSupport::NoiseSignals::clicks(22050, 0.5f));
    // The precondition of the whole test: with an endless release the noise is held at full level,
    // so a later 0 can come only from the reset.
    ASSERT_EQ(timbra.vinylNoise().triggerLevel(), 1.0f);

    timbra.setParameter(TimbraMKII::NoiseOn, 0.0f);
    // 1024 samples outlast the 882 of the fade, and the reset comes only once the part has faded
    // out.
    bench.run(silence(1024));
    EXPECT_EQ(timbra.vinylNoise().triggerLevel(), 0.0f) << "faded out and reset";
    EXPECT_EQ(timbra.vinylNoise().getSampleRate(), 44100.0f) << "re-prepared from the kept stream";
    // The part must still point to the bench's own stream object; a reset that dropped it would
    // leave the part without its sample rate.
    EXPECT_EQ(timbra.vinylNoise().getStreamInfo(), &bench.stream());

    timbra.setParameter(TimbraMKII::NoiseOn, 1.0f);
    const auto after = bench.run(silence(22050)).output.channel(0);
    EXPECT_LT(peak(after), 1e-6f) << "no noise left over from before";
}

TEST(TimbraMKII, DepthAndModelChangesHoldTheNoiseTriggerBack)
{
    const struct
    {
        std::int64_t index;
        float multiplier;
        const char* why;
    } cases[] = {
        {TimbraMKII::GlobalDepth, 20.0f, "the intensity"},
        {21, 20.0f, "the distortion's depth"},
        {23, 50.0f, "the distortion's model"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& timbra = bench.create<TimbraMKII>();
        timbra.setParameter(TimbraMKII::NoiseOn, 1.0f);
        bench.prepare();
        // Six seconds of silence let the multiplier settle to 1 first, so the jump below can be
        // told from the state after the start.
        bench.run(silence(6 * 44100));
        ASSERT_NEAR(timbra.vinylNoise().thresholdMultiplier(), 1.0f, 0.01f);
        timbra.setParameter(c.index, 0.4f);
        // Read before any more audio runs: the parameter change itself sets the multiplier, and it
        // has had no time to fall back yet.
        EXPECT_EQ(timbra.vinylNoise().thresholdMultiplier(), c.multiplier) << c.why;
    }
}

TEST(TimbraMKII, AMeterReadTwiceWithoutNewAudioHalvesThePeak)
{
    Q7EffectBench bench;
    bench.create<TimbraMKII>();
    bench.run(std::vector<float>(512, 0.5f));
    using Fenn::Q7M::kxFourCC;
    for (const std::uint32_t key : {kxFourCC("imtl"), kxFourCC("imtr"), kxFourCC("omtl"), kxFourCC("omtr")})
    {
        const auto first = bench.readValue<float>(key);
        const auto second = bench.readValue<float>(key);
        ASSERT_TRUE(first && second) << key;
        // The reading is 1 at full scale and drops by 0.01 per dB, so a peak of 0.5 (-6.02 dB)
        // gives 0.9398. The default gain of 0.9997 moves the output meters by far less than the
        // tolerance.
        EXPECT_NEAR(*first, 20.0f * std::log10(0.5f) * 0.01f + 1.0f, 0.001f) << key;
        // Reading has a side effect, as each read halves the peak it reports. The four meters
        // decay separately: the last one still starts at the full value after the others were read
        // twice.
        EXPECT_NEAR(*first - *second, 0.0602f, 0.0005f) << key << ": 6 dB less";
    }
    EXPECT_FALSE(bench.readValue<float>(Fenn::Q7M::kxFourCC("rmet")).has_value());
}

TEST(TimbraMKII, PartsSwitchingAtAnyOffsetStayInsideTheScratchPair)
{
    // The bench passes whole buffers with the offset of each block: far past one block.
    Q7EffectBench bench;
    auto& timbra = bench.create<TimbraMKII>();
    bench.setParameter("DigitalDepth", 1.0f);
    const auto input = noise(20 * 512, 0.5f, 85);
    timbra.setParameter(TimbraMKII::DigitalOn, 1.0f);
    // The first run holds the fade in and the second the fade out, so both directions are covered.
    auto first = bench.run(input);
    timbra.setParameter(TimbraMKII::DigitalOn, 0.0f);
    auto second = bench.run(input);
    EXPECT_TRUE(allFinite(first.output.channel(0)));
    EXPECT_TRUE(allFinite(second.output.channel(1)));
    // Processing must not allocate memory, not even while a part is being switched.
    EXPECT_EQ(first.allocations + second.allocations, 0u);
}
