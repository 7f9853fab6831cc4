/*
 * Morphs eight input values between stored snapshots. A voice only marks a morph as pending when
 * X, Y or the settings change; its next control tick then has the module blend the four
 * surrounding cells and write the result to the input parameters, which the outputs read back.
 * Setting "Snapshot" to 1 works the other way, copying the inputs into the nearest cell. After a
 * program state, an optional hold-off ignores X and Y changes for some ticks, so that restored
 * inputs aren't overwritten. The grid lives in the settings object shared by the module and its
 * voices.
 */
#include "modules/modulators/ZntSnapshotModulator.h"

#include "framework/display/ValueTexts.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Znt {

namespace {

// Indexed by parameter index minus X, so the order must follow the enum from X to SelectY.
constexpr const char* ownNames[] = {"X", "Y", "Snapshot", "Select X", "Select Y"};

// The grid cell nearest to position p of count cells; ties to even, as the display counts.
int nearestCell(float p, std::int64_t count) noexcept
{
    // With 2 cells, 0.5 gives 0.5 and rounds to cell 0; with 4 cells it gives 1.5 and rounds to
    // cell 2. The clamp below catches positions outside 0..1.
    const float cell = std::nearbyint(static_cast<float>(count - 1) * p);
    return static_cast<int>(std::clamp(cell, 0.0f, static_cast<float>(count - 1)));
}

// The two cells around position p of count cells and the blend between them.
struct Span
{
    int first;
    int second;
    float blend;
};

// With 4 cells, position 0.5 gives f = 1.5: cells 1 and 2, blend 0.5. Position 1 gives cell 3
// twice with blend 0, so nothing past the last cell is read; a single cell works the same way.
Span spanAt(float p, std::int64_t count) noexcept
{
    // Positions outside 0..1 (modulation beyond its range) stay on the grid.
    const float f = static_cast<float>(count - 1) * std::clamp(p, 0.0f, 1.0f);
    const int first = std::min(static_cast<int>(f), static_cast<int>(count - 1));
    const int second = first == count - 1 ? first : first + 1;
    return {first, second, f - static_cast<float>(first)};
}

} // namespace

// Settings -------------------------------------------------------------------------------------------------------

void ZntSnapshotModulator::ZntSnapshotModulatorSettings::reset()
{
    grid.fill(0.0f);
    gridWidth = 2;
    gridHeight = 2;
    ignoreXYAfterSettingsState = false;
    displays = {};
}

void ZntSnapshotModulator::ZntSnapshotModulatorSettings::listStateMembers(StateMembers& members)
{
    for (int i = 0; i < numInputs; ++i)
        OutputDisplay::listNames(members, i + 1);
}

void ZntSnapshotModulator::ZntSnapshotModulatorSettings::getState(picojson::value& out)
{
    if (!out.is<picojson::object>())
        out = picojson::value(picojson::object{});
    picojson::object& object = out.get<picojson::object>();
    object["ignoreXYAfterSettingsState"] = picojson::value(ignoreXYAfterSettingsState);
    object["gridWidth"] = picojson::value(gridWidth);
    object["gridHeight"] = picojson::value(gridHeight);
    picojson::array values;
    // The whole storage is saved, not just the size in use, so cells outside the current width and
    // height survive a save and load.
    values.reserve(grid.size());
    for (float v : grid)
        values.push_back(Tamber::jsonNumber(v));
    object["grid"] = picojson::value(std::move(values));
    for (int i = 0; i < numInputs; ++i)
        displays[static_cast<std::size_t>(i)].write(object, i + 1);
}

bool ZntSnapshotModulator::ZntSnapshotModulatorSettings::setState(picojson::value& in)
{
    // Starting from the defaults means a missing size stays 2 and a missing or refused grid is all
    // zeros, never a leftover of the previous state.
    reset();
    using namespace Tamber::Json;
    // The storage holds 16 columns and 4 rows: a size beyond them would read and
    // write outside the grid.
    if (readInteger(in, "gridWidth", gridWidth))
        gridWidth = std::clamp<std::int64_t>(gridWidth, 1, maxColumns);
    if (readInteger(in, "gridHeight", gridHeight))
        gridHeight = std::clamp<std::int64_t>(gridHeight, 1, maxRows);
    // A state without this key turns the hold-off on, although reset() leaves it off.
    ignoreXYAfterSettingsState = boolOr(in, "ignoreXYAfterSettingsState", true);
    if (const picojson::value* saved = member(in, "grid"); saved != nullptr && saved->is<picojson::array>())
    {
        const picojson::array& values = saved->get<picojson::array>();
        // Values go into a temporary first, so one unreadable entry rejects the grid as a whole
        // instead of leaving it half filled. Entries past the 512th are ignored.
        std::array<float, gridSize> read{};
        bool whole = values.size() >= gridSize;
        for (std::size_t i = 0; whole && i < gridSize; ++i)
            whole = toFloat(values[i], read[i]);
        if (whole)
            grid = read;
    }
    for (int i = 0; i < numInputs; ++i)
        displays[static_cast<std::size_t>(i)].read(in, i + 1);
    return true;
}

// Module ---------------------------------------------------------------------------------------------------------

ZntSnapshotModulator::ZntSnapshotModulator(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<ZntSnapshotModulatorSettings>());
}

ZntSnapshotModulator::~ZntSnapshotModulator() = default;

std::string ZntSnapshotModulator::getParameterName(int index)
{
    if (index >= X && index < Input1)
        return ownNames[index - X];
    if (index >= Input1 && index < NumParameters)
        return fmt::format("Input{}", index - Input1 + 1);
    return ZntModulator::getParameterName(index);
}

