/*
 * Turns the parameter definitions into records and carries host values through them to module
 * parameters and modulation link properties, and back. Loading freezes the module pointer cache,
 * replaces the records and leaves the cache frozen until bindToInstrument resolves the modules and
 * thaws it. A value being set goes either to the record's own targets or, for a macro, to the
 * parameters it drives, and is then stored and marked as changed. Code that touches a module first
 * takes a Reader of the cache and does without the module when that is refused. Triggers and link
 * actions are only noted while values are set; separate calls flush or process them later.
 */
#include "engine/project/parameters/ParametersDefinition.h"

#include "framework/json/JsonMembers.h"
#include "framework/modulation/ModulationLinkModel.h"
#include "framework/modulation/ModulationLinksModel.h"
#include "framework/plugin/InternalPlugin.h"
#include "platform/Alert.h"
#include "platform/UiThread.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace Znt {

using Definition = ZntProject::ParametersDefinition;

namespace {

using Tamber::Json::member;

void errorLookingUp(const std::string& id)
{
    Tamber::alert("Error looking up parameter", id);
}

// Link properties a host parameter can drive, by property index.
enum LinkProperty
{
    enabledProperty = 0,
    minimumProperty,
    maximumProperty,
    amountProperty,
    polarityProperty,
    curveProperty,
    curveAmountProperty
};

// The value arrives in the module range, already mapped by the target. Polarity and curve are
// stored as whole steps, so the fraction is scaled and rounded: polarity 0.4 gives 0.4 * 5 + 0.5 =
// 2.5, cut to 2, and curve 0.5 gives 7.5, cut to 7. An unknown property changes nothing.
void setLinkProperty(Tamber::ModulationLinkModel& link, std::int32_t property, float value)
{
    switch (property)
    {
    case enabledProperty: link.setEnabled(value > 0.5f); break;
    case minimumProperty: link.setRangeMin(value); break;
    case maximumProperty: link.setRangeMax(value); break;
    case amountProperty: link.setAmount(value); break;
    case polarityProperty:
        link.setPolarity(static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 5.0f + 0.5f)));
        break;
    case curveProperty:
        link.setCurve(static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 14.0f + 0.5f)));
        break;
    case curveAmountProperty: link.setCurveAmount(value); break;
    default: break;
    }
}

// The counterpart of setLinkProperty. Both must keep the same divisors, 5 and 14, or a value would
// shift between being written and read back: polarity 2 reads as 0.4, which is written as 2 again.
float getLinkProperty(const Tamber::ModulationLinkModel& link, std::int32_t property)
{
    switch (property)
    {
    case enabledProperty: return link.isEnabled() ? 1.0f : 0.0f;
    case minimumProperty: return link.getRangeMin();
    case maximumProperty: return link.getRangeMax();
    case amountProperty: return link.getAmount();
    case polarityProperty: return static_cast<float>(link.getPolarity()) / 5.0f;
    case curveProperty: return static_cast<float>(link.getCurve()) / 14.0f;
    case curveAmountProperty: return link.getCurveAmount();
    default: return 0.0f;
    }
}

std::string linkPropertyDisplay(std::int32_t property, float value)
{
    switch (property)
    {
    case enabledProperty: return value > 0.5f ? "ON" : "OFF";
    case minimumProperty:
    case maximumProperty:
    case amountProperty:
    // The cast cuts the fraction off instead of rounding, so 0.256 shows as 25 %.
    case curveAmountProperty: return fmt::format("{} %", static_cast<int>(value * 100.0f));
    case polarityProperty:
        return Tamber::ModulationLinksModel::getPolarityName(
            static_cast<std::size_t>(static_cast<int>(value * 5.0f + 0.5f)));
    case curveProperty:
        return Tamber::ModulationLinksModel::getCurveName(
            static_cast<std::size_t>(static_cast<int>(value * 14.0f + 0.5f)));
    default: return "??";
    }
}

// These are fractions as setLinkProperty takes them, so 1 for polarity or curve stands for the
// last step, 5 or 14. The minimum is the one listed property that starts at 0.
float linkPropertyDefault(std::int32_t property)
{
    switch (property)
    {
    case enabledProperty:
    case maximumProperty:
    case amountProperty:
    case polarityProperty:
    case curveProperty:
    case curveAmountProperty: return 1.0f;
    default: return 0.0f;
    }
}

