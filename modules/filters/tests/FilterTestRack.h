#pragma once

#include "engine/modules/tests/ModuleKindsTestSupport.h"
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
        KindsFixture::TearDown();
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
};

} // namespace FilterTests
