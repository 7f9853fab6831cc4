#include "dsplib/effects/pitch/PitchShift.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include <smmintrin.h>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/shared/OverlapFFT.h"
#include "dspblocks/fft/Fft.h"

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

// wrapPhase of four phases, two in each register, as floats.
__m128 wrapPhases(__m128d low, __m128d high) noexcept
{
    const __m128d turn = _mm_set1_pd(twoPi);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d wrappedLow =
        _mm_sub_pd(low, _mm_mul_pd(turn, _mm_floor_pd(_mm_add_pd(_mm_div_pd(low, turn), half))));
    const __m128d wrappedHigh =
        _mm_sub_pd(high, _mm_mul_pd(turn, _mm_floor_pd(_mm_add_pd(_mm_div_pd(high, turn), half))));
    return _mm_movelh_ps(_mm_cvtpd_ps(wrappedLow), _mm_cvtpd_ps(wrappedHigh));
}

// Sine and cosine of four phases in -pi..pi, to a few float ulps: octant reduction
// and the usual minimax polynomials. They only scale the resynthesised bins (the
// phases that track the partials stay exact), so the output moves by rounding alone.
void sinCos4(__m128 x, __m128& sine, __m128& cosine) noexcept
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    __m128 sineSign = _mm_and_ps(x, signMask);
    x = _mm_andnot_ps(signMask, x);
    __m128i octant = _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.27323954473516f)));
    octant = _mm_and_si128(_mm_add_epi32(octant, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(octant);
    const __m128 swapSine = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(octant, _mm_set1_epi32(4)), 29));
    const __m128i cosineOctant = _mm_andnot_si128(_mm_sub_epi32(octant, _mm_set1_epi32(2)), _mm_set1_epi32(4));
    const __m128 cosineSign = _mm_castsi128_ps(_mm_slli_epi32(cosineOctant, 29));
    const __m128 sinePolynomial =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(octant, _mm_set1_epi32(2)), _mm_setzero_si128()));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(0.78515625f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(2.4187564849853515625e-4f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(3.77489497744594108e-8f)));
    sineSign = _mm_xor_ps(sineSign, swapSine);
    const __m128 z = _mm_mul_ps(x, x);
    __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), z), _mm_set1_ps(-1.388731625493765e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2f));
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    c = _mm_add_ps(_mm_sub_ps(c, _mm_mul_ps(z, _mm_set1_ps(0.5f))), _mm_set1_ps(1.0f));
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), z), _mm_set1_ps(8.3321608736e-3f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666654611e-1f));
    s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), x), x);
    sine = _mm_xor_ps(_mm_blendv_ps(c, s, sinePolynomial), sineSign);
    cosine = _mm_xor_ps(_mm_blendv_ps(s, c, sinePolynomial), cosineSign);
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
        _mm_storel_pi(reinterpret_cast<__m64*>(s + 2 * r[n]), _mm_load_ss(frame + n)); // (x, 0)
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
        _mm_storel_pi(reinterpret_cast<__m64*>(c + 2 * h[k]),
                      _mm_unpacklo_ps(_mm_set_ss(er - oi), _mm_set_ss(ei + orr)));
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
        const __m128 first = _mm_loadu_ps(frame + 2 * k);
        const __m128 second = _mm_loadu_ps(frame + 2 * k + 4);
        __m128 re = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 im = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        // A broken input sample must not settle into the bins' running phases.
        const __m128 signBit = _mm_set1_ps(-0.0f);
        const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
        const __m128 finite = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(signBit, re), largest),
                                         _mm_cmple_ps(_mm_andnot_ps(signBit, im), largest));
        re = _mm_and_ps(re, finite);
        im = _mm_and_ps(im, finite);
        _mm_storeu_ps(magnitude.data() + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
        // The cleaned bins go back in place (the frame is cleared after the analysis).
        _mm_storeu_ps(frame + 2 * k, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(frame + 2 * k + 4, _mm_unpackhi_ps(re, im));
    }
    // The library calls alone in their loop: a vector atan2 that is not atan2f to the
    // bit moves the bins' running phases, and the output drifts over long notes.
    for (int k = 0; k < half; ++k)
        framePhase[k] = std::atan2(frame[2 * k + 1], frame[2 * k]);
    {
        const __m128d turn = _mm_set1_pd(static_cast<double>(hopTurn));
        const __m128 hopTurn4 = _mm_set1_ps(hopTurn);
        const __m128 limit = _mm_set1_ps(0.2f);
        const __m128 restart = firstFrame ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
        const __m128 signBit = _mm_set1_ps(-0.0f);
        for (int k = 0; k < half; k += 4)
        {
            const __m128 p = _mm_loadu_ps(framePhase.data() + k);
            const __m128 previous = _mm_loadu_ps(analysisPhase.data() + k);
            const __m128 bins = _mm_cvtepi32_ps(_mm_setr_epi32(k, k + 1, k + 2, k + 3));
            const __m128d binsLow = _mm_cvtps_pd(bins);
            const __m128d binsHigh = _mm_cvtps_pd(_mm_movehl_ps(bins, bins));
            const __m128d deltaLow = _mm_sub_pd(_mm_sub_pd(_mm_cvtps_pd(p), _mm_cvtps_pd(previous)),
                                                _mm_mul_pd(binsLow, turn));
            const __m128 pHigh = _mm_movehl_ps(p, p);
            const __m128 previousHigh = _mm_movehl_ps(previous, previous);
            const __m128d deltaHigh =
                _mm_sub_pd(_mm_sub_pd(_mm_cvtps_pd(pHigh), _mm_cvtps_pd(previousHigh)), _mm_mul_pd(binsHigh, turn));
            const __m128 wrapped = wrapPhases(deltaLow, deltaHigh);
            _mm_storeu_ps(analysisPhase.data() + k, p);
            const __m128 f = _mm_add_ps(bins, _mm_div_ps(wrapped, hopTurn4));
            const __m128 jump =
                _mm_cmpgt_ps(_mm_andnot_ps(signBit, _mm_sub_ps(f, _mm_loadu_ps(frequency.data() + k))), limit);
            const __m128 kept = _mm_loadu_ps(synthesisPhase.data() + k);
            _mm_storeu_ps(synthesisPhase.data() + k, _mm_blendv_ps(kept, p, _mm_or_ps(jump, restart)));
            _mm_storeu_ps(frequency.data() + k, f);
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
        const __m128 hopTurn4 = _mm_set1_ps(hopTurn);
        for (; j + 4 <= half; j += 4)
        {
            const __m128 first = _mm_loadu_ps(frame + 2 * j);
            const __m128 second = _mm_loadu_ps(frame + 2 * j + 4);
            const __m128 moved = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 turned = _mm_mul_ps(moved, hopTurn4);
            const __m128 old = _mm_loadu_ps(synthesisPhase.data() + j);
            const __m128d low = _mm_add_pd(_mm_cvtps_pd(old), _mm_cvtps_pd(turned));
            const __m128d high =
                _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(old, old)), _mm_cvtps_pd(_mm_movehl_ps(turned, turned)));
            _mm_storeu_ps(synthesisPhase.data() + j, wrapPhases(low, high));
        }
    }
    for (; j < half; ++j)
        synthesisPhase[j] = wrapPhase(static_cast<double>(synthesisPhase[j]) + frame[2 * j + 1] * hopTurn);
    for (j = 1; j + 4 <= half; j += 4)
    {
        __m128 sine, cosine;
        sinCos4(_mm_loadu_ps(synthesisPhase.data() + j), sine, cosine);
        const __m128 first = _mm_loadu_ps(frame + 2 * j);
        const __m128 second = _mm_loadu_ps(frame + 2 * j + 4);
        const __m128 m = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 re = _mm_mul_ps(m, cosine);
        const __m128 im = _mm_mul_ps(m, sine);
        _mm_storeu_ps(frame + 2 * j, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(frame + 2 * j + 4, _mm_unpackhi_ps(re, im));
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
