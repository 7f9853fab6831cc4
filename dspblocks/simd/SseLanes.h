#pragma once

#include <emmintrin.h>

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
    /** Per lane masks for a > b, a == b and a <= b. */
    friend Derived greaterThan(Derived a, Derived b) noexcept { return Derived(_mm_cmpgt_ps(a.v, b.v)); }
    friend Derived equalTo(Derived a, Derived b) noexcept { return Derived(_mm_cmpeq_ps(a.v, b.v)); }
    friend Derived lessOrEqual(Derived a, Derived b) noexcept { return Derived(_mm_cmple_ps(a.v, b.v)); }
};
