#pragma once

#include "modules/oscillators/vireo/VireoGenerator.h"

#include <smmintrin.h>

#include <array>

namespace Znt::Osc {

// The voice's two VireoGenerators stepped together, the same arithmetic as their
// step() lane by lane: the square and saw generators of both in one register
// (square 1, saw 1, square 2, saw 2), the two sines in another (each twice), so that
// six phase-feedback generators take one pass of four-lane operations. Loaded from
// the generators for a block and stored back after it. Audio thread.
class VireoGeneratorPair
{
public:
    /** The mixed outputs and the plain sines of one step. */
    struct Output
    {
        float mixed1;
        float mixed2;
        float sine1;
        float sine2;
    };

    VireoGeneratorPair(const VireoGenerator& first, const VireoGenerator& second, float triangle1,
                       float triangle2) noexcept
    {
        phases = _mm_setr_ps(first.squarePhase, first.sawPhase, second.squarePhase, second.sawPhase);
        feedbacks = _mm_setr_ps(first.squareFeedback, first.sawFeedback, second.squareFeedback, second.sawFeedback);
        sinePhases = _mm_setr_ps(first.sinePhase, first.sinePhase, second.sinePhase, second.sinePhase);
        triangles = _mm_setr_ps(triangle1, triangle1, triangle2, triangle2);
        setIncrements(first, second);
    }

    /** The generators' increments (after their setFrequency). */
    void setIncrements(const VireoGenerator& first, const VireoGenerator& second) noexcept
    {
        increments =
            _mm_setr_ps(first.squareIncrement, first.sawIncrement, second.squareIncrement, second.sawIncrement);
        sineIncrements =
            _mm_setr_ps(first.sineIncrement, first.sineIncrement, second.sineIncrement, second.sineIncrement);
    }

    /** The levels of both oscillators (the saw signed, the triangle doubled). */
    void setLevels(const VireoGenerator::Levels& first, const VireoGenerator::Levels& second) noexcept
    {
        waveLevels = _mm_setr_ps(first.square, first.saw, second.square, second.saw);
        triangleLevels = _mm_setr_ps(first.triangle, 0.0f, second.triangle, 0.0f);
        sineLevels = _mm_setr_ps(first.sine, 0.0f, second.sine, 0.0f);
    }

    /** Back into the generators and the integrators' states. */
    void store(VireoGenerator& first, VireoGenerator& second, float& triangle1, float& triangle2) const noexcept
    {
        alignas(16) std::array<float, 4> p, f, s, t;
        _mm_store_ps(p.data(), phases);
        _mm_store_ps(f.data(), feedbacks);
        _mm_store_ps(s.data(), sinePhases);
        _mm_store_ps(t.data(), triangles);
        first.squarePhase = p[0];
        first.sawPhase = p[1];
        second.squarePhase = p[2];
        second.sawPhase = p[3];
        first.squareFeedback = f[0];
        first.sawFeedback = f[1];
        second.squareFeedback = f[2];
        second.sawFeedback = f[3];
        first.sinePhase = s[0];
        second.sinePhase = s[2];
        triangle1 = t[0];
        triangle2 = t[2];
    }

