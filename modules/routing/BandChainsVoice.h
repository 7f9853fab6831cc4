#pragma once

#include "engine/modules/macro/MacroVoice.h"
#include "modules/routing/BandChainsEffect.h"

#include <array>

namespace Znt {

// The voice of a band-chains effect: a parent voice whose child effect voices are
// one voice of each of the effect's chains (started by the macro-voice machinery
// through the effect's band rack), and which runs each chain over its band's pair of
// scratch channels. The concrete voices split the input into the bands before and
// put the bands back together after.
//
// Audio thread. Each render looks the band voices up among the children again, so a
// child that ended or was taken away is never called.
class BandChainsVoice : public MacroVoice<ZntPlugin::ZntVoice>
{
public:
    explicit BandChainsVoice(BandChainsEffect* owner);

    LayerContext* getLayer() override;
    /** The band rack: one child voice per chain, in band order. */
    EffectsStack* getEffectRack() override;
    ZntPlugin::ZntVoice* getSelfVoice() override { return this; }

    /** Clears the voice's own filters and every band's chain. */
    void reset() override { clearState(); }
    void clearState() override
    {
        clearFilters();
        MacroVoice::clearState();
    }

    /** The child voice of band index (0 first) now; null when the band has none. */
    ZntPlugin::ZntVoice* findBandVoice(int index) const noexcept;

protected:
    /** The splitting filters' histories to zero (the crossovers); nothing here. */
    virtual void clearFilters() noexcept {}

    /**
     * Runs every band's chain in place over scratch channels 2b and 2b + 1 for count
     * samples. With soloed (1-based) other than 0, every other band is zeroed and its
     * chain not run. A bypassed chain that renders while bypassed gets its bypassed
     * render on bypassSource from bypassOffset (the band's own channels when null); a
     * band without a voice, or with a bypassed chain, stays as split.
     */
    void renderBands(int count, int soloed, float** bypassSource = nullptr, int bypassOffset = 0) noexcept;

    /** out = in + (sum of the bands − in) × mix, both channels, count samples (in and out may alias). */
    void mixBandSum(float* const* in, float* const* out, int count, float mix) noexcept;

    /**
     * Calls piece (in, out, count, at) over the render call in pieces of at most the
     * scratch's length (the control block the effect was started with): in and out
     * point at sample at of the call's buffers. Nothing before the effect started.
     */
    template <class Piece>
    void forEachScratchPiece(float** inputs, float** outputs, int offset, int frames, Piece&& piece) noexcept
    {
        const int capacity = static_cast<int>(effect->getScratch().getBlockSize());
        if (capacity == 0)
            return;
        for (int done = 0; done < frames; done += capacity)
        {
            const int at = offset + done;
            float* in[2] = {inputs[0] + at, inputs[1] + at};
            float* out[2] = {outputs[0] + at, outputs[1] + at};
            piece(in, out, frames - done < capacity ? frames - done : capacity, at);
        }
    }

    BandChainsEffect* effect;
};

} // namespace Znt
