#pragma once

#include "framework/modulation/ModulationSource.h"

#include <string>
#include <vector>

namespace Znt {

// The named control outputs of an analysis or dynamics effect (the compressor's
// "RMS" and "Gain Reduction", an envelope follower's "Env"): values in 0..1 that
// the module's voices publish while they render. A module adds this beside its kind
// base and registers its outputs in its constructor, so the storage never changes
// afterwards and the audio thread writes without allocating or locking.
//
// The outputs are also a modulation source: links made from getModulationSource
// (with the instrument's link pool) let an output drive any module parameter, as a
// modulator's output does; a link's source output is the output's index.
//
// Threads: names are written by the constructing thread only. Values are written
// on the audio thread and read on any thread as relaxed 32-bit accesses: a reader
// sees the previous or the new value, with no order between outputs.
class ZntQmodSource
{
public:
    /** Outputs whose links take their connections from pool (null: no links can be made). */
    explicit ZntQmodSource(Tamber::ModulationLinkPool* pool) noexcept : source(*this, pool) {}
    virtual ~ZntQmodSource();

    ZntQmodSource(const ZntQmodSource&) = delete;
    ZntQmodSource& operator=(const ZntQmodSource&) = delete;

    /** Appends an output holding initial; answers its index. Constructor only (it allocates). */
    int addOutput(const std::string& name, float initial);

    /** Number of outputs. */
    int getNumControlOutputs() const noexcept { return static_cast<int>(values.size()); }
    /** Display name of an output; empty outside. */
    const std::string& getControlOutputName(int index) const noexcept;
    /** Current value of an output; 0 outside. */
    float getControlOutputValue(int index) const noexcept;
    /** Publishes an output's value clamped to 0..1; an index outside is skipped. Audio thread. */
    void setControlOutputValue(int index, float value) noexcept;

    /** The outputs as the source of modulation links. */
    Tamber::ModulationSource& getModulationSource() noexcept { return source; }

private:
    // The modulation face: answers the published value of the link's output.
    class OutputSource : public Tamber::ModulationSource
    {
    public:
        OutputSource(ZntQmodSource& owner, Tamber::ModulationLinkPool* pool) noexcept
            : Tamber::ModulationSource(pool), outputs(owner)
        {
        }
        float getOutputValue(unsigned output) override
        {
            return outputs.getControlOutputValue(static_cast<int>(output));
        }

    private:
        ZntQmodSource& outputs;
    };

    std::vector<float> values;
    std::vector<std::string> names;
    OutputSource source;
};

} // namespace Znt
