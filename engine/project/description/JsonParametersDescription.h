#pragma once

#include "engine/project/description/ParametersDescription.h"
#include "framework/json/Serializable.h"

namespace Tamber {

// The host parameter list kept as the JSON of "parameters.json": the base of the
// project's parameter definitions, which read further keys of the same objects.
// It is loaded, never saved: its state as JSON is nothing.
class JsonParametersDescription : public ParametersDescription, public Serializable
{
public:
    JsonParametersDescription();

    std::int32_t getNumParameters() const override;
    std::string getParameterName(std::int32_t index) const override;
    bool isAutomatable(std::int32_t index) const override;
    bool hasProperty(std::int32_t index, std::int32_t kind) const override;

    /**
     * Takes the list from an array, or from the member "p" of an object (keeping its
     * member "c", null when absent); anything else changes nothing and answers false.
     */
    bool setJson(const picojson::value& value);

    /** Lets the host automate a parameter or not; an index outside the list is ignored. */
    void setAutomatable(std::int32_t index, bool automatable);

    /** The parameter list: an array once set. */
    const picojson::value& getParameterList() const noexcept { return list; }

    /** The file's member "c"; null when absent. */
    const picojson::value& getCValue() const noexcept { return c; }

    void getState(picojson::value& out) override;
    bool setState(picojson::value& in) override;
    using Serializable::setState;

protected:
    /** The parameter object at an index, or null outside the list or when it is not an object. */
    const picojson::object* parameterObject(std::int32_t index) const;

    picojson::value list;
    picojson::value c;
};

} // namespace Tamber
