// The Dattorro plates: the full reverb with octaves and the simplified one, and the
// octave shifter of the full one's shimmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/reverb/DattorroReverb.h"
#include "dsplib/effects/reverb/DattorroReverbSimplified.h"
#include "dsplib/effects/reverb/OctaveShifter.h"
#include "ReverbTailChecks.h"

using Fenn::Q7M::DattorroPlate;
using Fenn::Q7M::DattorroReverb;
using Fenn::Q7M::DattorroReverbSimplified;
using Fenn::Q7M::OctaveShifter;
using TestSupport::benchAt;
using TestSupport::hasSubnormalSample;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::rate;
using TestSupport::windowLevels;
using namespace TestSupport::Q7Signals;

namespace {

/** Both plates alike: the tests that hold for each run over this list. */
template <class Plate>
class DattorroPlates : public ::testing::Test
{
};

using BothPlates = ::testing::Types<DattorroReverb, DattorroReverbSimplified>;
// Each TYPED_TEST below is compiled and run once per plate, with TypeParam as the plate's class.
// The fixture holds nothing, so the tests build their own benches and share no state.
TYPED_TEST_SUITE(DattorroPlates, BothPlates);

/** A bench at rate holding a plate with only its reverb heard. */
template <class Plate>
Plate& wetPlate(Q7EffectBench& bench)
{
    // The reference points into what the bench holds, so it must not be used after the bench is
    // gone. Full mix keeps the dry impulse out of the measured levels, and no pre-delay lets the
    // response begin at once.
    auto& plate = bench.template create<Plate>();
    plate.setParameter(Plate::Mix, 1.0f);
    plate.setParameter(Plate::PreDelay, 0.0f);
    return plate;
}

/** Seconds of the response, from its start, until its 50 ms RMS falls below -40 dB of its loudest. */
double fortyDecibelTime(const std::vector<float>& response, float rate)
{
    const auto levels = windowLevels(response, rate, 0.05f);
    float loudest = 0.0f;
    std::size_t at = 0;
    // The strict comparison keeps the first of equally loud windows.
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > loudest)
        {
            loudest = levels[i];
            at = i;
        }
    // The search starts at the loudest window, so that quiet windows of the build-up are not taken
    // for the end. With a loudest level of 0.2 in window 3 and the first level below 0.002 in
    // window 31, the result is 31 * 0.05 = 1.55 s, counted from the response's start.
    for (std::size_t i = at; i < levels.size(); ++i)
        if (levels[i] < 0.01f * loudest)
            return static_cast<double>(i) * 0.05;
    // A response that does not fall far enough gives its whole length, which is then a lower
    // bound. An all-zero one ends here too, since 0 is not below 0.
    return static_cast<double>(levels.size()) * 0.05;
}

} // namespace

TEST(DattorroReverb, TheFullPlateHasFourteenMainParametersTheSimplifiedElevenAndBothAcceptNoStream)
{
    // The plate pointer does not own: it refers to the two locals below, which must outlive the
    // table.
    struct Case
    {
        std::int64_t main;
        std::int64_t all;
        std::int64_t lastIndex;
        const char* lastLabel;
        Fenn::Q7M::kxDSP* plate;
    };
    // Built as the bridge builds them: no parent's stream, nothing prepared yet.
    DattorroReverb full(nullptr, nullptr);
    DattorroReverbSimplified simplified(nullptr, nullptr);
    const Case cases[] = {
        {14, 14, DattorroReverb::OctaveTone, "Octave Tone", &full},
        {11, 11, DattorroReverbSimplified::LowCut, "Low Cut", &simplified},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.plate->getNumParameters(0), c.main);
        EXPECT_EQ(c.plate->getNumParameters(1), c.all);
        // An ASSERT, since the next line reads through the pointer.
        ASSERT_NE(c.plate->getParameterInfo(c.lastIndex), nullptr);
        EXPECT_EQ(std::string(c.plate->getParameterInfo(c.lastIndex)->label), c.lastLabel);
        // Indices run from 0, so the count itself is the first index past the end and must give
        // null.
        EXPECT_EQ(c.plate->getParameterInfo(c.all), nullptr);
        EXPECT_EQ(c.plate->getStreamInfo(), nullptr);

        // Without a stream it leaves an in-place block as it is.
        Q7AudioBuffer buffer = Q7AudioBuffer::fromSignal(noise(256, 0.5f, 2), 2);
        // The copy is taken before the call, because process gets the same pointers for input and
        // output and would overwrite the only original.
        const Q7AudioBuffer before = buffer;
        std::uint64_t flags = 0;
        c.plate->process(buffer.pointers(), buffer.pointers(), 256, &flags, 0);
        EXPECT_EQ(maxAbsDifference(buffer, before), 0.0f);
        EXPECT_TRUE(c.plate->setStreamInfo(nullptr)) << "an absent stream is accepted before any";
    }
    // Accepting an absent stream must not count as preparing: the loop has already called
    // setStreamInfo(nullptr) on this plate.
    EXPECT_FALSE(full.getPlate().isPrepared());
}

