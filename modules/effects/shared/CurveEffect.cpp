/*
 * Answers each change of a curve-shaping parameter with a new data version, which makes open
 * displays redraw.
 */
#include "modules/effects/shared/CurveEffect.h"

#include "modules/effects/shared/CurveProvider.h"

namespace Znt {

CurveEffect::CurveEffect(InstrumentContext* instrument, const std::string& name) : ZntEffect(instrument, name)
{
    setDataVersion(1);
}

void CurveEffect::setParameter(int index, float value)
{
    ZntEffect::setParameter(index, value);
    // The base goes first, so that a redraw prompted by the new version meets the changed value.
    if (shapesCurve(index))
        raiseDataVersion();
}

std::unique_ptr<Tamber::SampleProvider> CurveEffect::getWaveformProvider(int, int size, int)
{
    return std::make_unique<CurveProvider>(*this, size);
}

std::string CurveEffect::getWaveformName(int)
{
    return getProgramName();
}

} // namespace Znt
