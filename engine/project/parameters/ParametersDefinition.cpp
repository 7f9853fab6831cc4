#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/json/JsonMembers.h"

#include "framework/modulation/ModulationLinkModel.h"
#include "framework/modulation/ModulationLinksModel.h"
#include "framework/plugin/InternalPlugin.h"
#include "platform/Alert.h"
#include "platform/CpuPause.h"
#include "platform/UiThread.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <stdexcept>

namespace Znt {

using Definition = ZntProject::ParametersDefinition;

namespace {

using Tamber::Json::member;

// Number keys take integers and reals; any other type is a parse error. A number
// beyond a float counts as absent.
float numberKey(const picojson::value& object, const char* key, float fallback)
{
    const auto* value = member(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is<double>())
        throw std::runtime_error("json float value expected");
    float number = fallback;
    return Tamber::Json::toFloat(*value, number) ? number : fallback;
}

// Integer keys take their value from JSON integers only.
std::int64_t integerKey(const picojson::value& object, const char* key, std::int64_t fallback)
{
    const auto* value = member(object, key);
    return value != nullptr && value->is<std::int64_t>() ? value->get<std::int64_t>() : fallback;
}

std::string stringKey(const picojson::value& object, const char* key)
{
    const auto* value = member(object, key);
    return value != nullptr && value->is<std::string>() ? value->get<std::string>() : std::string();
}

bool boolKey(const picojson::value& object, const char* key, bool fallback)
{
    const auto* value = member(object, key);
    return value != nullptr && value->is<bool>() ? value->get<bool>() : fallback;
}

// Reads the mapping keys of a target object; the module name is set by the caller.
Definition::Target readMapping(const picojson::value& object)
{
    Definition::Target target;
    target.index = static_cast<std::int32_t>(integerKey(object, "p", 0));
    target.l = numberKey(object, "l", 0.0f);
    target.h = numberKey(object, "h", 1.0f);
    target.x1 = numberKey(object, "x1", 0.0f);
    target.x2 = numberKey(object, "x2", 1.0f);
    target.link = static_cast<std::int32_t>(integerKey(object, "ml", -1));
    target.reciprocal = target.x1 == target.x2 ? 1.0f : 1.0f / (target.x2 - target.x1);
    return target;
}

void errorLookingUp(const std::string& id)
{
    Tamber::alert("Error looking up parameter", id);
}

std::uint64_t packLinkAction(std::int32_t action, std::int32_t delay) noexcept
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(delay)) << 32) | static_cast<std::uint32_t>(action);
}

std::int32_t actionOf(std::uint64_t entry) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry & 0xFFFFFFFFu));
}

std::int32_t delayOf(std::uint64_t entry) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry >> 32));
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

void setLinkProperty(Tamber::ModulationLinkModel& link, std::int32_t property, float value)
{
    switch (property)
    {
    case enabledProperty: link.setEnabled(value > 0.5f); break;
    case minimumProperty: link.setRangeMin(value); break;
    case maximumProperty: link.setRangeMax(value); break;
    case amountProperty: link.setAmount(value); break;
    case polarityProperty: link.setPolarity(static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 5.0f + 0.5f))); break;
    case curveProperty: link.setCurve(static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 14.0f + 0.5f))); break;
    case curveAmountProperty: link.setCurveAmount(value); break;
    default: break;
    }
}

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
    case curveAmountProperty: return fmt::format("{} %", static_cast<int>(value * 100.0f));
    case polarityProperty:
        return Tamber::ModulationLinksModel::getPolarityName(static_cast<std::size_t>(static_cast<int>(value * 5.0f + 0.5f)));
    case curveProperty:
        return Tamber::ModulationLinksModel::getCurveName(static_cast<std::size_t>(static_cast<int>(value * 14.0f + 0.5f)));
    default: return "??";
    }
}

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

std::size_t textIndex(std::size_t count, float value)
{
    const float position = static_cast<float>(count - 1) * value + 0.5f;
    if (!(position > 0.0f))
        return 0;
    return std::min(static_cast<std::size_t>(position), count - 1);
}

} // namespace

