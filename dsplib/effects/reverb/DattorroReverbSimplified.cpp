/*
 * Runs the shared plate loop with a constant zero feed, leaving all sound to the plate.
 */
#include "dsplib/effects/reverb/DattorroReverbSimplified.h"

namespace Fenn::Q7M {

DattorroReverbSimplified::DattorroReverbSimplified(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DattorroPlateEffect(parent_, info, NumParameters)
{
    // The base constructor has already set the parameter values that setStreamInfo re-applies.
    if (info != nullptr)
        setStreamInfo(info);
}

DattorroReverbSimplified::~DattorroReverbSimplified() = default;

void DattorroReverbSimplified::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                       std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // True picks the block path, which discards what the feed returns, so it must be 0.
    runPlate(io, true, [](float) noexcept { return 0.0f; });
}

} // namespace Fenn::Q7M
