// The delays built on the shared echo line: dynamic, final and valve delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/delay/DynamicDelay.h"
#include "dsplib/effects/delay/FinalDelay.h"
#include "dsplib/effects/delay/ValveDelay.h"

using Fenn::Q7M::DynamicDelay;
using Fenn::Q7M::FinalDelay;
using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::ValveDelay;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

std::int64_t argMax(const std::vector<float>& signal, std::int64_t from = 0)
{
    // Ties go to the earliest sample, since max_element keeps the first of equals. The result
    // counts from the start of the signal, even when the search begins at a later position.
    const auto it = std::max_element(signal.begin() + from, signal.end(),
                                     [](float a, float b) { return std::abs(a) < std::abs(b); });
    return it - signal.begin();
}

// A click on the left input only.
Q7AudioBuffer leftClick(std::int64_t frames)
{
    // With the right input silent, the side on which an echo appears shows the path it took
    // through the line.
    return Q7AudioBuffer::fromChannels({impulse(frames, 0), silence(frames)});
}

// The normalised time of the final and valve delays for a shown time h in ms.
float halvedTimeFor(float h, float maxMs)
{
    // Inverts h = (1 + t² (maxMs - 1)) / 2, the time after halving. For 100 ms with a 4000 ms
    // range, t = sqrt(199 / 3999) = 0.223. The shortest time it can express is 0.5 ms, at t = 0; a
    // smaller h would put a negative number under the root.
    return std::sqrt((2.0f * h - 1.0f) / (maxMs - 1.0f));
}

} // namespace

TEST(DynamicDelay, PTCCTurnsSyncOffAndOtherKeysAreRefused)
{
    Q7EffectBench bench;
    auto& delay = bench.create<DynamicDelay>();
    EXPECT_FALSE(bench.writeData(kxFourCC("PTCX"), nullptr, 0));
    EXPECT_FALSE(bench.writeData(11, nullptr, 0));
    EXPECT_EQ(delay.getParameter(DynamicDelay::Sync), 1.0f) << "a refused key changes nothing";

    // The key alone is the command: it comes with no data and a size of zero.
    EXPECT_TRUE(bench.writeData(kxFourCC("PTCC"), nullptr, 0));
    EXPECT_EQ(delay.getParameter(DynamicDelay::Sync), 0.0f);
    // The type that formats Time depends on Sync, so it has to be fetched again after the switch.
    EXPECT_EQ(delay.getParameterInfo(DynamicDelay::Time)->type->getTypeCode(), 2) << "Time shows milliseconds again";
}

TEST(DynamicDelay, WithTheEnvelopeCentredItIsThePlainDelay)
{
    const auto input = noise(3 * 44100, 0.4f, 21);
    // Two separate benches keep the delay lines apart, while both get the same settings and the
    // same noise.
    Q7EffectBench plain, dynamic;
    plain.create<Fenn::Q7M::Delay>();
    dynamic.create<DynamicDelay>();
    for (Q7EffectBench* bench : {&plain, &dynamic})
    {
        bench->setParameter("Mode", 0.5f);
        bench->setParameter("Sync", 0.0f);
        bench->setParameter("Time", 0.2f);
        bench->setParameter("Ratio", 0.3f);
        bench->setParameter("HighCut", 0.6f);
    }
    // Only the dynamic delay has these two. Their centre means no modulation, and EnvMix has to be
    // moved there because its default already ducks the echo.
    dynamic.setParameter("EnvFbk", 0.5f);
    dynamic.setParameter("EnvMix", 0.5f);
    EXPECT_LT(maxAbsDifference(plain.run(input).output, dynamic.run(input).output), 1e-6f);
}

TEST(DynamicDelay, ALoudInputDucksTheEchoAndItBloomsInTheGap)
{
    Q7EffectBench bench;
    bench.create<DynamicDelay>();
    bench.setParameter("Sync", 0.0f);
    bench.setParameter("Time", 0.2f);
    // Defaults: EnvMix -100 % silences the echo from an envelope of 0.1.
    const auto loud = noise(2 * 44100, 0.5f, 3);
    const auto during = bench.run(loud);
    std::vector<float> echo(44100);
    // The first second is skipped so that the envelope is up and the line is filled. Taking the
    // known dry share away from the output leaves the echo alone.
    for (std::size_t i = 0; i < echo.size(); ++i)
        echo[i] = during.output.channel(0)[i + 44100] - 0.75f * loud[i + 44100];
    EXPECT_LT(rms(echo), 0.01f) << "under the input only the dry signal (0.75 at Mix 50 %) is heard";

    // The same bench runs on, so the line still holds echoes of the noise while the envelope
    // falls.
    const auto gap = bench.run(silence(44100));
    EXPECT_GT(rms(gap.output.channel(0)), 0.01f) << "the echo comes back once the input stops";
}

