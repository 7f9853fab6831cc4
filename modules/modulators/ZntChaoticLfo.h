#pragma once

#include "engine/modules/modulators/ZntModulator.h"
#include "modules/modulators/lfo/ChaoticIntegration.h"

#include <algorithm>
#include <array>
#include <string>

namespace Znt {

// The family of chaotic LFOs: a system of three coupled equations integrated once
// per control block at a rate in Hz (free or tempo-synced, with a multiplier), its
// coordinates scaled by "Range" and mapped into "Min".."Max" on the outputs. Each
// note starts the system from the same point, so equal parameters give equal
// curves. The Lorenz and Rössler modules differ only in their system and outputs.
class ZntChaoticLfo : public ZntModulator
{
public:
    enum Parameter
    {
        Unused = 7,           // kept for the parameter layout; no effect
        Min = 8,              // output for a mapped coordinate of 0
        Max = 9,              // output for a mapped coordinate of 1
        Speed = 10,           // minFreq..maxFreq (fourth power), or a tempo division
        SpeedMultiplier = 11, // /16 … x16
        Range = 12,           // coordinate scale: s becomes (1 + 0.1 × Range × s) / 2
        NumParameters = 13
    };

    /** What the settings give the voices: the free-rate limits and the system's three constants. */
    struct Constants
    {
        float minFreq = 0.1f;
        float maxFreq = 20.0f;
        std::array<float, 3> coefficients{};
    };

    // A voice of the family over System (LorenzSystem, RosslerSystem).
    template <class System>
    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntChaoticLfo* module) : ModulatorVoice(module), lfo(module) {}

        void setParameter(int index, float value, float previous) override
        {
            ModulatorVoice::setParameter(index, value, previous);
            if (index == Speed || index == SpeedMultiplier)
                timeStep =
                    lfo->getTimeStep(getWorkingValue(Speed), getWorkingValue(SpeedMultiplier), System::timeScale);
        }

        /** The system from its start point, as every start leaves it (the constants stay). */
        void clearState() override { state = System::startState(); }

        /** The system's constants from the settings. */
        void settingsChanged() override
        {
            const auto& c = lfo->getConstants().coefficients;
            system.setCoefficients(c[0], c[1], c[2]);
        }

        void resetAfterProgramChange() override
        {
            ModulatorVoice::resetAfterProgramChange();
            settingsChanged();
        }

        void setTempo(float) override { setParameter(Speed, getWorkingValue(Speed), getWorkingValue(Speed)); }
        void setTempoSync(bool) override { setParameter(Speed, getWorkingValue(Speed), getWorkingValue(Speed)); }

        /** One control tick of system time. */
        void notifySource() override { Tamber::Dsp::integrateGuarded(system, state, timeStep); }

        float getOutputValue(unsigned output) override
        {
            if (output >= static_cast<unsigned>(System::numOutputs))
                return 0.0f;
            const float s = System::coordinate(state, output);
            const float mapped = std::clamp((1.0f + 0.1f * getWorkingValue(Range) * s) * 0.5f, 0.0f, 1.0f);
            const float low = getWorkingValue(Min);
            return low + (getWorkingValue(Max) - low) * mapped;
        }

        const Tamber::Dsp::ChaoticState& getState() const noexcept { return state; }
        const System& getSystem() const noexcept { return system; }
        float getTimeStep() const noexcept { return timeStep; }

    private:
        ZntChaoticLfo* lfo;
        System system;
        Tamber::Dsp::ChaoticState state = System::startState();
        float timeStep = 1.0f;
    };

    using ZntModulator::ZntModulator;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Speed" spans the rates its values give, in Hz. */
    std::pair<float, float> getParameterRange(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    bool supportsTempoSync() override { return true; }

    /** Hz of a "Speed" value: the tempo division while synced, else minFreq + (maxFreq − minFreq) × v⁴. */
    float getRateForValue(float v) const;
    /** System time per control tick: rate × multiplier × scale × block / sample rate. */
    float getTimeStep(float speed, float multiplier, float scale);
    /** The rate limits and the system's constants of the module's settings. */
    virtual Constants getConstants() const = 0;
    void getCoefficients(float& first, float& second, float& third) const;
};

} // namespace Znt