// A reader of cached module pointers for the length of a scope: it counts itself in,
// then answers whether the caches may be used (not while the UI thread replaces
// modules). freezeModules waits for the count to drop, so no reader is still inside
// a module that goes.
class Definition::ModuleAccess
{
public:
    explicit ModuleAccess(Definition& owner) noexcept : definition(owner)
    {
        definition.moduleReaders.fetch_add(1);
        usable = !definition.modulesFrozen.load();
    }
    ~ModuleAccess() { definition.moduleReaders.fetch_sub(1); }
    ModuleAccess(const ModuleAccess&) = delete;
    ModuleAccess& operator=(const ModuleAccess&) = delete;

    explicit operator bool() const noexcept { return usable; }

private:
    Definition& definition;
    bool usable = false;
};

// Target ------------------------------------------------------------------------------------

float Definition::Target::map(float v) const noexcept
{
    if (v < x1)
        return l;
    if (v > x2)
        return h;
    return l + (v - x1) * (h - l) * reciprocal;
}

float Definition::Target::inverse(float m) const noexcept
{
    // An empty module range has no inverse: every module value stands for the start of the host range.
    if (h == l)
        return std::clamp(x1, 0.0f, 1.0f);
    return std::clamp(x1 + (x2 - x1) * (m - l) / (h - l), 0.0f, 1.0f);
}

Definition::ParameterRecord::ParameterRecord(const ParameterRecord& other)
{
    *this = other;
}

Definition::ParameterRecord& Definition::ParameterRecord::operator=(const ParameterRecord& other)
{
    if (this == &other)
        return *this;
    targets = other.targets;
    macroIds = other.macroIds;
    macroIndices = other.macroIndices;
    links = other.links;
    reapply = other.reapply;
    reentry.store(other.reentry.load());
    canModifyOtherParams = other.canModifyOtherParams;
    hidden = other.hidden;
    submenuDelimiter = other.submenuDelimiter;
    group = other.group;
    isSwitch = other.isSwitch;
    trigger = other.trigger;
    type = other.type;
    randomizeTag = other.randomizeTag;
    defaultValue = other.defaultValue;
    displayModuleName = other.displayModuleName;
    displayParameter = other.displayParameter;
    displayTexts = other.displayTexts;
    unit = other.unit;
    displayModule = other.displayModule;
    return *this;
}

// Loading -----------------------------------------------------------------------------------

Definition::ParametersDefinition(ZntProject* owner) : project(owner) {}

Definition::~ParametersDefinition() = default;

void Definition::init(const std::string& text)
{
    setStateWithCallback(text, [this](picojson::value& top) {
        const auto* groups = member(top, "pg");
        groupNames = groups != nullptr && groups->is<picojson::array>() ? *groups : picojson::value(picojson::array{});
        const auto* links = member(top, "pr");
        linkList = links != nullptr && links->is<picojson::array>() ? *links : picojson::value(picojson::array{});
    });
    if (!list.is<picojson::array>())
        list = picojson::value(picojson::array{});
    clearCaches();
    resolveTargets(list);
}

void Definition::onParseError(const std::string& message)
{
    Tamber::alert("Error loading parameters.json", message);
}

