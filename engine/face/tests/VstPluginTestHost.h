#pragma once

// A recording fake host, a small engine and the face around it, for the VST face
// tests. The tests drive the effect only through its AEffect record, as a host does;
// they look at the engine and the hub to see what reached them.

#include "engine/project/description/JsonParametersDescription.h"
#include "engine/project/description/JsonPluginDescription.h"
#include "engine/face/vst/EngineMemoryBound.h"
#include "engine/face/vst/VstEditorHooks.h"
#include "engine/face/vst/VstPlugin.h"
#include "framework/events/LocalEvents.h"
#include "framework/plugin/InternalPlugin.h"
#include "platform/FloatingPointModeGuard.h"
#include "platform/PicoJson.h"
#include "platform/TimerDriver.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VstTest {

// The host side: answers what the effect asks and writes down what it is told.
// Everything it records goes into storage reserved up front, so a block that calls
// back into the host allocates nothing.
class FakeHost
{
public:
    struct SentEvent
    {
        uint8_t bytes[4];
        int32_t deltaFrames;
    };

    FakeHost()
    {
        current = this;
        sentEvents.reserve(8192);
        automations.reserve(1024);
        edits.reserve(1024);
        timeInfo.tempo = 120.0;
        timeInfo.sampleRate = 44100.0;
        timeInfo.flags = kVstTempoValid;
    }
    ~FakeHost() { current = nullptr; }

    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    /** The callback handed to effects; it reaches the host made last. */
    static intptr_t callback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    {
        return current != nullptr ? current->answer(opcode, index, value, ptr, opt) : 0;
    }

    /** How many times the effect sent an opcode. */
    int count(int32_t opcode) const { return opcode >= 0 && opcode < 64 ? calls[static_cast<std::size_t>(opcode)] : 0; }

    std::string vendor = "Fake Host";
    bool sendsTimeInfo = true;
    bool answersTimeInfo = true;
    VstTimeInfo timeInfo{};
    intptr_t editAnswer = 1;

    std::vector<SentEvent> sentEvents;
    std::vector<std::pair<int32_t, float>> automations;
    // (opcode, index) of begin and end edit.
    std::vector<std::pair<int32_t, int32_t>> edits;

private:
    intptr_t answer(int32_t opcode, int32_t index, intptr_t, void* ptr, float opt)
    {
        if (opcode >= 0 && opcode < 64)
            ++calls[static_cast<std::size_t>(opcode)];
        switch (opcode)
        {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetVendorString:
            std::strncpy(static_cast<char*>(ptr), vendor.c_str(), kVstMaxVendorStrLen - 1);
            return 1;
        case audioMasterCanDo:
            return sendsTimeInfo && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0 ? 1 : 0;
        case audioMasterGetTime: return answersTimeInfo ? reinterpret_cast<intptr_t>(&timeInfo) : 0;
        case audioMasterProcessEvents:
        {
            auto* list = static_cast<VstEvents*>(ptr);
            VstEvent** slots = list->events;
            for (int32_t i = 0; i < list->numEvents; ++i)
            {
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(slots[i]);
                SentEvent sent{};
                std::memcpy(sent.bytes, midi->midiData, 4);
                sent.deltaFrames = midi->deltaFrames;
                sentEvents.push_back(sent);
            }
            return 1;
        }
        case audioMasterAutomate: automations.emplace_back(index, opt); return 0;
        case audioMasterBeginEdit:
        case audioMasterEndEdit: edits.emplace_back(opcode, index); return editAnswer;
        default: return 0;
        }
    }

    inline static FakeHost* current = nullptr;
    std::array<int, 64> calls{};
};

// A pass-through engine with two inputs and two outputs that notes what the face
// hands it. Its control tick lowers the face's tempo mark, as the instrument does.
class TestEngine : public Tamber::InternalPlugin, public Tamber::EngineMemoryBound
{
public:
    explicit TestEngine(Tamber::LocalEvents* hub) : InternalPlugin(hub, nullptr, "engine")
    {
        notes.reserve(4096);
        tempoMarks.reserve(65536);
        frameCounts.reserve(65536);
        firstInputs.reserve(65536);
        setNumParameters(4);
    }

    using InternalPlugin::setState;

