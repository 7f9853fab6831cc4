#pragma once

#include "platform/TimerDriver.h"
#include "platform/gui/CControl.h"
#include "platform/script/Script.h"
#include "ui/items/CustomItemScriptApi.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ScriptedTest {

// What a root's outer listener heard, in order: "value 3 0.45", "begin 3", "end 3".
class RecordingListener : public VSTGUI::CControlListener
{
public:
    void valueChanged(VSTGUI::CControl* control) override
    {
        events.push_back("value " + std::to_string(control->getTag()) + " " + number(control->getValue()));
    }
    void controlBeginEdit(VSTGUI::CControl* control) override
    {
        events.push_back("begin " + std::to_string(control->getTag()));
    }
    void controlEndEdit(VSTGUI::CControl* control) override
    {
        events.push_back("end " + std::to_string(control->getTag()));
    }

    /** A value as the events write it: up to three decimals, no trailing zeros. */
    static std::string number(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3g", static_cast<double>(value));
        return text;
    }

    std::vector<std::string> events;
};

// An engine of a few parameters with values the test sets.
class FakeHost : public Tamber::CustomPluginUIHost
{
public:
    float getUiParameter(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(values.size()) ? values[static_cast<std::size_t>(index)]
                                                                         : 0.0f;
    }
    int32_t getUiNumParameters() override { return static_cast<int32_t>(values.size()); }
    /** "p<index>=<value to 2 decimals>", as an engine writes its own text. */
    std::string getUiParameterDisplay(int32_t index) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "p%d=%.2f", index, static_cast<double>(getUiParameter(index)));
        return text;
    }

    std::vector<float> values = std::vector<float>(16, 0.0f);
};

// A skin of the test's own, a script heap with the editor's classes and a root bound
// to "window" in it, over a fake engine and a main timer the test ticks.
class ScriptedUiTest : public ToolkitTest::SkinTest
{
protected:
    ScriptedUiTest() : heap(Platform::Script::Heap::create())
    {
        ctx = heap->context();
        EXPECT_TRUE(Tamber::registerCustomItemScriptClasses(ctx));
    }
    ~ScriptedUiTest() override { dropRoot(); }

    /** The skin's properties text (one "key = value" per line). */
    void skinOf(const std::string& text)
    {
        writeSkin("main.properties", text);
        useSkin();
    }

    /** A new root as "window", its own owner, in the test's context. */
    Tamber::CustomPluginUI& makeRoot() { return makeRootOf<OwnRoot>(); }

    /** A new root of class Root as "window". */
    template <class Root>
    Tamber::CustomPluginUI& makeRootOf()
    {
        dropRoot();
        root = new Root(&listener, &host, &timer);
        root->setScriptContext(ctx);
        Platform::Script::setGlobal(ctx, "window", root);
        return *root;
    }

    void dropRoot()
    {
        if (root != nullptr)
            root->forget();
        root = nullptr;
    }

    /** Evaluates source; a script error fails the test. */
    std::string run(const std::string& source)
    {
        const Platform::Script::Evaluation result = Platform::Script::evaluate(ctx, source);
        EXPECT_EQ(result.completion, Platform::Script::Completion::value) << source << ": " << result.text;
        return result.text;
    }

    /** The error text of source, which must fail. */
    std::string errorOf(const std::string& source)
    {
        const Platform::Script::Evaluation result = Platform::Script::evaluate(ctx, source);
        EXPECT_EQ(result.completion, Platform::Script::Completion::scriptError) << source;
        return result.text;
    }

    /** One tick of the main timer (100 ms on its own clock). */
    static void tick() { Platform::ManualTimerDriver::tickAll(); }

public:
    // A root that owns itself, as a loaded root does.
    class OwnRoot : public Tamber::CustomPluginUI
    {
    public:
        using CustomPluginUI::CustomPluginUI;
        OwnRoot(VSTGUI::CControlListener* listener, Tamber::CustomPluginUIHost* host, Tamber::MainTimer* timer)
            : CustomPluginUI(listener, host, timer)
        {
            becomeOwnRoot();
        }
    };

    // A root whose parameter 3 has the default 0.7, as the engine's front-end root has defaults.
    class DefaultsRoot : public OwnRoot
    {
    public:
        using OwnRoot::OwnRoot;
        float getParameterDefaultValue(int32_t index) override { return index == 3 ? 0.7f : 0.0f; }
    };

protected:
    std::unique_ptr<Platform::Script::Heap> heap;
    duk_context* ctx = nullptr;
    RecordingListener listener;
    FakeHost host;
    Tamber::MainTimer timer{100, std::make_unique<Platform::ManualTimerDriver>()};
    Tamber::CustomPluginUI* root = nullptr;
};

} // namespace ScriptedTest
