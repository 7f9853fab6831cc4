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
     * Where a host resets the parameter: its declared default, else 0. It depends on this
     * list alone, so that an instance announces the same with its data and without it.
     */
    float getAnnouncedDefault(std::int32_t index) const;

    /** A parameter's id; empty outside the list. */
    std::string getParameterId(std::int32_t index) const;

    /**
     * The first index at which the two lists announce another parameter to a host (another
     * id, name or automation, or a parameter one list has and the other has not); none
     * when they announce the same. What drives the modules may differ.
     */
    std::optional<std::int32_t> firstAnnouncedDifference(const ZentraParametersDescription& other) const;

    /** True when both lists announce the same parameters to a host (see firstAnnouncedDifference). */
    bool announcesSameAs(const ZentraParametersDescription& other) const { return !firstAnnouncedDifference(other); }

protected:
    /** The records by parameter index. */
    std::map<std::int32_t, Parameter> parameters;
};

} // namespace Tamber
