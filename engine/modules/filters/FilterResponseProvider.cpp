/*
 * Turns a filter's impulse response into the decibel curve that the display reads sample by
 * sample; a new data version triggers the recomputation, and getSample only reads the stored
 * result.
 */
#include "engine/modules/filters/FilterResponseProvider.h"

#include "dspblocks/fft/ResponseCurve.h"
#include "engine/modules/filters/ZntFilter.h"
#include "framework/tuning/TuningScale.h"

namespace Znt {

FilterResponseProvider::FilterResponseProvider(ZntFilter& owner) : module(&owner), values(numPoints, 0.0f)
{
    // Version 0 leaves the curve at its initial zeros until the first notice.
    if (const std::int32_t version = owner.getDataVersion(); version != 0)
    {
        setDataVersion(version);
        onDataChanged();
    }
}

float FilterResponseProvider::getSample(std::uint64_t index)
{
    return index < values.size() ? values[static_cast<std::size_t>(index)] : 0.0f;
}

void FilterResponseProvider::onDataChanged()
{
    std::vector<float> response(impulseLength, 0.0f);
    // Reserved up front so that zero-padding to 4096 samples below needs no second allocation.
    response.reserve(2 * impulseLength);
    module->computeImpulseResponse(response);
    response.resize(2 * impulseLength, 0.0f);

    // Computed aside, so that a failure leaves the curve as it was.
    std::vector<float> curve(numPoints, 0.0f);
    const Tamber::TuningScale& scale = Tamber::TuningScale::defaultScale();
    // The curve's x runs over notes: 0.5 maps to note 64.
    Tamber::Dsp::computeResponseCurve(
        response, curve, [&scale](float x) { return scale.noteToFrequency(128.0f * x); }, module->getSampleRate());
    values.swap(curve);
    Tamber::SampleProvider::onDataChanged();
}

} // namespace Znt
