/*
 * Runs a saturating ladder filter and a biased shaper on two channels at once, one per lane. load
 * has to come first, since no register has an initial value; store hands back what process
 * changed, while coefficients travel inwards only. In process the bias glides first, then the
 * ladder's mix passes the DC blocker and splits into a clean path and a low-passed, shaped and
 * high-passed one, which meet before the output gain. The level measured at the ladder's saturator
 * reaches the feedback one sample later.
 */
#pragma once

#include <bit>

#include <emmintrin.h>

#include "dsplib/effects/shared/AnalogLadderFilter.h"

namespace Fenn::Q7M {

/**
    Two AnalogLadderFilters (a voice's channels) as the two low lanes of SSE registers,
    for their process: each lane does the scalar filter's arithmetic in its order, so
    the results are the same to the bit, at about half the instructions.

    load copies both filters' states and coefficients in; store copies the states (and
    the bias glide) back. The filters own everything between the two: store before
    changing a filter and load again after. A local of the render loop, not a member,
    so its registers need no aligned storage.
*/
struct AnalogLadderFilterPair
{
    __m128 s1, s2, level, previousInput, stage0, stage1, stage2, stage3;
    // process rewrites these five before anything reads them, so they carry nothing between
    // samples; they are copied so that the filters' own fields are current after store.
    __m128 stage2Copy, stage3Copy, shaped, shaperInput, output;
    __m128 dcX, dcY, lowX, lowY, highX, highY;
    __m128 feedback, halfOneMinusC2, inputGain, denormalOffset, twoC, minusC2, levelFloor, a;
    __m128 mix0, mix1, mix2, mix3, mix4;
    __m128 dcB0, dcB1, dcPole, lowB0, lowB1, lowPole, highB0, highB1, highPole;
    __m128 shaperGain, rectifierGain, cleanGain, outputGainDirect;
    // glideActive is a bit mask per lane, all ones while that channel's bias still moves and zero
    // otherwise.
    __m128 biasA, biasB, biasTargetA, biasTargetB, glideActive;

    void load(const AnalogLadderFilter& l, const AnalogLadderFilter& r) noexcept
    {
        // The upper two lanes start at zero and are never stored.
        const auto pair = [](float x, float y) noexcept { return _mm_setr_ps(x, y, 0.0f, 0.0f); };
        eachState(l, r, *this, [&](float x, float y, __m128& v) noexcept { v = pair(x, y); });
        feedback = pair(l.feedback, r.feedback);
        halfOneMinusC2 = pair(l.halfOneMinusC2, r.halfOneMinusC2);
        inputGain = pair(l.inputGain, r.inputGain);
        denormalOffset = pair(l.denormalOffset, r.denormalOffset);
        twoC = pair(l.twoC, r.twoC);
        minusC2 = pair(l.minusC2, r.minusC2);
        levelFloor = pair(l.levelFloor, r.levelFloor);
        a = pair(l.a, r.a);
        mix0 = pair(l.mixGain[0], r.mixGain[0]);
        mix1 = pair(l.mixGain[1], r.mixGain[1]);
        mix2 = pair(l.mixGain[2], r.mixGain[2]);
        mix3 = pair(l.mixGain[3], r.mixGain[3]);
        mix4 = pair(l.mixGain[4], r.mixGain[4]);
        dcB0 = pair(l.dcBlocker.b0, r.dcBlocker.b0);
        dcB1 = pair(l.dcBlocker.b1, r.dcBlocker.b1);
        dcPole = pair(l.dcBlocker.pole, r.dcBlocker.pole);
        lowB0 = pair(l.lowpass.b0, r.lowpass.b0);
        lowB1 = pair(l.lowpass.b1, r.lowpass.b1);
        lowPole = pair(l.lowpass.pole, r.lowpass.pole);
        highB0 = pair(l.highpass.b0, r.highpass.b0);
        highB1 = pair(l.highpass.b1, r.highpass.b1);
        highPole = pair(l.highpass.pole, r.highpass.pole);
        shaperGain = pair(l.shaperGain, r.shaperGain);
        rectifierGain = pair(l.rectifierGain, r.rectifierGain);
        cleanGain = pair(l.cleanGain, r.cleanGain);
        outputGainDirect = pair(l.outputGainDirect, r.outputGainDirect);
        biasTargetA = pair(l.biasTargetA, r.biasTargetA);
        biasTargetB = pair(l.biasTargetB, r.biasTargetB);
        // The integer -1 has all bits set. As a float it is a NaN, so it serves only as a mask;
        // 1.0f would not do, as its clear sign bit would make movemask read the lane as off.
        const float on = std::bit_cast<float>(-1);
        glideActive = pair(l.biasGlideActive ? on : 0.0f, r.biasGlideActive ? on : 0.0f);
    }

