/*
 * Filters left and right through two sections of one cascade and tracks input peaks for the
 * meters. Parameter changes write only targets; process counts samples down and once per period
 * lets updateFilter move the smoothed values and hand them to the cascade. The cutoff is held as a
 * fraction of the sample rate, so setStreamInfo has to derive it again for each stream.
 */
#include "dsplib/effects/filter/HighpassFilter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const HighpassFilter::kxParameterTypeHPCutoff cutoffType;

const kxParameterInfo highpassParameters[HighpassFilter::NumParameters] = {
    {"Cutoff", "Cutoff", &cutoffType, "", 0, 0, 0.0f, 0},
    {"Resonance", "Resonance", &kxParameterTypePercent::shared(), "", 1, 0, 0.0f, 0},
};

// Shared by the text and the cutoff target, so the display reads "0" exactly where the parameter
// turns the filter off.
constexpr float offBelow = 0.001f;

} // namespace

HighpassFilter::kxParameterTypeHPCutoff::kxParameterTypeHPCutoff() : kxParameterTypeExp("Hz", "%.0f", 1.0f, 1000.0f) {}

void HighpassFilter::kxParameterTypeHPCutoff::valueToText(float value, char* text, std::size_t size) const
{
    if (value < offBelow)
    {
        kxCopyTextInto(text, size, "0");
        return;
    }
    kxParameterTypeExp::valueToText(value, text, size);
}

HighpassFilter::HighpassFilter(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(highpassParameters, NumParameters, NumParameters);
}

void HighpassFilter::restartFilter() noexcept
{
    filter.reset();
    filter.setRouting(6);
}

bool HighpassFilter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The cutoff target depends on the sample rate, so it is renewed before the smoothed values
    // snap to it.
    reapplyParameters(NumParameters);
    cutoffSmoothed = cutoffTarget;
    resonanceSmoothed = resonanceTarget;
    // 44100 Hz gives 44 samples, 48000 Hz gives 48; the floor of 1 covers a zero rate.
    period = std::max(1, static_cast<std::int32_t>(sampleRate * 0.001f + 0.5f));
    // Makes the very first sample run updateFilter before it is filtered.
    countdown = 1;
    smoothingCoefficient = 0.01f;
    restartFilter();
    peakLeft = peakRight = 0.0f;
    return true;
}

void HighpassFilter::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case Cutoff:
        // Halfway is about 31.6 Hz, which at 44100 Hz becomes 0.00072.
        cutoffTarget = value < offBelow || sampleRate <= 0.0f ? 0.0f : cutoffType.normalisedToValue(value) / sampleRate;
        break;
    case Resonance: resonanceTarget = value; break;
    default: break;
    }
}

void HighpassFilter::updateFilter() noexcept
{
    // Each tick closes 1 % of the gap; after 100 ticks about 37 % is left.
    cutoffSmoothed += (cutoffTarget - cutoffSmoothed) * smoothingCoefficient;
    resonanceSmoothed += (resonanceTarget - resonanceSmoothed) * smoothingCoefficient;
    filter.setCutoffResonance(cutoffSmoothed, resonanceSmoothed);
}

void HighpassFilter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        peakLeft = peakRight = 0.0f;
        return;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (--countdown <= 0)
        {
            countdown = period;
            updateFilter();
        }
        // Both inputs are read before either output is written, so buffers may be shared. A NaN
        // fails the comparison in max and leaves the peak alone.
        const float l = inL[i];
        const float r = inR[i];
        peakLeft = std::max(peakLeft, std::fabs(l));
        peakRight = std::max(peakRight, std::fabs(r));
        outL[i] = filter.processSection(0, l) * 0.5f;
        outR[i] = filter.processSection(1, r) * 0.5f;
    }

    // The glide only approaches its target, so the last remainder is dropped here.
    if (std::fabs(cutoffTarget - cutoffSmoothed) < 1e-6f)
        cutoffSmoothed = cutoffTarget;
    if (std::fabs(resonanceTarget - resonanceSmoothed) < 1e-6f)
        resonanceSmoothed = resonanceTarget;

    // A broken input sample would stay in the sections for good; they start again instead.
    const auto& s = filter.sections;
    if (!std::isfinite(s[0].s1 + s[0].s2 + s[0].out + s[0].inputMemory + s[1].s1 + s[1].s2 + s[1].out +
                       s[1].inputMemory + filter.level))
        restartFilter();
}

void* HighpassFilter::getData(std::uint32_t key, std::size_t* size)
{
    float* peak = key == kxFourCC("imtl") ? &peakLeft : key == kxFourCC("imtr") ? &peakRight : nullptr;
    if (!peak)
    {
        if (size)
            *size = 0;
        return nullptr;
    }
    heldPeak = *peak;
    *peak *= 0.5f;
    // A peak of 0.1 is -20 dB and gives 0.8; a zero peak gives minus infinity, which the floor
    // turns into 0.
    meterValue = std::max(-100.0f, 20.0f * std::log10(heldPeak)) * 0.01f + 1.0f;
    if (size)
        *size = sizeof(meterValue);
    // Points at a member that the next read of either meter overwrites.
    return &meterValue;
}

} // namespace Fenn::Q7M
