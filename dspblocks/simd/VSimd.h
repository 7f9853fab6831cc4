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
};
