#include "dsplib/effects/pitch/PitchShift.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "dsplib/core/kxParameterTypes.h"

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

} // namespace

PitchShift::PitchShift(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info)
{
    initParameters(shiftParameters, NumParameters, NumParameters);
}

PitchShift::~PitchShift() = default;

bool PitchShift::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    OverlapFFT::setup(frameLength, overlapFactor);
    firstFrame = true;
    magnitude.fill(0.0f);
    analysisPhase.fill(0.0f);
    frequency.fill(0.0f);
    synthesisPhase.fill(0.0f);
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    smoothed = target;
    return true;
}

void PitchShift::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    if (index == Shift)
        target = std::exp((2.0f * value - 1.0f) * 0.6931472f);
}

void PitchShift::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && numSamples >= 0 && offset >= 0);
    assert(frameSize() == frameLength && "setStreamInfo comes before the first process");
    if (!updateSilenceTail(flags, numSamples))
        return;
    OverlapFFT::process(inputs, outputs, static_cast<int>(numSamples), static_cast<int>(offset));
}

void PitchShift::processFrame(float* frame, int frameSize) noexcept
{
    const int half = std::min(frameSize / 2, numBins);
    for (int k = 0; k < half; ++k)
    {
        float re = frame[2 * k];
        float im = frame[2 * k + 1];
        // A broken input sample must not settle into the bins' running phases.
        if (!std::isfinite(re) || !std::isfinite(im))
            re = im = 0.0f;
        magnitude[k] = std::sqrt(re * re + im * im);
        const float p = std::atan2(im, re);
        const double delta = static_cast<double>(p) - analysisPhase[k] - static_cast<double>(k) * hopTurn;
        analysisPhase[k] = p;
        const float f = static_cast<float>(k) + wrapPhase(delta) / hopTurn;
        // A bin whose frequency jumps starts a new partial: its phase restarts.
        if (firstFrame || std::abs(f - frequency[k]) > 0.2f)
            synthesisPhase[k] = p;
        frequency[k] = f;
    }
    firstFrame = false;
    std::fill_n(frame, 2 * frameSize, 0.0f);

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
    for (int j = 1; j < half; ++j)
    {
        const float phase = wrapPhase(static_cast<double>(synthesisPhase[j]) + frame[2 * j + 1] * hopTurn);
        synthesisPhase[j] = phase;
        const float m = frame[2 * j];
        frame[2 * j] = m * std::cos(phase);
        frame[2 * j + 1] = m * std::sin(phase);
    }
}

} // namespace Fenn::Q7M
