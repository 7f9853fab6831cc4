/*
 * Runs two ladder filters side by side, one per SIMD lane. load gathers the fields of both into
 * registers, process steps them one sample at a time, and store hands back the histories, biases
 * and glide flags. Gains, coefficients and bias targets are only read here, so they are not
 * stored. The sample and hold, the shaper mask and the cutoff smoothing have no counterpart,
 * because the scalar process does not use them either.
 */
#pragma once

#include "dspblocks/filters/AnalogLadderFilter.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

/**
    Two AnalogLadderFilters (a voice's channels) as the two lanes of a VSimd pair, for
    their process: each lane does the scalar filter's arithmetic in its order, so the
    results are the same to the bit, at about half the instructions.

    load copies both filters' states and coefficients in; store copies the states (and
    the bias glide) back. The filters own everything between the two: store before
    changing a filter and load again after. A local of the render loop, not a member,
    so its registers need no aligned storage.
*/
struct AnalogLadderFilterPair
{
    using Pair = VSimd<float, 2>;

    Pair s1, s2, level, previousInput, stage0, stage1, stage2, stage3;
    Pair stage2Copy, stage3Copy, shaped, shaperInput, output;
    Pair dcX, dcY, lowX, lowY, highX, highY;
    Pair feedback, halfOneMinusC2, inputGain, denormalOffset, twoC, minusC2, levelFloor, a;
    Pair mix0, mix1, mix2, mix3, mix4;
    Pair dcB0, dcB1, dcPole, lowB0, lowB1, lowPole, highB0, highB1, highPole;
    Pair shaperGain, rectifierGain, cleanGain, outputGainDirect;
    // glideActive is a lane mask for select, not a number.
    Pair biasA, biasB, biasTargetA, biasTargetB, glideActive;

    void load(const AnalogLadderFilter& l, const AnalogLadderFilter& r) noexcept
    {
        eachState(l, r, *this, [](float x, float y, Pair& v) noexcept { v = Pair(x, y); });
        feedback = Pair(l.feedback, r.feedback);
        halfOneMinusC2 = Pair(l.halfOneMinusC2, r.halfOneMinusC2);
        inputGain = Pair(l.inputGain, r.inputGain);
        denormalOffset = Pair(l.denormalOffset, r.denormalOffset);
        twoC = Pair(l.twoC, r.twoC);
        minusC2 = Pair(l.minusC2, r.minusC2);
        levelFloor = Pair(l.levelFloor, r.levelFloor);
        a = Pair(l.a, r.a);
        mix0 = Pair(l.mixGain[0], r.mixGain[0]);
        mix1 = Pair(l.mixGain[1], r.mixGain[1]);
        mix2 = Pair(l.mixGain[2], r.mixGain[2]);
        mix3 = Pair(l.mixGain[3], r.mixGain[3]);
        mix4 = Pair(l.mixGain[4], r.mixGain[4]);
        dcB0 = Pair(l.dcBlocker.b0, r.dcBlocker.b0);
        dcB1 = Pair(l.dcBlocker.b1, r.dcBlocker.b1);
        dcPole = Pair(l.dcBlocker.pole, r.dcBlocker.pole);
        lowB0 = Pair(l.lowpass.b0, r.lowpass.b0);
        lowB1 = Pair(l.lowpass.b1, r.lowpass.b1);
        lowPole = Pair(l.lowpass.pole, r.lowpass.pole);
        highB0 = Pair(l.highpass.b0, r.highpass.b0);
        highB1 = Pair(l.highpass.b1, r.highpass.b1);
        highPole = Pair(l.highpass.pole, r.highpass.pole);
        shaperGain = Pair(l.shaperGain, r.shaperGain);
        rectifierGain = Pair(l.rectifierGain, r.rectifierGain);
        cleanGain = Pair(l.cleanGain, r.cleanGain);
        outputGainDirect = Pair(l.outputGainDirect, r.outputGainDirect);
        biasTargetA = Pair(l.biasTargetA, r.biasTargetA);
        biasTargetB = Pair(l.biasTargetB, r.biasTargetB);
        // The mask is built with four lanes, of which the pair uses the first two; the two false
        // ones are filler.
        glideActive = asPair(VSimd<float, 4>::mask(l.biasGlideActive, r.biasGlideActive, false, false));
    }

    void store(AnalogLadderFilter& l, AnalogLadderFilter& r) const noexcept
    {
        eachState(l, r, *this, [](float& x, float& y, Pair v) noexcept { v.store(x, y); });
        // Bit 0 is the left filter and bit 1 the right: a value of 2 means that only the right one
        // is still gliding.
        const int active = laneBits(asFourLanes(glideActive));
        l.biasGlideActive = (active & 1) != 0;
        r.biasGlideActive = (active & 2) != 0;
    }

