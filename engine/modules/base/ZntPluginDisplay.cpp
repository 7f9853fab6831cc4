/*
 * Turns normalised parameter values into tempo-synced times, rates, divisions and labels, and
 * feeds project settings into note names and pan gains. The tempo functions share one lookup,
 * getTempoSyncDivisionsManager, and leave the arithmetic to the table it returns; ModuleDisplay
 * does the same for notes and pan. Without a project, notes and pan use neutral values and the
 * label lookup answers -1. Once ensureOwnTempoSyncDivisions has made the module its own table, the
 * lookups here use that copy.
 */
#include "engine/modules/base/ZntPlugin.h"

#include "engine/modules/base/ModuleDisplay.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/project/description/PluginDescription.h"
#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"

namespace Znt {

namespace {

// The divisions modules select from when there is no project.
const TempoSyncDivisionsManager& builtInDivisions()
{
    static const TempoSyncDivisionsManager empty;
    return empty;
}

} // namespace

// Tempo sync ----------------------------------------------------------------------------------

const TempoSyncDivisionsManager& ZntPlugin::getTempoSyncDivisionsManager() const
{
    // The own table wins over the project's. The returned reference may point into
    // ownTempoDivisions, which setState replaces or drops, so it must not be kept across a state
    // load.
    if (ownTempoDivisions != nullptr)
        return *ownTempoDivisions;
    if (project != nullptr)
        return project->getTempoSyncDivisions().getCommonDivisions();
    return builtInDivisions();
}

TempoSyncDivisionsManager* ZntPlugin::ensureOwnTempoSyncDivisions(
    bool create, const std::function<void(TempoSyncDivisionsManager&)>& callback)
{
    if (create && ownTempoDivisions == nullptr)
    {
        // The own table is still null while the argument is evaluated, so the lookup yields the
        // project's table (or the built-in one) and that is what gets copied.
        ownTempoDivisions = std::make_unique<TempoSyncDivisionsManager>(getTempoSyncDivisionsManager());
        if (callback)
            callback(*ownTempoDivisions);
    }
    return ownTempoDivisions.get();
}

float ZntPlugin::tempoSyncTimeFromNormalized(float x) const
{
    return getTempoSyncDivisionsManager().getSyncedTime(project, getInverseTempo(), x);
}

float ZntPlugin::tempoSyncRateFromNormalized(float x) const
{
    return getTempoSyncDivisionsManager().getSyncedRate(project, getTempo(), x);
}

float ZntPlugin::tempoSyncDivisionFromNormalized(float x) const
{
    return getTempoSyncDivisionsManager().getDivision(project, x);
}

std::string ZntPlugin::tempoSyncDivisionLabel(float x) const
{
    return getTempoSyncDivisionsManager().getDivisionLabel(project, x);
}

float ZntPlugin::tempoSyncValueFromLabel(const std::string& label) const
{
    const TempoSyncDivisionsManager& table = getTempoSyncDivisionsManager();
    if (project == nullptr || table.empty())
        return -1.0f;
    // The value that selects row i: the table picks round((rows - 1) × position), with
    // position reversed unless the project flips tempo-sync times.
    const auto& rows = table.getDivisions();
    const float last = static_cast<float>(rows.size() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // Labels are compared as the project words them for each ratio; when two rows share a
        // label, the first one wins.
        if (project->getTempoSyncDivisions().getLabel(rows[i].ratio) != label)
            continue;
        // With five rows, row 1 sits at 1/4 = 0.25, which gives 0.25 when times are flipped and
        // 0.75 otherwise. A single row has last = 0, and the test avoids dividing by it.
        const float position = last > 0.0f ? static_cast<float>(i) / last : 0.0f;
        return project->getFlipTempoSyncTimes() ? position : 1.0f - position;
    }
    return -1.0f;
}

// Display texts and pan -------------------------------------------------------------------

std::string ZntPlugin::getNoteNameDisplay(int note) const
{
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return ModuleDisplay::noteName(note, description != nullptr ? description->getMidiNoteDisplayOffset() : 0);
}

void ZntPlugin::computePanGains(float x, float& left, float& right) const noexcept
{
    ModuleDisplay::panGains(x, project != nullptr ? project->getPanCenterGainCompensation() : 1.0f, left, right);
}

void ZntPlugin::computeLinearPanGains(float x, float& left, float& right) const noexcept
{
    ModuleDisplay::linearPanGains(x, project != nullptr ? project->getLinearPanCenterGainCompensation() : 1.0f, left,
                                  right);
}

} // namespace Znt
