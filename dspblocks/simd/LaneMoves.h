#pragma once

#include <cstdint>

#include "dspblocks/simd/VSimd.h"

/**
    Lanes moved within and between VSimd registers: picked, reversed, halves joined,
    rows turned into columns, one lane read out, all lanes folded into one; and the same
    register seen as another lane count. Lane indices are written in the order of the
    result's lanes: pick<3, 2, 1, 0>(x) is x reversed. Each is one to three shuffle
    instructions; none goes through memory.
*/

/** (a[I0], a[I1], a[I2], a[I3]). */
template <int I0, int I1, int I2, int I3>
[[gnu::always_inline]] inline VSimd<float, 4> pick(VSimd<float, 4> a) noexcept
{
    static_assert(I0 >= 0 && I0 < 4 && I1 >= 0 && I1 < 4 && I2 >= 0 && I2 < 4 && I3 >= 0 && I3 < 4);
    return VSimd<float, 4>(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(I3, I2, I1, I0)));
}

/** (a[I0], a[I1], b[J2], b[J3]): the lower two lanes from a, the upper two from b. */
template <int I0, int I1, int J2, int J3>
[[gnu::always_inline]] inline VSimd<float, 4> pick(VSimd<float, 4> a, VSimd<float, 4> b) noexcept
{
    static_assert(I0 >= 0 && I0 < 4 && I1 >= 0 && I1 < 4 && J2 >= 0 && J2 < 4 && J3 >= 0 && J3 < 4);
    return VSimd<float, 4>(_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(J3, J2, I1, I0)));
}

/** (a[I0], a[I1], a[I2], a[I3]) of integer lanes. */
template <int I0, int I1, int I2, int I3>
[[gnu::always_inline]] inline VSimd<std::int32_t, 4> pick(VSimd<std::int32_t, 4> a) noexcept
{
    static_assert(I0 >= 0 && I0 < 4 && I1 >= 0 && I1 < 4 && I2 >= 0 && I2 < 4 && I3 >= 0 && I3 < 4);
    return VSimd<std::int32_t, 4>(_mm_shuffle_epi32(a.v, _MM_SHUFFLE(I3, I2, I1, I0)));
}

/** Lane I in every lane. */
template <int I>
[[gnu::always_inline]] inline VSimd<float, 4> broadcast(VSimd<float, 4> a) noexcept
{
    return pick<I, I, I, I>(a);
}

template <int I>
[[gnu::always_inline]] inline VSimd<double, 2> broadcast(VSimd<double, 2> a) noexcept
{
    static_assert(I == 0 || I == 1);
    if constexpr (I == 0)
        return VSimd<double, 2>(_mm_unpacklo_pd(a.v, a.v));
    else
        return VSimd<double, 2>(_mm_unpackhi_pd(a.v, a.v));
}

/** (a3, a2, a1, a0): four samples in the other order, as a ring read backwards wants them. */
[[gnu::always_inline]] inline VSimd<float, 4> reversed(VSimd<float, 4> a) noexcept
{
    return pick<3, 2, 1, 0>(a);
}

/** (a0, a2, b0, b2) and (a1, a3, b1, b3): eight interleaved values (pairs a0 a1, a2 a3, ...) split in two. */
[[gnu::always_inline]] inline VSimd<float, 4> evenLanes(VSimd<float, 4> a, VSimd<float, 4> b) noexcept
{
    return pick<0, 2, 0, 2>(a, b);
}
[[gnu::always_inline]] inline VSimd<float, 4> oddLanes(VSimd<float, 4> a, VSimd<float, 4> b) noexcept
{
    return pick<1, 3, 1, 3>(a, b);
}

/** (a0, a1, b0, b1): a's lower half, then b's. */
[[gnu::always_inline]] inline VSimd<float, 4> lowHalves(VSimd<float, 4> a, VSimd<float, 4> b) noexcept
{
    return VSimd<float, 4>(_mm_movelh_ps(a.v, b.v));
}
/** (a2, a3, b2, b3): a's upper half, then b's; highHalves(a, a) brings the upper half down. */
[[gnu::always_inline]] inline VSimd<float, 4> highHalves(VSimd<float, 4> a, VSimd<float, 4> b) noexcept
{
    return VSimd<float, 4>(_mm_movehl_ps(b.v, a.v));
}

/** (a0, b0, a1, b1): two pairs interleaved into four lanes. */
[[gnu::always_inline]] inline VSimd<float, 4> interleave(VSimd<float, 2> a, VSimd<float, 2> b) noexcept
{
    return VSimd<float, 4>(_mm_unpacklo_ps(a.v, b.v));
}
/** (a, b): two single lanes side by side, a stereo frame from its two channels' loads. */
[[gnu::always_inline]] inline VSimd<float, 2> interleave(VSimd<float, 1> a, VSimd<float, 1> b) noexcept
{
    return VSimd<float, 2>(_mm_unpacklo_ps(a.v, b.v));
}