    std::string getPath() override { return "@TestEngine"; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::string getPluginName() override { return "Test engine"; }
    int getNumParameters() override { return 4; }
    std::string getParameterName(int index) override { return "P" + std::to_string(index); }
    void parameterChanged(int, float) override {}
    int getControlBlockSize() override { return controlBlock; }

    void processReplacing(Tamber::IMidiEventsSource* source, float** inputs, float** outputs,
                          int frames) noexcept override
    {
        ++processCalls;
        flushedDenormals = Platform::FloatingPointModeGuard::flushesDenormals();
        frameCounts.push_back(frames);
        firstInputs.push_back(inputs != nullptr && inputs[0] != nullptr && frames > 0 ? inputs[0][0] : -1.0f);
        for (int c = 0; c < 2 && inputs != nullptr; ++c)
            for (int i = 0; inputs[c] != nullptr && i < frames; ++i)
                nonFiniteInputs += std::isfinite(inputs[c][i]) ? 0 : 1;
        InternalPlugin::processReplacing(source, inputs, outputs, frames);
    }

    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override
    {
        if (inputs == nullptr || outputs == nullptr)
            return;
        for (int c = 0; c < 2; ++c)
            if (inputs[c] != nullptr && outputs[c] != nullptr)
                for (int i = offset; i < offset + frames; ++i)
                    outputs[c][i] = inputs[c][i];
        if (outputs[0] != nullptr && frames > 0 && poisonsOutput)
            outputs[0][offset] = poison;
    }
    void renderAccumulating(float**, float**, int, int) noexcept override {}

    void controlBlockTick() override
    {
        tempoMarks.push_back(hasHostTempo());
        if (auto* face = getVstPlugin())
            face->clearTempoChanged();
    }

    void noteOn(int channel, int note, int velocity) override { notes.push_back({channel, note, velocity}); }
    void allNotesOff(int) override { ++allNotesOffCalls; }
    void setSampleRate(float rate) override
    {
        sampleRates.push_back(rate);
        if (whileGrowing)
            whileGrowing();
    }
    void setBlockSize(int size) override
    {
        blockSizes.push_back(size);
        if (whileGrowing)
            whileGrowing();
    }
    void clearAudioState() noexcept override { ++clearCalls; }
    void suspend() override { ++suspendCalls; }
    void resume() override { ++resumeCalls; }
    void transportStarted() override { ++transportStarts; }
    void transportStopped() override { ++transportStops; }
    void beginEdit(int index) override { engineEdits.push_back(index); }
    void endEdit(int index) override { engineEdits.push_back(-1 - index); }

    // Its bound: a rate above largestRate, or block buffers above largestBlockBytes, is refused.
    std::string refusePrepare(double rate, double blockBytes, const std::string& condition) override
    {
        preparesAsked.push_back(rate);
        if (rate <= largestRate && blockBytes <= largestBlockBytes)
            return {};
        return "Too large" + condition + ".";
    }
    double largestRate = 1e12;
    double largestBlockBytes = 1e18;
    std::vector<double> preparesAsked;

    // An engine with nothing to save hands out a two-byte text.
    std::string getStateString(bool compress) override
    {
        return emptyState ? std::string("{}") : InternalPlugin::getStateString(compress);
    }

    void getState(picojson::value& out) override
    {
        ++getStateCalls;
        picojson::object object;
        object["value"] = picojson::value(stateValue);
        out = picojson::value(object);
    }

    bool setState(picojson::value& in) override
    {
        if (onSetState)
            onSetState();
        if (!in.is<picojson::object>())
            return false;
        const auto& object = in.get<picojson::object>();
        const auto found = object.find("value");
        if (found == object.end() || !found->second.is<std::string>())
            return false;
        stateValue = found->second.get<std::string>();
        ++setStateCalls;
        return true;
    }

    struct Note
    {
        int channel, note, velocity;
    };

    int controlBlock = 0;
    int processCalls = 0;
    // Input samples that were no finite number, over every block.
    int nonFiniteInputs = 0;
    // With poisonsOutput, the first frame of the left output of every block is poison.
    bool poisonsOutput = false;
    float poison = 0.0f;
    int clearCalls = 0;
    // Runs inside setSampleRate and setBlockSize, where modules would grow (under the audio mutex).
    std::function<void()> whileGrowing;
    bool flushedDenormals = false;
    std::vector<int> frameCounts;
    std::vector<float> firstInputs;
    std::vector<bool> tempoMarks;
    std::vector<Note> notes;
    std::vector<float> sampleRates;
    std::vector<int> blockSizes;
    std::vector<int> engineEdits;
    int allNotesOffCalls = 0;
    int suspendCalls = 0;
    int resumeCalls = 0;
    int transportStarts = 0;
    int transportStops = 0;
    int getStateCalls = 0;
    int setStateCalls = 0;
    bool emptyState = false;
    std::string stateValue = "initial";
    std::function<void()> onSetState;
};

// An editor that notes the calls it gets, in order.
class TestEditor : public AEffEditor, public Tamber::VstEditorHooks
{
public:
    explicit TestEditor(std::vector<std::string>& journal, bool opens = true) : log(journal), answer(opens) {}

