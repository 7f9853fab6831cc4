// The room reverb, its reduced front end and the modulated reverb, tested as reverbs:
// their parameter lists, an impulse ringing and dying within its decay time at every
// rate, the mix at 0, the silence after the tail and the clearing of a new stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/reverb/ModReverb.h"
#include "dsplib/effects/reverb/StereoReverb.h"
#include "dsplib/effects/reverb/StereoReverbSimplified.h"
#include "dspblocks/filters/SectionDesign.h"
#include "ReverbTailChecks.h"

using Fenn::Q7M::kxDSP;
using Fenn::Q7M::ModReverb;
using Fenn::Q7M::StereoReverb;
using Fenn::Q7M::StereoReverbSimplified;
using TestSupport::benchAt;
using TestSupport::Q7EffectBench;
using TestSupport::rate;
using TestSupport::windowLevels;
using namespace TestSupport::Q7Signals;

namespace {

/** What the tests must know of one reverb: its mix and decay controls, and how to hear
    its plain tail (no pre-delay, nothing but the decay shaping it). */
template <class Reverb>
struct ReverbUnderTest;

template <>
struct ReverbUnderTest<StereoReverb>
{
    static constexpr std::int64_t mix = StereoReverb::Mix;
    static constexpr std::int64_t decay = StereoReverb::Time;
    /** The most the decay may be stretched at some frequency by the plain setting. */
    static constexpr double longestMultiple = 1.0;
    static float decayAt(double seconds) { return static_cast<float>(std::log(seconds / 0.2) / std::log(100.0)); }
    static float secondsAt(float x) { return StereoReverb::decaySecondsAt(x); }
    static void plain(kxDSP& r)
    {
        r.setParameter(StereoReverb::PreDelay, 0.0f);
        r.setParameter(StereoReverb::ReverbDelay, 0.0f);
        r.setParameter(StereoReverb::TimeLow, 0.5f);     // 1x
        r.setParameter(StereoReverb::TimeHigh, 0.7686f); // 1x
    }
};

template <>
struct ReverbUnderTest<StereoReverbSimplified>
{
    static constexpr std::int64_t mix = StereoReverbSimplified::Mix;
    static constexpr std::int64_t decay = StereoReverbSimplified::Time;
    // The Hall voicing keeps its lows 1.3 times as long as the mids.
    static constexpr double longestMultiple = 1.35;
    static float decayAt(double seconds) { return ReverbUnderTest<StereoReverb>::decayAt(seconds); }
    static float secondsAt(float x) { return StereoReverb::decaySecondsAt(x); }
    static void plain(kxDSP&) {}
};

template <>
struct ReverbUnderTest<ModReverb>
{
    static constexpr std::int64_t mix = ModReverb::DryWetMix;
    static constexpr std::int64_t decay = ModReverb::Decay;
    static constexpr double longestMultiple = 1.0;
    static float decayAt(double seconds) { return static_cast<float>(std::log(seconds / 0.3) / std::log(100.0)); }
    static float secondsAt(float x) { return ModReverb::decaySecondsAt(x); }
    static void plain(kxDSP& r)
    {
        r.setParameter(ModReverb::PreDelay, 0.0f);
        r.setParameter(ModReverb::BaseGranularMix, 0.0f);
        r.setParameter(ModReverb::DampingLow, 0.0f);
        r.setParameter(ModReverb::DampingHigh, 0.0f);
    }
};

template <class Reverb>
class LibraryReverbs : public ::testing::Test
{
};

using Reverbs = ::testing::Types<StereoReverb, StereoReverbSimplified, ModReverb>;
TYPED_TEST_SUITE(LibraryReverbs, Reverbs);

/** A reverb on the bench, wet alone, its plain tail at the given decay, set up (not gliding). */
template <class Reverb>
Reverb& wetReverb(Q7EffectBench& bench, double decaySeconds)
{
    using T = ReverbUnderTest<Reverb>;
    auto& reverb = bench.template create<Reverb>();
    reverb.setParameter(T::mix, 1.0f);
    reverb.setParameter(T::decay, T::decayAt(decaySeconds));
    T::plain(reverb);
    bench.prepare();
    return reverb;
}

/** The seconds from the loudest 20 ms of a response to the first 20 ms that are 60 dB
    below it; the length of the response when it never gets there. */
double sixtyDecibelTime(const std::vector<float>& response, float sampleRate)
{
    const auto levels = windowLevels(response, sampleRate, 0.02f);
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > levels[loudest])
            loudest = i;
    for (std::size_t i = loudest; i < levels.size(); ++i)
        if (levels[i] < 1e-3f * levels[loudest])
            return static_cast<double>(i - loudest) * 0.02;
    return static_cast<double>(levels.size()) * 0.02;
}

