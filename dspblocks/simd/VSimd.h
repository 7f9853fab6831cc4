#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include <emmintrin.h>

/**
    A small vector of N lanes of T with element-wise arithmetic: the value type that
    lets one filter or oversampling template process the left and right channels at
    once (lane 0 left, lane 1 right). VSimd<float, 2> lives in one SSE register (its
    upper two lanes are kept at zero), so objects holding it need 16-byte alignment,
    which ordinary new gives on x86-64.

    The generic form is plain arrays; only the two-float form the engine uses is tuned.
*/
template <class T, std::size_t N>
struct VSimd
{
    std::array<T, N> lanes{};

    VSimd() = default;
    /** Every lane set to the same value. */
    VSimd(T value) noexcept { lanes.fill(value); } // NOLINT: a scalar broadcasts
    /** Lane i. */
    T operator[](std::size_t i) const noexcept { return lanes[i]; }
    void set(std::size_t i, T value) noexcept { lanes[i] = value; }

    friend VSimd operator+(VSimd a, const VSimd& b) noexcept { return a.map(b, [](T x, T y) { return x + y; }); }
    friend VSimd operator-(VSimd a, const VSimd& b) noexcept { return a.map(b, [](T x, T y) { return x - y; }); }
    friend VSimd operator*(VSimd a, const VSimd& b) noexcept { return a.map(b, [](T x, T y) { return x * y; }); }
    friend VSimd operator/(VSimd a, const VSimd& b) noexcept { return a.map(b, [](T x, T y) { return x / y; }); }
    VSimd operator-() const noexcept { return VSimd(T(0)) - *this; }
    VSimd& operator+=(const VSimd& b) noexcept { return *this = *this + b; }
    VSimd& operator-=(const VSimd& b) noexcept { return *this = *this - b; }
    VSimd& operator*=(const VSimd& b) noexcept { return *this = *this * b; }
    VSimd& operator/=(const VSimd& b) noexcept { return *this = *this / b; }

    friend VSimd min(VSimd a, const VSimd& b) noexcept { return a.map(b, [](T x, T y) { return std::min(x, y); }); }
    friend VSimd max(VSimd a, const VSimd& b) noexcept { return a.map(b, [](T x, T y) { return std::max(x, y); }); }
    friend VSimd abs(VSimd a) noexcept { return a.map(a, [](T x, T) { return std::abs(x); }); }

private:
    template <class F>
    VSimd map(const VSimd& b, F f) noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
            lanes[i] = f(lanes[i], b.lanes[i]);
        return *this;
    }
};

/** Two float lanes in one SSE register; the upper lanes stay zero. */
template <>
struct alignas(16) VSimd<float, 2>
{
    __m128 v = _mm_setzero_ps();

    VSimd() = default;
    /** Both lanes set to the same value. */
    VSimd(float value) noexcept : v(_mm_setr_ps(value, value, 0.0f, 0.0f)) {} // NOLINT: a scalar broadcasts
    /** Lane 0 (left) and lane 1 (right). */
    VSimd(float left, float right) noexcept : v(_mm_setr_ps(left, right, 0.0f, 0.0f)) {}
    explicit VSimd(__m128 value) noexcept : v(value) {}

    /** Lane i (0 or 1). */
    float operator[](std::size_t i) const noexcept
    {
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        return out[i & 3];
    }
    void set(std::size_t i, float value) noexcept
    {
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        out[i & 1] = value;
        v = _mm_load_ps(out);
    }

