/*
 * Provides a part that leaves the audio alone and only marks the output as sounding when the input
 * is, plus the registration of its creator.
 */
#include "dsplib/patch/patch/Q7Part.h"

#include "dsplib/core/Q7Registry.h"

namespace Fenn::Q7M {

Q7Part::Q7Part(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info) {}

void Q7Part::process(float**, float**, std::int64_t, std::uint64_t* flags, std::int64_t) noexcept
{
    if (flags && (*flags & kxProcessInputSilent) == 0)
        *flags &= ~kxProcessOutputSilent;
}

void registerPartNode(Q7Registry& registry)
{
    registry.registerDSP("Q7Part", &Q7Registry::create<Q7Part>, Q7Registry::Effect);
}

} // namespace Fenn::Q7M