TEST(FinalDelay, TimeAtZeroUsesHalfAMillisecondAndShowsOne)
{
    Q7EffectBench bench;
    bench.create<FinalDelay>();
    bench.setParameter("Sync", 0.0f);
    EXPECT_EQ(bench.displayText("Time", 0.0f), "1 ms");
    // At t = 0 the range starts at 1 ms, and half of that is what the delay uses; the text above
    // shows it as a whole millisecond. At t = 1 the same halving turns 4000 ms into the 2.00 s
    // below.
    EXPECT_FLOAT_EQ(FinalDelay::ParameterInfoDelayTime(4000.0f).halvedValue(0.0f), 0.5f);
    EXPECT_EQ(bench.displayText("Time", 1.0f), "2.00 s");
    bench.setParameterText("Time", "100");
    EXPECT_EQ(bench.displayText("Time"), "100 ms") << "a typed time reads back as typed";
}

TEST(FinalDelay, WithACentredRatioALeftClickEchoesFirstOnTheRightOneSampleEarly)
{
    struct Case
    {
        float time;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, "Time at 0: 0.5 ms, 22 samples"},
        {halvedTimeFor(100.0f, 4000.0f), "about 100 ms"},
    };
    const FinalDelay::ParameterInfoDelayTime timeType(4000.0f);
    for (const auto& c : cases)
    {
        // The length comes from the delay's own time conversion and is cut to whole samples: 0.5
        // ms x 44.1 = 22.05 gives 22. Writing 4410 for the second case could miss by a sample,
        // because the square root and its inverse round in float.
        const auto n = static_cast<std::int64_t>(timeType.halvedValue(c.time) * 0.001f * 44100.0f);
        Q7EffectBench bench;
        bench.create<FinalDelay>();
        bench.setParameter("Sync", 0.0f);
        bench.setParameter("Time", c.time);
        // A fully wet mix keeps the click itself out of the output; otherwise firstAbove would
        // find it on the left at sample 0.
        bench.setParameter("Mix", 1.0f);
        bench.setParameter("Feedback", 0.5f);
        // A second of silence lets the new settings take hold before the click goes in.
        bench.run(silence(44100));
        const auto result = bench.run(leftClick(3 * n + 100));
        const auto& left = result.output.channel(0);
        const auto& right = result.output.channel(1);
        // For n = 22 the right side starts at sample 21 and the left at 43: one pass through the
        // line, then a second pass by way of the feedback.
        EXPECT_EQ(firstAbove(right, 0.05f), n - 1) << c.why << ": the first echo, on the right";
        EXPECT_EQ(firstAbove(left, 0.05f), 2 * n - 1) << c.why << ": the repeat changes sides";
    }
}

