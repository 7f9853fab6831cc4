/*
 * Runs the audio side of the surround panners, with the panning rule itself left to the virtual
 * computeTargets. Parameter changes set targets and rates; process then counts samples and, once
 * per interval, advances the automatic turn, asks for new targets and derives per-sample
 * increments. The phase spans 2 units per turn, which is why factors of 2 appear in the rate code.
 * setStreamInfo must run its steps in order, as the interval feeds the rate and both feed the
 * gains.
 */
#include "dsplib/effects/utility/SurroundPanner.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/SyncDivisions.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeLfoRate freeRate("Hz", 0.01f, 10.0f);
const kxParameterTypeString surroundPannerDivisionType(syncDivisionItems, -1);
const kxParameterTypeString autoMenu("Off|Left|Right", -1);
const kxParameterTypePercent percent;
const kxParameterTypeBiPercent biPercent;
const kxParameterTypeString rearOrderMenu("LR|RL", -1);
const kxParameterTypedB lfeLevel("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypeOnOff onOff;

constexpr std::uint64_t surroundPannerSurroundActive = 0x100000;
constexpr std::uint64_t surroundPannerCentreActive = 0x200000;
constexpr std::uint64_t surroundPannerLfeActive = 0x400000;

} // namespace

// This and the accessors below hand out references to the statics above, so the tables and the
// conversions in this file use the same type objects.
const kxParameterType& SurroundPanner::percentType()
{
    return percent;
}
const kxParameterType& SurroundPanner::biPercentType()
{
    return biPercent;
}
const kxParameterType& SurroundPanner::rearOrderType()
{
    return rearOrderMenu;
}
const kxParameterType& SurroundPanner::lfeLevelType()
{
    return lfeLevel;
}
const kxParameterType& SurroundPanner::autoType()
{
    return autoMenu;
}
const kxParameterType& SurroundPanner::onOffType()
{
    return onOff;
}
const kxParameterType& SurroundPanner::freeRateType()
{
    return freeRate;
}

SurroundPanner::SurroundPanner(kxDSP_Parent* parent_, kxStreamInfo* info, const Layout& layout_,
                               const kxParameterInfo* table)
    : DispatchedEffect(parent_, info), layout(layout_),
      rateDescriptor(table[layout_.rate], freeRate, surroundPannerDivisionType)
{
    initParameters(table, layout.numParameters, layout.numParameters);
}

bool SurroundPanner::hasDynamicDescriptor(std::int64_t index)
{
    return index == layout.rate;
}

const kxParameterInfo* SurroundPanner::getParameterInfo(std::int64_t index)
{
    if (index == layout.rate)
        return rateDescriptor.get(sync);
    return kxDSP::getParameterInfo(index);
}

bool SurroundPanner::applySharedParameter(std::int64_t index, float value)
{
    if (index == layout.rearOrder)
    {
        rearSwapped = value >= 0.5f;
    }
    else if (index == layout.lfeLevel)
    {
        // The gain is applied to L + R: at value 1 it is 2, so equal L and R reach the LFE at 4
        // times one of them, about +12 dB; at 0.5 they arrive at unity.
        lfeTarget = 2.0f * value * value;
    }
    else if (index == layout.rotate)
    {
        rotate = 200.0f * (value - 0.5f);
    }
    else if (index == layout.autoRotate)
    {
        const std::int32_t item = autoMenu.normalisedToIndex(value);
        // Half a turn per unit of phase, because the phase covers 2 units: the product runs
        // through one whole turn.
        autoDirection = item == 1 ? -0.5f : item == 2 ? 0.5f : 0.0f;
    }
    else if (index == layout.sync)
    {
        const bool wasSynced = sync;
        // Stored before applyRate, which chooses between hertz and tempo by this flag. The event
        // goes out only on a real change, as that is when Rate's descriptor switches.
        sync = value >= 0.5f;
        applyRate();
        if (sync != wasSynced && listener)
            listener->dspEvent(this, kxEventDescriptorChanged, layout.rate, nullptr, 0, 0.0f);
    }
    else if (index == layout.rate)
    {
        applyRate();
    }
    else
    {
        return false;
    }
    return true;
}

void SurroundPanner::applyRate()
{
    // Reads the stored Rate rather than taking an argument, so that Sync and tempo changes can
    // call this too. At 1 Hz and 44.1 kHz the result is 2 × 64 / 44100, about 0.0029 per update.
    const float x = getParameter(layout.rate);
    f2 = 2.0f * static_cast<float>(syncDivisionCyclesPerBeat(surroundPannerDivisionType.normalisedToIndex(x)));
    const float beatsPerSample = streamInfo ? static_cast<float>(streamInfo->beatsPerSample) : 0.0f;
    const float perSample = sync ? f2 * beatsPerSample : 2.0f * freeRate.normalisedToValue(x) * invSampleRate;
    phaseIncrement = static_cast<float>(interval) * perSample;
}

void SurroundPanner::tempoChanged(std::uint64_t, double)
{
    if (sync)
        applyRate();
}

