/*
 * Turns the text of a division file into two sorted tables and a label map, and writes them back
 * as one array. Text passes from load through applyText to setState, which adds each usable row to
 * the full table, a marked row to the common table as well, and a label to a map keyed by ratio.
 * The float ratio is the one link between the three, so getState and getLabel join them by exact
 * comparison. A text that leaves the full table empty makes load apply the built-in text instead.
 */
#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace Znt {
namespace {

// Ratios are the 32-bit floats nearest to 1 / the label's value in beats; a label of a
// whole number, a blank and a fraction stands for their sum.
constexpr std::string_view builtInText = R"json([
    [0.125, true, "8"], [0.12903225, false, "7 3/4"], [0.13043478, false, "7 2/3"], [0.13333334, false, "7 1/2"],
    [0.13636364, false, "7 1/3"], [0.13793103, false, "7 1/4"], [0.14285715, false, "7"], [0.14814815, false, "6 3/4"],
    [0.15000001, false, "6 2/3"], [0.15384616, false, "6 1/2"], [0.15789473, false, "6 1/3"], [0.16, false, "6 1/4"],
    [0.16666667, true, "6"], [0.17391305, false, "5 3/4"], [0.17647059, false, "5 2/3"], [0.18181819, false, "5 1/2"],
    [0.1875, false, "5 1/3"], [0.19047619, false, "5 1/4"], [0.2, true, "5"], [0.21052632, false, "4 3/4"],
    [0.21428572, false, "4 2/3"], [0.22222222, false, "4 1/2"], [0.23076923, false, "4 1/3"], [0.23529412, false, "4 1/4"],
    [0.25, true, "4"], [0.26666668, false, "3 3/4"], [0.27272728, false, "3 2/3"], [0.2857143, true, "3 1/2"],
    [0.30000001, false, "3 1/3"], [0.30769232, false, "3 1/4"], [0.33333334, true, "3"], [0.36363637, false, "2 3/4"],
    [0.375, false, "2 2/3"], [0.40000001, true, "2 1/2"], [0.42857143, false, "2 1/3"], [0.44444445, false, "2 1/4"],
    [0.5, true, "2"], [0.5714286, true, "1 3/4"], [0.60000002, true, "1 2/3"], [0.66666669, true, "1 1/2"],
    [0.75, true, "1 1/3"], [0.80000001, true, "1 1/4"], [1.0, true, "1"], [1.03225803, false, "31/32"],
    [1.04347825, false, "23/24"], [1.06666672, false, "15/16"], [1.09090912, false, "11/12"], [1.10344827, false, "29/32"],
    [1.14285719, false, "7/8"], [1.18518519, false, "27/32"], [1.20000005, false, "10/12"], [1.23076928, false, "13/16"],
    [1.26315784, false, "19/24"], [1.27999997, false, "25/32"], [1.33333337, true, "3/4"], [1.39130437, false, "23/32"],
    [1.41176474, false, "17/24"], [1.4545455, false, "11/16"], [1.5, true, "2/3"], [1.52380955, false, "21/32"],
    [1.60000002, false, "5/8"], [1.68421054, false, "19/32"], [1.71428573, false, "7/12"], [1.77777779, false, "9/16"],
    [1.84615386, false, "13/24"], [1.88235295, false, "17/32"], [2.0, true, "1/2"], [2.13333344, false, "15/32"],
    [2.18181825, false, "11/24"], [2.28571439, false, "7/16"], [2.4000001, false, "5/12"], [2.46153855, false, "13/32"],
    [2.66666675, false, "3/8"], [2.909091, false, "11/32"], [3.0, true, "1/3"], [3.20000005, false, "5/16"],
    [3.42857146, false, "7/24"], [3.55555558, false, "9/32"], [4.0, true, "1/4"], [4.57142878, false, "7/32"],
    [4.80000019, false, "5/24"], [5.0, true, "1/5"], [5.33333349, false, "3/16"], [6.0, true, "1/6"],
    [6.4000001, false, "5/32"], [8.0, true, "1/8"], [10.66666698, false, "3/32"], [12.0, true, "1/12"],
    [16.0, true, "1/16"], [24.0, true, "1/24"], [32.0, true, "1/32"], [48.0, false, "1/48"],
    [64.0, false, "1/64"], [96.0, false, "1/96"], [128.0, false, "1/128"], [99999999999999.0, false, "OFF"]
])json";

} // namespace

