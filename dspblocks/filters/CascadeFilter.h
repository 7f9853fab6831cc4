#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The state block of a filter of up to eight resonant sections that share one set of
    coefficients (warped cutoff t, m, damping and k), as the diode clipper, the
    high-pass filter, the stereo reverb and the transient shaper embed it. The owner
    runs the sections it uses with processSection, one sample at a time on the audio
    thread, and picks its routing by mode.

    setCutoffResonance measures the sections' energy first: near self-oscillation an
    adaptive level raises the damping as the sections ring louder, so the resonance
    cannot run away.

    Each section holds two routing pointers into its own fields: the block is neither
    copied nor moved.
*/
struct CascadeFilter
{
    struct Section
    {
        float* stateIn = nullptr;  ///< routing: s1 after a reset, out in mode 6, s1 in mode 0
        float* stateOut = nullptr; ///< routing: s1 after a reset, input memory in mode 6, modeZero[0] in mode 0
        float inputMemory = 0.0f;  ///< the previous input plus 1e-8
        float s1 = 0.0f;
        float s2 = 0.0f;
        float out = 0.0f;
        float modeZero[2] = {}; ///< two further values of mode 0
    };

    static constexpr int numSections = 8;

    std::int32_t mode = 1;
    float level = 1e-8f; ///< the adaptive floor of the damping
    float t = 0.0f;      ///< warped cutoff
    float m = 0.0f;
    float damping = 0.0f;
    float k = 0.0f;
    Section sections[numSections];

    /** The same as reset, with every coefficient 0. */
    CascadeFilter() noexcept { reset(); }

    CascadeFilter(const CascadeFilter&) = delete;
    CascadeFilter& operator=(const CascadeFilter&) = delete;

    /** Every section state 0 and both its pointers at its own s1, mode 1, level 1e-8;
        the coefficients stay. */
    void reset() noexcept;

    /** Sets the mode and aims every section's pointers as that mode reads them: mode 6
        at out and the input memory, mode 0 at s1 and the first mode-0 value, any other
        mode at s1. After a reset. */
    void setRouting(std::int32_t newMode) noexcept;

    /** x: the cutoff as a fraction of the sample rate; r: the resonance; both held to
        0..1. Computes t, damping, m and k for the mode in force. */
    void setCutoffResonance(float x, float r) noexcept;

    /** One sample through one section; answers its out. */
    float processSection(int index, float x) noexcept { return processStates(sections[index], x); }

    /** The same step on any states with a section's inputMemory, s1, s2 and out: an owner's
        plain copies, which stay in registers over a block where the section's own fields,
        stored through by every write of a sample, would be reloaded. */
    template <class States>
    float processStates(States& s, float x) const noexcept
    {
        const float u = x - s.s1 - damping * s.s2 + s.inputMemory;
        s.s2 += t * u;
        s.s1 += m * s.s2;
        s.out += (u - s.out) * (1.9f - k);
        s.inputMemory = x + 1e-8f;
        return s.out;
    }
};

} // namespace Fenn::Q7M
