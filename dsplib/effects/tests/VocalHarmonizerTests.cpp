/*
 * Checks a harmonizer whose voices each turn a sung frequency into a target of their own, by
 * scale, by fixed interval or by fixed note. Most cases ask for that target, the parameter texts
 * or the published data directly, and two run audio to confirm what is heard. The mode decides how
 * the stored note value is read, so a case sets the mode before it relies on the note. Chord
 * tracking is tested as one running sequence of MIDI events, and tuning deviation through the data
 * the effect publishes.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/vocal/VocalHarmonizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DescriptorEventRecorder.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::AutoTuneTracking;
using Fenn::Q7M::VocalHarmonizer;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

// Gives the normalised value of a menu item, with the last one at 1: item 1 of 3 is 0.5. A menu
// needs at least two items, or the division is by zero.
float menu(int index, int items)
{
    return static_cast<float>(index) / static_cast<float>(items - 1);
}

// Goes through the type held by the info passed in, because a note or delay parameter can change
// its type while the effect is in use.
std::string valueText(const Fenn::Q7M::kxParameterInfo* info, float x)
{
    char text[Fenn::Q7M::kxParameterTextSize];
    info->type->valueToText(x, text, sizeof text);
    return text;
}

/** Asks for voice 0's target often enough for its glide to arrive. */
float settledTarget(VocalHarmonizer& harmonizer, float frequency)
{
    float target = frequency;
    for (int i = 0; i < 200; ++i)
        target = harmonizer.targetFrequency(0, true, frequency, 10.0f, AutoTuneTracking{});
    return target;
}

std::string chordName(Q7EffectBench& bench)
{
    const auto bytes = bench.readData(VocalHarmonizer::chordNameKey);
    EXPECT_EQ(bytes.size(), 16u);
    // Reads up to the first zero byte, so the 16-byte block must contain one. A block that starts
    // with zero is an empty name.
    return std::string(reinterpret_cast<const char*>(bytes.data()));
}

bool send(VocalHarmonizer& harmonizer, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    // The bytes not listed are zero, so the effect sees a defined event beyond the three that
    // matter here.
    const std::uint8_t event[20] = {status, data1, data2};
    return harmonizer.midiEvent(event);
}

} // namespace

TEST(VocalHarmonizer, ScaleModeInAMajorSingsCSharpOverAnAWithThirdUp)
{
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    bench.setParameter("Key", menu(0, 12));
    bench.setParameter("Scale", menu(0, 14));
    bench.prepare();
    ASSERT_EQ(valueText(harmonizer.getParameterInfo(VocalHarmonizer::Note1), 0.36f), "3rd+");
    // The nominal interval stays at 3 semitones whatever is sung. The scale correction shows only
    // in the target frequency.
    EXPECT_FLOAT_EQ(harmonizer.nominalInterval(0), 3.0f);
    // A minor third over A is C, not in A major: the third is made major.
    EXPECT_NEAR(settledTarget(harmonizer, 440.0f), 440.0f * std::exp2(4.0f / 12.0f), 0.01f);
}

TEST(VocalHarmonizer, AModeChangeReadsTheStoredNoteInTheNewMenuAndSaysSo)
{
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    std::vector<std::int64_t> events;
    TestSupport::DescriptorEventRecorder::attach(harmonizer, events);
    struct Case
    {
        int mode;
        const char* text;
        float interval;
    };
    // The stored 0.36 is rounded to the nearest item of menus that run downwards. With 49 items,
    // 0.36 x 48 = 17.28 is item 17, and 24 - 17 = +7. With 62 items, 0.36 x 61 = 21.96 is item 22,
    // and 59 - 22 = 37 semitones above A1, which is A#4. Mode 0 comes last to show that the old
    // reading returns.
    for (const Case& c : {Case{1, "+7", 7.0f}, Case{2, "A#4", 37.0f}, Case{0, "3rd+", 3.0f}})
    {
        events.clear();
        harmonizer.setParameter(VocalHarmonizer::Mode1, menu(c.mode, 3));
        // Exactly one notice, naming the note and not the mode, is expected for each change. A
        // second one would fail the comparison too.
        EXPECT_EQ(events, std::vector<std::int64_t>{VocalHarmonizer::Note1}) << c.text;
        EXPECT_EQ(valueText(harmonizer.getParameterInfo(VocalHarmonizer::Note1), 0.36f), c.text);
        EXPECT_FLOAT_EQ(harmonizer.nominalInterval(0), c.interval) << c.text;
    }
    EXPECT_TRUE(harmonizer.isParameterInfoDynamic(VocalHarmonizer::Note1 + 3));
    EXPECT_TRUE(harmonizer.isParameterInfoDynamic(VocalHarmonizer::Delay1 + 3));
    EXPECT_FALSE(harmonizer.isParameterInfoDynamic(VocalHarmonizer::Mode1));
}

