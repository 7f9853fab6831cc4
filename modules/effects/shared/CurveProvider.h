#pragma once

#include "framework/display/SampleProvider.h"

#include <cstdint>
#include <vector>

namespace Znt {

class CurveEffect;

// The points of a CurveEffect's curve for one waveform display: drawn by the module
// at creation when its data version is not 0, then again whenever the display hands
// a new version. It keeps a plain pointer to its module, so the display drops it
// before the module goes. UI thread, like the display that owns it.
class CurveProvider : public Tamber::SampleProvider
{
public:
    /** points points of module's curve (a negative count is none). */
    CurveProvider(CurveEffect& module, int points);

    std::uint64_t getNumSamples() override { return points.size(); }
    /** Point index; 0 past the end. */
    float getSample(std::uint64_t index) override;
    /** The module's range of values. */
    int getValueKind() override;
    /** Redraws every point, then the base's notice. */
    void onDataChanged() override;

private:
    CurveEffect* module;
    std::vector<float> points;
};

} // namespace Znt
