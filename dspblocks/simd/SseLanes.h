#pragma once

#include <smmintrin.h>

/** The SSE instructions of the float lanes, for SseLanes. */
struct SseFloatOps
{
    using Register = __m128;
    [[gnu::always_inline]] static Register zero() noexcept { return _mm_setzero_ps(); }
    [[gnu::always_inline]] static Register add(Register a, Register b) noexcept { return _mm_add_ps(a, b); }
    [[gnu::always_inline]] static Register subtract(Register a, Register b) noexcept { return _mm_sub_ps(a, b); }
    [[gnu::always_inline]] static Register multiply(Register a, Register b) noexcept { return _mm_mul_ps(a, b); }
    [[gnu::always_inline]] static Register min(Register a, Register b) noexcept { return _mm_min_ps(a, b); }
    [[gnu::always_inline]] static Register max(Register a, Register b) noexcept { return _mm_max_ps(a, b); }
    [[gnu::always_inline]] static Register abs(Register a) noexcept { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
};

/** The SSE instructions of the double lanes, for SseLanes. */
struct SseDoubleOps
{
    using Register = __m128d;
    [[gnu::always_inline]] static Register zero() noexcept { return _mm_setzero_pd(); }
    [[gnu::always_inline]] static Register add(Register a, Register b) noexcept { return _mm_add_pd(a, b); }
    [[gnu::always_inline]] static Register subtract(Register a, Register b) noexcept { return _mm_sub_pd(a, b); }
    [[gnu::always_inline]] static Register multiply(Register a, Register b) noexcept { return _mm_mul_pd(a, b); }
    [[gnu::always_inline]] static Register min(Register a, Register b) noexcept { return _mm_min_pd(a, b); }
    [[gnu::always_inline]] static Register max(Register a, Register b) noexcept { return _mm_max_pd(a, b); }
    [[gnu::always_inline]] static Register abs(Register a) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
};

/**
    The element-wise arithmetic the tuned VSimd forms share: one register, each operator
    one instruction of Ops. Derived (the VSimd form) adds its constructors, lane access,
    division and what is its own.
*/
template <class Derived, class Ops>
struct SseLanes
{
    typename Ops::Register v = Ops::zero();

    [[gnu::always_inline]] SseLanes() noexcept {}
    [[gnu::always_inline]] explicit SseLanes(typename Ops::Register value) noexcept : v(value) {}

    [[gnu::always_inline]] friend Derived operator+(Derived a, Derived b) noexcept
    {
        return Derived(Ops::add(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived operator-(Derived a, Derived b) noexcept
    {
        return Derived(Ops::subtract(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived operator*(Derived a, Derived b) noexcept
    {
        return Derived(Ops::multiply(a.v, b.v));
    }
    [[gnu::always_inline]] Derived operator-() const noexcept { return Derived(Ops::subtract(Ops::zero(), v)); }
    [[gnu::always_inline]] Derived& operator+=(Derived b) noexcept { return self() = self() + b; }
    [[gnu::always_inline]] Derived& operator-=(Derived b) noexcept { return self() = self() - b; }
    [[gnu::always_inline]] Derived& operator*=(Derived b) noexcept { return self() = self() * b; }
    [[gnu::always_inline]] Derived& operator/=(Derived b) noexcept { return self() = self() / b; }

    [[gnu::always_inline]] friend Derived min(Derived a, Derived b) noexcept { return Derived(Ops::min(a.v, b.v)); }
    [[gnu::always_inline]] friend Derived max(Derived a, Derived b) noexcept { return Derived(Ops::max(a.v, b.v)); }
    [[gnu::always_inline]] friend Derived abs(Derived a) noexcept { return Derived(Ops::abs(a.v)); }

private:
    [[gnu::always_inline]] Derived& self() noexcept { return static_cast<Derived&>(*this); }
};

/** SseLanes of floats with their lane masks (every bit set where true, clear where false). */
template <class Derived>
struct SseFloatLanes : SseLanes<Derived, SseFloatOps>
{
    [[gnu::always_inline]] SseFloatLanes() noexcept {}
    [[gnu::always_inline]] explicit SseFloatLanes(__m128 value) noexcept : SseLanes<Derived, SseFloatOps>(value) {}

    /** Per lane: a where the mask lane is set, else b. */
    [[gnu::always_inline]] friend Derived select(Derived mask, Derived a, Derived b) noexcept
    {
        return Derived(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
    }
    /** Per lane: a where the mask lane is set, else 0. */
    [[gnu::always_inline]] friend Derived onlyWhere(Derived mask, Derived a) noexcept
    {
        return Derived(_mm_and_ps(mask.v, a.v));
    }
    /**
     * Per lane: a where the mask lane's sign bit is set, else b. One instruction (SSE4.1)
     * where select takes three; for the masks of the comparisons both give the same lanes.
     */
    [[gnu::always_inline]] friend Derived selectBySign(Derived mask, Derived a, Derived b) noexcept
    {
        return Derived(_mm_blendv_ps(b.v, a.v, mask.v));
    }
    /** Per lane: a where the mask lane is clear, else 0 (a's bits with the mask's bits cleared). */
    [[gnu::always_inline]] friend Derived exceptWhere(Derived mask, Derived a) noexcept
    {
        return Derived(_mm_andnot_ps(mask.v, a.v));
    }
    /** Per lane masks for a > b, a == b, a <= b, a < b and a >= b: false where a lane is NaN. */
    [[gnu::always_inline]] friend Derived greaterThan(Derived a, Derived b) noexcept
    {
        return Derived(_mm_cmpgt_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived equalTo(Derived a, Derived b) noexcept
    {
        return Derived(_mm_cmpeq_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived lessOrEqual(Derived a, Derived b) noexcept
    {
        return Derived(_mm_cmple_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived lessThan(Derived a, Derived b) noexcept
    {
        return Derived(_mm_cmplt_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived greaterOrEqual(Derived a, Derived b) noexcept
    {
        return Derived(_mm_cmpge_ps(a.v, b.v));
    }
    /** Per lane masks for a != b and !(a < b): true where a lane is NaN. */
    [[gnu::always_inline]] friend Derived notEqualTo(Derived a, Derived b) noexcept
    {
        return Derived(_mm_cmpneq_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived notLessThan(Derived a, Derived b) noexcept
    {
        return Derived(_mm_cmpnlt_ps(a.v, b.v));
    }

    /** The bits of a and b combined, for masks and the sign and magnitude fields of floats. */
    [[gnu::always_inline]] friend Derived operator&(Derived a, Derived b) noexcept
    {
        return Derived(_mm_and_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived operator|(Derived a, Derived b) noexcept
    {
        return Derived(_mm_or_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend Derived operator^(Derived a, Derived b) noexcept
    {
        return Derived(_mm_xor_ps(a.v, b.v));
    }
    /** Each lane's sign bit alone (-0 where negative, +0 elsewhere): x ^ signBits(y) gives x y's sign flips. */
    [[gnu::always_inline]] friend Derived signBits(Derived a) noexcept
    {
        return Derived(_mm_and_ps(a.v, _mm_set1_ps(-0.0f)));
    }

    /** Per lane square root, correctly rounded (NaN below zero). */
    [[gnu::always_inline]] friend Derived sqrt(Derived a) noexcept { return Derived(_mm_sqrt_ps(a.v)); }
};
