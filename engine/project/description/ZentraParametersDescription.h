#pragma once

#include "engine/project/description/ParametersDescription.h"

#include <map>
#include <set>

namespace Tamber {

// The host parameter list as records by index, built once by the engine's loader.
class ZentraParametersDescription : public ParametersDescription
{
public:
    /** What the VST2 face needs of one parameter. */
    struct Parameter
    {
        std::string name;
        bool automatable = true;
        std::set<std::int32_t> kinds; ///< the property kinds declared by "fl"
    };

    std::int32_t getNumParameters() const override;
    std::string getParameterName(std::int32_t index) const override;
    bool isAutomatable(std::int32_t index) const override;
    bool hasProperty(std::int32_t index, std::int32_t kind) const override;

protected:
    /** The records by parameter index. */
    std::map<std::int32_t, Parameter> parameters;
};

} // namespace Tamber
