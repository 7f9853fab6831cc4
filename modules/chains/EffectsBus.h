#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/chains/ParallelEffectChain.h"

namespace Znt {

// "@FxBus": a parallel chain fed not by the signal at its rack position but by a
// bus buffer that Bus Send modules fill during the block; it adds its processed
// buffer to the signal of its rack. Always one global voice. The instrument
// clears the buffer at the start of every sub-block (prepareBusBlock), before
// any module renders, so sends must render before the bus.
class EffectsBus : public ModuleRow<EffectsBus, ParallelEffectChain, "@FxBus">
{
public:
    // The bus voice: the chain voice run over the bus buffer, always serial.
    class BusVoice : public ParallelEffectChain::Voice
    {
    public:
        explicit BusVoice(EffectsBus* bus);
        /** Processes the bus buffer and adds it to the outputs; the input is not used. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Mode" always means serial here. */
        void setParameter(int index, float value, float previous) override;

    private:
        EffectsBus* bus;
    };

    EffectsBus(InstrumentContext* instrument, const std::string& name);
    ~EffectsBus() override;

    /** The chain's start, then a cleared bus buffer of control-block length. */
    void start() override;
    /** Clears the first frames samples of the bus buffer (start of a sub-block). */
    void prepareBusBlock(float** inputs, float** outputs, int offset, int frames) override;
    Tamber::IVoiceManager* createVoiceManager() override;
    /** A bus always runs globally: level 0 becomes 1. */
    void setProcessingLevel(std::uint8_t level) override;

    /** The buffer that sends add into (audio thread, within the sub-block). */
    Tamber::IBlockSizeBuffers& getBusBuffer() noexcept { return busBuffer; }

    /** Applies an older preset's "fxBuses" entry to bus as its module state, named name. */
    static bool stateFromParallelChain(EffectsBus* bus, const picojson::value& effects, const std::string& name);

    /** The member of older instrument states that kept their buses apart. */
    static constexpr const char* olderStateKey = "fxBuses";

    /**
     * An older instrument state's "fxBuses" (an array of effect racks): each becomes a
     * bus "Bus1", "Bus2", ... in front of the effects, the first one nearest to them.
     */
    static void readOlderState(EffectsStack& effects, InstrumentContext* instrument, const picojson::value& buses);

private:
    Tamber::IBlockSizeBuffers busBuffer{2, 0};
};

} // namespace Znt
