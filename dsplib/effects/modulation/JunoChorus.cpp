/*
 * Parameter changes only set the core's mode, targets and hiss level; the audio loop glides
 * towards them. setStreamInfo must come before process, since it sizes both the core's delay line
 * and the hiss buffer. process cuts a call into pieces no longer than that buffer, and
 * processChunk picks a path for each from the input's silence, the mode and the hiss. A non-zero
 * hiss implies a non-zero mode, and the silent path relies on that.
 */
#include "dsplib/effects/modulation/JunoChorus.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/ModulationSilence.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/kit/StereoPassThrough.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;

const kxParameterInfo junoParameters[JunoChorus::NumParameters] = {
    {"Mode1Param", "Chorus I", &onOffType, nullptr, 0, 0, 0.0f, 0},
    {"Mode2Param", "Chorus II", &onOffType, nullptr, 1, 0, 0.0f, 0},
    {"NoiseOnOffParam", "Chorus Noise", &onOffType, nullptr, 2, 0, 0.0f, 0},
    {"DryWetMixParam", "Chorus Dry/Wet Mix", &percentType, nullptr, 3, 0, 0.5f, 0},
};

constexpr float defaultRate = 44100.0f;
constexpr std::int32_t defaultBlockSize = 512;

} // namespace

JunoChorus::JunoChorus(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(junoParameters, NumParameters, NumParameters);
}

JunoChorus::~JunoChorus() = default;

bool JunoChorus::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const float rate = sampleRate > 0.0f ? sampleRate : defaultRate;
    core.setSampleRate(rate, 1.0f / rate);
    const std::int32_t blockSize = streamInfo && streamInfo->blockSize > 0 ? streamInfo->blockSize : defaultBlockSize;
    if (blockSize != noiseLength)
    {
        // The old buffer is freed first, so the two are never held together.
        noise.reset();
        noise = std::make_unique<float[]>(static_cast<std::size_t>(blockSize));
        noiseLength = blockSize;
    }
    reapplyParameters(NumParameters);
    return true;
}

void JunoChorus::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case Mode1Param:
    case Mode2Param:
        core.mode = (getParameter(Mode2Param) > 0.5f ? 2 : 0) + (getParameter(Mode1Param) > 0.5f ? 1 : 0);
        core.enable = core.mode != 0 ? 1.0f : 0.0f;
        // Mode 0 keeps the last mode's sweep targets, so the chorus goes on moving as before while
        // its mix fades out.
        if (core.mode != 0)
            core.applyModeTargets();
        hiss = core.mode != 0 && getParameter(NoiseOnOffParam) > 0.5f ? hissLevel : 0.0f;
        break;
    // The same rule as in the button case, seen from the switch, so the two may be applied in
    // either order.
    case NoiseOnOffParam: hiss = value > 0.5f && core.mode != 0 ? hissLevel : 0.0f; break;
    case DryWetMixParam: core.mixTarget = value; break;
    default: break;
    }
}

void JunoChorus::processChunk(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                              bool inputSilent) noexcept
{
    if (hiss != 0.0f)
        fillRandomBipolar(noise.get(), n);

    if (inputSilent)
    {
        // The core writes no output in mode 0, but hiss is non-zero only with a mode on, so both
        // outputs are filled here.
        if (hiss != 0.0f)
        {
            core.processStereoWithNoise(outL, outR, n, noise.get(), hiss);
            return;
        }
        // The line takes the silence, so no old sound comes back when the input returns.
        const std::int32_t length = static_cast<std::int32_t>(core.line.size());
        // One lap clears the whole line, so more than length zeros would be wasted: at 44.1 kHz it
        // has 251 slots, and a 512-sample piece writes 251 zeros.
        for (std::int32_t i = 0; i < std::min(n, length); ++i)
        {
            core.line[static_cast<std::size_t>(core.writeIndex)] = 0.0f;
            if (++core.writeIndex >= length)
                core.writeIndex = 0;
        }
        passStereoThrough(inL, inR, outL, outR, n);
        return;
    }

    // The mono sum goes into outL, which the core then takes as its input; outR is left for the
    // core to fill.
    if (core.mode != 0)
    {
        for (std::int32_t i = 0; i < n; ++i)
            outL[i] = 0.5f * (inL[i] + inR[i]);
    }
    else
    {
        // Off: the input passes; in place that leaves the buffers untouched.
        passStereoThrough(inL, inR, outL, outR, n);
    }
    if (hiss != 0.0f)
        core.processMonoToStereoWithNoise(outL, outL, outR, n, noise.get(), hiss);
    else
        core.processMonoToStereo(outL, outL, outR, n);
}

void JunoChorus::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!ModulationSilence::startBlock(flags, numSamples, tailRemaining, tailLength, false))
        return;
    // With a length of 0 the loop below would get pieces of 0 samples and never end.
    if (noiseLength <= 0)
        return;

    const bool inputSilent = io.inputSilent();
    // The hiss buffer holds one block; a longer call runs in pieces of it.
    for (std::int64_t done = 0; done < numSamples;)
    {
        // With a 512-sample buffer, a call of 1200 runs as 512, 512 and 176.
        const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(numSamples - done, noiseLength));
        processChunk(io.in(0) + done, io.in(1) + done, io.out(0) + done, io.out(1) + done, n, inputSilent);
        done += n;
    }
    if (inputSilent)
        ModulationSilence::endBlock(flags, outputs, numSamples, offset, tailRemaining, tailLength);
}

} // namespace Fenn::Q7M
