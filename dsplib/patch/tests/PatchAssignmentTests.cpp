// The patch's assignments: controllers and smart knobs driving part parameters,
// relative offsets, MIDI learn, keyswitch defaults, names and detaching.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsplib/core/kxObserver.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/tests/PatchTestDsps.h"

using namespace Fenn::Q7M;
using PatchTest::TestEffect;
using TestSupport::Q7PatchBench;

namespace {

/** Records the patch's own events (beyond parameter changes). */
class EventLog : public kxObserver
{
public:
    explicit EventLog(std::vector<std::int32_t>& events) : events(events) {}
    // Parameter changes are dropped here, so the list holds just the other event kinds and a test
    // can search it for one of them.
    void dspEvent(kxDSP*, std::int32_t kind, std::int64_t, void*, std::size_t, float) override
    {
        if (kind != kxEventParameterChanged)
            events.push_back(kind);
    }
    std::vector<std::int32_t>& events;
};

struct PatchAssignmentTest : ::testing::Test
{
    // The types are registered first, because insertPart creates parts by type name. One block is
    // rendered so that the parts are in play before a test starts. The listener comes last, which
    // keeps the events of this setup out of the list.
    PatchAssignmentTest()
    {
        PatchTest::registerTestDsps();
        bench.insertPart(0, PatchTest::effectType);
        bench.insertPart(1, PatchTest::effectType);
        bench.run(1);
        patch.setListener(new EventLog(events));
    }

    TestEffect& effect(int index) { return bench.part<TestEffect>(index); }

    Q7PatchBench bench;
    // Bound to the patch inside bench, so bench has to be declared before it.
    Q7Patch& patch = bench.patch();
    std::vector<std::int32_t> events;
};

} // namespace

TEST_F(PatchAssignmentTest, AControllerWithTwoAssignmentsMovesBothParameters)
{
    // Both targets end at 0.5 by different routes. The first range gives 0 + 1 × 0.5, the second
    // 0.2 + 0.6 × 0.5. The second assignment joins the same controller's chain and does not rename
    // the source.
    patch.addAssignment(Q7Patch::SourceController, 7, 0, TestEffect::Spare1, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    patch.addAssignment(Q7Patch::SourceController, 7, 1, TestEffect::Spare2, Q7Assignment::Direct, 0.2f, 0.8f, nullptr);
    EXPECT_TRUE(patch.controllerChanged(7, 0.5f)) << "an assigned controller is used up";
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare1), 0.5f);
    EXPECT_FLOAT_EQ(effect(1).getParameter(TestEffect::Spare2), 0.5f);
    EXPECT_STREQ(patch.getSourceName(Q7Patch::SourceController, 7), "Spare One")
        << "a first assignment names its source after the target's label";
    EXPECT_EQ(bench.parameterRequests(), 1) << "the parent hears once per application";
    // With this switch on, the assignments no longer use the controller up, and the false result
    // tells the caller to pass it on.
    patch.setParameter(Q7Patch::SendAllCCsToParts, 1.0f);
    EXPECT_FALSE(patch.controllerChanged(7, 0.1f)) << "passed on to the parts as well";

    EXPECT_FALSE(patch.controllerChanged(20, 0.3f));
    std::size_t size = 0;
    // The data is a block of three 32-bit integers, the controller number first. The size is
    // asserted before the elements are read.
    const auto* last = static_cast<const std::int32_t*>(patch.getData(Q7Patch::KeyLastController, &size));
    ASSERT_EQ(size, 12u);
    EXPECT_EQ(last[0], 20) << "a controller without assignments is still recorded";
    EXPECT_EQ(last[2], 3);
    // Valid controller indexes run from 0 to 131, so 132 is the first one refused.
    EXPECT_FALSE(patch.controllerChanged(132, 0.3f)) << "beyond the 132 controllers";
}

