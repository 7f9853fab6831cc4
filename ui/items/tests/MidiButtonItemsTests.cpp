// The MIDI input LED and the MIDI-learn button: the LED follows the engine's MIDI
// activity and ignores the mouse; the learn button is a button that passes the
// learned notes to its script as strings.

#include "platform/gui/CButtonState.h"
#include "ui/items/CustomMidiInputLed.h"
#include "ui/items/CustomMidiLearnButton.h"
#include "ui/items/tests/InstrumentItemsTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VSTGUI;
using ItemsTest::InstrumentItemsTest;

// Two-frame strips of 10 x 10 for the LED and the learn button.
class MidiButtonItemsTest : public InstrumentItemsTest
{
protected:
    // Both items share one strip, black as frame 0 and red as frame 1. No position is given, and
    // the click at (5, 5) below relies on the LED lying at the root's origin.
    MidiButtonItemsTest()
        : InstrumentItemsTest({{"two.png", ToolkitTest::stripBytes(10, 10, {juce::Colours::black, juce::Colours::red})},
                               {"main.properties",
                                "led.backgroundBitmap = two.png\nled.numFrames = 2\n"
                                "learn.backgroundBitmap = two.png\nlearn.numFrames = 2\n"}})
    {
    }
};

TEST_F(MidiButtonItemsTest, TheLedLightsWhileTheEngineReportsMidiAndIgnoresTheMouse)
{
    // Both callbacks write to one log, so the empty log at the end also shows that frames changed
    // by the engine's events do not run whenChanged.
    run("var log = []; var led = new MidiInputLed('led'); window.addView(led);"
        "led.whenClick = function() { log.push('click'); }; led.whenChanged = function() { log.push('changed'); };");
    auto* led = lastView<Znt::CustomMidiInputLed>();
    ASSERT_NE(led, nullptr);
    EXPECT_FALSE(led->getMouseEnabled());
    engine.events.midiActivityChanged.fire(true);
    EXPECT_EQ(led->getFrame(), 1);
    engine.events.midiActivityChanged.fire(false);
    EXPECT_EQ(led->getFrame(), 0);
    // The press goes past it, as the editor's frame sends it.
    CPoint where(5, 5);
    // The press goes through the root view, which chooses the child to receive it. Calling the
    // LED's own handler would bypass the mouse-enabled flag under test.
    frontEnd->onMouseDown(where, CButtonState(kLButton));
    frontEnd->onMouseUp(where, CButtonState(kLButton));
    EXPECT_EQ(led->getFrame(), 0);
    EXPECT_EQ(run("log.join(',')"), "") << "no button callback runs";
}

TEST_F(MidiButtonItemsTest, AnLedSubscribedAgainHoldsOneSubscription)
{
    run("var led = new MidiInputLed('led'); window.addView(led);");
    auto* led = lastView<Znt::CustomMidiInputLed>();
    ASSERT_NE(led, nullptr);
    // The LED is already subscribed at this point, so a plain second subscription would give a
    // count of 2 and handle each event twice.
    led->registerMidiEvent();
    EXPECT_EQ(engine.events.midiActivityChanged.count(), 1u);
    run("led.destroy();");
    tick();
    // A subscription outliving the LED would let a later MIDI event call into a destroyed view.
    EXPECT_EQ(engine.events.midiActivityChanged.count(), 0u) << "the subscription ends with the LED";
}

TEST_F(MidiButtonItemsTest, TheLearnButtonPassesLearnedNotesAsStringsAndTogglesAsAButton)
{
    // The second button sets no callbacks, so the events fired below also reach a button that has
    // nothing to run.
    run("var log = []; var learn = new MidiLearnButton('learn'); window.addView(learn);"
        "learn.whenMidiNoteFilterMinNoteLearned = function(n) { log.push('min ' + typeof n + ' ' + n); };"
        "learn.whenMidiNoteFilterMaxNoteLearned = function(n) { log.push('max ' + n); };"
        "learn.whenSet = function() { log.push('set'); }; learn.whenChanged = function() { log.push('changed'); };"
        "var bare = new MidiLearnButton('learn'); window.addView(bare);");
    engine.events.midiNoteFilterMinNoteLearned.fire("36");
    engine.events.midiNoteFilterMaxNoteLearned.fire("C5");
    run("learn.click();");
    // The typeof shows that 36 arrives as a string and is not turned into a number, and C5 passes
    // through unchanged. The click then runs whenSet before whenChanged, as on other buttons.
    EXPECT_EQ(run("log.join(',')"), "min string 36,max C5,set,changed");
    EXPECT_EQ(run("learn.value"), "1");
    // The script type derives from Button. The led count is 0 because this test creates no control
    // from that skin entry.
    EXPECT_EQ(run("(learn instanceof Button) + ' ' + (window.getControls('led').length)"), "true 0");
}

} // namespace