/** The labels of all of a reverb's parameters, in order. */
std::vector<std::string> labelsOf(kxDSP& reverb)
{
    std::vector<std::string> labels;
    for (std::int64_t i = 0; i < reverb.getNumParameters(1); ++i)
        labels.emplace_back(reverb.getParameterInfo(i)->label);
    return labels;
}

/** The items of a menu parameter. */
std::vector<std::string> itemsOf(kxDSP& reverb, std::int64_t index)
{
    std::int32_t count = 0;
    const char* const* items = reverb.getParameterInfo(index)->type->getStringList(&count);
    return items ? std::vector<std::string>(items, items + count) : std::vector<std::string>{};
}

/** A cut of the analysis, in double precision: Butterworth sections of a low-pass or high-pass. */
class AnalysisCut
{
public:
    AnalysisCut(double hz, double sampleRate, bool highpass, int sections)
    {
        const double w = 2.0 * 3.141592653589793 * hz / sampleRate;
        for (int k = 0; k < sections; ++k)
        {
            // The Q of each section of a Butterworth cut of 2 x sections poles.
            const double q = 1.0 / (2.0 * std::cos(3.141592653589793 * (2.0 * k + 1.0) / (4.0 * sections)));
            const double alpha = std::sin(w) / (2.0 * q);
            const auto design = highpass ? Tamber::Dsp::cookbookHighPass(std::cos(w), alpha)
                                         : Tamber::Dsp::cookbookLowPass(std::cos(w), alpha);
            stages.push_back({design.normalised()});
        }
    }

    std::vector<double> run(const std::vector<double>& x)
    {
        std::vector<double> y = x;
        for (Stage& s : stages)
            for (double& v : y)
            {
                const double out = s.c.b0 * v + s.z1;
                s.z1 = s.c.b1 * v - s.c.a1 * out + s.z2;
                s.z2 = s.c.b2 * v - s.c.a2 * out;
                v = out;
            }
        return y;
    }

private:
    struct Stage
    {
        Tamber::Dsp::SectionCoefficients<double> c;
        double z1 = 0.0;
        double z2 = 0.0;
    };
    std::vector<Stage> stages;
};

/** The same noise at every rate: white values 1 / 44100 s apart, each the height of a
    pulse band-limited to 18 kHz (a windowed sinc), summed at the rate's sampling times.
    The reverbs then hear one signal at every rate, and their tails differ only as the
    reverbs do. */
std::vector<float> sameNoiseAtEveryRate(double seconds, float sampleRate, std::uint32_t seed)
{
    constexpr double pi = 3.141592653589793;
    constexpr double spacing = 1.0 / 44100.0;
    constexpr double cornerHz = 18000.0;
    constexpr int reach = 24;  ///< pulses heard on either side, in spacings
    constexpr int steps = 256; ///< table points per spacing
    static const std::vector<double> pulse = [] {
        std::vector<double> table(2 * reach * steps + 1);
        for (std::size_t i = 0; i < table.size(); ++i)
        {
            const double t = (static_cast<double>(i) / steps - reach) * spacing;
            const double x = 2.0 * cornerHz * t;
            const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double window =
                0.42 + 0.5 * std::cos(pi * t / (reach * spacing)) + 0.08 * std::cos(2.0 * pi * t / (reach * spacing));
            table[i] = 2.0 * cornerHz * spacing * sinc * window;
        }
        return table;
    }();
    const auto heights = noise(static_cast<std::int64_t>(seconds / spacing), 0.5f, seed);
    std::vector<float> out(static_cast<std::size_t>(seconds * sampleRate));
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        const double at = static_cast<double>(n) / sampleRate / spacing;
        const auto nearest = static_cast<std::int64_t>(std::floor(at));
        double sum = 0.0;
        for (std::int64_t k = nearest - reach + 1; k <= nearest + reach; ++k)
        {
            if (k < 0 || k >= static_cast<std::int64_t>(heights.size()))
                continue;
            const double place = (at - static_cast<double>(k) + reach) * steps;
            const auto i = static_cast<std::size_t>(place);
            const double f = place - static_cast<double>(i);
            if (i + 1 >= pulse.size())
                continue;
            sum += heights[static_cast<std::size_t>(k)] * (pulse[i] + (pulse[i + 1] - pulse[i]) * f);
        }
        out[n] = static_cast<float>(sum);
    }
    return out;
}