TEST_F(PatchAssignmentTest, ARelativeAssignmentOffsetsTheSlotUntilItIsRemoved)
{
    // This sets the slot's base value. A relative assignment adds its offset on top of the base
    // and does not overwrite it.
    patch.setPartParameterAt(0, TestEffect::Spare1, 0.25f);
    patch.addAssignment(Q7Patch::SourceSmartKnob, 0, 0, TestEffect::Spare1, Q7Assignment::Relative, 0.0f, 1.0f,
                        nullptr);
    Q7Assignment* relative = patch.getSourceAssignments(Q7Patch::SourceSmartKnob, 0);
    ASSERT_NE(relative, nullptr);
    // Edit1 is the parameter behind smart knob 0. The value 0.75 becomes the offset 0.5, and half
    // travel would mean no offset.
    bench.automate(Q7Patch::Edit1, 0.75f);
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare1), 0.75f) << "0.25 + (0.75 × 2 - 1)";
    // A new base is combined with the offset still in force: 0.75 + 0.5 = 1.25, which is cut to 1.
    // The slot stores the base without offset or limit, which is what lets the removal below
    // restore 0.75 exactly.
    patch.setPartParameterAt(0, TestEffect::Spare1, 0.75f);
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare1), 1.0f) << "limited to 1";
    EXPECT_FLOAT_EQ(patch.getPartEntry(0)->slots[TestEffect::Spare1].value, 0.75f) << "the slot keeps the base";

    patch.removeAssignment(Q7Patch::SourceSmartKnob, 0, relative);
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare1), 0.75f) << "back to the slot's value";
    EXPECT_EQ(patch.getSourceAssignments(Q7Patch::SourceSmartKnob, 0), nullptr);
    bench.idle(); // the removed assignment is freed here, with no reader inside
    EXPECT_EQ(bench.audioAllocations(), 0u);
}

TEST_F(PatchAssignmentTest, LearningTakesTheNextControllerAndIdleInstallsIt)
{
    patch.addAssignment(Q7Patch::SourceController, 1, 0, TestEffect::Spare4, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    patch.addAssignment(Q7Patch::SourceController, 7, 1, TestEffect::Spare5, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    // The two flags are replace (off) and exclusive (on). Exclusive takes the parameter away from
    // its other controller, here CC 1. Replace would clear the chain of the controller being
    // learned.
    patch.startLearn(0, TestEffect::Spare4, false, true, 0.0f, 1.0f);
    // Called with true, cancelLearn only asks whether a learn is waiting and leaves it in place.
    // Called with false, as at the end of this test, it drops the learn.
    EXPECT_TRUE(patch.cancelLearn(true)) << "a learn is pending";
    events.clear();
    // This call only hands the controller to the waiting learn. The chains change in idle, so they
    // are not inspected before that.
    patch.controllerChanged(7, 0.6f);
    EXPECT_FALSE(patch.cancelLearn(true)) << "the controller took it";
    bench.idle();
    EXPECT_EQ(patch.getSourceAssignments(Q7Patch::SourceController, 1), nullptr)
        << "exclusive: the same parameter loses its other controller";
    Q7Assignment* chain = patch.getSourceAssignments(Q7Patch::SourceController, 7);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->getNext(), nullptr) << "without replace the earlier assignment of CC 7 stays";
    EXPECT_EQ(chain->getNext()->getParameter(), TestEffect::Spare4);
    // The same value is sent again because the first one was spent on learning. Now it travels
    // through the installed assignment.
    patch.controllerChanged(7, 0.6f);
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare4), 0.6f) << "the learned parameter follows the controller";
    EXPECT_NE(std::find(events.begin(), events.end(), Q7Patch::EventLearnCompleted), events.end());

    // Replace is on this time, so the two assignments that CC 7 has gathered give way to the
    // single learned one.
    patch.startLearn(1, TestEffect::Spare6, true, false, 0.0f, 1.0f);
    patch.controllerChanged(7, 0.2f);
    bench.idle();
    chain = patch.getSourceAssignments(Q7Patch::SourceController, 7);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->getParameter(), TestEffect::Spare6);
    EXPECT_EQ(chain->getNext(), nullptr) << "with replace the learned assignment is the whole chain";

    patch.startLearn(0, TestEffect::Spare7, true, false, 0.0f, 1.0f);
    patch.cancelLearn(false);
    EXPECT_FALSE(patch.cancelLearn(true));
}

