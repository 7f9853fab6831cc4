#pragma once

#include "modules/chains/ParallelEffectChain.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/racks/EffectsStack.h"
#include "framework/plugin/IBlockSizeBuffers.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace Znt {

// The shell of the effects that split their signal into parts and run each part
// through a hidden parallel chain of its own: the crossovers (a chain per band) and
// the mid-side processor (a mid and a side chain). The effect owns its chains from
// construction to beforeDestroy, keeps them in a rack of its own (band order), is
// their parent module, and passes its life cycle on to them; the chains' contents
// change, the set of chains never does. Its program state holds each chain's module
// state under the band's key.
//
// Threads: construction, start, stop, state and destruction on the UI thread; the
// voices (macro voices, one child voice per chain) render on the audio thread and
// share the scratch channels, which start sizes to the control block. The band rack
// is published like every rack (copy, exchange, wait for its readers).
class BandChainsEffect : public ZntEffect
{
public:
    /** The most chains an effect of this kind holds. */
    static constexpr int maxBands = 4;

    // One band: the key of its chain in the state, the suffix of the chain's uid
    // after the effect's name, and the chain's instance name.
    struct Band
    {
        const char* key;
        const char* suffix;
        const char* instanceName;
    };

    /**
     * An effect of instrument named name with one chain per band (at most maxBands),
     * and scratchChannels channels of scratch audio (sized at start). A chain whose
     * construction fails takes the ones already made with it.
     */
    BandChainsEffect(InstrumentContext* instrument, const std::string& name, std::span<const Band> bands,
                     int scratchChannels);
    ~BandChainsEffect() override;

    // Life cycle, passed on to the chains in band order ---------------------------------------

    /** Voices first (they hold the chains' voices), then the chains, then the base. */
    void beforeDestroy() override;
    void start() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    /** The effect's voices, then every chain's. */
    void resetAllVoices() noexcept override;
    void controlBlockTick() override;
    void setLayer(LayerContext* owner) override;
    void setInstrument(InstrumentContext* owner) override;
    void stopAllVoices(bool deferred) override;
    void setProcessingLevel(std::uint8_t level) override;
    void rebuildVoices(bool notify, bool restart) override;
    void startGlobalVoice() override;
    void setSealed(bool state) override;
    void cachePresetParameters(int pass) override;
    void processMidiMessage(const std::uint8_t* message) override;
    /** The signal is split into parts, each processed apart. */
    bool isSingleSignalPath() override { return false; }

    // State ---------------------------------------------------------------------------------

    /** A module state restores the chains as saved; a program state gives every uid in it a fresh copy prefix first. */
    bool readState(picojson::value& in, bool fullState) override;
    /** The effect's program state plus each chain's module state under its band's key. */
    void writeState(picojson::value& out, bool omitSelf) override;

    // Access ---------------------------------------------------------------------------------

    int getNumBands() const noexcept { return numBands; }
    /** The chain of band index (0 first); null outside. */
    ParallelEffectChain* getBandChain(int index) const noexcept
    {
        return index >= 0 && index < numBands ? chains[static_cast<std::size_t>(index)] : nullptr;
    }
    const Band& getBand(int index) const noexcept { return bands[static_cast<std::size_t>(index)]; }
    /** The rack holding exactly the chains, in band order (the voices' child rack). */
    EffectsStack& getBandRack() noexcept { return bandRack; }
    /** Scratch audio shared by all voices of the effect. */
    Tamber::IBlockSizeBuffers& getScratch() noexcept { return scratch; }

protected:
    /**
     * Empties every chain (the chains answer the removal of their own uid by having
     * their children removed), applies each band's state to its chain, adopts the
     * chains again and reads the effect's own program state. False when a band's key
     * is missing or holds no object (that chain stays empty) or the base read fails.
     */
    bool readBandStates(picojson::value& state, bool asStored);

private:
    // A chain joins (again): parent, layer, instrument and processing level are the effect's.
    void adopt(ParallelEffectChain* chain);
    void destroyChains() noexcept;

    template <class F>
    void forEachChain(F&& f)
    {
        bandRack.forEach([&f](ZntEffect* module) { f(static_cast<ParallelEffectChain*>(module)); });
    }

    EffectsStack bandRack;
    Tamber::IBlockSizeBuffers scratch;
    std::array<Band, maxBands> bands{};
    std::array<ParallelEffectChain*, maxBands> chains{};
    int numBands = 0;
};

} // namespace Znt
