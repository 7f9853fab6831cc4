#pragma once

#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/singletons/Executionner.h"
#include "framework/voices/VoiceManager.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ModuleTests {

using Znt::Testing::Destroy;
using Znt::Testing::Owned;

/** Descriptor of the probe used by the module-base tests. */
inline Znt::ZntPluginInfo probeInfo(std::uint32_t flags = 0x1e, float cpuCost = 0.1f, std::int64_t version = 0)
{
    return Znt::ZntPluginInfo{"@TestProbe", "Test Probe", "Effects", flags, version, cpuCost};
}

// An effect whose voices record what reaches them; its descriptor and parameter
// count are chosen per test.
class ProbeModule : public Znt::ZntEffect
{
public:
    struct ParameterCall
    {
        int index;
        float value;
        float previous;
    };

    class Voice : public Znt::ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(ProbeModule* module) : ZntVoice(module) { calls.reserve(256); }

        int getNumChannels() override { return 2; }

        bool render(float**, float**, int, int) noexcept override
        {
            ++renders;
            return !isFinished();
        }

        void setParameter(int index, float value, float previous) override
        {
            if (calls.size() < calls.capacity())
                calls.push_back({index, value, previous});
            if (renders == 0)
                ++callsBeforeFirstRender;
        }

        void setBypassed(bool state) override
        {
            if (bypassCalls.size() < 16)
                bypassCalls.push_back(state);
            ZntVoice::setBypassed(state);
        }

        void setTempoSync(bool) override { ++tempoSyncCalls; }
        void settingsChanged() override { ++settingsChanges; }

        /** The last value sent for a parameter, or -2 when none was. */
        float lastValue(int index) const
        {
            for (auto call = calls.rbegin(); call != calls.rend(); ++call)
                if (call->index == index)
                    return call->value;
            return -2.0f;
        }

        std::vector<ParameterCall> calls;
        std::vector<bool> bypassCalls;
        int renders = 0;
        int callsBeforeFirstRender = 0;
        int tempoSyncCalls = 0;
        int settingsChanges = 0;
    };

    // A settings object of two numbers, "a" and "b", 0 by default; counts the
    // resets the module asks for.
    class Settings : public Znt::TableSettings<Settings>
    {
    public:
        Settings() { fields().reset(*this); }

        static const Znt::SettingsFields<Settings>& fields()
        {
            static const Znt::SettingsFields<Settings> table{Znt::field("a", &Settings::a, 0.0f),
                                                             Znt::field("b", &Settings::b, 0.0f)};
            return table;
        }

        void reset() override
        {
            TableSettings::reset();
            ++resets;
        }

        float a;
        float b;
        int resets = 0;
    };

    ProbeModule(Znt::InstrumentContext* instrument, const std::string& name,
                Znt::ZntPluginInfo descriptor = probeInfo(), int parameterCount = 6)
        : Znt::ZntEffect(instrument, name), info(std::move(descriptor)), numParameters(parameterCount)
    {
    }

    ~ProbeModule() override { ++destroyedCount; }

    const Znt::ZntPluginInfo& getPluginInfo() override { return info; }

    /** Keeps a copy of every module state it is given. */
    bool setState(picojson::value& in) override
    {
        lastState = in;
        return Znt::ZntEffect::setState(in);
    }
    using Znt::ZntEffect::setState;

    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return numParameters; }

    void parameterChanged(int index, float value) override
    {
        changes.push_back({index, value, 0.0f});
        Znt::ZntEffect::parameterChanged(index, value);
    }

    void tempoSyncChanged() override { ++tempoSyncNotices; }
    void onIdle() override { ++idleCalls; }

    std::string getPresetParametersName(int index) override { return "Set " + std::to_string(index); }
    std::string getPresetParametersJson(int index) override
    {
        return index < static_cast<int>(presetSets.size()) ? presetSets[static_cast<std::size_t>(index)]
                                                           : std::string();
    }
    int getNumPresetParameters() override { return static_cast<int>(presetSets.size()); }

    /** Gives the probe a settings object and answers it. */
    Settings& useSettings()
    {
        auto object = std::make_unique<Settings>();
        Settings& result = *object;
        setSettings(std::move(object));
        return result;
    }

    /** The active voice at index (as a probe voice), or null. */
    Voice* activeVoice(unsigned index)
    {
        Reader manager(this);
        return manager ? static_cast<Voice*>(manager->getActiveVoice(index)) : nullptr;
    }

    unsigned activeVoiceCount()
    {
        Reader manager(this);
        return manager ? manager->getNumActiveVoices() : 0;
    }

    Znt::ZntPluginInfo info;
    int numParameters;
    std::vector<ParameterCall> changes;
    int tempoSyncNotices = 0;
    int idleCalls = 0;
    std::vector<std::string> presetSets;
    picojson::value lastState;

    /** Probes destroyed so far in the process. */
    static inline int destroyedCount = 0;
};

// Tears the singletons down and builds a fresh registry holding the test kit, on
// this thread as the UI thread: the start of every module fixture.
inline void freshRegistryWithTestModules()
{
    Platform::UiThread::setCurrent();
    Tamber::IExecutionner::executeAll(nullptr);
    Znt::PluginFactory::getInstance();
    Znt::Testing::registerTestModules();
}

// Registers ProbeModule as the effect "@TestProbe".
inline void registerProbeModule()
{
    Tamber::GlobalFactory<Znt::ZntEffect>::getInstance()->registerCreator(
        "@TestProbe",
        [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntEffect* {
            return new ProbeModule(owner, name);
        },
        nullptr);
}

// A fresh registry with the kit registered, an engine hub, a test project and an
// instrument. Modules made in a test must be destroyed before the instrument goes
// (Owned does it).
class ModuleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshRegistryWithTestModules();
        registerProbeModule();
        instrument = std::make_unique<Znt::Testing::TestInstrument>(&hub, &project);
        instrument->start();
    }

    void TearDown() override
    {
        instrument.reset();
        Tamber::IExecutionner::executeAll(nullptr);
    }

    /** A started probe placed in the instrument, at its default processing level. */
    Owned<ProbeModule> makeProbe(const std::string& name, Znt::ZntPluginInfo descriptor = probeInfo(),
                                 int parameterCount = 6)
    {
        Owned<ProbeModule> probe(new ProbeModule(instrument.get(), name, std::move(descriptor), parameterCount));
        probe->setInstrument(instrument.get());
        probe->start();
        probe->setProcessingLevel(probe->getDefaultProcessingLevel());
        return probe;
    }

    Znt::ModuleEvents hub;
    Znt::Testing::TestProject project;
    std::unique_ptr<Znt::Testing::TestInstrument> instrument;
};

} // namespace ModuleTests