TEST_F(PatchAssignmentTest, ALearnForARemovedPartIsDropped)
{
    patch.startLearn(1, TestEffect::Spare6, true, false, 0.0f, 1.0f);
    // The learn has its controller now but is not installed until idle. Removing the part in
    // between leaves it without a target, and idle must then install nothing.
    patch.controllerChanged(9, 0.2f);
    ASSERT_TRUE(patch.removePart(1));
    bench.run(1);
    bench.idle();
    EXPECT_EQ(patch.getSourceAssignments(Q7Patch::SourceController, 9), nullptr);
}

TEST_F(PatchAssignmentTest, KeyswitchAssignmentsDefaultByTheKindOfTarget)
{
    patch.setPartParameterAt(0, TestEffect::Spare2, 0.3f);
    // The mode and range passed here are overridden for keyswitches. An on/off target gets Current
    // with 0 to 1, whatever the caller asked for.
    patch.addAssignment(Q7Patch::SourceKeyswitch, 2, 0, TestEffect::Spare3, Q7Assignment::Direct, 0.5f, 0.5f, nullptr);
    // A continuous target gets Trigger, with both ends of the range set to the slot's value at
    // this moment. The slot therefore has to be set to 0.3 before this call.
    patch.addAssignment(Q7Patch::SourceKeyswitch, 3, 0, TestEffect::Spare2, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    const Q7Assignment* toggle = patch.getSourceAssignments(Q7Patch::SourceKeyswitch, 2);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->getMode(), Q7Assignment::Current) << "an on/off target";
    EXPECT_EQ(toggle->getMin(), 0.0f);
    EXPECT_EQ(toggle->getMax(), 1.0f);
    const Q7Assignment* trigger = patch.getSourceAssignments(Q7Patch::SourceKeyswitch, 3);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->getMode(), Q7Assignment::Trigger) << "a continuous target";
    EXPECT_FLOAT_EQ(trigger->getMin(), 0.3f);
    EXPECT_FLOAT_EQ(trigger->getMax(), 0.3f);

    // The parameter is moved away first, so that 0.3 can only come back through the keyswitch
    // press.
    patch.setPartParameterAt(0, TestEffect::Spare2, 0.9f);
    patch.applySourceAssignments(Q7Patch::SourceKeyswitch, 3, 1.0f);
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare2), 0.3f) << "the keyswitch recalls the value it took";
}