    void store(AnalogLadderFilter& l, AnalogLadderFilter& r) const noexcept
    {
        // _mm_cvtss_f32 reads lane 0 only, so the shuffle first brings lane 1 down to it.
        eachState(l, r, *this, [](float& x, float& y, __m128 v) noexcept {
            x = _mm_cvtss_f32(v);
            y = _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        });
        // One sign bit per lane: a result of 2 means the left glide has ended and the right one
        // still runs.
        const int active = _mm_movemask_ps(glideActive);
        l.biasGlideActive = (active & 1) != 0;
        r.biasGlideActive = (active & 2) != 0;
    }

    /** Both filters' process for one sample each, in lanes 0 and 1. */
    __m128 process(__m128 x) noexcept
    {
        glideBias();
        const __m128 mix = runLadder(x);
        const __m128 t = mul(set(0.2f), onePole(mix, dcX, dcY, dcB0, dcB1, dcPole));
        shaped = t;
        const __m128 l = onePole(t, lowX, lowY, lowB0, lowB1, lowPole);
        // Kept without biasA, which is added only in the shaper's argument on the next line.
        shaperInput = add(mul(shaperGain, l), biasB);
        const __m128 r = add(abs(mul(l, rectifierGain)), shape(add(shaperInput, biasA)));
        // The clean path takes t from before the low-pass, so only the rectified and shaped sum
        // goes through both filters.
        const __m128 y = add(mul(t, cleanGain), onePole(r, highX, highY, highB0, highB1, highPole));
        output = mul(mul(y, outputGainDirect), set(5.4f));
        return output;
    }

private:
    // The states load and store both copy, one list so that the two cannot drift apart.
    template <class Filter, class Self, class F>
    static void eachState(Filter& l, Filter& r, Self& p, F&& f) noexcept
    {
        // load passes const filters and store a const pair, so constness fixes the direction of
        // the copy. A new state belongs here, or it would be lost between blocks.
        f(l.s1, r.s1, p.s1);
        f(l.s2, r.s2, p.s2);
        f(l.level, r.level, p.level);
        f(l.previousInput, r.previousInput, p.previousInput);
        f(l.stage[0], r.stage[0], p.stage0);
        f(l.stage[1], r.stage[1], p.stage1);
        f(l.stage[2], r.stage[2], p.stage2);
        f(l.stage[3], r.stage[3], p.stage3);
        f(l.stage2Copy, r.stage2Copy, p.stage2Copy);
        f(l.stage3Copy, r.stage3Copy, p.stage3Copy);
        f(l.shaped, r.shaped, p.shaped);
        f(l.shaperInput, r.shaperInput, p.shaperInput);
        f(l.output, r.output, p.output);
        f(l.dcBlocker.x1, r.dcBlocker.x1, p.dcX);
        f(l.dcBlocker.y1, r.dcBlocker.y1, p.dcY);
        f(l.lowpass.x1, r.lowpass.x1, p.lowX);
        f(l.lowpass.y1, r.lowpass.y1, p.lowY);
        f(l.highpass.x1, r.highpass.x1, p.highX);
        f(l.highpass.y1, r.highpass.y1, p.highY);
        f(l.biasA, r.biasA, p.biasA);
        f(l.biasB, r.biasB, p.biasB);
    }