TEST(FinalDelay, KeyElevenAndAllSoundOffEmptyTheLine)
{
    // 0xB0 is a control change on the first MIDI channel and 0xB1 one on the second; controller
    // 120 is All Sound Off.
    const unsigned char allSoundOff[3] = {0xB0, 120, 0};
    const unsigned char otherChannel[3] = {0xB1, 120, 0};
    enum class Request
    {
        Nothing,
        KeyEleven,
        KeyTwelve,
        MidiFirstChannel,
        MidiSecondChannel,
        FullReset,
        PartialReset
    };
    struct Case
    {
        Request request;
        bool cleared;
        const char* why;
    };
    const Case cases[] = {
        {Request::Nothing, false, "the echo plays"},
        {Request::KeyEleven, true, "key 11 empties the line at the next block"},
        {Request::KeyTwelve, false, "key 12 is refused"},
        {Request::MidiFirstChannel, true, "controller 120 on the first channel"},
        {Request::MidiSecondChannel, false, "controller 120 on the second channel"},
        {Request::FullReset, true, "a full reset"},
        {Request::PartialReset, false, "reset(false) does nothing"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<FinalDelay>();
        bench.setParameter("Sync", 0.0f);
        bench.setParameter("Time", halvedTimeFor(200.0f, 4000.0f));
        bench.setParameter("Mix", 1.0f);
        bench.run(silence(44100));
        // The echo is due after 200 ms, or 8820 samples, so at the end of these 512 the click is
        // in the line and has not yet sounded.
        bench.run(impulse(512));
        // The request falls between two runs, so whatever it does to the line shows up only in the
        // silence that follows.
        switch (c.request)
        {
        case Request::KeyEleven: EXPECT_TRUE(bench.writeData(11, nullptr, 0)); break;
        case Request::KeyTwelve: EXPECT_FALSE(bench.writeData(12, nullptr, 0)); break;
        case Request::MidiFirstChannel: EXPECT_TRUE(delay.midiEvent(allSoundOff)); break;
        case Request::MidiSecondChannel: EXPECT_TRUE(delay.midiEvent(otherChannel)) << "every message is taken"; break;
        case Request::FullReset: delay.reset(true); break;
        case Request::PartialReset: delay.reset(false); break;
        case Request::Nothing: break;
        }
        const auto after = bench.run(silence(44100));
        if (c.cleared)
        {
            EXPECT_LT(peak(after.output.channel(1)), 1e-6f) << c.why;
        }
        else
        {
            // The cases that do not clear prove that the echo would have come, so the silence in
            // the others is the work of the request.
            EXPECT_GT(peak(after.output.channel(1)), 0.1f) << c.why;
        }
    }
}

TEST(FinalDelay, EightBeatsAtSixtyBpmAreHalvedToTheWholeLine)
{
    Q7EffectBench bench;
    auto& delay = bench.create<FinalDelay>();
    bench.setTempo(60.0);
    bench.setParameter("Time", 1.0f);
    bench.setParameter("Ratio", 0.0f);
    // Sync stays at its default, so Time counts beats, and eight of them at 60 bpm last 8 s. That
    // is over the 4 s line, so it is halved to 4 x 44100 = 176400 samples. No block has run: the
    // read lengths follow the settings at once.
    EXPECT_EQ(delay.leftReadSamples(), 88200) << "off centre, ratio 0: the left side has half of T";
    EXPECT_EQ(delay.rightReadSamples(), 176400) << "8 s halved once to 4 s";
}

TEST(ValveDelay, EightBeatsAtSixtyBpmHalveToEightSecondsWithTheRightTapAtFour)
{
    Q7EffectBench bench;
    auto& delay = bench.create<ValveDelay>();
    bench.setTempo(60.0);
    bench.setParameter("Time", 1.0f);
    // In ping-pong the left tap reads twice the set time, so it is the doubled 16 s that has to
    // fit. One halving brings the left tap to 8 s and the right tap to 4 s.
    EXPECT_EQ(delay.leftReadSamples(), 8 * 44100) << "16 s do not fit the 12 s line";
    EXPECT_EQ(delay.rightReadSamples(), 4 * 44100);
}

TEST(ValveDelay, FullFeedbackIsALoopGainOfNinetyEightPercent)
{
    Q7EffectBench bench;
    bench.create<ValveDelay>();
    bench.setParameter("Sync", 0.0f);
    bench.setParameter("Time", halvedTimeFor(100.0f, 12000.0f));
    // Both filters are opened fully so that they take as little as possible from the echo, and the
    // ratio measured below is that of the feedback.
    bench.setParameter("LowCut", 0.0f);
    bench.setParameter("HighCut", 1.0f);
    bench.setParameter("Mix", 1.0f);
    bench.setParameter("Feedback", 1.0f);
    bench.run(silence(44100));
    const auto result = bench.run(leftClick(4 * 8820 + 100));
    const auto& left = result.output.channel(0);
    // Ping-pong: the left tap reads twice the set time, the right tap the set time.
    const float first = left[8820];
    // The second echo comes one more left-tap length later, at sample 17640. Dividing it by the
    // first cancels the input level and leaves the gain of one trip round the loop.
    const float second = left[2 * 8820];
    EXPECT_NEAR(first, 0.5f, 0.01f) << "half of the left click enters the mono line";
    EXPECT_NEAR(second / first, 0.98f, 0.005f);
    EXPECT_GT(result.output.channel(1)[4410], 0.45f) << "the right tap sounds first";
}

TEST(ValveDelay, CrosswiseEchoesChangeSidesAtTheSetTime)
{
    Q7EffectBench bench;
    bench.create<ValveDelay>();
    bench.setParameter("Mode", 0.0f);
    bench.setParameter("Sync", 0.0f);
    bench.setParameter("Time", halvedTimeFor(100.0f, 12000.0f));
    bench.setParameter("Mix", 1.0f);
    bench.setParameter("Feedback", 0.5f);
    bench.run(silence(44100));
    const auto result = bench.run(leftClick(3 * 4410 + 100));
    // The right side gets a further echo at about three times the set time, still inside this run.
    // The feedback of 0.5 makes it weaker, so the largest sample is the first echo.
    EXPECT_EQ(argMax(result.output.channel(1)), 4410 - 1);
    EXPECT_EQ(argMax(result.output.channel(0)), 2 * 4410 - 1);
}

TEST(ValveDelay, KeyEightAndAllSoundOffEmptyTheLine)
{
    const unsigned char allSoundOff[3] = {0xB0, 120, 0};
    enum class Request
    {
        Nothing,
        KeyEight,
        KeyEleven,
        MidiFirstChannel
    };
    const struct
    {
        Request request;
        bool cleared;
    } cases[] = {{Request::Nothing, false},
                 {Request::KeyEight, true},
                 {Request::KeyEleven, false},
                 {Request::MidiFirstChannel, true}};
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<ValveDelay>();
        bench.setParameter("Sync", 0.0f);
        bench.setParameter("Time", halvedTimeFor(200.0f, 12000.0f));
        bench.setParameter("Mix", 1.0f);
        bench.run(silence(44100));
        bench.run(impulse(512));
        if (c.request == Request::KeyEight)
        {
            EXPECT_TRUE(bench.writeData(8, nullptr, 0));
        }
        else if (c.request == Request::KeyEleven)
        {
            EXPECT_FALSE(bench.writeData(11, nullptr, 0)) << "the final delay's key is not the valve delay's";
        }
        else if (c.request == Request::MidiFirstChannel)
        {
            EXPECT_TRUE(delay.midiEvent(allSoundOff));
        }
        const auto after = bench.run(silence(44100));
        // One comparison serves both outcomes: a cleared line must stay under 1e-6, and an
        // untouched one must reach at least that.
        EXPECT_EQ(peak(after.output.channel(1)) < 1e-6f, c.cleared) << static_cast<int>(c.request);
    }
}

