#include "modules/modulators/ZntModulationMatrixSlot.h"

#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/display/ValueTexts.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "framework/modulation/ModulationLinksModel.h"
#include "platform/UiThread.h"

#include <algorithm>
#include <cstdint>

namespace Znt {

namespace {

struct OwnParameter
{
    const char* name;
    float fallback;
};

constexpr OwnParameter slotParameters[] = {
    {"Source", 0.0f}, {"Target", 0.0f},  {"Mode", 0.0f},   {"Min", 0.0f},           {"Max", 1.0f},
    {"Amount", 1.0f}, {"Enabled", 1.0f}, {"Shaper", 0.0f}, {"Shaper Amount", 1.0f},
};

constexpr int lastPolarity = 5;
constexpr int lastCurve = 14;

// Link updates stay off for a scope, also when it ends by an exception.
class Suppression
{
public:
    explicit Suppression(std::atomic<bool>& flag) noexcept : flag_(flag) { flag_.store(true); }
    ~Suppression() { flag_.store(false); }
    Suppression(const Suppression&) = delete;
    Suppression& operator=(const Suppression&) = delete;

private:
    std::atomic<bool>& flag_;
};

int modeOf(float v) noexcept
{
    return std::clamp(static_cast<int>(v * static_cast<float>(lastPolarity) + 0.5f), 0, lastPolarity);
}

int curveOf(float v) noexcept
{
    return std::clamp(static_cast<int>(v * static_cast<float>(lastCurve) + 0.5f), 0, lastCurve);
}

// The entries of one list of the configuration: an entry that is no object, or has
// no string "uid", keeps its position and names nothing.
std::vector<ZntModulationMatrixSlot::Choice> readChoices(const picojson::value& config, const char* list,
                                                         const char* indexKey)
{
    std::vector<ZntModulationMatrixSlot::Choice> choices;
    const picojson::value* entries = Tamber::Json::member(config, list);
    if (entries == nullptr || !entries->is<picojson::array>())
        return choices;
    for (const picojson::value& entry : entries->get<picojson::array>())
    {
        ZntModulationMatrixSlot::Choice choice;
        choice.uid = Tamber::Json::stringOr(entry, "uid");
        std::int64_t index = 0;
        if (Tamber::Json::readInteger(entry, indexKey, index) && index >= 0 && index <= INT32_MAX)
            choice.index = static_cast<std::int32_t>(index);
        choices.push_back(std::move(choice));
    }
    return choices;
}

} // namespace

// Voice ----------------------------------------------------------------------------------------------------------

void ZntModulationMatrixSlot::Voice::setParameter(int index, float value, float previous)
{
    UtilityVoice::setParameter(index, value, previous);
    slot->handleParameterChange(index, value);
}

// Module ---------------------------------------------------------------------------------------------------------

ZntModulationMatrixSlot::ZntModulationMatrixSlot(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name), linkWork(getMainTimer(), [this] { runLinkWork(); })
{
    readConfiguration();
}

ZntModulationMatrixSlot::~ZntModulationMatrixSlot() = default;

void ZntModulationMatrixSlot::readConfiguration()
{
    ZntProject* owner = ZntProjectContext::projectOf(getProject());
    ZntExpansion* main = owner != nullptr ? owner->getMainExpansion() : nullptr;
    FileSystem* files = main != nullptr ? main->getFileSystem() : nullptr;
    const std::string text = files != nullptr ? files->loadFile("modulationMatrixConfig.json") : std::string();
    picojson::value config;
    // A missing file or one that does not parse offers nothing to choose.
    if (text.empty() || !Tamber::parseJson(config, text).empty() || !config.is<picojson::object>())
        return;
    sources = readChoices(config, "sources", "output");
    targets = readChoices(config, "targets", "param");
}

void ZntModulationMatrixSlot::start()
{
    ZntUtility::start();
    linkWork.setMainTimer(getMainTimer());
    ModuleEvents* hub = getModuleEvents();
    if (hub == nullptr)
        return;
    subscribe(hub->linkRemoved, [this](ZntModulator* modulator, int index) {
        if (modulator == nullptr || modulator->getSerialNumber() != source.serial || linkNumber < 0)
            return;
        if (index == linkNumber)
            clearBinding();
        else if (index < linkNumber)
            --linkNumber;
    });
}

std::string ZntModulationMatrixSlot::getParameterName(int index)
{
    if (index >= Source && index < NumParameters)
        return slotParameters[index - Source].name;
    return ZntUtility::getParameterName(index);
}

float ZntModulationMatrixSlot::getParameterDefaultValue(int index)
{
    if (index >= Source && index < NumParameters)
        return slotParameters[index - Source].fallback;
    return ZntUtility::getParameterDefaultValue(index);
}

int ZntModulationMatrixSlot::choiceFor(float v, std::size_t count) noexcept
{
    const float choice = v * static_cast<float>(count) + 0.5f;
    return choice > 0.0f ? std::min(static_cast<int>(choice), static_cast<int>(count)) : 0;
}

ZntModulationMatrixSlot::Resolved ZntModulationMatrixSlot::resolveSource(float v) const
{
    const int choice = choiceFor(v, sources.size());
    if (choice == 0)
        return {};
    const Choice& entry = sources[static_cast<std::size_t>(choice - 1)];
    auto* modulator = dynamic_cast<ZntModulator*>(findModuleByUid(entry.uid));
    return modulator != nullptr ? Resolved{modulator, entry.index} : Resolved{};
}

ZntModulationMatrixSlot::Resolved ZntModulationMatrixSlot::resolveTarget(float v) const
{
    const int choice = choiceFor(v, targets.size());
    if (choice == 0)
        return {};
    const Choice& entry = targets[static_cast<std::size_t>(choice - 1)];
    ZntPlugin* module = findModuleByUid(entry.uid);
    return module != nullptr ? Resolved{module, entry.index} : Resolved{};
}

std::string ZntModulationMatrixSlot::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Source:
    {
        const Resolved resolved = resolveSource(value);
        if (resolved.module == nullptr)
            return "None";
        auto& modulator = static_cast<ZntModulator&>(*resolved.module);
        if (modulator.getNumModulationOutputs() == 1)
            return modulator.getInstanceName();
        return modulator.getInstanceName() + ":" + modulator.getModulationOutputName(resolved.index);
    }
    case Target:
    {
        const Resolved resolved = resolveTarget(value);
        if (resolved.module == nullptr)
            return "None";
        return resolved.module->getInstanceName() + ":" + resolved.module->getParameterName(resolved.index);
    }
    case Mode: return Tamber::ModulationLinksModel::getPolarityName(static_cast<std::size_t>(modeOf(value)));
    case Enabled: return Tamber::formatOnOff(value);
    case Shaper: return Tamber::ModulationLinksModel::getCurveName(static_cast<std::size_t>(curveOf(value)));
    default: return ZntUtility::getParameterDisplay(index, value);
    }
}

