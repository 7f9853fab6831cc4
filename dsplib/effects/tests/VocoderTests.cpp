/*
 * Tests a vocoder with two engines, digital and analog, that shapes a carrier in one input channel
 * by the voice in the other. The cases build such a stereo pair, choose an engine through the Mode
 * parameter and compare levels of chosen stretches of the output, often for both engines. Some
 * feed silence into the voice, or switch engines in mid-stream, to see what each engine still
 * holds. A start-up stretch is usually skipped, so the levels are those of settled filters and
 * envelopes.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/vocal/Vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Vocoder;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;
// The two ends of the normalised Mode parameter, used as loop values so that a case covers both
// engines.
constexpr float digitalMode = 0.0f;
constexpr float analogMode = 1.0f;

/** A voice-like modulator (a buzz with a slow level change) and a noise carrier. */
Q7AudioBuffer voiceAndCarrier(std::int64_t frames, std::uint32_t seed = 1)
{
    std::vector<float> voice(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < voice.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double phase = t * 140.0;
        // The fractional part of the phase makes a 140 Hz sawtooth between -0.3 and 0.3. The
        // second factor moves between 0.2 and 1.0 about once a second, so the modulator gets quiet
        // but does not stop by itself.
        voice[i] = static_cast<float>((0.6 * (phase - std::floor(phase)) - 0.3) * (0.6 + 0.4 * std::sin(6.0 * t)));
    }
    // The voice goes left and the carrier right, the order the effect expects until its Modulator
    // parameter says otherwise.
    return Q7AudioBuffer::fromChannels({voice, noise(frames, 0.4f, seed)});
}

Q7AudioBuffer swapped(const Q7AudioBuffer& buffer)
{
    return Q7AudioBuffer::fromChannels({buffer.channel(1), buffer.channel(0)});
}

} // namespace

TEST(Vocoder, TheDecimationFactorKeepsTheEnginesNearTwentyTwoKilohertz)
{
    struct Case
    {
        float sampleRate;
        std::int32_t factor;
        const char* reason;
    };
    // The factors match the whole part of the rate divided by 22000, with 1 as the least: 48000
    // gives 2.18, so 2, and 192000 gives 8.7, so 8. The engines then run at 24000 Hz in both
    // cases, and at 22050 Hz for the multiples of 44100.
    const Case cases[] = {
        {8000.0f, 1, "below 22 kHz the engines run at the full rate (fs / 22000 would be 0)"},
        {22050.0f, 1, "just above 22 kHz"},
        {32000.0f, 1, "below 44 kHz"},
        {44100.0f, 2, ""},
        {48000.0f, 2, ""},
        {88200.0f, 4, ""},
        {96000.0f, 4, ""},
        {176400.0f, 8, ""},
        {192000.0f, 8, ""},
    };
    for (const Case& c : cases)
    {
        Q7BenchSettings settings;
        // The rate must be in the settings before the bench is built from them.
        settings.sampleRate = c.sampleRate;
        Q7EffectBench bench(settings);
        auto& vocoder = bench.create<Vocoder>();
        EXPECT_EQ(vocoder.decimationFactor(), c.factor) << c.sampleRate << " " << c.reason;
        const auto output = bench.run(voiceAndCarrier(8192)).output.channel(0);
        EXPECT_TRUE(allFinite(output)) << c.sampleRate;
        // A finite output could still be silent, so the second half must also carry sound at each
        // rate.
        EXPECT_GT(rms(slice(output, 4096, 4096)), 1e-3f) << c.sampleRate;
    }
}

TEST(Vocoder, ModulatorRightSwapsTheRolesOfTheInputs)
{
    for (const float mode : {digitalMode, analogMode})
    {
        const auto input = voiceAndCarrier(16384);
        Q7EffectBench left;
        left.create<Vocoder>();
        left.setParameter("Mode", mode);
        left.prepare();
        Q7EffectBench right;
        right.create<Vocoder>();
        right.setParameter("Mode", mode);
        right.setParameter("Modulator", 1.0f);
        right.prepare();
        const auto normal = left.run(input).output;
        const auto reversed = right.run(swapped(input)).output;
        // Swapping the inputs and the roles together must cancel out to the last bit, since both
        // benches then do the same arithmetic.
        EXPECT_EQ(maxAbsDifference(normal, reversed), 0.0f) << "mode " << mode;
        EXPECT_GT(rms(normal.channel(0)), 1e-3f);
    }
}

TEST(Vocoder, BothOutputsAlwaysCarryTheSameSignal)
{
    Q7EffectBench bench;
    bench.create<Vocoder>();
    // Some of each dry input is mixed in. They come from different channels, so a mix that kept
    // left and right apart would fail here.
    bench.setParameter("CarMix", 0.5f);
    bench.setParameter("ModMix", 0.5f);
    const auto output = bench.run(voiceAndCarrier(8192)).output;
    EXPECT_EQ(maxAbsDifference(output.channel(0), output.channel(1)), 0.0f);
}