TYPED_TEST(DattorroPlates, TheImpulseResponseRingsLongerAsTheDecayRises)
{
    double previous = 0.0;
    // The decays must stay in rising order, as each time is compared with the one before. The
    // first is compared with 0, so there it is enough that the time is positive.
    for (const float decay : {0.2f, 0.5f, 0.8f})
    {
        Q7EffectBench bench;
        auto& plate = wetPlate<TypeParam>(bench);
        plate.setParameter(TypeParam::Decay, decay);
        const auto response = bench.run(impulse(static_cast<std::int64_t>(rate * 8.0f))).output.channel(0);
        // Checked before measuring: a NaN level fails every comparison in fortyDecibelTime and
        // would be passed over as if it were quiet.
        ASSERT_TRUE(allFinite(response));
        const double time = fortyDecibelTime(response, 44100.0f);
        // Times are multiples of 50 ms, and 8 s is the longest that can be measured. If two decays
        // both rang past that, they would tie and fail here.
        EXPECT_GT(time, previous * 1.3) << "decay " << decay;
        previous = time;
    }
    EXPECT_GT(previous, 1.0) << "a high decay rings for seconds";
}

TYPED_TEST(DattorroPlates, AMonoInputComesOutAsAStereoReverbUnlessTheWidthIsClosed)
{
    struct Case
    {
        float width;
        bool stereo;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, true, "the two sides are tapped from different places of the tank"},
        {0.0f, false, "no width: the mid of the taps on both sides"},
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        auto& plate = wetPlate<TypeParam>(bench);
        plate.setParameter(TypeParam::Width, c.width);
        const auto output = bench.run(impulse(44100)).output;
        const float difference = maxAbsDifference(output.channel(0), output.channel(1));
        // Half a second of the tail, from 0.1 s on, must be audible. Without this a silent plate
        // would pass the closed-width case, since two silent sides are equal.
        EXPECT_GT(rms(slice(output.channel(0), 4410, 22050)), 1e-4f) << c.why;
        if (c.stereo)
        {
            EXPECT_GT(difference, 1e-3f) << c.why;
        }
        else
        {
            // Not exactly zero, to leave room for rounding between the two sides.
            EXPECT_LT(difference, 1e-7f) << c.why;
        }
    }
}

TYPED_TEST(DattorroPlates, SilenceAfterTheTailGivesSilenceFlaggedOrNot)
{
    TestSupport::expectSilenceAfterTheTail<TypeParam>(1e-6f);
}

