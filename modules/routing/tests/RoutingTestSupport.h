#pragma once

#include "engine/modules/tests/EffectRackFixture.h"

#include "modules/chains/ChainCreators.h"
#include "modules/chains/EffectsBus.h"
#include "modules/chains/ParallelEffectChain.h"
#include "modules/routing/RoutingCreators.h"

#include <cmath>
#include <string>
#include <vector>

namespace RoutingTests {

using KindTests::Stereo;

inline const Znt::ZntPluginInfo probeInfo{"@RoutingProbe", "Routing Probe", "Effects", 0x1e, 0, 0.1f};

// A child for band and part chains: writes its left input times "Left Gain" (5) and
// its right input times "Right Gain" (6), both 2 × value (unity by default), and
// keeps count of the samples it rendered and the loudest input it saw.
class ProbeEffect : public Znt::ZntEffect
{
public:
    enum Parameter
    {
        LeftGain = 5,
        RightGain = 6,
        NumParameters = 7
    };

    class Voice : public Znt::ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(ProbeEffect* module) : ZntVoice(module), probe(module) {}
        int getNumChannels() override { return 2; }
        void setParameter(int index, float value, float) override
        {
            if (index == LeftGain)
                gain[0] = 2.0f * value;
            else if (index == RightGain)
                gain[1] = 2.0f * value;
        }
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
        {
            probe->samplesRendered += frames;
            for (int c = 0; c < 2; ++c)
                for (int i = offset; i < offset + frames; ++i)
                {
                    probe->peakInput[c] = std::fmax(probe->peakInput[c], std::fabs(inputs[c][i]));
                    outputs[c][i] = inputs[c][i] * gain[c];
                }
            return true;
        }

    private:
        ProbeEffect* probe;
        float gain[2] = {1.0f, 1.0f};
    };

    using ZntEffect::ZntEffect;
    const Znt::ZntPluginInfo& getPluginInfo() override { return probeInfo; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }
    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override
    {
        return index == LeftGain ? "Left Gain" : index == RightGain ? "Right Gain" : ZntEffect::getParameterName(index);
    }
    float getParameterDefaultValue(int index) override
    {
        return index >= LeftGain ? 0.5f : ZntEffect::getParameterDefaultValue(index);
    }

    /** Sets both gains (linear). */
    void setGains(float left, float right)
    {
        setParameter(LeftGain, left / 2.0f);
        setParameter(RightGain, right / 2.0f);
    }

    long samplesRendered = 0;
    float peakInput[2] = {0.0f, 0.0f};
};

// The routing modules in an effects rack of the stand-in instrument, with probes to
// put in their chains, and the instrument's answer to a removal request (announce,
// take out of the rack, destroy), which loading a chain's children relies on.
class RoutingFixture : public EffectTests::EffectRackFixture
{
protected:
    void SetUp() override
    {
        EffectTests::EffectRackFixture::SetUp();
        Znt::registerRoutingCreators(*Znt::PluginFactory::getInstance());
        Znt::registerChainCreators(*Znt::PluginFactory::getInstance());
        Tamber::GlobalFactory<Znt::ZntEffect>::getInstance()->registerCreator(
            probeInfo.id,
            [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntEffect* {
                return new ProbeEffect(owner, name);
            },
            &probeInfo);
        holder.subscribe(hub.removeModuleRequested, [this](const std::string& uid) {
            Tamber::InternalPlugin* module = instrument->getRegistry()->get(uid, nullptr);
            hub.moduleRemoved.fire(uid);
            // A module of the fixture's rack leaves it, as one of the instrument's racks would.
            if (rack != nullptr)
                rack->detachPlugin(uid);
            if (module != nullptr)
                module->destroy();
        });
    }

    /** A probe added to a chain, with its gains. */
    ProbeEffect* addProbe(Znt::ParallelEffectChain& chain, const std::string& name, float left = 1.0f,
                          float right = 1.0f)
    {
        auto* probe = dynamic_cast<ProbeEffect*>(chain.addEffect(probeInfo.id, name));
        if (probe != nullptr)
            probe->setGains(left, right);
        return probe;
    }

    /** The module of that uid in the stand-in instrument's registry; null when none. */
    Tamber::InternalPlugin* moduleNamed(const std::string& uid) { return instrument->getRegistry()->get(uid, nullptr); }

    /** Both channels of a stereo signal through the module in control blocks. */
    static Stereo run(Znt::ZntPlugin& module, const std::vector<float>& left, const std::vector<float>& right)
    {
        return process(module, left, right);
    }

    /** n samples of a sine of hz at 44.1 kHz and amplitude a. */
    static std::vector<float> sine(std::size_t n, double hz, float a = 0.5f, double phase = 0.0)
    {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i)
            v[i] =
                static_cast<float>(a * std::sin(2.0 * EffectTests::pi * hz * static_cast<double>(i) / 44100.0 + phase));
        return v;
    }

    /** The amplitude of a steady sine of hz (whole hertz) in the last 44100 samples of a signal. */
    static double amplitude(const std::vector<float>& signal, double hz)
    {
        const std::size_t length = 44100;
        double re = 0.0, im = 0.0;
        for (std::size_t n = signal.size() - length; n < signal.size(); ++n)
        {
            const double w = 2.0 * EffectTests::pi * hz * static_cast<double>(n) / 44100.0;
            re += signal[n] * std::cos(w);
            im += signal[n] * std::sin(w);
        }
        return 2.0 * std::hypot(re, im) / static_cast<double>(length);
    }
};

} // namespace RoutingTests
