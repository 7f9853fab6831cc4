#pragma once

// A product data folder packed the way the product's packer packs it, a host that
// writes down what the engine tells it, and an engine over that folder, for the
// engine shell's tests. Tests drive the engine through its AEffect record as a host
// does, and look at the engine, its instrument and its hub to see what arrived.

#include "engine/instrument/ZntInstrument.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "shell/engine/EngineVst.h"
#include "shell/product/EngineVstWrapper.h"
#include "framework/singletons/Executionner.h"
#include "modules/effects/level/GainEffect.h"
#include "platform/TimerDriver.h"
#include "platform/UiThread.h"
#include "platform/script/Script.h"
#include "platform/vst2/VendorRequests.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace EngineTests {

// The product's description in the fixture archive.
inline std::string productDescription(const std::string& extraKeys = {})
{
    return R"({"name":"Vantor FX","vstid":"VNTQ","vendorName":"Lumenwave","productName":"Vantor FX",)"
           R"("numInputs":2,"numOutputs":2,"isSynth":false,"hasMidiOut":true,"initialPreset":"Init.zntp")" +
           extraKeys + "}";
}

// The host parameters of the fixture: two drive the gain module of the presets,
// one is a trigger, the others only hold values.
enum FixtureParameter
{
    MixParameter = 0,
    DriveParameter = 1,
    ToneParameter = 2,
    LevelParameter = 3,
    HitParameter = 4,
    NumFixtureParameters = 5
};

// The parameter of the presets' gain module that Mix and Level drive.
inline constexpr int gainParameter = Znt::GainEffect::Gain;

inline const char* fixtureParameters =
    R"([{"id":"Mix","n":"Mix","m":{"t":"Gain","p":5}},{"id":"Drive","n":"Drive"},{"id":"Tone","n":"Tone"},)"
    R"({"id":"Level","n":"Level","m":{"t":"Gain","p":5}},{"id":"Hit","n":"Hit","fl":1,"tr":true}])";

inline std::string presetWithGain(const std::string& programName)
{
    return R"({"path":"@ZntInstrument","uid":"@ZnInstrument","programName":")" + programName +
           R"(","fxs":{"a":[{"path":"@Gain","uid":"Gain"}]}})";
}

// A data folder with the product archive data.zntz: description, parameters,
// content description, presets and start-up scripts (only "scripts/*.js" at the top
// runs). The archive's sources stay under "src/".
class ProductFolder
{
public:
    explicit ProductFolder(const std::string& description = productDescription())
    {
        folder.write("src/pluginDescription.json", description);
        folder.write("src/parameters.json", fixtureParameters);
        folder.write("src/contentDescription.json", ProjectFixtures::contentDescription("Vantor FX", "VNTQ", "MAIN"));
        folder.write("src/presets/Init.zntp", presetWithGain("Init"));
        folder.write("src/presets/Folder/Lead.zntp", presetWithGain("Lead preset"));
        folder.write("src/scripts/a.js",
                     "var startRuns = (typeof startRuns === 'undefined' ? 0 : startRuns) + 1;"
                     "alert('scripts ran');");
        folder.write("src/scripts/b.json", "alert('json ran');");
        folder.write("src/scripts/deeper/c.js", "alert('a subfolder ran');");
        pack();
    }

    /** Packs "src/" into data.zntz again (after a test changed a source). */
    void pack() const { ProjectFixtures::pack(folder.file("src"), folder.file("data.zntz")); }

    std::string path() const { return folder.path().string(); }

    TestSupport::TemporaryFolder folder;
};

// The host side: answers the rate, the block size and its names, and writes down
// automation, edit gestures, display refreshes and the MIDI the engine sends.
// Storage is reserved up front, so a block that calls back allocates nothing.
class EngineHost
{
public:
    EngineHost()
    {
        current = this;
        automations.reserve(4096);
        sentMidi.reserve(4096);
    }
    ~EngineHost() { current = nullptr; }
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    static intptr_t callback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    {
        if (current != nullptr && (opcode == audioMasterCanDo || opcode == audioMasterVendorSpecific))
            return current->answerStandalone(opcode, value, ptr);
        return current != nullptr ? current->answer(opcode, index, ptr, opt) : 0;
    }

    int count(int32_t opcode) const
    {
        std::lock_guard lock(mutex);
        return opcode >= 0 && opcode < 64 ? calls[static_cast<std::size_t>(opcode)] : 0;
    }

    std::vector<std::pair<int32_t, float>> automationsSoFar() const
    {
        std::lock_guard lock(mutex);
        return automations;
    }

    std::vector<std::array<std::uint8_t, 3>> midiSoFar() const
    {
        std::lock_guard lock(mutex);
        return sentMidi;
    }

