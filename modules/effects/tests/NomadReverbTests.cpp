/*
 * Checks the reverb at two levels: its core, lines and filters driven directly, and the whole
 * module driven through parameters and rendered blocks. The core tests compare line lengths and
 * filter responses with values worked out from decay time, and hold the block form to the frame
 * form's exact output. The module tests render 64-sample blocks in place, so a buffer's content
 * before a render is the input and after it the output. Cores are built at 44100 Hz, and the
 * expected sample counts and frequencies rest on that rate.
 */
#include "EffectTestSupport.h"

#include "framework/tuning/TuningScale.h"
#include "modules/effects/reverb/NomadReverbEffect.h"

#include <complex>
#include <functional>

using namespace EffectTests;
using Znt::NomadReverbEffect;

namespace {

using Core = NomadReverbEffect::ReverbCore;
using Biquad = Tamber::Dsp::BiquadFilter<float, float>;

class NomadReverbTest : public EffectsFixture
{
protected:
    // Returns a copy, so lengths taken at one Size can still be compared after the core is set to
    // another. The result is in milliseconds, in line order.
    static std::vector<float> diffuserLengths(const Core& core)
    {
        std::vector<float> lengths;
        for (int i = 0; i < NomadReverbEffect::numLines; ++i)
            lengths.push_back(core.getDiffuserLine(i).getDelayMs());
        return lengths;
    }

    static std::vector<float> tankLengths(const Core& core)
    {
        const auto& lengths = core.getTank().getLengths();
        return {lengths.begin(), lengths.end()};
    }

    // |H| of a section at hz for a rate.
    static double magnitude(const Biquad& f, double hz, double rate)
    {
        // This is one sample of delay at hz, as a point on the unit circle. The denominator starts
        // at 1.0 because the section's coefficients are taken as already divided by a0. The sums
        // run in double so that the check adds no float rounding of its own.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * hz / rate);
        const auto num = double(f.getB0()) + double(f.getB1()) * z1 + double(f.getB2()) * z1 * z1;
        const auto den = 1.0 + double(f.getA1()) * z1 + double(f.getA2()) * z1 * z1;
        return std::abs(num / den);
    }

    // A differing count ends only this helper, before the loop could index past the shorter
    // vector; the calling test goes on. The tolerance is a thousandth of a millisecond, well under
    // one sample at 44100 Hz.
    static void expectLengths(const std::vector<float>& actual, const std::vector<float>& expected, const char* why)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-3f) << why << " line " << i;
    }
};

} // namespace

TEST_F(NomadReverbTest, TheLineLengthTablesFollowSizeAndDensity)
{
    Core core(44100.0f);
    expectLengths(diffuserLengths(core),
                  {0, 45, 37.7128487f, 17.3538342f, 31.7287865f, 10.9940109f, 25.0867767f, 6.9649315f},
                  "diffuser at Size 0.5");
    expectLengths(tankLengths(core), {10, 152.5f, 129.424f, 64.9538f, 110.474f, 44.8144f, 89.4415f, 32.0556f},
                  "tank at Density 0.5");
    // Size moves the diffuser's longest line from 10 to 80 ms, so the default 0.5 gives 10 + 70 ×
    // 0.5 = 45 ms.
    core.setSize(0.0f);
    const auto small = diffuserLengths(core);
    EXPECT_EQ(*std::max_element(small.begin(), small.end()), 10.0f);
    core.setSize(1.0f);
    const auto large = diffuserLengths(core);
    EXPECT_EQ(*std::max_element(large.begin(), large.end()), 80.0f);
    EXPECT_EQ(large[0], 0.0f) << "the first diffuser line never delays";
    core.setDensity(0.0f);
    EXPECT_EQ(tankLengths(core)[1], 65.0f);
    EXPECT_EQ(tankLengths(core)[0], 10.0f);
    core.setDensity(1.0f);
    EXPECT_EQ(tankLengths(core)[1], 240.0f);
}