TEST_F(PatchAssignmentTest, SmartKnobsThatDriveEachOtherDoNotRecurseForever)
{
    // Knob 1 drives knob 2 and knob 2 drives knob 1, each scaled down: a state can say so.
    patch.addAssignment(Q7Patch::SourceSmartKnob, 0, -1, Q7Patch::Edit2, Q7Assignment::Direct, 0.0f, 0.4f, nullptr);
    // A destination of -1 targets the patch's own parameters instead of a part. Knob 1 at 1.0
    // sends 0.4 to knob 2, which would send 0.4 × 0.4 = 0.16 back to knob 1.
    patch.addAssignment(Q7Patch::SourceSmartKnob, 1, -1, Q7Patch::Edit1, Q7Assignment::Direct, 0.0f, 0.4f, nullptr);
    patch.addAssignment(Q7Patch::SourceSmartKnob, 0, 0, TestEffect::Spare1, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    bench.automate(Q7Patch::Edit1, 1.0f);
    // The bounds are loose on purpose: the test checks that the call returns with sensible values,
    // not how many times the loop is followed.
    EXPECT_LT(patch.getParameter(Q7Patch::Edit2), 0.51f);
    EXPECT_GT(effect(0).getParameter(TestEffect::Spare1), 0.0f);
}

TEST_F(PatchAssignmentTest, RemovingAPartDetachesEverythingThatTargetsIt)
{
    // The assignment to the doomed part comes first in the chain, so its removal has to move the
    // head on to the surviving one.
    patch.addAssignment(Q7Patch::SourceController, 3, 1, TestEffect::Spare1, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    patch.addAssignment(Q7Patch::SourceController, 3, 0, TestEffect::Spare1, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    patch.addAssignment(Q7Patch::SourceSmartKnob, 4, 1, TestEffect::Spare9, Q7Assignment::Relative, 0.0f, 1.0f,
                        nullptr);
    ASSERT_TRUE(patch.removePart(1));
    // The chains are checked before any block or idle pass, since removePart must unlink the
    // assignments itself. The controller change below then walks a chain that no longer leads to
    // the removed part.
    Q7Assignment* chain = patch.getSourceAssignments(Q7Patch::SourceController, 3);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->getDestination(), patch.getPartEntry(0));
    EXPECT_EQ(chain->getNext(), nullptr);
    EXPECT_EQ(patch.getSourceAssignments(Q7Patch::SourceSmartKnob, 4), nullptr);
    patch.controllerChanged(3, 0.5f);
    bench.run(1);
    bench.idle();
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare1), 0.5f);
}

TEST_F(PatchAssignmentTest, SourceNamesAndModesChange)
{
    patch.setSourceName(Q7Patch::SourceSmartKnob, 2, "Brightness");
    EXPECT_STREQ(patch.getSourceName(Q7Patch::SourceSmartKnob, 2), "Brightness");
    // The default name counts from one, so index 3 reads as "4".
    EXPECT_STREQ(patch.getSourceName(Q7Patch::SourceSmartKnob, 3), "4") << "an unnamed knob reads as its number";
    EXPECT_EQ(patch.getSourceName(Q7Patch::SourceDrumPad, 0), nullptr);
    EXPECT_EQ(patch.getSourceName(Q7Patch::SourceController, 132), nullptr);
    std::int32_t count = 0;
    EXPECT_NE(patch.getSourceList(Q7Patch::SourceAutoLane, &count), nullptr);
    EXPECT_EQ(count, 12);

    patch.addAssignment(Q7Patch::SourceAutoLane, 0, 0, TestEffect::Spare5, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    Q7Assignment* lane = patch.getSourceAssignments(Q7Patch::SourceAutoLane, 0);
    patch.setAssignmentMode(lane, Q7Assignment::Relative);
    // The lane's value 1.0 gives the offset 1 × 2 - 1 = 1. Writing the slot afterwards applies it:
    // 0.1 + 1 is limited to 1.
    lane->setValue(1.0f);
    patch.setPartParameterAt(0, TestEffect::Spare5, 0.1f);
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare5), 1.0f) << "the lane's offset, now relative";
    // Leaving relative mode drops the offset at once, and the part falls back to the slot's 0.1.
    patch.setAssignmentMode(lane, Q7Assignment::Direct);
    EXPECT_FLOAT_EQ(effect(0).getParameter(TestEffect::Spare5), 0.1f);
    // Neither call may add anything: controller 200 is out of range, and the second call names
    // part 9 in a patch of two parts.
    patch.addAssignment(Q7Patch::SourceController, 200, 0, 1, 0, 0.0f, 1.0f, nullptr);
    patch.addAssignment(Q7Patch::SourceController, 1, 9, 1, 0, 0.0f, 1.0f, nullptr);
    EXPECT_EQ(patch.getSourceAssignments(Q7Patch::SourceController, 1), nullptr) << "no such part";
}
