#pragma once

#include "framework/modulation/ModulationLink.h"

#include <atomic>
#include <cstdint>

namespace Tamber {

// The output side of modulation: a modulator's voice. It offers output values,
// normally 0..1, and owns the links that go out from it.
class ModulationSource
{
public:
    /** A source that takes its connections from pool (may be null: it then makes none). */
    explicit ModulationSource(ModulationLinkPool* pool) noexcept : pool_(pool) {}

    ModulationSource(const ModulationSource&) = delete;
    ModulationSource& operator=(const ModulationSource&) = delete;

    /** True in the base; nothing in the engine asks. */
    virtual bool isAvailable() { return true; }

    /** Unlinks every outgoing link; they go back to the pool. */
    virtual ~ModulationSource();

    /** The current value of an output. */
    virtual float getOutputValue(unsigned output) = 0;

    /** The level that scales every link's amount (1 in the base). */
    virtual float getOutputLevel() { return 1.0f; }

    /** 0 for plain outputs; other kinds fold the level around 0.5 (see ModulationLink::accumulate). */
    virtual int getOutputKind() { return 0; }

    /** Once per control block: the concrete modulator computes its outputs. */
    virtual void notifySource() {}

    /** The outgoing link whose record carries that link id, or null. */
    ModulationLink* findConnection(std::int64_t linkId) const noexcept;

    /** Unlinks every outgoing link, head first. */
    void removeAllConnections() noexcept;

    /** The newest outgoing link; the rest follow through nextInSource. */
    ModulationLink* firstConnection() const noexcept { return connections_; }

    /** Links from an inactive source are skipped by the modulation pass. */
    bool isActive() const noexcept { return active_.load(std::memory_order_relaxed); }
    void setActive(bool on) noexcept { active_.store(on, std::memory_order_relaxed); }

    /** Where this source's links come from and go back to. */
    ModulationLinkPool* getLinkPool() const noexcept { return pool_; }

private:
    friend class ModulationLink;

    ModulationLink* connections_ = nullptr;
    std::atomic<bool> active_{true};
    ModulationLinkPool* pool_;
};

} // namespace Tamber
