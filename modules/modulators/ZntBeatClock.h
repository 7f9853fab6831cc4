#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <array>
#include <cstdint>
#include <string>

namespace Znt {

// "bClk", "Clock": the host's transport as five control signals: "Playing", a
// one-block pulse at each new bar ("Bar") and quarter note ("Beat"), the position
// inside the quarter note ("BeatFraction") and inside a cycle of 1 to 8 bars
// ("BarFraction"). Links use the pulses as triggers and the fractions as ramps in
// time with the song. Each voice reads the host's time once per control block;
// without host time its outputs keep their values.
class ZntBeatClock : public ModuleKit<ZntBeatClock, ZntModulator, "bClk">
{
public:
    enum Parameter
    {
        Scaler = 7, // bars in the "BarFraction" cycle: int(7v + 0.5) + 1, 1 to 8
        NumParameters = 8
    };

    enum Output
    {
        Playing = 0,
        Bar = 1,
        Beat = 2,
        BeatFraction = 3,
        BarFraction = 4,
        NumOutputs = 5
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntBeatClock* module) : ModulatorVoice(module), clock(module) {}

        void setParameter(int index, float value, float previous) override;
        /** Outputs from where the transport stands now, then the modulator start. */
        void start() override;
        /** One control tick: transport, bar and beat pulses, the two positions. */
        void notifySource() override;
        float getOutputValue(unsigned output) override;

        std::uint16_t getScaler() const noexcept { return scaler; }

    private:
        ZntBeatClock* clock;
        std::array<float, NumOutputs> outputs{};
        double lastBarStart = 0.0;
        double lastBeat = 0.0;
        bool playing = false;
        std::uint16_t scaler = 1;
    };

    using ModuleKit::ModuleKit;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** No parameter is bipolar, "Mod amount" included. */
    bool isParameterBipolar(int) override { return false; }
    std::string getParameterDisplay(int index, float value) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    int getNumModulationOutputs() override { return NumOutputs; }
    std::string getModulationOutputName(int index) override;

    /** The cycle length in bars of a "Scaler" value (1 to 8). */
    static std::uint16_t scalerOf(float v) noexcept;
};

} // namespace Znt