TYPED_TEST(DattorroPlates, ANewRateScalesTheDelayLengthsAndKeepsTheDecayTime)
{
    struct Case
    {
        float rate;
        std::int32_t leftDelay1;
        std::int32_t rightDelay2;
        std::int32_t diffuser2;
    };
    // The figure's 4453, 3163 and 107 samples at 29761 Hz, rounded at each rate.
    const Case cases[] = {
        {29761.0f, 4453, 3163, 107},
        {44100.0f, 6598, 4687, 159},
        {48000.0f, 7182, 5101, 173},
        {96000.0f, 14364, 10203, 345},
    };
    // 0 stands for "not measured yet". The first row, at the figure's own rate, sets the
    // reference, so the row order matters.
    double reference = 0.0;
    for (const Case& c : cases)
    {
        Q7EffectBench bench(benchAt(c.rate));
        auto& plate = wetPlate<TypeParam>(bench);
        plate.setParameter(TypeParam::Decay, 0.7f);
        EXPECT_EQ(plate.getPlate().lineLength(DattorroPlate::LeftDelay1), c.leftDelay1) << c.rate;
        EXPECT_EQ(plate.getPlate().lineLength(DattorroPlate::RightDelay2), c.rightDelay2) << c.rate;
        EXPECT_EQ(plate.getPlate().lineLength(DattorroPlate::Diffuser2), c.diffuser2) << c.rate;
        // The length follows the rate, so that each case records the same 6 s.
        const auto response = bench.run(impulse(static_cast<std::int64_t>(c.rate * 6.0f))).output.channel(0);
        const double time = fortyDecibelTime(response, c.rate);
        if (reference == 0.0)
            reference = time;
        // The 10 % leaves room for the rounded delay lengths and for the 50 ms steps of the
        // measurement.
        EXPECT_NEAR(time, reference, 0.1 * reference) << c.rate << " Hz rings as long as the reference rate";
    }
}

TYPED_TEST(DattorroPlates, EveryParameterIsReappliedForANewRate)
{
    // Moved at 44.1 kHz, then taken to 96 kHz: it sounds as one set up at 96 kHz.
    struct Setting
    {
        std::int64_t index;
        float value;
    };
    // The PreDelay here replaces the 0 that wetPlate has set. Both plates get the same values in
    // the same order.
    const Setting settings[] = {{TypeParam::Decay, 0.8f},    {TypeParam::Damping, 0.7f}, {TypeParam::Bandwidth, 0.4f},
                                {TypeParam::PreDelay, 0.3f}, {TypeParam::ModRate, 0.2f}, {TypeParam::LowCut, 0.6f}};
    Q7EffectBench moved;
    auto& plate = wetPlate<TypeParam>(moved);
    for (const auto& s : settings)
        plate.setParameter(s.index, s.value);
    // This fills the tank at the old rate, so that anything the rate change fails to clear would
    // show in the comparison.
    moved.run(noise(8192, 0.5f, 3));
    moved.setSampleRate(96000.0f);

    Q7EffectBench fresh(benchAt(96000.0f));
    auto& other = wetPlate<TypeParam>(fresh);
    for (const auto& s : settings)
        other.setParameter(s.index, s.value);
    fresh.prepare(); // the pre-delay set up, not gliding to it

    // Compared on its own so that a pole left at its 44.1 kHz value is named directly, not just
    // seen as a difference in the output.
    EXPECT_FLOAT_EQ(plate.getPlate().dampingPole(), other.getPlate().dampingPole());
    const auto input = noise(48000, 0.5f, 4);
    EXPECT_EQ(maxAbsDifference(moved.run(input).output, fresh.run(input).output), 0.0f)
        << "the tank is cleared and every coefficient is the new rate's";
}

TYPED_TEST(DattorroPlates, AnAbsentStreamClearsTheTankAndKeepsLengthsAndParameters)
{
    Q7EffectBench bench;
    auto& plate = wetPlate<TypeParam>(bench);
    // A high decay makes the noise ring on strongly, so the silence at the end comes from the
    // clearing and not from a tail that had died by itself.
    plate.setParameter(TypeParam::Decay, 0.9f);
    bench.run(noise(8192, 0.5f, 5));
    EXPECT_TRUE(plate.setStreamInfo(nullptr));
    // 6598 is the length for 44.1 kHz from the table of rates above: losing the stream does not
    // take the line back to the figure's 4453.
    EXPECT_EQ(plate.getPlate().lineLength(DattorroPlate::LeftDelay1), 6598);
    EXPECT_FLOAT_EQ(plate.getParameter(TypeParam::Decay), 0.9f);
    // The parameter is scaled by 0.99, so 0.9 gives a gain of 0.891, and even a parameter of 1
    // stays below a gain of 1.
    EXPECT_FLOAT_EQ(plate.getPlate().decayGain(), 0.99f * 0.9f);
    EXPECT_LT(peak(bench.run(silence(4096)).output.channel(0)), 1e-12f) << "nothing of the noise rings on";
}