TEST_F(NomadReverbTest, AtOneSecondWithEveryRatioOneEachTankFilterIsAFlatGain)
{
    Core core(44100.0f);
    const auto& tank = core.getTank();
    EXPECT_EQ(tank.getDecayTime(), 1.0f);
    EXPECT_EQ(tank.getHighRatio(), 1.0f);
    for (int i = 0; i < NomadReverbEffect::numLines; ++i)
    {
        const double expected = std::pow(10.0, -0.003 * tank.getLengths()[static_cast<std::size_t>(i)]);
        for (const double hz : {0.0, 100.0, 1000.0, 5000.0, 15000.0, 22000.0})
            EXPECT_NEAR(magnitude(tank.getDecayFilter(i).getFilter(), hz, 44100.0), expected, 1e-5) << i << " " << hz;
    }
    // The exponent is twice that of the line gain, so this sums the squared gains of the eight
    // lines. The input gain depends on that sum and so has to follow any change to lengths or
    // decay time.
    double energy = 0.0;
    for (const float length : tank.getLengths())
        energy += std::pow(10.0, -0.006 * length);
    EXPECT_NEAR(tank.getInputGain(), std::sqrt(8.0 / energy - 1.0), 1e-4);
}

TEST_F(NomadReverbTest, DampingMakesTheHighBandDecayFasterThanTheMid)
{
    Core core(44100.0f);
    core.setDamping(1.0f);
    EXPECT_FLOAT_EQ(core.getTank().getHighRatio(), 0.2f);
    const auto& filter = core.getTank().getDecayFilter(1).getFilter();
    const double low = 20.0 * std::log10(magnitude(filter, 0.0, 44100.0));
    const double high = 20.0 * std::log10(magnitude(filter, 22050.0, 44100.0));
    EXPECT_NEAR(low, -0.06 * 152.5, 0.01) << "the line's loss per pass at 1 s";
    EXPECT_NEAR(high, 5.0 * low, 0.01) << "five times the loss per pass at Nyquist";
    // The control is linear from 0.1 to 10 s, so its lower end still leaves a decay time above
    // zero to divide by.
    core.setDecayTime(0.0f);
    EXPECT_FLOAT_EQ(core.getTank().getDecayTime(), 0.1f);
    core.setDecayTime(1.0f);
    EXPECT_FLOAT_EQ(core.getTank().getDecayTime(), 10.0f);
}

// A delay equal to the prepared maximum needs one slot more than its sample count, because the
// sample just written takes a slot too. 40 ms at 32 kHz is 1280 samples, so the line must hold at
// least 1281; with 1280 the read position would wrap round onto the new sample.
TEST_F(NomadReverbTest, ALineAskedForItsFullLengthDelaysByItInsteadOfNothing)
{
    struct Case
    {
        float rate, maximum;
        const char* why;
    };
    for (const Case c :
         {Case{32000.0f, 40.0f, "the tap bank's 40 ms line at 32 kHz"},
          Case{32000.0f, 80.0f, "the diffuser's longest line at Size 1"}, Case{44100.0f, 250.0f, "the full pre-delay"}})
    {
        NomadReverbEffect::DelayLine line;
        line.prepare(c.rate, c.maximum);
        line.setDelay(c.maximum);
        const auto expected = static_cast<std::int32_t>(c.maximum * c.rate * 0.001f);
        ASSERT_GT(expected, 0);
        EXPECT_EQ(line.getDelaySamples(), expected) << c.why;
        // An impulse goes in at step 0 and the loop stops at the first output that is not zero. A
        // line that wraps reports 0 and one that stays silent reports -1, so either failure shows
        // in the message.
        int heardAt = -1;
        for (int i = 0; i <= expected + 1 && heardAt < 0; ++i)
            if (line.process(i == 0 ? 1.0f : 0.0f) != 0.0f)
                heardAt = i;
        EXPECT_EQ(heardAt, expected) << c.why;
    }
    NomadReverbEffect::DelayLine line;
    line.prepare(44100.0f, 10.0f);
    line.setDelay(0.0f);
    EXPECT_EQ(line.process(0.5f), 0.5f) << "delay 0 answers the sample just written";
    // Far more than the 10 ms prepared: the request is limited to the last slot, getLength() - 1,
    // and not wrapped.
    line.setDelay(1e9f);
    EXPECT_EQ(line.getDelaySamples(), line.getLength() - 1) << "a delay beyond the line is kept within it";
}