    bool open(void* parent) override
    {
        log.push_back("open");
        AEffEditor::open(parent);
        return answer;
    }
    void close() override
    {
        log.push_back("close");
        AEffEditor::close();
    }
    void idle() override { log.push_back("idle"); }
    void onEditorOpened() override { log.push_back("opened"); }
    void onEditorClosed() override { log.push_back("closed"); }
    void setSuspended(bool suspended) override { log.push_back(suspended ? "suspended" : "resumed"); }
    intptr_t onMouseWheel(float distance) override
    {
        log.push_back("wheel");
        return static_cast<intptr_t>(distance * 10.0f);
    }

private:
    std::vector<std::string>& log;
    bool answer;
};

/** What a test effect is built from. */
struct EffectSetup
{
    std::string description = R"({"name":"Test","vstid":"Tst1","numInputs":2,"numOutputs":2})";
    // Parameter 2 is kept from automation.
    std::string parameters = R"([{"n":"Gain"},{"n":"Tone"},{"n":"Mode","cba":false},{"n":"Mix"}])";
    std::string dataFolder;
    bool withEngine = true;
    bool wantsIdle = true;
};

// What the engine shell owns before its face exists: the descriptions, the hub and
// the engine (made first, so the face gets them in its constructor).
struct EngineParts
{
    explicit EngineParts(const EffectSetup& setup) : description(setup.description), hub(new Tamber::LocalEvents())
    {
        description.setDataFolder(setup.dataFolder);
        picojson::value list;
        picojson::parse(list, setup.parameters);
        parameters.setJson(list);
        if (setup.withEngine)
            ownedEngine = std::make_unique<TestEngine>(hub);
    }

    Tamber::JsonPluginDescription description;
    Tamber::JsonParametersDescription parameters;
    Tamber::LocalEvents* hub;
    std::unique_ptr<TestEngine> ownedEngine;
};

// The engine shell of the tests: the face plus the few answers an engine gives.
class TestEffect : private EngineParts, public Tamber::VstPlugin
{
public:
    TestEffect(audioMasterCallback host, const EffectSetup& setup)
        : EngineParts(setup), VstPlugin(host, hub, &description, &parameters, ownedEngine.get()),
          idleWanted(setup.wantsIdle)
    {
    }

    bool loadDefaultState() override
    {
        ++defaultStateLoads;
        if (ownedEngine != nullptr)
            ownedEngine->stateValue = "default";
        return true;
    }
    bool wantsIdleTimer() override { return idleWanted; }

    TestEngine* testEngine() const { return ownedEngine.get(); }
    void installEditor(AEffEditor* newEditor) { setEditor(newEditor); }

    int defaultStateLoads = 0;
    bool idleWanted;
};

/** Builds an effect as its entry function would and answers the host's record. */
inline AEffect* createEffect(const EffectSetup& setup)
{
    auto* effect = new TestEffect(&FakeHost::callback, setup);
    return effect->getAeffect();
}

/** The effect behind a record (for looking at what reached the engine). */
inline TestEffect* effectOf(AEffect* record)
{
    return dynamic_cast<TestEffect*>(AudioEffect::fromAeffect(record));
}

inline intptr_t dispatch(AEffect* record, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                         float opt = 0.0f)
{
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

/** Ticks every instance's main timer once (the host's run loop). */
inline void tick(int times = 1)
{
    for (int i = 0; i < times; ++i)
        Platform::ManualTimerDriver::tickAll();
}

// A host with one effect; closes it at the end unless the test did.
class VstFixture : public ::testing::Test
{
protected:
    void TearDown() override { closeEffect(); }

    AEffect* open(EffectSetup setup = {})
    {
        if (setup.dataFolder.empty())
            setup.dataFolder = folder.path().string();
        effect = createEffect(setup);
        return effect;
    }

    void closeEffect()
    {
        if (effect != nullptr)
            dispatch(effect, effClose);
        effect = nullptr;
    }

    TestEffect* face() const { return effectOf(effect); }
    TestEngine* engine() const { return face()->testEngine(); }

    TestSupport::TemporaryFolder folder;
    TestSupport::RecordingAlertSink alerts;
    FakeHost host;
    AEffect* effect = nullptr;
};

} // namespace VstTest
