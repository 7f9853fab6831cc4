#pragma once

#include "engine/project/description/ParametersDescription.h"

#include <map>
#include <optional>
#include <set>

namespace Tamber {

// The host parameter list as records by index, built once by the engine's loader.
class ZentraParametersDescription : public ParametersDescription
{
public:
    /** What the VST2 face needs of one parameter. */
    struct Parameter
    {
        std::string id; ///< the name scripts know it by
        std::string name;
        bool automatable = true;
        std::set<std::int32_t> kinds;         ///< the property kinds declared by "fl"
        std::optional<float> declaredDefault; ///< "d", when the record gives one
    };

    std::int32_t getNumParameters() const override;
    std::string getParameterName(std::int32_t index) const override;
    bool isAutomatable(std::int32_t index) const override;
    bool hasProperty(std::int32_t index, std::int32_t kind) const override;

    /** The default value the record declares ("d"); none outside the list or without one. */
    std::optional<float> getDeclaredDefault(std::int32_t index) const;

    /**
     * True when both lists announce the same parameters to a host: as many, and at each
     * index the same id, name and automation. What drives the modules may differ.
     */
    bool announcesSameAs(const ZentraParametersDescription& other) const;

protected:
    /** The records by parameter index. */
    std::map<std::int32_t, Parameter> parameters;
};

} // namespace Tamber