    intptr_t sampleRate = 44100;
    intptr_t blockSize = 512;
    std::string product = "Engine Test Host";
    /** Whether the host says it is a standalone host of the platform (can-do "isZntHost"). */
    bool standalone = false;
    /** A standalone host's answers to the device settings queries, by selector; others fail. */
    std::map<intptr_t, std::string> vendorAnswers;
    /** The selectors of the vendor-specific calls, in order. */
    std::vector<intptr_t> vendorSelectors;

private:
    // The UI thread's calls of a standalone host: the can-do and the device settings exchange.
    intptr_t answerStandalone(int32_t opcode, intptr_t value, void* ptr)
    {
        std::lock_guard lock(mutex);
        ++calls[static_cast<std::size_t>(opcode)];
        if (opcode == audioMasterCanDo)
            return standalone && ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "isZntHost") == 0 ? 1 : 0;
        vendorSelectors.push_back(value);
        if (value == Platform::VendorRequests::applySettingsSelector)
            return Platform::VendorRequests::answerCode;
        const auto found = vendorAnswers.find(value);
        if (found == vendorAnswers.end())
            return 0;
        *static_cast<const char**>(ptr) = found->second.c_str();
        return Platform::VendorRequests::answerCode;
    }

    intptr_t answer(int32_t opcode, int32_t index, void* ptr, float opt)
    {
        std::lock_guard lock(mutex);
        if (opcode >= 0 && opcode < 64)
            ++calls[static_cast<std::size_t>(opcode)];
        switch (opcode)
        {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetSampleRate: return sampleRate;
        case audioMasterGetBlockSize: return blockSize;
        case audioMasterGetVendorString:
        case audioMasterGetProductString:
            std::strncpy(static_cast<char*>(ptr), product.c_str(), kVstMaxVendorStrLen - 1);
            return 1;
        case audioMasterAutomate: automations.emplace_back(index, opt); return 0;
        case audioMasterProcessEvents:
        {
            const auto* list = static_cast<const VstEvents*>(ptr);
            VstEvent* const* entries = list->events; // numEvents of them, past the declared two
            for (int32_t i = 0; i < list->numEvents; ++i)
            {
                const auto* midi = reinterpret_cast<const VstMidiEvent*>(entries[i]);
                sentMidi.push_back({static_cast<std::uint8_t>(midi->midiData[0]),
                                    static_cast<std::uint8_t>(midi->midiData[1]),
                                    static_cast<std::uint8_t>(midi->midiData[2])});
            }
            return 1;
        }
        default: return 0;
        }
    }

    inline static EngineHost* current = nullptr;
    mutable std::mutex mutex;
    std::array<int, 64> calls{};
    std::vector<std::pair<int32_t, float>> automations;
    std::vector<std::array<std::uint8_t, 3>> sentMidi;
};

// The engine over a product folder, with the test's choice of the initial template.
class TestEngine : public Znt::EngineVstWrapper
{
public:
    TestEngine(const std::string& folder, bool initialTemplate = true)
        : EngineVstWrapper(&EngineHost::callback, folder, "data.zntz"), loadsTemplate(initialTemplate)
    {
    }
    bool wantsInitialTemplate() override { return loadsTemplate; }

private:
    bool loadsTemplate;
};

inline intptr_t dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                         float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// A test on the UI thread with one engine over a fresh product folder, its alerts
// recorded. The engine is closed and deleted through its record, as a host does;
// afterwards nothing of it is left in the process.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::UiThread::setCurrent();
        Tamber::IExecutionner::executeAll(nullptr);
    }

    void TearDown() override
    {
        closeEngine();
        Tamber::IExecutionner::executeAll(nullptr);
        Platform::UiThread::reset();
    }

    /** A new engine over the folder, opened unless told otherwise. */
    Znt::EngineVst& makeEngine(bool open = true, bool initialTemplate = true)
    {
        closeEngine();
        engine = new TestEngine(product.path(), initialTemplate);
        record = engine->getAeffect();
        if (open)
            dispatch(record, effOpen);
        return *engine;
    }

    void closeEngine()
    {
        if (record != nullptr)
            dispatch(record, effClose);
        record = nullptr;
        engine = nullptr;
    }

    Znt::ZntInstrument* instrument() const { return engine != nullptr ? engine->getInstrument() : nullptr; }

    /** Runs the VST face's main timer once (queues, pending state). */
    void tickFace(int count = 1)
    {
        auto& driver = static_cast<Platform::ManualTimerDriver&>(engine->getMainTimer().driver());
        for (int i = 0; i < count; ++i)
            driver.tick();
    }

    /** One block of silence of frames frames through the record. */
    void processBlock(int frames = 512)
    {
        left.assign(static_cast<std::size_t>(frames), 0.0f);
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {left.data(), right.data()};
        record->processReplacing(record, inputs, outputs, frames);
    }

    std::string chunk() const
    {
        void* data = nullptr;
        const auto size = dispatch(record, effGetChunk, 0, 0, &data);
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }

    intptr_t setChunk(const std::string& text) const
    {
        return dispatch(record, effSetChunk, 0, static_cast<intptr_t>(text.size()), const_cast<char*>(text.data()));
    }

    std::string run(const std::string& script) { return engine->runScript(script); }

    /** How script ended in the engine's context, errors included (no box is shown). */
    Platform::Script::Evaluation evaluate(const std::string& script)
    {
        return Platform::Script::evaluate(engine->getContext(), script);
    }

    TestSupport::RecordingAlertSink alerts;
    EngineHost host;
    ProductFolder product;
    Znt::EngineVst* engine = nullptr;
    AEffect* record = nullptr;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace EngineTests
