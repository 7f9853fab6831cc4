/*
 * Turns eight parameters into a two-by-two gain matrix and runs a stereo block through it. A
 * parameter change rewrites the two target gains of the input it belongs to; process glides the
 * gains in use towards those targets and mixes with them. Blocks without a glide take a shorter
 * path, which at unity gains copies the samples or, in place, leaves them alone.
 */
#include "dsplib/effects/utility/StereoPanTrim.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypedB panTrimLevelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
using EffectParameterTypes::percentType;
const kxParameterTypeString phaseType("+|-", -1);

// Rows follow the Parameter enum, whose values index them. A pan is the share sent to the right,
// so the defaults of 0 for the left input and 1 for the right keep both on their own side.
const kxParameterInfo panTrimParameters[StereoPanTrim::NumParameters] = {
    {"LevelL", "Left Level", &panTrimLevelType, nullptr, 0, 0, 0.5f, 0},
    {"PanL", "Left Pan", &percentType, nullptr, 1, 0, 0.0f, 0},
    {"PhaseLL", "L>L Phase", &phaseType, nullptr, 2, 0, 0.0f, 0},
    {"PhaseLR", "L>R Phase", &phaseType, nullptr, 3, 0, 0.0f, 0},
    {"LevelR", "Right Level", &panTrimLevelType, nullptr, 4, 0, 0.5f, 0},
    {"PanR", "Right Pan", &percentType, nullptr, 5, 0, 1.0f, 0},
    {"PhaseRL", "R>L Phase", &phaseType, nullptr, 6, 0, 0.0f, 0},
    {"PhaseRR", "R>R Phase", &phaseType, nullptr, 7, 0, 0.0f, 0},
};

float polarity(float x) noexcept
{
    return x < 0.5f ? 1.0f : -1.0f;
}

} // namespace

StereoPanTrim::StereoPanTrim(kxDSP_Parent* parent_, kxStreamInfo* info) : UtilityEffect(parent_, info)
{
    initParameters(panTrimParameters, NumParameters, NumParameters);
}

StereoPanTrim::~StereoPanTrim() = default;

bool StereoPanTrim::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    // Settling has to come after the targets are rebuilt; the other way round the gains would jump
    // to the old targets and then glide to the new ones.
    gains.settle();
    return true;
}

void StereoPanTrim::applyParameter(std::int64_t index, float /*value*/)
{
    gains.changed = true;
    // Both gains of an input depend on its level, its pan and a phase, so they are rebuilt from
    // the stored parameters, which must already hold the new value.
    if (index < LevelR)
    {
        // A level of x is 4 x² in amplitude: 0.5 is unity, 1 is +12 dB.
        const float level = 4.0f * getParameter(LevelL) * getParameter(LevelL);
        const float pan = getParameter(PanL);
        // Level 0.5, pan 0.25 and an inverted PhaseLR give 0.75 to the left output and -0.25 to
        // the right.
        gains.target[LeftToLeft] = (1.0f - pan) * polarity(getParameter(PhaseLL)) * level;
        gains.target[LeftToRight] = pan * polarity(getParameter(PhaseLR)) * level;
    }
    else
    {
        const float level = 4.0f * getParameter(LevelR) * getParameter(LevelR);
        const float pan = getParameter(PanR);
        gains.target[RightToLeft] = (1.0f - pan) * polarity(getParameter(PhaseRL)) * level;
        gains.target[RightToRight] = pan * polarity(getParameter(PhaseRR)) * level;
    }
}

void StereoPanTrim::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    const bool gliding = gains.startBlock(smoothingStep);
    if (!utilitySilenceTail(flags, numSamples, gliding))
        return;

    const auto [inL, inR, outL, outR] = io.stereo();
    const auto& g = gains.current;
    if (!gliding)
    {
        // At the defaults the pair passes through: nothing to compute, nothing to store
        // in place. (The sum differs only where it would turn a -0 into +0, or where
        // the other channel is not finite.)
        if (numSamples > 0 && g[LeftToLeft] == 1.0f && g[RightToRight] == 1.0f && g[LeftToRight] == 0.0f &&
            g[RightToLeft] == 0.0f)
        {
            if (outL != inL)
                std::memmove(outL, inL, sizeof(float) * static_cast<std::size_t>(numSamples));
            if (outR != inR)
                std::memmove(outR, inR, sizeof(float) * static_cast<std::size_t>(numSamples));
            return;
        }
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            // Both inputs are read before either output is written, because outL may be the same
            // buffer as inL.
            const float l = inL[i];
            const float r = inR[i];
            outL[i] = g[LeftToLeft] * l + g[RightToLeft] * r;
            outR[i] = g[LeftToRight] * l + g[RightToRight] * r;
        }
        return;
    }
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // g refers to gains.current, so the step taken here already applies to this sample.
        gains.advance();
        const float l = inL[i];
        const float r = inR[i];
        outL[i] = g[LeftToLeft] * l + g[RightToLeft] * r;
        outR[i] = g[LeftToRight] * l + g[RightToRight] * r;
    }
}

} // namespace Fenn::Q7M