    /** Both filters' process for one sample each, lane 0 the left filter's, lane 1 the right's. */
    Pair process(Pair x) noexcept
    {
        glideBias();
        const Pair mix = runLadder(x);
        const Pair t = Pair(0.2f) * onePole(mix, dcX, dcY, dcB0, dcB1, dcPole);
        shaped = t;
        const Pair l = onePole(t, lowX, lowY, lowB0, lowB1, lowPole);
        // biasB goes in here and biasA only at the shaper. With Bit Crush's opposite biases the
        // rounding between the two additions is the effect, so they must not be merged into one
        // sum.
        shaperInput = shaperGain * l + biasB;
        const Pair r = abs(l * rectifierGain) + shape(shaperInput + biasA);
        const Pair y = t * cleanGain + onePole(r, highX, highY, highB0, highB1, highPole);
        // 5.4 is the scalar filter's outputScale, which is local to its source file; the two must
        // change together.
        output = y * outputGainDirect * Pair(5.4f);
        return output;
    }

private:
    // The states load and store both copy, one list so that the two cannot drift apart.
    template <class Filter, class Self, class F>
    static void eachState(Filter& l, Filter& r, Self& p, F&& f) noexcept
    {
        // Filter and Self are deduced with their constness, so load can fill the pair from const
        // filters and store can fill the filters from a const pair. A history added to the filter
        // needs a line here, or it is lost between blocks.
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

    static Pair onePole(Pair x, Pair& x1, Pair& y1, Pair b0, Pair b1, Pair pole) noexcept
    {
        // x1 and y1 still hold the previous sample here, so they are replaced only after y is
        // known.
        const Pair y = b0 * x + b1 * x1 + pole * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    static Pair shape(Pair d) noexcept
    {
        // The absolute values clamp without a branch, so the lanes may differ: d = 0.5 gives 0.165
        // in one while d = -3 gives -0.24 in the other.
        const Pair s = abs(d + Pair(1.0f)) - abs(d - Pair(1.0f));
        return Pair(0.015f) * s * (Pair(12.0f) - s * s);
    }

    void glideBias() noexcept
    {
        // One gliding lane is enough to do the work for both; the selects below then leave an idle
        // lane's biases alone, as the scalar early return does.
        if (!anyOf(glideActive))
            return;
        const Pair step(1e-4f);
        const Pair nextA = biasA + (biasTargetA - biasA) * step;
        const Pair nextB = biasB + (biasTargetB - biasB) * step;
        // A lane is done when both its biases are within 1e-4 after the step. It then lands
        // exactly on its targets and leaves the mask, while the other lane may go on.
        const Pair done = lessThan(abs(biasTargetA - nextA), step) & lessThan(abs(biasTargetB - nextB), step);
        biasA = select(glideActive, select(done, biasTargetA, nextA), biasA);
        biasB = select(glideActive, select(done, biasTargetB, nextB), biasB);
        glideActive = exceptWhere(done, glideActive);
    }

    Pair runLadder(Pair x) noexcept
    {
        // level is still the previous sample's power here; it is updated further down, once sat is
        // known.
        const Pair k = (Pair(0.96f) * feedback - Pair(0.04f) * level) * halfOneMinusC2;
        const Pair p = (Pair(2.72f) * k + Pair(0.64f)) * k + Pair(1.0f);
        const Pair q = k * p;
        // Exact values would give p - q = 1 and leave q unchanged; the factor corrects what p
        // misses. k = 0.5 gives p = 2, q = 1 and m = 1.
        const Pair m = q * (Pair(2.0f) + q - p);

        const Pair u = x * inputGain + denormalOffset;
        const Pair e = (u + s1) * m;
        const Pair z = s1 + e;
        const Pair sat = (abs(z + Pair(4.0f)) - abs(z - Pair(4.0f))) * Pair(0.5f);
        // s1 takes the old s2, so it has to be written first.
        s1 = twoC * sat + s2;
        s2 = minusC2 * sat - e;

        const Pair v = u + sat;
        level = Pair(0.995f) * level + Pair(0.005f) * (sat * sat + levelFloor);

        const Pair old1 = stage0;
        // The copies serve as the old outputs in this update and are also states that store hands
        // back.
        stage2Copy = stage1;
        stage3Copy = stage2;
        const Pair old4 = stage3;
        const Pair two(2.0f);
        stage0 = old1 + a * (v + previousInput - two * old1);
        previousInput = v;
        stage1 = stage2Copy + a * (stage0 + old1 - two * stage2Copy);
        stage2 = stage3Copy + a * (stage1 + stage2Copy - two * stage3Copy);
        stage3 = old4 + a * (stage2 + stage3Copy - two * old4);

        return mix0 * v + mix1 * stage0 + mix2 * stage1 + mix3 * stage2 + mix4 * stage3;
    }
};

} // namespace Fenn::Q7M