// The plate's frame form is processFrame. Where nothing feeds its tank it takes blocks
// (processBlock: the output taps read a block at a time); the full reverb's octaves feed the
// tank, so there the input stages take the block (diffuseBlock) and the tank the frames one
// by one (finishFrame). However the blocks are cut, both must give what processFrame gives,
// to the bit: the outputs and each frame's wet mid.
TEST(DattorroReverb, ThePlatesBlockFormsGiveWhatProcessFrameGivesFrameByFrame)
{
    // Each call builds a new plate with the same settings, so the forms compared start from equal
    // state. The parameters come before prepare, so that the plate is set up with them and does
    // not glide to them while it runs.
    const auto configured = [] {
        DattorroPlate plate;
        // The pairs must all deduce to one type for the braced list to work, so each value needs
        // its f suffix.
        for (const auto& [index, value] : {std::pair{DattorroPlate::Mix, 0.6f},
                                           {DattorroPlate::PreDelay, 0.1f},
                                           {DattorroPlate::Decay, 0.8f},
                                           {DattorroPlate::ModRate, 0.4f},
                                           {DattorroPlate::ModDepth, 0.7f},
                                           {DattorroPlate::Width, 0.8f},
                                           {DattorroPlate::LowCut, 0.1f}})
            plate.setParameter(index, value);
        plate.prepare(44100.0f);
        return plate;
    };
    // 12000 frames is longer than the tank's 6598-sample left delay, so sound that has passed
    // through that line is compared too, not just the first pass.
    const std::int64_t length = 12000;
    const auto left = noise(length, 0.5f, 31), right = noise(length, 0.5f, 32);
    for (const bool fed : {false, true})
    {
        SCOPED_TRACE(fed ? "a feed into the tank" : "no feed");
        // The feed depends on the absolute frame number alone. Both forms thus get the same value
        // at a given frame, however the blocks are cut.
        const auto feedOf = [fed](std::int64_t i) {
            return fed ? 0.2f * static_cast<float>(std::sin(0.01 * static_cast<double>(i))) : 0.0f;
        };
        DattorroPlate frameForm = configured();
        // processFrame works in place through references, so it gets copies and the input stays
        // intact for the block runs.
        std::vector<float> frameLeft = left, frameRight = right, frameWet(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < frameLeft.size(); ++i)
            frameForm.processFrame(frameLeft[i], frameRight[i], feedOf(static_cast<std::int64_t>(i)), frameWet[i]);

        // Sizes 5, 63 and 64 put the block edges at different places; 63 and 64 also leave a short
        // last block, of 30 and 32 frames. Size 1 is the frame form's own step.
        for (const std::int64_t block : {1, 5, 63, 64})
        {
            for (const bool split : {false, true})
            {
                // Without a feed both block forms run, with one only the split form: 12 runs in
                // all over the four sizes.
                if (fed && !split)
                    continue; // processBlock takes no feed
                SCOPED_TRACE(std::string(split ? "diffuseBlock and finishFrame" : "processBlock") + " in blocks of " +
                             std::to_string(block));
                DattorroPlate blockForm = configured();
                std::vector<float> blockLeft = left, blockRight = right, blockWet(static_cast<std::size_t>(length));
                for (std::int64_t start = 0; start < length; start += block)
                {
                    const int n = static_cast<int>(std::min(block, length - start));
                    float* l = blockLeft.data() + start;
                    float* r = blockRight.data() + start;
                    float* wet = blockWet.data() + start;
                    if (!split)
                    {
                        blockForm.processBlock(l, r, n, wet);
                        continue;
                    }
                    // Holds one block between the two stages, so maxBlock must be at least 64, the
                    // largest size in the list.
                    float diffused[DattorroPlate::maxBlock];
                    blockForm.diffuseBlock(l, r, n, diffused);
                    // The frames must be finished in order, since each call moves the tank on by
                    // one frame. The feed index adds start, because k begins at 0 again in each
                    // block.
                    for (int k = 0; k < n; ++k)
                        blockForm.finishFrame(l[k], r[k], diffused[k], feedOf(start + k), wet[k]);
                }
                // -1 means that no sample differs. Bits are compared, so even a rounding
                // difference from reordered arithmetic fails.
                EXPECT_EQ(firstBitDifference(blockLeft, frameLeft), -1);
                EXPECT_EQ(firstBitDifference(blockRight, frameRight), -1);
                EXPECT_EQ(firstBitDifference(blockWet, frameWet), -1);
            }
        }
    }
}

