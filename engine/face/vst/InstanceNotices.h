#pragma once

#include "platform/Alert.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tamber {

// What one instance says for as long as it holds: a state it refused, a host rate or block
// size its modules cannot take, a block it passed to the host as silence, a host rate below
// the lowest it plays at. Each stands in the instance's editor (its band of messages, live)
// until what it says no longer holds, and is said on standard error once by the instance:
// a second instance meeting the same fault says it too.
//
// Threads: show and clear on the instance's UI side (the host's threads, one at a time);
// lines and generation on the editor's; noteSilencedBlock on the audio thread, which only
// raises an atomic flag that the UI side takes.
class InstanceNotices
{
public:
    // What stands, in the order the band shows it.
    enum class Kind
    {
        refusedState,
        refusedSampleRate,
        refusedBlockSize,
        silencedBlock,
        sampleRateTooLow,
        count
    };

    /** The lines that stand for kind from now on ("title: message" each; none clears it). */
    void show(Kind kind, std::vector<std::string> lines);
    /** Nothing stands for kind any longer. */
    void clear(Kind kind) { show(kind, {}); }
    /** True while something stands for kind. */
    bool shows(Kind kind) const;

    /** Every line that stands, kind by kind. */
    std::vector<std::string> lines() const;
    /** Raised by every change of what stands: the editor redraws its band when it moves. */
    std::uint64_t generation() const noexcept { return changes.load(std::memory_order_acquire); }

    /** What the instance has said on standard error, each text once (see Platform::tellOnStandardError). */
    Platform::AlertLog& told() noexcept { return toldLines; }

    /** A block went to the host as silence (audio thread: no allocation, no lock). */
    void noteSilencedBlock() noexcept { silenced.store(true, std::memory_order_release); }
    /** True, once, when a block went as silence since the last call (UI side). */
    bool takeSilencedBlock() noexcept { return silenced.exchange(false, std::memory_order_acq_rel); }

private:
    mutable std::mutex mutex;
    std::array<std::vector<std::string>, static_cast<std::size_t>(Kind::count)> standing;
    std::atomic<std::uint64_t> changes{0};
    std::atomic<bool> silenced{false};
    Platform::AlertLog toldLines;
};

} // namespace Tamber
