/*
 * Encodes left and right into mid and side in the shared scratch, runs a chain on each, and
 * decodes the result into the output. The work goes piece by piece, and each piece starts again at
 * the beginning of the scratch channels, so the pointers to them are fetched once per render.
 */
#include "modules/routing/MidSideProcessorEffect.h"

#include <cassert>

namespace Znt {

namespace {

constexpr BandChainsEffect::Band parts[] = {
    {"mid", "_MID", "Mid Processor"},
    {"side", "_SIDE", "Side Processor"},
};

} // namespace

MidSideProcessorEffect::MidSideProcessorEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, parts, 4)
{
}

MidSideProcessorEffect::~MidSideProcessorEffect()
{
    delete exchangeVoiceManager(nullptr);
}

Tamber::IVoiceManager* MidSideProcessorEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

// Voice ----------------------------------------------------------------------------------------------------

MidSideProcessorEffect::Voice::Voice(MidSideProcessorEffect* owner) : BandChainsVoice(owner) {}

bool MidSideProcessorEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && frames >= 0);
    const float w = getWorkingValue(DryWet);
    Tamber::IBlockSizeBuffers& scratch = effect->getScratch();
    float* mid[2] = {scratch.getChannel(0), scratch.getChannel(1)};
    float* side[2] = {scratch.getChannel(2), scratch.getChannel(3)};
    forEachScratchPiece(inputs, outputs, offset, frames, [&](float* const* in, float* const* out, int count, int at) {
        for (int i = 0; i < count; ++i)
        {
            const float l = in[0][i];
            const float r = in[1][i];
            // Both channels of a chain get the same signal. The factor 0.5 makes the decoding
            // exact in level: left 0.8 and right 0.2 give mid 0.5 and side 0.3, whose sum and
            // difference are 0.8 and 0.2 again.
            mid[0][i] = mid[1][i] = (l + r) * 0.5f;
            side[0][i] = side[1][i] = (l - r) * 0.5f;
        }
        // The 0 means that no band is soloed, so both parts are heard.
        renderBands(count, 0, inputs, at);
        // Only the chains' left outputs are used: each part is one signal.
        for (int i = 0; i < count; ++i)
        {
            const float m = mid[0][i];
            const float s = side[0][i];
            // Both inputs are read before either output is written, so this loop also works when
            // the output shares the input's buffers.
            const float l = in[0][i];
            const float r = in[1][i];
            out[0][i] = l + ((m + s) - l) * w;
            out[1][i] = r + ((m - s) - r) * w;
        }
    });
    return true;
}

} // namespace Znt
