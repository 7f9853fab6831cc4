#pragma once

#include "RecordingEffect.h"

#include "bridge/BridgeCreators.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/plugin/VstPluginTiming.h"
#include "framework/singletons/Executionner.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace BridgeTests {

using Znt::Testing::Owned;

/** The module index of a recording effect's library parameter. */
constexpr int at(RecordingEffect::Parameter p)
{
    return static_cast<int>(Znt::ZntEffect::NumEffectParameters) + static_cast<int>(p);
}

// A recording member whose processing level a test sets without the module's checks.
class LevelProbe : public RecordingModule
{
public:
    using RecordingModule::RecordingModule;
    void forceLevel(std::uint8_t level) { processingLevel = level; }
};

// Bridged modules in a stand-in instrument whose processing rate and host tempo a
// test sets, as the VST face sets them; the real members registered by the bridge
// family and the recording members described.
class BridgeTest : public ::testing::Test
{
protected:
    static constexpr int blockSize = 32;

    void SetUp() override
    {
        Znt::Testing::startWithFreshRegistry();
        Znt::registerBridgeCreators(*Znt::PluginFactory::getInstance());
        describeTestMembers();
        calls().clear();
        failures() = {};
        onDestroy() = nullptr;
        // The hub names a VST face that only the timing reader below looks at.
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
        Tamber::setVstPluginTimingReader(&readTiming);
        instrument = std::make_unique<Znt::Testing::TestInstrument>(&hub, &project);
        instrument->start();
        rack = std::make_unique<Znt::EffectsStack>(instrument.get(), nullptr);
    }

    void TearDown() override
    {
        if (rack != nullptr)
            rack->forEach([](Znt::ZntEffect* module) { module->destroy(); });
        rack.reset();
        instrument.reset();
        Tamber::setVstPluginTimingReader(nullptr);
        onDestroy() = nullptr;
        failures() = {};
        Tamber::IExecutionner::executeAll(nullptr);
    }

    /** A module of M, started at its default level as a rack starts it; not in the rack. */
    template <class M>
    Owned<M> make(const std::string& name = "M1")
    {
        Owned<M> module(new M(instrument.get(), name));
        module->start();
        module->setProcessingLevel(module->getDefaultProcessingLevel());
        return module;
    }

    /** Builds the module's voices and starts its global voice, as the instrument does after placing it. */
    static void play(Znt::ZntPlugin& module) { module.rebuildVoices(false, true); }

    /** Renders one control block of a stereo ramp in place: the tick, then the block. */
    void renderBlock(Znt::ZntPlugin& module)
    {
        for (int i = 0; i < blockSize; ++i)
            left[i] = right[i] = 0.01f * static_cast<float>(i);
        module.controlBlockTick();
        module.renderReplacing(channels, channels, 0, blockSize);
    }

    /** The host changes the tempo: the face's tempo-changed mark is up until the instrument's tick ends. */
    void setHostTempo(float bpm)
    {
        timing.tempo = bpm;
        timing.inverseTempo = 1.0f / bpm;
        timing.hasHostTempo = true;
    }

    /** The instrument lowers the mark after every control tick. */
    void endControlTick() { timing.hasHostTempo = false; }

    void setProcessingRate(float rate)
    {
        timing.sampleRate = rate;
        timing.inverseSampleRate = 1.0f / rate;
    }

    Znt::ModuleEvents hub;
    Znt::Testing::TestProject project;
    std::unique_ptr<Znt::Testing::TestInstrument> instrument;
    std::unique_ptr<Znt::EffectsStack> rack;
    float left[blockSize] = {};
    float right[blockSize] = {};
    float* channels[2] = {left, right};
    Tamber::VstPluginTiming timing;

private:
    static Tamber::VstPluginTiming readTiming(const Tamber::VstPlugin& face)
    {
        return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face);
    }
};

} // namespace BridgeTests
