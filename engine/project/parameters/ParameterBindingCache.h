#pragma once

#include "engine/project/parameters/ParameterRecord.h"
#include "engine/project/parameters/ParameterTargets.h"

#include <atomic>
#include <string>
#include <vector>

namespace Znt {

// The module pointers of the parameter records: found by name on the UI thread, then
// read from any thread. While the UI thread replaces modules (from clear to the next
// bind, and inside forget) the cache is frozen, and every reader still inside a
// module call has left before a module can go, so a host write never reaches a
// deleted module.
//
// Threads. bind, clear and forget run on the UI thread; readers on any thread, and
// only the UI thread looks a module up by name.
class ParameterBindingCache
{
public:
    // A reader of cached module pointers for the length of a scope: it counts itself
    // in, then answers whether the cache may be used (not while it is frozen).
    class Reader
    {
    public:
        explicit Reader(ParameterBindingCache& cache) noexcept;
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        explicit operator bool() const noexcept { return usable; }

    private:
        ParameterBindingCache& cache;
        bool usable = false;
    };

    /** Freezes the cache and waits until no reader is inside it. */
    void freeze() noexcept;

    /** Lets readers use the cache again. */
    void thaw() noexcept { frozen.store(false); }

    /** Resolves and caches every target's module (and modulator links) and each record's display module. */
    void bind(std::vector<ParameterRecord>& records, ParameterModuleResolver* instrument);

    /** Freezes the cache and forgets every pointer; it stays frozen until the next thaw. */
    void clear(std::vector<ParameterRecord>& records);

    /** Forgets every pointer to module (or to its links), once no reader is inside it. */
    void forget(std::vector<ParameterRecord>& records, Tamber::InternalPlugin* module);

    /** The target's module: the cached one, else looked up (when allowed) and cached. */
    Tamber::InternalPlugin* moduleFor(ParameterTarget& target, ParameterModuleResolver* instrument, bool mayLookUp);

    /** The links of the target's module when it is a modulator, cached likewise. */
    ModulatorLinks* modulatorFor(ParameterTarget& target, ParameterModuleResolver* instrument, bool mayLookUp);

    /** The module that displays the record at host value x: "du", else the target whose range holds x. */
    Tamber::InternalPlugin* displayModuleFor(ParameterRecord& record, ParameterModuleResolver* instrument, float x);

private:
    static Tamber::InternalPlugin* lookUp(ParameterModuleResolver* instrument, const std::string& name, bool mayLookUp);

    std::atomic<int> readers{0};
    std::atomic<bool> frozen{true};
};

} // namespace Znt
