#pragma once

#include <cstdint>
#include <string>

namespace Tamber {

// The engine's host parameters as the VST2 face asks about them: how many, their
// names, whether the host may automate them, and the VST2 properties they declare.
// An index outside the list answers empty or false.
class ParametersDescription
{
public:
    /** Property kinds asked of hasProperty, with the "fl" bit that declares each. */
    enum PropertyKind : std::int32_t
    {
        integerMinMax = 0, ///< "fl" bit 2
        floatStep = 1,     ///< "fl" bit 4
        integerStep = 2,   ///< "fl" bit 8
        displayIndex = 3,  ///< "fl" bit 16
        isSwitch = 4,      ///< "fl" bit 1
        numPropertyKinds = 5
    };

    /** The "fl" bit that declares a property kind; 0 for a number that is no kind. */
    static constexpr std::int64_t flagOfKind(std::int32_t kind) noexcept
    {
        constexpr std::int64_t flags[numPropertyKinds] = {2, 4, 8, 16, 1};
        return kind >= 0 && kind < numPropertyKinds ? flags[kind] : 0;
    }

    virtual ~ParametersDescription() = default;

    /** The number of host parameters. */
    virtual std::int32_t getNumParameters() const = 0;

    /** A parameter's name; empty outside the list. */
    virtual std::string getParameterName(std::int32_t index) const = 0;

    /** True when the host may automate the parameter; false outside the list. */
    virtual bool isAutomatable(std::int32_t index) const = 0;

    /** True when the parameter declares the property kind; false outside the list. */
    virtual bool hasProperty(std::int32_t index, std::int32_t kind) const = 0;
};

} // namespace Tamber
