// The five-channel parametric equaliser: each channel sounds as the stereo equaliser
// makes it, and a patch sees the few differences it was built with.
#include "dsplib/effects/eq/SurroundParametricEQ.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/registry/LibraryEffects.h"
#include "dspblocks/filters/EQBand.h"
#include "dspblocks/filters/EQGain.h"
#include "dsplib/effects/tests/EventLog.h"

using Fenn::Q7M::EQBand;
using Fenn::Q7M::EQGain;
using Fenn::Q7M::ParametricEQ;
using Fenn::Q7M::SurroundParametricEQ;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

constexpr int surroundChannelCount = SurroundParametricEQ::numChannels;

// As many outputs as inputs. A bench built without these settings serves as the stereo one.
Q7BenchSettings streamOfChannels(int count)
{
    Q7BenchSettings settings;
    settings.numInputs = count;
    settings.numOutputs = count;
    return settings;
}

/** A different noise on each channel, so that a state shared between channels shows. */
Q7AudioBuffer distinctNoises(int channels, std::int64_t frames, std::uint32_t seed)
{
    std::vector<std::vector<float>> signals;
    for (int c = 0; c < channels; ++c)
        signals.push_back(noise(frames, 0.5f, seed + static_cast<std::uint32_t>(c)));
    return Q7AudioBuffer::fromChannels(signals);
}

/** Channels a and b of a buffer as a stereo buffer. */
Q7AudioBuffer pairOf(const Q7AudioBuffer& buffer, int a, int b)
{
    // The same source channel may appear in more than one pair, and a may even come after b.
    return Q7AudioBuffer::fromChannels({buffer.channel(a), buffer.channel(b)});
}

// Uses the parameter enum of the common base, so one list of settings can drive both the stereo
// and the surround equaliser.
struct EQSetting
{
    Fenn::Q7M::ParametricEQBase::Parameter parameter;
    float value;
};

/** Settings taken at once (before the stream is set up again), then changes that glide in
    while audio runs. */
struct EQSoundCase
{
    const char* why;
    std::vector<EQSetting> atStart;
    std::vector<EQSetting> whileRunning;
};

/** What an equaliser on bench makes of first and then second, the changes made between
    them; channels one after the other. */
std::vector<Q7AudioBuffer> equalise(Q7EffectBench& bench, const EQSoundCase& c, const Q7AudioBuffer& first,
                                    const Q7AudioBuffer& second)
{
    // Goes through the bench's effect in general, so the helper needs no knowledge of which
    // equaliser was created.
    for (const auto& s : c.atStart)
        bench.effect().setParameter(s.parameter, s.value);
    // Setting up after the first changes makes them hold from the first frame; the later ones get
    // no prepare() and therefore glide.
    bench.prepare();
    // Blocks shorter than a glide, so that glides run across block ends.
    Q7RunOptions blocks;
    blocks.blockSize = 100;
    std::vector<Q7AudioBuffer> outputs;
    outputs.push_back(bench.run(first, blocks).output);
    for (const auto& s : c.whileRunning)
        bench.effect().setParameter(s.parameter, s.value);
    // Runs on with the filter states and gains that the first signal left behind, so the two runs
    // must stay in this order.
    outputs.push_back(bench.run(second, blocks).output);
    return outputs;
}

// Compares bit patterns, which is stricter than ==: 0 and -0 count as different. It stops at the
// first differing frame, so one fault does not print thousands of lines.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[i]), std::bit_cast<std::uint32_t>(expected[i]))
            << what << ", frame " << i;
}

// Looks the descriptor up on every call, because the type behind a gain or Q changes with the band
// type.
std::string displayOf(Fenn::Q7M::kxDSP& dsp, std::int64_t index, float normalised)
{
    char text[Fenn::Q7M::kxParameterTextSize];
    dsp.getParameterInfo(index)->type->getDisplayText(normalised, text, sizeof text);
    return text;
}

} // namespace