/** A band of the tail, measured: its decay to -60 dB and its level. */
struct BandTail
{
    double decaySeconds;
    double levelDb;
};

/** The bands the tails are compared in: two octaves each, from the lows to the top octave. */
constexpr double tailBands[][2] = {{125.0, 500.0}, {500.0, 2000.0}, {2000.0, 8000.0}, {8000.0, 16000.0}};
constexpr int numTailBands = static_cast<int>(std::size(tailBands));

/** Band by band, a tail's decay (a line fitted to its level in windows from fitFrom seconds
    to its end, or to where it has fallen 40 dB) and its mean level over that span. */
std::vector<BandTail> measureTail(const std::vector<float>& tail, float sampleRate, double fitFrom, double window)
{
    // The cuts settle within 20 ms of the first sample they hear.
    const auto settled = static_cast<std::size_t>(0.02 * sampleRate);
    const auto first = std::min(tail.size(), static_cast<std::size_t>(fitFrom * sampleRate));
    const auto heard = first - std::min(first, settled);
    std::vector<BandTail> bands;
    for (const auto& band : tailBands)
    {
        std::vector<double> x(tail.begin() + static_cast<std::ptrdiff_t>(heard), tail.end());
        x = AnalysisCut(band[0], sampleRate, true, 2).run(x);
        x = AnalysisCut(band[1], sampleRate, false, 2).run(x);
        const auto span = static_cast<std::size_t>(window * sampleRate);
        std::vector<double> times;
        std::vector<double> levels;
        double energy = 0.0;
        std::size_t counted = 0;
        for (auto start = first - heard; start + span <= x.size(); start += span)
        {
            double sum = 0.0;
            for (std::size_t i = start; i < start + span; ++i)
                sum += x[i] * x[i];
            const double level = 10.0 * std::log10(sum / static_cast<double>(span) + 1e-300);
            if (!levels.empty() && level < levels.front() - 40.0)
                break;
            times.push_back(static_cast<double>(start) / sampleRate);
            levels.push_back(level);
            energy += sum;
            counted += span;
        }
        double meanT = 0.0;
        double meanL = 0.0;
        for (std::size_t i = 0; i < times.size(); ++i)
        {
            meanT += times[i] / static_cast<double>(times.size());
            meanL += levels[i] / static_cast<double>(times.size());
        }
        double covariance = 0.0;
        double variance = 0.0;
        for (std::size_t i = 0; i < times.size(); ++i)
        {
            covariance += (times[i] - meanT) * (levels[i] - meanL);
            variance += (times[i] - meanT) * (times[i] - meanT);
        }
        const double slope = variance > 0.0 ? covariance / variance : 0.0;
        bands.push_back({slope < 0.0 ? -60.0 / slope : 1e9,
                         10.0 * std::log10(energy / static_cast<double>(std::max<std::size_t>(counted, 1)) + 1e-300)});
    }
    return bands;
}

} // namespace

