#pragma once

#include "engine/modules/tests/ModuleKindsTestSupport.h"
#include "engine/modules/filters/ZntFilter.h"
#include "framework/json/Serializable.h"
#include "framework/plugin/VstPluginTiming.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/FilterCreators.h"

#include <cmath>
#include <memory>
#include <string>

namespace FilterTests {

// Filters of this family made by identifier in an effects stack of a stand-in
// instrument, with their voices built at a processing level.
class FilterRackFixture : public KindTests::KindsFixture
{
protected:
    void SetUp() override
    {
        KindsFixture::SetUp();
        Znt::registerFilterCreators(*Znt::PluginFactory::getInstance());
    }

    void TearDown() override
    {
        rack.reset();
        Tamber::setVstPluginTimingReader(nullptr);
        KindsFixture::TearDown();
    }

    /** The instance processes at rate from now on, as its VST face reports it. */
    void processAt(float rate)
    {
        timing.sampleRate = rate;
        timing.inverseSampleRate = 1.0f / rate;
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
        Tamber::setVstPluginTimingReader(
            [](const Tamber::VstPlugin& face) { return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face); });
    }

    template <class T>
    T* add(const std::string& id, int level = 1)
    {
        if (rack == nullptr)
            rack = std::make_unique<Rack>(instrument.get());
        auto* module = dynamic_cast<T*>(rack->addPlugin(id, "F" + std::to_string(rack->size())));
        if (module != nullptr)
            rebuild(*module, level);
        return module;
    }

    static void rebuild(Znt::ZntPlugin& module, int level)
    {
        module.setProcessingLevel(static_cast<std::uint8_t>(level));
        module.rebuildVoices(false, true);
    }

    /** Settings from JSON text, then the voices rebuilt at level, as a program load does. */
    static void loadSettingsAndRebuild(Znt::ZntPlugin& module, const std::string& json, int level = 1)
    {
        ASSERT_TRUE(module.getSettings()->setState(std::string(json))) << json;
        rebuild(module, level);
    }

    /** Steady-state gain in dB of a module for a sine of amplitude at hz (44.1 kHz, blocks of 32). */
    static double gainDb(Znt::ZntPlugin& module, double hz, double amplitude = 0.01)
    {
        constexpr double pi = 3.141592653589793;
        const int length = 1 << 15;
        KindTests::Stereo block(32);
        double inPower = 0, outPower = 0;
        for (int start = 0; start < length; start += 32)
        {
            for (int i = 0; i < 32; ++i)
            {
                const float x = static_cast<float>(amplitude * std::sin(2 * pi * hz * (start + i) / 44100.0));
                block.left[static_cast<std::size_t>(i)] = block.right[static_cast<std::size_t>(i)] = x;
                if (start >= length / 2)
                    inPower += double(x) * x;
            }
            module.controlBlockTick();
            module.renderReplacing(block.channels(), block.channels(), 0, 32);
            if (start >= length / 2)
                for (const float y : block.left)
                    outPower += double(y) * y;
        }
        return 10 * std::log10(outPower / inPower);
    }

    /**
     * Compares the default response curve of a filter with what it does to a stepped
     * sine sweep of amplitude (44.1 kHz), wherever the curve is above -40 dB (further
     * down the measurement drowns in the passband's leakage); answers the points compared.
     */
    static int expectCurveMatchesSweep(Znt::ZntFilter& module, double amplitude = 0.01)
    {
        const auto provider = module.getWaveformProvider(0, 0, 1);
        EXPECT_EQ(provider->getNumSamples(), 256u);
        const auto& scale = Tamber::TuningScale::defaultScale();
        int compared = 0;
        for (int i = 40; i < 256; i += 12)
        {
            const float hz = scale.noteToFrequency(128.0f * static_cast<float>(i) / 255.0f);
            const float curve = provider->getSample(static_cast<std::uint64_t>(i));
            if (curve < -40.0f)
                continue;
            module.resetAllVoices();
            EXPECT_NEAR(gainDb(module, hz, amplitude), curve, 0.5) << hz << " Hz";
            ++compared;
        }
        return compared;
    }

    // Formant, RC multi and the pole and zero filters: a module's global voice, and
    // settings applied from JSON text as a state read applies them.
    template <class V>
    static V& globalVoice(Znt::ZntPlugin& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        return *static_cast<V*>(manager->getActiveVoice(0));
    }

    static void applySettings(Znt::ZntPlugin& module, const char* json)
    {
        picojson::value settings;
        ASSERT_EQ(Tamber::parseJson(settings, json), "");
        module.getSettings()->setState(settings);
        module.notifyVoicesSettingsChanged();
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

} // namespace FilterTests
