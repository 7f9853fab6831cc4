#pragma once

#include "engine/modules/base/SettingsFields.h"

#include <atomic>

namespace Znt {

// "pluginSettings" of every bridged library effect: whether a host transport stop
// or start clears the effect (its delay lines, tails and envelopes), both off until
// a saved state, the product description or a script turns them on.
//
// Threads: written on the UI thread (state restore, the script property); the two
// answers are read on the audio thread at transport changes, from atomic copies
// published after every write, so a read meets the old or the new value.
class ZntQ7Settings : public TableSettings<ZntQ7Settings>
{
public:
    ZntQ7Settings() { reset(); }

    /** The keys with their members and defaults. */
    static const SettingsFields<ZntQ7Settings>& fields();

    /** Both options off, then each key present with a boolean; a value that is no object changes nothing else. */
    bool setState(picojson::value& in) override;
    using TableSettings<ZntQ7Settings>::setState;

    /** Both options off. */
    void reset() override;

    /** Clear the effect when the host transport stops (audio thread). */
    bool clearsOnTransportStop() const noexcept { return stopClears.load(std::memory_order_relaxed); }
    /** Clear the effect when the host transport starts (audio thread). */
    bool clearsOnTransportStart() const noexcept { return startClears.load(std::memory_order_relaxed); }

private:
    // The audio thread's copies of the fields.
    void publish() noexcept;

    bool clearOnTransportStop = false;
    bool clearOnTransportStart = false;
    std::atomic<bool> stopClears{false};
    std::atomic<bool> startClears{false};
};

} // namespace Znt
