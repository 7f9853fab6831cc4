/*
 * Maps a normalised value to one row of a division table and turns that row into seconds, hertz,
 * beats or a label. The four readers go through select, which sets the direction and falls back to
 * a fixed table when there are no rows, while selectedIndex does the rounding. addDivision sorts
 * rows as they arrive, but setState keeps the saved order, so selection there follows the stored
 * positions.
 */
#include "engine/project/divisions/TempoSyncDivisionsManager.h"

#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Znt {
namespace {

// Divides without a test for offRatio, so that marker does not belong in the table below;
// makeDivision handles it for rows built at run time.
constexpr TempoSyncDivision builtIn(float ratio)
{
    return {ratio, 1.0f / ratio};
}

// The common rows of the default table. An empty table (a module state saved with no
// rows, a division file without common rows) selects from these, so that a synced
// time or rate is always a musical one.
constexpr std::array<TempoSyncDivision, 26> builtInCommonDivisions{
    builtIn(0.125f),      builtIn(0.16666667f), builtIn(0.2f),        builtIn(0.25f),      builtIn(0.2857143f),
    builtIn(0.33333334f), builtIn(0.40000001f), builtIn(0.5f),        builtIn(0.5714286f), builtIn(0.60000002f),
    builtIn(0.66666669f), builtIn(0.75f),       builtIn(0.80000001f), builtIn(1.0f),       builtIn(1.33333337f),
    builtIn(1.5f),        builtIn(2.0f),        builtIn(3.0f),        builtIn(4.0f),       builtIn(5.0f),
    builtIn(6.0f),        builtIn(8.0f),        builtIn(12.0f),       builtIn(16.0f),      builtIn(24.0f),
    builtIn(32.0f)};

// (rows − 1) × position rounded to the nearest row, halves to even. Values outside
// 0..1 and NaN stay inside the table.
std::size_t selectedIndex(std::size_t count, float position) noexcept
{
    // count must be at least 1, or the unsigned subtraction wraps around. select keeps to this by
    // passing the fixed table's 26 when there are no rows.
    const std::size_t last = count - 1;
    const float scaled = static_cast<float>(last) * position;
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // ends at row 0 and never reaches the cast to an integer.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= static_cast<float>(last))
        return last;
    const float below = std::floor(scaled);
    auto index = static_cast<std::size_t>(below);
    const float fraction = scaled - below;
    // With 4 rows and position 0.5, scaled is 1.5 and the odd index 1 moves up to 2; with 6 rows
    // it is 2.5 and the even index 2 stays.
    if (fraction > 0.5f || (fraction == 0.5f && (index & 1u) != 0))
        ++index;
    return std::min(index, last);
}

} // namespace

TempoSyncDivision TempoSyncDivisionsManager::makeDivision(float ratio) noexcept
{
    // The marker gets an exact 0 instead of 1e-14, so a time computed from it is exactly 0 as
    // well.
    return {ratio, ratio == offRatio ? 0.0f : 1.0f / ratio};
}

void TempoSyncDivisionsManager::addDivision(float ratio)
{
    // The binary search relies on rows that are already ascending. An equal ratio goes in after
    // the existing one.
    const auto at = std::upper_bound(rows.begin(), rows.end(), ratio,
                                     [](float r, const TempoSyncDivision& row) { return r < row.ratio; });
    rows.insert(at, makeDivision(ratio));
}

const TempoSyncDivision& TempoSyncDivisionsManager::select(float value, bool flipTimes) const noexcept
{
    // Unflipped, value 0 gives position 1, the last row: in an ascending table the highest ratio
    // and so the shortest division. In the fixed table that is ratio 32, while value 1 gives
    // 0.125, eight beats.
    const float position = flipTimes ? value : 1.0f - value;
    if (rows.empty())
        return builtInCommonDivisions[selectedIndex(builtInCommonDivisions.size(), position)];
    return rows[selectedIndex(rows.size(), position)];
}

float TempoSyncDivisionsManager::getSyncedTime(const TempoSyncContext* project, float inverseTempo,
                                               float value) const noexcept
{
    const bool flipTimes = project != nullptr && project->getFlipTempoSyncTimes();
    // Mirrors the value before select applies its own direction, so with both settings on the two
    // reversals cancel out.
    if (project != nullptr && project->getFlipTempoSyncDelays())
        value = 1.0f - value;
    // For ratio 4 at 120 BPM: 0.25 beats * 60 / 120 = 0.125 seconds.
    return select(value, flipTimes).inverse * 60.0f * inverseTempo;
}

float TempoSyncDivisionsManager::getSyncedRate(const TempoSyncContext* project, float tempo, float value) const noexcept
{
    const bool flipTimes = project != nullptr && project->getFlipTempoSyncTimes();
    // The constant is 1 / 60, from beats per minute to beats per second: ratio 4 at 120 BPM gives
    // about 8 Hz.
    return tempo * 0.016666668f * select(value, flipTimes).ratio;
}

float TempoSyncDivisionsManager::getDivision(const TempoSyncContext* project, float value) const noexcept
{
    const bool flipTimes = project != nullptr && project->getFlipTempoSyncTimes();
    return select(value, flipTimes).inverse;
}

std::string TempoSyncDivisionsManager::getDivisionLabel(const TempoSyncContext* project, float value) const
{
    if (project == nullptr)
        return {};
    // The row may come from a module's own table, but its label comes from the project, found by
    // the row's exact ratio.
    return project->getTempoSyncDivisions().getLabel(select(value, project->getFlipTempoSyncTimes()).ratio);
}

void TempoSyncDivisionsManager::getState(picojson::value& out) const
{
    picojson::array ratios;
    ratios.reserve(rows.size());
    for (const auto& row : rows)
        ratios.push_back(Tamber::jsonNumber(row.ratio));
    out = picojson::value(std::move(ratios));
}

bool TempoSyncDivisionsManager::setState(const picojson::value& in)
{
    if (!in.is<picojson::array>())
        return false;
    const auto& stored = in.get<picojson::array>();
    rows.clear();
    rows.reserve(stored.size());
    for (const auto& element : stored)
    {
        // Preset to the marker, which stands when the element gives no number. Skipping such an
        // element instead would shift the later rows and change what a saved value selects.
        float ratio = offRatio;
        Tamber::Json::toFloat(element, ratio);
        rows.push_back(makeDivision(ratio));
    }
    return true;
}

} // namespace Znt
