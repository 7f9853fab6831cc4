#include "dsplib/effects/pitch/PitchShift.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/fft/OverlapFFT.h"
#include "dspblocks/fft/Fft.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat shiftType("%+.2f", "semi", -12.0f, 12.0f);

const kxParameterInfo shiftParameters[PitchShift::NumParameters] = {
    {"Shift", "Shift", &shiftType, nullptr, 0, 0, 0.5f, 0},
};

constexpr double twoPi = 2.0 * std::numbers::pi;
// The phase a bin's own frequency turns by in one hop (a quarter frame), per bin.
constexpr float hopTurn = static_cast<float>(twoPi / PitchShift::overlapFactor);

float wrapPhase(double phase) noexcept
{
    return static_cast<float>(phase - twoPi * std::floor(phase / twoPi + 0.5));
}

using Pair = VSimd<float, 2>;
using Quad = VSimd<float, 4>;
using Ints = VSimd<std::int32_t, 4>;
using Doubles = VSimd<double, 2>;

// wrapPhase of four phases, two in each register, as floats.
Quad wrapPhases(Doubles low, Doubles high) noexcept
{
    const Doubles turn(twoPi);
    const Doubles half(0.5);
    const Doubles wrappedLow = low - turn * floor(low / turn + half);
    const Doubles wrappedHigh = high - turn * floor(high / turn + half);
    return narrow(wrappedLow, wrappedHigh);
}

// Sine and cosine of four phases in -pi..pi, to a few float ulps: octant reduction
// and the usual minimax polynomials. They only scale the resynthesised bins (the
// phases that track the partials stay exact), so the output moves by rounding alone.
void sinCos4(Quad x, Quad& sine, Quad& cosine) noexcept
{
    Quad sineSign = signBits(x);
    x = abs(x);
    Ints octant = truncateToInt(x * Quad(1.27323954473516f));
    octant = (octant + Ints(1)) & Ints(~1);
    const Quad y = toFloat(octant);
    const Quad swapSine = Quad::fromBits(shiftLeft<29>(octant & Ints(4)));
    const Ints cosineOctant = exceptWhere(octant - Ints(2), Ints(4));
    const Quad cosineSign = Quad::fromBits(shiftLeft<29>(cosineOctant));
    const Quad sinePolynomial = Quad::fromBits(equalTo(octant & Ints(2), Ints()));
    x = x - y * Quad(0.78515625f);
    x = x - y * Quad(2.4187564849853515625e-4f);
    x = x - y * Quad(3.77489497744594108e-8f);
    sineSign = sineSign ^ swapSine;
    const Quad z = x * x;
    Quad c = Quad(2.443315711809948e-5f) * z + Quad(-1.388731625493765e-3f);
    c = c * z + Quad(4.166664568298827e-2f);
    c = c * z * z;
    c = (c - z * Quad(0.5f)) + Quad(1.0f);
    Quad s = Quad(-1.9515295891e-4f) * z + Quad(8.3321608736e-3f);
    s = s * z + Quad(-1.6666654611e-1f);
    s = s * z * x + x;
    sine = selectBySign(sinePolynomial, s, c) ^ sineSign;
    cosine = selectBySign(sinePolynomial, c, s) ^ cosineSign;
}

} // namespace

PitchShift::PitchShift(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(shiftParameters, NumParameters, NumParameters);
}

PitchShift::~PitchShift() = default;

bool PitchShift::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    if (!frames)
    {
        window = std::make_unique<float[]>(frameLength);
        fillFrameWindow(window.get(), frameLength);
        frames = std::make_unique<float[]>(frameLength * overlapFactor);
        spectrum = std::make_unique<float[]>(2 * frameLength);
        folded = std::make_unique<float[]>(2 * numBins);
        reversed = std::make_unique<std::uint16_t[]>(frameLength);
        reversedHalf = std::make_unique<std::uint16_t[]>(numBins);
        const auto bits = Tamber::Dsp::Fft::forSize(frameLength).bits;
        for (int n = 0; n < frameLength; ++n)
            reversed[n] =
                static_cast<std::uint16_t>(Tamber::Dsp::Fft::reverseBits(static_cast<std::uint32_t>(n), bits));
        for (int n = 0; n < numBins; ++n)
            reversedHalf[n] =
                static_cast<std::uint16_t>(Tamber::Dsp::Fft::reverseBits(static_cast<std::uint32_t>(n), bits - 1));
        twiddles = std::make_unique<float[]>(2 * numBins);
        for (int k = 0; k < numBins; ++k)
        {
            const double angle = twoPi * static_cast<double>(k) / static_cast<double>(frameLength);
            twiddles[2 * k] = static_cast<float>(std::cos(angle));
            twiddles[2 * k + 1] = static_cast<float>(std::sin(angle));
        }
    }
    std::fill_n(frames.get(), frameLength * overlapFactor, 0.0f);
    for (int j = 0; j < overlapFactor; ++j)
        positions[j] = j * frameLength / overlapFactor;
    firstFrame = true;
    magnitude.fill(0.0f);
    analysisPhase.fill(0.0f);
    frequency.fill(0.0f);
    synthesisPhase.fill(0.0f);
    reapplyParameters(NumParameters);
    smoothed = target;
    return true;
}