void Definition::parseParameter(ParameterRecord& record, const picojson::value& object)
{
    record = ParameterRecord{};
    const std::string name = stringKey(object, "n");
    try
    {
        if (const auto* mapping = member(object, "m"))
        {
            if (mapping->is<picojson::array>())
            {
                const auto& elements = mapping->get<picojson::array>();
                record.targets.reserve(elements.size());
                for (const auto& element : elements)
                {
                    // A target without "t" names no module and never maps.
                    const auto* module = member(element, "t");
                    if (module == nullptr || !module->is<std::string>())
                    {
                        record.targets.emplace_back();
                        continue;
                    }
                    Target target = readMapping(element);
                    target.moduleName = module->get<std::string>();
                    record.targets.push_back(std::move(target));
                }
            }
            else if (mapping->is<picojson::object>())
            {
                const auto* module = member(*mapping, "t");
                if (module != nullptr && module->is<picojson::array>() && !module->get<picojson::array>().empty())
                {
                    const Target shared = readMapping(*mapping);
                    for (const auto& moduleName : module->get<picojson::array>())
                    {
                        if (!moduleName.is<std::string>())
                            continue;
                        Target target = shared;
                        target.moduleName = moduleName.get<std::string>();
                        record.targets.push_back(std::move(target));
                    }
                }
                else if (module != nullptr && module->is<std::string>())
                {
                    Target target = readMapping(*mapping);
                    target.moduleName = module->get<std::string>();
                    record.targets.push_back(std::move(target));
                }
            }
        }
        else if (const auto* macro = member(object, "M"); macro != nullptr && macro->is<picojson::array>())
        {
            for (const auto& id : macro->get<picojson::array>())
                if (id.is<std::string>())
                    record.macroIds.push_back(id.get<std::string>());
        }

        record.canModifyOtherParams = boolKey(object, "canModifyOtherParams", !record.macroIds.empty());
        record.hidden = boolKey(object, "hidden", false);
        const std::string delimiter = stringKey(object, "submenuDelimiter");
        record.submenuDelimiter = delimiter.empty() ? 0 : delimiter.front();
        record.isSwitch = (integerKey(object, "fl", 0) & 1) != 0;
        record.trigger = record.isSwitch && boolKey(object, "tr", false);

        record.unit = stringKey(object, "u");
        record.randomizeTag = stringKey(object, "r");
        record.group = integerKey(object, "pg", -1);
        record.defaultValue = numberKey(object, "d", -1.0f);
        record.displayModuleName = stringKey(object, "du");
        record.displayParameter = static_cast<std::int32_t>(integerKey(object, "dp", 0));
        record.type = static_cast<std::int32_t>(integerKey(object, "st", record.isSwitch ? 2 : -1));

        if (const auto* reapply = member(object, "pa"); reapply != nullptr && reapply->is<picojson::array>())
            for (const auto& index : reapply->get<picojson::array>())
                record.reapply.push_back(static_cast<std::int32_t>(index.get<std::int64_t>()));

        if (const auto* texts = member(object, "cd"); texts != nullptr && texts->is<picojson::array>())
        {
            const auto& elements = texts->get<picojson::array>();
            if (std::all_of(elements.begin(), elements.end(), [](const picojson::value& v) { return v.is<std::string>(); }))
                record.displayTexts = elements;
        }
        else
        {
            const auto* first = member(object, "sd0");
            const auto* second = member(object, "sd1");
            if (first != nullptr && second != nullptr && first->is<std::string>() && second->is<std::string>())
                record.displayTexts = {*first, *second};
        }
    }
    catch (const std::exception&)
    {
        Tamber::alert("Error", "Error parsing parameter:" + name);
    }
}

void Definition::resolveTargets(const picojson::value& parameterList)
{
    const picojson::array empty;
    const auto& elements = parameterList.is<picojson::array>() ? parameterList.get<picojson::array>() : empty;
    records.assign(elements.size(), ParameterRecord{});
    for (std::size_t i = 0; i < elements.size(); ++i)
        parseParameter(records[i], elements[i]);

    identifiers.clear();
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        const std::string id = stringKey(elements[i], "id");
        if (!id.empty())
            identifiers[id] = static_cast<std::int32_t>(i);
    }

    for (auto& parameter : records)
        for (const auto& id : parameter.macroIds)
        {
            const auto found = identifiers.find(id);
            if (found == identifiers.end())
                errorLookingUp(id);
            else
                parameter.macroIndices.push_back(found->second);
        }
    dropMacroCycles();

    if (linkList.is<picojson::array>())
        for (const auto& object : linkList.get<picojson::array>())
        {
            const std::string source = stringKey(object, "src");
            const std::string destination = stringKey(object, "dst");
            std::int32_t action = 0;
            if (const auto* mode = member(object, "mode"); mode != nullptr && mode->is<std::int64_t>())
                action = static_cast<std::int32_t>(mode->get<std::int64_t>());
            else if (const auto* full = member(object, "full"); full != nullptr && full->is<bool>())
                action = full->get<bool>() ? 1 : 2;
            const auto delay = static_cast<std::int32_t>(integerKey(object, "delay", 0));
            const bool onEndEdit = boolKey(object, "endEdit", false);
            const auto from = identifiers.find(source);
            const auto to = identifiers.find(destination);
            if (from == identifiers.end())
                errorLookingUp(source);
            if (to == identifiers.end())
                errorLookingUp(destination);
            if (from != identifiers.end() && to != identifiers.end())
                records[static_cast<std::size_t>(from->second)].links.push_back({to->second, action, delay, onEndEdit});
        }

    resizeBookkeeping(records.size());
}

