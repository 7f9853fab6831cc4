#pragma once

#include "dspblocks/simd/LaneMoves.h"
#include "modules/oscillators/vireo/VireoGenerator.h"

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
        : phases(first.squarePhase, first.sawPhase, second.squarePhase, second.sawPhase),
          feedbacks(first.squareFeedback, first.sawFeedback, second.squareFeedback, second.sawFeedback),
          sinePhases(first.sinePhase, first.sinePhase, second.sinePhase, second.sinePhase),
          triangles(triangle1, triangle1, triangle2, triangle2)
    {
        setIncrements(first, second);
    }

    /** The generators' increments (after their setFrequency). */
    void setIncrements(const VireoGenerator& first, const VireoGenerator& second) noexcept
    {
        increments = Quad(first.squareIncrement, first.sawIncrement, second.squareIncrement, second.sawIncrement);
        sineIncrements = Quad(first.sineIncrement, first.sineIncrement, second.sineIncrement, second.sineIncrement);
    }

    /** The levels of both oscillators (the saw signed, the triangle doubled). */
    void setLevels(const VireoGenerator::Levels& first, const VireoGenerator::Levels& second) noexcept
    {
        waveLevels = Quad(first.square, first.saw, second.square, second.saw);
        triangleLevels = Quad(first.triangle, 0.0f, second.triangle, 0.0f);
        sineLevels = Quad(first.sine, 0.0f, second.sine, 0.0f);
    }

    /** Back into the generators and the integrators' states. */
    void store(VireoGenerator& first, VireoGenerator& second, float& triangle1, float& triangle2) const noexcept
    {
        alignas(16) std::array<float, 4> p, f, s, t;
        phases.storeAligned(p.data());
        feedbacks.storeAligned(f.data());
        sinePhases.storeAligned(s.data());
        triangles.storeAligned(t.data());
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
        const Quad am(a, a, 0.0f, 0.0f);
        const Quad bm(b, b, 0.0f, 0.0f);
        const Quad cv(c);
        const Quad leak(1.0f - c);
        sinePhases = wrap((sinePhases + bm) + sineIncrements);
        const Quad y1 = sine<FifthOrder>(wrap(am + sinePhases));
        phases = wrap((phases + bm) + increments);
        const Quad y = sine<FifthOrder>(wrap((am + feedbacks) + phases));
        // Square: (1 − c)·fb − c·y·y; saw: c·y + (1 − c)·fb.
        const Quad cy = cv * y;
        const Quad kept = leak * feedbacks;
        feedbacks = mergeLanes<true, false, true, false>(cy + kept, kept - cy * y);
        // The square's leaky integral (lanes 0 and 2 count; 1 and 3 follow the square too).
        const Quad squares = pick<0, 0, 2, 2>(y);
        triangles = (Quad(1.0f) - increments) * triangles + increments * squares;
        // ((triangle + saw) + square) + sine, in lanes 0 and 2.
        const Quad waves = waveLevels * y;
        const Quad sawsDown = pick<1, 1, 3, 3>(waves);
        const Quad mixed = ((triangleLevels * triangles + sawsDown) + waves) + sineLevels * y1;
        alignas(16) std::array<float, 4> m, s;
        mixed.storeAligned(m.data());
        y1.storeAligned(s.data());
        return {m[0], m[2], s[0], s[2]};
    }

private:
    using Quad = VSimd<float, 4>;

    /** VireoGenerator::wrap lane by lane: one step of 2 each way at once, the scalar form for anything further. */
    __attribute__((always_inline)) static Quad wrap(Quad x) noexcept
    {
        const Quad one(1.0f);
        const Quad minusOne(-1.0f);
        const Quad two(2.0f);
        Quad w = selectBySign(greaterThan(x, one), x - two, x);
        w = selectBySign(lessThan(w, minusOne), w + two, w);
        // Far off (or not finite) before, or still outside [−1, 1] after: rare.
        const Quad far = notLessThan(abs(x), Quad(1.0e6f));
        const Quad outside = greaterThan(w, one) | lessThan(w, minusOne);
        if (__builtin_expect(anyOf(far | outside), 0))
        {
            alignas(16) std::array<float, 4> lanes;
            x.storeAligned(lanes.data());
            for (float& lane : lanes)
                lane = VireoGenerator::wrap(lane);
            return Quad::loadAligned(lanes.data());
        }
        return w;
    }

    template <bool FifthOrder>
    __attribute__((always_inline)) static Quad sine(Quad x) noexcept
    {
        const Quad x2 = x * x;
        const Quad scale(VireoGenerator::sineScale);
        if constexpr (FifthOrder)
        {
            const Quad cubic = (Quad(1.5f) * x) * x2;
            const Quad quintic = ((Quad(0.5f) * x) * x2) * x2;
            return scale * ((x - cubic) + quintic);
        }
        else
        {
            return scale * (x - x * x2);
        }
    }

    Quad phases;
    Quad feedbacks;
    Quad sinePhases;
    Quad triangles;
    Quad increments;
    Quad sineIncrements;
    Quad waveLevels;
    Quad triangleLevels;
    Quad sineLevels;
};

} // namespace Znt::Osc
