#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/context/LayerContext.h"

#include <atomic>
#include <string>

namespace Znt {

// A layer of the instrument: itself a module, holding the racks of the modules it
// plays. What modules read of their layer (LayerContext) lives here: the
// polyphony that scales their CPU cost, the clone relation, and the flag that a
// parameter of one of its modules changed.
class ZntLayer
    : public ZntPlugin
    , public LayerContext
{
public:
    ZntLayer(InstrumentContext* instrument, const std::string& name) : ZntPlugin(instrument, name) {}

    ZntPlugin& getLayerModule() noexcept override { return *this; }

    /** Voices the layer plays at once (1: a mono layer). */
    int getPolyphony() const noexcept override { return polyphony.load(std::memory_order_relaxed); }
    void setPolyphony(int voices) noexcept { polyphony.store(voices > 0 ? voices : 1, std::memory_order_relaxed); }

    /** The uid of the layer this one is a clone of; empty when it is not a clone. */
    const std::string& getClonedFrom() const noexcept { return clonedFrom; }
    void setClonedFrom(const std::string& uid) { clonedFrom = uid; }

    /** True for a clone: the layer answers for itself what its modules ask. */
    bool isInClonedLayer() override { return !clonedFrom.empty(); }

    /** A module of the layer had a parameter set (any thread); the instrument reads it at its tick. */
    void markParametersChanged() noexcept override { parametersChanged.store(true, std::memory_order_relaxed); }
    bool haveParametersChanged() const noexcept { return parametersChanged.load(std::memory_order_relaxed); }
    void clearParametersChanged() noexcept { parametersChanged.store(false, std::memory_order_relaxed); }

private:
    std::atomic<int> polyphony{1};
    std::string clonedFrom;
    std::atomic<bool> parametersChanged{false};
};

} // namespace Znt
