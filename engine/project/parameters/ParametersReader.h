#pragma once

#include "engine/project/parameters/ParameterRecord.h"
#include "platform/PicoJson.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Znt {

// What "parameters.json" says, read into records: the parameter list (one object per
// host parameter) and the parameter links ("pr"). Pure: it touches no module, no
// thread state and shows nothing; what is wrong with the file comes back as problems,
// in the order they were met, for the caller to show.
class ParametersReader
{
public:
    /** Something wrong with the file, as an alert would tell it. */
    struct Problem
    {
        std::string title;
        std::string message;
    };

    /** The records of a whole file. */
    struct Result
    {
        std::vector<ParameterRecord> records;            ///< one per element of the list
        std::map<std::string, std::int32_t> identifiers; ///< "id" to index; a later duplicate wins
        std::vector<Problem> problems;
    };

    /**
     * What a host sees of one parameter, the same for the engine with its data and for a
     * bundle that announces its product's list without it.
     */
    struct HostParameter
    {
        std::string id;
        std::string name;
        bool automatable = true;
        std::int64_t flags = 0;            ///< "fl"
        std::optional<float> defaultValue; ///< "d" when it is a number, held within 0 … 1
    };

    /** The parameter list of a "parameters.json" document: its array, or the array "p" of an object; else null. */
    static const picojson::value* listOf(const picojson::value& document);

    /** The host's view of a parameter list (read as read reads it; anything but an array is empty). */
    static std::vector<HostParameter> hostView(const picojson::value& list);

    /**
     * Reads every parameter of list, resolves "M" to indices (dropping references to
     * unknown identifiers and those that would make a macro drive itself) and adds
     * each link of linkList to its source's record. Anything that is not an array
     * counts as an empty one.
     */
    static Result read(const picojson::value& list, const picojson::value& linkList);

    /**
     * One parameter object. A key of the wrong type ends the record there (the keys
     * read before it stay) and adds a problem; the record is never left half-built
     * in any other way.
     */
    static ParameterRecord readParameter(const picojson::value& object, std::vector<Problem>& problems);

private:
    static void dropMacroCycles(Result& result, const picojson::array& elements);
};

} // namespace Znt