TEST(SurroundParametricEQ, EachOfTheFiveChannelsSoundsAsTheStereoEqualiserMakesIt)
{
    using P = Fenn::Q7M::ParametricEQBase;
    // Each case runs on both equalisers with the same values; only the number of channels differs.
    const EQSoundCase cases[] = {
        {"the defaults", {}, {}},
        {"every section at work",
         {{P::LowCutIn, 1.0f},
          {P::LowCutType, 1.0f},
          {P::LowFreq, 0.6f},
          {P::LowGain, 0.8f},
          {P::LowType, 1.0f},
          {P::LowMidGain, 0.7f},
          {P::LowMidQ, 0.6f},
          {P::HighMidGain, 0.2f},
          {P::HighGain, 0.3f},
          {P::HighCutIn, 1.0f},
          {P::HighCutType, 0.66f},
          {P::HighCutFreq, 0.7f},
          {P::Gain, 0.6f}},
         {}},
        {"gain, bell and cut gliding in while audio runs",
         {},
         {{P::LowMidGain, 0.9f}, {P::Gain, 0.2f}, {P::HighCutIn, 1.0f}, {P::HighType, 1.0f}, {P::HighGain, 0.9f}}},
        {"a band switched off gliding out", {{P::HighMidGain, 0.9f}}, {{P::HighMidIn, 0.0f}, {P::LowCutIn, 1.0f}}},
    };
    const auto first = distinctNoises(surroundChannelCount, 2000, 1);
    const auto second = distinctNoises(surroundChannelCount, 3000, 11);
    // The stereo equaliser hears the channels two at a time.
    const int pairs[][2] = {{0, 1}, {2, 3}, {4, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench surround(streamOfChannels(surroundChannelCount));
        surround.create<SurroundParametricEQ>();
        // The surround run is made once per case, and its five outputs are then compared with
        // three separate stereo runs.
        const auto five = equalise(surround, c, first, second);
        for (const auto& pair : pairs)
        {
            // A new stereo equaliser for every pair; states left by the pair before would spoil
            // the bit comparison.
            Q7EffectBench stereo;
            stereo.create<ParametricEQ>();
            const auto two = equalise(stereo, c, pairOf(first, pair[0], pair[1]), pairOf(second, pair[0], pair[1]));
            // Part 0 is the output before the running changes and part 1 the output after them.
            for (std::size_t part = 0; part < five.size(); ++part)
                for (int side = 0; side < 2; ++side)
                    expectSameBits(five[part].channel(pair[side]), two[part].channel(side),
                                   "channel " + std::to_string(pair[side]) + ", part " + std::to_string(part));
        }
        // Matching the stereo equaliser would not show that both leave the sound alone, so the
        // defaults are also compared with the input itself.
        if (c.atStart.empty() && c.whileRunning.empty())
            expectSameBits(five[1].channel(4), second.channel(4), "the defaults pass the input");
    }
}

TEST(SurroundParametricEQ, ANarrowerStreamHasOnlyItsOwnChannelsReadAndWritten)
{
    // A caller with two channels hands over two channel pointers: the rear and centre
    // pointers it does not have are never read (the address sanitizer would see it).
    Q7EffectBench bench(streamOfChannels(2));
    // The five-channel effect on a two-channel stream, set like the stereo reference below and
    // expected to give the same output.
    auto& eq = bench.create<SurroundParametricEQ>();
    eq.setParameter(SurroundParametricEQ::LowMidGain, 0.9f);
    bench.prepare();
    Q7EffectBench reference;
    reference.create<ParametricEQ>().setParameter(ParametricEQ::LowMidGain, 0.9f);
    reference.prepare();

    // Exactly two channels each, with no spare ones that could hide an access to a third.
    auto input = distinctNoises(2, 512, 3);
    Q7AudioBuffer output(2, 512);
    Q7AudioBuffer expected(2, 512);
    bench.processBlock(input, output, 0, 512, 0);
    reference.processBlock(input, expected, 0, 512, 0);
    EXPECT_EQ(output.channel(0), expected.channel(0));
    EXPECT_EQ(output.channel(1), expected.channel(1));
}

TEST(SurroundParametricEQ, ItFiltersEveryChannelTheCallerHoldsUpToFive)
{
    struct CallerCase
    {
        const char* why;
        std::int32_t numInputs;
        std::int32_t numOutputs;
        bool inPlace;
        // How many channels must come out filtered: the smallest of five, the outputs and the
        // channels that can be read. In place the outputs themselves are what is read, so 2 inputs
        // and 5 outputs give 5 in place but 2 with separate buffers.
        int filtered;
    };
    const CallerCase cases[] = {
        {"five inputs into five outputs", 5, 5, false, 5},
        {"in place on five outputs of a stereo input, as a patch runs its parts: the inputs are the outputs", 2, 5,
         true, 5},
        {"in place on the stereo outputs of a stream without inputs, as an instrument's patch has", 0, 2, true, 2},
        {"in place on eight outputs: five filtered, the others left as they were", 8, 8, true, 5},
        {"five outputs from two inputs of their own: only the two are read", 2, 5, false, 2},
        {"five inputs into two outputs", 5, 2, false, 2},
        {"stereo in place", 2, 2, true, 2},
    };
    constexpr std::int64_t frames = 512;
    // One setting for the reference and for every case, so that their outputs can be compared
    // directly.
    const auto setUp = [](Q7EffectBench& bench) {
        auto& eq = bench.create<SurroundParametricEQ>();
        eq.setParameter(SurroundParametricEQ::LowMidGain, 0.9f);
        eq.setParameter(SurroundParametricEQ::HighCutIn, 1.0f);
        bench.prepare();
    };
    // One full five-channel run provides the expected output of every case. This works because
    // channel c gets the same noise (seed 3 + c) at any channel count and the channels do not
    // influence each other.
    Q7EffectBench five(streamOfChannels(surroundChannelCount));
    setUp(five);
    auto fiveIn = distinctNoises(surroundChannelCount, frames, 3);
    Q7AudioBuffer expected(surroundChannelCount, frames);
    five.processBlock(fiveIn, expected, 0, frames, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7BenchSettings settings;
        settings.numInputs = c.numInputs;
        settings.numOutputs = c.numOutputs;
        Q7EffectBench bench(settings);
        setUp(bench);
        // Arrays of exactly the channels the caller has: a pointer read past them is a
        // heap overflow the address sanitizer reports.
        const auto original = distinctNoises(c.inPlace ? c.numOutputs : c.numInputs, frames, 3);
        // A copy, because an in-place run overwrites its input and the original is still needed
        // for the comparison.
        auto input = original;
        Q7AudioBuffer separate(c.numOutputs, frames);
        // An alias, not a copy: in place, input and output have to be the very same memory.
        Q7AudioBuffer& output = c.inPlace ? input : separate;
        bench.processBlock(input, output, 0, frames, 0);
        for (int channel = 0; channel < c.numOutputs; ++channel)
        {
            // What an unfiltered channel must still hold: its own input in place, or the zeros of
            // a new buffer otherwise. The conditional yields a temporary, which the const
            // reference keeps alive to the end of the loop body.
            const std::vector<float>& untouched =
                c.inPlace ? original.channel(channel) : std::vector<float>(static_cast<std::size_t>(frames), 0.0f);
            // The filtered count is never above five, so the reference is only read for channels
            // it has.
            EXPECT_EQ(output.channel(channel), channel < c.filtered ? expected.channel(channel) : untouched)
                << "channel " << channel << (channel < c.filtered ? " filtered" : " left alone");
        }
    }
}

TEST(SurroundParametricEQ, TheSwitchesReadOutAndInAndEveryOtherDescriptorIsTheStereoOnes)
{
    Q7EffectBench surround(streamOfChannels(surroundChannelCount));
    auto& five = surround.create<SurroundParametricEQ>();
    Q7EffectBench stereo;
    auto& two = stereo.create<ParametricEQ>();
    // Fatal, because the loop below uses one index for both effects.
    ASSERT_EQ(five.getNumParameters(1), two.getNumParameters(1));
    // Once with shelves and once with bells, since the descriptors of gain and Q depend on the
    // type.
    for (const bool bells : {false, true})
    {
        // The gain and Q ranges follow the band type in both.
        for (auto* eq : {static_cast<Fenn::Q7M::kxDSP*>(&five), static_cast<Fenn::Q7M::kxDSP*>(&two)})
        {
            eq->setParameter(ParametricEQ::LowType, bells ? 1.0f : 0.0f);
            eq->setParameter(ParametricEQ::HighType, bells ? 1.0f : 0.0f);
        }
        for (std::int64_t i = 0; i < two.getNumParameters(1); ++i)
        {
            SCOPED_TRACE(two.getParameterInfo(i)->name);
            const auto* mine = five.getParameterInfo(i);
            const auto* theirs = two.getParameterInfo(i);
            EXPECT_STREQ(mine->name, theirs->name);
            EXPECT_STREQ(mine->label, theirs->label);
            EXPECT_EQ(mine->defaultValue, theirs->defaultValue);
            EXPECT_EQ(mine->flags, theirs->flags);
            EXPECT_EQ(five.getParameter(i), two.getParameter(i));
            // Both ends, the middle, and one uneven value that lies on no obvious step.
            for (const float x : {0.0f, 0.37f, 0.5f, 1.0f})
            {
                std::string expected = displayOf(two, i, x);
                // The texts carry the empty unit after a blank: "On ", "Off ".
                if (SurroundParametricEQ::isSwitch(i))
                {
                    // Confirms the stereo text before it is translated, so that an unexpected
                    // third text fails here and is not quietly taken for "Off ".
                    ASSERT_TRUE(expected == "On " || expected == "Off ") << expected;
                    // Only the word changes and the trailing blank stays: "On " becomes "In ".
                    expected = expected == "On " ? "In " : "Out ";
                }
                EXPECT_EQ(displayOf(five, i, x), expected) << "at " << x << (bells ? ", bells" : ", shelves");
            }
        }
    }
}

TEST(SurroundParametricEQ, AnswersOnlyTheCurveKeysAndDrawsTheStereoCurve)
{
    Q7EffectBench surround(streamOfChannels(surroundChannelCount));
    surround.create<SurroundParametricEQ>();
    Q7EffectBench stereo;
    stereo.create<ParametricEQ>();

    struct KeyCase
    {
        std::uint32_t key;
        bool answered;
        const char* why;
    };
    const KeyCase keys[] = {
        {SurroundParametricEQ::curvePointsKey, true, "the curve's point count"},
        {SurroundParametricEQ::responseCurveKey, true, "the curve"},
        {ParametricEQ::patchResponseCurveKey, false, "no curve of a patch's own values"},
        {Fenn::Q7M::kxFourCC("omtl"), false, "no left output meter"},
        {Fenn::Q7M::kxFourCC("omtr"), false, "no right output meter"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(!surround.readData(k.key).empty(), k.answered) << k.why;

    // Read before the refused write, so that the check after it can show that the frequency range
    // has not moved.
    const std::string widest = displayOf(surround.effect(), SurroundParametricEQ::LowMidFreq, 1.0f);
    // Refusing has two sides: the call returns false, and the display text of the top frequency
    // stays as it was.
    EXPECT_FALSE(surround.writeData(ParametricEQ::threeBandModeKey, nullptr, 0)) << "no three-band mode";
    EXPECT_EQ(displayOf(surround.effect(), SurroundParametricEQ::LowMidFreq, 1.0f), widest);
    EXPECT_EQ(widest, displayOf(stereo.effect(), ParametricEQ::LowMidFreq, 1.0f)) << "40..8000 Hz as the stereo one";
    // A point count of 513 is turned down, while the 200 written below is accepted.
    EXPECT_FALSE(surround.writeValue<std::int32_t>(SurroundParametricEQ::curvePointsKey, 513));

    // Both equalisers get the same count and the same four settings, otherwise their curves could
    // not be compared byte for byte.
    for (auto* bench : {&surround, &stereo})
    {
        bench->writeValue<std::int32_t>(SurroundParametricEQ::curvePointsKey, 200);
        bench->setParameter("LowCutIn", 1.0f);
        bench->setParameter("LowMidGain", 0.8f);
        bench->setParameter("HighType", 1.0f);
        bench->setParameter("HighGain", 0.1f);
    }
    const auto mine = surround.readData(SurroundParametricEQ::responseCurveKey);
    // 200 points come back as 199 values of four bytes each, 796 bytes in all.
    EXPECT_EQ(mine.size(), 199u * 4u);
    EXPECT_EQ(mine, stereo.readData(ParametricEQ::responseCurveKey));
}

TEST(SurroundParametricEQ, ABandTypeChangeAnnouncesOnlyItselfAndNoDescriptorIsDynamic)
{
    struct TypeCase
    {
        ParametricEQ::Parameter type;
        ParametricEQ::Parameter gain;
        ParametricEQ::Parameter q;
    };
    const TypeCase cases[] = {{ParametricEQ::LowType, ParametricEQ::LowGain, ParametricEQ::LowQ},
                              {ParametricEQ::HighType, ParametricEQ::HighGain, ParametricEQ::HighQ}};
    for (const auto& c : cases)
    {
        Q7EffectBench bench(streamOfChannels(surroundChannelCount));
        auto& eq = bench.create<SurroundParametricEQ>();
        std::vector<TestSupport::EventLog::Event> events;
        eq.setListener(new TestSupport::EventLog(events));
        // Puts the gain at the top of its range first, so the text read later shows the limit that
        // goes with the new type.
        eq.setParameter(c.gain, 1.0f);
        // Drops the event of the gain change, leaving only what the type change announces.
        events.clear();
        eq.setParameter(c.type, 1.0f);
        // Fatal, since the next line reads the first event.
        ASSERT_EQ(events.size(), 1u) << "the stereo equaliser also announces gain and Q here";
        EXPECT_EQ(events[0].index, c.type);
        // The new range applies although no event said so: a listener that wants the gain's new
        // text has to ask for it after a type change.
        EXPECT_EQ(displayOf(eq, c.gain, 1.0f), "+18.0 dB") << "the range follows the type all the same";
        for (std::int64_t i = 0; i < eq.getNumParameters(1); ++i)
            EXPECT_FALSE(eq.isParameterInfoDynamic(i)) << i;
    }
}

TEST(SurroundParametricEQ, BlocksProcessedOnFlaggedSilenceCarryTheFiveChannelBits)
{
    Q7EffectBench bench(streamOfChannels(surroundChannelCount));
    bench.create<SurroundParametricEQ>();
    constexpr std::uint64_t five = SurroundParametricEQ::fiveChannelFlags;

    // An ordinary run with sound, which also leaves the effect with a tail to work through.
    const auto loud = bench.run(noise(2048, 0.5f, 2));
    for (const auto flags : loud.blockFlags)
        EXPECT_EQ(flags & five, 0u) << "sound that is not flagged silent leaves the bits alone";

    // 0.2 s of tail (8820 samples): 18 blocks of 512 are processed, then the effect rests.
    const auto quiet = bench.runSilence(44100);
    // The run must reach well past block 18, so that both working and resting blocks are seen;
    // 44100 frames in blocks of 512 make 87.
    ASSERT_GT(quiet.blockFlags.size(), 20u);
    for (std::size_t block = 0; block < quiet.blockFlags.size(); ++block)
    {
        // Block 17 starts after 17 x 512 = 8704 silent samples, still within the tail of 8820.
        // Block 18 would start after 9216 and is the first at rest.
        const bool processed = block < 18;
        EXPECT_EQ(quiet.reportedSilent(block), !processed) << "block " << block;
        // The five-channel bits go with the processing: set in every block worked on under flagged
        // silence, absent once the effect rests.
        EXPECT_EQ(quiet.blockFlags[block] & five, processed ? five : 0u) << "block " << block;
    }

    // Changed while the effect is at rest, and followed only by flagged silence, so nothing but
    // the pending change can wake it.
    bench.setParameter("Gain", 0.8f);
    const auto woken = bench.runSilence(512);
    EXPECT_FALSE(woken.reportedSilent(0)) << "a pending change is glided in even at rest";
    EXPECT_EQ(woken.blockFlags[0] & five, five);
}

TEST(SurroundParametricEQ, PatchesMakeItByNameThroughTheRegistry)
{
    Fenn::Q7M::Q7Registry registry;
    // The lookup must find nothing before the library's effects are registered, which shows that
    // the registration below is what makes the name usable.
    EXPECT_EQ(registry.findCreatable("SurroundParametricEQ"), nullptr) << "known by name, made by nothing yet";
    Fenn::Q7M::registerLibraryEffects(registry);
    // The fields checked below start at values the registry must replace (no name, no effect, kind
    // -1, MIDI wanted), so a field it forgets to fill shows up.
    struct
    {
        const char* typeName = nullptr;
        Fenn::Q7M::kxDSP* dsp = nullptr;
        std::int32_t kind = -1;
        bool wantsMidi = true;
        bool producesMidi = true;
    } part;
    Fenn::Q7M::kxStreamInfo stream;
    // Fatal, because everything after it uses the created effect.
    ASSERT_TRUE(registry.createDSP(&part, "SurroundParametricEQ", nullptr, &stream));
    // The caller owns the new effect, and the pointer deletes it when the test ends, also after a
    // failed check.
    std::unique_ptr<Fenn::Q7M::kxDSP> dsp(part.dsp);
    EXPECT_STREQ(part.typeName, "SurroundParametricEQ");
    EXPECT_EQ(part.kind, Fenn::Q7M::Q7Registry::Effect);
    EXPECT_FALSE(part.wantsMidi);
    EXPECT_NE(dynamic_cast<SurroundParametricEQ*>(dsp.get()), nullptr);
    // The cast must fail: the two equalisers share a base, but code that looks for the stereo
    // class must not mistake this one for it.
    EXPECT_EQ(dynamic_cast<ParametricEQ*>(dsp.get()), nullptr) << "not a stereo equaliser to whoever asks";
    EXPECT_EQ(dsp->getNumParameters(1), SurroundParametricEQ::NumParameters);
}

// The gain stage over five channels: each channel ramps exactly as a stereo pair does.
TEST(EQGain, FiveChannelsRampAsAStereoPairDoesAndArriveTogether)
{
    // Longer than the glide of 884 samples, so a ramp begins and ends within a single block.
    constexpr int frames = 1000;
    const auto input = distinctNoises(surroundChannelCount, frames, 21);
    EQGain five;
    // One stereo stage for each pair of channels; the third gets channel 4 on both sides to make
    // up the pair.
    EQGain pair[3];
    five.reset(44100.0f);
    for (auto& g : pair)
        g.reset(44100.0f);
    // The second gain starts from the first one's -6 dB, so the ramp is tested downwards from
    // unity and upwards from a reduced level.
    for (const float db : {-6.0f, 12.0f})
    {
        five.setGain(db);
        for (auto& g : pair)
            g.setGain(db);
        // The block after a change keeps the old gain, the next glides over 884 samples.
        for (int block = 0; block < 2; ++block)
        {
            Q7AudioBuffer out(surroundChannelCount, frames);
            const float* in[surroundChannelCount];
            for (int c = 0; c < surroundChannelCount; ++c)
                in[c] = input.channel(c).data();
            five.processSurround(in, out.pointers(), surroundChannelCount, frames);
            const int pairs[][2] = {{0, 1}, {2, 3}, {4, 4}};
            for (int p = 0; p < 3; ++p)
            {
                std::vector<float> left(frames), right(frames);
                // The three stereo stages run block for block with the five-channel one, so all of
                // them are always at the same point of their ramps.
                pair[p].processStereo(in[pairs[p][0]], in[pairs[p][1]], left.data(), right.data(), frames);
                expectSameBits(out.channel(pairs[p][0]), left, "channel " + std::to_string(pairs[p][0]));
                expectSameBits(out.channel(pairs[p][1]), right, "channel " + std::to_string(pairs[p][1]));
            }
            if (block == 1)
            {
                // Frame 990 lies past the end of the ramp at 884, so every channel must have
                // exactly the final gain: about 0.501 for -6 dB and 3.981 for +12 dB.
                for (int c = 0; c < surroundChannelCount; ++c)
                    EXPECT_EQ(out.channel(c)[990], in[c][990] * std::pow(10.0f, db / 20.0f)) << "channel " << c;
            }
        }
        // All channels share one ramp, and it has to be over here, or the next gain would start
        // from the middle of a glide.
        EXPECT_FALSE(five.isChanging());
    }
}

// Each of the ten states is flushed once it decays below 1e-15, so that a ringing band
// falls to exact silence on every channel instead of ringing on in tiny numbers.
TEST(EQBand, TheDenormalGuardFlushesTheStatesOfAllFiveChannels)
{
    EQBand band(44100.0f);
    // Without smoothing the band takes the design at once, so the click meets the finished filter
    // and not one still gliding in.
    band.setSmoothing(false);
    // The frequency is given relative to half the sample rate, 2 x 60 / 44100 = 0.00272, and the
    // width as 1/Q, so 0.1 stands for a Q of 10.
    band.design(EQBand::Bell, true, 2.0f * 60.0f / 44100.0f, 0.1f, 18.0f); // 60 Hz, Q 10: rings long
    constexpr int block = 64;
    Q7AudioBuffer buffer(surroundChannelCount, block);
    // The same click on all five channels, so that every channel has to produce the same bits.
    for (int c = 0; c < surroundChannelCount; ++c)
        buffer.channel(c)[0] = 1.0f;
    bool cameToRest = false;
    // At most 20 s of audio, 13781 blocks, so a band that never comes to rest ends in a failure
    // and not in an endless loop.
    for (int n = 0; n < 44100 * 20 / block && !cameToRest; ++n)
    {
        // Processes in place: the buffer is the input before the call and the output after it.
        band.processSurround(buffer.pointers(), surroundChannelCount, block);
        for (int c = 1; c < surroundChannelCount; ++c)
            expectSameBits(buffer.channel(c), buffer.channel(0), "channel " + std::to_string(c) + " as channel 0");
        for (int c = 0; c < surroundChannelCount; ++c)
            for (const float x : buffer.channel(c))
                ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL) << "channel " << c;
        // A whole block of exact zeros counts as rest. It has to be read before the buffer is
        // cleared, since a cleared buffer would always look at rest.
        cameToRest = peak(buffer.channel(0)) == 0.0f;
        // The output must not be fed back in; from the second block on the band hears only silence
        // and rings by itself.
        buffer.fill(0.0f);
    }
    ASSERT_TRUE(cameToRest) << "the band rings on";
    // The buffer is already cleared, so this is one more block of silence. It shows that the zeros
    // above came from flushed states and not from a block that happened to round to nothing.
    band.processSurround(buffer.pointers(), surroundChannelCount, block);
    for (int c = 0; c < surroundChannelCount; ++c)
        EXPECT_EQ(peak(buffer.channel(c)), 0.0f) << "channel " << c << " stays at rest";
}