float SurroundPanner::rotation() const noexcept
{
    // A phase of 1 adds a whole turn, which ringPan treats as none, so an automatic turn begins at
    // the fixed rotation.
    return rotate / 100.0f + (autoDirection != 0.0f ? autoDirection * (phase + 1.0f) : 0.0f);
}

bool SurroundPanner::setStreamInfo(kxStreamInfo* info)
{
    // The base goes first because the interval is derived from sampleRate.
    Q7Effect::setStreamInfo(info);
    // About 1.45 ms: 64 samples at 44.1 kHz, 69 at 48 kHz.
    interval = std::max(1, static_cast<std::int32_t>(sampleRate * 0.0014512471f));
    countdown = 1;
    sync = false;
    f2 = 0.0f;
    phaseIncrement = 0.0f;
    phase = 1.0f;
    rearSwapped = false;
    rotate = 0.0f;
    autoDirection = 0.0f;
    lfeTarget = 0.0f;
    // Needs the new interval, and must precede updateGains, which would otherwise set the gains
    // from the cleared values.
    reapplyParameters(layout.numParameters);
    resume = false;
    updateGains(true);
    return true;
}

void SurroundPanner::advancePhase(float amount) noexcept
{
    if (autoDirection == 0.0f)
    {
        phase = 1.0f;
        return;
    }
    // A loop and not a single test, because a resting block adds its whole length at once and may
    // cover several turns.
    phase += amount;
    while (phase > 1.0f)
        phase -= 2.0f;
}

void SurroundPanner::updateGains(bool reset) noexcept
{
    Matrix target = {};
    computeTargets(target, rotation());
    const float perSample = 1.0f / static_cast<float>(interval);
    for (std::int32_t i = 0; i < layout.numInputs; ++i)
        for (std::int32_t o = 0; o < numOutputs; ++o)
        {
            if (reset)
            {
                current[i][o] = target[i][o];
                increment[i][o] = 0.0f;
            }
            else
            {
                // Measured from the gain in use, not from the last target, so a change in
                // mid-glide causes no jump and rounding errors do not pile up.
                increment[i][o] = (target[i][o] - current[i][o]) * perSample;
            }
        }
    if (reset)
    {
        lfeCurrent = lfeTarget;
        lfeIncrement = 0.0f;
    }
    else
    {
        lfeIncrement = (lfeTarget - lfeCurrent) * perSample;
    }
}

void SurroundPanner::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    if (!updateSilenceTail(&word, numSamples))
    {
        // Resting: the gains freeze, a free-running turn goes on as if it were heard.
        if (!sync)
            advancePhase(static_cast<float>(numSamples) * phaseIncrement / static_cast<float>(interval));
        resume = true;
        return;
    }
    if (sync && streamInfo)
    {
        // fmod keeps the sign of its argument, so a position before the bar start can give a
        // negative result; adding 2 brings it back into range. At the bar start itself the phase
        // is 0.
        const double turns = std::fmod((streamInfo->songPosition - streamInfo->barStartPosition) * f2 + 1.0, 2.0);
        phase = static_cast<float>(turns < 0.0 ? turns + 2.0 : turns) - 1.0f;
        if (autoDirection == 0.0f)
            phase = 1.0f;
    }
    // After a rest the frozen gains may be far from their targets, so they are set at once. This
    // follows the sync step so that the targets use the current song position.
    if (resume)
    {
        resume = false;
        updateGains(true);
        countdown = interval;
    }
    word |= surroundPannerSurroundActive | surroundPannerCentreActive | surroundPannerLfeActive;

    const std::int32_t inputsPanned = layout.numInputs;
    for (std::int64_t j = offset; j < offset + numSamples; ++j)
    {
        // The count carries over between blocks, so the updates keep their spacing whatever the
        // block size.
        if (--countdown <= 0)
        {
            countdown = interval;
            // The phase moves first: the new targets belong to the end of the interval that starts
            // here, which is when the glide reaches them.
            advancePhase(phaseIncrement);
            updateGains(false);
        }
        // All six inputs are copied before any output is written, which is what lets the buffers
        // be shared.
        float in[6];
        for (std::int32_t c = 0; c < 6; ++c)
            in[c] = inputs[c][j];
        float out[numOutputs];
        for (std::int32_t o = 0; o < numOutputs; ++o)
            out[o] = 0.0f;
        if (layout.addsSurroundInputs)
        {
            out[2] = in[2];
            out[3] = in[3];
            out[4] = in[4];
        }
        for (std::int32_t i = 0; i < inputsPanned; ++i)
            for (std::int32_t o = 0; o < numOutputs; ++o)
            {
                current[i][o] += increment[i][o];
                out[o] += current[i][o] * in[i];
            }
        lfeCurrent += lfeIncrement;
        for (std::int32_t o = 0; o < numOutputs; ++o)
            outputs[o][j] = out[o];
        outputs[lfeChannel][j] = lfeCurrent * (in[0] + in[1]) + in[5];
    }
}

} // namespace Fenn::Q7M
