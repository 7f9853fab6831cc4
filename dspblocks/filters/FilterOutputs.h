#pragma once

namespace Fenn::Q7M {

/**
    Every response a zero-delay-feedback block computes in one sample, one float per
    slot; the owner reads the slot of the response it wants. Slots no block writes
    stay 0 after init.
*/
struct FilterOutputs
{
    enum Slot : int
    {
        LowPass1 = 0,         ///< first-order low-pass
        LowPass2 = 1,         ///< second-order low-pass
        LowPass4 = 3,         ///< fourth-order low-pass
        HighPass1 = 4,        ///< first-order high-pass
        HighPass2 = 5,        ///< second-order high-pass
        BandPass2 = 8,        ///< second-order band-pass
        BandStop2 = 10,       ///< second-order notch
        AllPass1 = 12,        ///< first-order all-pass
        LowPass1Matched = 14, ///< first-order low-pass matched to the analog response at Nyquist
        LowPass2Matched = 15, ///< second-order low-pass matched at Nyquist
        LowPass4Matched = 17, ///< fourth-order low-pass matched at Nyquist, gain-compensated
        NumSlots = 18
    };

    float slots[NumSlots] = {};

    float& operator[](int slot) noexcept { return slots[slot]; }
    float operator[](int slot) const noexcept { return slots[slot]; }

    void clear() noexcept
    {
        for (float& s : slots)
            s = 0.0f;
    }
};

} // namespace Fenn::Q7M
