#pragma once

#include <string>
#include <vector>

namespace Render {

// Tempo and parameter automation for a render, read from a small JSON file:
//
//   {"tempo": 120,  or  "tempo": [{"time": 0, "bpm": 100}, {"time": 8, "bpm": 140}],
//    "parameters": [{"parameter": "Mix", "points": [{"time": 0, "value": 0.2}, {"time": 4, "value": 0.8}]}]}
//
// Times are seconds from the start of the render; parameter values are the host's
// normalised values (0 to 1). Between two points a value moves in a straight line;
// before the first point and after the last it holds. A parameter is named as the
// plug-in names it, or given by its index.
class Automation
{
public:
    /** One point of a lane. */
    struct Point
    {
        double time = 0.0;
        double value = 0.0;
    };

    /** The points of one parameter. */
    struct Lane
    {
        std::string parameterName;    ///< empty when the parameter is given by index
        int parameterIndex = -1;      ///< -1 when the parameter is given by name
        std::vector<Point> points;    ///< at least one, times ascending
        mutable std::size_t next = 1; ///< where the last look-up ended: the first point after its time

        /** The value at a time. */
        double valueAt(double time) const noexcept;
        /** How the file named the parameter, for messages. */
        std::string describe() const;
    };

    /** No tempo change and no lane: the render's own tempo throughout. */
    Automation() = default;

    /** Reads the JSON text; false with a message naming what is wrong. */
    bool parse(const std::string& text, std::string& error);

    /** Reads the file; false with a message that names the file. */
    bool load(const std::string& path, std::string& error);

    /** True when the file gave a tempo. */
    bool hasTempo() const noexcept { return !tempo.empty(); }

    /** The tempo at a time; the fallback when the file gave none. */
    double tempoAt(double time, double fallback) const noexcept;

    /** The parameter lanes, in file order. */
    const std::vector<Lane>& lanes() const noexcept { return parameterLanes; }

private:
    std::vector<Point> tempo;
    mutable std::size_t nextTempo = 1; ///< where the last tempo look-up ended
    std::vector<Lane> parameterLanes;
};

} // namespace Render
