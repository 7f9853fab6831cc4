/*
 * Checks the script classes of the instrument items from both sides: scripts build the items and
 * record their callbacks, while C++ plays the user by pressing pads and moving wheels. MIDI that
 * the wheels send passes through the fake engine's event hub, and the fixture turns it into text
 * lines in sent. Events also travel the other way, when a test fires a learned pad name or a
 * preset change at the hub and looks at who heard it. Items hear or send only after they have been
 * added to the root or given to it by init(), and several tests keep a loose item to prove that.
 */
#include "engine/modules/context/PluginEvents.h"
#include "platform/gui/CButtonState.h"
#include "ui/items/CustomModWheel.h"
#include "ui/items/CustomPad.h"
#include "ui/items/CustomPitchWheel.h"
#include "ui/items/CustomZntItemWithStateWatch.h"
#include "ui/items/ZntItemScriptApi.h"
#include "ui/items/tests/InstrumentItemsTestKit.h"
#include "ui/items/tests/ScriptedTestKit.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using ItemsTest::InstrumentItemsTest;

// A state-watching item that writes what it heard into a shared log.
class WatchingItem : public Znt::CustomZntItemWithStateWatch<Tamber::CustomPanelItem>
{
public:
    // The log is shared by reference between several items, so it must outlive them all. Its order
    // shows in which order they were told.
    WatchingItem(std::string itemName, std::vector<std::string>& heard) : name(std::move(itemName)), log(heard) {}

    void onStateChanged() override { log.push_back("changed " + name); }
    void onStateAboutToChange() override { log.push_back("about " + name); }

    std::string name;
    std::vector<std::string>& log;
};

TEST_F(InstrumentItemsTest, ConstructorsNeedNewAndAClassName)
{
    for (const char* name :
         {"VuLed", "VuMeter", "Keyboard", "Pad", "Modwheel", "Pitchwheel", "MidiInputLed", "MidiLearnButton"})
    {
        const std::string constructor(name);
        EXPECT_NE(errorOf(constructor + "('x');").find("Constructor must be called with new T()."), std::string::npos)
            << name;
        // A number in place of the class name must be refused and not turned into a string.
        EXPECT_NE(errorOf("new " + constructor + "(3);").find("Argument 0"), std::string::npos) << name;
    }
}

TEST_F(InstrumentItemsTest, TheConstructorsAreInstalledInTheirFixedOrder)
{
    // Relies on the engine listing the global object's properties in the order they were added.
    // The filter keeps only the eight names, so other globals do not matter.
    EXPECT_EQ(run("var names = ['VuLed', 'VuMeter', 'Keyboard', 'Pad', 'Modwheel', 'Pitchwheel', 'MidiInputLed',"
                  "'MidiLearnButton']; var order = [];"
                  "Object.getOwnPropertyNames(this).forEach(function(n) { if (names.indexOf(n) >= 0) order.push(n); });"
                  "order.join(',')"),
              "VuLed,VuMeter,Keyboard,Pad,Modwheel,Pitchwheel,MidiInputLed,MidiLearnButton");
}

TEST_F(InstrumentItemsTest, EachItemAnswersTheMembersOfItsBase)
{
    run("var meter = new VuMeter('m'); var led = new VuLed('l'); var kb = new Keyboard('k');"
        "var input = new MidiInputLed('i'); var learn = new MidiLearnButton('b'); var button = new Button('c', -1);");
    EXPECT_EQ(
        run("typeof meter.peak + ' ' + typeof meter.value + ' ' + typeof led.value + ' ' + typeof kb.notifyNotes"),
        "number number number boolean");
    // Both for-in and the in operator follow the prototype chain, so inherited members count. The
    // list names whatever is missing, which makes a failure readable.
    EXPECT_EQ(run("var missing = []; for (var k in button) if (!(k in input) || !(k in learn)) missing.push(k);"
                  "missing.join(',')"),
              "");
    // None of these items was added to a window, so the script has to destroy them.
    run("meter.destroy(); led.destroy(); kb.destroy(); input.destroy(); learn.destroy(); button.destroy();");
}

