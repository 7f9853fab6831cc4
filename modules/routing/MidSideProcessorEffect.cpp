#include "modules/routing/MidSideProcessorEffect.h"

#include "engine/modules/registry/ModuleTable.h"

#include <algorithm>
#include <cassert>

namespace Znt {

namespace {

constexpr BandChainsEffect::Band parts[] = {
    {"mid", "_MID", "Mid Processor"},
    {"side", "_SIDE", "Side Processor"},
};

} // namespace

MidSideProcessorEffect::MidSideProcessorEffect(InstrumentContext* instrument, const std::string& name)
    : BandChainsEffect(instrument, name, parts, 4)
{
}

MidSideProcessorEffect::~MidSideProcessorEffect()
{
    delete exchangeVoiceManager(nullptr);
}

const ZntPluginInfo& MidSideProcessorEffect::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@MSPR");
    return info;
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
    const int capacity = scratchCapacity();
    if (capacity == 0)
        return true;
    for (int done = 0; done < frames; done += capacity)
    {
        const int count = std::min(capacity, frames - done);
        float* in[2] = {inputs[0] + offset + done, inputs[1] + offset + done};
        float* out[2] = {outputs[0] + offset + done, outputs[1] + offset + done};
        float* mid[2] = {scratch.getChannel(0), scratch.getChannel(1)};
        float* side[2] = {scratch.getChannel(2), scratch.getChannel(3)};
        for (int i = 0; i < count; ++i)
        {
            const float l = in[0][i];
            const float r = in[1][i];
            mid[0][i] = mid[1][i] = (l + r) * 0.5f;
            side[0][i] = side[1][i] = (l - r) * 0.5f;
        }
        renderBands(count, 0, inputs, offset + done);
        // Only the chains' left outputs are used: each part is one signal.
        for (int i = 0; i < count; ++i)
        {
            const float m = mid[0][i];
            const float s = side[0][i];
            const float l = in[0][i];
            const float r = in[1][i];
            out[0][i] = l + ((m + s) - l) * w;
            out[1][i] = r + ((m - s) - r) * w;
        }
    }
    return true;
}

} // namespace Znt
