#include "modules/filters/svf/SvfResponseProvider.h"

#include "dspblocks/fft/ResponseCurve.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/ZntSvf.h"

namespace Znt::Filter {

SvfResponseProvider::SvfResponseProvider(ZntSvf& owner) : module(&owner), values(numPoints, 0.0f)
{
    updateDataVersion(owner.getDataVersion());
}

float SvfResponseProvider::getSample(std::uint64_t index)
{
    return index < values.size() ? values[static_cast<std::size_t>(index)] : 0.0f;
}

float SvfResponseProvider::frequencyOfPoint(std::size_t index) noexcept
{
    return Tamber::TuningScale::defaultScale().noteToFrequency(0.5f * static_cast<float>(index));
}

void SvfResponseProvider::onDataChanged()
{
    std::vector<float> response(impulseLength, 0.0f);
    module->computeImpulseResponse(response);
    std::vector<float> decibels;
    Tamber::Dsp::spectrumDecibels(response, decibels);

    // Computed aside, so that a failure leaves the curve as it was. Points at or above
    // the sample rate (below about 12.9 kHz) read the last bin, never past the spectrum.
    std::vector<float> curve(numPoints, 0.0f);
    const float inverseRate = module->getInverseSampleRate();
    for (std::size_t i = 0; i < numPoints; ++i)
        curve[i] =
            Tamber::Dsp::decibelsAt(decibels, frequencyOfPoint(i) * static_cast<float>(impulseLength) * inverseRate);
    values.swap(curve);
    Tamber::SampleProvider::onDataChanged();
}

} // namespace Znt::Filter