    static __m128 set(float v) noexcept { return _mm_set1_ps(v); }
    static __m128 add(__m128 x, __m128 y) noexcept { return _mm_add_ps(x, y); }
    static __m128 sub(__m128 x, __m128 y) noexcept { return _mm_sub_ps(x, y); }
    static __m128 mul(__m128 x, __m128 y) noexcept { return _mm_mul_ps(x, y); }
    // -0.0f has only its sign bit set, and andnot clears that bit in x.
    static __m128 abs(__m128 x) noexcept { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

    // The pole term is added, so pole carries its own sign. With b0 = b1 = 0.1 and pole = 0.8, a
    // steady input of 1 settles at 0.1 + 0.1 + 0.8 = 1. x1 and y1 may change only after y is
    // formed.
    static __m128 onePole(__m128 x, __m128& x1, __m128& y1, __m128 b0, __m128 b1, __m128 pole) noexcept
    {
        const __m128 y = add(add(mul(b0, x), mul(b1, x1)), mul(pole, y1));
        x1 = x;
        y1 = y;
        return y;
    }

    static __m128 shape(__m128 d) noexcept
    {
        // s is twice d limited to -1..1. An input of 0.5 gives s = 1 and 0.015 · 11 = 0.165; from
        // 1 upwards s = 2 and the result stays at 0.015 · 2 · 8 = 0.24. The cubic's slope is zero
        // at s = 2, so the curve meets its limit without a corner.
        const __m128 s = sub(abs(add(d, set(1.0f))), abs(sub(d, set(1.0f))));
        return mul(mul(set(0.015f), s), sub(set(12.0f), mul(s, s)));
    }

    void glideBias() noexcept
    {
        if (_mm_movemask_ps(glideActive) == 0)
            return;
        // Each sample covers a ten-thousandth of the remaining distance: from 0 towards 1 the
        // first step reaches 0.0001.
        const __m128 nextA = add(biasA, mul(sub(biasTargetA, biasA), set(1e-4f)));
        const __m128 nextB = add(biasB, mul(sub(biasTargetB, biasB), set(1e-4f)));
        // A lane is done only when both of its biases are within 1e-4 of their targets, and then
        // both land exactly on them.
        const __m128 done = _mm_and_ps(_mm_cmplt_ps(abs(sub(biasTargetA, nextA)), set(1e-4f)),
                                       _mm_cmplt_ps(abs(sub(biasTargetB, nextB)), set(1e-4f)));
        const auto pick = [](__m128 mask, __m128 yes, __m128 no) noexcept
        { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); };
        // The outer pick leaves a lane that is not gliding untouched to the bit while the other
        // one moves.
        biasA = pick(glideActive, pick(done, biasTargetA, nextA), biasA);
        biasB = pick(glideActive, pick(done, biasTargetB, nextB), biasB);
        glideActive = _mm_andnot_ps(done, glideActive);
    }

    __m128 runLadder(__m128 x) noexcept
    {
        // The louder the ladder has been, the more level takes off the feedback. This reads the
        // level left by the previous sample.
        const __m128 k = mul(sub(mul(set(0.96f), feedback), mul(set(0.04f), level)), halfOneMinusC2);
        const __m128 p = add(mul(add(mul(set(2.72f), k), set(0.64f)), k), set(1.0f));
        const __m128 q = mul(k, p);
        // 2 + q - p is close to 1 / (p - q) while p - q is near 1, which spares a division. For k
        // = 0.1, p = 1.0912 and q = 0.10912, so m is about 0.1111.
        const __m128 m = mul(q, sub(add(set(2.0f), q), p));

        const __m128 u = add(mul(x, inputGain), denormalOffset);
        const __m128 e = mul(add(u, s1), m);
        const __m128 z = add(s1, e);
        // Limits z to -4..4 without a branch: z = 6 gives (10 - 2) / 2 = 4, and z = 1 gives (5 -
        // 3) / 2 = 1.
        const __m128 sat = mul(sub(abs(add(z, set(4.0f))), abs(sub(z, set(4.0f)))), set(0.5f));
        // s1 takes the old s2, so it has to be updated before s2 is overwritten.
        s1 = add(mul(twoC, sat), s2);
        s2 = sub(mul(minusC2, sat), e);

        const __m128 v = add(u, sat);
        // A running mean of the squared saturator output plus the floor: a steady 2 settles at 4 +
        // levelFloor.
        level = add(mul(set(0.995f), level), mul(set(0.005f), add(mul(sat, sat), levelFloor)));

        // Each stage needs its own last output and that of the stage before it, so the old values
        // are saved before the updates overwrite them.
        const __m128 old1 = stage0;
        stage2Copy = stage1;
        stage3Copy = stage2;
        const __m128 old4 = stage3;
        const __m128 two = set(2.0f);
        // The stage moves by a times the new plus the last input, less twice its old output, and
        // so rests once all are equal. With a = 0.25, a step from 0 to 1 gives 0.25, then 0.25 +
        // 0.25 · (2 - 0.5) = 0.625. previousInput must still hold the last sample here.
        stage0 = add(old1, mul(a, sub(add(v, previousInput), mul(two, old1))));
        previousInput = v;
        stage1 = add(stage2Copy, mul(a, sub(add(stage0, old1), mul(two, stage2Copy))));
        stage2 = add(stage3Copy, mul(a, sub(add(stage1, stage2Copy), mul(two, stage3Copy))));
        stage3 = add(old4, mul(a, sub(add(stage2, stage3Copy), mul(two, old4))));

        // The five gains blend the ladder's input with its four stage outputs; with only mix4 at 1
        // the last stage is heard alone. Regrouping the sums could change the rounding and break
        // the match with the scalar filter.
        return add(add(add(add(mul(mix0, v), mul(mix1, stage0)), mul(mix2, stage1)), mul(mix3, stage2)),
                   mul(mix4, stage3));
    }
};

} // namespace Fenn::Q7M
