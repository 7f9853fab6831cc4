#include "modules/filters/TwoPolesLowpassEffect.h"

#include <smmintrin.h>

namespace Znt {

namespace {

// A block that crosses the clip's edge this often runs the rest of its frames with the
// blends: each crossing costs the branch a misprediction.
constexpr int twoPoleCrossingsBeforeBlending = 8;

bool bothLanesWithinEdge(StereoLanes mask) noexcept
{
    return (_mm_movemask_ps(mask.v) & 3) == 3;
}

// Lane by lane a where the mask is set, else b.
StereoLanes laneBlend(StereoLanes mask, StereoLanes a, StereoLanes b) noexcept
{
    return StereoLanes(_mm_blendv_ps(b.v, a.v, mask.v));
}

// A delay with its square, its sign bits, its range mask (within ±1.5) and its cubic
// (its clip where it is within range).
struct TwoPoleDelay
{
    StereoLanes w, square, sign, inRange, clipped;
};

__attribute__((always_inline)) inline TwoPoleDelay twoPoleDelayOf(StereoLanes w) noexcept
{
    TwoPoleDelay c;
    c.w = w;
    c.square = w * w;
    c.sign = StereoLanes(_mm_and_ps(w.v, _mm_set1_ps(-0.0f)));
    c.inRange = lessOrEqual(abs(w), StereoLanes(1.5f));
    // Within ±1.5 clip() holds x at w itself, so its cubic is this one.
    c.clipped = w - (StereoLanes(0.14814815f) * w) * c.square;
    return c;
}

/** c·clip(1.5) with the sign bits of a delay. */
StereoLanes twoPoleSignedEdge(float c, StereoLanes sign) noexcept
{
    return StereoLanes(_mm_xor_ps(StereoLanes(c * TwoPolesLowpassEffect::Section::clippedEdge).v, sign.v));
}

/**
 * One sample of Section::process on x: plusScaledClip (x − (x + d2)·r², d1, 2r cos θ),
 * then d2 = clip(d1), d1 = the new delay; answers the new delay's clip.
 */
template <bool Branches>
__attribute__((always_inline)) inline StereoLanes twoPoleStep(StereoLanes x, StereoLanes& older, TwoPoleDelay& last,
                                                              const PolePair& p, int& crossings) noexcept
{
    const float c = p.coeff1;
    const StereoLanes base = x - (x + older) * StereoLanes(p.coeff2);
    const StereoLanes cubic = (base + StereoLanes(c) * last.w) - (StereoLanes(c * 0.14814815f) * last.w) * last.square;
    StereoLanes w;
    StereoLanes clipOfLast = last.clipped;
    if (Branches && __builtin_expect(bothLanesWithinEdge(last.inRange), 1))
    {
        w = cubic;
    }
    else
    {
        if constexpr (Branches)
            ++crossings;
        w = laneBlend(last.inRange, cubic, base + twoPoleSignedEdge(c, last.sign));
        clipOfLast = laneBlend(last.inRange, clipOfLast, twoPoleSignedEdge(1.0f, last.sign));
    }
    older = clipOfLast;
    last = twoPoleDelayOf(w);
    // The new delay's clip, from the square and range the next sample uses too.
    if (Branches && __builtin_expect(bothLanesWithinEdge(last.inRange), 1))
        return last.clipped;
    return laneBlend(last.inRange, last.clipped, twoPoleSignedEdge(1.0f, last.sign));
}

} // namespace

TwoPolesLowpassEffect::TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

void TwoPolesLowpassEffect::Section::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                         int frames, StereoLanes& d1, StereoLanes& d2, const PolePair& pair,
                                         float mix) noexcept
{
    const PolePair p = pair;
    const StereoLanes wet(mix);
    // Opposite offsets on the two channels keep the delays out of denormals in silence.
    const StereoLanes offsets(1e-24f, -1e-24f);
    TwoPoleDelay last = twoPoleDelayOf(d1);
    StereoLanes older = d2;
    int crossings = 0;
    const auto frame = [&](StereoLanes dry, auto branches) noexcept {
        const StereoLanes y = twoPoleStep<decltype(branches)::value>(dry + offsets, older, last, p, crossings);
        return dry + (y - dry) * wet;
    };
    // Four frames of both channels read, then four written: the inputs may be the outputs.
    const auto quads = [&](int& i, auto branches) noexcept {
        const __m128 zero = _mm_setzero_ps();
        for (; i + 4 <= frames && (!decltype(branches)::value || crossings < twoPoleCrossingsBeforeBlending); i += 4)
        {
            const __m128 left = _mm_loadu_ps(inLeft + i);
            const __m128 right = _mm_loadu_ps(inRight + i);
            const __m128 low = _mm_unpacklo_ps(left, right);
            const __m128 high = _mm_unpackhi_ps(left, right);
            const StereoLanes y0 = frame(StereoLanes(_mm_movelh_ps(low, zero)), branches);
            const StereoLanes y1 = frame(StereoLanes(_mm_movehl_ps(zero, low)), branches);
            const StereoLanes y2 = frame(StereoLanes(_mm_movelh_ps(high, zero)), branches);
            const StereoLanes y3 = frame(StereoLanes(_mm_movehl_ps(zero, high)), branches);
            const __m128 first = _mm_movelh_ps(y0.v, y1.v);
            const __m128 second = _mm_movelh_ps(y2.v, y3.v);
            _mm_storeu_ps(outLeft + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(outRight + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    };
    int i = 0;
    quads(i, std::true_type{});
    quads(i, std::false_type{});
    for (; i < frames; ++i)
        frame(StereoLanes(inLeft[i], inRight[i]), std::false_type{}).store(outLeft[i], outRight[i]);
    d1 = last.w;
    d2 = older;
}

template class PoleZeroVoice<TwoPolesLowpassEffect::Section>;

} // namespace Znt
