// Part records, the part node and the assignment modes.
#include <gtest/gtest.h>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/patch/Q7Assignment.h"
#include "dsplib/patch/patch/Q7Part.h"
#include "dsplib/patch/patch/Q7PartEntry.h"
#include "dsplib/patch/tests/PatchTestDsps.h"

using namespace Fenn::Q7M;

// allocateSlots lays the slots out in parameter order, so the ten main parameters take indexes 0
// to 9, and Mute and Solo follow at 10 and 11.
TEST(Q7PartEntryTest, APartGetsASlotPerMainParameterThenMuteAndSolo)
{
    Q7PartEntry entry;
    entry.dsp = new PatchTest::TestEffect(nullptr, nullptr);
    // The value and the mute flag are set before allocateSlots, because the slots take their
    // starting values from the DSP and the entry during that call.
    entry.dsp->setParameter(PatchTest::TestEffect::Spare2, 0.75f);
    entry.mute = true;
    entry.allocateSlots();
    // This stops the test on a mismatch, since the literal indexes 10 and 11 below only mean Mute
    // and Solo while there are exactly ten main parameters.
    ASSERT_EQ(entry.numMainParameters, 10) << "the effect has ten main parameters";
    EXPECT_FLOAT_EQ(entry.slots[PatchTest::TestEffect::Spare2].value, 0.75f) << "slots start at the DSP's values";
    EXPECT_EQ(entry.slots[10].value, 1.0f) << "Mute";
    EXPECT_EQ(entry.slots[11].value, 0.0f) << "Solo";
    EXPECT_EQ(entry.slotFor(kxPartMuteCode), &entry.slots[10]);
    EXPECT_EQ(entry.slotFor(PatchTest::TestEffect::Hidden), nullptr) << "a hidden parameter has no slot";
    EXPECT_EQ(entry.state, Q7PartEntry::Reset);
}

TEST(Q7PartEntryTest, OnlyAnOwningListEntryDestroysItsPart)
{
    auto* entry = new Q7PartEntry;
    entry->dsp = new PatchTest::TestEffect(nullptr, nullptr);
    {
        Q7PartListEntry owning;
        owning.entry = entry;
        Q7PartListEntry borrowed;
        borrowed.owned = false;
        // Assignment shares the pointer but leaves the target's owned flag alone. If the flag were
        // copied too, two elements would each delete the same part.
        borrowed = owning;
        EXPECT_FALSE(borrowed.owned) << "a copy keeps its own flag";
        EXPECT_EQ(borrowed.entry, entry);
        // Cleared before the scope ends, as list entries own by default. Otherwise the destructor
        // would delete the part and the check below would read freed memory.
        owning.owned = false;
    }
    EXPECT_EQ(entry->dsp->getNumParameters(0), 10) << "non-owning elements leave the part and its DSP alive";
    Q7PartListEntry owner;
    owner.entry = entry; // the part and its DSP end with owner (the leak checker would tell)
}

TEST(Q7PartTest, APartNodeWritesNothingAndReportsSilenceOnlyForSilentInput)
{
    Q7Part node(nullptr, nullptr);
    float left[4] = {1, 2, 3, 4};
    float* channels[2] = {left, left};
    // The output flag is set beforehand to show that process clears it when the input is not
    // marked silent. With both bits set, as in the second call, it stays.
    std::uint64_t flags = kxProcessOutputSilent;
    node.process(channels, channels, 4, &flags, 0);
    EXPECT_EQ(flags & kxProcessOutputSilent, 0u);
    flags = kxProcessOutputSilent | kxProcessInputSilent;
    node.process(channels, channels, 4, &flags, 0);
    EXPECT_NE(flags & kxProcessOutputSilent, 0u);
    // Both channels serve as input and output, so an untouched buffer means that the node passes
    // audio through in place.
    EXPECT_EQ(left[2], 3.0f);

    Q7Registry& registry = Q7Registry::shared();
    // The type must be registered before createDSP can find it by name. createDSP then fills in
    // the entry's kind and MIDI flags, which are checked below.
    registerPartNode(registry);
    Q7PartEntry entry;
    ASSERT_TRUE(registry.createDSP(&entry, "Q7Part", nullptr, nullptr));
    EXPECT_EQ(entry.kind, Q7Registry::Effect);
    EXPECT_FALSE(entry.wantsMidi);
    EXPECT_FALSE(entry.producesMidi);
}