// A macro that drives itself, directly or through others, would recurse without end
// when it is set, displayed or asked for its default: such a reference is dropped.
void Definition::dropMacroCycles()
{
    enum class Mark
    {
        unvisited,
        onPath,
        done
    };
    std::vector<Mark> marks(records.size(), Mark::unvisited);
    std::vector<std::int32_t> path;
    std::function<void(std::int32_t)> visit = [&](std::int32_t index) {
        marks[static_cast<std::size_t>(index)] = Mark::onPath;
        path.push_back(index);
        auto& driven = records[static_cast<std::size_t>(index)].macroIndices;
        for (auto it = driven.begin(); it != driven.end();)
        {
            const auto next = static_cast<std::size_t>(*it);
            if (marks[next] == Mark::onPath)
            {
                std::string chain;
                for (auto step = std::find(path.begin(), path.end(), *it); step != path.end(); ++step)
                    chain += getParameterId(*step) + " -> ";
                chain += getParameterId(*it);
                Tamber::alert("Error loading parameters.json", "Circular \"M\" reference dropped: " + chain);
                it = driven.erase(it);
                continue;
            }
            if (marks[next] == Mark::unvisited)
                visit(*it);
            ++it;
        }
        path.pop_back();
        marks[static_cast<std::size_t>(index)] = Mark::done;
    };
    for (std::size_t i = 0; i < records.size(); ++i)
        if (marks[i] == Mark::unvisited)
            visit(static_cast<std::int32_t>(i));
}

void Definition::resizeBookkeeping(std::size_t count)
{
    changed.resize(count);
    pendingTriggers.resize(count);
    firedTriggers.resize(count);
    if (count != pendingLinkActionCount)
    {
        auto fresh = std::make_unique<std::atomic<std::uint64_t>[]>(count);
        for (std::size_t i = 0; i < count; ++i)
            fresh[i].store(i < pendingLinkActionCount ? pendingLinkActions[i].load() : 0);
        pendingLinkActions = std::move(fresh);
        pendingLinkActionCount = count;
    }
    changedFlag = false;
    pendingLinkFlag = false;
    pendingTriggerFlag = false;
    firedTriggerFlag = false;
}

// Questions ---------------------------------------------------------------------------------