// Neither plate is given a parameter, so the test also ties their defaults together: the full
// one's octaves must start at 0, and a shared default changed in just one plate would break the
// equality.
TEST(DattorroReverb, WithBothOctavesAtZeroItSoundsAsTheSimplifiedPlate)
{
    Q7EffectBench fullBench;
    fullBench.create<DattorroReverb>();
    Q7EffectBench simplifiedBench;
    simplifiedBench.create<DattorroReverbSimplified>();
    const auto input = noise(44100, 0.5f, 6);
    EXPECT_EQ(maxAbsDifference(fullBench.run(input).output, simplifiedBench.run(input).output), 0.0f);
}

TEST(DattorroReverb, EachOctaveFeedAddsItsOctaveToTheTail)
{
    struct Case
    {
        DattorroReverb::Octave octave;
        double frequency;
        const char* why;
    };
    const Case cases[] = {
        {DattorroReverb::OctaveUp, 880.0, "the shimmer climbs an octave above the 440 Hz tone"},
        {DattorroReverb::OctaveDown, 220.0, "the sub-octave grows an octave below it"},
    };
    // The tone has no component of its own at 880 or 220 Hz, so a rise there comes from the octave
    // feed.
    const auto tone = sine(22050, 440.0, rate, 0.5f);
    for (const Case& c : cases)
    {
        std::vector<float> tails;
        // The run without the octave comes first: tails[0] is the baseline for tails[1].
        for (const float level : {0.0f, 0.8f})
        {
            Q7EffectBench bench;
            auto& plate = wetPlate<DattorroReverb>(bench);
            plate.setParameter(DattorroReverb::Decay, 0.7f);
            // Undamped and with the octave tone fully up, so that filtering takes as little as
            // possible from the octave being measured.
            plate.setParameter(DattorroReverb::Damping, 0.0f);
            plate.setParameter(DattorroReverb::OctaveTone, 1.0f);
            plate.setParameter(c.octave, level);
            bench.run(tone);
            // Measured over the half second after the tone has stopped, so it is the tank's
            // ringing that counts and not the input passing through.
            const auto tail = bench.run(silence(22050)).output.channel(0);
            tails.push_back(static_cast<float>(toneAmplitude(tail, c.frequency, rate)));
        }
        // 20 dB is a tenfold amplitude, far more than leakage from the 440 Hz tone would vary
        // between the two runs.
        EXPECT_GT(decibels(tails[1], tails[0]), 20.0) << c.why;
    }
}

