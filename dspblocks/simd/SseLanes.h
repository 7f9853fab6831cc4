#pragma once

#include <smmintrin.h>

/** The SSE instructions of the float lanes, for SseLanes. */
struct SseFloatOps
{
    using Register = __m128;
    static Register zero() noexcept { return _mm_setzero_ps(); }
    static Register add(Register a, Register b) noexcept { return _mm_add_ps(a, b); }
    static Register subtract(Register a, Register b) noexcept { return _mm_sub_ps(a, b); }
    static Register multiply(Register a, Register b) noexcept { return _mm_mul_ps(a, b); }
    static Register min(Register a, Register b) noexcept { return _mm_min_ps(a, b); }
    static Register max(Register a, Register b) noexcept { return _mm_max_ps(a, b); }
    static Register abs(Register a) noexcept { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
};

/** The SSE instructions of the double lanes, for SseLanes. */
struct SseDoubleOps
{
    using Register = __m128d;
    static Register zero() noexcept { return _mm_setzero_pd(); }
    static Register add(Register a, Register b) noexcept { return _mm_add_pd(a, b); }
    static Register subtract(Register a, Register b) noexcept { return _mm_sub_pd(a, b); }
    static Register multiply(Register a, Register b) noexcept { return _mm_mul_pd(a, b); }
    static Register min(Register a, Register b) noexcept { return _mm_min_pd(a, b); }
    static Register max(Register a, Register b) noexcept { return _mm_max_pd(a, b); }
    static Register abs(Register a) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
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

    SseLanes() = default;
    explicit SseLanes(typename Ops::Register value) noexcept : v(value) {}

    friend Derived operator+(Derived a, Derived b) noexcept { return Derived(Ops::add(a.v, b.v)); }
    friend Derived operator-(Derived a, Derived b) noexcept { return Derived(Ops::subtract(a.v, b.v)); }
    friend Derived operator*(Derived a, Derived b) noexcept { return Derived(Ops::multiply(a.v, b.v)); }
    Derived operator-() const noexcept { return Derived(Ops::subtract(Ops::zero(), v)); }
    Derived& operator+=(Derived b) noexcept { return self() = self() + b; }
    Derived& operator-=(Derived b) noexcept { return self() = self() - b; }
    Derived& operator*=(Derived b) noexcept { return self() = self() * b; }
    Derived& operator/=(Derived b) noexcept { return self() = self() / b; }

    friend Derived min(Derived a, Derived b) noexcept { return Derived(Ops::min(a.v, b.v)); }
    friend Derived max(Derived a, Derived b) noexcept { return Derived(Ops::max(a.v, b.v)); }
    friend Derived abs(Derived a) noexcept { return Derived(Ops::abs(a.v)); }

private:
    Derived& self() noexcept { return static_cast<Derived&>(*this); }
};

/** SseLanes of floats with their lane masks (every bit set where true, clear where false). */
template <class Derived>
struct SseFloatLanes : SseLanes<Derived, SseFloatOps>
{
    using SseLanes<Derived, SseFloatOps>::SseLanes;

    /** Per lane: a where the mask lane is set, else b. */
    friend Derived select(Derived mask, Derived a, Derived b) noexcept
    {
        return Derived(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
    }
    /** Per lane: a where the mask lane is set, else 0. */
    friend Derived onlyWhere(Derived mask, Derived a) noexcept { return Derived(_mm_and_ps(mask.v, a.v)); }
    /**
     * Per lane: a where the mask lane's sign bit is set, else b. One instruction (SSE4.1)
     * where select takes three; for the masks of the comparisons both give the same lanes.
     */
    friend Derived selectBySign(Derived mask, Derived a, Derived b) noexcept
    {
        return Derived(_mm_blendv_ps(b.v, a.v, mask.v));
    }
    /** Per lane: a where the mask lane is clear, else 0 (a's bits with the mask's bits cleared). */
    friend Derived exceptWhere(Derived mask, Derived a) noexcept { return Derived(_mm_andnot_ps(mask.v, a.v)); }
    /** Per lane masks for a > b, a == b, a <= b, a < b and a >= b: false where a lane is NaN. */
    friend Derived greaterThan(Derived a, Derived b) noexcept { return Derived(_mm_cmpgt_ps(a.v, b.v)); }
    friend Derived equalTo(Derived a, Derived b) noexcept { return Derived(_mm_cmpeq_ps(a.v, b.v)); }
    friend Derived lessOrEqual(Derived a, Derived b) noexcept { return Derived(_mm_cmple_ps(a.v, b.v)); }
    friend Derived lessThan(Derived a, Derived b) noexcept { return Derived(_mm_cmplt_ps(a.v, b.v)); }
    friend Derived greaterOrEqual(Derived a, Derived b) noexcept { return Derived(_mm_cmpge_ps(a.v, b.v)); }
    /** Per lane masks for a != b and !(a < b): true where a lane is NaN. */
    friend Derived notEqualTo(Derived a, Derived b) noexcept { return Derived(_mm_cmpneq_ps(a.v, b.v)); }
    friend Derived notLessThan(Derived a, Derived b) noexcept { return Derived(_mm_cmpnlt_ps(a.v, b.v)); }

    /** The bits of a and b combined, for masks and the sign and magnitude fields of floats. */
    friend Derived operator&(Derived a, Derived b) noexcept { return Derived(_mm_and_ps(a.v, b.v)); }
    friend Derived operator|(Derived a, Derived b) noexcept { return Derived(_mm_or_ps(a.v, b.v)); }
    friend Derived operator^(Derived a, Derived b) noexcept { return Derived(_mm_xor_ps(a.v, b.v)); }
    /** Each lane's sign bit alone (-0 where negative, +0 elsewhere): x ^ signBits(y) gives x y's sign flips. */
    friend Derived signBits(Derived a) noexcept { return Derived(_mm_and_ps(a.v, _mm_set1_ps(-0.0f))); }

    /** Per lane square root, correctly rounded (NaN below zero). */
    friend Derived sqrt(Derived a) noexcept { return Derived(_mm_sqrt_ps(a.v)); }
};
