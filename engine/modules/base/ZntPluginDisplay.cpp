#include "engine/modules/base/ZntPlugin.h"

#include "engine/modules/project/ProjectContext.h"
#include "engine/project/description/PluginDescription.h"
#include "engine/project/divisions/ProjectTempoSyncDivisionsManagers.h"
#include "framework/display/ValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace Znt {

namespace {

struct RateMultiplier
{
    const char* label;
    float factor;
    float periodFactor;
};

constexpr std::array<RateMultiplier, 9> rateMultipliers{{
    {"/16", 0.0625f, 16.0f},
    {"/8", 0.125f, 8.0f},
    {"/4", 0.25f, 4.0f},
    {"/2", 0.5f, 2.0f},
    {"x1", 1.0f, 1.0f},
    {"x2", 2.0f, 0.5f},
    {"x4", 4.0f, 0.25f},
    {"x8", 8.0f, 0.125f},
    {"x16", 16.0f, 0.0625f},
}};

constexpr std::array<const char*, 12> noteNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Values outside 0..1 (and NaN) stay inside the table.
const RateMultiplier& rateMultiplierAt(float x) noexcept
{
    const float scaled = 8.0f * x + 0.5f;
    if (!(scaled > 0.0f))
        return rateMultipliers.front();
    const auto index = static_cast<std::size_t>(std::min(scaled, 8.0f));
    return rateMultipliers[std::min<std::size_t>(index, rateMultipliers.size() - 1)];
}

// A numbering prefix of a file or folder name: digits followed by "-".
std::string withoutNumbering(const std::string& component)
{
    std::size_t i = 0;
    while (i < component.size() && std::isdigit(static_cast<unsigned char>(component[i])))
        ++i;
    if (i > 0 && i < component.size() && component[i] == '-')
        return component.substr(i + 1);
    return component;
}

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
        if (project->getTempoSyncDivisions().getLabel(rows[i].ratio) != label)
            continue;
        const float position = last > 0.0f ? static_cast<float>(i) / last : 0.0f;
        return project->getFlipTempoSyncTimes() ? position : 1.0f - position;
    }
    return -1.0f;
}

// Display texts -------------------------------------------------------------------------------

std::string ZntPlugin::rateMultiplierLabel(float x)
{
    return rateMultiplierAt(x).label;
}

float ZntPlugin::rateMultiplierFactor(float x) noexcept
{
    return rateMultiplierAt(x).factor;
}

float ZntPlugin::rateMultiplierPeriodFactor(float x) noexcept
{
    return rateMultiplierAt(x).periodFactor;
}

std::string ZntPlugin::getNoteNameDisplay(int note) const
{
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const int offset = description != nullptr ? description->getMidiNoteDisplayOffset() : 0;
    const int name = ((note % 12) + 12) % 12;
    const int octave = (note - name) / 12;
    return fmt::format("{}{}", noteNames[static_cast<std::size_t>(name)], octave + offset);
}

std::string ZntPlugin::getFileDisplayName(const std::string& path)
{
    std::filesystem::path reference(path);
    reference.replace_extension();
    std::filesystem::path shown;
    for (const std::filesystem::path& component : reference)
    {
        // A root component restarts the text, as when joining paths.
        if (component == "/")
            shown = component;
        else
            shown /= withoutNumbering(component.string());
    }
    return shown.generic_string();
}

std::string ZntPlugin::getBalanceDisplay(float x)
{
    return Tamber::formatBalance(x);
}

// Pan ---------------------------------------------------------------------------------------------

float ZntPlugin::quarterSine(float t) noexcept
{
    if (t < 0.0f)
        return -quarterSine(-t);
    if (t > 2.0f)
    {
        t = std::fmod(t, 4.0f);
        if (t > 2.0f)
            return -quarterSine(t - 2.0f);
    }
    if (t > 1.0f)
        t = 2.0f - t;
    const float t2 = t * t;
    return 0.5f * t * (3.1415927f - t2 * (1.2831855f - 0.14159274f * t2));
}

void ZntPlugin::computePanGains(float x, float& left, float& right) const noexcept
{
    const float compensation = project != nullptr ? project->getPanCenterGainCompensation() : 1.0f;
    left = compensation * quarterSine(1.0f - x);
    right = compensation * quarterSine(x);
}

void ZntPlugin::computeLinearPanGains(float x, float& left, float& right) const noexcept
{
    const float compensation = project != nullptr ? project->getLinearPanCenterGainCompensation() : 1.0f;
    left = compensation * (1.0f - x);
    right = compensation * x;
}

} // namespace Znt