TEST_F(InstrumentItemsTest, WheelsAnswerEveryKnobMemberAndPadsEveryPanelMember)
{
    run("var knob = new Knob('k', -1); var mod = new Modwheel('m'); var pitch = new Pitchwheel('p');"
        "var panel = new Panel('q'); var pad = new Pad('d');");
    EXPECT_EQ(run("var missing = []; for (var k in knob) if (!(k in mod) || !(k in pitch)) missing.push(k);"
                  "missing.join(',')"),
              "");
    EXPECT_EQ(run("var missing = []; for (var k in panel) if (!(k in pad)) missing.push(k); missing.join(',')"), "");
    EXPECT_EQ(run("typeof mod.knobMode + ' ' + typeof pad.addView + ' ' + typeof pad.value"), "number function number");
    run("knob.destroy(); mod.destroy(); pitch.destroy(); panel.destroy(); pad.destroy();");
}

TEST_F(InstrumentItemsTest, APadKeepsTheLowByteOfItsNoteSignExtended)
{
    run("var pad = new Pad('d');");
    EXPECT_EQ(run("pad.note"), "-1");
    // 300 is 0x12C. Its low byte 0x2C is 44, which is below 128 and so stays positive.
    EXPECT_EQ(run("pad.note = 300; pad.note"), "44");
    // 200 is 0xC8. Its top bit is set, so read as a signed byte it is 200 - 256 = -56.
    EXPECT_EQ(run("pad.note = 200; pad.note"), "-56");
    EXPECT_NE(errorOf("pad.note = 'x';").find("expected int32_t"), std::string::npos);
    run("pad.destroy();");
}