std::string_view ProjectTempoSyncDivisionsManagers::defaultText() noexcept
{
    // The view points into a string literal, which has static storage, so it stays valid for the
    // whole run.
    return builtInText;
}

void ProjectTempoSyncDivisionsManagers::getState(picojson::value& out)
{
    const auto& commonRows = common.getDivisions();
    picojson::array rows;
    rows.reserve(all.size());
    for (const auto& division : all.getDivisions())
    {
        // Exact float equality works because setState hands the same float to both tables. Rows do
        // not remember their own flag or text: if a ratio occurs twice and one row was marked
        // common, both are written as common, with the same label.
        const bool isCommon = std::any_of(commonRows.begin(), commonRows.end(),
                                          [&](const TempoSyncDivision& row) { return row.ratio == division.ratio; });
        rows.push_back(picojson::value(picojson::array{Tamber::jsonNumber(division.ratio), picojson::value(isCommon),
                                                       picojson::value(getLabel(division.ratio))}));
    }
    out = picojson::value(std::move(rows));
}

bool ProjectTempoSyncDivisionsManagers::setState(picojson::value& in)
{
    if (!in.is<picojson::array>())
        return false;
    // Both tables restart empty, so a reload does not pile new rows on old ones. The label map is
    // left alone: after a file that labelled 0.5 as "2", a new row [0.5, true] still shows "2".
    all = TempoSyncDivisionsManager();
    common = TempoSyncDivisionsManager();
    for (const auto& row : in.get<picojson::array>())
    {
        // A row is [number, boolean, string]; one that does not start with a number
        // (of float range) carries no division and is passed over rather than read as garbage.
        if (!row.is<picojson::array>())
            continue;
        const auto& elements = row.get<picojson::array>();
        float ratio = 0.0f;
        if (elements.empty() || !Tamber::Json::toFloat(elements[0], ratio))
            continue;
        // Insertion sorts, so the order of rows in the file does not matter here. A repeated ratio
        // is not merged: it takes two rows, and so two places when a value selects by position.
        all.addDivision(ratio);
        // The size tests allow short rows: [0.5] alone gives a division that is not common and
        // sets no label.
        if (elements.size() > 1 && elements[1].is<bool>() && elements[1].get<bool>())
            common.addDivision(ratio);
        // The key is the ratio after conversion to float, the very value the tables hold, so a
        // lookup with a row's ratio finds it. For a repeated ratio the last label wins.
        if (elements.size() > 2 && elements[2].is<std::string>())
            labels[ratio] = elements[2].get<std::string>();
    }
    return true;
}

bool ProjectTempoSyncDivisionsManagers::applyText(std::string_view text)
{
    try
    {
        // Calls the base class's overload for text, which needs a std::string and therefore a copy
        // of the view.
        return Tamber::Serializable::setState(std::string(text));
    }
    catch (const std::overflow_error&)
    {
        // picojson refuses a number beyond the range of a double by throwing.
        return false;
    }
}

void ProjectTempoSyncDivisionsManagers::load(const std::string& fileText)
{
    // The order of the tests matters: all.empty() means something only after applyText has run. A
    // text such as [["x"]] is an array, so setState answers true, yet it leaves the full table
    // without rows, and this last test catches it.
    if (fileText.empty() || !applyText(fileText) || all.empty())
        applyText(builtInText);
}

std::string ProjectTempoSyncDivisionsManagers::getLabel(float ratio) const
{
    // find leaves the map as it is, where operator[] would insert an empty label and could not be
    // used in a const method. The match is exact: 0.3333f does not find the label stored under
    // 0.33333334f.
    const auto found = labels.find(ratio);
    return found != labels.end() ? found->second : std::string();
}

} // namespace Znt
