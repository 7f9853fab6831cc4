/*
 * Restoring or resetting writes the plain fields through the table, then copies them to the
 * atomics the audio thread reads.
 */
#include "bridge/ZntQ7Settings.h"

namespace Znt {

const SettingsFields<ZntQ7Settings>& ZntQ7Settings::fields()
{
    using S = ZntQ7Settings;
    static const SettingsFields<S> table{
        field("clearOnTransportStop", &S::clearOnTransportStop, false),
        field("clearOnTransportStart", &S::clearOnTransportStart, false),
    };
    return table;
}

bool ZntQ7Settings::setState(picojson::value& in)
{
    TableSettings<ZntQ7Settings>::setState(in);
    publish();
    return true;
}

void ZntQ7Settings::reset()
{
    TableSettings<ZntQ7Settings>::reset();
    publish();
}

void ZntQ7Settings::publish() noexcept
{
    // Relaxed order is enough: each flag stands alone and guards no other data.
    stopClears.store(clearOnTransportStop, std::memory_order_relaxed);
    startClears.store(clearOnTransportStart, std::memory_order_relaxed);
}

} // namespace Znt
