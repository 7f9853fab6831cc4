/*
 * Drives the LFO and macro modules through parameters, settings and notes, then reads what comes
 * out at the voice, at a linked filter or in the display text. A changed parameter reaches the
 * voice at the next controlBlockTick, so the tests set, tick and only then compare. Where a link
 * is measured, the modulator ticks before its target, which then works with the value of the same
 * block. New macro settings are passed on with notifyVoicesSettingsChanged before the voice is
 * ticked again.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "modules/modulators/ZntLFOExt.h"
#include "modules/modulators/ZntMacroControl.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>

using KindTests::ProbeFilter;
using Znt::ZntLFOExt;
using Znt::ZntMacroControl;

namespace {

// The family's fixture under the name these tests have always had.
class ModulatorModulesTest : public ModulatorTests::ModulatorFixture
{
};

} // namespace

TEST_F(ModulatorModulesTest, AnLfoDrivesALinkedParameterAtFreeAndTempoSyncedRates)
{
    // At level 1 the LFO has an active voice without any note, so voiceOf finds one straight away.
    // The allocation test at the end uses level 0 and has to strike notes.
    auto lfo = make<ZntLFOExt>("Lfo", 1);
    auto target = make<ProbeFilter>("Filter", 1);
    lfo->addModulationLink(target.get(), 5, 0);
    auto* voice = voiceOf<ZntLFOExt::Voice>(*lfo);
    ASSERT_NE(voice, nullptr);
    const float block = static_cast<float>(project.controlBlockSize);

    struct Case
    {
        bool synced;
        float speed;
        double samplesPerCycle;
        const char* why;
    };
    // The division labels count beats: "1" is one cycle per beat, a quarter note.
    const float quarter = lfo->tempoSyncValueFromLabel("1");
    // The value is used as Speed in the third case, where a negative one would make the rate check
    // meaningless.
    ASSERT_GE(quarter, 0.0f);
    // The free rate is 0.1 + 19.9 x speed^4 Hz. Speed 0.25 gives 0.1 + 19.9 x 0.0039 = 0.1777 Hz,
    // about 248,000 samples per cycle, and speed 1 gives 20 Hz, or 2205 samples. At 120 BPM a beat
    // lasts half a second, so the synced case expects 44100 / 2 = 22050.
    const Case cases[] = {
        {false, 0.25f, 44100.0 / (0.1 + 19.9 * std::pow(0.25, 4)), "the default free rate, 0.1777 Hz"},
        {false, 1.0f, 44100.0 / 20.0, "the top of the free range"},
        {true, quarter, 22050.0, "a quarter note at 120 BPM is two cycles a second"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        lfo->setParameter(Znt::ZntPlugin::TempoSync, c.synced ? 1.0f : 0.0f);
        lfo->setParameter(ZntLFOExt::Speed, c.speed);
        // The retrigger is raised for one tick and lowered again, because a parameter set to the
        // value it already has is not sent. Left at 1, it would not restart the LFO in the next
        // case.
        lfo->setParameter(ZntLFOExt::Retrigger, 1.0f);
        tick(*lfo, *target);
        lfo->setParameter(ZntLFOExt::Retrigger, 0.0f);
        // The phase travels a distance of 2 per cycle and the increment is its step per control
        // block, so 2 / increment is blocks per cycle and the block size turns that into samples.
        // At 20 Hz with blocks of 32 the increment is 2 x 32 / 2205, about 0.029. The tolerance is
        // a thousandth of the cycle.
        EXPECT_NEAR(2.0 / voice->getLfo().increment * block, c.samplesPerCycle, c.samplesPerCycle * 1e-3);

        // Over one cycle the ramp takes the target through its whole linked range.
        const int ticks = static_cast<int>(c.samplesPerCycle / block);
        // The extremes start at the wrong ends so that the first value read replaces them. A
        // target that never moves ends with a difference of 0 and fails the check below.
        float low = 1.0f, high = 0.0f;
        for (int i = 0; i < ticks; ++i)
        {
            tick(*lfo, *target);
            const float v = targetVoice(*target)->getWorkingValue(5);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_GT(high - low, 0.4f) << "the link moves the target";
    }
}

TEST_F(ModulatorModulesTest, TheLfoShapesRetriggersAndFadeInFollowTheirParameters)
{
    auto lfo = make<ZntLFOExt>("Lfo", 1);
    auto* voice = voiceOf<ZntLFOExt::Voice>(*lfo);
    ASSERT_NE(voice, nullptr);
    // Read before the first tick, so this is the value the voice starts with under the default
    // shape.
    EXPECT_EQ(voice->getOutputValue(0), 1.0f) << "Ramp Down starts at its top";
    // Seven shapes share the range 0 to 1, one every sixth: 0.5 x 6 = 3 selects the fourth, and
    // the 1/6 used further down selects the second.
    EXPECT_EQ(lfo->getParameterDisplay(ZntLFOExt::Shape, 0.5f), "Sine");
    EXPECT_EQ(lfo->getParameterDisplay(ZntLFOExt::Speed, 0.25f), "0.18 Hz");
    // The fade time is 10 s x value squared: 0.04 gives 0.016 s, 0.05 gives 0.025 s and 0.5 gives
    // 2.5 s. The three displays also cover the changes of unit and of decimals.
    EXPECT_EQ(lfo->getParameterDisplay(ZntLFOExt::FadeIn, 0.04f), "16.0 ms");
    EXPECT_EQ(lfo->getParameterDisplay(ZntLFOExt::FadeIn, 0.05f), "25 ms");
    EXPECT_EQ(lfo->getParameterDisplay(ZntLFOExt::FadeIn, 0.5f), "2.50 s");
    EXPECT_EQ(lfo->getParameterDisplay(ZntLFOExt::LegatoRetrigger, 0.5f), "Note On");

    // One-shot: one cycle of phase travel, then the output holds.
    lfo->setParameter(ZntLFOExt::Shape, 1.0f / 6.0f); // Ramp Up
    lfo->setParameter(ZntLFOExt::Speed, 1.0f);
    lfo->setParameter(ZntLFOExt::OneShot, 1.0f);
    lfo->setParameter(ZntLFOExt::NoteOnRetrigger, 1.0f);
    // This tick delivers the one-shot and note-on switches, so they are in force when the note
    // arrives.
    lfo->controlBlockTick();
    lfo->noteOn(0, 60, 100);
    EXPECT_TRUE(voice->isOneShotActive());
    // At 20 Hz a cycle is 2205 samples, about 69 blocks of 32, so 200 ticks end well after the
    // single cycle.
    for (int i = 0; i < 200; ++i)
        lfo->controlBlockTick();
    const float held = voice->getValue();
    lfo->controlBlockTick();
    // The comparison is exact: a phase that still crept forward would change the value, if only
    // slightly.
    EXPECT_EQ(voice->getValue(), held);

    // Fade-in: the level rises linearly over the fade time.
    lfo->setParameter(ZntLFOExt::OneShot, 0.0f);
    lfo->setParameter(ZntLFOExt::FadeIn, 0.1f); // 0.1 s, delivered before the retrigger that reads it
    lfo->controlBlockTick();
    lfo->setParameter(ZntLFOExt::Retrigger, 1.0f);
    lfo->controlBlockTick();
    // One block of 32 samples is under one percent of the 4410-sample fade, so the level has
    // barely left zero.
    EXPECT_LT(voice->getFadeLevel(), 0.05f);
    // 44100 / 10 / 32 is 137 in whole numbers while the fade needs 137.8 blocks. The two extra
    // ticks make up for the dropped fraction.
    for (int i = 0; i < 44100 / 10 / project.controlBlockSize + 2; ++i)
        lfo->controlBlockTick();
    EXPECT_EQ(voice->getFadeLevel(), 1.0f);
}

TEST_F(ModulatorModulesTest, LfoSettingsKeepOnlyShapesThatExistAndFillTheLastStartPhases)
{
    ZntLFOExt::ZntLfoSettingsX settings;
    // The shape list is itself JSON text inside a string, while the start phases are a plain
    // array. The number 9 names no shape and "x" is no number, so both are dropped, and 3 and 1
    // keep their order.
    ASSERT_TRUE(settings.setState(std::string(R"({"shapes": "[3, 9, \"x\", 1]", "startPhases": [0.25, 0.5]})")));
    EXPECT_EQ(settings.shapeList, (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(settings.shapes, "[3,1]");
    // Two phases for seven places fill the last two, 5 and 6. The places before them keep -1, as
    // the check of place 0 shows.
    EXPECT_EQ(settings.startPhases[5], 0.25f);
    EXPECT_EQ(settings.startPhases[6], 0.5f);
    EXPECT_EQ(settings.startPhases[0], -1.0f);
    ASSERT_TRUE(settings.setState(std::string(R"({"shapes": "not json"})")));
    EXPECT_EQ(settings.shapeList.size(), 7u) << "a list nothing can be selected from falls back to every shape";
}

TEST_F(ModulatorModulesTest, TheMacrosFourKnobsDriveTheirLinkedParameters)
{
    auto macro = make<ZntMacroControl>("Macro", 1);
    // The vector owns the four filters, so they stay alive while the macro's links point at them.
    std::vector<Znt::Testing::Owned<ProbeFilter>> targets;
    for (int k = 0; k < 4; ++k)
    {
        targets.push_back(make<ProbeFilter>("Target" + std::to_string(k), 1));
        macro->addModulationLink(targets.back().get(), 5, k);
    }
    // The values are distinct and out of order, so two swapped knobs would change the ranking
    // checked at the end.
    const float values[] = {0.1f, 0.9f, 0.3f, 0.7f};
    for (int k = 0; k < 4; ++k)
        macro->setParameter(ZntMacroControl::Knob1 + k, values[k]);
    // The macro goes first; its targets then take up the new knob values in their own tick.
    macro->controlBlockTick();
    for (auto& target : targets)
        target->controlBlockTick();
    auto* voice = voiceOf<ZntMacroControl::Voice>(*macro);
    ASSERT_NE(voice, nullptr);
    std::vector<float> driven;
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(voice->getOutputValue(static_cast<unsigned>(k)), values[k]) << "no smoothing: at once";
        driven.push_back(targetVoice(*targets[static_cast<std::size_t>(k)])->getWorkingValue(5));
    }
    // Only the ranking is compared, because a link scales the knob before it reaches the working
    // value. Knobs at 0.1, 0.3, 0.7 and 0.9 belong to targets 0, 2, 3 and 1.
    EXPECT_LT(driven[0], driven[2]);
    EXPECT_LT(driven[2], driven[3]);
    EXPECT_LT(driven[3], driven[1]) << "each target follows its own knob";
    EXPECT_EQ(macro->getParameterName(ZntMacroControl::Knob3), "V3");
}

TEST_F(ModulatorModulesTest, MacroKnobsSmoothSwitchLinkAndShowTheirSteps)
{
    auto macro = make<ZntMacroControl>("Macro", 1);
    // Each key ends in the number of its knob: t1 smooths knob 1, k2 makes knob 2 a switch, and d3
    // and d4 list the steps of knobs 3 and 4 as JSON text inside a string.
    ASSERT_TRUE(macro->getSettings()->setState(
        std::string(R"({"t1": 50.0, "k2": 1, "d3": "[\"Off\", \"On\"]", "d4": "[1, 2, 4, 8]", "linkedMode": false})")));
    macro->notifyVoicesSettingsChanged();
    auto* voice = voiceOf<ZntMacroControl::Voice>(*macro);
    ASSERT_NE(voice, nullptr);

    macro->setParameter(ZntMacroControl::Knob1, 1.0f);
    macro->controlBlockTick();
    const float first = voice->getOutputValue(0);
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 1.0f) << "smoothed";
    // The bound of 400 ticks lets a knob that never settles fail the test instead of hanging it.
    for (int i = 0; i < 400 && !voice->getKnob(0).isSettled(); ++i)
        macro->controlBlockTick();
    macro->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(0), 1.0f) << "settled exactly on the target";

    // The value is read back without a tick, so setParameter itself snaps a switch knob to 0 or 1.
    // Only values above 0.5 count as on, and 0.500001 is already enough.
    macro->setParameter(ZntMacroControl::Knob2, 0.5f);
    EXPECT_EQ(macro->getParameter(ZntMacroControl::Knob2), 0.0f) << "a switch knob at 0.5 is off";
    macro->setParameter(ZntMacroControl::Knob2, 0.500001f);
    EXPECT_EQ(macro->getParameter(ZntMacroControl::Knob2), 1.0f);

    EXPECT_EQ(macro->getParameterDisplay(ZntMacroControl::Knob3, 0.5f), "Off") << "ties round to even";
    EXPECT_EQ(macro->getParameterDisplay(ZntMacroControl::Knob3, 0.51f), "On");
    // Four steps span three intervals: 0.5 x 3 = 1.5 is a tie and goes to the even index 2, whose
    // text is "4". With two steps the tie at 0.5 goes to index 0, so the same rule rounds down
    // there.
    EXPECT_EQ(macro->getParameterDisplay(ZntMacroControl::Knob4, 0.5f), "4");
    // The index counts from 0, so 3 is the fourth knob: four listed values make three intervals.
    // Knob 1 has no list and gets 100.
    EXPECT_EQ(macro->getControlSteps(3), 3);
    EXPECT_EQ(macro->getControlSteps(0), 100);

    // This state names only linkedMode. Knob 2 is no longer a switch after it, or the 0.3 set
    // below would be snapped to 0.
    ASSERT_TRUE(macro->getSettings()->setState(std::string(R"({"linkedMode": true})")));
    macro->notifyVoicesSettingsChanged();
    macro->setParameter(ZntMacroControl::Knob1, 1.0f);
    macro->controlBlockTick();
    macro->setParameter(ZntMacroControl::Knob2, 0.3f);
    macro->controlBlockTick();
    EXPECT_FLOAT_EQ(voice->getOutputValue(2), 0.3f) << "knob 3 follows knob 2 while knob 1 is on";
    macro->setParameter(ZntMacroControl::Knob3, 0.9f);
    macro->controlBlockTick();
    EXPECT_FLOAT_EQ(voice->getOutputValue(2), 0.3f) << "and ignores its own parameter";
}

TEST_F(ModulatorModulesTest, AnActionScriptRunsOnTheUiThreadAsItsOwnTextEveryTimeTheKnobIsSetOn)
{
    std::vector<std::string> scripts;
    holder.subscribe(hub.evaluateScript, [&scripts](std::string& text) { scripts.push_back(text); });
    auto macro = make<ZntMacroControl>("Macro", 1);
    const std::string script = R"(plugin.setParameter("x", 1); // "quotes" stay as written)";
    // The state is built as an object, not as JSON text, because the script contains quotes that
    // would have to be escaped by hand.
    picojson::object settings;
    settings["s1"] = picojson::value(script);
    picojson::value state(settings);
    ASSERT_TRUE(macro->getSettings()->setState(state));
    macro->notifyVoicesSettingsChanged();

    // The script runs at the first 0.8 and at 1.0. In between, 0.4 turns the knob off, so that 1.0
    // turns it on anew.
    for (float value : {0.2f, 0.8f, 0.8f, 0.4f, 1.0f})
    {
        macro->setParameter(ZntMacroControl::Knob1, value);
        macro->controlBlockTick();
    }
    // 0.8 set twice reaches the voice once: a parameter that does not change is not sent again.
    ASSERT_EQ(scripts.size(), 2u);
    for (const auto& text : scripts)
        EXPECT_EQ(text, script) << "nothing is pasted into the script";
}

TEST_F(ModulatorModulesTest, TenSecondsOfNotesAndModulationAllocateNothing)
{
    auto lfo = make<ZntLFOExt>("Lfo", 0);
    auto macro = make<ZntMacroControl>("Macro", 1);
    auto target = make<ProbeFilter>("Filter", 1);
    macro->addModulationLink(target.get(), 6, 0);
    lfo->noteOn(0, 60, 100);
    // Counting starts after the modules, the link and the first voice exist, so their set-up is
    // not measured.
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 10 * 44100 / 32; ++b)
    {
        // 700 blocks of 32 samples are about half a second. The run of 13781 blocks strikes notes
        // 40 to 59 and releases none of them.
        if (b % 700 == 0)
            lfo->noteOn(0, 40 + (b / 700) % 30, 100);
        // Both values differ from those of the block before, so each tick has changes to deliver
        // and the delivery path is measured too.
        macro->setParameter(ZntMacroControl::Knob1, 0.25f * static_cast<float>(b % 4) + 0.1f);
        lfo->setParameter(ZntLFOExt::Speed, 0.001f * static_cast<float>(b % 1000));
        lfo->controlBlockTick();
        macro->controlBlockTick();
        target->controlBlockTick();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