const Definition::ParameterRecord* Definition::record(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < records.size() ? &records[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

Definition::ParameterRecord* Definition::record(std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < records.size() ? &records[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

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
    return object != nullptr ? stringKey(picojson::value(*object), "id") : std::string();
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
    if (found == nullptr || found->randomizeTag.empty())
        return false;
    return tag == "*" || found->randomizeTag == tag;
}

bool Definition::isAutomatable(std::int32_t index) const
{
    if (index >= 0 && static_cast<std::size_t>(index) < automatableSize.load())
        return automatable.test(static_cast<std::size_t>(index));
    return JsonParametersDescription::isAutomatable(index);
}

// Module lookups ----------------------------------------------------------------------------

Tamber::InternalPlugin* Definition::lookUp(ParameterModuleResolver* instrument, const std::string& name, bool mayLookUp)
{
    // The instrument's module list changes on the UI thread; only that thread searches it.
    if (!mayLookUp || instrument == nullptr || name.empty())
        return nullptr;
    return instrument->findModuleByName(name);
}

Tamber::InternalPlugin* Definition::moduleFor(Target& target, ParameterModuleResolver* instrument, bool mayLookUp)
{
    if (auto* cached = target.module.get())
        return cached;
    auto* found = lookUp(instrument, target.moduleName, mayLookUp);
    target.module.set(found);
    return found;
}

ModulatorLinks* Definition::modulatorFor(Target& target, ParameterModuleResolver* instrument, bool mayLookUp)
{
    if (auto* cached = target.modulator.get())
        return cached;
    auto* module = moduleFor(target, instrument, mayLookUp);
    if (module == nullptr || !mayLookUp || instrument == nullptr)
        return nullptr;
    auto* links = instrument->getModulatorLinks(module);
    target.modulator.set(links);
    return links;
}

Tamber::InternalPlugin* Definition::findDisplayModule(ParameterRecord& parameter, ParameterModuleResolver* instrument,
                                                      float x)
{
    if (auto* cached = parameter.displayModule.get())
        return cached;
    const bool mayLookUp = Platform::UiThread::isCurrent();
    Tamber::InternalPlugin* found = nullptr;
    if (!parameter.displayModuleName.empty())
        found = lookUp(instrument, parameter.displayModuleName, mayLookUp);
    else
    {
        auto inRange = std::find_if(parameter.targets.begin(), parameter.targets.end(),
                                    [x](const Target& target) { return target.contains(x); });
        if (inRange == parameter.targets.end())
            inRange = parameter.targets.begin();
        if (inRange != parameter.targets.end())
            found = moduleFor(*inRange, instrument, mayLookUp);
    }
    parameter.displayModule.set(found);
    return found;
}

std::int32_t Definition::getDisplayParameterIndex(const ParameterRecord& parameter, float x) const
{
    if (!parameter.displayModuleName.empty())
        return parameter.displayParameter;
    for (const auto& target : parameter.targets)
        if (target.contains(x))
            return target.index;
    return parameter.targets.empty() ? 0 : parameter.targets.front().index;
}

std::int32_t Definition::followMacros(std::int32_t index) const
{
    // Cycles were dropped at load, so the walk ends.
    for (const auto* found = record(index); found != nullptr && !found->macroIndices.empty(); found = record(index))
        index = found->macroIndices.front();
    return index;
}

// Values --------------------------------------------------------------------------------------

void Definition::queueLinkAction(const Link& link) noexcept
{
    if (link.destination < 0 || static_cast<std::size_t>(link.destination) >= pendingLinkActionCount)
        return;
    pendingLinkActions[static_cast<std::size_t>(link.destination)].store(packLinkAction(link.action, link.delay));
    pendingLinkFlag.store(true);
}

void Definition::setParameterValue(ParameterModuleResolver* instrument, Values& values, std::int32_t index, float value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return;
    if (auto* parameter = record(index))
    {
        if (value >= 0.5f && parameter->trigger)
        {
            pendingTriggers.set(static_cast<std::size_t>(index));
            pendingTriggerFlag.store(true);
        }
        if (parameter->macroIndices.empty())
        {
            ModuleAccess access(*this);
            if (access)
            {
                const bool mayLookUp = Platform::UiThread::isCurrent();
                for (auto& target : parameter->targets)
                {
                    auto* module = moduleFor(target, instrument, mayLookUp);
                    if (module == nullptr)
                        continue;
                    const float mapped = target.map(value);
                    if (target.link < 0)
                    {
                        module->setParameter(target.index, mapped);
                        continue;
                    }
                    auto* links = modulatorFor(target, instrument, mayLookUp);
                    if (links != nullptr && target.link < links->getNumModulationLinks())
                        if (auto* link = links->getModulationLink(target.link))
                            setLinkProperty(*link, target.index, mapped);
                }
            }
        }
        else
        {
            for (const std::int32_t driven : parameter->macroIndices)
                setParameterValue(instrument, values, driven, value);
        }
        for (const auto& link : parameter->links)
            if (!link.onEndEdit)
                queueLinkAction(link);
        if (!parameter->reentry.exchange(true))
        {
            try
            {
                for (const std::int32_t again : parameter->reapply)
                    if (again >= 0 && static_cast<std::size_t>(again) < values.size())
                        setParameterValue(instrument, values, again, values[static_cast<std::size_t>(again)]);
            }
            catch (...)
            {
                parameter->reentry.store(false);
                throw;
            }
            parameter->reentry.store(false);
        }
    }
    markChanged(index);
    values[static_cast<std::size_t>(index)] = value;
}

float Definition::computeValue(ParameterModuleResolver* instrument, const Values& values, std::int32_t index)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return 0.0f;
    if (!parameter->macroIndices.empty())
    {
        const auto first = static_cast<std::size_t>(parameter->macroIndices.front());
        return first < values.size() ? values[first] : 0.0f;
    }
    ModuleAccess access(*this);
    if (!access)
        return 0.0f;
    const bool mayLookUp = Platform::UiThread::isCurrent();
    for (auto& target : parameter->targets)
    {
        auto* module = moduleFor(target, instrument, mayLookUp);
        if (module == nullptr)
            continue;
        if (target.link < 0)
            return target.inverse(module->getParameter(target.index));
        auto* links = modulatorFor(target, instrument, mayLookUp);
        if (links == nullptr)
            continue;
        float property = 0.0f;
        if (target.link < links->getNumModulationLinks())
            if (auto* link = links->getModulationLink(target.link))
                property = getLinkProperty(*link, target.index);
        return target.inverse(property);
    }
    return 0.0f;
}

void Definition::refreshValue(ParameterModuleResolver* instrument, Values& values, std::int32_t index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < values.size())
        values[static_cast<std::size_t>(index)] = computeValue(instrument, values, index);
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
    changed.set(static_cast<std::size_t>(index));
    changedFlag.store(true);
}

std::string Definition::formatValue(ParameterModuleResolver* instrument, const Values& values, std::int32_t index,
                                    float x)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return {};
    if (!parameter->macroIndices.empty())
        return formatValue(instrument, values, parameter->macroIndices.front(), x);
    const bool current = x == -1.0f;
    const float display =
        current ? (static_cast<std::size_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : 0.0f) : x;
    ModuleAccess access(*this);
    if (!access)
        return {};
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
    auto* parameter = record(followMacros(index));
    if (parameter != nullptr && !parameter->targets.empty() && parameter->targets.front().link < 0)
    {
        ModuleAccess access(*this);
        auto& target = parameter->targets.front();
        if (auto* module = access ? moduleFor(target, instrument, Platform::UiThread::isCurrent()) : nullptr)
            return target.inverse(module->parseParameterValue(target.index, text));
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    (void)end;
    if (error != std::errc())
        return 0.0f;
    return std::clamp(static_cast<float>(number) * 0.01f, 0.0f, 1.0f);
}

float Definition::getDefaultValue(ParameterModuleResolver* instrument, std::int32_t index)
{
    auto* parameter = record(index);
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
    ModuleAccess access(*this);
    auto& target = parameter->targets.front();
    auto* module = access ? moduleFor(target, instrument, Platform::UiThread::isCurrent()) : nullptr;
    if (module == nullptr)
        return 0.0f;
    return target.link < 0 ? module->getParameterDefaultValue(target.index) : linkPropertyDefault(target.index);
}

std::int32_t Definition::getParameterType(ParameterModuleResolver* instrument, std::int32_t index)
{
    auto* parameter = record(index);
    if (parameter == nullptr)
        return -1;
    if (parameter->isSwitch)
        return 2;
    if (parameter->type != -1)
        return parameter->type;
    ModuleAccess access(*this);
    auto* module = access ? findDisplayModule(*parameter, instrument, 0.0f) : nullptr;
    return module != nullptr ? module->getParameterType(getDisplayParameterIndex(*parameter, 0.0f)) : -1;
}

std::string Definition::resolveParameterName(ParameterModuleResolver* instrument, std::int32_t index)
{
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
    ModuleAccess access(*this);
    auto& target = parameter->targets.front();
    auto* module = access ? moduleFor(target, instrument, Platform::UiThread::isCurrent()) : nullptr;
    return module != nullptr ? module->getParameterName(target.index) : std::string();
}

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
    ModuleAccess access(*this);
    if (!access)
        return;
    for (auto& target : parameter->targets)
        if (target.link < 0)
            if (auto* module = moduleFor(target, instrument, Platform::UiThread::isCurrent()))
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
        ModuleAccess access(*this);
        if (access)
            for (auto& target : parameter->targets)
                if (target.link < 0)
                    if (auto* module = moduleFor(target, instrument, Platform::UiThread::isCurrent()))
                        module->endEdit(target.index);
    }
    for (const auto& link : parameter->links)
        if (link.onEndEdit)
            queueLinkAction(link);
}

