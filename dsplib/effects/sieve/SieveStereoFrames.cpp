#include "dsplib/effects/sieve/SieveStereoFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dspblocks/fft/OverlapFFT.h"

namespace Fenn::Q7M {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Each bin above firstBin turned by offsets[i] x amount radians, its magnitude kept:
// what the library's inverse transform does before its pass when given offsets.
void turnPhases(float* spectrum, int n, const float* offsets, int firstBin, float amount) noexcept
{
    for (int i = std::max(firstBin + 1, 0); i < n; ++i)
    {
        float& re = spectrum[2 * i];
        float& im = spectrum[2 * i + 1];
        float m;
        float q = toPolar(&m, im, re) + offsets[i] * amount;
        if (q > pi)
            q -= 2.0f * pi;
        if (q < -pi)
            q += 2.0f * pi;
        fromPolar(&im, &re, q, m);
    }
}

} // namespace

SieveStereoFrames::SieveStereoFrames() noexcept
{
    fillFrameWindow(window, static_cast<std::size_t>(frameLength));
    reset();
}

void SieveStereoFrames::reset() noexcept
{
    std::fill(&frames[0][0], &frames[0][0] + overlap * 2 * frameLength, 0.0f);
    for (int j = 0; j < overlap; ++j)
        positions[j] = j * frameLength / overlap;
}

void SieveStereoFrames::process(const float* const* inputs, float* const* outputs, int numSamples,
                                SpectralOverlapFFT* engines) noexcept
{
    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float x0 = inLeft[i];
        const float x1 = inRight[i];
        float y0 = 0.0f;
        float y1 = 0.0f;
        for (int j = 0; j < overlap; ++j)
        {
            float* frame = frames[j];
            int k = positions[j];
            const float w = window[k];
            y0 += frame[2 * k] * w;
            y1 += frame[2 * k + 1] * w;
            frame[2 * k] = w * x0;
            frame[2 * k + 1] = w * x1;
            if (++k == frameLength)
            {
                processFrame(frame, engines);
                k = 0;
            }
            positions[j] = k;
        }
        outLeft[i] = y0;
        outRight[i] = y1;
    }
}

void SieveStereoFrames::processFrame(float* frame, SpectralOverlapFFT* engines) noexcept
{
    constexpr int n = frameLength;
    complexFFT(frame, n, false);

    // Z = L + iR with L and R conjugate-symmetric: L[k] = (Z[k] + Z*[-k]) / 2 and
    // R[k] = (Z[k] - Z*[-k]) / 2i.
    float* left = spectra[0];
    float* right = spectra[1];
    for (int k = 0; k < n; ++k)
    {
        const int m = (n - k) & (n - 1);
        const float a = frame[2 * k], b = frame[2 * k + 1];
        const float c = frame[2 * m], d = frame[2 * m + 1];
        left[2 * k] = 0.5f * (a + c);
        left[2 * k + 1] = 0.5f * (b - d);
        right[2 * k] = 0.5f * (b + d);
        right[2 * k + 1] = 0.5f * (c - a);
    }

    for (int c = 0; c < 2; ++c)
    {
        SpectralOverlapFFT& engine = engines[c];
        engine.processFrame(spectra[c], n);
        if (engine.phaseOffsets() != nullptr && engine.phaseAmount() > 0.0f)
            turnPhases(spectra[c], n, engine.phaseOffsets(), engine.phaseFirstBin(), engine.phaseAmount());
    }

    // Only the real part of each channel's inverse is heard: that of the spectrum made
    // conjugate-symmetric, (Y[k] + Y*[-k]) / 2, whose inverse is real. The two such
    // spectra ride one inverse as real and imaginary parts.
    for (int k = 0; k < n; ++k)
    {
        const int m = (n - k) & (n - 1);
        const float leftRe = 0.5f * (left[2 * k] + left[2 * m]);
        const float leftIm = 0.5f * (left[2 * k + 1] - left[2 * m + 1]);
        const float rightRe = 0.5f * (right[2 * k] + right[2 * m]);
        const float rightIm = 0.5f * (right[2 * k + 1] - right[2 * m + 1]);
        frame[2 * k] = leftRe - rightIm;
        frame[2 * k + 1] = leftIm + rightRe;
    }
    complexFFT(frame, n, true);
}

} // namespace Fenn::Q7M