void PitchShift::applyParameter(std::int64_t index, float value)
{
    if (index == Shift)
        target = std::exp((2.0f * value - 1.0f) * 0.6931472f);
}

void PitchShift::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(frames && "setStreamInfo comes before the first process");
    if (!updateSilenceTail(flags, numSamples))
        return;
    const float* in = io.in(0);
    float* left = io.out(0);
    float* right = outputs[1] != nullptr ? io.out(1) : nullptr;
    const float* w = window.get();
    // Runs up to the next completed frame: the frames complete in turn, as they do
    // sample by sample, and each slot's run is one loop. The input run is copied
    // first, the output may be the input.
    constexpr int longestRun = frameLength / overlapFactor;
    float x[longestRun];
    float y[longestRun];
    for (std::int64_t done = 0; done < numSamples;)
    {
        int run = static_cast<int>(std::min<std::int64_t>(numSamples - done, longestRun));
        for (const int position : positions)
            run = std::min(run, frameLength - position);
        std::copy_n(in + done, run, x);
        std::fill_n(y, run, 0.0f);
        for (int j = 0; j < overlapFactor; ++j)
        {
            float* frame = frames.get() + frameLength * j;
            const int k = positions[j];
            for (int i = 0; i < run; ++i)
            {
                const float wk = w[k + i];
                y[i] += frame[k + i] * wk;
                frame[k + i] = wk * x[i];
            }
            positions[j] = k + run;
            if (positions[j] == frameLength)
            {
                transformFrame(frame);
                positions[j] = 0;
            }
        }
        std::copy_n(y, run, left + done);
        if (right != nullptr)
            std::copy_n(y, run, right + done);
        done += run;
    }
}

void PitchShift::transformFrame(float* frame) noexcept
{
    // The library's complexFFT, with its bit-reversal pass folded into the copies in.
    float* const s = spectrum.get();
    const std::uint16_t* const r = reversed.get();
    for (int n = 0; n < frameLength; ++n)
        Quad::loadFirst(frame + n).storeLowPair(s + 2 * r[n]); // (x, 0)
    Tamber::Dsp::Fft::butterflies(s, s + 1, 2, frameLength, false);
    shiftFrame(s);
    // Only bins 1..N/2-1 are left, so the real output x is the inverse of the
    // hermitian half of the spectrum: x[2m] + i x[2m + 1] is the N/2-point inverse of
    // E[k] + i O[k], E and O the even and odd sample parts folded from bins k and N/2 - k.
    float* c = folded.get();
    const float* t = twiddles.get();
    const std::uint16_t* const h = reversedHalf.get();
    c[0] = c[1] = 0.0f;
    for (int k = 1; k < numBins; ++k)
    {
        const float ar = s[2 * k];
        const float ai = s[2 * k + 1];
        const float br = s[2 * (numBins - k)];
        const float bi = -s[2 * (numBins - k) + 1];
        const float er = 0.5f * (ar + br);
        const float ei = 0.5f * (ai + bi);
        const float dr = 0.5f * (ar - br);
        const float di = 0.5f * (ai - bi);
        const float orr = dr * t[2 * k] - di * t[2 * k + 1];
        const float oi = dr * t[2 * k + 1] + di * t[2 * k];
        Pair(er - oi, ei + orr).storePair(c + 2 * h[k]);
    }
    Tamber::Dsp::Fft::butterflies(c, c + 1, 2, numBins, true);
    std::copy_n(c, frameLength, frame);
}

