/*
 * Runs a stereo parametric equaliser: the output gain stage writes the inputs to the outputs, and
 * the sections then filter those in place. A key given to setData selects a three-band mode that
 * filters the output buffers alone, without inputs, output gain or metering. Once the silence tail
 * has ended, blocks are skipped unless a band still has a change to finish. A meter request
 * through getData turns on the peak measuring in process, and each read halves the running peak.
 */
#include "dsplib/effects/eq/ParametricEQ.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp threeBandLowMidFreqType("Hz", nullptr, 40.0f, 16000.0f);

} // namespace

ParametricEQ::ParametricEQ(kxDSP_Parent* parent_, kxStreamInfo* info)
    : ParametricEQBase(parent_, info, offOnDescriptors(), true)
{
}

ParametricEQ::~ParametricEQ() = default;

bool ParametricEQ::hasDynamicDescriptor(std::int64_t index)
{
    return index == LowGain || index == LowQ || index == HighGain || index == HighQ;
}

bool ParametricEQ::setStreamInfo(kxStreamInfo* info)
{
    ParametricEQBase::setStreamInfo(info);
    // Cleared so that the meters do not start the new stream from the old one's peaks.
    peak[0] = peak[1] = 0.0f;
    heldPeak[0] = heldPeak[1] = 0.0f;
    return true;
}

bool ParametricEQ::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == threeBandModeKey)
    {
        // The key alone switches the mode; data and size are not looked at.
        threeBandMode = true;
        setLowMidFrequencyType(&threeBandLowMidFreqType);
        return true;
    }
    return ParametricEQBase::setData(key, data, size);
}

void* ParametricEQ::getData(std::uint32_t key, std::size_t* size)
{
    if (key == patchResponseCurveKey)
    {
        // The second, unprocessed instance that shows a patch's own values is made only
        // inside a patch; standing alone there is nothing to show.
        if (size)
            *size = 0;
        return nullptr;
    }
    if (key == kxFourCC("omtl") || key == kxFourCC("omtr"))
    {
        metering = true;
        meterValue = meterRead(key == kxFourCC("omtl") ? 0 : 1);
        if (size)
            *size = sizeof(meterValue);
        // Both sides share this member, so the value must be copied before the next meter request
        // overwrites it.
        return &meterValue;
    }
    return ParametricEQBase::getData(key, size);
}

float ParametricEQ::meterRead(int side) noexcept
{
    const float a = peak[side];
    heldPeak[side] = a;
    // Halving makes the meter fall by about 6 dB, 0.06 of its scale, per read when nothing louder
    // arrives; the fall thus depends on how often it is read.
    peak[side] = a * 0.5f;
    const double level = 20.0 * std::log10(static_cast<double>(a) * 0.8 * 0.25);
    // Maps -100..0 dB to 0..1. A peak of 1 gives about -14 dB and reads 0.86, a peak of 5 reads 1,
    // and a larger one exceeds 1. Zero gives minus infinity, which the max turns into a reading of
    // 0.
    return static_cast<float>(std::max(-100.0, level) * 0.01 + 1.0);
}

void ParametricEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                           std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    const int n = static_cast<int>(std::max<std::int64_t>(numSamples, 0));
    float* outL = io.out(0);
    float* outR = io.out(1);

    if (tailHasEnded(word, numSamples))
    {
        peak[0] = peak[1] = 0.0f;
        // A glide still running, or a design waiting, is finished even in silence.
        const bool changing = threeBandMode ? bands[LowBand].isChanging() || bands[LowMidBand].isChanging() ||
                                                  bands[HighBand].isChanging()
                                            : isChanging();
        if (!changing)
            return;
    }
    // word refers to the caller's flags, so this tells the host that the block must be heard, even
    // one processed only to finish a change.
    word &= ~kxProcessOutputSilent;

    if (threeBandMode)
    {
        // The owner filters its own buffers in place: only the outputs are touched.
        EQBand* const chain[] = {&bands[LowBand], &bands[LowMidBand], &bands[HighBand]};
        EQBand::processChain(chain, 3, outL, outR, n);
        return;
    }

    outputGain.processStereo(inputs[0] + offset, inputs[1] + offset, outL, outR, n);
    EQBand* chain[NumSections];
    for (int k = 0; k < NumSections; ++k)
        chain[k] = &bands[k];
    EQBand::processChain(chain, NumSections, outL, outR, n);

    if (metering && n > 0)
    {
        // Measured after the sections, so the meter shows the filtered output. The maximum carries
        // over from block to block, so a short peak between two reads is kept; a NaN sample fails
        // the comparison and leaves it unchanged.
        for (int i = 0; i < n; ++i)
        {
            peak[0] = std::max(peak[0], std::abs(outL[i]));
            peak[1] = std::max(peak[1], std::abs(outR[i]));
        }
    }
}

} // namespace Fenn::Q7M