    friend VSimd operator+(VSimd a, VSimd b) noexcept { return VSimd(_mm_add_ps(a.v, b.v)); }
    friend VSimd operator-(VSimd a, VSimd b) noexcept { return VSimd(_mm_sub_ps(a.v, b.v)); }
    friend VSimd operator*(VSimd a, VSimd b) noexcept { return VSimd(_mm_mul_ps(a.v, b.v)); }
    // The upper lanes divide 0 by 1 so they never become NaN.
    friend VSimd operator/(VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_div_ps(a.v, _mm_or_ps(b.v, _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f))));
    }
    VSimd operator-() const noexcept { return VSimd(_mm_sub_ps(_mm_setzero_ps(), v)); }
    VSimd& operator+=(VSimd b) noexcept { return *this = *this + b; }
    VSimd& operator-=(VSimd b) noexcept { return *this = *this - b; }
    VSimd& operator*=(VSimd b) noexcept { return *this = *this * b; }
    VSimd& operator/=(VSimd b) noexcept { return *this = *this / b; }

    friend VSimd min(VSimd a, VSimd b) noexcept { return VSimd(_mm_min_ps(a.v, b.v)); }
    friend VSimd max(VSimd a, VSimd b) noexcept { return VSimd(_mm_max_ps(a.v, b.v)); }
    friend VSimd abs(VSimd a) noexcept { return VSimd(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)); }

    /** Lane 0 to left and lane 1 to right, without a round trip through memory. */
    void store(float& left, float& right) const noexcept
    {
        _mm_store_ss(&left, v);
        _mm_store_ss(&right, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    }

    /** Both lanes truncated towards zero, as a cast to int would (lanes in the int range). */
    void truncate(int& left, int& right) const noexcept
    {
        const __m128i whole = _mm_cvttps_epi32(v);
        left = _mm_cvtsi128_si32(whole);
        right = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    /** Both lanes truncated towards zero and back to float: x - truncated(x) is the fraction. */
    friend VSimd truncated(VSimd x) noexcept { return VSimd(_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v))); }

    /** Per lane: a where the mask lane is set, else b. */
    friend VSimd select(VSimd mask, VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
    }
    /** Per lane masks (all bits set or clear) for a > b and a <= b. */
    friend VSimd greaterThan(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmpgt_ps(a.v, b.v)); }
    friend VSimd lessOrEqual(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmple_ps(a.v, b.v)); }
};

/**
    Two double lanes in one SSE register: the double-precision sections of the
    equalisers run both channels at once with it.
*/
template <>
struct alignas(16) VSimd<double, 2>
{
    __m128d v = _mm_setzero_pd();

    VSimd() = default;
    VSimd(double value) noexcept : v(_mm_set1_pd(value)) {} // NOLINT: a scalar broadcasts
    VSimd(double left, double right) noexcept : v(_mm_setr_pd(left, right)) {}
    explicit VSimd(__m128d value) noexcept : v(value) {}

    double operator[](std::size_t i) const noexcept
    {
        alignas(16) double out[2];
        _mm_store_pd(out, v);
        return out[i & 1];
    }
    void set(std::size_t i, double value) noexcept
    {
        alignas(16) double out[2];
        _mm_store_pd(out, v);
        out[i & 1] = value;
        v = _mm_load_pd(out);
    }

    friend VSimd operator+(VSimd a, VSimd b) noexcept { return VSimd(_mm_add_pd(a.v, b.v)); }
    friend VSimd operator-(VSimd a, VSimd b) noexcept { return VSimd(_mm_sub_pd(a.v, b.v)); }
    friend VSimd operator*(VSimd a, VSimd b) noexcept { return VSimd(_mm_mul_pd(a.v, b.v)); }
    friend VSimd operator/(VSimd a, VSimd b) noexcept { return VSimd(_mm_div_pd(a.v, b.v)); }
    VSimd operator-() const noexcept { return VSimd(_mm_sub_pd(_mm_setzero_pd(), v)); }
    VSimd& operator+=(VSimd b) noexcept { return *this = *this + b; }
    VSimd& operator-=(VSimd b) noexcept { return *this = *this - b; }
    VSimd& operator*=(VSimd b) noexcept { return *this = *this * b; }
    VSimd& operator/=(VSimd b) noexcept { return *this = *this / b; }

    friend VSimd min(VSimd a, VSimd b) noexcept { return VSimd(_mm_min_pd(a.v, b.v)); }
    friend VSimd max(VSimd a, VSimd b) noexcept { return VSimd(_mm_max_pd(a.v, b.v)); }
    friend VSimd abs(VSimd a) noexcept { return VSimd(_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)); }
};

/** Both lanes widened to double, exactly. */
inline VSimd<double, 2> widen(VSimd<float, 2> x) noexcept
{
    return VSimd<double, 2>(_mm_cvtps_pd(x.v));
}

/** Both lanes rounded to float as a cast would round them; the upper lanes are zero. */
inline VSimd<float, 2> narrow(VSimd<double, 2> x) noexcept
{
    return VSimd<float, 2>(_mm_cvtpd_ps(x.v));
}

