#pragma once

#include <cstdint>

#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

/**
    A switchable holder for a part effect inside a composite DSP: on, it runs the part;
    off, it passes the signal through; switched, it crossfades between the two over
    20 ms and resets the part once it has faded out (setStreamInfo with no stream, which
    every library effect takes as "clear your state, keep the stream"), so a later
    switch-on starts from a cleared part.

    A plain record owned by the composite, which also owns the part and the scratch
    pair (two channels of at least the stream's block size, shared by all its slots).
    The composite calls setStreamInfo at every stream set-up, after it has set on, and
    afterwards writes only on. Audio thread: process, once per block, in slot order.
*/
struct EffectSlot
{
    kxDSP* part = nullptr;     ///< not owned; may be absent
    float** scratch = nullptr; ///< left and right buffers of the composite; not owned
    bool on = false;           ///< the requested state
    bool current = false;      ///< the state in force; switching while it differs from on
    float level = 0.0f;        ///< weight of the part's output during a switch, 0..1
    float step = 0.0f;         ///< signed change of level per sample during a switch
    float rate = 0.0f;         ///< the size of the step: 50 / sample rate (20 ms)

    /** The stream set-up: the scratch pair, no switch in progress (current = on, level
        1 or 0), the 20 ms rate, then the part's own setStreamInfo. */
    void setStreamInfo(kxStreamInfo* info, float** scratchPair);

    /** Samples offset .. offset + numSamples - 1 of two channels from in to out (they
        may be the same arrays). Does nothing without a part and a scratch pair. */
    void process(float** in, float** out, std::int64_t numSamples, std::uint64_t* flags, std::int64_t offset) noexcept;

    bool isSwitching() const noexcept { return on != current; }
};

} // namespace Fenn::Q7M
