/*
 * Prepares the routing and shared coefficients for a bank of sections whose per-sample step is in
 * the header. The mode picks both the pointers and several constants of the coefficient
 * computation, so reset comes first, then setRouting, then setCutoffResonance. That last step also
 * reads the sections' live states, so its result can depend on what they just played.
 */
#include "dspblocks/filters/CascadeFilter.h"

#include <algorithm>

namespace Fenn::Q7M {

void CascadeFilter::reset() noexcept
{
    mode = 1;
    level = 1e-8f;
    for (Section& s : sections)
    {
        s = Section{};
        s.stateIn = s.stateOut = &s.s1;
    }
}

void CascadeFilter::setRouting(std::int32_t newMode) noexcept
{
    mode = newMode;
    for (Section& s : sections)
    {
        if (mode == 6)
        {
            s.stateIn = &s.out;
            s.stateOut = &s.inputMemory;
        }
        else
        {
            s.stateIn = &s.s1;
            s.stateOut = mode == 0 ? &s.modeZero[0] : &s.s1;
        }
    }
}

void CascadeFilter::setCutoffResonance(float x, float r) noexcept
{
    x = std::clamp(x, 0.0f, 1.0f);
    r = std::clamp(r, 0.0f, 1.0f);
    const float c = 3.1415927f * x;
    // The two branches meet at c = 2.5, where both give 1.85, so a cutoff sweep does not jump.
    t = c < 2.5f ? c - 0.0416f * c * c * c : c - 0.65f;

    const float e = 1.0f - r;
    const float T = mode == 0 ? 4.4f : 3.2f;
    damping = (T - (T - 1.0f) * e) * 1.5f * e * e * e;

    if (damping < 0.2f)
    {
        // Close to self-oscillation: the louder the sections ring, the higher the
        // damping's floor. The scan stops at the first silent section past the first.
        float energy = 0.0f;
        for (int i = 0; i < numSections; ++i)
        {
            const float si = sections[i].s1 * sections[i].s1 + sections[i].s2 * sections[i].s2;
            energy = std::max(energy, si);
            if (i > 0 && si == 0.0f)
                break;
        }
        // An energy of 5 asks for a floor of 0.2. The level jumps up at once but falls by a fifth
        // of the gap per call.
        const float v = 0.05f * energy - 0.05f;
        if (v > level)
            level = std::min(v, 1.0f);
        else
            level += (v - level) * 0.2f;
        if (level > damping)
            damping = level;
    }

    // Towards Nyquist the damping rises and t is held where the sections stay stable.
    const float g = 1.95f - 0.8f * damping;
    if (t > g)
    {
        const float U = (mode == 0 || mode == 1) ? 0.72f : 0.25f;
        damping += (U - damping) * std::min(1.0f, t - g);
        // The damping has just moved, so the bound is worked out again: in mode 1, damping 1.5
        // with t = 1 becomes 1.305 and t is held at 0.906.
        const float limit = 1.95f - 0.8f * damping;
        if (t > limit)
            t = limit;
    }

    m = t;
    if (mode >= 0 && mode <= 2 && damping > 1.0f)
        m = mode == 0 ? t * (2.1f - 1.1f * damping) : t * (1.5f - 0.5f * damping);
    // Capped so that the factor 1.9 - k in processStates does not fall below 0.9.
    k = std::min(t, 1.0f);
}

} // namespace Fenn::Q7M
