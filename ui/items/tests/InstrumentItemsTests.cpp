#include "engine/instrument/PluginEvents.h"
#include "platform/gui/CButtonState.h"
#include "ui/items/CustomModWheel.h"
#include "ui/items/CustomPad.h"
#include "ui/items/CustomPitchWheel.h"
#include "ui/items/CustomZntItemWithStateWatch.h"
#include "ui/items/ZntItemScriptApi.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"
#include "ui/scripted/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

// An engine with an event hub, the test's context and timer, and no project.
class FakeEngine : public Znt::FrontEndEngine
{
public:
    FakeEngine(duk_context* context, Tamber::MainTimer& mainTimer) : ctx(context), timer(mainTimer) {}

    float getUiParameter(int32_t) override { return 0.0f; }
    int32_t getUiNumParameters() override { return 0; }
    Znt::ZntProject* getFrontEndProject() override { return nullptr; }
    duk_context* getFrontEndContext() override { return ctx; }
    void runFrontEndScript(const std::string&) override {}
    void runFrontEndScripts(const Znt::FileSystem&, const std::string&) override {}
    Znt::PluginEvents* getFrontEndEvents() override { return &events; }
    Tamber::MainTimer& getFrontEndTimer() override { return timer; }
    void setFrontEndParameter(int32_t, float) override {}
    float getFrontEndParameterDefault(int32_t) override { return 0.0f; }
    void beginFrontEndGesture(int32_t) override {}
    void endFrontEndGesture(int32_t) override {}
    intptr_t askHostCanDo(const std::string&) override { return 0; }
    intptr_t askHostVendorSpecific(intptr_t, intptr_t, void*, float) override { return 0; }
    void applyHostTempo(float) override {}

    Znt::PluginEvents events;
    duk_context* ctx;
    Tamber::MainTimer& timer;
};

// A front-end root that owns itself, as a built root does.
class OwnFrontEndRoot : public Znt::ZntFrontEndPluginUI
{
public:
    OwnFrontEndRoot(CControlListener* listener, Znt::FrontEndEngine* engine)
        : ZntFrontEndPluginUI(listener, engine, std::string())
    {
        becomeOwnRoot();
    }
};

// A state-watching item that writes what it heard into a shared log.
class WatchingItem : public Znt::CustomZntItemWithStateWatch<Tamber::CustomPanelItem>
{
public:
    WatchingItem(std::string itemName, std::vector<std::string>& heard) : name(std::move(itemName)), log(heard) {}

    void onStateChanged() override { log.push_back("changed " + name); }
    void onStateAboutToChange() override { log.push_back("about " + name); }

    std::string name;
    std::vector<std::string>& log;
};

// The instrument items' classes over the generic ones, a front-end root bound to
// "window" over a fake engine, and a record of the MIDI the hub was asked to send.
class InstrumentItemsTest : public ScriptedTest::ScriptedUiTest
{
protected:
    InstrumentItemsTest() : engine(ctx, timer)
    {
        EXPECT_TRUE(Znt::registerZntItemScriptClasses(ctx));
        frontEnd = new OwnFrontEndRoot(&listener, &engine);
        Platform::Script::setGlobal(ctx, "window", static_cast<Tamber::CustomPluginUI*>(frontEnd));
        hub.subscribe(engine.events.sendControlChange, [this](uint8_t& controller, uint8_t& value, uint8_t& channel, bool& toHost) {
            sent.push_back("cc " + std::to_string(controller) + " " + std::to_string(value) + " " +
                           std::to_string(channel) + (toHost ? " host" : " engine"));
        });
        hub.subscribe(engine.events.sendPitchBend, [this](float& value, uint8_t& channel, bool& toHost) {
            sent.push_back("bend " + ScriptedTest::RecordingListener::number(value) + " " + std::to_string(channel) +
                           (toHost ? " host" : " engine"));
        });
    }
    ~InstrumentItemsTest() override
    {
        if (frontEnd != nullptr)
            frontEnd->forget();
    }

    /** The view last added to the root, as T. */
    template <class T>
    T* lastView()
    {
        const auto count = frontEnd->getNbViews();
        return count > 0 ? dynamic_cast<T*>(frontEnd->getView(count - 1)) : nullptr;
    }

    FakeEngine engine;
    OwnFrontEndRoot* frontEnd = nullptr;
    std::vector<std::string> sent;
    picoevents::ScopedCallbacksHolder hub;
};

TEST_F(InstrumentItemsTest, ConstructorsNeedNewAndAClassName)
{
    EXPECT_NE(errorOf("Pad('p');").find("Constructor must be called with new"), std::string::npos);
    EXPECT_NE(errorOf("new Pad(3);").find("Argument 0"), std::string::npos);
    EXPECT_NE(errorOf("Modwheel('m');").find("Constructor must be called with new"), std::string::npos);
    EXPECT_NE(errorOf("new Pitchwheel(true);").find("Argument 0"), std::string::npos);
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
    EXPECT_EQ(run("pad.note = 300; pad.note"), "44");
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
    EXPECT_EQ(pad->onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
    EXPECT_FALSE(pad->isPressed());
    EXPECT_EQ(pad->onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
    EXPECT_TRUE(pad->isPressed());
    EXPECT_STREQ(pad->getItemVariant(), Tamber::VARIANT_SELECTED);
    EXPECT_EQ(pad->onMouseUp(where, CButtonState(kLButton)), kMouseEventHandled);
    EXPECT_FALSE(pad->isPressed());
    EXPECT_EQ(run("log.join(',')"), "set,unset");
}

TEST_F(InstrumentItemsTest, APadHearsOnlyItsOwnLearnedNameAndOnlyOncePlaced)
{
    run("var learned = 0; var loose = new Pad('d'); loose.internalPad = 'A1';"
        "loose.whenPadLearned = function() { learned += 100; };"
        "var pad = new Pad('d'); pad.internalPad = 'A1'; window.addView(pad);"
        "pad.whenPadLearned = function() { learned += 1; };");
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
    wheel->beginEdit();
    wheel->setValueAndNotify(1.0f);
    wheel->endEdit();
    EXPECT_EQ(wheel->getValue(), 0.5f);
    wheel->beginEdit();
    wheel->endEdit(); // already at the centre: nothing sent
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
    mod->forget();
    pitch->forget();
}

TEST_F(InstrumentItemsTest, StateWatchersHearPresetLoadsInOrderAndNothingOnceGone)
{
    std::vector<std::string> heard;
    auto* first = new WatchingItem("1", heard);
    auto* second = new WatchingItem("2", heard);
    auto* loose = new WatchingItem("loose", heard);
    first->init(picojson::value(picojson::object()), {}, "w", frontEnd);
    second->init(picojson::value(picojson::object()), {}, "w", frontEnd);

    // A preset load, then a state restore (changed only, possibly twice).
    engine.events.beforePresetLoad.fire();
    engine.events.presetChanged.fire();
    engine.events.presetChanged.fire();
    EXPECT_EQ(heard, (std::vector<std::string>{"about 1", "about 2", "changed 1", "changed 2", "changed 1", "changed 2"}));

    heard.clear();
    delete first;
    engine.events.beforePresetLoad.fire();
    EXPECT_EQ(heard, (std::vector<std::string>{"about 2"}));
    delete second;
    delete loose;
}

} // namespace