float ZntSnapshotModulator::getParameterDefaultValue(int index)
{
    return index >= X ? 0.0f : ZntModulator::getParameterDefaultValue(index);
}

std::string ZntSnapshotModulator::getModulationOutputName(int index)
{
    return index >= 0 && index < numInputs ? fmt::format("V{}", index + 1) : std::string();
}

void ZntSnapshotModulator::setParameter(int index, float value)
{
    ZntModulator::setParameter(index, value);
    // The link is one-way: "Select X" moves X, but moving X leaves "Select X" where it was.
    if (index == SelectX)
        ZntModulator::setParameter(X, value);
    else if (index == SelectY)
        ZntModulator::setParameter(Y, value);
}

std::string ZntSnapshotModulator::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    // Cells are shown counting from 1: with a width of 4, the value 0.5 lands on cell 2 and shows
    // "3".
    case X: return fmt::format("{}", nearestCell(value, getGridWidth()) + 1);
    case Y: return fmt::format("{}", nearestCell(value, getGridHeight()) + 1);
    case Snapshot: return Tamber::formatOnOff(value);
    default: break;
    }
    if (index >= Input1 && index < NumParameters)
    {
        const int input = index - Input1;
        std::string text = snapshotSettings().displays[static_cast<std::size_t>(input)].describe(*this, input, value);
        if (!text.empty())
            return text;
    }
    return ZntModulator::getParameterDisplay(index, value);
}

// Blends along X in the upper and lower row, then between the two results along Y. With corners 0
// and 1 above, 0.4 and 0.8 below, x blend 0.25 and y blend 0.5: a = 0.25, b = 0.5, result 0.375.
void ZntSnapshotModulator::applyGridPosition(float x, float y) noexcept
{
    ZntSnapshotModulatorSettings& s = mutableSettings();
    const Span across = spanAt(x, s.gridWidth);
    const Span down = spanAt(y, s.gridHeight);
    for (int k = 0; k < numInputs; ++k)
    {
        const float topLeft = s.cell(across.first, down.first, k);
        const float bottomLeft = s.cell(across.first, down.second, k);
        const float a = topLeft + (s.cell(across.second, down.first, k) - topLeft) * across.blend;
        const float b = bottomLeft + (s.cell(across.second, down.second, k) - bottomLeft) * across.blend;
        // This overwrites values the user set by hand unless they were captured. The voice's
        // handler requests no morph for input changes, so the writes don't trigger another one.
        setParameter(Input1 + k, a + (b - a) * down.blend);
    }
}

void ZntSnapshotModulator::captureSnapshot(float x, float y, const std::array<float, numInputs>& values) noexcept
{
    ZntSnapshotModulatorSettings& s = mutableSettings();
    const int column = nearestCell(x, s.gridWidth);
    const int row = nearestCell(y, s.gridHeight);
    // A row always spans 16 columns in storage, whatever the width in use, so resizing the grid
    // doesn't shift stored cells: value 2 of column 3, row 1 sits at (16 + 3) × 8 + 2 = 154.
    for (int k = 0; k < numInputs; ++k)
        s.cell(column, row, k) = values[static_cast<std::size_t>(k)];
}

// Voice ----------------------------------------------------------------------------------------------------------

void ZntSnapshotModulator::Voice::setParameter(int index, float v, float previous)
{
    ModulatorVoice::setParameter(index, v, previous);
    if (index == X || index == Y)
    {
        // A change during the hold-off is not caught up later; the point takes effect with the
        // next morph request.
        if (holdOffTicks == 0)
            recomputePending = true;
    }
    else if (index == Snapshot && v == 1.0f)
    {
        std::array<float, numInputs> inputs{};
        for (int k = 0; k < numInputs; ++k)
            inputs[static_cast<std::size_t>(k)] = getWorkingValue(Input1 + k);
        snapshots->captureSnapshot(getWorkingValue(X), getWorkingValue(Y), inputs);
        // Requested even during the hold-off. If the point lies between cells, the inputs then
        // move from the captured values to the blend at that point.
        recomputePending = true;
    }
}

void ZntSnapshotModulator::Voice::start()
{
    // Starting a voice alone doesn't morph, so the inputs keep their values. Clearing comes before
    // the base start, so a request raised during that start still counts.
    recomputePending = false;
    ModulatorVoice::start();
}

void ZntSnapshotModulator::Voice::settingsChanged()
{
    recomputePending = true;
}

void ZntSnapshotModulator::Voice::resetAfterProgramChange()
{
    ModulatorVoice::resetAfterProgramChange();
    if (snapshots->isIgnoringXYAfterSettingsState())
    {
        // A morph still pending here would replace the restored inputs on the next tick, so it is
        // cancelled along with starting the hold-off.
        recomputePending = false;
        holdOffTicks = holdOffAfterState;
    }
}

void ZntSnapshotModulator::Voice::notifySource()
{
    if (holdOffTicks > 0)
        --holdOffTicks;
    // The hold-off isn't checked here: it blocks requests from X and Y, while those from a
    // settings change or a capture still run.
    if (recomputePending)
    {
        snapshots->applyGridPosition(getWorkingValue(X), getWorkingValue(Y));
        recomputePending = false;
    }
}

float ZntSnapshotModulator::Voice::getOutputValue(unsigned output)
{
    // Read from the module's parameters, so all voices publish the same values.
    return output < static_cast<unsigned>(numInputs) ? snapshots->getParameter(Input1 + static_cast<int>(output))
                                                     : 0.0f;
}

} // namespace Znt
