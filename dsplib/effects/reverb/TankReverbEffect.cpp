/*
 * Wraps a derived reverb's tank in its stream preparation, parameter routing and block loop.
 * setStreamInfo sets prepared, and that flag gates the rest: without it applyParameter drops the
 * value and process copies its input. tailClear records that the state is already silent, so a
 * resting reverb clears it once, and each rendered block lowers it again. The tail length is the
 * base's own tail plus the samples the tank may still hold, renewed after each render.
 */
#include "dsplib/effects/reverb/TankReverbEffect.h"

#include <cassert>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeSquared tankPreDelayType("%.1f", "ms", 0.0f, 250.0f);
const kxParameterTypeExp tankLowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp tankHighCutType("Hz", nullptr, 1000.0f, 20000.0f);

constexpr float tankMaxPreDelaySeconds = 0.25f;

/** Rates the tanks are built for; outside them a reverb passes its input dry. */
bool usableRate(float rate) noexcept
{
    // A NaN rate fails both comparisons and so counts as unusable.
    return rate >= 1000.0f && rate <= 800000.0f;
}

} // namespace

const kxParameterType& TankReverbEffect::preDelayType() noexcept
{
    return tankPreDelayType;
}

const kxParameterType& TankReverbEffect::lowCutType() noexcept
{
    return tankLowCutType;
}

const kxParameterType& TankReverbEffect::highCutType() noexcept
{
    return tankHighCutType;
}

TankReverbEffect::TankReverbEffect(kxDSP_Parent* parent_, kxStreamInfo* info, const CommonControls& controls)
    : DispatchedEffect(parent_, info), common(controls)
{
}

TankReverbEffect::~TankReverbEffect() = default;

bool TankReverbEffect::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The base's tail (0.2 s) is taken from a present info only: an absent one keeps it.
    if (info != nullptr)
        baseTail = tailLength;
    prepared = usableRate(sampleRate);
    if (prepared)
    {
        tone.setRate(sampleRate);
        mixer.setRate(sampleRate);
        // Rounded up so that the longest pre-delay fits whole: 0.25 s at 22050 Hz is 5512.5
        // samples, prepared as 5513.
        preDelay.prepare(static_cast<std::int32_t>(std::ceil(tankMaxPreDelaySeconds * sampleRate)), sampleRate);
        prepareFor(sampleRate);
    }
    // Must follow the line that sets prepared, since applyParameter ignores values before it, and
    // must precede the snap and the clears, which settle the glides on the targets set here.
    reapplyParameters(numParameters);
    if (prepared)
    {
        tone.clear();
        preDelay.clear();
        mixer.snap();
        clearTail();
    }
    tailClear = true;
    tailLength = baseTail + (prepared ? samplesOnTheirWay() : 0);
    return true;
}

// A control the reverb lacks has index -1, which matches no real parameter. Mix and width share
// one branch because the mixer takes both targets together, so a change of either reads the
// other's current value.
void TankReverbEffect::applyParameter(std::int64_t index, float value)
{
    // Before a rate only the value is kept: setStreamInfo applies it for its rate.
    if (!prepared)
        return;
    const float v = unitValue(value);
    if (index == common.preDelay)
        preDelay.setTarget(tankPreDelayType.normalisedToValue(v) * 0.001f * sampleRate);
    else if (index == common.lowCut)
        tone.setLowCut(tankLowCutType.normalisedToValue(v));
    else if (index == common.highCut)
        tone.setHighCut(tankHighCutType.normalisedToValue(v));
    else if (index == common.width || index == common.mix)
        mixer.setTargets(unitValue(getParameter(common.mix)), unitValue(getParameter(common.width)));
    else
        applyTankParameter(index, v);
}

void TankReverbEffect::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                               std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(&io.flags(), numSamples))
    {
        // An unprepared reverb has no sized buffers to clear, so it only sets the flag.
        if (!tailClear && prepared)
        {
            tone.clear();
            preDelay.clear();
            clearTail();
        }
        tailClear = true;
        return;
    }
    if (!streamInfo || streamInfo->numOutputs < 2 || streamInfo->numInputs < 1)
        return;
    const float* inL = io.in(0);
    // With a single input both sides read the same channel.
    const float* inR = streamInfo->numInputs >= 2 ? io.in(1) : inL;
    float* outL = io.out(0);
    float* outR = io.out(1);
    if (!prepared)
    {
        // The outputs may be the inputs, which memmove allows and memcpy would not.
        const auto bytes = static_cast<std::size_t>(numSamples) * sizeof(float);
        std::memmove(outL, inL, bytes);
        std::memmove(outR, inR, bytes);
        return;
    }
    tailClear = false;
    render(inL, inR, outL, outR, numSamples);
    // Settings moved within the block may hold a sound longer: the tail counts that too.
    tailLength = baseTail + samplesOnTheirWay();
    // While the input is silent, each block still heard restarts the countdown, so rest comes only
    // after a full tail length without audible output.
    if (io.inputSilent() && !io.outputSilent())
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
