/*
 * Runs each band's chain over that band's pair of scratch channels and blends the summed bands
 * with the dry input. A derived voice first writes its split signal into channels 2b and 2b + 1,
 * then calls renderBands, then mixBandSum. The scratch carries the audio between these steps and
 * is shared by the effect's voices, so one voice has to finish all three steps on a piece before
 * another voice starts.
 */
#include "modules/routing/BandChainsVoice.h"

#include <algorithm>
#include <cassert>

namespace Znt {

BandChainsVoice::BandChainsVoice(BandChainsEffect* owner) : MacroVoice(owner), effect(owner) {}

LayerContext* BandChainsVoice::getLayer()
{
    return effect->ZntPlugin::getLayer();
}

EffectsStack* BandChainsVoice::getEffectRack()
{
    return &effect->getBandRack();
}

ZntPlugin::ZntVoice* BandChainsVoice::findBandVoice(int index) const noexcept
{
    const ParallelEffectChain* chain = effect->getBandChain(index);
    if (chain == nullptr)
        return nullptr;
    for (ZntPlugin::ZntVoice* child : effectVoices)
        if (child->getModule() == chain)
            return child;
    return nullptr;
}

void BandChainsVoice::renderBands(int count, int soloed, float** bypassSource, int bypassOffset) noexcept
{
    Tamber::IBlockSizeBuffers& scratch = effect->getScratch();
    // An assert is gone in release builds, so callers keep count within the scratch by cutting
    // longer renders with forEachScratchPiece.
    assert(count <= static_cast<int>(scratch.getBlockSize()));
    for (int b = 0; b < effect->getNumBands(); ++b)
    {
        float* band[2] = {scratch.getChannel(2 * b), scratch.getChannel(2 * b + 1)};
        scratch.setZeroLength(2 * b, 0);
        scratch.setZeroLength(2 * b + 1, 0);
        // Solo 2 lets b = 1 through. The other bands are zeroed, not just skipped, because
        // mixBandSum adds every band without knowing the solo.
        if (soloed != 0 && soloed != b + 1)
        {
            // A soloed-out band costs a block of zeros: its chain does not advance.
            std::fill_n(band[0], count, 0.0f);
            std::fill_n(band[1], count, 0.0f);
            continue;
        }
        ZntPlugin::ZntVoice* voice = findBandVoice(b);
        if (voice == nullptr)
            continue;
        ZntPlugin* chain = voice->getModule();
        if (!chain->isBypassed())
            voice->render(band, band, 0, count);
        else if (chain->rendersWhenBypassed())
            voice->renderBypassed(bypassSource != nullptr ? bypassSource : band,
                                  bypassSource != nullptr ? bypassOffset : 0, count);
    }
}

void BandChainsVoice::mixBandSum(float* const* in, float* const* out, int count, float mix) noexcept
{
    Tamber::IBlockSizeBuffers& scratch = effect->getScratch();
    const int bands = effect->getNumBands();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < count; ++i)
        {
            // Summed in band order, as the bands were split.
            float sum = 0.0f;
            for (int b = 0; b < bands; ++b)
                sum += scratch.getChannel(2 * b + c)[i];
            // Read before out is written, since both may be one buffer. Sum 0.9, dry 0.5 and mix
            // 0.5 give 0.7.
            const float dry = in[c][i];
            out[c][i] = (sum - dry) * mix + dry;
        }
}

} // namespace Znt
