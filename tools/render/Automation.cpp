/*
 * Turns automation JSON into points in time order and gives back values interpolated between them.
 * load() fetches the text and hands it to parse(), which has readPoints() check a list before the
 * lane that owns it is stored. tempoAt() and Lane::valueAt() share valueOf(), which relies on what
 * readPoints() ensured: at least one point, and times that do not go back. The tempo and each lane
 * have a cursor of their own that look-ups move although they are const, so one object must not be
 * looked up from two threads at once.
 */
#include "tools/render/Automation.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "tools/render/TextFile.h"

#include <cmath>
#include <cstdint>
#include <sstream>

namespace Render {

namespace {

// An automation file is a few lines of JSON; anything far larger is no automation file.
constexpr std::size_t largestFile = 1024 * 1024;

/** A number member (integer or real, finite); false when it is absent or of another kind. */
bool readNumber(const picojson::value& object, const std::string& key, double& target)
{
    const picojson::value* value = Tamber::Json::member(object, key);
    if (value == nullptr)
        return false;
    // Integers are tested first because picojson's is<double>() accepts them too. The target is
    // left as it was when the result is false.
    if (value->is<std::int64_t>())
        target = static_cast<double>(value->get<std::int64_t>());
    else if (value->is<double>() && std::isfinite(value->get<double>()))
        target = value->get<double>();
    else
        return false;
    return true;
}

/**
 * The points of an array of {"time", valueKey} objects, times ascending and values
 * within [lowest, highest]; false with a message that starts with where.
 */
bool readPoints(const picojson::value& array, const std::string& valueKey, double lowest, double highest,
                const std::string& where, std::vector<Automation::Point>& points, std::string& error)
{
    // The list must come in empty: its size numbers the points in messages, and its last entry is
    // the lower bound for the next time. Points accepted before an error stay in it.
    if (!array.is<picojson::array>() || array.get<picojson::array>().empty())
    {
        error = where + " needs a non-empty array of points";
        return false;
    }
    for (const picojson::value& element : array.get<picojson::array>())
    {
        Automation::Point point;
        const std::string pointWhere = where + ", point " + std::to_string(points.size() + 1);
        if (!readNumber(element, "time", point.time) || point.time < 0.0)
        {
            error = pointWhere + ": \"time\" must be a number of seconds, 0 or more";
            return false;
        }
        if (!readNumber(element, valueKey, point.value) || point.value < lowest || point.value > highest)
        {
            // A stream prints the bounds as 20 and 999, where std::to_string would give 20.000000.
            std::ostringstream message;
            message << pointWhere << ": \"" << valueKey << "\" must be a number from " << lowest << " to " << highest;
            error = message.str();
            return false;
        }
        // Equal times pass and make a jump: after a point at 0 s, the pair 0.2 at 4 s and 0.8 at 4
        // s climbs to 0.2 and then reads 0.8 from 4 s on.
        if (!points.empty() && point.time < points.back().time)
        {
            error = pointWhere + ": the times must not go back";
            return false;
        }
        points.push_back(point);
    }
    return true;
}

/**
 * The value at a time. A render asks for ever later times: the search goes on from
 * where the last one ended (next: the first point after that time), so that a long
 * lane costs no more per block than a short one; an earlier time starts it again.
 */
double valueOf(const std::vector<Automation::Point>& points, std::size_t& next, double time) noexcept
{
    if (time <= points.front().time)
        return points.front().value;
    // The cursor is kept only while it fits this list and its left point is not past the time.
    // This also catches a cursor left over from a longer list that parse() has since replaced, so
    // next - 1 is a valid index below.
    if (next < 1 || next > points.size() || time < points[next - 1].time)
        next = 1;
    // The <= steps over points at exactly this time, so the last of several equal times wins.
    while (next < points.size() && points[next].time <= time)
        ++next;
    if (next == points.size())
        return points.back().value;
    // Here the time is at or after left and before right. With 100 at 0 s and 140 at 8 s, a
    // look-up at 2 s gives 100 + 40 * 2 / 8 = 110.
    const Automation::Point& left = points[next - 1];
    const Automation::Point& right = points[next];
    const double span = right.time - left.time;
    return span > 0.0 ? left.value + (right.value - left.value) * (time - left.time) / span : right.value;
}

} // namespace

double Automation::Lane::valueAt(double time) const noexcept
{
    // Needs at least one point, which parse() ensures for each lane it stores.
    return valueOf(points, next, time);
}

std::string Automation::Lane::describe() const
{
    return parameterIndex >= 0 ? "parameter " + std::to_string(parameterIndex) : "parameter \"" + parameterName + "\"";
}

double Automation::tempoAt(double time, double fallback) const noexcept
{
    return tempo.empty() ? fallback : valueOf(tempo, nextTempo, time);
}

// Replaces what was held. After false the object may keep the tempo and lanes read before the
// error, so only a true result makes it fit for use.
bool Automation::parse(const std::string& text, std::string& error)
{
    tempo.clear();
    parameterLanes.clear();
    picojson::value root;
    if (std::string problem = Tamber::parseJsonDocument(root, text); !problem.empty())
    {
        // rfind() at position 0 only tests whether the text starts with the too-deep message,
        // which needs a different lead-in to read as a sentence.
        const bool tooDeep = problem.rfind(Tamber::jsonTooDeepError(), 0) == 0;
        error = (tooDeep ? "its JSON is " : "not valid JSON: ") + problem;
        return false;
    }
    if (!root.is<picojson::object>())
    {
        error = "the top level must be an object with \"tempo\" and/or \"parameters\"";
        return false;
    }
    // Without this check a misspelt member would be ignored and the render would run without its
    // automation.
    for (const auto& [key, value] : root.get<picojson::object>())
        if (key != "tempo" && key != "parameters")
        {
            error = "unknown member \"" + key + "\" (only \"tempo\" and \"parameters\")";
            return false;
        }

    constexpr double slowest = 20.0;
    constexpr double fastest = 999.0;
    if (const picojson::value* tempoValue = Tamber::Json::member(root, "tempo"))
    {
        // A plain number becomes a single point at 0 s, which valueOf() holds at all times.
        // Anything else goes to readPoints(), so a string here is answered with the message about
        // a non-empty array.
        double constant = 0.0;
        if (readNumber(root, "tempo", constant))
        {
            if (constant < slowest || constant > fastest)
            {
                error = "\"tempo\" must be from 20 to 999 beats per minute";
                return false;
            }
            tempo.push_back({0.0, constant});
        }
        else if (!readPoints(*tempoValue, "bpm", slowest, fastest, "\"tempo\"", tempo, error))
            return false;
    }

    if (const picojson::value* lanesValue = Tamber::Json::member(root, "parameters"))
    {
        if (!lanesValue->is<picojson::array>())
        {
            error = "\"parameters\" must be an array of lanes";
            return false;
        }
        for (const picojson::value& element : lanesValue->get<picojson::array>())
        {
            Lane lane;
            // Only finished lanes are in the list, so its size plus one is this lane's number,
            // counted from 1.
            const std::string where = "lane " + std::to_string(parameterLanes.size() + 1);
            const picojson::value* parameter = Tamber::Json::member(element, "parameter");
            // An empty name fails this test and, being no integer, ends in the error below. An
            // index must be a JSON integer from 0 to 99999, so 2.5 and -1 are refused.
            if (parameter != nullptr && parameter->is<std::string>() && !parameter->get<std::string>().empty())
            {
                // The plug-in's names end at a NUL, so "Mix\u0000..." would pass for "Mix".
                if (parameter->get<std::string>().find('\0') != std::string::npos)
                {
                    error = where + ": the parameter's name holds a NUL character (\\u0000), which no name has";
                    return false;
                }
                lane.parameterName = parameter->get<std::string>();
            }
            else if (parameter != nullptr && parameter->is<std::int64_t>() && parameter->get<std::int64_t>() >= 0 &&
                     parameter->get<std::int64_t>() < 100000)
                lane.parameterIndex = static_cast<int>(parameter->get<std::int64_t>());
            else
            {
                error = where + ": \"parameter\" must be a parameter's name or its index";
                return false;
            }
            const picojson::value* points = Tamber::Json::member(element, "points");
            if (points == nullptr ||
                !readPoints(*points, "value", 0.0, 1.0, where + " (" + lane.describe() + ")", lane.points, error))
            {
                // When the member is there, readPoints() has already written a more exact message,
                // which must not be overwritten.
                if (points == nullptr)
                    error = where + " (" + lane.describe() + ") needs \"points\"";
                return false;
            }
            // Two lanes for the same parameter are both kept, in file order.
            parameterLanes.push_back(std::move(lane));
        }
    }
    return true;
}

// A file that cannot be read leaves the earlier automation in place, since it is parse() that
// clears it. parse() knows no path, so its message gets the path in front here.
bool Automation::load(const std::string& path, std::string& error)
{
    std::string text;
    if (!readTextFile(path, largestFile, "automation file", text, error))
        return false;
    std::string problem;
    if (!parse(text, problem))
    {
        error = path + ": " + problem;
        return false;
    }
    return true;
}

} // namespace Render
