#pragma once

#include "platform/PicoJson.h"

#include <string>
#include <vector>

namespace Znt {

class ProjectTempoSyncDivisionsManagers;

// What a division table asks of the project that owns the labels and the two
// direction settings. The project implements it; a table used without a project
// selects unflipped and has no labels.
class TempoSyncContext
{
public:
    virtual ~TempoSyncContext() = default;

    /** The "flipTempoSyncTimes" setting: a rising value selects longer divisions. */
    virtual bool getFlipTempoSyncTimes() const noexcept = 0;

    /** The "flipTempoSyncDelays" setting: synced times are reversed once more, labels are not. */
    virtual bool getFlipTempoSyncDelays() const noexcept = 0;

    /** The project's division tables, which hold the labels. */
    virtual const ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() const noexcept = 0;
};

/** One musical division: how many of it fit in a beat, and its length in beats. */
struct TempoSyncDivision
{
    float ratio = 0.0f;   ///< divisions per beat
    float inverse = 0.0f; ///< 1 / ratio; 0 for the "OFF" division
};

// A table of musical divisions that a tempo-synced parameter's normalised value
// selects from. Modules read it on the audio thread: selection allocates nothing.
class TempoSyncDivisionsManager
{
public:
    /** The ratio that marks the "OFF" division (written 99999999999999.0). */
    static constexpr float offRatio = 1e14f;

    /** An empty table. */
    TempoSyncDivisionsManager() = default;

    /** A copy of another table's rows. */
    TempoSyncDivisionsManager(const TempoSyncDivisionsManager& other) = default;
    TempoSyncDivisionsManager& operator=(const TempoSyncDivisionsManager& other) = default;

    virtual ~TempoSyncDivisionsManager() = default;

    /** Adds a division, keeping the rows in ascending order of ratio. */
    void addDivision(float ratio);

    /** The selected division's length in seconds at the tempo whose inverse (1 / BPM) is given; 0 for "OFF". */
    float getSyncedTime(const TempoSyncContext* project, float inverseTempo, float value) const noexcept;

    /** The selected division's rate in Hz at the given tempo in BPM. */
    float getSyncedRate(const TempoSyncContext* project, float tempo, float value) const noexcept;

    /** The selected division's length in beats. */
    float getDivision(const TempoSyncContext* project, float value) const noexcept;

    /** The project's label for the selected division; empty without a project or a label. */
    std::string getDivisionLabel(const TempoSyncContext* project, float value) const;

    /** The ratios in table order, as a module saves its own table. */
    void getState(picojson::value& out) const;

    /**
     * Replaces the rows by those of a saved array, in the stored order: a number is a
     * ratio, anything else the "OFF" division. A value that is not an array changes
     * nothing and answers false.
     */
    bool setState(const picojson::value& in);

    /** The rows, in table order. */
    const std::vector<TempoSyncDivision>& getDivisions() const noexcept { return rows; }

    /** The number of rows. */
    std::size_t size() const noexcept { return rows.size(); }

    /** True when the table holds no row. */
    bool empty() const noexcept { return rows.empty(); }

    /** The row for a ratio: its inverse, or 0 for the "OFF" marker. */
    static TempoSyncDivision makeDivision(float ratio) noexcept;

private:
    const TempoSyncDivision& select(float value, bool flipTimes) const noexcept;

    std::vector<TempoSyncDivision> rows;
};

} // namespace Znt