// Spreads 0 to 1 evenly over the entries and picks the nearest: with 3 texts, 0.6 gives 2 * 0.6 +
// 0.5 = 1.7, so entry 1. The count must be at least 1, since count - 1 would wrap around at 0;
// both callers check for an empty list first.
std::size_t textIndex(std::size_t count, float value)
{
    const float position = static_cast<float>(count - 1) * value + 0.5f;
    // Written as a negation so that a NaN, which fails every comparison, also ends at entry 0 and
    // never reaches the cast.
    if (!(position > 0.0f))
        return 0;
    return std::min(static_cast<std::size_t>(position), count - 1);
}

} // namespace

// Loading -----------------------------------------------------------------------------------

Definition::ParametersDefinition(ZntProject* owner) : project(owner) {}

Definition::~ParametersDefinition() = default;

void Definition::init(const std::string& text)
{
    // The callback takes the groups and links out of the same document. A missing or wrongly typed
    // member becomes an empty array, so nothing from a former definition stays behind once the
    // callback has run.
    setStateWithCallback(text, [this](picojson::value& top) {
        const auto* groups = member(top, "pg");
        groupNames = groups != nullptr && groups->is<picojson::array>() ? *groups : picojson::value(picojson::array{});
        const auto* links = member(top, "pr");
        linkList = links != nullptr && links->is<picojson::array>() ? *links : picojson::value(picojson::array{});
    });
    if (!list.is<picojson::array>())
        list = picojson::value(picojson::array{});
    // Must come before the records are replaced: it freezes the cache and waits for readers that
    // may still be using pointers held in the old records. The cache stays frozen after init, so
    // no module is reached until bindToInstrument.
    clearCaches();
    resolveTargets(list);
}

void Definition::onParseError(const std::string& message)
{
    Tamber::alert("Error loading parameters.json", message);
}

void Definition::parseParameter(ParameterRecord& parameter, const picojson::value& object)
{
    std::vector<ParametersReader::Problem> problems;
    parameter = ParametersReader::readParameter(object, problems);
    for (const auto& problem : problems)
        Tamber::alert(problem.title, problem.message);
}

// Reads linkList as well as its argument, so the links have to be in place before the call, as
// init arranges.
void Definition::resolveTargets(const picojson::value& parameterList)
{
    takeRecords(ParametersReader::read(parameterList, linkList));
}

// Problems are reported but do not stop the load; whatever records were read are used. Replacing
// the vector invalidates every pointer that record() has handed out.
void Definition::takeRecords(ParametersReader::Result&& read)
{
    for (const auto& problem : read.problems)
        Tamber::alert(problem.title, problem.message);
    records = std::move(read.records);
    identifiers = std::move(read.identifiers);
    resizeBookkeeping(records.size());
}

// Lowering the flags drops work that was noted for the former records: flushPendingTriggers
// returns at once until a new trigger raises its flag.
void Definition::resizeBookkeeping(std::size_t count)
{
    changed.resize(count);
    pendingTriggers.resize(count);
    firedTriggers.resize(count);
    linkActions.resize(count);
    changedFlag = false;
    pendingTriggerFlag = false;
    firedTriggerFlag = false;
}

// Questions ---------------------------------------------------------------------------------

