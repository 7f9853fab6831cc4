#pragma once

#include "engine/modules/effects/ZntEffect.h"
#include "framework/display/ISampleDataProviderInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Znt {

// The kind base of filter effects: what they add to an effect is a response that
// the editor's response display draws (one curve, FilterResponseProvider). Each
// filter module supplies its impulse response at its own stored values and says
// which parameters shape it; the base raises the data version when one of those
// changes, and a display recomputes its curve when it sees the version move.
class ZntFilter : public ZntEffect, public Tamber::ISampleDataProviderInterface
{
public:
    using ZntEffect::ZntEffect;

    /** The base's parameter change; a parameter that shapes the response raises the data version. */
    void setParameter(int index, float value) override;

    /**
     * Fills the whole buffer (at least one sample) with the filter's impulse response
     * at the module's stored values and settings, on private state: the voices are
     * not touched, so the UI thread may call it while the audio thread renders.
     */
    virtual void computeImpulseResponse(std::vector<float>& buffer) = 0;
    /** Whether the parameter shapes the response. */
    virtual bool affectsResponse(int index) = 0;

    // The display interface: one curve, the response in dB.

    int getNumWaveforms() override { return 1; }
    /** A new response provider of this module (the arguments are not used); the module must outlive it. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int flag) override;
    /** The module's program name. */
    std::string getWaveformName(int index) override;

    /** Name of the one response: the module's program name. */
    std::string getResponseName() { return getProgramName(); }
    /** A filter draws one response. */
    int getNumResponses() const noexcept { return 1; }

    /** Raised whenever the response may have changed (any thread); the display polls it. */
    std::int32_t getResponseChangeCount() const noexcept { return getDataVersion(); }
};

} // namespace Znt