void ZntModulationMatrixSlot::getState(picojson::value& out)
{
    ZntUtility::getState(out);
    out.get<picojson::object>()["linkNumber"] = picojson::value(linkNumber);
}

bool ZntModulationMatrixSlot::setState(picojson::value& in)
{
    const Suppression suppressed(suppressLinkUpdates);
    linkNumber = Tamber::Json::integerOr(in, "linkNumber", -1);
    return ZntUtility::setState(in);
}

void ZntModulationMatrixSlot::cachePresetParameters(int pass)
{
    const Suppression suppressed(suppressLinkUpdates);
    ZntUtility::cachePresetParameters(pass);
    const Resolved from = resolveSource(getParameter(Source));
    const Resolved to = resolveTarget(getParameter(Target));
    if (!sameAs(source, from) || !sameAs(target, to))
        bind(from, to);
    checkLinkNumber();
}

// Binding ----------------------------------------------------------------------------------------------------------

ZntPlugin* ZntModulationMatrixSlot::find(const Bound& bound) const
{
    if (bound.uid.empty())
        return nullptr;
    ZntPlugin* module = findModuleByUid(bound.uid);
    // Another module that took the uid is not the one bound.
    return module != nullptr && module->getSerialNumber() == bound.serial ? module : nullptr;
}

ZntModulator* ZntModulationMatrixSlot::getSourceModulator() const
{
    return dynamic_cast<ZntModulator*>(find(source));
}

ZntPlugin* ZntModulationMatrixSlot::getTargetModule() const
{
    return find(target);
}

bool ZntModulationMatrixSlot::sameAs(const Bound& bound, const Resolved& resolved) noexcept
{
    if (resolved.module == nullptr)
        return bound.uid.empty();
    return bound.serial == resolved.module->getSerialNumber() && bound.uid == resolved.module->getUID() &&
           bound.index == resolved.index;
}

void ZntModulationMatrixSlot::bind(const Resolved& from, const Resolved& to)
{
    source =
        from.module != nullptr ? Bound{from.module->getUID(), from.module->getSerialNumber(), from.index} : Bound{};
    target = to.module != nullptr ? Bound{to.module->getUID(), to.module->getSerialNumber(), to.index} : Bound{};
}

