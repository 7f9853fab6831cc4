#include "modules/effects/dynamics/SidechainCompressorEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "modules/effects/dynamics/SidechainGainEffect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>

namespace Znt {

SidechainCompressorEffect::SidechainCompressorEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name)
{
}

SidechainCompressorEffect::~SidechainCompressorEffect()
{
    // A gain module whose source goes without a removal event (a rack replaced by a
    // state) must not read the freed buffer: each lets go, awaiting its renders.
    while (!followers.empty())
        followers.back()->sourceDestroyed(this);
}

Tamber::IVoiceManager* SidechainCompressorEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

void SidechainCompressorEffect::start()
{
    CompressorEffect::start();
    const auto size = static_cast<std::size_t>(std::max(getControlBlockSize(), 0));
    // Linked gain modules may be rendering: they must not see the buffer move.
    const ScopedProcessingSuspension hold(followers.empty() ? nullptr : instrument);
    gainBuffer.assign(size, 1.0f);
}

std::string SidechainCompressorEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Ratio:
    {
        // Upwards a ratio is typed as its inverse, so it shows that way too.
        const float r = inverseRatio(value);
        return fmt::format("{:.2f}:1", getParameter(Upwards) <= 0.5f ? 1.0f / r : r);
    }
    case KneeWidth: return fmt::format("{:.1f} dB", kneeDb(value));
    default: return CompressorEffect::getParameterDisplay(index, value);
    }
}

void SidechainCompressorEffect::addFollower(SidechainGainEffect* follower)
{
    if (std::find(followers.begin(), followers.end(), follower) == followers.end())
        followers.push_back(follower);
}

void SidechainCompressorEffect::removeFollower(SidechainGainEffect* follower) noexcept
{
    followers.erase(std::remove(followers.begin(), followers.end(), follower), followers.end());
}

bool SidechainCompressorEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && frames >= 0);
    // No sub-block is longer than the control block the buffer holds.
    assert(frames <= sidechain->getGainBufferSize() || sidechain->getGainBufferSize() == 0);
    float* gains = sidechain->gainBuffer.data();
    const int stored = std::min(frames, sidechain->getGainBufferSize());
    const float lowest = renderGains(inputs, offset, frames, gains, stored, 100000.0f);
    for (int c = 0; c < 2; ++c)
        if (outputs[c] != inputs[c])
            std::copy_n(inputs[c] + offset, frames, outputs[c] + offset);
    finishBlock(lowest);
    return true;
}

} // namespace Znt
