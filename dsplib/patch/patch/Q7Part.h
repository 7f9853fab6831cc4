#pragma once

#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

class Q7Registry;

/**
    The DSP type "Q7Part": a part that only groups the parts behind it. It reads and
    writes no audio.
*/
class Q7Part : public kxDSP
{
public:
    Q7Part(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Writes nothing; reports silent output unless the input is flagged silent. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
};

/** Gives the registry the creator of the "Q7Part" row. A patch calls it when it is built. */
void registerPartNode(Q7Registry& registry);

} // namespace Fenn::Q7M