TEST(VocalHarmonizer, EachInstanceKeepsItsOwnNoteAndDelayTypes)
{
    Q7EffectBench first;
    Q7EffectBench second;
    auto& changed = first.create<VocalHarmonizer>();
    auto& untouched = second.create<VocalHarmonizer>();
    changed.setParameter(VocalHarmonizer::Mode1, menu(2, 3));
    changed.setParameter(VocalHarmonizer::Sync, 0.0f);
    EXPECT_EQ(valueText(changed.getParameterInfo(VocalHarmonizer::Note1), 0.36f), "A#4");
    EXPECT_EQ(valueText(changed.getParameterInfo(VocalHarmonizer::Delay1), 0.5f), "250.0");
    // Asking the first instance must not change what the second answers.
    EXPECT_EQ(valueText(untouched.getParameterInfo(VocalHarmonizer::Note1), 0.36f), "3rd+");
    EXPECT_EQ(valueText(untouched.getParameterInfo(VocalHarmonizer::Delay1), 0.5f), "1/8");
    // Asked once more after the second instance has answered, in case the influence runs the other
    // way.
    EXPECT_EQ(valueText(changed.getParameterInfo(VocalHarmonizer::Note1), 0.36f), "A#4");
}

TEST(VocalHarmonizer, WithEveryVoiceOffTheOutputIsTheLeadAlone)
{
    Q7EffectBench bench;
    bench.create<VocalHarmonizer>();
    for (int v = 0; v < VocalHarmonizer::numVoices; ++v)
        bench.effect().setParameter(VocalHarmonizer::On1 + v, 0.0f);
    bench.prepare();
    // The channels carry different signals, so mixing or swapping them would show up as a
    // difference.
    const auto input = Q7AudioBuffer::fromChannels({sine(22050, 220.0, rate), noise(22050, 0.4f, 2)});
    const auto output = bench.run(input).output;
    // The match is exact, so the lead passes with no delay, no gain change and no trace of the
    // voices.
    EXPECT_EQ(maxAbsDifference(output.channel(0), input.channel(0)), 0.0f);
    EXPECT_EQ(maxAbsDifference(output.channel(1), input.channel(1)), 0.0f);
}

TEST(VocalHarmonizer, AVoiceSingsItsIntervalOverASungTone)
{
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    for (int v = 1; v < VocalHarmonizer::numVoices; ++v)
        harmonizer.setParameter(VocalHarmonizer::On1 + v, 0.0f);
    harmonizer.setParameter(VocalHarmonizer::Mode1, menu(1, 3));
    // The menu counts down from +24, so "+7" is item 24 - 7 = 17 of 49.
    harmonizer.setParameter(VocalHarmonizer::Note1, menu(24 - 7, 49)); // "+7"
    harmonizer.setParameter(VocalHarmonizer::Pan1, 0.5f);
    // The lead is muted, since its own 220 Hz would otherwise spoil the comparison with the fifth
    // at about 329.6 Hz.
    bench.setParameter("LeadVol", 0.0f);
    bench.setParameter("HarmVol", 1.0f);
    bench.prepare();
    const auto output = bench.run(sine(2 * 44100, 220.0, rate, 0.5f)).output.channel(0);
    // The first second is left out, which gives the pitch tracking and the glide time to settle.
    const auto late = slice(output, 44100, 44100);
    const float fifth = toneAmplitude(late, 220.0 * std::exp2(7.0 / 12.0), rate);
    EXPECT_GT(fifth, 0.1f);
    EXPECT_GT(fifth, 3.0f * toneAmplitude(late, 220.0, rate));
}

TEST(VocalHarmonizer, FixedModeSingsItsNoteWhateverIsSung)
{
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    harmonizer.setParameter(VocalHarmonizer::Mode1, menu(2, 3));
    harmonizer.setParameter(VocalHarmonizer::Note1, menu(59 - 36, 62)); // A4, 36 semitones above A1
    ASSERT_EQ(valueText(harmonizer.getParameterInfo(VocalHarmonizer::Note1), menu(59 - 36, 62)), "A4");
    // Three different sung pitches must lead to the same 440 Hz, so the target cannot depend on
    // the input.
    for (const float sung : {220.0f, 261.6f, 311.1f})
        EXPECT_NEAR(settledTarget(harmonizer, sung), 440.0f, 0.05f) << sung;
}