    /**
     * One step of both: oscillator 1 with phase modulation a and frequency modulation b,
     * oscillator 2 with none; c the feedback coefficient.
     */
    template <bool FifthOrder>
    __attribute__((always_inline)) Output step(float a, float b, float c) noexcept
    {
        const __m128 am = _mm_setr_ps(a, a, 0.0f, 0.0f);
        const __m128 bm = _mm_setr_ps(b, b, 0.0f, 0.0f);
        const __m128 cv = _mm_set1_ps(c);
        const __m128 leak = _mm_set1_ps(1.0f - c);
        sinePhases = wrap(_mm_add_ps(_mm_add_ps(sinePhases, bm), sineIncrements));
        const __m128 y1 = sine<FifthOrder>(wrap(_mm_add_ps(am, sinePhases)));
        phases = wrap(_mm_add_ps(_mm_add_ps(phases, bm), increments));
        const __m128 y = sine<FifthOrder>(wrap(_mm_add_ps(_mm_add_ps(am, feedbacks), phases)));
        // Square: (1 − c)·fb − c·y·y; saw: c·y + (1 − c)·fb.
        const __m128 cy = _mm_mul_ps(cv, y);
        const __m128 kept = _mm_mul_ps(leak, feedbacks);
        feedbacks = _mm_blend_ps(_mm_add_ps(cy, kept), _mm_sub_ps(kept, _mm_mul_ps(cy, y)), 0b0101);
        // The square's leaky integral (lanes 0 and 2 count; 1 and 3 follow the square too).
        const __m128 squares = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 2, 0, 0));
        triangles = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), increments), triangles),
                               _mm_mul_ps(increments, squares));
        // ((triangle + saw) + square) + sine, in lanes 0 and 2.
        const __m128 waves = _mm_mul_ps(waveLevels, y);
        const __m128 sawsDown = _mm_shuffle_ps(waves, waves, _MM_SHUFFLE(3, 3, 1, 1));
        const __m128 mixed = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(triangleLevels, triangles), sawsDown), waves),
                                        _mm_mul_ps(sineLevels, y1));
        alignas(16) std::array<float, 4> m, s;
        _mm_store_ps(m.data(), mixed);
        _mm_store_ps(s.data(), y1);
        return {m[0], m[2], s[0], s[2]};
    }

private:
    /** VireoGenerator::wrap lane by lane: one step of 2 each way at once, the scalar form for anything further. */
    __attribute__((always_inline)) static __m128 wrap(__m128 x) noexcept
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 minusOne = _mm_set1_ps(-1.0f);
        const __m128 two = _mm_set1_ps(2.0f);
        __m128 w = _mm_blendv_ps(x, _mm_sub_ps(x, two), _mm_cmpgt_ps(x, one));
        w = _mm_blendv_ps(w, _mm_add_ps(w, two), _mm_cmplt_ps(w, minusOne));
        // Far off (or not finite) before, or still outside [−1, 1] after: rare.
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
        const __m128 far = _mm_cmpnlt_ps(magnitude, _mm_set1_ps(1.0e6f));
        const __m128 outside = _mm_or_ps(_mm_cmpgt_ps(w, one), _mm_cmplt_ps(w, minusOne));
        if (__builtin_expect(_mm_movemask_ps(_mm_or_ps(far, outside)) != 0, 0))
        {
            alignas(16) std::array<float, 4> lanes;
            _mm_store_ps(lanes.data(), x);
            for (float& lane : lanes)
                lane = VireoGenerator::wrap(lane);
            return _mm_load_ps(lanes.data());
        }
        return w;
    }

    template <bool FifthOrder>
    __attribute__((always_inline)) static __m128 sine(__m128 x) noexcept
    {
        const __m128 x2 = _mm_mul_ps(x, x);
        const __m128 scale = _mm_set1_ps(VireoGenerator::sineScale);
        if constexpr (FifthOrder)
        {
            const __m128 cubic = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.5f), x), x2);
            const __m128 quintic = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), x), x2), x2);
            return _mm_mul_ps(scale, _mm_add_ps(_mm_sub_ps(x, cubic), quintic));
        }
        else
        {
            return _mm_mul_ps(scale, _mm_sub_ps(x, _mm_mul_ps(x, x2)));
        }
    }

    __m128 phases;
    __m128 feedbacks;
    __m128 sinePhases;
    __m128 triangles;
    __m128 increments;
    __m128 sineIncrements;
    __m128 waveLevels = _mm_setzero_ps();
    __m128 triangleLevels = _mm_setzero_ps();
    __m128 sineLevels = _mm_setzero_ps();
};

} // namespace Znt::Osc
