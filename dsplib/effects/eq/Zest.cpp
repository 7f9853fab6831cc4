/*
 * Forwards audio, stream changes and two shelf gains to a ParametricEQ it owns; the constructor
 * switches the mid bands off and sets both corners, then applyParameter moves only the gains and
 * setData only the corners.
 */
#include "dsplib/effects/eq/Zest.h"

#include <cassert>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterInfo zestParameters[Zest::NumParameters] = {
    {"ZestLow", "Low", &kxParameterTypeBiPercent::shared(), "", 0, 0, 0.5f, 0},
    {"ZestHi", "High", &kxParameterTypeBiPercent::shared(), "", 1, 0, 0.5f, 0},
};

} // namespace

Zest::Zest(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), inner(std::make_unique<ParametricEQ>(parent_, info))
{
    initParameters(zestParameters, NumParameters, NumParameters);
    // The corners are normalised values outside the host's parameter list; after construction they
    // move only through setData or equaliser().
    inner->setParameter(ParametricEQ::LowFreq, 0.4114f);  // 100 Hz
    inner->setParameter(ParametricEQ::HighFreq, 0.5721f); // 6 kHz
    inner->setParameter(ParametricEQ::LowMidIn, 0.0f);
    inner->setParameter(ParametricEQ::HighMidIn, 0.0f);
}

Zest::~Zest() = default;

bool Zest::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The inner equaliser does the processing, so it needs each stream change as well.
    inner->setStreamInfo(info);
    return true;
}

void Zest::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                   std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && numSamples >= 0 && offset >= 0);
    inner->process(inputs, outputs, numSamples, flags, offset);
}

void Zest::applyParameter(std::int64_t index, float value)
{
    if (index == ZestLow)
        inner->setParameter(ParametricEQ::LowGain, value);
    else if (index == ZestHi)
        inner->setParameter(ParametricEQ::HighGain, value);
}

bool Zest::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != lowFrequencyKey && key != highFrequencyKey)
        return false;
    // True means the key is known, not that the block was used: null data or a wrong size leaves
    // the corner as it was.
    if (data != nullptr && size == sizeof(float))
    {
        float normalised = 0.0f;
        // Copied bytewise, since a void pointer promises no float alignment.
        std::memcpy(&normalised, data, sizeof normalised);
        inner->setParameter(key == lowFrequencyKey ? ParametricEQ::LowFreq : ParametricEQ::HighFreq, normalised);
    }
    return true;
}

} // namespace Fenn::Q7M