TEST(Q7AssignmentTest, EveryModeTurnsPressesAndReleasesIntoValues)
{
    struct Step
    {
        // An input of -1 stands for a release. Values from 0 to 1 are presses or controller
        // positions.
        float input;
        float expected;
    };
    struct Case
    {
        Q7Assignment::Mode mode;
        Step steps[4];
        const char* why;
    };
    const float none = Q7Assignment::noValue;
    // The four steps of a case run in order on one assignment, because Toggle depends on earlier
    // presses. With the range 0.2 to 0.8, Direct turns 0.5 into 0.2 + 0.6 × 0.5 = 0.5. It has no
    // special case for -1, which simply gives 0.2 - 0.6 = -0.4.
    const Case cases[] = {
        {Q7Assignment::Direct, {{0.5f, 0.5f}, {1.0f, 0.8f}, {0.0f, 0.2f}, {-1.0f, 0.2f - 0.6f}}, "min + (max - min) x"},
        {Q7Assignment::Switch, {{0.6f, 0.8f}, {0.4f, 0.2f}, {-1.0f, 0.2f}, {1.0f, 0.8f}}, "max from 0.5 up"},
        {Q7Assignment::Proportional, {{0.3f, 0.3f}, {-1.0f, -1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}}, "x as it comes"},
        {Q7Assignment::Current, {{1.0f, 0.8f}, {-1.0f, none}, {0.2f, 0.8f}, {-1.0f, none}}, "max on presses only"},
        {Q7Assignment::Trigger, {{1.0f, 0.8f}, {-1.0f, none}, {1.0f, 0.8f}, {-1.0f, none}}, "the release sets nothing"},
        {Q7Assignment::Toggle, {{1.0f, 0.8f}, {-1.0f, none}, {1.0f, 0.2f}, {-1.0f, none}}, "max, min on presses"},
        {Q7Assignment::Held, {{1.0f, 0.8f}, {-1.0f, 0.2f}, {1.0f, 0.8f}, {-1.0f, 0.2f}}, "max while held"},
        {Q7Assignment::Velocity, {{0.5f, 0.5f}, {-1.0f, none}, {1.0f, 0.8f}, {-1.0f, none}}, "scaled presses"},
    };
    for (const Case& c : cases)
    {
        // A new assignment for each case keeps toggle state from leaking into the next mode.
        Q7Assignment a;
        a.setMin(0.2f);
        a.setMax(0.8f);
        a.setMode(c.mode);
        for (const Step& s : c.steps)
            EXPECT_FLOAT_EQ(a.apply(s.input), s.expected) << c.why << ", input " << s.input;
    }

    Q7Assignment toggle;
    toggle.setMode(Q7Assignment::Toggle);
    EXPECT_EQ(toggle.apply(1.0f), 1.0f);
    EXPECT_EQ(toggle.apply(-1.0f), none);
    EXPECT_EQ(toggle.apply(1.0f), 0.0f);
    EXPECT_EQ(toggle.apply(-1.0f), none);
    EXPECT_EQ(toggle.apply(1.0f), 1.0f) << "mode 6 gives max, min, max on three presses";
}

TEST(Q7AssignmentTest, AnInactiveAssignmentSetsNothingAndResetsToNothing)
{
    for (std::int32_t mode = 0; mode <= Q7Assignment::DrumPad; ++mode)
    {
        Q7Assignment a;
        a.setMode(mode);
        a.setActive(false);
        EXPECT_EQ(a.apply(0.7f), Q7Assignment::noValue) << "mode " << mode;
        EXPECT_EQ(a.reset(), Q7Assignment::noValue);
    }
    Q7Assignment active;
    active.setMin(0.3f);
    EXPECT_FLOAT_EQ(active.reset(), 0.3f);
    EXPECT_EQ(active.getValue(), 0.0f);
    active.setValue(0.75f);
    // The minimum goes back to 0 for the bipolar check: (1 × 0.75 + 0) × 2 - 1 = 0.5. With the
    // earlier 0.3 the result would be 0.65.
    active.setMin(0.0f);
    active.setMax(1.0f);
    EXPECT_FLOAT_EQ(active.bipolarValue(), 0.5f) << "((max - min) value + min) 2 - 1";
}

TEST(Q7AssignmentTest, AppendGoesToTheEndAndTheChainDiesWithItsHead)
{
    auto* head = new Q7Assignment;
    head->append(new Q7Assignment);
    head->append(new Q7Assignment);
    auto* fourth = new Q7Assignment;
    head->append(fourth);
    EXPECT_EQ(head->getNext()->getNext()->getNext(), fourth);
    delete head; // the other three go with it (the leak checker would tell)
}