namespace {

// A stream at 8 kHz with a cutoff far above its Nyquist frequency and the feedback up.
template <class Effect>
float peakWithCutoffAboveNyquist(const char* cutoff, float value)
{
    TestSupport::Q7BenchSettings settings;
    // At 8 kHz the Nyquist frequency is 4 kHz, well under the cutoffs the callers choose.
    settings.sampleRate = 8000.0f;
    Q7EffectBench bench(settings);
    bench.create<Effect>();
    bench.setParameter("Sync", 0.0f);
    bench.setParameter(cutoff, value);
    // Full feedback leaves the loop the least margin, so a filter that adds gain would build up
    // over the four seconds of noise.
    bench.setParameter("Feedback", 1.0f);
    const auto result = bench.run(noise(4 * 8000, 0.5f, 12));
    // A NaN can slip through a search for the maximum, so output that is not finite is reported as
    // a huge peak, which fails the callers' limit of 10.
    return allFinite(result.output.channel(0)) ? peak(result.output.channel(0)) : 1e30f;
}

} // namespace

TEST(EchoDelays, ACutoffAboveNyquistLeavesTheLoopStable)
{
    EXPECT_LT(peakWithCutoffAboveNyquist<Fenn::Q7M::Delay>("HighCut", 0.9f), 10.0f) << "14.8 kHz at 8 kHz";
    EXPECT_LT(peakWithCutoffAboveNyquist<FinalDelay>("FdbkFilterFreq", 1.0f), 10.0f) << "the 20 kHz damping";
    EXPECT_LT(peakWithCutoffAboveNyquist<ValveDelay>("HighCut", 0.9f), 10.0f) << "14.8 kHz at 8 kHz";
}