void PitchShift::shiftFrame(float* frame) noexcept
{
    constexpr int half = numBins;
    static_assert(numBins % 4 == 0);
    // Magnitudes four bins at a time.
    for (int k = 0; k < half; k += 4)
    {
        const Quad first = Quad::load(frame + 2 * k);
        const Quad second = Quad::load(frame + 2 * k + 4);
        Quad re = evenLanes(first, second);
        Quad im = oddLanes(first, second);
        // A broken input sample must not settle into the bins' running phases.
        const Quad largest(std::numeric_limits<float>::max());
        const Quad finite = lessOrEqual(abs(re), largest) & lessOrEqual(abs(im), largest);
        re = onlyWhere(finite, re);
        im = onlyWhere(finite, im);
        sqrt(re * re + im * im).store(magnitude.data() + k);
        // The cleaned bins go back in place (the frame is cleared after the analysis).
        storeInterleaved(re, im, frame + 2 * k);
    }
    // The library calls alone in their loop: a vector atan2 that is not atan2f to the
    // bit moves the bins' running phases, and the output drifts over long notes.
    for (int k = 0; k < half; ++k)
        framePhase[k] = std::atan2(frame[2 * k + 1], frame[2 * k]);
    {
        const Doubles turn(static_cast<double>(hopTurn));
        const Quad hopTurn4(hopTurn);
        const Quad limit(0.2f);
        const Quad restart = firstFrame ? Quad::mask(true, true, true, true) : Quad();
        for (int k = 0; k < half; k += 4)
        {
            const Quad p = Quad::load(framePhase.data() + k);
            const Quad previous = Quad::load(analysisPhase.data() + k);
            const Quad bins = toFloat(Ints(k, k + 1, k + 2, k + 3));
            const Doubles deltaLow = (widenLow(p) - widenLow(previous)) - widenLow(bins) * turn;
            const Doubles deltaHigh = (widenHigh(p) - widenHigh(previous)) - widenHigh(bins) * turn;
            const Quad wrapped = wrapPhases(deltaLow, deltaHigh);
            p.store(analysisPhase.data() + k);
            const Quad f = bins + wrapped / hopTurn4;
            const Quad jump = greaterThan(abs(f - Quad::load(frequency.data() + k)), limit);
            const Quad kept = Quad::load(synthesisPhase.data() + k);
            selectBySign(jump | restart, p, kept).store(synthesisPhase.data() + k);
            f.store(frequency.data() + k);
        }
    }
    firstFrame = false;
    std::fill_n(frame, 2 * half, 0.0f);

    smoothed += (target - smoothed) * 0.1f;

    // The real parts collect the magnitudes moved to each bin, the imaginary parts
    // the frequency that the last of them brings.
    for (int k = 1; k < half - 1; ++k)
    {
        const float moved = smoothed * frequency[k];
        const int j = static_cast<int>(moved + 0.5f);
        if (j >= half)
            break;
        if (j < 1)
            continue;
        frame[2 * j] += magnitude[k];
        frame[2 * j + 1] = moved;
    }
    // The new phases four bins at a time, then the bins from them.
    int j = 1;
    {
        const Quad hopTurn4(hopTurn);
        for (; j + 4 <= half; j += 4)
        {
            const Quad moved = oddLanes(Quad::load(frame + 2 * j), Quad::load(frame + 2 * j + 4));
            const Quad turned = moved * hopTurn4;
            const Quad old = Quad::load(synthesisPhase.data() + j);
            const Doubles low = widenLow(old) + widenLow(turned);
            const Doubles high = widenHigh(old) + widenHigh(turned);
            wrapPhases(low, high).store(synthesisPhase.data() + j);
        }
    }
    for (; j < half; ++j)
        synthesisPhase[j] = wrapPhase(static_cast<double>(synthesisPhase[j]) + frame[2 * j + 1] * hopTurn);
    for (j = 1; j + 4 <= half; j += 4)
    {
        Quad sine = Quad::unset();
        Quad cosine = Quad::unset();
        sinCos4(Quad::load(synthesisPhase.data() + j), sine, cosine);
        const Quad m = evenLanes(Quad::load(frame + 2 * j), Quad::load(frame + 2 * j + 4));
        storeInterleaved(m * cosine, m * sine, frame + 2 * j);
    }
    for (; j < half; ++j)
    {
        const float phase = synthesisPhase[j];
        const float m = frame[2 * j];
        frame[2 * j] = m * std::cos(phase);
        frame[2 * j + 1] = m * std::sin(phase);
    }
}

} // namespace Fenn::Q7M
