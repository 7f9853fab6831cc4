#pragma once

#include "dspblocks/shaping/WaveShapes.h"
#include "engine/modules/base/ModuleKit.h"
#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"
#include "modules/filters/polezero/PoleZeroVoice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace Znt {

// "@2PLP", "2-Poles LP": a resonant two-pole low-pass, the pole pair at the Cutoff
// angle and a radius that rises towards the unit circle as parameter 6 goes up
// (r = (2 − w)·w), with input gain 1 − r². Every output sample goes through the
// cubic soft clip, which warms loud peaks and keeps the undamped recursion bounded.
class TwoPolesLowpassEffect : public ModuleKit<TwoPolesLowpassEffect, PoleZeroFilter, "@2PLP">
{
public:
    // One sample of the recursion 2r cos θ · y1 − r² · y2 + (1 − r²) · x, clipped;
    // the first delay holds the last output before its clip, the second the output
    // before that (clipped).
    struct Section
    {
        /** V is float, or the lanes of both channels. */
        template <class V>
        static V process(V x, V& d1, V& d2, const PolePair& p) noexcept
        {
            const V last = d1;
            // The newest delay last, so that the recursion waits for it in one step; its
            // clip is multiplied by 2r cos θ term by term, so no product follows the clip.
            const V w = plusScaledClip(x - (x + d2) * V(p.coeff2), last, p.coeff1);
            d2 = clip(last);
            d1 = w;
            return clip(w);
        }

        /**
         * base + c·clip(x), with c taken into the cubic's terms and base into its first:
         * (base + c·x) − (c·4/27·x)·x² within ±1.5, so the cube comes last.
         */
        template <class V>
        static V plusScaledClip(V base, V x, float c) noexcept
        {
            const float c3 = c * 0.14814815f;
            const V cubic = (base + V(c) * x) - (V(c3) * x) * (x * x);
            if constexpr (std::is_arithmetic_v<V>)
            {
                return std::abs(x) <= 1.5f ? cubic : base + c * std::copysign(clippedEdge, x);
            }
            else
            {
                using std::abs;
                // c·(±clip(1.5)): the edge value with x's sign.
                const V edge = V(c * clippedEdge) ^ signBits(x);
                // One select by sign, so the choice adds a single step after the cube.
                return selectBySign(lessOrEqual(abs(x), V(1.5f)), cubic, base + edge);
            }
        }

        /** The cubic soft clip x − (4/27)·x³, held at ±1 beyond ±1.5, without a branch. */
        template <class V>
        static V clip(V x) noexcept
        {
            using std::max;
            using std::min;
            const V c = min(max(x, V(-1.5f)), V(1.5f));
            return c - (V(0.14814815f) * c) * (c * c);
        }

        /** clip(1.5), which every input beyond 1.5 gives. */
        static constexpr float clippedEdge = 1.5f - (0.14814815f * 1.5f) * (1.5f * 1.5f);

        /**
         * The block as process() runs it sample by sample, to the bit, each output mixed
         * with its dry input by wet (dry + (y − dry)·wet); d1 and d2 as process() keeps
         * them. Each new delay's square, sign and range serve both its own clip and the
         * next sample's recursion. While both channels stay within ±1.5 the cubics need
         * no blend and a branch the signal decides stands for it, which takes the choice
         * off the recursion; a block that keeps crossing the edge runs the blends instead.
         */
        static void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
                        StereoLanes& d1, StereoLanes& d2, const PolePair& p, float wet) noexcept;
    };
    using Voice = PoleZeroVoice<Section>;

    TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name);

    /** The recursion's response at the module's stored values, for signals below the clip. */
    void computeImpulseResponse(std::vector<float>& buffer) override { sectionResponse<Section>(buffer); }
    /** (2 − w)·w: 0 at 0, 0.75 at 0.5, 1 at 1. */
    float radiusFor(float value) const noexcept override { return (2.0f - value) * value; }
};

} // namespace Znt
