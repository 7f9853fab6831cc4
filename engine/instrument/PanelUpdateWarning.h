#pragma once

#include <chrono>
#include <string>

namespace Znt {

// The warning that a preset needs a newer panel, shown by the primary instrument of
// any instance. One time point is shared by the whole process: the first request
// only starts the clock, and later ones show the box only when more than two
// seconds passed since the last box (or the first request), so loading a preset
// made of many outdated panels shows one box, not one per panel.
//
// Threads: UI thread only (the time point is not synchronised).
class PanelUpdateWarning
{
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    /** Requests closer together than this show nothing. */
    static constexpr long long quietMs = 2000;

    /** Shows "This preset requires an update to the <panel> panel" when the quiet time has passed. */
    static void request(const std::string& panel);

    /** The clock the requests read (the steady clock unless replaced); a null one restores it. */
    static void setClock(Now now) noexcept;

    /** Forgets the time point, so the next request starts the clock again. */
    static void reset() noexcept;
};

} // namespace Znt