const Definition::ParameterRecord* Definition::record(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < records.size() ? &records[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// An index outside the list, including the -1 of a failed lookup, gives null, which callers treat
// as a parameter without properties. The pointer is valid only until the records are replaced.
Definition::ParameterRecord* Definition::record(std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < records.size() ? &records[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// An unknown id raises an alert, so this is not a quiet way to test whether a parameter exists.
std::int32_t Definition::getParameterIndex(const std::string& id) const
{
    const auto found = identifiers.find(id);
    if (found != identifiers.end())
        return found->second;
    errorLookingUp(id);
    return -1;
}

std::string Definition::getParameterId(std::int32_t index) const
{
    const auto* object = parameterObject(index);
    return object != nullptr ? Tamber::Json::stringOr(picojson::value(*object), "id") : std::string();
}

std::int32_t Definition::getNumGroups() const
{
    return groupNames.is<picojson::array>() ? static_cast<std::int32_t>(groupNames.get<picojson::array>().size()) : 0;
}

std::string Definition::getGroupName(std::int32_t index) const
{
    if (index < 0 || index >= getNumGroups())
        return {};
    const auto& name = groupNames.get<picojson::array>()[static_cast<std::size_t>(index)];
    return name.is<std::string>() ? name.get<std::string>() : std::string();
}

std::int64_t Definition::getParameterGroup(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr ? found->group : -1;
}

bool Definition::isHidden(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr && found->hidden;
}

bool Definition::canModifyOtherParams(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr && found->canModifyOtherParams;
}

bool Definition::isSwitch(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr && found->isSwitch;
}

bool Definition::isTrigger(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr && found->trigger;
}

char Definition::getSubmenuDelimiter(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr ? found->submenuDelimiter : 0;
}

bool Definition::drivesOtherParameters(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr && !found->macroIndices.empty();
}

bool Definition::hasDisplayTexts(std::int32_t index) const
{
    const auto* found = record(index);
    return found != nullptr && !found->displayTexts.empty();
}

// Entries are read as strings without a check, so the list must hold strings only.
std::string Definition::getDisplayText(std::int32_t index, float value) const
{
    const auto* found = record(index);
    if (found == nullptr || found->displayTexts.empty())
        return {};
    return found->displayTexts[textIndex(found->displayTexts.size(), value)].get<std::string>();
}

bool Definition::matchesRandomizeTag(std::int32_t index, const std::string& tag) const
{
    const auto* found = record(index);
    // A parameter without a tag stays out even for "*", which matches every tagged one.
    if (found == nullptr || found->randomizeTag.empty())
        return false;
    return tag == "*" || found->randomizeTag == tag;
}

bool Definition::isAutomatable(std::int32_t index) const
{
    // Up to automatableSize the answer comes from the bits filled at binding. Beyond it, and
    // everywhere after clearCaches has set the size to 0, the base class is asked.
    if (index >= 0 && static_cast<std::size_t>(index) < automatableSize.load())
        return automatable.test(static_cast<std::size_t>(index));
    return JsonParametersDescription::isAutomatable(index);
}

// Module lookups ----------------------------------------------------------------------------

Tamber::InternalPlugin* Definition::findDisplayModule(ParameterRecord& parameter, ParameterModuleResolver* instrument,
                                                      float x)
{
    // The caller must hold a usable Reader for as long as it uses the module returned.
    return bindings.displayModuleFor(parameter, instrument, x);
}

// Must pick the parameter that belongs to the module chosen by findDisplayModule for the same x.
// Ranges include both ends, so with targets over [0, 0.5] and [0.5, 1] the value 0.5 belongs to
// the first. When no range holds x, the first target stands in.
std::int32_t Definition::getDisplayParameterIndex(const ParameterRecord& parameter, float x) const
{
    if (!parameter.displayModuleName.empty())
        return parameter.displayParameter;
    for (const auto& target : parameter.targets)
        if (target.contains(x))
            return target.index;
    return parameter.targets.empty() ? 0 : parameter.targets.front().index;
}

// Follows only the first driven parameter at each step. An index without macros, or without a
// record, comes back unchanged.
std::int32_t Definition::followMacros(std::int32_t index) const
{
    // Cycles were dropped at load, so the walk ends.
    for (const auto* found = record(index); found != nullptr && !found->macroIndices.empty(); found = record(index))
        index = found->macroIndices.front();
    return index;
}

// Values --------------------------------------------------------------------------------------

void Definition::setParameterValue(ParameterModuleResolver* instrument, Values& values, std::int32_t index, float value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return;
    if (auto* parameter = record(index))
    {
        // The bit is set before the flag because flushPendingTriggers lowers the flag before it
        // takes the bits. The other way round, a flush in between could lower the flag and miss
        // the bit, which would then wait for the next trigger. A later value below 0.5 does not
        // take the trigger back.
        if (value >= 0.5f && parameter->trigger)
        {
            pendingTriggers.set(static_cast<std::size_t>(index));
            pendingTriggerFlag.store(true);
        }
        if (parameter->macroIndices.empty())
        {
            // When the cache is frozen only the module writes are skipped; the links are still
            // queued and the value is still stored. The scope ends the reader before the
            // re-applied parameters take readers of their own.
            ParameterBindingCache::Reader access(bindings);
            if (access)
            {
                // Modules may be looked up by name on the UI thread only, so on another thread a
                // target whose pointer is not cached is passed over.
                const bool mayLookUp = Platform::UiThread::isCurrent();
                for (auto& target : parameter->targets)
                {
                    auto* module = bindings.moduleFor(target, instrument, mayLookUp);
                    if (module == nullptr)
                        continue;
                    // Each target maps the same host value through its own range. A target whose
                    // range does not hold the value is still written, with the nearer end of its
                    // module range.
                    const float mapped = target.map(value);
                    if (target.link < 0)
                    {
                        module->setParameter(target.index, mapped);
                        continue;
                    }
                    auto* links = bindings.modulatorFor(target, instrument, mayLookUp);
                    // The link number comes from the definition while the modulator may have fewer
                    // links, and getModulationLink accepts only an index below the count.
                    if (links != nullptr && target.link < links->getNumModulationLinks())
                        if (auto* link = links->getModulationLink(target.link))
                            setLinkProperty(*link, target.index, mapped);
                }
            }
        }
        else
        {
            // A macro passes the unscaled value on and leaves its own targets alone. Each driven
            // parameter goes through the whole method, so it is stored, marked and linked in its
            // own right.
            for (const std::int32_t driven : parameter->macroIndices)
                setParameterValue(instrument, values, driven, value);
        }
        for (const auto& link : parameter->links)
            if (!link.onEndEdit)
                linkActions.queue(link);
        // The flag stops endless recursion when a re-applied parameter leads back to this one: the
        // inner call finds it set and skips its own list. The outer call, which found it clear, is
        // the one that clears it.
        if (!parameter->reentry.exchange(true))
        {
            try
            {
                for (const std::int32_t again : parameter->reapply)
                    if (again >= 0 && static_cast<std::size_t>(again) < values.size())
                        setParameterValue(instrument, values, again,
                                          loadValue(values, static_cast<std::size_t>(again)));
            }
            catch (...)
            {
                // Without this reset, an exception from a re-applied parameter would leave the
                // flag set and the list would never be applied again.
                parameter->reentry.store(false);
                throw;
            }
            parameter->reentry.store(false);
        }
    }
    markChanged(index);
    storeValue(values, static_cast<std::size_t>(index), value);
}

float Definition::computeValue(ParameterModuleResolver* instrument, const Values& values, std::int32_t index)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return 0.0f;
    if (!parameter->macroIndices.empty())
    {
        // A macro has no module value of its own, so it shows the stored value of the first
        // parameter it drives, without asking a module.
        const auto first = static_cast<std::size_t>(parameter->macroIndices.front());
        return first < values.size() ? loadValue(values, first) : 0.0f;
    }
    ParameterBindingCache::Reader access(bindings);
    if (!access)
        return 0.0f;
    const bool mayLookUp = Platform::UiThread::isCurrent();
    // The first target whose module can be reached decides the value. Targets without a module, or
    // whose module is not a modulator although a link is asked for, are passed over.
    for (auto& target : parameter->targets)
    {
        auto* module = bindings.moduleFor(target, instrument, mayLookUp);
        if (module == nullptr)
            continue;
        if (target.link < 0)
            return target.inverse(module->getParameter(target.index));
        auto* links = bindings.modulatorFor(target, instrument, mayLookUp);
        if (links == nullptr)
            continue;
        float property = 0.0f;
        if (target.link < links->getNumModulationLinks())
            if (auto* link = links->getModulationLink(target.link))
                property = getLinkProperty(*link, target.index);
        // When the modulator has no link with that number, property is still 0 and the result is
        // the host value for 0. Later targets are not tried.
        return target.inverse(property);
    }
    // No module of the preset holds it, so no state can: the parameter is at its own
    // default, whatever the host had moved it to before the state or preset was loaded.
    return parameter->defaultValue >= 0.0f ? parameter->defaultValue : 0.0f;
}

// Overwrites the stored value without marking the parameter as changed, unlike setParameterValue.
void Definition::refreshValue(ParameterModuleResolver* instrument, Values& values, std::int32_t index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < values.size())
        storeValue(values, static_cast<std::size_t>(index), computeValue(instrument, values, index));
}

void Definition::refreshAllValues(ParameterModuleResolver* instrument, Values& values)
{
    for (std::size_t i = 0; i < records.size(); ++i)
        refreshValue(instrument, values, static_cast<std::int32_t>(i));
}

void Definition::markChanged(std::int32_t index) noexcept
{
    if (index < 0)
        return;
    // Bit first, flag second, so that whoever sees the flag raised finds the bit already there.
    changed.set(static_cast<std::size_t>(index));
    changedFlag.store(true);
}

std::string Definition::formatValue(ParameterModuleResolver* instrument, const Values& values, std::int32_t index,
                                    float x)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return {};
    // The x of -1 is passed along as it is, so the driven parameter then shows its own current
    // value.
    if (!parameter->macroIndices.empty())
        return formatValue(instrument, values, parameter->macroIndices.front(), x);
    // Exactly -1 asks for the current value; any other x is formatted as a host value.
    const bool current = x == -1.0f;
    const float display =
        current ? (static_cast<std::size_t>(index) < values.size() ? loadValue(values, static_cast<std::size_t>(index))
                                                                   : 0.0f)
                : x;
    ParameterBindingCache::Reader access(bindings);
    if (!access)
        return {};
    // A display module is required even for link properties and fixed texts, so a parameter whose
    // module is absent gives an empty text.
    auto* module = findDisplayModule(*parameter, instrument, display);
    if (module == nullptr)
        return {};
    if (!parameter->targets.empty() && parameter->targets.front().link >= 0)
    {
        const float value = current ? computeValue(instrument, values, index) : x;
        return linkPropertyDisplay(parameter->targets.front().index, value);
    }
    if (!parameter->displayTexts.empty())
        return parameter->displayTexts[textIndex(parameter->displayTexts.size(), display)].get<std::string>();
    const std::int32_t parameterIndex = getDisplayParameterIndex(*parameter, display);
    float value = current ? module->getParameter(parameterIndex) : x;
    if (!parameter->targets.empty())
        value = parameter->targets.front().map(value);
    return module->getParameterDisplay(parameterIndex, value) + parameter->unit;
}

float Definition::parseParameterValue(ParameterModuleResolver* instrument, std::int32_t index, const std::string& text)
{
    // Only a module parameter has a parser for its text. For links, records without targets and
    // modules that cannot be reached, the text is read as a whole percentage below.
    auto* parameter = record(followMacros(index));
    if (parameter != nullptr && !parameter->targets.empty() && parameter->targets.front().link < 0)
    {
        ParameterBindingCache::Reader access(bindings);
        auto& target = parameter->targets.front();
        if (auto* module = access ? bindings.moduleFor(target, instrument, Platform::UiThread::isCurrent()) : nullptr)
            return target.inverse(module->parseParameterValue(target.index, text));
    }
    long long number = 0;
    // Reading stops at the first character that is not a digit: "50 %" gives 0.5 and "12.7" gives
    // 0.12. A leading space, a plus sign or a number too large for long long is an error and gives
    // 0, while "250" is clamped to 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    (void)end;
    if (error != std::errc())
        return 0.0f;
    return std::clamp(static_cast<float>(number) * 0.01f, 0.0f, 1.0f);
}

float Definition::getDefaultValue(ParameterModuleResolver* instrument, std::int32_t index)
{
    auto* parameter = record(index);
    // Walks down the first driven parameters until one lists a default; a negative defaultValue
    // means none is listed. Only the last record of the walk is asked for its module's default.
    while (parameter != nullptr)
    {
        if (parameter->defaultValue >= 0.0f)
            return parameter->defaultValue;
        if (parameter->macroIndices.empty())
            break;
        parameter = record(parameter->macroIndices.front());
    }
    if (parameter == nullptr || parameter->targets.empty())
        return 0.0f;
    ParameterBindingCache::Reader access(bindings);
    auto& target = parameter->targets.front();
    auto* module = access ? bindings.moduleFor(target, instrument, Platform::UiThread::isCurrent()) : nullptr;
    if (module == nullptr)
        return 0.0f;
    return target.link < 0 ? module->getParameterDefaultValue(target.index) : linkPropertyDefault(target.index);
}

std::int32_t Definition::getParameterType(ParameterModuleResolver* instrument, std::int32_t index)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return -1;
    // The switch property outranks a listed type, and a listed type outranks the module's, which
    // is asked only when type is -1.
    if (parameter->isSwitch)
        return 2;
    if (parameter->type != -1)
        return parameter->type;
    ParameterBindingCache::Reader access(bindings);
    auto* module = access ? findDisplayModule(*parameter, instrument, 0.0f) : nullptr;
    return module != nullptr ? module->getParameterType(getDisplayParameterIndex(*parameter, 0.0f)) : -1;
}

