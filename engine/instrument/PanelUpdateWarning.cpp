/*
 * Keeps one process-wide time point and shows a box only when a request comes late enough after
 * it.
 */
#include "engine/instrument/PanelUpdateWarning.h"

#include "platform/Alert.h"

#include <optional>

namespace Znt {

namespace {

PanelUpdateWarning::Now clock = &PanelUpdateWarning::Clock::now;
std::optional<PanelUpdateWarning::Clock::time_point> lastWarning;

} // namespace

void PanelUpdateWarning::request(const std::string& panel)
{
    const Clock::time_point now = clock();
    // On the first request the elapsed time is therefore 0, which returns below.
    if (!lastWarning)
        lastWarning = now;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastWarning).count();
    if (elapsed <= quietMs)
        return;
    // Silent requests do not move the time point, so they never prolong the quiet time.
    lastWarning = now;
    Tamber::alert("Warning", "This preset requires an update to the " + panel + " panel", 1, false);
}

void PanelUpdateWarning::setClock(Now now) noexcept
{
    clock = now != nullptr ? now : &Clock::now;
}

void PanelUpdateWarning::reset() noexcept
{
    lastWarning.reset();
}

} // namespace Znt