TEST(Vocoder, WithEveryGainAtItsLowestTheOutputIsSilent)
{
    for (const float mode : {digitalMode, analogMode})
    {
        Q7EffectBench bench;
        bench.create<Vocoder>();
        bench.setParameter("Mode", mode);
        // Covers the dry paths as well as the vocoded ones, since any one left open would let the
        // input through.
        for (const char* gain : {"ModMix", "ModHigh", "VocMix", "VocHigh", "CarMix"})
            bench.setParameter(gain, 0.0f);
        bench.prepare();
        EXPECT_LT(peak(bench.run(voiceAndCarrier(8192)).output.channel(0)), 1e-6f) << "mode " << mode;
    }
}

TEST(Vocoder, TheCarrierSpeaksOnlyWhileTheModulatorDoes)
{
    for (const float mode : {digitalMode, analogMode})
    {
        Q7EffectBench bench;
        bench.create<Vocoder>();
        bench.setParameter("Mode", mode);
        bench.prepare();
        auto input = voiceAndCarrier(3 * 44100);
        // The voice stops after a second; the carrier goes on.
        std::fill(input.channel(0).begin() + 44100, input.channel(0).end(), 0.0f);
        const auto output = bench.run(input).output.channel(0);
        const float speaking = rms(slice(output, 22050, 22050));
        // The third second, which begins a full second after the voice stopped, so a normal
        // release has had time to run out. The noise carrier is still playing there.
        const float quiet = rms(slice(output, 2 * 44100, 44100));
        EXPECT_GT(speaking, 1e-2f) << "mode " << mode;
        EXPECT_LT(quiet, 0.05f * speaking) << "mode " << mode;
    }
}

TEST(Vocoder, ReleaseAtTheTopFreezesTheBandEnvelopes)
{
    auto levelAfterTheVoiceStops = [](float release) {
        Q7EffectBench bench;
        bench.create<Vocoder>();
        bench.setParameter("Release", release);
        // Closes the high path, so that the measured level comes from the band envelopes the
        // release acts on.
        bench.setParameter("VocHigh", 0.0f);
        bench.prepare();
        auto input = voiceAndCarrier(2 * 44100);
        std::fill(input.channel(0).begin() + 44100, input.channel(0).end(), 0.0f);
        const auto output = bench.run(input).output.channel(0);
        // The level from half a second after the voice stops, relative to the level while it
        // spoke. Taking a ratio cancels the overall gain, which may differ between the two release
        // settings.
        return rms(slice(output, 44100 + 22050, 22050)) / rms(slice(output, 22050, 22050));
    };
    EXPECT_GT(levelAfterTheVoiceStops(1.0f), 0.5f) << "held";
    EXPECT_LT(levelAfterTheVoiceStops(0.2f), 0.05f) << "released";
}

TEST(Vocoder, FormantShiftResamplesTheModulatorFrameByTheMappingsStep)
{
    // The ratio is 2^(-v/12) and the frame is read with step 1/ratio: +12 reads every
    // second value (about 360 of 720), -12 every value twice (about 1440).
    struct Case
    {
        float formant;
        std::int32_t low;
        std::int32_t high;
    };
    // The parameter covers -12 to +12 semitones: 0.5 is no shift and reads all 720 values, 1.0 is
    // +12 with step 2, and 0.0 is -12 with step 0.5. The shifted cases allow a few values less or
    // more than 360 and 1440 for the ends of the frame.
    for (const Case& c : {Case{0.5f, 720, 720}, Case{1.0f, 355, 365}, Case{0.0f, 1430, 1440}})
    {
        Q7EffectBench bench;
        auto& vocoder = bench.create<Vocoder>();
        bench.setParameter("Mode", digitalMode);
        bench.setParameter("Formant", c.formant);
        bench.prepare();
        bench.run(voiceAndCarrier(8192));
        // Read after audio has run, because the length describes a frame that has been analysed.
        EXPECT_GE(vocoder.analysedLength(), c.low) << c.formant;
        EXPECT_LE(vocoder.analysedLength(), c.high) << c.formant;
    }
}

TEST(Vocoder, ReturningToAnEngineNeverReplaysWhatItHeldBefore)
{
    // Loud sound in one engine, a moment in the other, then silence back in the first:
    // whatever the first engine held is gone, however short the moment was.
    struct Case
    {
        float first;
        float second;
        std::int64_t moment;
    };
    const Case cases[] = {
        {digitalMode, analogMode, 64},   // fewer samples than a frame has entries
        {digitalMode, analogMode, 4096}, // long enough to clear every entry on the way
        {analogMode, digitalMode, 64},   // fewer blocks than there are bands
    };
    for (const Case& c : cases)
    {
        Q7EffectBench bench;
        bench.create<Vocoder>();
        bench.setParameter("Mode", c.first);
        bench.prepare();
        bench.run(voiceAndCarrier(44100));
        // The mode changes in a running stream, without another prepare(), so the switch itself
        // has to get rid of what the first engine held.
        bench.setParameter("Mode", c.second);
        bench.run(silence(c.moment));
        bench.setParameter("Mode", c.first);
        // The input is silent from the switch on, so any lasting sound here can come only from
        // state kept inside the effect.
        const auto output = bench.run(silence(44100)).output.channel(0);
        // Past the click of the switch itself (the input filters settle to the new
        // mode), a replay would last a frame of 1440 samples at the old level.
        EXPECT_LT(peak(slice(output, 256, 44100 - 256)), 1e-4f)
            << "from mode " << c.first << " for " << c.moment << " samples";
    }
}
