// The light reverbs: the economy reverb's small network, the spring tank and the gated or
// reversed burst. What holds for a reverb holds for each (a typed suite with each one's
// parameters as its table); what makes each one itself follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/reverb/EconomyReverb.h"
#include "dsplib/effects/reverb/NonLinearReverb.h"
#include "dsplib/effects/reverb/SpringReverb.h"
#include "ReverbTailChecks.h"
#include "TailSmoothness.h"

using Fenn::Q7M::EconomyReverb;
using Fenn::Q7M::NonLinearReverb;
using Fenn::Q7M::SpringReverb;
using TestSupport::benchAt;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::windowLevels;
using namespace TestSupport::Q7Signals;

namespace {

/** What the typed cases must know of each reverb: its table and its time. */
template <class Reverb>
struct LightReverb;

template <>
struct LightReverb<EconomyReverb>
{
    static constexpr std::int64_t mainCount = 8;
    static inline const std::vector<std::string> labels = {"Pre-Delay", "Time", "Low Cut", "High Cut",
                                                           "Damping",   "Size", "Width",   "Mix"};
    static constexpr std::int64_t mix = EconomyReverb::Mix;
    static constexpr std::int64_t time = EconomyReverb::Time;
    static constexpr std::int64_t preDelay = EconomyReverb::PreDelay;
    /** A tail that decays: the level falls 60 dB within the time and what the lines add. */
    static constexpr bool decays = true;
};

template <>
struct LightReverb<SpringReverb>
{
    static constexpr std::int64_t mainCount = 6;
    static inline const std::vector<std::string> labels = {"Pre Delay", "Time", "Low Cut", "Diffusion", "Width", "Mix"};
    static constexpr std::int64_t mix = SpringReverb::Mix;
    static constexpr std::int64_t time = SpringReverb::Time;
    static constexpr std::int64_t preDelay = SpringReverb::PreDelay;
    static constexpr bool decays = true;
};

template <>
struct LightReverb<NonLinearReverb>
{
    static constexpr std::int64_t mainCount = 9;
    static inline const std::vector<std::string> labels = {"Dry Delay", "Pre-Delay", "Time",  "Diffusion", "Low Cut",
                                                           "High Cut",  "Width",     "Shape", "Mix"};
    static constexpr std::int64_t mix = NonLinearReverb::Mix;
    static constexpr std::int64_t time = NonLinearReverb::Time;
    static constexpr std::int64_t preDelay = NonLinearReverb::PreDelay;
    /** A burst of a fixed length, then a cut. */
    static constexpr bool decays = false;
};

template <class Reverb>
class LightReverbs : public ::testing::Test
{
};

using TheLightReverbs = ::testing::Types<EconomyReverb, SpringReverb, NonLinearReverb>;
TYPED_TEST_SUITE(LightReverbs, TheLightReverbs);

/** A reverb on the bench with only its reverb heard, no pre-delay, the time at x. */
template <class Reverb>
Reverb& wetLightReverb(Q7EffectBench& bench, float time)
{
    auto& reverb = bench.template create<Reverb>();
    reverb.setParameter(LightReverb<Reverb>::mix, 1.0f);
    reverb.setParameter(LightReverb<Reverb>::preDelay, 0.0f);
    reverb.setParameter(LightReverb<Reverb>::time, time);
    bench.prepare(); // the glides at their targets
    return reverb;
}

/** The plain value of a reverb's parameter at x (seconds for a time). */
template <class Reverb>
float plainOf(Reverb& reverb, std::int64_t index, float x)
{
    return reverb.getParameterInfo(index)->type->normalisedToValue(x);
}

/** Seconds from the response's start until its level stays below `below` dB of its loudest. */
double timeBelow(const std::vector<float>& response, float sampleRate, double below)
{
    const auto levels = windowLevels(response, sampleRate, 0.01f);
    const float loudest = *std::max_element(levels.begin(), levels.end());
    const auto threshold = static_cast<float>(loudest * std::pow(10.0, below / 20.0));
    std::size_t last = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= threshold)
            last = i;
    return static_cast<double>(last + 1) * 0.01;
}

/** The left output of an impulse through a wet reverb at the rate, its time at x. */
template <class Reverb>
std::vector<float> impulseResponse(float sampleRate, float time, double seconds)
{
    Q7EffectBench bench(benchAt(sampleRate));
    wetLightReverb<Reverb>(bench, time);
    const auto result = bench.run(impulse(static_cast<std::int64_t>(sampleRate * seconds), 0, 0.5f));
    EXPECT_EQ(result.allocations, 0u) << sampleRate;
    return result.output.channel(0);
}

} // namespace

