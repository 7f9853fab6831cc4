#pragma once

#include "framework/display/ICurveDisplayer.h"
#include "framework/display/SampleProvider.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Tamber {

// What a module with curves offers the editor's displays: how many curves, a new
// provider for one, its name, and a data version that the module raises whenever a
// curve changes. The version is raised on whichever thread changes a parameter and
// read by the displays on the UI thread; a late increment only delays a redraw.
//
// A module whose curve the user may reshape by dragging also offers deformers
// (ICurveDisplayer::Deformer): a gesture is deformStart, any number of deformMove,
// then deformEnd, which writes the reshaped curve into the module. Modules without
// them keep the defaults, which offer none and refuse every gesture. UI thread.
class ISampleDataProviderInterface
{
public:
    virtual ~ISampleDataProviderInterface() = default;

    /** Number of curves the module offers. */
    virtual int getNumWaveforms() = 0;

    /** A new provider of curve index with size points (where the module lets the display choose) and a display flag. */
    virtual std::unique_ptr<SampleProvider> getWaveformProvider(int index, int size, int flag) = 0;

    /** The name of curve index. */
    virtual std::string getWaveformName(int index) = 0;

    /** The number of deformer kinds offered; none by default. */
    virtual int getNumDeformers() { return 0; }
    /** The name of deformer kind index. */
    virtual std::string getDeformerName(int index)
    {
        (void)index;
        return {};
    }
    /** Chooses the kind the next gesture creates. */
    virtual void setCurrentDeformer(int index) { (void)index; }
    virtual int getCurrentDeformer() { return 0; }
    /** Replaces the deformer in progress by a new one of the chosen kind; false when none can be made. */
    virtual bool createDeformer() { return false; }
    /** Drops the deformer in progress. */
    virtual void destroyDeformer() {}
    /** Writes the curve as the deformer in progress reshapes it. */
    virtual void applyDeformer() {}
    /** A gesture begins at (x, y); false when the module takes none. */
    virtual bool deformStart(float x, float y)
    {
        (void)x;
        (void)y;
        return false;
    }
    /** The gesture moved; false without a deformer in progress. */
    virtual bool deformMove(float x, float y)
    {
        (void)x;
        (void)y;
        return false;
    }
    /** The gesture ends and its result is kept; false without a deformer in progress. */
    virtual bool deformEnd(float x, float y)
    {
        (void)x;
        (void)y;
        return false;
    }
    /** True while a gesture is in progress. */
    virtual bool isDeforming() { return false; }
    /** A display's own curve as the deformer in progress reshapes it at x; 0 without one. */
    virtual float getDeformedValue(const ICurveDisplayer::Curve& curve, float x)
    {
        (void)curve;
        (void)x;
        return 0.0f;
    }

    /** The current data version. */
    std::int32_t getDataVersion() const noexcept { return dataVersion_.load(std::memory_order_relaxed); }

    /** Marks the curves changed. Any thread. */
    void raiseDataVersion() noexcept { dataVersion_.fetch_add(1, std::memory_order_relaxed); }

protected:
    /** Sets the version (modules start at 1, so that a new provider computes at once). */
    void setDataVersion(std::int32_t version) noexcept { dataVersion_.store(version, std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> dataVersion_{0};
};

} // namespace Tamber