std::string Definition::resolveParameterName(ParameterModuleResolver* instrument, std::int32_t index)
{
    // A listed name wins; otherwise a macro borrows the name of its first driven parameter. A link
    // property has no module parameter to name it, so it gives an empty text.
    const std::string listed = getParameterName(index);
    if (!listed.empty())
        return listed;
    auto* parameter = record(index);
    if (parameter == nullptr)
        return {};
    if (!parameter->macroIndices.empty())
        return resolveParameterName(instrument, parameter->macroIndices.front());
    if (parameter->targets.empty() || parameter->targets.front().link >= 0)
        return {};
    ParameterBindingCache::Reader access(bindings);
    auto& target = parameter->targets.front();
    auto* module = access ? bindings.moduleFor(target, instrument, Platform::UiThread::isCurrent()) : nullptr;
    return module != nullptr ? module->getParameterName(target.index) : std::string();
}

// A macro opens the edit on every parameter it drives, and endEdit follows the same path, so the
// calls should come in pairs. Link targets get no edit calls.
void Definition::beginEdit(ParameterModuleResolver* instrument, std::int32_t index)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return;
    if (!parameter->macroIndices.empty())
    {
        for (const std::int32_t driven : parameter->macroIndices)
            beginEdit(instrument, driven);
        return;
    }
    ParameterBindingCache::Reader access(bindings);
    if (!access)
        return;
    for (auto& target : parameter->targets)
        if (target.link < 0)
            if (auto* module = bindings.moduleFor(target, instrument, Platform::UiThread::isCurrent()))
                module->beginEdit(target.index);
}

