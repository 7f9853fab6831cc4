#pragma once

#include "engine/modules/effects/ZntEffect.h"
#include "framework/display/ISampleDataProviderInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace Znt {

// An effect that shows one curve in the editor's waveform displays (a transfer
// curve, a shaped test wave): the limiters, the drives and the wave folder. It
// draws the curve from its stored (unmodulated) values into the points of a
// CurveProvider, says which parameters shape it, and the base raises the data
// version when one of those is set, so that open displays redraw. The curve's name
// is the module's program name.
class CurveEffect : public ZntEffect, public Tamber::ISampleDataProviderInterface
{
public:
    /** An effect of instrument under the uid name, its data version 1 (new displays draw at once). */
    CurveEffect(InstrumentContext* instrument, const std::string& name);

    /** The base's parameter change; a parameter that shapes the curve raises the data version. */
    void setParameter(int index, float value) override;

    /** Fills every point of the curve from the module's stored values. UI thread. */
    virtual void drawCurve(std::vector<float>& points) = 0;
    /** Whether the parameter shapes the curve. */
    virtual bool shapesCurve(int index) = 0;
    /** The vertical range of the curve (a Tamber::SampleProvider::ValueKind): -1..1 unless a module says so. */
    virtual int getCurveValueKind() { return Tamber::SampleProvider::MinusOneToOne; }

    int getNumWaveforms() override { return 1; }
    /** A new provider of size points (the index and flag do not change the curve); the module must outlive it. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int flag) override;
    /** The module's program name, whatever the index. */
    std::string getWaveformName(int index) override;
};

} // namespace Znt
