#pragma once

#include "engine/modules/context/PluginEvents.h"
#include "framework/vu/VuMeterProvider.h"
#include "platform/gui/CFrame.h"
#include "ui/items/ZntItemScriptApi.h"
#include "ui/items/tests/ScriptedTestKit.h"
#include "ui/scripted/FrontEndEngine.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ItemsTest {

// An engine with an event hub, two-channel input and output meters, two module
// meters that the test names in modules (they outlive the items), the test's context
// and timer, and no project.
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
    Tamber::VuMeterProvider* getFrontEndVuMeter(bool isInput) override { return isInput ? &input : &output; }
    Tamber::VuMeterProvider* findFrontEndModuleVuMeter(const std::string& name) override
    {
        const auto found = modules.find(name);
        return found != modules.end() ? found->second : nullptr;
    }

    Znt::PluginEvents events;
    Tamber::VuMeterProvider input{2};
    Tamber::VuMeterProvider output{2};
    Tamber::VuMeterProvider firstModule{2};
    Tamber::VuMeterProvider secondModule{1};
    std::map<std::string, Tamber::VuMeterProvider*> modules;
    duk_context* ctx;
    Tamber::MainTimer& timer;
};

// A front-end root that owns itself, as a built root does.
class OwnFrontEndRoot : public Znt::ZntFrontEndPluginUI
{
public:
    OwnFrontEndRoot(VSTGUI::CControlListener* listener, Znt::FrontEndEngine* engine)
        : ZntFrontEndPluginUI(listener, engine, std::string())
    {
        becomeOwnRoot();
    }
};

// The instrument items' classes over the generic ones, a front-end root bound to
// "window" over a fake engine, and a record of the MIDI the hub was asked to send.
// showRoot puts the root into a frame, so that items attach as on screen.
class InstrumentItemsTest : public ScriptedTest::ScriptedUiTest
{
protected:
    /** Files of the skin folder (name, bytes), written and used before the root is made. */
    using SkinFiles = std::vector<std::pair<std::string, std::string>>;

    explicit InstrumentItemsTest(const SkinFiles& skinFiles = {}) : engine(ctx, timer)
    {
        for (const auto& [name, bytes] : skinFiles)
            writeSkin(name, bytes);
        if (!skinFiles.empty())
            useSkin();
        EXPECT_TRUE(Znt::registerZntItemScriptClasses(ctx));
        frontEnd = new OwnFrontEndRoot(&listener, &engine);
        Platform::Script::setGlobal(ctx, "window", static_cast<Tamber::CustomPluginUI*>(frontEnd));
        hub.subscribe(engine.events.sendNoteOn,
                      [this](uint8_t& note, uint8_t& velocity, uint8_t& channel, bool& toHost) {
                          sent.push_back("note " + std::to_string(note) + " " + std::to_string(velocity) + " " +
                                         std::to_string(channel) + (toHost ? " host" : " engine"));
                      });
        hub.subscribe(engine.events.sendControlChange,
                      [this](uint8_t& controller, uint8_t& value, uint8_t& channel, bool& toHost) {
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
        if (frame != nullptr)
            frame->forget();
        else if (frontEnd != nullptr)
            frontEnd->forget();
    }

    /** Puts the root into a frame of the given size: its items are on screen from now on. */
    void showRoot(double width = 600, double height = 400)
    {
        frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, width, height), nullptr);
        frontEnd->setViewSize(VSTGUI::CRect(0, 0, width, height), false);
        frame->addView(frontEnd);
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
    VSTGUI::CFrame* frame = nullptr;
    std::vector<std::string> sent;
    picoevents::ScopedCallbacksHolder hub;
};

} // namespace ItemsTest