TYPED_TEST(LightReverbs, ShowsItsParametersByLabelInOrderAndAcceptsNoStream)
{
    using Table = LightReverb<TypeParam>;
    // Built as the bridge builds it: no stream yet, nothing prepared.
    TypeParam reverb(nullptr, nullptr);
    EXPECT_EQ(reverb.getNumParameters(0), Table::mainCount);
    EXPECT_EQ(reverb.getNumParameters(1), Table::mainCount) << "main and all alike";
    ASSERT_EQ(static_cast<std::int64_t>(Table::labels.size()), Table::mainCount);
    for (std::int64_t i = 0; i < Table::mainCount; ++i)
    {
        const auto* info = reverb.getParameterInfo(i);
        ASSERT_NE(info, nullptr) << i;
        EXPECT_EQ(std::string(info->label), Table::labels[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(reverb.findParameter(info->name, 0), i) << "names are unique";
        EXPECT_GE(info->defaultValue, 0.0f);
        EXPECT_LE(info->defaultValue, 1.0f);
    }
    EXPECT_EQ(reverb.getParameterInfo(Table::mainCount), nullptr);
    EXPECT_FALSE(reverb.isPrepared());

    // Without a stream it leaves an in-place block as it is.
    Q7AudioBuffer buffer = Q7AudioBuffer::fromSignal(noise(256, 0.5f, 2), 2);
    const Q7AudioBuffer before = buffer;
    std::uint64_t flags = 0;
    reverb.process(buffer.pointers(), buffer.pointers(), 256, &flags, 0);
    EXPECT_EQ(maxAbsDifference(buffer, before), 0.0f);
    EXPECT_TRUE(reverb.setStreamInfo(nullptr)) << "an absent stream is accepted before any";
    EXPECT_FALSE(reverb.isPrepared());
}

TYPED_TEST(LightReverbs, ItsUnitsReadAsAUserReadsThem)
{
    TypeParam reverb(nullptr, nullptr);
    auto text = [&reverb](std::int64_t index, float x) {
        char out[64] = {};
        reverb.getParameterInfo(index)->type->getDisplayText(x, out, sizeof out);
        return std::string(out);
    };
    EXPECT_NE(text(LightReverb<TypeParam>::preDelay, 1.0f).find("250.0 ms"), std::string::npos);
    EXPECT_NE(text(LightReverb<TypeParam>::mix, 0.5f).find("50 %"), std::string::npos);
    const std::string longest = text(LightReverb<TypeParam>::time, 1.0f);
    EXPECT_NE(longest.find(" s"), std::string::npos) << longest;
}

TYPED_TEST(LightReverbs, AnImpulseRingsAndFallsBelowSixtyDecibelsWithinItsTime)
{
    for (const float time : {0.2f, 0.6f})
    {
        Q7EffectBench bench;
        auto& reverb = wetLightReverb<TypeParam>(bench, time);
        const double seconds = plainOf(reverb, LightReverb<TypeParam>::time, time);
        const auto result = bench.run(impulse(static_cast<std::int64_t>(44100.0 * (2.0 * seconds + 1.0)), 0, 0.5f));
        const auto& response = result.output.channel(0);
        ASSERT_TRUE(allFinite(response));
        // Energy in the tail: half its time on, the reverb is still within 40 dB of its
        // loudest 50 ms (a decay of 60 dB over its time has fallen by 30 there).
        const auto levels = windowLevels(response, 44100.0f, 0.05f);
        const float loudest = *std::max_element(levels.begin(), levels.end());
        EXPECT_GT(levels[static_cast<std::size_t>(10.0 * seconds)], 0.01f * loudest) << "time " << seconds << " s";
        const double fallen = timeBelow(response, 44100.0f, -60.0);
        if (LightReverb<TypeParam>::decays)
        {
            // A fall of 60 dB in the decay time, and the lines' and the build-up's share.
            EXPECT_LT(fallen, 1.2 * seconds + 0.1) << "time " << seconds << " s";
            EXPECT_GT(fallen, 0.6 * seconds) << "time " << seconds << " s";
        }
        else
        {
            // The burst lasts its time, then the diffusion's last clusters die away.
            EXPECT_LT(fallen, seconds + 0.08) << "time " << seconds << " s";
            EXPECT_GT(fallen, seconds) << "time " << seconds << " s";
        }
    }
}

TYPED_TEST(LightReverbs, TheTimeParameterOrdersTheTail)
{
    double previous = 0.0;
    for (const float time : {0.1f, 0.4f, 0.7f})
    {
        const auto response = impulseResponse<TypeParam>(44100.0f, time, 6.0);
        const double fallen = timeBelow(response, 44100.0f, -40.0);
        EXPECT_GT(fallen, previous * 1.3) << "time " << time;
        previous = fallen;
    }
}

TYPED_TEST(LightReverbs, EveryRateFrom44100To192000KeepsTheTailsLength)
{
    const float time = 0.45f;
    const double reference = timeBelow(impulseResponse<TypeParam>(44100.0f, time, 4.0), 44100.0f, -40.0);
    for (const float sampleRate : {48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
    {
        const double fallen = timeBelow(impulseResponse<TypeParam>(sampleRate, time, 4.0), sampleRate, -40.0);
        EXPECT_NEAR(fallen, reference, 0.08 * reference + 0.02) << sampleRate << " Hz rings as long as 44.1 kHz";
    }
}

TYPED_TEST(LightReverbs, MixZeroPassesTheInputBitForBit)
{
    Q7EffectBench bench;
    bench.template create<TypeParam>();
    bench.run(noise(22050, 0.5f, 1));
    bench.setParameter("Mix", 0.0f);
    // Once the mix has glided there (a fifth of a second), nothing of the reverb is heard.
    bench.run(noise(8820, 0.5f, 2));
    const auto input = noise(8192, 0.5f, 3);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
}

TYPED_TEST(LightReverbs, SilenceAfterTheTailStaysSilenceFlaggedOrNot)
{
    // The loops flush what falls below about 1e-27: the tail ends far below audibility.
    TestSupport::expectSilenceAfterTheTail<TypeParam>(1e-9f);
}

TYPED_TEST(LightReverbs, ANewStreamClearsTheTail)
{
    for (const bool absent : {false, true})
    {
        Q7EffectBench bench;
        auto& reverb = bench.template create<TypeParam>();
        reverb.setParameter(LightReverb<TypeParam>::time, 1.0f);
        bench.run(noise(22050, 0.5f, 5));
        if (absent)
            EXPECT_TRUE(reverb.setStreamInfo(nullptr));
        else
            bench.setSampleRate(48000.0f);
        EXPECT_FLOAT_EQ(reverb.getParameter(LightReverb<TypeParam>::time), 1.0f) << "the settings stay";
        EXPECT_EQ(peak(bench.run(silence(8192)).output.channel(0)), 0.0f) << "nothing of the noise rings on";
    }
}

TYPED_TEST(LightReverbs, EveryCornerOfItsSettingsStaysFiniteAndDiesAway)
{
    // Each parameter at either end, the others at their other end or their defaults:
    // the loops keep a gain below 1 wherever they are set.
    for (const float corner : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& reverb = bench.template create<TypeParam>();
        for (std::int64_t i = 0; i < reverb.getNumParameters(1); ++i)
            reverb.setParameter(i, corner);
        reverb.setParameter(LightReverb<TypeParam>::mix, 1.0f);
        bench.prepare();
        const auto loud = bench.run(noise(44100, 1.0f, 7));
        const auto ringing = bench.run(silence(static_cast<std::int64_t>(44100.0f * 24.0f)));
        EXPECT_EQ(loud.allocations + ringing.allocations, 0u);
        const auto& tail = ringing.output.channel(0);
        ASSERT_TRUE(allFinite(loud.output.channel(0)) && allFinite(tail)) << "corner " << corner;
        EXPECT_LT(peak(loud.output.channel(0)), 4.0f) << "corner " << corner;
        EXPECT_LT(peak(slice(tail, static_cast<std::int64_t>(44100.0f * 23.0f), 44100)),
                  1e-3f * peak(loud.output.channel(0)))
            << "corner " << corner << ": dies away";
    }
}

TYPED_TEST(LightReverbs, AMonoInputComesOutWideUnlessTheWidthIsClosed)
{
    for (const float width : {1.0f, 0.0f})
    {
        Q7EffectBench bench;
        auto& reverb = wetLightReverb<TypeParam>(bench, 0.5f);
        reverb.setParameter(reverb.findParameter("Width", 0), width);
        bench.prepare();
        const auto output = bench.run(noise(22050, 0.5f, 4)).output;
        EXPECT_GT(rms(output.channel(0)), 0.01f);
        if (width > 0.0f)
        {
            EXPECT_GT(maxAbsDifference(output.channel(0), output.channel(1)), 0.01f) << "two unlike sides";
        }
        else
        {
            EXPECT_EQ(output.channel(0), output.channel(1)) << "no width: the reverb's mid on both sides";
        }
    }
}

namespace {

/**
    How sharply a signal bends against its own level, the most of any 10 ms: the largest
    second difference over the largest sample. A low tone bends gently (its frequency's
    square in radians per sample, whatever its level); a jump in it bends sharply.
*/
float sharpestBend(const std::vector<float>& signal)
{
    float sharpest = 0.0f;
    for (std::size_t start = 2; start + 441 <= signal.size(); start += 441)
    {
        float bend = 0.0f;
        float level = 0.0f;
        for (std::size_t i = start; i < start + 441; ++i)
        {
            bend = std::max(bend, std::fabs(signal[i] - 2.0f * signal[i - 1] + signal[i - 2]));
            level = std::max(level, std::fabs(signal[i]));
        }
        if (level > 1e-3f)
            sharpest = std::max(sharpest, bend / level);
    }
    return sharpest;
}

/** The brightness of a signal: the level of its first difference against its own level. */
float brightness(const std::vector<float>& signal)
{
    std::vector<float> difference(signal.size(), 0.0f);
    for (std::size_t i = 1; i < signal.size(); ++i)
        difference[i] = signal[i] - signal[i - 1];
    return rms(difference) / rms(signal);
}

/** The mean power of a signal's sinusoids at 16 frequencies spread over low .. high. */
double bandPower(const std::vector<float>& signal, double low, double high)
{
    double power = 0.0;
    for (int k = 0; k < 16; ++k)
    {
        const double a = toneAmplitude(signal, low + (high - low) * k / 15.0, 44100.0);
        power += a * a;
    }
    return power / 16.0;
}

/** A wet reverb that changes a parameter in the middle of a low sine: how sharply the
    output bends while it moves against how sharply it bent before. */
template <class Reverb>
float bendRatioWhenMoved(std::int64_t index, float from, float to)
{
    Q7EffectBench bench;
    auto& reverb = wetLightReverb<Reverb>(bench, 0.5f);
    reverb.setParameter(index, from);
    bench.prepare();
    // Long enough for every line to hold the tone and nothing of its start.
    const auto tone = sine(44100, 110.0, 44100.0, 0.5f);
    bench.run(tone);
    bench.run(tone);
    const float steady = sharpestBend(bench.run(tone).output.channel(0));
    reverb.setParameter(index, to);
    Q7RunOptions small;
    small.blockSize = 64;
    const float moving = sharpestBend(bench.run(tone, small).output.channel(0));
    return moving / steady;
}

} // namespace

TEST(EconomyReverb, DampingDarkensTheTailAgainstTheSameReverbWithout)
{
    std::vector<float> bright;
    for (const float damping : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& reverb = wetLightReverb<EconomyReverb>(bench, 0.6f);
        reverb.setParameter(EconomyReverb::Damping, damping);
        reverb.setParameter(EconomyReverb::HighCut, 1.0f);
        bench.prepare();
        bench.run(noise(44100, 0.5f, 8));
        const auto tail = bench.run(silence(44100)).output.channel(0);
        bright.push_back(brightness(slice(tail, 13230, 13230)));
    }
    EXPECT_LT(bright[1], 0.5f * bright[0]) << "the treble dies sooner than the mids";
}

TEST(EconomyReverb, SizeScalesTheLinesFourfoldAndANewSizeGlidesThereWithoutAClick)
{
    std::vector<float> longest;
    for (const float size : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& reverb = bench.create<EconomyReverb>();
        reverb.setParameter(EconomyReverb::Size, size);
        bench.prepare();
        const auto delays = reverb.lineDelays();
        longest.push_back(*std::max_element(delays.begin(), delays.end()));
        for (int k = 0; k < EconomyReverb::numLines; ++k)
        {
            EXPECT_GT(reverb.lineGain(k), 0.0f);
            EXPECT_LT(reverb.lineGain(k), 0.995f) << "a gain below 1 at every length";
        }
    }
    EXPECT_NEAR(longest[1] / longest[0], 4.0f, 0.01f);
    EXPECT_NEAR(longest[1], 0.0731f * 44100.0f, 1.0f) << "the hall's longest line, 73.1 ms";
    // Lines that jumped to their new lengths would bend a low tone thousands of times as sharply.
    EXPECT_LT(bendRatioWhenMoved<EconomyReverb>(EconomyReverb::Size, 0.0f, 1.0f), 20.0f)
        << "the lines stretch, reading between samples, instead of jumping";
}

namespace {

/** The normalised value at which a parameter reads plain (a type that rises with x). */
float normalisedFor(EconomyReverb& reverb, std::int64_t index, float plain)
{
    float low = 0.0f;
    float high = 1.0f;
    for (int step = 0; step < 40; ++step)
    {
        const float middle = 0.5f * (low + high);
        (reverb.getParameterInfo(index)->type->normalisedToValue(middle) < plain ? low : high) = middle;
    }
    return 0.5f * (low + high);
}

/** The left output of an impulse through the wet economy reverb, its Time at seconds. */
std::vector<float> economyResponse(float sampleRate, float seconds, float damping, double length)
{
    Q7EffectBench bench(benchAt(sampleRate));
    auto& reverb = wetLightReverb<EconomyReverb>(bench, 0.0f);
    reverb.setParameter(EconomyReverb::Time, normalisedFor(reverb, EconomyReverb::Time, seconds));
    reverb.setParameter(EconomyReverb::Damping, damping);
    bench.prepare();
    return bench.run(impulse(static_cast<std::int64_t>(sampleRate * length), 0, 0.5f)).output.channel(0);
}

/** The decay time of a response from Schroeder's backward integral: its fall from -5 to -35 dB, twice. */
double decayTime(const std::vector<float>& response, double sampleRate)
{
    std::vector<double> remaining(response.size() + 1, 0.0);
    for (std::size_t i = response.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + static_cast<double>(response[i]) * response[i];
    double start = -1.0;
    for (std::size_t i = 0; i < response.size(); ++i)
    {
        const double fallen = 10.0 * std::log10(remaining[i] / remaining[0]);
        if (start < 0.0 && fallen <= -5.0)
            start = static_cast<double>(i) / sampleRate;
        if (fallen <= -35.0)
            return 2.0 * (static_cast<double>(i) / sampleRate - start);
    }
    return INFINITY;
}

} // namespace

TEST(EconomyReverb, ItsTailIsAsSmoothAsTheRoomReverbsNotAsFourCombs)
{
    // The tail's second from 0.2 s on at its default Damping: four undiffused lines
    // stand some 12 dB above their mean in every third of an octave and grow dense only
    // after a third of a second; decaying noise stands 7.3 dB, the room and modulated
    // reverbs 8.1 to 8.8 dB, reaching the density of noise after about 0.1 s.
    for (const float seconds : {2.0f, 4.0f})
    {
        const auto response = economyResponse(44100.0f, seconds, 0.4f, 1.5);
        EXPECT_LT(TestSupport::bandPeakToMean(response, 44100.0, 0.2, 1.0), 9.5) << "Time " << seconds << " s";
        EXPECT_LT(TestSupport::timeToEchoDensity(response, 44100.0, 0.9), 0.1) << "Time " << seconds << " s";
    }
}

TEST(EconomyReverb, WithoutDampingItsTailFallsSixtyDecibelsInItsTimeAtEveryRate)
{
    // The allpasses in the loops lengthen them: their gains take that length along.
    for (const float sampleRate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const float seconds : {0.5f, 2.0f})
        {
            const auto response = economyResponse(sampleRate, seconds, 0.0f, 1.2 * seconds + 0.2);
            EXPECT_NEAR(decayTime(response, sampleRate), seconds, 0.1 * seconds)
                << sampleRate << " Hz, Time " << seconds << " s";
        }
}

TEST(SpringReverb, AnEchosHighNotesArriveBehindItsLowOnesTheMoreTheMoreDiffusion)
{
    // The first echo of the left side's shorter spring (its transit 33.7 ms, the other's
    // 38.9): when the loudest 2 ms of 3.4 kHz and of 1 kHz arrive within it.
    std::vector<double> lead;
    for (const float diffusion : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& reverb = wetLightReverb<SpringReverb>(bench, 0.0f);
        reverb.setParameter(SpringReverb::Diffusion, diffusion);
        reverb.setParameter(SpringReverb::LowCut, 0.0f);
        bench.prepare();
        EXPECT_EQ(reverb.stagesHeard(), diffusion > 0.0f ? 24.0f : 4.0f);
        const auto response = bench.run(impulse(4410, 0, 0.5f)).output.channel(0);
        auto loudestAt = [&response](double frequency) {
            double best = 0.0;
            double at = 0.0;
            for (int start = 1455; start + 88 <= 1702; start += 4)
            {
                const double a = toneAmplitude(slice(response, start, 88), frequency, 44100.0);
                if (a > best)
                {
                    best = a;
                    at = (start + 44) / 44.1;
                }
            }
            return at;
        };
        lead.push_back(loudestAt(3400.0) - loudestAt(1000.0));
    }
    EXPECT_GT(lead[0], 0.0) << "the chain delays the high notes more";
    EXPECT_GT(lead[1], lead[0] + 1.5) << "24 allpasses spread the echo into a chirp of milliseconds";
}

TEST(SpringReverb, WhatTheSpringsGiveBackStaysWithinTheirBand)
{
    Q7EffectBench bench;
    auto& reverb = wetLightReverb<SpringReverb>(bench, 0.5f);
    reverb.setParameter(SpringReverb::LowCut, 0.0f);
    bench.prepare();
    const auto wet = slice(bench.run(noise(88200, 0.5f, 9)).output.channel(0), 22050, 44100);
    const double inBand = bandPower(wet, 900.0, 1100.0);
    const double above = bandPower(wet, 9000.0, 11000.0);
    EXPECT_LT(10.0 * std::log10(above / inBand), -18.0) << "10 kHz against 1 kHz";
}

TEST(NonLinearReverb, AGatedBurstHoldsItsLevelForItsTimeAndAReverseOneSwellsUpToIt)
{
    struct Case
    {
        NonLinearReverb::ShapeChoice shape;
        const char* why;
    };
    for (const Case& c : {Case{NonLinearReverb::Gated, "gated"}, Case{NonLinearReverb::Reverse, "reverse"}})
    {
        Q7EffectBench bench;
        auto& reverb = wetLightReverb<NonLinearReverb>(bench, 0.75f);
        reverb.setParameter(NonLinearReverb::Shape, static_cast<float>(c.shape));
        bench.prepare();
        const double seconds = plainOf(reverb, NonLinearReverb::Time, 0.75f);
        const auto response = bench.run(impulse(44100, 0, 0.5f)).output.channel(0);
        const auto levels = windowLevels(response, 44100.0f, 0.04f);
        const auto windows = static_cast<std::size_t>(seconds / 0.04);
        const std::vector<float> early(levels.begin() + 1, levels.begin() + static_cast<std::ptrdiff_t>(windows / 3));
        const std::vector<float> late(levels.begin() + static_cast<std::ptrdiff_t>(2 * windows / 3),
                                      levels.begin() + static_cast<std::ptrdiff_t>(windows - 1));
        const double rise = decibels(rms(late), rms(early));
        if (c.shape == NonLinearReverb::Gated)
        {
            EXPECT_NEAR(rise, 0.0, 3.0) << c.why << ": level over its time";
            const auto [low, high] =
                std::minmax_element(levels.begin() + 1, levels.begin() + static_cast<std::ptrdiff_t>(windows - 1));
            EXPECT_LT(decibels(*high, *low), 12.0) << c.why << ": no window falls far below the others";
        }
        else
        {
            EXPECT_GT(rise, 10.0) << c.why << ": swelling";
        }
        // Either way it stops: 80 ms after its time, 60 dB below its loudest.
        const float loudest = *std::max_element(levels.begin(), levels.end());
        EXPECT_LT(rms(slice(response, static_cast<std::int64_t>((seconds + 0.08) * 44100.0), 4410)), 1e-3f * loudest)
            << c.why;
    }
}

TEST(NonLinearReverb, DryDelayHoldsTheDryBackBitForBitAndANewOneCrossfadesThere)
{
    Q7EffectBench bench;
    auto& reverb = bench.create<NonLinearReverb>();
    reverb.setParameter(NonLinearReverb::Mix, 0.0f);
    reverb.setParameter(NonLinearReverb::DryDelay, 0.1f); // 150 ms
    bench.prepare();
    EXPECT_EQ(reverb.dryDelaySamples(), 6615);
    const auto input = noise(22050, 0.5f, 12);
    const auto output = bench.run(input).output;
    EXPECT_EQ(slice(output.channel(0), 6615, 22050 - 6615), slice(input, 0, 22050 - 6615)) << "the input, 150 ms later";
    EXPECT_EQ(peak(slice(output.channel(1), 0, 6615)), 0.0f) << "nothing before it";

    EXPECT_LT(bendRatioWhenMoved<NonLinearReverb>(NonLinearReverb::Time, 0.3f, 0.9f), 20.0f)
        << "a new time crossfades to its taps instead of jumping";
}
