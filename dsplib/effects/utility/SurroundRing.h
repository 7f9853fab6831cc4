#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The five main speakers of a 5.1 layout on a ring of one turn, as the surround
    panners place sound: L at 0, C at 0.2, R at 0.4, Rs at 0.6 and Ls at 0.8. A
    position is a number of turns of which only the fractional part counts.
*/
namespace SurroundRing {

/** Speakers in ring order. */
enum Speaker : std::int32_t
{
    L = 0,
    C,
    R,
    Rs,
    Ls,
    NumSpeakers
};

/** Gains of the five speakers, in ring order. */
using Gains = std::array<float, NumSpeakers>;

/** The buffer channel of each ring speaker (the library's order L, R, Ls, Rs, C, LFE). */
inline constexpr std::int32_t channelOf[NumSpeakers] = {0, 4, 1, 3, 2};

/** Pan law between two neighbours u (0..1) apart: 1 - 1.225 u² + 0.225 u⁴, 0 from
    u = 1 on (0.7078 half-way, so the power stays about even). */
inline float panLaw(float u) noexcept
{
    const float u2 = u * u;
    return u2 < 1.0f ? 1.0f - 1.225f * u2 + 0.225f * u2 * u2 : 0.0f;
}

/** A sound at position (turns) with gain d: the two speakers around it share it. Every
    speaker keeps a trace of 1e-15, so no gain is ever exactly zero. */
inline Gains ringPan(float position, float d) noexcept
{
    Gains g;
    g.fill(1e-15f);
    float p = position - std::floor(position);
    if (!(p >= 0.0f && p < 1.0f))
        p = 0.0f;
    std::int32_t k = static_cast<std::int32_t>(p * 5.0f);
    if (k > NumSpeakers - 1)
        k = NumSpeakers - 1;
    const float u = (p - 0.2f * static_cast<float>(k)) * 5.0f;
    g[static_cast<std::size_t>(k)] = panLaw(u) * d + 1e-15f;
    g[static_cast<std::size_t>((k + 1) % NumSpeakers)] = panLaw(1.0f - u) * d + 1e-15f;
    return g;
}

/** The centre level (0..100 %) applied to what falls on the centre speaker: it keeps
    W(1 - s) there and gives W(1 - 0.5008 s) of it to L and R each, s = 1 - level / 100;
    at 0 % L and R get 0.7087 each. */
inline void applyCentreLevel(Gains& g, float centrePercent) noexcept
{
    const float share = 1.0f - centrePercent / 100.0f;
    const float c = g[C];
    g[C] = c * panLaw(share);
    const float side = c * panLaw(1.0f - 0.5008f * share);
    g[L] += side;
    g[R] += side;
}

/** Divergence: every gain moves towards `even` as amount goes from 1 to 0. */
inline void diverge(Gains& g, float amount, float even) noexcept
{
    for (float& gain : g)
        gain = amount * gain + (1.0f - amount) * even;
}

} // namespace SurroundRing

} // namespace Fenn::Q7M