// Where its lines allow, the core takes a block a stage at a time (each line a run at once,
// the hadamard spread and the tank's eight sections side by side in vector lanes); its frame
// form is process on one stereo sample. However the blocks are cut, the block form must give
// what the frame form gives frame by frame, to the bit.
TEST_F(NomadReverbTest, BlocksGiveWhatTheCoreGivesFrameByFrame)
{
    struct Case
    {
        const char* why;
        std::function<void(Core&)> set;
    };
    const Case cases[] = {
        {"the defaults", [](Core&) {}},
        {"the smallest room: blocks of the tank's shortest line",
         [](Core& core) {
             // At this setting the tank's 10 ms line is 441 samples long. A 512-sample block
             // outlasts it, so sound written early in the block has to come back within the same
             // block.
             core.setSize(0.0f);
             core.setDensity(0.0f);
             core.setPreDelay(0.0f);
         }},
        {"cuts, damping and a long decay",
         [](Core& core) {
             core.setLowCut(0.4f);
             core.setHighCut(0.3f);
             core.setDamping(0.8f);
             core.setDecayTime(0.9f);
             core.setPreDelay(0.1f);
             core.setMix(0.3f, 0.9f);
         }},
    };
    const std::size_t length = 20000;
    const auto left = uniformNoise(length, 11, 0.5f), right = uniformNoise(length, 12, 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A fresh core is made for every run, since lines and filters carry state; both forms must
        // start from the same empty core and the same settings to be comparable.
        Core frameForm(44100.0f);
        c.set(frameForm);
        std::vector<float> frameLeft = left, frameRight = right;
        for (std::size_t i = 0; i < length; ++i)
            frameForm.process(frameLeft[i], frameRight[i]);

        // The sizes cover single frames, an odd length, and blocks that don't divide the input:
        // 20000 = 2857 × 7 + 1 and 39 × 512 + 32, so a short last block is tried as well.
        for (const std::size_t block : {1, 7, 64, 100, 512})
        {
            SCOPED_TRACE(block);
            Core blockForm(44100.0f);
            c.set(blockForm);
            std::vector<float> blockLeft = left, blockRight = right;
            for (std::size_t start = 0; start < length; start += block)
                blockForm.process(blockLeft.data() + start, blockRight.data() + start,
                                  static_cast<int>(std::min(block, length - start)));
            for (std::size_t i = 0; i < length; ++i)
            {
                // Fatal on purpose: with feedback, one wrong sample spreads into those after it,
                // and only the first index is of use.
                ASSERT_EQ(blockLeft[i], frameLeft[i]) << "left at " << i;
                ASSERT_EQ(blockRight[i], frameRight[i]) << "right at " << i;
            }
        }
    }
}

TEST_F(NomadReverbTest, DryWetZeroPassesTheInputAndResetSilencesTheTail)
{
    auto* module = add<NomadReverbEffect>("@NMDVB");
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->isProcessingLevelSupported(0)) << "one global voice only";
    module->setParameter(NomadReverbEffect::DryWet, 0.0f);
    Stereo io(64);
    fillSine(io, 0, 440.0);
    // Rendering overwrites io, so the input is kept aside for the comparison.
    const Stereo input = io;
    tickAndRender(*module, io);
    EXPECT_EQ(io.left, input.left);
    EXPECT_EQ(io.right, input.right);

    // Fully wet, the output holds no direct sound, so whatever is heard once the input stops comes
    // from the reverb's lines.
    module->setParameter(NomadReverbEffect::DryWet, 1.0f);
    for (int block = 0; block < 400; ++block)
    {
        fillSine(io, block * 64, 440.0);
        tickAndRender(*module, io);
    }
    Stereo silence(64);
    tickAndRender(*module, silence);
    EXPECT_NE(silence.left.back(), 0.0f) << "a tail after the input stops";
    module->resetAllVoices();
    // One silent block would not be enough: sound left in a line surfaces only after that line's
    // delay. These blocks span 3200 samples.
    for (int block = 0; block < 50; ++block)
    {
        Stereo quiet(64);
        tickAndRender(*module, quiet);
        for (std::size_t i = 0; i < 64; ++i)
            ASSERT_EQ(quiet.left[i], 0.0f) << "reset empties every line at once";
    }
}

