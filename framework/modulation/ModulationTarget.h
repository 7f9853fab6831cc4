#pragma once

#include "framework/modulation/ModulationLink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tamber {

// The input side of modulation: a module's voice (or a module's bypass processor).
// It holds one modulated value per parameter; once per control block the audio
// thread runs applyModulations, which folds every incoming link into those values.
class ModulationTarget
{
public:
    /** A target with numParameters values, all 0. */
    explicit ModulationTarget(std::size_t numParameters);

    ModulationTarget(const ModulationTarget&) = delete;
    ModulationTarget& operator=(const ModulationTarget&) = delete;

    /** Unlinks every incoming link (without touching the values, which go with the target). */
    virtual ~ModulationTarget();

    /** Puts the link at the head of the incoming list when this is its target. */
    virtual void addConnection(ModulationLink* link);

    /** Unlinks every incoming link, head first; modulated parameters return to their own values. */
    virtual void removeAllConnections();

    /**
     * The modulation pass (audio thread, once per control block): every enabled
     * link from an active source shapes its source's output and folds it into its
     * parameter's multiplier and offset; each modulated parameter becomes its own
     * value times the multiplier plus the offset, clamped to 0..1, and parameters
     * no longer modulated return to their own values. Allocates nothing.
     */
    virtual void applyModulations();

    /**
     * Ends the modulation of every parameter the last pass modulated, as a pass without
     * their links would: each returns to its own value, and the next pass modulates it
     * anew. A reset calls it, so that nothing a pass made of its sources' earlier outputs
     * outlives it; a one-shot link that a pass spent is armed again, to apply once as in a
     * fresh instance. Allocates nothing.
     */
    void endModulations();

    /** Stores a modulated value; an index outside the values is ignored. */
    virtual void setModulation(int index, float value);

    /** The stored value; 0 outside the values. */
    virtual float getModulation(int index);

    /** The parameter's own (unmodulated) value. */
    virtual float getParameterValue(int index) = 0;

    /** Whether the parameter is centred at 0.5. */
    virtual bool isParameterBipolar(int index) = 0;

    /** The newest incoming link; the rest follow through nextInTarget. */
    ModulationLink* firstConnection() const noexcept { return connections_; }

    /** Whether the last pass modulated the parameter. */
    bool wasModulated(int index) const noexcept;

    /** Number of values. */
    std::size_t getNumValues() const noexcept { return values_.size(); }

protected:
    /** One modulated value per parameter; derived voices use it as their working copy. */
    std::vector<float> values_;

private:
    friend class ModulationLink;

    // Parameters in previous but not in the current pass's set return to their own values.
    void returnToOwnValues(const std::uint64_t previous[2]);

    ModulationLink* connections_ = nullptr;
    std::uint64_t modulated_[2] = {0, 0};
};

} // namespace Tamber
