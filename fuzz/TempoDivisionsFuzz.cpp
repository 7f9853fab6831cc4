// Division tables come from "tempoDivisions.json" of any data archive and from module
// states in presets: whatever the text, loading must end with a usable table and
// selection must stay inside it.
#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"
#include "framework/json/Serializable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Project : public Znt::TempoSyncContext
{
public:
    bool getFlipTempoSyncTimes() const noexcept override { return flipTimes; }
    bool getFlipTempoSyncDelays() const noexcept override { return flipDelays; }
    const Znt::ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() const noexcept override { return divisions; }

    Znt::ProjectTempoSyncDivisionsManagers divisions;
    bool flipTimes = false;
    bool flipDelays = false;
};

void select(const Znt::TempoSyncDivisionsManager& table, const Project& project)
{
    for (const float value : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f, __builtin_nanf("")})
    {
        (void)table.getSyncedTime(&project, 1.0f / 120.0f, value);
        (void)table.getSyncedRate(&project, 120.0f, value);
        (void)table.getDivision(&project, value);
        (void)table.getDivisionLabel(&project, value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    Project project;
    project.flipTimes = size % 2 == 1;
    project.flipDelays = size % 3 == 1;
    project.divisions.load(text);
    if (project.divisions.getAllDivisions().empty())
        std::abort(); // loading always ends with divisions to select from
    select(project.divisions.getAllDivisions(), project);
    select(project.divisions.getCommonDivisions(), project);
    (void)project.divisions.getStateString(false);

    // The same text as a module's own table.
    picojson::value state;
    if (!Tamber::parseJson(state, text).empty())
        return 0;
    Znt::TempoSyncDivisionsManager own;
    own.setState(state);
    select(own, project);
    picojson::value saved;
    own.getState(saved);
    return 0;
}
