#pragma once

#include "framework/display/ISampleDataProviderInterface.h"
#include "framework/display/SampleProvider.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Znt {

// The curve an effect module offers the editor's waveform displays (a transfer
// curve, a shaped test wave): a fixed number of points that the module's draw
// function fills from the module's stored (unmodulated) values. Drawn at creation
// when the module's data version is not 0, then again whenever a display hands it
// a new version. It keeps a plain reference to its module, so the display drops it
// before the module goes. UI thread, like the displays that own it.
class CurveProvider : public Tamber::SampleProvider
{
public:
    /** Fills every point of the vector, whose size is the provider's point count. */
    using Draw = std::function<void(std::vector<float>&)>;

    /**
     * points points of module's curve drawn by draw (a negative count is none), in the
     * vertical range kind (a Tamber::SampleProvider::ValueKind).
     */
    CurveProvider(const Tamber::ISampleDataProviderInterface& module, int points, Draw draw,
                  int kind = MinusOneToOne);

    std::uint64_t getNumSamples() override { return points.size(); }
    /** Point index; 0 past the end. */
    float getSample(std::uint64_t index) override;
    int getValueKind() override { return kind; }
    /** Redraws every point, then the base's notice. */
    void onDataChanged() override;

private:
    Draw draw;
    std::vector<float> points;
    int kind;
};

} // namespace Znt