TEST(DattorroReverb, AtItsLimitsTheOctaveLoopStaysNearThePlatesOwnLevelAndDiesAway)
{
    // Longest decay, no damping, both octaves fully up: against the same plate without octaves.
    std::vector<float> peaks;
    std::vector<float> fallOver19Seconds;
    // Index 0 of both vectors is the plate without octaves, index 1 the one with them; the checks
    // after the loop rely on this order.
    for (const float octaves : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& plate = bench.create<DattorroReverb>();
        for (const std::int64_t p : std::initializer_list<std::int64_t>{
                 DattorroReverb::Mix, DattorroReverb::Decay, DattorroReverb::OctaveTone, DattorroReverb::Bandwidth})
            plate.setParameter(p, 1.0f);
        plate.setParameter(DattorroReverb::Damping, 0.0f);
        plate.setParameter(DattorroReverb::OctaveUp, octaves);
        plate.setParameter(DattorroReverb::OctaveDown, octaves);
        // Five seconds of full-scale noise load the tank before it is left to ring, so the peak
        // covers the build-up as well as the tail.
        const auto loud = bench.run(noise(static_cast<std::int64_t>(rate * 5.0f), 1.0f, 7));
        const auto ringing = bench.run(silence(static_cast<std::int64_t>(rate * 20.0f)));
        // Neither the loud run nor the long tail may allocate memory while processing.
        EXPECT_EQ(loud.allocations + ringing.allocations, 0u);
        const auto& tail = ringing.output.channel(0);
        ASSERT_TRUE(allFinite(loud.output.channel(0)) && allFinite(tail));
        // A tail of 20 s falls to very small values, where subnormal numbers would make processing
        // slow on many processors.
        EXPECT_FALSE(hasSubnormalSample(tail));
        peaks.push_back(std::max(peak(loud.output.channel(0)), peak(tail)));
        // The RMS of the last second, 19 to 20 s, over that of the first. The slice ends exactly
        // at the end of the 20 s run, so shortening that run means moving this window too.
        fallOver19Seconds.push_back(
            rms(slice(tail, static_cast<std::int64_t>(rate * 19.0f), static_cast<std::int64_t>(rate))) /
            rms(slice(tail, 0, static_cast<std::int64_t>(rate))));
    }
    EXPECT_LT(fallOver19Seconds[0], 0.5f) << "the longest plate still dies away";
    // A ratio is compared and not a level, so a louder tail alone does not fail. If the plain
    // plate fell to 0.4, the octaves could leave at most 0.6; a loop gain above 1 would make the
    // tail grow instead.
    EXPECT_LT(fallOver19Seconds[1], 1.5f * fallOver19Seconds[0]) << "the octaves' loop gain stays below 1";
    EXPECT_LT(peaks[1], 2.0f * peaks[0]) << "the octaves' feed shrinks as the tank's gain grows";
}

TEST(OctaveShifter, ATonesOctavesComeOutAtTwiceAndHalfItsFrequencyAtUnityGain)
{
    OctaveShifter shifter;
    shifter.prepare(44100.0f);
    // The window is 50 ms: 0.05 * 44100 = 2205 samples.
    EXPECT_EQ(shifter.window(), 2205);
    const auto tone = sine(44100, 440.0, 44100.0, 0.5f);
    std::vector<float> up(tone.size());
    std::vector<float> down(tone.size());
    // One call per sample writes both octaves through its reference arguments, so one pass over
    // the tone fills the two outputs.
    for (std::size_t i = 0; i < tone.size(); ++i)
        shifter.process(tone[i], up[i], down[i]);
    // The first 4410 samples, two windows, are left out while the shifter fills. The remaining
    // 39690 reach exactly to the end.
    const auto settledUp = slice(up, 4410, 39690);
    const auto settledDown = slice(down, 4410, 39690);
    // 12 dB means that the octave is about four times as strong as what remains of the original
    // tone.
    EXPECT_GT(decibels(toneAmplitude(settledUp, 880.0, 44100.0), toneAmplitude(settledUp, 440.0, 44100.0)), 12.0);
    EXPECT_GT(decibels(toneAmplitude(settledDown, 220.0, 44100.0), toneAmplitude(settledDown, 440.0, 44100.0)), 12.0);
    // The tone's RMS is 0.5 / sqrt(2), about 0.354, so the shifted signal may lie between about
    // 0.23 and 0.48. The wide margin allows for the ripple where the two heads overlap.
    EXPECT_NEAR(rms(settledUp), rms(tone), 0.35f * rms(tone)) << "the two heads' fades sum to about unity";
    EXPECT_NEAR(rms(settledDown), rms(tone), 0.35f * rms(tone));

    shifter.clear();
    // Both start at 1, so the zeros below show that process has written them and that clear left
    // nothing of the tone behind.
    float a = 1.0f;
    float b = 1.0f;
    shifter.process(0.0f, a, b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
}