// Bookkeeping -----------------------------------------------------------------------------------

void Definition::flushPendingTriggers() noexcept
{
    if (!pendingTriggerFlag.exchange(false))
        return;
    bool moved = false;
    for (std::size_t w = 0; w < pendingTriggers.words(); ++w)
    {
        const std::uint64_t bits = pendingTriggers.takeWord(w);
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
    if (!pendingLinkFlag.exchange(false))
        return;
    bool stillPending = false;
    for (std::size_t i = 0; i < pendingLinkActionCount; ++i)
    {
        auto& slot = pendingLinkActions[i];
        std::uint64_t entry = slot.load();
        if (entry == 0)
            continue;
        const std::int32_t action = actionOf(entry);
        const std::int32_t delay = delayOf(entry);
        if (delay > 0)
        {
            // A newer action queued meanwhile wins; it is counted down from the next tick.
            slot.compare_exchange_strong(entry, packLinkAction(action, delay - 1));
            stillPending = true;
            continue;
        }
        if (action == 0 || !slot.compare_exchange_strong(entry, 0))
        {
            stillPending = stillPending || slot.load() != 0;
            continue;
        }
        const auto destination = static_cast<int>(i);
        if ((action & 256) != 0)
            actions.linkHook(destination);
        switch (action & 0xFF)
        {
        case 1: actions.reportToHost(destination); break;
        case 2:
            actions.reportToHost(destination);
            actions.requestHostDisplayRefresh();
            break;
        case 3: actions.sendEditGesture(destination); break;
        case 4: actions.requestHostDisplayRefresh(); break;
        default: break;
        }
    }
    if (stillPending)
        pendingLinkFlag.store(true);
}

void Definition::clearPendingLinkActions() noexcept
{
    if (!pendingLinkFlag.exchange(false))
        return;
    for (std::size_t i = 0; i < pendingLinkActionCount; ++i)
        pendingLinkActions[i].store(0);
}

void Definition::freezeModules() noexcept
{
    modulesFrozen.store(true);
    while (moduleReaders.load() != 0)
        Platform::cpuPause();
}

void Definition::bindToInstrument(ParameterModuleResolver* instrument)
{
    freezeModules();
    resizeBookkeeping(records.size());
    automatable.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        automatable.assign(i, JsonParametersDescription::isAutomatable(static_cast<std::int32_t>(i)));
    automatableSize.store(records.size());
    for (auto& parameter : records)
    {
        if (!parameter.macroIndices.empty())
            continue;
        for (auto& target : parameter.targets)
        {
            moduleFor(target, instrument, true);
            if (target.modulator.get() == nullptr && target.module.get() != nullptr && instrument != nullptr)
                target.modulator.set(instrument->getModulatorLinks(target.module.get()));
        }
        if (parameter.displayModule.get() == nullptr)
        {
            Tamber::InternalPlugin* found = nullptr;
            if (!parameter.displayModuleName.empty())
                found = lookUp(instrument, parameter.displayModuleName, true);
            else
            {
                auto inRange = std::find_if(parameter.targets.begin(), parameter.targets.end(),
                                            [](const Target& target) { return target.contains(0.0f); });
                if (inRange == parameter.targets.end())
                    inRange = parameter.targets.begin();
                if (inRange != parameter.targets.end())
                    found = inRange->module.get();
            }
            parameter.displayModule.set(found);
        }
    }
    modulesFrozen.store(false);
}

void Definition::clearCaches()
{
    freezeModules();
    for (auto& parameter : records)
    {
        for (auto& target : parameter.targets)
        {
            target.module.set(nullptr);
            target.modulator.set(nullptr);
        }
        parameter.displayModule.set(nullptr);
    }
    automatableSize.store(0);
}

void Definition::forgetModule(Tamber::InternalPlugin* module)
{
    if (module == nullptr)
        return;
    const bool wasFrozen = modulesFrozen.load();
    freezeModules();
    const void* object = dynamic_cast<const void*>(module);
    for (auto& parameter : records)
    {
        for (auto& target : parameter.targets)
        {
            auto* links = target.modulator.get();
            if (target.module.get() == module || (links != nullptr && dynamic_cast<const void*>(links) == object))
            {
                target.module.set(nullptr);
                target.modulator.set(nullptr);
            }
        }
        if (parameter.displayModule.get() == module)
            parameter.displayModule.set(nullptr);
    }
    modulesFrozen.store(wasFrozen);
}

} // namespace Znt