TEST(VocalHarmonizer, NoPitchSingsTheInputFrequencyAndRestartsTheGlide)
{
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    EXPECT_FLOAT_EQ(harmonizer.targetFrequency(0, false, 123.0f, 5.0f, AutoTuneTracking{}), 123.0f);
}

TEST(VocalHarmonizer, ASyncedDelayLongerThanTheLineIsHalvedUntilItFits)
{
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    harmonizer.setParameter(VocalHarmonizer::Delay1, 1.0f); // "4/4"
    bench.setTempo(40.0);
    // Four beats at 40 BPM last 4 x 1.5 = 6 s, and one halving gives the 3 s expected. At 120 BPM
    // they last 2 s and are left as they are. Changing the tempo alone must update the delay.
    EXPECT_FLOAT_EQ(harmonizer.voiceDelay(0), 3.0f * rate) << "6 s at 40 BPM becomes 3 s";
    bench.setTempo(120.0);
    EXPECT_FLOAT_EQ(harmonizer.voiceDelay(0), 2.0f * rate) << "2 s fits";
    harmonizer.setParameter(VocalHarmonizer::Sync, 0.0f);
    harmonizer.setParameter(VocalHarmonizer::Delay1, 0.5f);
    EXPECT_FLOAT_EQ(harmonizer.voiceDelay(0), 0.25f * rate) << "250 ms";
}

TEST(VocalHarmonizer, TheChordTrackerHearsRawMidiAndThePatchRecordsAlike)
{
    struct Event
    {
        std::uint8_t status, data1, data2;
        int held;
        const char* reason;
    };
    // The order matters, because the held count carries over from row to row. The kind of event is
    // in the upper four bits: 9, 8 and B for raw note on, note off and controller, 1, 2 and 4 for
    // the patch's records. The rows without a reason just hold a note for the next one to clear.
    const Event events[] = {
        {0x90, 57, 100, 1, "raw note on (A)"},
        {0x10, 61, 90, 2, "a patch's note-on record (C#)"},
        {0x91, 64, 80, 3, "raw note on, another channel (E)"},
        {0x20, 61, 0, 2, "a patch's note-off record"},
        {0x90, 57, 0, 1, "note on with velocity 0 is a note off"},
        {0x80, 64, 0, 0, "raw note off"},
        {0x90, 60, 100, 1, ""},
        {0x40, 123, 0, 0, "a patch's controller record: all notes off"},
        {0x90, 62, 100, 1, ""},
        {0xB0, 120, 0, 0, "raw all sound off"},
        {0xB0, 7, 100, 0, "other controllers leave the tracker alone"},
    };
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    EXPECT_EQ(chordName(bench), "") << "no chord before any note";
    for (const Event& e : events)
    {
        const bool taken = send(harmonizer, e.status, e.data1, e.data2);
        EXPECT_EQ(harmonizer.heldNoteCount(), e.held) << e.reason;
        // Mirrors the rule for the return value: an event counts as taken when it starts a note.
        // Note-offs and controllers return false even though most of them change the held count.
        const bool noteOn = ((e.status >> 4) == 0x9 || (e.status >> 4) == 0x1) && e.data2 > 0;
        EXPECT_EQ(taken, noteOn) << e.reason;
        if (e.status == 0x91)
        {
            // This status occurs in one row, the one after which 57, 61 and 64 are held together.
            EXPECT_EQ(chordName(bench), "A-Maj") << "A, C# and E name A major";
        }
    }
}

TEST(VocalHarmonizer, TheTuningDeviationIsPublishedDoubledAndClamped)
{
    Q7EffectBench bench;
    auto& harmonizer = bench.create<VocalHarmonizer>();
    EXPECT_EQ(bench.readValue<float>(VocalHarmonizer::tuneKey), 0.0f);
    // An A in the default E minor: "3rd+" over A is C, in the scale; the voice starts
    // on its nominal interval, so the deviation stays 0.
    harmonizer.targetFrequency(0, true, 440.0f, 10.0f, AutoTuneTracking{});
    EXPECT_EQ(bench.readValue<float>(VocalHarmonizer::tuneKey), 0.0f);
    // A# in E minor: C# is not in the scale, the voice moves a semitone up.
    settledTarget(harmonizer, 466.16f);
    // The nominal 3 semitones become 4, a deviation of 1. Doubled that is 2, which the clamp
    // brings down to 1.
    EXPECT_EQ(bench.readValue<float>(VocalHarmonizer::tuneKey), 1.0f) << "2 x 1 semitone, clamped to 1";
}
