#pragma once

#include "ModuleTestSupport.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/display/ValueTexts.h"
#include "framework/singletons/Executionner.h"
#include "framework/voices/VoiceManager.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KindTests {

using Znt::Testing::Destroy;
using Znt::Testing::Owned;

inline const Znt::ZntPluginInfo constantModulatorInfo{"@KindsConst", "Kinds Constant", "Utility", 0x1e, 0, 0.1f};

// A modulator whose one output is its parameter 7 "Value" (default 0.75), as a
// proper modulator voice; counts the output updates.
class ValueModulator : public Znt::ZntModulator
{
public:
    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ValueModulator* module) : ModulatorVoice(module) {}
        float getOutputValue(unsigned output) override { return output == 0 ? value : 0.0f; }
        void notifySource() override
        {
            value = getWorkingValue(7);
            ++updates;
        }
        float value = 0.0f;
        int updates = 0;
    };

    using ZntModulator::ZntModulator;
    const Znt::ZntPluginInfo& getPluginInfo() override { return constantModulatorInfo; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 1); }
    int getNumParameters() override { return 8; }
    std::string getParameterName(int index) override
    {
        return index == 7 ? "Value" : ZntModulator::getParameterName(index);
    }
    float getParameterDefaultValue(int index) override
    {
        return index == 7 ? 0.75f : ZntModulator::getParameterDefaultValue(index);
    }
    std::string getModulationOutputName(int index) override { return index == 0 ? "Out" : std::string(); }
    bool hasCustomOutputNames() override { return customNames; }

    bool customNames = false;
};

inline const Znt::ZntPluginInfo oscInfo{"@KindsOsc", "Kinds Osc", "", 0xa, 0, 0.35f};

// An oscillator whose voice only records the frequency it was asked for.
class ProbeOsc : public Znt::ZntOsc
{
public:
    class Voice : public Znt::ZntOsc::OscVoice
    {
    public:
        explicit Voice(ProbeOsc* module) : OscVoice(module) {}
        int getNumChannels() override { return 2; }
        bool render(float**, float** outputs, int offset, int frames) noexcept override
        {
            ++renders;
            for (int i = offset; i < offset + frames; ++i)
            {
                outputs[0][i] += level;
                outputs[1][i] += level;
            }
            return !isFinished() && !endNow;
        }
        void updateNoteFrequency(float keytrackedNote) override
        {
            frequency = getTuningScale().noteToFrequency(keytrackedNote + getGlideOffset() + getChannelPitchBend()) *
                        totalRatio;
        }
        float frequency = 0.0f;
        float level = 0.25f; // what render adds to each sample
        int renders = 0;
        bool endNow = false; // the next render answers that the voice has ended
    };

    using Znt::ZntOsc::ZntOsc;
    const Znt::ZntPluginInfo& getPluginInfo() override { return oscInfo; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }

    Voice* newestVoice()
    {
        Reader manager(this);
        return manager ? static_cast<Voice*>(manager->getLastActiveVoice()) : nullptr;
    }
};

inline const Znt::ZntPluginInfo filterInfo{"@KindsFilter", "Kinds Filter", "Filters\\Multi", 0x1e, 0, 0.1f};

// A stand-in for a filter: three parameters of its own after the effect's, 5 and 6
// at mid-range by default, the last ("HP", 7) shown as a switch. Its voices render
// nothing and, as a filter's do, keep playing after the key is released.
class ProbeFilter : public Znt::ZntEffect
{
public:
    class Voice : public Znt::ZntPlugin::ZntVoice
    {
    public:
        using ZntVoice::ZntVoice;
        int getNumChannels() override { return 2; }
        bool render(float**, float**, int, int) noexcept override { return !isFinished(); }
        void noteOff(int, int, int) override {}
    };

    using ZntEffect::ZntEffect;
    const Znt::ZntPluginInfo& getPluginInfo() override { return filterInfo; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }
    int getNumParameters() override { return 8; }
    float getParameterDefaultValue(int index) override
    {
        return index == 5 || index == 6 ? 0.5f : ZntEffect::getParameterDefaultValue(index);
    }
    std::string getParameterDisplay(int index, float value) override
    {
        return index == 7 ? Tamber::formatOnOff(value) : ZntEffect::getParameterDisplay(index, value);
    }
};

// A fresh registry with the module kinds and the test kit registered, an engine
// hub, a test project and an instrument. Modules made in a test must go before
// the instrument (Owned does it).
class KindsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleTests::freshRegistryWithTestModules();
        Tamber::GlobalFactory<Znt::ZntModulator>::getInstance()->registerCreator(
            constantModulatorInfo.id,
            [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntModulator* {
                return new ValueModulator(owner, name);
            },
            &constantModulatorInfo);
        Tamber::GlobalFactory<Znt::ZntOsc>::getInstance()->registerCreator(
            oscInfo.id,
            [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntOsc* {
                return new ProbeOsc(owner, name);
            },
            &oscInfo);
        Tamber::GlobalFactory<Znt::ZntEffect>::getInstance()->registerCreator(
            filterInfo.id,
            [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntEffect* {
                return new ProbeFilter(owner, name);
            },
            &filterInfo);
        instrument = std::make_unique<Znt::Testing::TestInstrument>(&hub, &project);
        instrument->start();
    }

    void TearDown() override
    {
        instrument.reset();
        Tamber::IExecutionner::executeAll(nullptr);
    }

    /** Answers link requests as the instrument does. */
    void answerLinkRequests()
    {
        holder.subscribe(hub.linkCreationRequested,
                         [](Znt::ZntModulator* modulator, Znt::ZntPlugin* target, int parameter, int output) {
                             modulator->addModulationLink(target, parameter, output);
                         });
        holder.subscribe(hub.linkRemovalRequested,
                         [](Znt::ZntModulator* modulator, int index) { modulator->removeModulationLink(index); });
    }

    /** A started module of type T placed in the instrument at a level (its default when omitted). */
    template <class T>
    Owned<T> make(const std::string& name, int level = -1)
    {
        Owned<T> module(new T(instrument.get(), name));
        module->setInstrument(instrument.get());
        module->start();
        module->setProcessingLevel(level < 0 ? module->getDefaultProcessingLevel() : static_cast<std::uint8_t>(level));
        module->rebuildVoices(false, true);
        return module;
    }

    Znt::ModuleEvents hub;
    Znt::Testing::TestProject project;
    std::unique_ptr<Znt::Testing::TestInstrument> instrument;
    picoevents::ScopedCallbacksHolder holder; // the stand-in instrument's subscriptions
};

/** A stereo buffer pair of n samples. */
struct Stereo
{
    explicit Stereo(int n, float value = 0.0f)
        : left(static_cast<std::size_t>(n), value), right(static_cast<std::size_t>(n), value)
    {
    }
    float** channels()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {nullptr, nullptr};
};

} // namespace KindTests