/** Lane k from b where FromB<k> is true, else from a. */
template <bool FromB0, bool FromB1, bool FromB2, bool FromB3>
[[gnu::always_inline]] inline VSimd<float, 4> mergeLanes(VSimd<float, 4> a, VSimd<float, 4> b) noexcept
{
    return VSimd<float, 4>(
        _mm_blend_ps(a.v, b.v, (FromB0 ? 1 : 0) | (FromB1 ? 2 : 0) | (FromB2 ? 4 : 0) | (FromB3 ? 8 : 0)));
}

/** The 4 x 4 matrix of rows a, b, c, d turned into its columns, in place: a becomes (a0, b0, c0, d0). */
[[gnu::always_inline]] inline void transpose(VSimd<float, 4>& a, VSimd<float, 4>& b, VSimd<float, 4>& c,
                                             VSimd<float, 4>& d) noexcept
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

/** Lane I as a float, read from the register. */
template <int I>
[[gnu::always_inline]] inline float lane(VSimd<float, 4> a) noexcept
{
    static_assert(I >= 0 && I < 4);
    if constexpr (I == 0)
        return _mm_cvtss_f32(a.v);
    else
        return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(I, I, I, I)));
}
template <int I>
[[gnu::always_inline]] inline float lane(VSimd<float, 2> a) noexcept
{
    static_assert(I == 0 || I == 1);
    return lane<I>(VSimd<float, 4>(a.v));
}
template <int I>
[[gnu::always_inline]] inline std::int32_t lane(VSimd<std::int32_t, 4> a) noexcept
{
    static_assert(I >= 0 && I < 4);
    if constexpr (I == 0)
        return _mm_cvtsi128_si32(a.v);
    else
        return _mm_extract_epi32(a.v, I);
}

/** The largest lane, folded as max(max(a0, a2), max(a1, a3)) with each max as in VSimd's max. */
[[gnu::always_inline]] inline VSimd<float, 1> largestLane(VSimd<float, 4> a) noexcept
{
    const __m128 halves = _mm_max_ps(a.v, _mm_movehl_ps(a.v, a.v));
    return VSimd<float, 1>(_mm_max_ss(halves, _mm_shuffle_ps(halves, halves, 1)));
}

/** The smallest integer lane. */
[[gnu::always_inline]] inline std::int32_t smallestLane(VSimd<std::int32_t, 4> a) noexcept
{
    const __m128i halves = _mm_min_epi32(a.v, _mm_shuffle_epi32(a.v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtsi128_si32(_mm_min_epi32(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1))));
}

/** Lanes 0 and 1, and lanes 2 and 3, widened to double exactly. */
[[gnu::always_inline]] inline VSimd<double, 2> widenLow(VSimd<float, 4> x) noexcept
{
    return VSimd<double, 2>(_mm_cvtps_pd(x.v));
}
[[gnu::always_inline]] inline VSimd<double, 2> widenHigh(VSimd<float, 4> x) noexcept
{
    return VSimd<double, 2>(_mm_cvtps_pd(_mm_movehl_ps(x.v, x.v)));
}
/** (low0, low1, high0, high1), each rounded to float as a cast rounds it. */
[[gnu::always_inline]] inline VSimd<float, 4> narrow(VSimd<double, 2> low, VSimd<double, 2> high) noexcept
{
    return VSimd<float, 4>(_mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v)));
}

/**
    The same register seen with another lane count (no instruction). A pair or one lane
    seen as four shows its unused lanes as they are: zero, unless an operation filled them.
    Four seen as fewer carry their other lanes along unseen: the pair's and the one lane's
    operations never read them, only a pair's division expects them zero.
*/
[[gnu::always_inline]] inline VSimd<float, 4> asFourLanes(VSimd<float, 2> x) noexcept
{
    return VSimd<float, 4>(x.v);
}
[[gnu::always_inline]] inline VSimd<float, 4> asFourLanes(VSimd<float, 1> x) noexcept
{
    return VSimd<float, 4>(x.v);
}
[[gnu::always_inline]] inline VSimd<float, 2> asPair(VSimd<float, 4> x) noexcept
{
    return VSimd<float, 2>(x.v);
}
[[gnu::always_inline]] inline VSimd<float, 1> asOneLane(VSimd<float, 4> x) noexcept
{
    return VSimd<float, 1>(x.v);
}
