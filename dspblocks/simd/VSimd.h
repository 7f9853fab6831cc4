#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <smmintrin.h>

#include "dspblocks/simd/SseLanes.h"

/**
    A small vector of N lanes of T with element-wise arithmetic: the value type that
    lets one filter or oversampling template process the left and right channels at
    once (lane 0 left, lane 1 right). VSimd<float, 2> lives in one SSE register (its
    upper two lanes are kept at zero), so objects holding it need 16-byte alignment,
    which ordinary new gives on x86-64. VSimd<float, 4> fills the register: the four
    unison lanes of the wavetable voice and the four oscillators of the analog-model
    oscillators, with lane masks for per-lane choices. VSimd<double, 2> carries the
    equalisers' double-precision sections for both channels. VSimd<float, 1> is one float
    in a register, for recursions that choose by masks instead of branches.
    VSimd<std::int32_t, 4> is four integer lanes: ring positions, term counts and lane masks
    beside a VSimd<float, 4>.

    The generic form is plain arrays; the tuned forms are one SSE register each (the
    product's baseline has SSE4.1), every operation one or a few instructions.
    LaneMoves.h beside this file moves lanes within and between the registers.

    Every function here is always inlined, also unoptimised: in the sanitizer builds each
    lane operation would otherwise be a call, and the kernels several times slower. For the
    same reason the constructors are written out: a defaulted or inherited one is a call there.
*/
template <class T, std::size_t N>
struct VSimd
{
    std::array<T, N> lanes{};

    [[gnu::always_inline]] VSimd() noexcept {}
    /** Every lane set to the same value. */
    [[gnu::always_inline]] VSimd(T value) noexcept { lanes.fill(value); } // NOLINT: a scalar broadcasts
    /** Lane i. */
    [[gnu::always_inline]] T operator[](std::size_t i) const noexcept { return lanes[i]; }
    [[gnu::always_inline]] void set(std::size_t i, T value) noexcept { lanes[i] = value; }

    [[gnu::always_inline]] friend VSimd operator+(VSimd a, const VSimd& b) noexcept
    {
        return a.map(b, [](T x, T y) { return x + y; });
    }
    [[gnu::always_inline]] friend VSimd operator-(VSimd a, const VSimd& b) noexcept
    {
        return a.map(b, [](T x, T y) { return x - y; });
    }
    [[gnu::always_inline]] friend VSimd operator*(VSimd a, const VSimd& b) noexcept
    {
        return a.map(b, [](T x, T y) { return x * y; });
    }
    [[gnu::always_inline]] friend VSimd operator/(VSimd a, const VSimd& b) noexcept
    {
        return a.map(b, [](T x, T y) { return x / y; });
    }
    [[gnu::always_inline]] VSimd operator-() const noexcept { return VSimd(T(0)) - *this; }
    [[gnu::always_inline]] VSimd& operator+=(const VSimd& b) noexcept { return *this = *this + b; }
    [[gnu::always_inline]] VSimd& operator-=(const VSimd& b) noexcept { return *this = *this - b; }
    [[gnu::always_inline]] VSimd& operator*=(const VSimd& b) noexcept { return *this = *this * b; }
    [[gnu::always_inline]] VSimd& operator/=(const VSimd& b) noexcept { return *this = *this / b; }

    [[gnu::always_inline]] friend VSimd min(VSimd a, const VSimd& b) noexcept
    {
        return a.map(b, [](T x, T y) { return std::min(x, y); });
    }
    [[gnu::always_inline]] friend VSimd max(VSimd a, const VSimd& b) noexcept
    {
        return a.map(b, [](T x, T y) { return std::max(x, y); });
    }
    [[gnu::always_inline]] friend VSimd abs(VSimd a) noexcept
    {
        return a.map(a, [](T x, T) { return std::abs(x); });
    }

private:
    template <class F>
    [[gnu::always_inline]] VSimd map(const VSimd& b, F f) noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
            lanes[i] = f(lanes[i], b.lanes[i]);
        return *this;
    }
};

/**
    One float in an SSE register (the other lanes stay zero): scalar arithmetic whose
    choices are lane masks rather than branches, for recursions where the data decides
    (a detector's rise or fall) and a mispredicted jump would cost more than the choice.
    Values loaded from memory never pass through the integer registers.
*/
template <>
struct alignas(16) VSimd<float, 1>
{
    __m128 v = _mm_setzero_ps();