// Two modules get the same sine and differ only in decay time, 0.1 s against 9.01 s. Over two
// seconds the long one falls by about 13 dB and the short one by more than 1000 dB.
TEST_F(NomadReverbTest, ADecayingTailFallsFasterAtAShorterDecayTime)
{
    std::vector<double> tails;
    for (const float decay : {0.0f, 0.9f})
    {
        auto* module = add<NomadReverbEffect>("@NMDVB");
        module->setParameter(NomadReverbEffect::DecayTime, decay);
        module->setParameter(NomadReverbEffect::DryWet, 1.0f);
        Stereo io(64);
        for (int block = 0; block < 100; ++block)
        {
            fillSine(io, block * 64, 300.0);
            tickAndRender(*module, io);
        }
        double energy = 0.0;
        for (int block = 0; block < 1400; ++block) // two seconds of silence
        {
            // The last output is still in io; without clearing it the reverb would be fed its own
            // tail.
            std::fill(io.left.begin(), io.left.end(), 0.0f);
            std::fill(io.right.begin(), io.right.end(), 0.0f);
            tickAndRender(*module, io);
            // Energy is summed over the final 100 blocks only, so the early tail, loud at both
            // settings, does not hide the difference.
            if (block >= 1300)
                for (const float y : io.left)
                    energy += double(y) * y;
        }
        tails.push_back(energy);
    }
    EXPECT_GT(tails[1], 1e-6) << "9 s of decay time still rings after two seconds";
    EXPECT_LT(tails[0], 1e-9 * tails[1]) << "0.1 s of decay time has long gone";
}

TEST_F(NomadReverbTest, ParametersDisplayTheirTimesAndFrequencies)
{
    auto* module = add<NomadReverbEffect>("@NMDVB");
    const auto& scale = Tamber::TuningScale::defaultScale();
    EXPECT_EQ(module->getNumParameters(), 12);
    // Pre-delay is linear up to 250 ms: 0.5 gives 125 ms and 0.04 gives 10 ms. Decay time at 0.5
    // is 0.1 + 9.9 × 0.5 = 5.05 s.
    EXPECT_EQ(module->getParameterDisplay(NomadReverbEffect::PreDelay, 0.5f), "125 ms");
    EXPECT_EQ(module->getParameterDisplay(NomadReverbEffect::PreDelay, 0.04f), "10.0 ms");
    EXPECT_EQ(module->getParameterDisplay(NomadReverbEffect::DecayTime, 0.5f), "5.05 s");
    EXPECT_EQ(module->getParameterDisplay(NomadReverbEffect::Damping, 0.5f), "50 %");
    // The cut controls map to note numbers and only then to hertz through the tuning scale, so the
    // expected values are given as notes, fractions included.
    EXPECT_FLOAT_EQ(NomadReverbEffect::lowCutFrequency(0.5f), scale.noteToFrequency(32.0f));
    EXPECT_FLOAT_EQ(NomadReverbEffect::highCutFrequency(0.5f), scale.noteToFrequency(95.5f));
    EXPECT_EQ(module->getParameterDisplay(NomadReverbEffect::HiCut, 1.0f),
              Tamber::formatFrequency(scale.noteToFrequency(127.0f)));

    // No parameter has been set here, so the voice's filters show that the defaults reach the core
    // and match what the static functions give for 0.5.
    auto* voice = activeVoice<NomadReverbEffect::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getCore().getLowCut().getType(), Biquad::HighPass);
    EXPECT_FLOAT_EQ(voice->getCore().getLowCut().getFrequency(), scale.noteToFrequency(32.0f));
    EXPECT_FLOAT_EQ(voice->getCore().getHighCut().getFrequency(), scale.noteToFrequency(95.5f));
}
