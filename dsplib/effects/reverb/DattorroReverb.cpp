#include "dsplib/effects/reverb/DattorroReverb.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterType.h"

namespace Fenn::Q7M {

DattorroReverb::DattorroReverb(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DattorroPlateEffect(parent_, info, NumParameters)
{
    for (std::int64_t i = DattorroPlate::NumPlateParameters; i < NumParameters; ++i)
        setExtraParameter(i, getParameter(i));
    if (info != nullptr)
        setStreamInfo(info);
}

DattorroReverb::~DattorroReverb() = default;

void DattorroReverb::prepareExtras(float rate)
{
    octaves.prepare(rate);
}

void DattorroReverb::clearExtras() noexcept
{
    octaves.clear();
    toneState = 0.0f;
}

void DattorroReverb::setExtraParameter(std::int64_t index, float value) noexcept
{
    const float v = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
    switch (index)
    {
    case OctaveUp: upLevel = v; break;
    case OctaveDown: downLevel = v; break;
    case OctaveTone:
    {
        const kxParameterInfo* info = getParameterInfo(OctaveTone);
        const float hz = info != nullptr && info->type != nullptr ? info->type->normalisedToValue(v) : 4000.0f;
        const float rate = sampleRate > 0.0f ? sampleRate : DattorroPlate::referenceRate;
        toneCoefficient = onePoleCoefficient(std::min(hz / rate, 0.25f));
        break;
    }
    default: break;
    }
}

void DattorroReverb::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    const bool octavesOff = upLevel == 0.0f && downLevel == 0.0f;
    // The tank's own gain grows as 1 / (1 - decay²): the feed shrinks alike, so that an
    // octave level means about the same at every decay and a long plate never runs away.
    const float decay = plate.decayGain();
    const float feedScale = 1.0f - decay * decay;
    runPlate(io, octavesOff, [this, octavesOff, feedScale](float wetMono) noexcept {
        // Silent octaves keep their line and sweeps moving but read no heads.
        if (octavesOff)
        {
            octaves.advance(wetMono);
            return 0.0f;
        }
        float up = 0.0f;
        float down = 0.0f;
        octaves.process(wetMono, up, down);
        toneState += toneCoefficient * (upLevel * up + downLevel * down - toneState);
        // Bounded feed: the tank, whose gain per pass stays below 1, then stays bounded too.
        return feedScale * toneState / (1.0f + std::abs(toneState));
    });
}

} // namespace Fenn::Q7M
