#include "modules/filters/TwoPolesLowpassEffect.h"

#include "dspblocks/simd/LaneMoves.h"

namespace Znt {

namespace {

// A block that crosses the clip's edge this often runs the rest of its frames with the
// blends: each crossing costs the branch a misprediction.
constexpr int twoPoleCrossingsBeforeBlending = 8;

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
    c.sign = signBits(w);
    c.inRange = lessOrEqual(abs(w), StereoLanes(1.5f));
    // Within ±1.5 clip() holds x at w itself, so its cubic is this one.
    c.clipped = w - (StereoLanes(0.14814815f) * w) * c.square;
    return c;
}

/** c·clip(1.5) with the sign bits of a delay. */
StereoLanes twoPoleSignedEdge(float c, StereoLanes sign) noexcept
{
    return StereoLanes(c * TwoPolesLowpassEffect::Section::clippedEdge) ^ sign;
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
    if (Branches && __builtin_expect(allOf(last.inRange), 1))
    {
        w = cubic;
    }
    else
    {
        if constexpr (Branches)
            ++crossings;
        w = selectBySign(last.inRange, cubic, base + twoPoleSignedEdge(c, last.sign));
        clipOfLast = selectBySign(last.inRange, clipOfLast, twoPoleSignedEdge(1.0f, last.sign));
    }
    older = clipOfLast;
    last = twoPoleDelayOf(w);
    // The new delay's clip, from the square and range the next sample uses too.
    if (Branches && __builtin_expect(allOf(last.inRange), 1))
        return last.clipped;
    return selectBySign(last.inRange, last.clipped, twoPoleSignedEdge(1.0f, last.sign));
}

// A block's recursion as Section::run keeps it in registers: the pole pair, the mix, the
// channels' offsets, the two delays and the count of crossings so far.
struct TwoPoleBlock
{
    PolePair p;
    StereoLanes wet, offsets;
    TwoPoleDelay last;
    StereoLanes older;
    int crossings = 0;

    /** One frame: the step on the input plus its offset, mixed with the dry input by wet. */
    template <bool Branches>
    __attribute__((always_inline)) StereoLanes frame(StereoLanes dry) noexcept
    {
        const StereoLanes y = twoPoleStep<Branches>(dry + offsets, older, last, p, crossings);
        return dry + (y - dry) * wet;
    }
};

} // namespace

TwoPolesLowpassEffect::TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

void TwoPolesLowpassEffect::Section::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                         int frames, StereoLanes& d1, StereoLanes& d2, const PolePair& pair,
                                         float mix) noexcept
{
    // Opposite offsets on the two channels keep the delays out of denormals in silence.
    TwoPoleBlock block{pair, StereoLanes(mix), StereoLanes(1e-24f, -1e-24f), twoPoleDelayOf(d1), d2};
    // Four frames of both channels read, then four written: the inputs may be the outputs.
    const auto quads = [&](int& i, auto branches) noexcept {
        constexpr bool Branches = decltype(branches)::value;
        using Quad = VSimd<float, 4>;
        const Quad zero;
        for (; i + 4 <= frames && (!Branches || block.crossings < twoPoleCrossingsBeforeBlending); i += 4)
        {
            const Quad left = Quad::load(inLeft + i);
            const Quad right = Quad::load(inRight + i);
            // Frames 0 and 1, then 2 and 3, as (left, right) pairs whose unused lanes are zero.
            const Quad low = interleaveLow(left, right);
            const Quad high = interleaveHigh(left, right);
            const StereoLanes y0 = block.frame<Branches>(asPair(lowHalves(low, zero)));
            const StereoLanes y1 = block.frame<Branches>(asPair(highHalves(low, zero)));
            const StereoLanes y2 = block.frame<Branches>(asPair(lowHalves(high, zero)));
            const StereoLanes y3 = block.frame<Branches>(asPair(highHalves(high, zero)));
            const Quad first = lowHalves(asFourLanes(y0), asFourLanes(y1));
            const Quad second = lowHalves(asFourLanes(y2), asFourLanes(y3));
            evenLanes(first, second).store(outLeft + i);
            oddLanes(first, second).store(outRight + i);
        }
    };
    int i = 0;
    quads(i, std::true_type{});
    quads(i, std::false_type{});
    for (; i < frames; ++i)
        block.frame<false>(StereoLanes(inLeft[i], inRight[i])).store(outLeft[i], outRight[i]);
    d1 = block.last.w;
    d2 = block.older;
}

template class PoleZeroVoice<TwoPolesLowpassEffect::Section>;

} // namespace Znt