void ZntModulationMatrixSlot::clearBinding() noexcept
{
    source = {};
    target = {};
    linkNumber = -1;
}

void ZntModulationMatrixSlot::checkLinkNumber()
{
    if (linkNumber < 0)
        return;
    ZntModulator* modulator = getSourceModulator();
    ZntPlugin* module = getTargetModule();
    if (modulator == nullptr || module == nullptr)
    {
        linkNumber = -1;
        return;
    }
    // Links saved with a state come back in the modulator's after-load pass; until
    // then the number cannot be checked, and it is checked at its first use.
    if (modulator->hasPendingLinks())
        return;
    const Tamber::ModulationLinksModel& links = modulator->getLinks();
    const auto i = static_cast<std::size_t>(linkNumber);
    const bool joins = i < links.size() && links.getLinkUid(i) == module->getUID() &&
                       links.getLinkTargetParameter(i) == target.index && links.getLinkSourceOutput(i) == source.index;
    if (!joins)
        linkNumber = -1;
}

// Parameter changes -----------------------------------------------------------------------------------------------

void ZntModulationMatrixSlot::handleParameterChange(int index, float value) noexcept
{
    if (suppressLinkUpdates.load() || index < Source || index >= NumParameters)
        return;
    if (index == Source || index == Target)
        relinkRequested.store(true, std::memory_order_release);
    else
    {
        requestedValues[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
        dirtyProperties.fetch_or(1u << index, std::memory_order_release);
    }
    linkWork.request();
}

void ZntModulationMatrixSlot::runLinkWork()
{
    const std::uint32_t dirty = dirtyProperties.exchange(0, std::memory_order_acquire);
    if (dirty != 0)
    {
        checkLinkNumber();
        if (ZntModulator* modulator = getSourceModulator(); modulator != nullptr && linkNumber >= 0)
            for (int index = Mode; index < NumParameters; ++index)
                if ((dirty & (1u << index)) != 0)
                    applyLinkProperty(*modulator, index,
                                      requestedValues[static_cast<std::size_t>(index)].load(std::memory_order_relaxed));
    }
    if (relinkRequested.exchange(false, std::memory_order_acquire))
        updateLink();
}

void ZntModulationMatrixSlot::applyLinkProperty(ZntModulator& modulator, int index, float value)
{
    const int link = static_cast<int>(linkNumber);
    switch (index)
    {
    case Mode: modulator.setLinkMode(link, modeOf(value)); break;
    case Min: modulator.setLinkMin(link, value); break;
    case Max: modulator.setLinkMax(link, value); break;
    case Amount: modulator.setLinkAmount(link, value); break;
    case Enabled: modulator.enableLink(link, value > 0.5f); break;
    case Shaper: modulator.setLinkCurve(link, curveOf(value)); break;
    case ShaperAmount: modulator.setLinkCurveParameter(link, value); break;
    default: break;
    }
}

void ZntModulationMatrixSlot::applyAllLinkProperties(ZntModulator& modulator)
{
    for (int index = Mode; index < NumParameters; ++index)
        applyLinkProperty(modulator, index, getParameter(index));
}

void ZntModulationMatrixSlot::updateLink()
{
    const Resolved from = resolveSource(getParameter(Source));
    const Resolved to = resolveTarget(getParameter(Target));
    const bool unchanged = sameAs(source, from) && sameAs(target, to);
    ModuleEvents* hub = getModuleEvents();

    checkLinkNumber();
    if (!unchanged && linkNumber != -1)
    {
        ZntModulator* old = getSourceModulator();
        const auto index = static_cast<int>(linkNumber);
        clearBinding();
        if (old != nullptr && hub != nullptr)
            hub->linkRemovalRequested.fire(old, index);
    }

    if (from.module != nullptr && to.module != nullptr && !(unchanged && linkNumber != -1))
    {
        auto& modulator = static_cast<ZntModulator&>(*from.module);
        const std::size_t before = modulator.getNumLinks();
        if (hub != nullptr)
            hub->linkCreationRequested.fire(&modulator, to.module, to.index, from.index);
        // Nobody carried the request out: there is no link to call the slot's own.
        linkNumber = modulator.getNumLinks() > before ? static_cast<std::int64_t>(modulator.getNumLinks()) - 1 : -1;
        if (linkNumber != -1)
            applyAllLinkProperties(modulator);
    }
    bind(from, to);
}

} // namespace Znt
