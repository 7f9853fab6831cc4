#pragma once

#include "framework/singletons/Executionner.h"
#include "framework/singletons/Registry.h"
#include "modules/oscillators/wavetable/WavetableDefinition.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Znt::Osc {

/** A loaded wavetable file: one definition per row, shared read-only by oscillators and their voices. */
using WavetableSet = std::vector<std::unique_ptr<WavetableDefinition>>;

// What a shared set is known by: the file (its resolved sample name, unique in the
// process) and the shape it was built in. Two oscillators whose settings build the
// same file differently get sets of their own.
struct WavetableSetKey
{
    std::string file;
    std::int64_t rows = 0;
    std::int64_t rowLength = 0;
    std::int64_t tablesPerOctave = 0;
    bool removeRipples = false;
    bool fixedTableSize = false;

    auto operator<=>(const WavetableSetKey&) const = default;
};

// The wavetable sets loaded in the process, so that oscillators playing one file
// hold one copy of it. It keeps weak references only: a set lives while some
// oscillator (or a voice's render) holds it, and an entry whose set is gone counts
// as absent. Created on first use, deleted at teardown. UI thread only; no lock.
class WavetableDataRegistry : public Tamber::Registry<std::weak_ptr<const WavetableSet>, WavetableSetKey>,
                              public Tamber::Singleton<WavetableDataRegistry>
{
public:
    /** The live set registered under key; null when none is or it is gone. */
    std::shared_ptr<const WavetableSet> findLive(const WavetableSetKey& key) const;

    /** Registers set under key unless a live set is registered there already; a gone entry is replaced. */
    void store(const WavetableSetKey& key, const std::shared_ptr<const WavetableSet>& set);
};

} // namespace Znt::Osc