void Definition::endEdit(ParameterModuleResolver* instrument, std::int32_t index)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return;
    if (!parameter->macroIndices.empty())
    {
        for (const std::int32_t driven : parameter->macroIndices)
            endEdit(instrument, driven);
    }
    else
    {
        ParameterBindingCache::Reader access(bindings);
        if (access)
            for (auto& target : parameter->targets)
                if (target.link < 0)
                    if (auto* module = bindings.moduleFor(target, instrument, Platform::UiThread::isCurrent()))
                        module->endEdit(target.index);
    }
    // Reached for macros as well, after the driven parameters have queued their own links, and
    // also while the cache is frozen. These are the links that setParameterValue leaves out.
    for (const auto& link : parameter->links)
        if (link.onEndEdit)
            linkActions.queue(link);
}

// Bookkeeping -----------------------------------------------------------------------------------

void Definition::flushPendingTriggers() noexcept
{
    // Lowering the flag before taking the bits means a trigger that arrives during the scan raises
    // it again. If this scan already took that bit, the next flush finds nothing, which is why
    // moved is tracked.
    if (!pendingTriggerFlag.exchange(false))
        return;
    bool moved = false;
    for (std::size_t w = 0; w < pendingTriggers.words(); ++w)
    {
        const std::uint64_t bits = pendingTriggers.takeWord(w);
        // rest &= rest - 1 clears the lowest set bit, so the loop runs once per trigger. In word
        // 1, the bits 101 give the indices 64 and 66.
        for (std::uint64_t rest = bits; rest != 0; rest &= rest - 1)
        {
            firedTriggers.set(w * 64 + static_cast<std::size_t>(std::countr_zero(rest)));
            moved = true;
        }
    }
    if (moved)
        firedTriggerFlag.store(true);
}

void Definition::processPendingLinkActions(ParameterLinkActions& actions)
{
    linkActions.process(actions);
}

void Definition::clearPendingLinkActions() noexcept
{
    linkActions.clear();
}

void Definition::bindToInstrument(ParameterModuleResolver* instrument)
{
    // Waits until the readers have left, so that pointers are not replaced under them. The thaw
    // has to stay last, since it lets other threads use what bind has cached.
    bindings.freeze();
    resizeBookkeeping(records.size());
    automatable.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        automatable.assign(i, JsonParametersDescription::isAutomatable(static_cast<std::int32_t>(i)));
    // Stored after the bits are filled: once clearCaches has set the size to 0, isAutomatable does
    // not read a bit until this line.
    automatableSize.store(records.size());
    bindings.bind(records, instrument);
    bindings.thaw();
}

// Leaves the cache frozen. Until the next bindToInstrument, values that are set are stored without
// reaching a module, and computeValue gives 0 for parameters that are not macros.
void Definition::clearCaches()
{
    bindings.clear(records);
    automatableSize.store(0);
}

// Call it on the UI thread before the module is deleted; afterwards no record points to it.
void Definition::forgetModule(Tamber::InternalPlugin* module)
{
    bindings.forget(records, module);
}

} // namespace Znt