TEST_F(InstrumentItemsTest, APadTellsItsScriptOfLeftPressesAndReleasesOnly)
{
    run("var log = []; var pad = new Pad('d'); window.addView(pad);"
        "pad.whenSet = function() { log.push('set'); }; pad.whenUnset = function() { log.push('unset'); };"
        "pad.whenClick = function() { log.push('click'); };");
    auto* pad = lastView<Znt::CustomPad>();
    ASSERT_NE(pad, nullptr);
    CPoint where(0, 0);
    // The right button must leave no trace: the event is not handled, the pad is not pressed and
    // the log gains nothing.
    EXPECT_EQ(pad->onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
    EXPECT_FALSE(pad->isPressed());
    EXPECT_EQ(pad->onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
    EXPECT_TRUE(pad->isPressed());
    EXPECT_STREQ(pad->getItemVariant(), Tamber::VARIANT_SELECTED);
    EXPECT_EQ(pad->onMouseUp(where, CButtonState(kLButton)), kMouseEventHandled);
    EXPECT_FALSE(pad->isPressed());
    // whenClick is set too but must stay silent, as a left press is reported through whenSet
    // alone.
    EXPECT_EQ(run("log.join(',')"), "set,unset");
}

TEST_F(InstrumentItemsTest, APadHearsOnlyItsOwnLearnedNameAndOnlyOncePlaced)
{
    // The loose pad has the same internal name and would add 100, so a total of 1 proves that only
    // the placed pad heard the event, and only once.
    run("var learned = 0; var loose = new Pad('d'); loose.internalPad = 'A1';"
        "loose.whenPadLearned = function() { learned += 100; };"
        "var pad = new Pad('d'); pad.internalPad = 'A1'; window.addView(pad);"
        "pad.whenPadLearned = function() { learned += 1; };");
    // "A10" and "a1" rule out matching by prefix or without regard to case.
    for (const char* name : {"A1", "A10", "a1"})
        engine.events.padLearned.fire(name);
    EXPECT_EQ(run("learned"), "1");
    run("loose.destroy();");
}

TEST_F(InstrumentItemsTest, TheModWheelSendsControllerOneOfItsUserChanges)
{
    run("var changes = []; var mod = new Modwheel('m'); window.addView(mod);"
        "mod.whenChanged = function(v) { changes.push(v); };");
    auto* wheel = lastView<Znt::CustomModWheel>();
    ASSERT_NE(wheel, nullptr);
    wheel->setValueAndNotify(0.5f);
    wheel->setValueAndNotify(1.0f);
    wheel->setValueAndNotify(1.0f); // held against the end: nothing more
    wheel->setValueAndNotify(0.0f);
    run("mod.value = 0.7;");
    // The value is scaled to 0..127 and cut, so 0.5 x 127 = 63.5 is sent as 63. The script's own
    // write of 0.7 appears neither here nor in changes, because only user changes are sent.
    EXPECT_EQ(sent, (std::vector<std::string>{"cc 1 63 255 host", "cc 1 127 255 host", "cc 1 0 255 host"}));
    EXPECT_EQ(run("changes.join(',')"), "0.5,1,0");
}

TEST_F(InstrumentItemsTest, ThePitchWheelSendsBendsAndSpringsBackOnceOnRelease)
{
    run("var changes = []; var pitch = new Pitchwheel('p'); window.addView(pitch);"
        "pitch.whenChanged = function(v) { changes.push(v); };");
    auto* wheel = lastView<Znt::CustomPitchWheel>();
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->getValue(), 0.5f);
    // beginEdit() and endEdit() enclose one user gesture. The wheel returns to the centre in
    // endEdit(), so a gesture without it would stay at 1.
    wheel->beginEdit();
    wheel->setValueAndNotify(1.0f);
    wheel->endEdit();
    EXPECT_EQ(wheel->getValue(), 0.5f);
    wheel->beginEdit();
    wheel->endEdit(); // already at the centre: nothing sent
    // The return to 0.5 is sent like a user change and also reaches whenChanged. The second
    // gesture never left the centre, so it adds nothing to either list.
    EXPECT_EQ(sent, (std::vector<std::string>{"bend 1 0 host", "bend 0.5 0 host"}));
    EXPECT_EQ(run("changes.join(',')"), "1,0.5");
}

TEST_F(InstrumentItemsTest, AWheelNotPlacedYetSendsNothing)
{
    auto* mod = new Znt::CustomModWheel("m");
    auto* pitch = new Znt::CustomPitchWheel("p");
    mod->setValueAndNotify(1.0f);
    pitch->setValueAndNotify(1.0f);
    EXPECT_TRUE(sent.empty());
    // Never added to a view, so the test gives up its own references.
    mod->forget();
    pitch->forget();
}

TEST_F(InstrumentItemsTest, StateWatchersHearPresetLoadsInOrderAndNothingOnceGone)
{
    std::vector<std::string> heard;
    auto* first = new WatchingItem("1", heard);
    auto* second = new WatchingItem("2", heard);
    // Never gets init(), so it is not tied to the engine's events and must not appear in the log
    // at all.
    auto* loose = new WatchingItem("loose", heard);
    // Watchers are told in the order of their init() calls, so first has to come before second
    // here for the expected log to match.
    first->init(picojson::value(picojson::object()), {}, "w", frontEnd);
    second->init(picojson::value(picojson::object()), {}, "w", frontEnd);

    // A preset load, then a state restore (changed only, possibly twice).
    engine.events.beforePresetLoad.fire();
    engine.events.presetChanged.fire();
    engine.events.presetChanged.fire();
    EXPECT_EQ(heard,
              (std::vector<std::string>{"about 1", "about 2", "changed 1", "changed 2", "changed 1", "changed 2"}));

    heard.clear();
    // Deleting the item must end its subscription. If it did not, the next event would call into a
    // deleted object.
    delete first;
    engine.events.beforePresetLoad.fire();
    EXPECT_EQ(heard, (std::vector<std::string>{"about 2"}));
    delete second;
    delete loose;
}

} // namespace
