#pragma once

#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "framework/plugin/VstPluginTiming.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace EffectTests {

using KindTests::Stereo;

constexpr double pi = 3.141592653589793;

// Modules made by identifier in an effects stack of a stand-in instrument, as a
// layer or the instrument holds them; which creators answer is the deriving
// fixture's choice.
class EffectRackFixture : public KindTests::KindsFixture
{
protected:
    static constexpr std::size_t controlBlock = 32; // the test project's control block

    void TearDown() override
    {
        Tamber::setVstPluginTimingReader(nullptr);
        rack.reset();
        KindTests::KindsFixture::TearDown();
    }

    /** Makes the instance run at rate, as the VST face does; modules made afterwards size themselves for it. */
    void runAt(float rate)
    {
        timing.sampleRate = rate;
        timing.inverseSampleRate = 1.0f / rate;
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
        Tamber::setVstPluginTimingReader(
            [](const Tamber::VstPlugin& face) { return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face); });
    }

    /** Parameter changes reach the voices (at the next tick), then a reset ends every glide. */
    static void applyNow(Znt::ZntPlugin& module)
    {
        module.controlBlockTick();
        module.resetAllVoices();
    }

    /** A module of the identifier in the rack with its voices built at a level (1: global). */
    template <class T>
    T* add(const std::string& id, int level = 1)
    {
        if (rack == nullptr)
            rack = std::make_unique<Rack>(instrument.get());
        auto* module = dynamic_cast<T*>(rack->addPlugin(id, "E" + std::to_string(rack->size())));
        if (module != nullptr)
        {
            module->setProcessingLevel(static_cast<std::uint8_t>(level));
            module->rebuildVoices(false, true);
        }
        return module;
    }

    /** The voice at a position of the module's active list, as its class. */
    template <class V>
    static V* activeVoice(Znt::ZntPlugin& module, unsigned index = 0)
    {
        Znt::ZntPlugin::Reader manager(&module);
        return manager ? static_cast<V*>(manager->getActiveVoice(index)) : nullptr;
    }

    /** Reads settings into the module as a state would, so that its voices hear of it. */
    static void readSettings(Znt::ZntPlugin& module, const std::string& json)
    {
        ASSERT_TRUE(module.setStateFromString(R"({"pluginSettings":)" + json + "}")) << json;
    }

    /** One control tick, then the block rendered in place. */
    static void tickAndRender(Znt::ZntPlugin& module, Stereo& io)
    {
        module.controlBlockTick();
        module.renderReplacing(io.channels(), io.channels(), 0, static_cast<int>(io.left.size()));
    }

    /** Both channels through the module in runs of the test project's control block, a tick before each. */
    static Stereo process(Znt::ZntPlugin& module, const std::vector<float>& left, const std::vector<float>& right)
    {
        Stereo io(static_cast<int>(left.size()));
        io.left = left;
        io.right = right;
        float* channels[2];
        for (std::size_t start = 0; start < left.size(); start += controlBlock)
        {
            const int frames = static_cast<int>(std::min<std::size_t>(controlBlock, left.size() - start));
            channels[0] = io.left.data() + start;
            channels[1] = io.right.data() + start;
            module.controlBlockTick();
            module.renderReplacing(channels, channels, 0, frames);
        }
        return io;
    }

    /** The last output of a constant on both channels, once a memoryless module has settled. */
    static float steady(Znt::ZntPlugin& module, float x)
    {
        const std::vector<float> in(64, x);
        return process(module, in, in).left.back();
    }

    // An effects stack that destroys its modules when it goes, as the instrument does.
    struct Rack : Znt::EffectsStack
    {
        explicit Rack(Znt::InstrumentContext* owner) : Znt::EffectsStack(owner, owner) {}
        ~Rack() override
        {
            forEach([](Znt::ZntEffect* module) { module->destroy(); });
        }
    };

    std::unique_ptr<Rack> rack;
    Tamber::VstPluginTiming timing;
};

} // namespace EffectTests
