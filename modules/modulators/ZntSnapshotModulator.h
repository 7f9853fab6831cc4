#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "modules/modulators/shared/OutputDisplay.h"

#include <array>
#include <cstdint>
#include <string>

namespace Znt {

// "lSNAP", "Snapshots": a grid of up to 16 × 4 snapshots of eight values. "X" and
// "Y" pick a point of the grid; the four snapshots around it are blended
// bilinearly into the eight inputs, which are also the eight outputs. Setting
// "Snapshot" to 1 stores the inputs into the cell nearest to the point. The user
// sets eight values by hand, captures them at grid points, then moves X and Y (by
// hand, automation or another modulator) to blend between the captured sets.
//
// Threads: the morph and the capture run on the audio thread at the control tick;
// the grid is read and written there without a lock, and replaced by settings
// loads on the UI thread.
class ZntSnapshotModulator : public ModuleKit<ZntSnapshotModulator, ZntModulator, "lSNAP">
{
public:
    static constexpr int numInputs = 8;
    static constexpr int maxColumns = 16;
    static constexpr int maxRows = 4;
    static constexpr std::size_t gridSize = static_cast<std::size_t>(maxColumns * maxRows * numInputs);

    enum Parameter
    {
        X = 7,        // position across the columns
        Y = 8,        // position across the rows
        Snapshot = 9, // exactly 1 stores the inputs into the nearest cell
        SelectX = 10, // sets X too
        SelectY = 11, // sets Y too
        Input1 = 12,  // the eight values, Input1 to Input8; also the outputs
        NumParameters = Input1 + numInputs
    };

    /** Control ticks during which X and Y are ignored after a program state was applied. */
    static constexpr std::int32_t holdOffAfterState = 16;

    // "pluginSettings": the grid, its size in use, the hold-off after states and the inputs' displays.
    class ZntSnapshotModulatorSettings : public ZntPlugin::Settings
    {
    public:
        ZntSnapshotModulatorSettings() { reset(); }
        void getState(picojson::value& out) override;
        /** Sizes are clamped to the grid; a "grid" of fewer than 512 numbers, or with anything else, is refused. */
        bool setState(picojson::value& in) override;
        using ZntPlugin::Settings::setState;
        void reset() override;
        /** What each output's display names. */
        void listStateMembers(StateMembers& members) override;

        /** Value k of cell (column, row). */
        float& cell(int column, int row, int k) noexcept
        {
            return grid[static_cast<std::size_t>((row * maxColumns + column) * numInputs + k)];
        }

        std::array<float, gridSize> grid{};
        std::int64_t gridWidth = 2;
        std::int64_t gridHeight = 2;
        bool ignoreXYAfterSettingsState = false;
        std::array<OutputDisplay, numInputs> displays;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntSnapshotModulator* module) : ModulatorVoice(module), snapshots(module) {}

        void setParameter(int index, float value, float previous) override;
        void start() override;
        /** The next tick morphs to the current point. */
        void settingsChanged() override;
        /** With the settings' hold-off on, the inputs a state restored stay for 16 ticks whatever X and Y do. */
        void resetAfterProgramChange() override;
        /** One control tick: the hold-off counts down, a pending morph runs. */
        void notifySource() override;
        /** The module's current value of the input. */
        float getOutputValue(unsigned output) override;

        bool isRecomputePending() const noexcept { return recomputePending; }
        std::int32_t getHoldOffTicks() const noexcept { return holdOffTicks; }

    private:
        ZntSnapshotModulator* snapshots;
        bool recomputePending = true;
        std::int32_t holdOffTicks = 0;
    };

    ZntSnapshotModulator(InstrumentContext* instrument, const std::string& name);
    ~ZntSnapshotModulator() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The base's change; "Select X" and "Select Y" set X and Y as well. */
    void setParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    int getNumModulationOutputs() override { return numInputs; }
    std::string getModulationOutputName(int index) override;
    bool hasCustomOutputNames() override { return true; }

    /** Blends the four cells around (x, y) into the eight inputs. Audio thread. */
    void applyGridPosition(float x, float y) noexcept;
    /** Stores the eight values into the cell nearest to (x, y). Audio thread. */
    void captureSnapshot(float x, float y, const std::array<float, numInputs>& values) noexcept;

    bool isIgnoringXYAfterSettingsState() const noexcept { return snapshotSettings().ignoreXYAfterSettingsState; }
    std::int64_t getGridWidth() const noexcept { return snapshotSettings().gridWidth; }
    std::int64_t getGridHeight() const noexcept { return snapshotSettings().gridHeight; }
    const std::array<float, gridSize>& getGridValues() const noexcept { return snapshotSettings().grid; }

    const ZntSnapshotModulatorSettings& snapshotSettings() const noexcept
    {
        return static_cast<const ZntSnapshotModulatorSettings&>(*getSettings());
    }

private:
    ZntSnapshotModulatorSettings& mutableSettings() noexcept
    {
        return static_cast<ZntSnapshotModulatorSettings&>(*getSettings());
    }
};

} // namespace Znt
