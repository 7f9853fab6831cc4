/*
 * Checks two filters that share a base class and a coefficient pair: one puts the pair in a
 * feedback path with a soft clip, the other in a feed-forward path. The fixture's process ticks
 * the control block and renders one block through the global voice, whose delays carry on into the
 * next call unless resetAllVoices comes between. Expected values are computed from a separately
 * filled PolePair, which must get the same frequency and radius as the module. The two-pole is
 * linear only for small signals, so comparisons with transfer functions use tiny inputs.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/TwoPolesLowpassEffect.h"
#include "modules/filters/TwoZeroesHighpassEffect.h"
#include "modules/filters/shared/FixedCutoff.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

using namespace KindTests;
using Znt::PolePair;
using Znt::PoleZeroFilter;
using Znt::TwoPolesLowpassEffect;
using Znt::TwoZeroesHighpassEffect;

namespace {

class PoleZeroFilterTest : public FilterTests::FilterRackFixture
{
protected:
    // One block of samples through a module at its global voice, in place.
    static std::vector<float> process(PoleZeroFilter& module, const std::vector<float>& samples)
    {
        Stereo io(static_cast<int>(samples.size()));
        io.left = samples;
        io.right = samples;
        // The tick must come before the render: it passes parameters set since the last block on
        // to the voice.
        module.controlBlockTick();
        module.renderReplacing(io.channels(), io.channels(), 0, static_cast<int>(samples.size()));
        // Both channels get the same samples but opposite offsets of the order of 1e-24, so they
        // are compared with a tolerance instead of exactly.
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(io.left[i], io.right[i], 1e-20f) << "the channels differ only by their denormal offsets";
        return io.left;
    }
};

} // namespace

TEST_F(PoleZeroFilterTest, BothAreMadeByIdentifierWithAnUnnamedSecondParameter)
{
    struct Case
    {
        const char* id;
        const char* name;
        const char* category;
    };
    for (const Case c : {Case{"@2PLP", "2-Poles LP", "Filters\\LP"}, Case{"@2ZHP", "2-Zeroes HP", "Filters\\HP"}})
    {
        SCOPED_TRACE(c.id);
        auto* module = add<PoleZeroFilter>(c.id);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getPluginName(), c.name);
        EXPECT_EQ(module->getPluginInfo().category, c.category);
        EXPECT_EQ(module->getSettings(), nullptr) << "no settings, so no \"pluginSettings\" in its state";
        ASSERT_EQ(module->getNumParameters(), 7);
        EXPECT_EQ(module->getParameterName(PoleZeroFilter::Cutoff), "Cutoff");
        EXPECT_EQ(module->getParameterName(PoleZeroFilter::Radius), "");
        EXPECT_EQ(module->getParameterDefaultValue(PoleZeroFilter::Cutoff), 0.5f);
        EXPECT_EQ(module->getParameterDefaultValue(PoleZeroFilter::Radius), 0.0f);
        EXPECT_EQ(module->getParameterDisplay(PoleZeroFilter::Cutoff, 0.0f), "14 Hz");
        EXPECT_EQ(module->getParameterDisplay(PoleZeroFilter::Cutoff, 1.0f), "21.95 kHz");
        EXPECT_EQ(module->getParameterDisplay(PoleZeroFilter::Radius, 0.5f), "50");
        EXPECT_EQ(module->getParameterDisplay(PoleZeroFilter::Radius, 0.125f), "12") << "12.5 rounds to even";
        // 13.5 also has 14 as its even neighbour, so together with 12.5 this tells rounding to
        // even from always rounding down or up.
        EXPECT_EQ(module->getParameterDisplay(PoleZeroFilter::Radius, 0.135f), "14");
        EXPECT_EQ(module->getParameterDisplay(PoleZeroFilter::Radius, 1.0f), "100");
        // The value scales to -0.1 and must not show a minus sign in front of the zero.
        EXPECT_EQ(module->getParameterDisplay(PoleZeroFilter::Radius, -0.001f), "0");
        // Goes on to 7 and 8, past the last of the seven parameters: an index out of range must
        // answer false.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(module->affectsResponse(i), i == 5 || i == 6) << i;
        picojson::value state{picojson::object{}};
        module->writeState(state, true);
        EXPECT_FALSE(state.contains("pluginSettings"));
    }
}

TEST(PolePair, TheFoldedCubicStandsInForTheCosine)
{
    struct Case
    {
        const char* why;
        float frequency;
        float cosine;
    };
    // Up to a quarter of the rate these values fit 1 - 1.5 x^2 + 0.5 x^3 with x = 4 f: at 0.125, x
    // is 0.5 and the sum is 1 - 0.375 + 0.0625 = 0.6875. Above a quarter the curve is mirrored
    // with its sign turned, so 0.499 gives minus the value at 0.001.
    const Case cases[] = {
        {"DC", 0.0f, 1.0f},
        {"an eighth of the rate, against 0.7071", 0.125f, 0.6875f},
        {"a quarter of the rate", 0.25f, 0.0f},
        {"just below Nyquist", 0.499f, -0.99998f},
        {"above 0.499 counts as 0.499", 0.7f, -0.99998f},
        {"a negative frequency counts as 0", -0.2f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PolePair::approximateCosine(c.frequency), c.cosine, 1e-5f) << c.why;

    PolePair pair;
    pair.setRadius(0.6f);
    pair.setFrequency(0.25f);
    EXPECT_EQ(pair.coeff1, 0.0f);
    EXPECT_FLOAT_EQ(pair.coeff2, 0.36f);
    // coeff1 is 2 r cos and coeff2 is r squared, so a new frequency must recompute the first from
    // the stored radius and leave the second at 0.36.
    pair.setFrequency(0.125f);
    EXPECT_FLOAT_EQ(pair.coeff1, 2.0f * 0.6f * 0.6875f);
    EXPECT_FLOAT_EQ(pair.coeff2, 0.36f) << "the radius stays";
}

// The fault this guards: a unit impulse drove a resonant pair into the clip, and
// the displayed curve sat several dB below what the filter does.
TEST_F(PoleZeroFilterTest, TheTwoPolesResponseShowsTheResonanceOrdinarySignalsMeet)
{
    auto* module = add<TwoPolesLowpassEffect>("@2PLP");
    module->setParameter(PoleZeroFilter::Radius, 0.8f);
    PolePair pair;
    pair.setFrequency(module->normalisedFrequency(0.5f));
    pair.setRadius(module->radiusFor(0.8f));
    // Long enough for the ringing to die out, since a tail cut off early would be missing from the
    // sum.
    std::vector<float> response(20000);
    module->computeImpulseResponse(response);
    double dc = 0.0;
    for (const float h : response)
        dc += h;
    // The recursion's transfer function (1 - c2) / (1 - c1 z + c2 z^2) at z = 1, which is what a
    // linear impulse response must add up to.
    const double expected = (1.0 - pair.coeff2) / (1.0 - pair.coeff1 + pair.coeff2);
    EXPECT_NEAR(dc / expected, 1.0, 1e-3) << "the response sums to the linear gain at DC";

    // What a unit impulse through the clipped recursion would have shown.
    double unit = 0.0;
    float y1 = 0.0f, y2 = 0.0f;
    for (std::size_t n = 0; n < response.size(); ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        // Multiplied out, this is c1 y1 - c2 y2 + (1 - c2) x inside the clip. The input gain 1 -
        // c2 falls to 0 as the radius reaches 1.
        const float y = Tamber::Dsp::cubicClip(pair.coeff1 * y1 + x - (x + y2) * pair.coeff2);
        y2 = y1;
        y1 = y;
        unit += y;
    }
    // A ratio of 0.75 is 20 log10(0.75), about -2.5 dB.
    EXPECT_LT(unit / expected, 0.75) << "more than 2.5 dB short at DC";
}

TEST_F(PoleZeroFilterTest, WithoutRadiusTheTwoPoleOnlySoftClips)
{
    auto* module = add<TwoPolesLowpassEffect>("@2PLP");
    // With radius 0 both coefficients vanish and the output is the clip of the input. The values
    // fit x - 4/27 x^3: 0.5 gives 0.5 - 0.0185 = 0.4815, and 1.5 gives 1.5 - 0.5 = 1, from where
    // the output stays at 1.
    const auto y = process(*module, {0.5f, -0.5f, 2.0f, -2.0f, 1.5f, 0.0f});
    EXPECT_FLOAT_EQ(y[0], 0.4814815f);
    EXPECT_FLOAT_EQ(y[1], -0.4814815f);
    EXPECT_EQ(y[2], 1.0f);
    EXPECT_EQ(y[3], -1.0f);
    EXPECT_FLOAT_EQ(y[4], 1.0f);
    EXPECT_NEAR(y[5], 0.0f, 1e-20f);
    // The parameter is not the radius itself here: 0.5 already means 0.75. Tests that fill their
    // own pair for this filter must go through radiusFor.
    EXPECT_EQ(module->radiusFor(0.5f), 0.75f);
    EXPECT_EQ(module->radiusFor(1.0f), 1.0f);
}

TEST_F(PoleZeroFilterTest, AtFullRadiusTheTwoPoleRingsBoundedAndSilenceStaysSilent)
{
    auto* silent = add<TwoPolesLowpassEffect>("@2PLP");
    silent->setParameter(PoleZeroFilter::Radius, 1.0f);
    for (const float y : process(*silent, std::vector<float>(64, 0.0f)))
        ASSERT_LT(std::fabs(y), 1e-20f) << "no input gain: nothing gets in";

    auto* ringing = add<TwoPolesLowpassEffect>("@2PLP");
    ringing->setParameter(PoleZeroFilter::Radius, 0.99f);
    std::vector<float> burst(64, 0.0f);
    // Close to radius 1 the input gain is nearly 0, so it takes an impulse this large to put a
    // noticeable signal into the delays.
    burst[0] = 60.0f;
    process(*ringing, burst);
    // The radius reaches 1 only after the burst, because at 1 the burst itself would not get in.
    // The voice is not reset, so the delays keep their content.
    ringing->setParameter(PoleZeroFilter::Radius, 1.0f);
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
        for (const float y : process(*ringing, std::vector<float>(64, 0.0f)))
            peak = std::max(peak, std::fabs(y));
    EXPECT_GT(peak, 0.01f) << "what is in the delays keeps ringing";
    EXPECT_LE(peak, 1.0f) << "bounded by the clip";
}

// The two-pole section runs a block in its own loop (Section::run: four frames of both
// channels at a time, a branch standing for the clip's edge while the signal stays within
// it, the blends once it keeps crossing); the voice's plain loop is Section::process frame
// by frame. However the blocks are cut, the block loop gives what the plain loop gives, to
// the bit: the outputs and the delays the next block starts from.
TEST(TwoPolesSection, TheBlockLoopGivesWhatProcessGivesFrameByFrame)
{
    using Section = TwoPolesLowpassEffect::Section;
    using Znt::StereoLanes;
    struct Case
    {
        const char* why;
        float level;
        float frequency, radius;
        float wet;
    };
    const Case cases[] = {
        {"quiet: the branch within the clip's edge", 0.2f, 0.05f, 0.9f, 1.0f},
        {"loud: the edge crossed again and again, the blends", 4.0f, 0.1f, 0.5f, 1.0f},
        {"ringing near the unit circle, in and out of the clip", 40.0f, 0.01f, 0.999f, 1.0f},
        {"half wet near the edge", 1.4f, 0.2f, 0.75f, 0.5f},
    };
    const std::size_t length = 3000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::minstd_rand random(5);
        // A fixed seed repeats the noise from run to run. The exact samples may differ between
        // standard libraries, which does not matter because both loops get the same ones.
        std::uniform_real_distribution<float> uniform(-c.level, c.level);
        std::vector<float> left(length), right(length);
        for (std::size_t i = 0; i < length; ++i)
        {
            // Quiet stretches between, so that a loud block also starts on the branch.
            const float stretch = (i / 400) % 2 == 0 ? 1.0f : 0.1f;
            left[i] = uniform(random) * stretch;
            right[i] = uniform(random) * stretch;
        }
        PolePair pair;
        pair.setFrequency(c.frequency);
        pair.setRadius(c.radius);

        std::vector<float> frameLeft(length), frameRight(length);
        StereoLanes d1(0.0f, 0.0f), d2(0.0f, 0.0f);
        // Section::process leaves the offsets to its caller while Section::run takes none as an
        // argument, so the reference adds them itself. They go into the filter input and not into
        // the dry signal.
        const StereoLanes offsets(1e-24f, -1e-24f), wet(c.wet);
        for (std::size_t i = 0; i < length; ++i)
        {
            const StereoLanes dry(left[i], right[i]);
            const StereoLanes y = Section::process(dry + offsets, d1, d2, pair);
            (dry + (y - dry) * wet).store(frameLeft[i], frameRight[i]);
        }

        // The sizes cover the ways a block falls into groups of four: 1 and 3 never fill one, 4, 8
        // and 64 leave no rest, 5 and 257 leave one frame and 31 leaves three. The last block may
        // be shorter: 3000 frames in blocks of 257 end with 173.
        for (const std::size_t block : {1, 3, 4, 5, 8, 31, 64, 257})
        {
            SCOPED_TRACE(block);
            std::vector<float> blockLeft = left, blockRight = right;
            StereoLanes e1(0.0f, 0.0f), e2(0.0f, 0.0f);
            for (std::size_t start = 0; start < length; start += block)
            {
                const int frames = static_cast<int>(std::min(block, length - start));
                // In place, as the voice runs it.
                Section::run(blockLeft.data() + start, blockRight.data() + start, blockLeft.data() + start,
                             blockRight.data() + start, frames, e1, e2, pair, c.wet);
            }
            for (std::size_t i = 0; i < length; ++i)
            {
                ASSERT_EQ(blockLeft[i], frameLeft[i]) << "left at " << i;
                ASSERT_EQ(blockRight[i], frameRight[i]) << "right at " << i;
            }
            // Equal outputs are not enough, since the delays are what a following block would
            // start from.
            for (int lane = 0; lane < 2; ++lane)
            {
                EXPECT_EQ(e1[lane], d1[lane]);
                EXPECT_EQ(e2[lane], d2[lane]);
            }
        }
    }
}

TEST_F(PoleZeroFilterTest, WithoutRadiusTheTwoZeroPassesItsInput)
{
    auto* module = add<TwoZeroesHighpassEffect>("@2ZHP");
    // The 3.0 must come out as 3.0: unlike the two-pole, this filter has no clip.
    const std::vector<float> x = {0.5f, -0.25f, 1.0f, 0.0f, 3.0f};
    const auto y = process(*module, x);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], x[i], 1e-20f) << i;
}

TEST_F(PoleZeroFilterTest, ImpulseResponsesAreWhatTheVoicesDoToASmallImpulse)
{
    for (const char* id : {"@2PLP", "@2ZHP"})
    {
        SCOPED_TRACE(id);
        auto* module = add<PoleZeroFilter>(id);
        module->setParameter(PoleZeroFilter::Cutoff, 0.6f);
        module->setParameter(PoleZeroFilter::Radius, 0.7f);
        EXPECT_EQ(module->getResponseChangeCount(), 3);
        // The buffer starts at 9 so that a sample the method failed to write stands out.
        std::vector<float> response(40, 9.0f);
        module->computeImpulseResponse(response);
        // Small enough that the two-pole's clip stays linear, as for ordinary signals.
        const float size = 1.0f / 1024.0f;
        std::vector<float> impulse(40, 0.0f);
        impulse[0] = size;
        module->resetAllVoices();
        const auto y = process(*module, impulse);
        for (std::size_t n = 0; n < response.size(); ++n)
            EXPECT_NEAR(y[n] / size, response[n], 2e-3f * std::fabs(response[n]) + 1e-5f) << n;
    }
    auto* zeroes = add<TwoZeroesHighpassEffect>("@2ZHP");
    zeroes->setParameter(PoleZeroFilter::Radius, 0.7f);
    PolePair pair;
    pair.setFrequency(Znt::fixedCutoffFrequency(0.5f) / 44100.0f);
    pair.setRadius(0.7f);
    std::vector<float> response(5, 9.0f);
    zeroes->computeImpulseResponse(response);
    // The response has three taps. A longer buffer must be filled up with zeros and a shorter one,
    // as below, must be cut without writing past its end.
    EXPECT_EQ(response, (std::vector<float>{1.0f, -pair.coeff1, pair.coeff2, 0.0f, 0.0f}));
    std::vector<float> two(2);
    zeroes->computeImpulseResponse(two);
    EXPECT_EQ(two, (std::vector<float>{1.0f, -pair.coeff1}));
}

// What the voices do to small sines against the transfer functions of their pair.
TEST_F(PoleZeroFilterTest, SmallSignalsSeeTheTransferFunctionsOfThePair)
{
    constexpr double pi = 3.141592653589793;
    for (const char* id : {"@2PLP", "@2ZHP"})
    {
        const bool poles = std::string(id) == "@2PLP";
        for (const float radius : {0.3f, 0.8f})
        {
            auto* module = add<PoleZeroFilter>(id);
            module->setParameter(PoleZeroFilter::Cutoff, 0.7f);
            module->setParameter(PoleZeroFilter::Radius, radius);
            PolePair pair;
            pair.setFrequency(module->normalisedFrequency(0.7f));
            // radiusFor is asked through the base class because the two filters map the parameter
            // differently: 0.5 is a radius of 0.75 for the two-pole, while the two-zero uses 0.7
            // as 0.7.
            pair.setRadius(module->radiusFor(radius));
            for (const double hz : {40.0, 1000.0, 4000.0, 12000.0})
            {
                const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * hz / 44100.0);
                // The same polynomial serves both filters: the two-pole divides its input gain 1 -
                // c2 by it, the two-zero multiplies by it.
                const std::complex<double> taps = 1.0 - double(pair.coeff1) * z1 + double(pair.coeff2) * z1 * z1;
                const double expected =
                    20.0 * std::log10(poles ? (1.0 - double(pair.coeff2)) / std::abs(taps) : std::abs(taps));
                // Clears the ringing of the previous frequency, which would otherwise add to the
                // measured level.
                module->resetAllVoices();
                EXPECT_NEAR(gainDb(*module, hz, 0.001), expected, 0.05) << id << " r " << radius << ", " << hz << " Hz";
            }
        }
    }
}
