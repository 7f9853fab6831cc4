#pragma once

// The patch's own helpers for its assignment chains; included by its sources only.

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsplib/patch/patch/Q7Assignment.h"
#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

/**
    Marks a thread as inside what the patch changes under its readers (a source chain, a
    slot's relative chain, the part parameter table) for its lifetime: idle deletes
    what was unlinked or replaced only when no reader is inside, and a reader that
    enters later no longer reaches it. Taken before the head or table is read.
*/
class Q7Patch::ChainReader
{
public:
    explicit ChainReader(const Q7Patch& patch) noexcept : readers(patch.chainReaders) { readers.fetch_add(1); }
    ~ChainReader() { readers.fetch_sub(1); }

    ChainReader(const ChainReader&) = delete;
    ChainReader& operator=(const ChainReader&) = delete;

private:
    std::atomic<std::int32_t>& readers;
};

/** A MIDI learn: made by startLearn, taken over by the controller that moves next and
    installed by idle. */
struct Q7Patch::PendingLearn
{
    std::unique_ptr<Q7Assignment> assignment;
    std::uint32_t targetSerial = 0; ///< the target part's serial, to tell a removed part
    bool replace = true;
    bool exclusive = false;
    std::int32_t cc = -1;
};

/** An assignment read from a state, installed once its part is published. */
struct Q7Patch::DeferredAssignment
{
    std::unique_ptr<Q7Assignment> assignment;
    std::int32_t kind = 0;
    std::int32_t index = 0;
    bool deactivateIfTaken = false;
};

} // namespace Fenn::Q7M