    [[gnu::always_inline]] VSimd() noexcept {}
    [[gnu::always_inline]] VSimd(float value) noexcept : v(_mm_set_ss(value)) {} // NOLINT: a scalar converts
    [[gnu::always_inline]] explicit VSimd(__m128 value) noexcept : v(value) {}

    [[gnu::always_inline]] static VSimd load(const float* source) noexcept { return VSimd(_mm_load_ss(source)); }
    [[gnu::always_inline]] void store(float* target) const noexcept { _mm_store_ss(target, v); }
    [[gnu::always_inline]] float operator[](std::size_t) const noexcept { return _mm_cvtss_f32(v); }
    /** The float's bits as an integer. */
    [[gnu::always_inline]] friend std::uint32_t bitsOf(VSimd a) noexcept
    {
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(a.v)));
    }

    [[gnu::always_inline]] friend VSimd operator+(VSimd a, VSimd b) noexcept { return VSimd(_mm_add_ss(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd operator-(VSimd a, VSimd b) noexcept { return VSimd(_mm_sub_ss(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd operator*(VSimd a, VSimd b) noexcept { return VSimd(_mm_mul_ss(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd operator/(VSimd a, VSimd b) noexcept { return VSimd(_mm_div_ss(a.v, b.v)); }
    [[gnu::always_inline]] VSimd& operator+=(VSimd b) noexcept { return *this = *this + b; }
    [[gnu::always_inline]] VSimd& operator-=(VSimd b) noexcept { return *this = *this - b; }
    [[gnu::always_inline]] VSimd& operator*=(VSimd b) noexcept { return *this = *this * b; }

    /** max(a, b) is a > b ? a : b and min(a, b) is a < b ? a : b, as the processor decides. */
    [[gnu::always_inline]] friend VSimd min(VSimd a, VSimd b) noexcept { return VSimd(_mm_min_ss(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd max(VSimd a, VSimd b) noexcept { return VSimd(_mm_max_ss(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd abs(VSimd a) noexcept { return VSimd(_mm_andnot_ps(_mm_set_ss(-0.0f), a.v)); }
    /** The bits of a and b combined, as masks or bit fields of a float. */
    [[gnu::always_inline]] friend VSimd operator&(VSimd a, VSimd b) noexcept { return VSimd(_mm_and_ps(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd operator|(VSimd a, VSimd b) noexcept { return VSimd(_mm_or_ps(a.v, b.v)); }

    /** Masks (every bit set where true). */
    [[gnu::always_inline]] friend VSimd greaterThan(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmplt_ss(b.v, a.v)); }
    [[gnu::always_inline]] friend VSimd lessThan(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmplt_ss(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd lessOrEqual(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmple_ss(a.v, b.v)); }
    /** a where mask is set, else b. */
    [[gnu::always_inline]] friend VSimd select(VSimd mask, VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
    }
    /** a where mask is set, else 0. */
    [[gnu::always_inline]] friend VSimd onlyWhere(VSimd mask, VSimd a) noexcept
    {
        return VSimd(_mm_and_ps(mask.v, a.v));
    }
    /** a where the mask's sign bit is set, else b: one instruction, the same as select for a comparison's mask. */
    [[gnu::always_inline]] friend VSimd selectBySign(VSimd mask, VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_blendv_ps(b.v, a.v, mask.v));
    }
    /** The value rounded towards zero, as std::trunc (any float, not only the int range). */
    [[gnu::always_inline]] friend VSimd roundTowardZero(VSimd a) noexcept
    {
        return VSimd(_mm_round_ss(_mm_setzero_ps(), a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    }
};

/**
    Four 32-bit integer lanes in one SSE register. Arithmetic wraps (as unsigned arithmetic
    does; no lane overflows into undefined behaviour); comparisons are signed and give lane
    masks (every bit set where true, -1 as an integer), which take part in the arithmetic:
    k - mask adds one where the mask is set.
*/
template <>
struct alignas(16) VSimd<std::int32_t, 4>
{
    __m128i v = _mm_setzero_si128();

    [[gnu::always_inline]] VSimd() noexcept {}
    /** Every lane set to the same value. */
    [[gnu::always_inline]] VSimd(std::int32_t value) noexcept
        : v(_mm_set1_epi32(value)) {} // NOLINT: a scalar broadcasts
    /** Lanes 0 to 3. */
    [[gnu::always_inline]] VSimd(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept
        : v(_mm_setr_epi32(a, b, c, d))
    {
    }
    [[gnu::always_inline]] explicit VSimd(__m128i value) noexcept : v(value) {}

    /** Four integers from memory (no alignment needed). */
    [[gnu::always_inline]] static VSimd load(const std::int32_t* source) noexcept
    {
        return VSimd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    }
    /** Four integers from 16-byte aligned memory. */
    [[gnu::always_inline]] static VSimd loadAligned(const std::int32_t* source) noexcept
    {
        return VSimd(_mm_load_si128(reinterpret_cast<const __m128i*>(source)));
    }
    [[gnu::always_inline]] static VSimd loadAligned(const std::uint32_t* source) noexcept
    {
        return VSimd(_mm_load_si128(reinterpret_cast<const __m128i*>(source)));
    }
    /** The four lanes into memory (no alignment needed). */
    [[gnu::always_inline]] void store(std::int32_t* target) const noexcept
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), v);
    }
    /** The four lanes into 16-byte aligned memory (unsigned targets take the same bits). */
    [[gnu::always_inline]] void storeAligned(std::int32_t* target) const noexcept
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(target), v);
    }
    [[gnu::always_inline]] void storeAligned(std::uint32_t* target) const noexcept
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(target), v);
    }

    /** Lane i (0 to 3); lane<i>(x) in LaneMoves.h reads a constant lane without memory. */
    [[gnu::always_inline]] std::int32_t operator[](std::size_t i) const noexcept
    {
        alignas(16) std::int32_t out[4];
        storeAligned(out);
        return out[i & 3];
    }

    [[gnu::always_inline]] friend VSimd operator+(VSimd a, VSimd b) noexcept { return VSimd(_mm_add_epi32(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd operator-(VSimd a, VSimd b) noexcept { return VSimd(_mm_sub_epi32(a.v, b.v)); }
    [[gnu::always_inline]] VSimd& operator+=(VSimd b) noexcept { return *this = *this + b; }
    [[gnu::always_inline]] VSimd& operator-=(VSimd b) noexcept { return *this = *this - b; }
    [[gnu::always_inline]] friend VSimd operator&(VSimd a, VSimd b) noexcept { return VSimd(_mm_and_si128(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd operator|(VSimd a, VSimd b) noexcept { return VSimd(_mm_or_si128(a.v, b.v)); }
    /** Per lane: a where the mask lane is clear, else 0 (a's bits with the mask's bits cleared). */
    [[gnu::always_inline]] friend VSimd exceptWhere(VSimd mask, VSimd a) noexcept
    {
        return VSimd(_mm_andnot_si128(mask.v, a.v));
    }
    /** Each lane's bits moved up by Bits places, zeros coming in (a multiplication by 2^Bits). */
    template <int Bits>
    [[gnu::always_inline]] friend VSimd shiftLeft(VSimd a) noexcept
    {
        static_assert(Bits >= 0 && Bits < 32);
        return VSimd(_mm_slli_epi32(a.v, Bits));
    }

    [[gnu::always_inline]] friend VSimd min(VSimd a, VSimd b) noexcept { return VSimd(_mm_min_epi32(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd max(VSimd a, VSimd b) noexcept { return VSimd(_mm_max_epi32(a.v, b.v)); }

    /** Per lane masks for a > b, a < b and a == b. */
    [[gnu::always_inline]] friend VSimd greaterThan(VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_cmpgt_epi32(a.v, b.v));
    }
    [[gnu::always_inline]] friend VSimd lessThan(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmplt_epi32(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd equalTo(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmpeq_epi32(a.v, b.v)); }
    /** True when some lane of mask is set. */
    [[gnu::always_inline]] friend bool anyOf(VSimd mask) noexcept { return _mm_movemask_epi8(mask.v) != 0; }
    /** True when every lane of mask is set. */
    [[gnu::always_inline]] friend bool allOf(VSimd mask) noexcept
    {
        return _mm_movemask_ps(_mm_castsi128_ps(mask.v)) == 0xF;
    }
};

/** Two float lanes in one SSE register; the upper lanes stay zero. */
template <>
struct alignas(16) VSimd<float, 2> : SseFloatLanes<VSimd<float, 2>>
{
    [[gnu::always_inline]] VSimd() noexcept {}
    /** Both lanes set to the same value. */
    [[gnu::always_inline]] VSimd(float value) noexcept
        : SseFloatLanes(_mm_setr_ps(value, value, 0.0f, 0.0f)) {} // NOLINT: a scalar broadcasts
    /** Lane 0 (left) and lane 1 (right). */
    [[gnu::always_inline]] VSimd(float left, float right) noexcept : SseFloatLanes(_mm_setr_ps(left, right, 0.0f, 0.0f))
    {
    }
    [[gnu::always_inline]] explicit VSimd(__m128 value) noexcept : SseFloatLanes(value) {}

    /** Lane 0 from *left and lane 1 from *right: two places read as one pair. */
    [[gnu::always_inline]] static VSimd gather(const float* left, const float* right) noexcept
    {
        return VSimd(_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right)));
    }
    /** Lanes 0 and 1 from two neighbouring floats (no alignment needed). */
    [[gnu::always_inline]] static VSimd loadPair(const float* source) noexcept
    {
        return VSimd(_mm_castsi128_ps(_mm_loadu_si64(source)));
    }
    /** Lanes 0 and 1 into two neighbouring floats (no alignment needed). */
    [[gnu::always_inline]] void storePair(float* target) const noexcept
    {
        _mm_storeu_si64(target, _mm_castps_si128(v));
    }

    /** Lane i (0 or 1). */
    [[gnu::always_inline]] float operator[](std::size_t i) const noexcept
    {
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        return out[i & 3];
    }
    [[gnu::always_inline]] void set(std::size_t i, float value) noexcept
    {
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        out[i & 1] = value;
        v = _mm_load_ps(out);
    }

    // The upper lanes divide 0 by 1 so they never become NaN.
    [[gnu::always_inline]] friend VSimd operator/(VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_div_ps(a.v, _mm_or_ps(b.v, _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f))));
    }

    /** Lane 0 to left and lane 1 to right, without a round trip through memory. */
    [[gnu::always_inline]] void store(float& left, float& right) const noexcept
    {
        _mm_store_ss(&left, v);
        _mm_store_ss(&right, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    }

    /** The larger lane, as std::max(lane 0, lane 1) chooses it. */
    [[gnu::always_inline]] friend VSimd<float, 1> largerLane(VSimd a) noexcept
    {
        return VSimd<float, 1>(_mm_max_ss(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 2, 3, 1)), a.v));
    }
    /** Lane 0 + lane 1. */
    [[gnu::always_inline]] friend float sum(VSimd a) noexcept
    {
        return _mm_cvtss_f32(_mm_add_ss(a.v, _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 1, 1, 1))));
    }
    /** The two lanes exchanged. */
    [[gnu::always_inline]] friend VSimd swapped(VSimd a) noexcept
    {
        return VSimd(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 2, 0, 1)));
    }

    /** True when both lanes of mask are set, and when either is (the upper lanes are not read). */
    [[gnu::always_inline]] friend bool allOf(VSimd mask) noexcept { return (_mm_movemask_ps(mask.v) & 3) == 3; }
    [[gnu::always_inline]] friend bool anyOf(VSimd mask) noexcept { return (_mm_movemask_ps(mask.v) & 3) != 0; }

    /** Both lanes truncated towards zero, as a cast to int would (lanes in the int range). */
    [[gnu::always_inline]] void truncate(int& left, int& right) const noexcept
    {
        const __m128i whole = _mm_cvttps_epi32(v);
        left = _mm_cvtsi128_si32(whole);
        right = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    /** Both lanes truncated towards zero and back to float: x - truncated(x) is the fraction. */
    [[gnu::always_inline]] friend VSimd truncated(VSimd x) noexcept
    {
        return VSimd(_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v)));
    }
};

/**
    Four float lanes in one SSE register. Comparisons give lane masks (every bit set
    where true, clear where false) for select, so per-lane choices need no branch.
*/
template <>
struct alignas(16) VSimd<float, 4> : SseFloatLanes<VSimd<float, 4>>
{
    [[gnu::always_inline]] VSimd() noexcept {}
    /** Every lane set to the same value. */
    [[gnu::always_inline]] VSimd(float value) noexcept
        : SseFloatLanes(_mm_set1_ps(value)) {} // NOLINT: a scalar broadcasts
    /** Lanes 0 to 3. */
    [[gnu::always_inline]] VSimd(float a, float b, float c, float d) noexcept : SseFloatLanes(_mm_setr_ps(a, b, c, d))
    {
    }
    [[gnu::always_inline]] explicit VSimd(__m128 value) noexcept : SseFloatLanes(value) {}

    /** Lanes of no particular value and no instruction, for storage that is written before it is read. */
    [[gnu::always_inline]] static VSimd unset() noexcept
    {
        // An empty statement that says it wrote the register: no instruction, and no
        // warning of a read before a write, which the compiler's own form gives.
        __m128 any;
        asm("" : "=x"(any));
        return VSimd(any);
    }
    /** Lane 0 set to value, the others zero. */
    [[gnu::always_inline]] static VSimd inFirstLane(float value) noexcept { return VSimd(_mm_set_ss(value)); }
    /** A lane mask: every bit set in the lanes given true, clear in the others. */
    [[gnu::always_inline]] static VSimd mask(bool a, bool b, bool c, bool d) noexcept
    {
        return VSimd(
            _mm_castsi128_ps(_mm_setr_epi32(-std::int32_t(a), -std::int32_t(b), -std::int32_t(c), -std::int32_t(d))));
    }
    /** The lanes whose bits are those of the integer lanes (no conversion: masks and bit tricks). */
    [[gnu::always_inline]] static VSimd fromBits(VSimd<std::int32_t, 4> bits) noexcept
    {
        return VSimd(_mm_castsi128_ps(bits.v));
    }

    /** Four floats from memory (no alignment needed). */
    [[gnu::always_inline]] static VSimd load(const float* source) noexcept { return VSimd(_mm_loadu_ps(source)); }
    /** The four lanes into memory (no alignment needed). */
    [[gnu::always_inline]] void store(float* target) const noexcept { _mm_storeu_ps(target, v); }
    /** Four floats from 16-byte aligned memory: the form an arithmetic instruction can read directly. */
    [[gnu::always_inline]] static VSimd loadAligned(const float* source) noexcept { return VSimd(_mm_load_ps(source)); }
    /** The four lanes into 16-byte aligned memory. */
    [[gnu::always_inline]] void storeAligned(float* target) const noexcept { _mm_store_ps(target, v); }
    /** One float into lane 0, the others zero; and lane 0 into one float. */
    [[gnu::always_inline]] static VSimd loadFirst(const float* source) noexcept { return VSimd(_mm_load_ss(source)); }
    [[gnu::always_inline]] void storeFirst(float* target) const noexcept { _mm_store_ss(target, v); }
    /** Two neighbouring floats into lanes 0 and 1, the others zero (no alignment needed). */
    [[gnu::always_inline]] static VSimd loadLowPair(const float* source) noexcept
    {
        return VSimd(_mm_castsi128_ps(_mm_loadu_si64(source)));
    }
    /** Lanes 0 and 1 into two neighbouring floats, and lanes 2 and 3 (no alignment needed). */
    [[gnu::always_inline]] void storeLowPair(float* target) const noexcept
    {
        _mm_storeu_si64(target, _mm_castps_si128(v));
    }
    [[gnu::always_inline]] void storeHighPair(float* target) const noexcept
    {
        _mm_storeh_pi(reinterpret_cast<__m64*>(target), v);
    }
    /** Lanes 0 and 1 from two neighbouring floats at low, lanes 2 and 3 from two at high. */
    [[gnu::always_inline]] static VSimd loadPairs(const float* low, const float* high) noexcept
    {
        return VSimd(_mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(low)), reinterpret_cast<const __m64*>(high)));
    }

    /** Lane i (0 to 3). */
    [[gnu::always_inline]] float operator[](std::size_t i) const noexcept
    {
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        return out[i & 3];
    }
    [[gnu::always_inline]] void set(std::size_t i, float value) noexcept
    {
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        out[i & 3] = value;
        v = _mm_load_ps(out);
    }

    [[gnu::always_inline]] friend VSimd operator/(VSimd a, VSimd b) noexcept { return VSimd(_mm_div_ps(a.v, b.v)); }

    /** True when every lane of mask is set. */
    [[gnu::always_inline]] friend bool allOf(VSimd mask) noexcept { return _mm_movemask_ps(mask.v) == 0xF; }
    /** True when some lane of mask is set. */
    [[gnu::always_inline]] friend bool anyOf(VSimd mask) noexcept { return _mm_movemask_ps(mask.v) != 0; }
    /** The lanes' sign bits as the bits 0 to 3 of an integer (a mask's set lanes, as bits). */
    [[gnu::always_inline]] friend int laneBits(VSimd mask) noexcept { return _mm_movemask_ps(mask.v); }

    /** (a0, b0, a1, b1) and (a2, b2, a3, b3): two rows of four turned into pairs. */
    [[gnu::always_inline]] friend VSimd interleaveLow(VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_unpacklo_ps(a.v, b.v));
    }
    [[gnu::always_inline]] friend VSimd interleaveHigh(VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_unpackhi_ps(a.v, b.v));
    }
    /** a and b as four pairs (a0, b0, ..., a3, b3) into eight floats at to. */
    [[gnu::always_inline]] friend void storeInterleaved(VSimd a, VSimd b, float* to) noexcept
    {
        interleaveLow(a, b).store(to);
        interleaveHigh(a, b).store(to + 4);
    }

    /** Lane 0 + lane 1 + lane 2 + lane 3, added as (0 + 2) + (1 + 3). */
    [[gnu::always_inline]] friend float sum(VSimd a) noexcept
    {
        const __m128 high = _mm_movehl_ps(a.v, a.v);
        const __m128 pairs = _mm_add_ps(a.v, high);
        return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
    }

    /**
     * Each lane truncated towards zero. A lane beyond the 32-bit range, or NaN, is no
     * undefined behaviour, but its answer is not to be relied on: the processor gives
     * INT32_MIN, while an optimising compiler folds a constant lane to another value.
     * Callers keep their lanes in range.
     */
    [[gnu::always_inline]] friend void truncateToInt(VSimd a, std::int32_t* out) noexcept
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(a.v));
    }
    /** Each lane truncated towards zero, as floats (integral values up to 2^31). */
    [[gnu::always_inline]] friend VSimd truncate(VSimd a) noexcept
    {
        return VSimd(_mm_cvtepi32_ps(_mm_cvttps_epi32(a.v)));
    }
    /** Each lane truncated towards zero, as integer lanes (the range caveat of truncateToInt above). */
    [[gnu::always_inline]] friend VSimd<std::int32_t, 4> truncateToInt(VSimd a) noexcept
    {
        return VSimd<std::int32_t, 4>(_mm_cvttps_epi32(a.v));
    }
    /** Each lane's bits as an integer lane (no conversion). */
    [[gnu::always_inline]] friend VSimd<std::int32_t, 4> bitsOf(VSimd a) noexcept
    {
        return VSimd<std::int32_t, 4>(_mm_castps_si128(a.v));
    }
};

/** Each integer lane converted to the nearest float (exact up to 2^24). */
[[gnu::always_inline]] inline VSimd<float, 4> toFloat(VSimd<std::int32_t, 4> x) noexcept
{
    return VSimd<float, 4>(_mm_cvtepi32_ps(x.v));
}

/**
    Two double lanes in one SSE register: the double-precision sections of the
    equalisers run both channels at once with it.
*/
template <>
struct alignas(16) VSimd<double, 2> : SseLanes<VSimd<double, 2>, SseDoubleOps>
{
    [[gnu::always_inline]] VSimd() noexcept {}
    [[gnu::always_inline]] VSimd(double value) noexcept : SseLanes(_mm_set1_pd(value)) {} // NOLINT: a scalar broadcasts
    [[gnu::always_inline]] VSimd(double left, double right) noexcept : SseLanes(_mm_setr_pd(left, right)) {}
    [[gnu::always_inline]] explicit VSimd(__m128d value) noexcept : SseLanes(value) {}

    [[gnu::always_inline]] double operator[](std::size_t i) const noexcept
    {
        alignas(16) double out[2];
        _mm_store_pd(out, v);
        return out[i & 1];
    }
    [[gnu::always_inline]] void set(std::size_t i, double value) noexcept
    {
        alignas(16) double out[2];
        _mm_store_pd(out, v);
        out[i & 1] = value;
        v = _mm_load_pd(out);
    }

    /** Two doubles from memory (no alignment needed), and the two lanes into memory. */
    [[gnu::always_inline]] static VSimd load(const double* source) noexcept { return VSimd(_mm_loadu_pd(source)); }
    [[gnu::always_inline]] void store(double* target) const noexcept { _mm_storeu_pd(target, v); }
    /** Both lanes set to *source, in one load. */
    [[gnu::always_inline]] static VSimd loadBroadcast(const double* source) noexcept
    {
        return VSimd(_mm_loaddup_pd(source));
    }

    [[gnu::always_inline]] friend VSimd operator/(VSimd a, VSimd b) noexcept { return VSimd(_mm_div_pd(a.v, b.v)); }
    /** (a0 - b0, a1 + b1): the two halves of a complex product in one instruction. */
    [[gnu::always_inline]] friend VSimd subtractThenAdd(VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_addsub_pd(a.v, b.v));
    }
    /** Each lane rounded down to an integral value, as std::floor. */
    [[gnu::always_inline]] friend VSimd floor(VSimd a) noexcept { return VSimd(_mm_floor_pd(a.v)); }
    /** The two lanes exchanged. */
    [[gnu::always_inline]] friend VSimd swapped(VSimd a) noexcept { return VSimd(_mm_shuffle_pd(a.v, a.v, 1)); }

    /** Per lane masks (every bit set where true; false where a lane is NaN). */
    [[gnu::always_inline]] friend VSimd greaterOrEqual(VSimd a, VSimd b) noexcept
    {
        return VSimd(_mm_cmpge_pd(a.v, b.v));
    }
    [[gnu::always_inline]] friend VSimd lessOrEqual(VSimd a, VSimd b) noexcept { return VSimd(_mm_cmple_pd(a.v, b.v)); }
    [[gnu::always_inline]] friend VSimd operator&(VSimd a, VSimd b) noexcept { return VSimd(_mm_and_pd(a.v, b.v)); }
    /** Per lane: a where the mask lane is set, else 0. */
    [[gnu::always_inline]] friend VSimd onlyWhere(VSimd mask, VSimd a) noexcept
    {
        return VSimd(_mm_and_pd(mask.v, a.v));
    }
};

/** The pair twice over: (left, right, left, right), a stereo frame into four lanes. */
[[gnu::always_inline]] inline VSimd<float, 4> repeated(VSimd<float, 2> x) noexcept
{
    return VSimd<float, 4>(_mm_movelh_ps(x.v, x.v));
}

/** Each lane of the pair twice: (left, left, right, right). */
[[gnu::always_inline]] inline VSimd<float, 4> doubled(VSimd<float, 2> x) noexcept
{
    return VSimd<float, 4>(_mm_unpacklo_ps(x.v, x.v));
}

/** Lanes 0 + 2 and 1 + 3 as a pair (the upper lanes zero): four lanes folded into stereo. */
[[gnu::always_inline]] inline VSimd<float, 2> halvesAdded(VSimd<float, 4> x) noexcept
{
    const __m128 folded = _mm_add_ps(x.v, _mm_movehl_ps(x.v, x.v));
    return VSimd<float, 2>(_mm_movelh_ps(folded, _mm_setzero_ps()));
}

/** Lanes 0 + 1 and 2 + 3 as a pair (the upper lanes zero): neighbouring lanes summed into stereo. */
[[gnu::always_inline]] inline VSimd<float, 2> neighboursAdded(VSimd<float, 4> x) noexcept
{
    const __m128 evens = _mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(2, 2, 2, 0));
    const __m128 odds = _mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(3, 3, 3, 1));
    return VSimd<float, 2>(_mm_movelh_ps(_mm_add_ps(evens, odds), _mm_setzero_ps()));
}

/** The sum of the four lanes in every lane, added as (0 + 2) + (1 + 3), as sum adds them. */
[[gnu::always_inline]] inline VSimd<float, 4> summedAcross(VSimd<float, 4> x) noexcept
{
    const __m128 halves = _mm_add_ps(x.v, _mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(1, 0, 3, 2)));
    return VSimd<float, 4>(_mm_add_ps(halves, _mm_shuffle_ps(halves, halves, _MM_SHUFFLE(2, 3, 0, 1))));
}

/** Both lanes widened to double, exactly. */
[[gnu::always_inline]] inline VSimd<double, 2> widen(VSimd<float, 2> x) noexcept
{
    return VSimd<double, 2>(_mm_cvtps_pd(x.v));
}

/** Both lanes rounded to float as a cast would round them; the upper lanes are zero. */
[[gnu::always_inline]] inline VSimd<float, 2> narrow(VSimd<double, 2> x) noexcept
{
    return VSimd<float, 2>(_mm_cvtpd_ps(x.v));
}
