#pragma once

#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "modules/modulators/ModulatorCreators.h"

#include <vector>

namespace ModulatorTests {

// The module kinds' fixture with this family's creators attached, and the walks
// the modulator tests share: a module's voices, one control block, a struck note.
class ModulatorFixture : public KindTests::KindsFixture
{
protected:
    void SetUp() override
    {
        KindsFixture::SetUp();
        Znt::registerModulatorCreators(*Znt::PluginFactory::getInstance());
    }

    /** The module's first active voice as V; null when none plays. */
    template <class V, class M>
    static V* voiceOf(M& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        return manager && manager->getNumActiveVoices() > 0 ? static_cast<V*>(manager->getActiveVoice(0)) : nullptr;
    }

    /** Every active voice of the module as V, in active-list order. */
    template <class V, class M>
    static std::vector<V*> voicesOf(M& module)
    {
        std::vector<V*> voices;
        Znt::ZntPlugin::Reader manager(&module);
        for (unsigned i = 0; manager && i < manager->getNumActiveVoices(); ++i)
            voices.push_back(static_cast<V*>(manager->getActiveVoice(i)));
        return voices;
    }

    static Znt::ZntPlugin::ZntVoice* targetVoice(Znt::ZntPlugin& module)
    {
        return voiceOf<Znt::ZntPlugin::ZntVoice>(module);
    }

    /** One control block of the modulator, then of its target. */
    static void tick(Znt::ZntPlugin& modulator, Znt::ZntPlugin& target)
    {
        modulator.controlBlockTick();
        target.controlBlockTick();
    }

    /** Starts a per-voice module's voice for a note as a layer voice does: start, then its trigger. */
    template <class V, class M>
    static V* strike(M& module, int note, int velocity = 100)
    {
        auto* voice = static_cast<V*>(
            module.startVoice(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity), 0, nullptr));
        if (voice != nullptr)
            voice->applyInitialModulations();
        return voice;
    }
};

} // namespace ModulatorTests