TEST(LibraryReverbs, EachReportsItsParametersByLabelInOrderAndAcceptsNoStream)
{
    StereoReverb room(nullptr, nullptr);
    StereoReverbSimplified reduced(nullptr, nullptr);
    ModReverb modulated(nullptr, nullptr);
    struct Case
    {
        kxDSP* reverb;
        std::int64_t main;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {&room,
         18,
         {"Low Cut", "Pre-Delay", "ER/Tail Mix", "Room Size", "Time", "Time High", "Freq High", "High Cut", "Mix",
          "Input Width", "ER Type", "ER Length", "Reverb Delay", "Density", "Ambience", "Time Low", "Freq Low",
          "Output Width"}},
        {&reduced, 5, {"Low Cut", "Time", "High Cut", "Mix", "Mode", "Setup"}},
        {&modulated,
         18,
         {"Pre-Delay", "Pre-Low Cut", "Pre-High Cut", "Diffusion", "Decay", "Damping (Low)", "Damping (High)",
          "Base/Granular Mix", "Granular Mode", "Granular Feedback", "Modulation Speed", "Modulation Amount",
          "Stereo Width", "Dry/Wet Mix", "Grain Length", "Grain Pitch", "Grain Shape", "Grain Skew"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.labels.back());
        EXPECT_EQ(c.reverb->getNumParameters(0), c.main);
        EXPECT_EQ(c.reverb->getNumParameters(1), static_cast<std::int64_t>(c.labels.size()));
        EXPECT_EQ(labelsOf(*c.reverb), c.labels);
        EXPECT_EQ(c.reverb->getParameterInfo(static_cast<std::int64_t>(c.labels.size())), nullptr);
        EXPECT_EQ(c.reverb->getStreamInfo(), nullptr);
        // Without a stream an in-place block passes as it is.
        TestSupport::Q7AudioBuffer buffer = TestSupport::Q7AudioBuffer::fromSignal(noise(256, 0.5f, 2), 2);
        const TestSupport::Q7AudioBuffer before = buffer;
        std::uint64_t flags = 0;
        c.reverb->process(buffer.pointers(), buffer.pointers(), 256, &flags, 0);
        EXPECT_EQ(maxAbsDifference(buffer, before), 0.0f);
        EXPECT_TRUE(c.reverb->setStreamInfo(nullptr));
    }

    const std::vector<std::string> spaces = itemsOf(room, StereoReverb::ErType);
    ASSERT_GE(spaces.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(spaces.begin(), spaces.begin() + 4),
              (std::vector<std::string>{"Off", "Booth", "Club", "Room"}));
    EXPECT_EQ(static_cast<int>(spaces.size()), StereoReverb::numSpaces);
    EXPECT_EQ(itemsOf(modulated, ModReverb::GranularMode), (std::vector<std::string>{"Once", "Infinite"}));
    EXPECT_EQ(itemsOf(reduced, StereoReverbSimplified::Mode),
              (std::vector<std::string>{"Hall", "Stadium", "Room", "Abstract"}));
    EXPECT_EQ(itemsOf(reduced, StereoReverbSimplified::Setup),
              (std::vector<std::string>{"Synth", "Drums", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST(LibraryReverbs, TheirControlsReadInTheUnitsOfAReverb)
{
    Q7EffectBench roomBench;
    roomBench.create<StereoReverb>();
    Q7EffectBench tankBench;
    tankBench.create<ModReverb>();
    struct Case
    {
        Q7EffectBench* bench;
        const char* name;
        float value;
        const char* shown;
    };
    const Case cases[] = {
        {&roomBench, "Time", 0.5f, "2.00 s"},
        {&roomBench, "PreDelay", 0.2f, "10.0 ms"},
        {&roomBench, "LowCut", 0.0f, "20.0 Hz"},
        {&roomBench, "HighCut", 1.0f, "20.0 kHz"},
        {&roomBench, "Mix", 0.3f, "30 %"},
        {&roomBench, "ERType", 0.3f, "Room "},
        {&roomBench, "TimeHigh", 0.0f, "0.10 x"},
        {&tankBench, "Decay", 0.5f, "3.00 s"},
        {&tankBench, "GrainPitch", 0.75f, "+12.0 st"},
        {&tankBench, "GrainPitch", 0.0f, "-24.0 st"},
        {&tankBench, "GrainLength", 1.0f, "500 ms"},
        {&tankBench, "ModSpeed", 1.0f, "5.00 Hz"},
        {&tankBench, "GrainSkew", 0.0f, "-100 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bench->displayText(c.name, c.value), c.shown) << c.name;
}

TYPED_TEST(LibraryReverbs, AnImpulseRingsAndFallsSixtyDecibelsWithinItsDecayTime)
{
    using T = ReverbUnderTest<TypeParam>;
    for (const double seconds : {0.6, 1.5})
    {
        SCOPED_TRACE(seconds);
        ASSERT_NEAR(T::secondsAt(T::decayAt(seconds)), seconds, 1e-3 * seconds);
        Q7EffectBench bench;
        wetReverb<TypeParam>(bench, seconds);
        const auto result = bench.run(impulse(static_cast<std::int64_t>(rate * (2.0 * seconds + 0.5))));
        EXPECT_EQ(result.allocations, 0u);
        const auto& left = result.output.channel(0);
        ASSERT_TRUE(allFinite(left));
        ASSERT_TRUE(allFinite(result.output.channel(1)));
        // Energy well after the impulse: it rings, on both sides.
        const auto third = static_cast<std::int64_t>(rate * seconds / 3.0);
        EXPECT_GT(rms(slice(left, third, 2205)), 1e-4f);
        EXPECT_GT(rms(slice(result.output.channel(1), third, 2205)), 1e-4f);
        const double time = sixtyDecibelTime(left, rate);
        EXPECT_GT(time, 0.6 * seconds) << "it rings about as long as its decay time";
        EXPECT_LT(time, 1.25 * seconds * T::longestMultiple + 0.1) << "and no longer";
    }
}

TYPED_TEST(LibraryReverbs, ALongerDecaySettingRingsLonger)
{
    using T = ReverbUnderTest<TypeParam>;
    double previous = 0.0;
    for (const float x : {0.1f, 0.25f, 0.4f})
    {
        Q7EffectBench bench;
        auto& reverb = wetReverb<TypeParam>(bench, 1.0);
        reverb.setParameter(T::decay, x);
        bench.prepare();
        const double time =
            sixtyDecibelTime(bench.run(impulse(static_cast<std::int64_t>(rate * 4.0))).output.channel(0), rate);
        EXPECT_GT(time, 1.3 * previous) << x;
        previous = time;
    }
}

TYPED_TEST(LibraryReverbs, EveryRateFrom44100To192000KeepsTheDecayTime)
{
    double reference = 0.0;
    for (const float sampleRate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
    {
        SCOPED_TRACE(sampleRate);
        Q7EffectBench bench(benchAt(sampleRate));
        wetReverb<TypeParam>(bench, 0.8);
        const auto result = bench.run(impulse(static_cast<std::int64_t>(sampleRate * 1.6f)));
        EXPECT_EQ(result.allocations, 0u);
        ASSERT_TRUE(allFinite(result.output.channel(0)));
        const double time = sixtyDecibelTime(result.output.channel(0), sampleRate);
        if (reference == 0.0)
            reference = time;
        EXPECT_NEAR(time, reference, 0.1 * reference) << "the decay is counted in seconds, not samples";
    }
}

TYPED_TEST(LibraryReverbs, MixAtZeroPassesTheInputUnchanged)
{
    using T = ReverbUnderTest<TypeParam>;
    Q7EffectBench bench;
    auto& reverb = bench.template create<TypeParam>();
    reverb.setParameter(T::mix, 0.0f);
    bench.prepare();
    const auto input = noise(22050, 0.5f, 21);
    const auto result = bench.run(input);
    EXPECT_EQ(result.allocations, 0u);
    // The dry gain is exactly 1 and the wet exactly 0: the samples come out as they went in.
    EXPECT_EQ(maxAbsDifference(result.output.channel(0), input), 0.0f);
    EXPECT_EQ(maxAbsDifference(result.output.channel(1), input), 0.0f);
}

TYPED_TEST(LibraryReverbs, SilenceAfterTheTailStaysSilence)
{
    Q7EffectBench bench;
    bench.template create<TypeParam>();
    bench.run(noise(22050, 0.5f, 22));
    const auto quiet = bench.run(silence(static_cast<std::int64_t>(rate * 10.0f)));
    EXPECT_EQ(quiet.allocations, 0u);
    for (int c = 0; c < 2; ++c)
    {
        const auto last =
            slice(quiet.output.channel(c), static_cast<std::int64_t>(rate * 9.0f), static_cast<std::int64_t>(rate));
        EXPECT_LT(peak(last), 1e-6f) << "channel " << c;
    }
}

TYPED_TEST(LibraryReverbs, ANewStreamClearsTheTailAtTheSameRateOrAnother)
{
    using T = ReverbUnderTest<TypeParam>;
    for (const float next : {rate, 96000.0f})
    {
        SCOPED_TRACE(next);
        Q7EffectBench bench;
        wetReverb<TypeParam>(bench, 5.0);
        const auto loud = bench.run(noise(22050, 0.5f, 23));
        ASSERT_GT(rms(slice(loud.output.channel(0), 11025, 11025)), 1e-3f);
        bench.setSampleRate(next);
        const auto after = bench.run(silence(8192));
        EXPECT_LT(peak(after.output.channel(0)), 1e-9f) << "nothing of the noise rings on";
        EXPECT_LT(peak(after.output.channel(1)), 1e-9f);
        EXPECT_FLOAT_EQ(bench.effect().getParameter(T::decay), T::decayAt(5.0)) << "the settings are kept";
    }
}

/** What the rate test must know of a room reverb: its settings at their extremes. */
template <class Reverb>
class RoomReverbRates : public ::testing::Test
{
};

using RoomReverbs = ::testing::Types<StereoReverb, StereoReverbSimplified>;
TYPED_TEST_SUITE(RoomReverbRates, RoomReverbs);

TYPED_TEST(RoomReverbRates, EveryRateFrom44100To384000KeepsTheTailsDecayAndSpectrumAtEverySetting)
{
    using T = ReverbUnderTest<TypeParam>;
    struct Setting
    {
        float every;    ///< every parameter at this value; below 0 the defaults
        double tail;    ///< seconds of silence after the noise
        double fitFrom; ///< seconds after the noise from which the tail is measured
        double window;  ///< seconds per level measured
        const char* why;
    };
    const Setting settings[] = {
        {0.0f, 0.4, 0.02, 0.005, "every parameter at 0 (the mix at 1, so the tail is heard): the shortest, darkest"},
        {-1.0f, 1.0, 0.1, 0.02, "the defaults"},
        {1.0f, 1.9, 0.9, 0.05, "every parameter at 1: the longest, brightest, latest (its onset past by 0.9 s)"},
    };
    constexpr std::size_t numSettings = std::size(settings);
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f};
    std::vector<std::vector<BandTail>> measured[numSettings];
    for (const float sampleRate : rates)
    {
        const auto burst = sameNoiseAtEveryRate(0.25, sampleRate, 51);
        for (std::size_t k = 0; k < numSettings; ++k)
        {
            const Setting& s = settings[k];
            Q7EffectBench bench(benchAt(sampleRate));
            auto& reverb = bench.template create<TypeParam>();
            if (s.every >= 0.0f)
            {
                for (std::int64_t i = 0; i < reverb.getNumParameters(1); ++i)
                    reverb.setParameter(i, s.every);
                reverb.setParameter(T::mix, 1.0f);
            }
            bench.prepare();
            bench.run(burst);
            const auto result = bench.run(silence(static_cast<std::int64_t>(s.tail * sampleRate)));
            EXPECT_EQ(result.allocations, 0u);
            ASSERT_TRUE(allFinite(result.output.channel(0))) << s.why;
            measured[k].push_back(measureTail(result.output.channel(0), sampleRate, s.fitFrom, s.window));
        }
    }
    for (std::size_t k = 0; k < numSettings; ++k)
    {
        SCOPED_TRACE(settings[k].why);
        // Where the tail is heard (within 20 dB of its loudest band) its level agrees within
        // 10 %; below, where the wet's cuts take it, within 2 dB (a first-order cut matches its
        // analog form to about 1 dB deep in its stop band at 44.1 kHz); bands more than 40 dB
        // down are left alone.
        const auto& reference = measured[k][1]; // 48 kHz
        double loudest = -1e9;
        for (const BandTail& b : reference)
            loudest = std::max(loudest, b.levelDb);
        for (std::size_t r = 0; r < std::size(rates); ++r)
            for (int b = 0; b < numTailBands; ++b)
            {
                const BandTail& here = measured[k][r][static_cast<std::size_t>(b)];
                const BandTail& there = reference[static_cast<std::size_t>(b)];
                if (there.levelDb < loudest - 40.0)
                    continue;
                EXPECT_NEAR(here.decaySeconds / there.decaySeconds, 1.0, 0.1)
                    << rates[r] << " Hz, band from " << tailBands[b][0] << " Hz: the decay is counted in seconds";
                EXPECT_NEAR(here.levelDb, there.levelDb, there.levelDb >= loudest - 20.0 ? 0.83 : 2.0)
                    << rates[r] << " Hz, band from " << tailBands[b][0] << " Hz: the tail's colour";
            }
    }
}
