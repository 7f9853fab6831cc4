/*
 * Turns one parameter into a preset switch for another module: the value picks an entry of the
 * cached name list, and that preset is loaded into the linked target. A link starts as a bare name
 * read from the state; the later preset-cache pass resolves it to a module and fills the name
 * list. Until then the linked flag is false and a change of "Preset" is stored without loading.
 * The flag gates access to the target's name and serial, which are checked again at each use. A
 * load runs directly or through the deferred loader, which reads the shared requested value when
 * it fires.
 */
#include "modules/modulators/ZntPanelPresetControl.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/modules/script/PanelPresets.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/json/JsonMembers.h"
#include "platform/UiThread.h"

#include <optional>

namespace Znt {

namespace {

// The panel presets of the product's own content.
FileSystem* mainContentOf(ZntPlugin& module)
{
    ZntProject* project = ZntProjectContext::projectOf(module.getProject());
    ZntExpansion* main = project != nullptr ? project->getMainExpansion() : nullptr;
    return main != nullptr ? main->getFileSystem() : nullptr;
}

} // namespace

// The callback reads the requested value when it runs, not when the request was made, so of
// several changes before one run the last wins.
ZntPanelPresetControl::ZntPanelPresetControl(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name),
      loader(getMainTimer(), [this] { loadSelected(requestedValue.load(std::memory_order_relaxed)); })
{
}

ZntPanelPresetControl::~ZntPanelPresetControl() = default;

void ZntPanelPresetControl::start()
{
    ZntUtility::start();
    loader.setMainTimer(getMainTimer());
    // When this callback runs the name goes as well as the link, so a later cache pass has nothing
    // to resolve.
    followModuleName(targetPlugin, [this] {
        unlink();
        targetPlugin.clear();
    });
}

std::string ZntPanelPresetControl::getParameterName(int index)
{
    return index == Preset ? "Preset" : ZntUtility::getParameterName(index);
}

float ZntPanelPresetControl::getParameterDefaultValue(int index)
{
    return index == Preset ? 0.0f : ZntUtility::getParameterDefaultValue(index);
}

std::size_t ZntPanelPresetControl::presetIndexFor(float v, std::size_t count) noexcept
{
    // Without this return, count - 1 would wrap to the largest size.
    if (count == 0)
        return 0;
    const float position = static_cast<float>(count - 1) * v + 0.5f;
    return position > 0.0f ? std::min(static_cast<std::size_t>(position), count - 1) : 0;
}

// loadSelected() passes this text on as the preset to load, so for "Preset" it must stay the exact
// list entry, without decoration.
std::string ZntPanelPresetControl::getParameterDisplay(int index, float value)
{
    if (index != Preset)
        return ZntUtility::getParameterDisplay(index, value);
    if (panelPresetNames.empty())
        return {};
    return panelPresetNames[presetIndexFor(value, panelPresetNames.size())];
}

void ZntPanelPresetControl::setParameter(int index, float value)
{
    if (index == Preset && linked.load(std::memory_order_acquire))
    {
        InstrumentContext* owner = getInstrument();
        // Both conditions are needed to load directly: a change on the UI thread outside a state
        // load also goes through the loader.
        if (owner != nullptr && owner->isSettingState() && Platform::UiThread::isCurrent())
        {
            loadSelected(value);
        }
        else
        {
            // Loads wait for the UI thread; the one that runs takes the value set last.
            requestedValue.store(value, std::memory_order_relaxed);
            loader.request();
        }
    }
    // The base stores the value after a direct load, which is why loadSelected() takes the value
    // as an argument instead of reading the parameter.
    ZntUtility::setParameter(index, value);
}

void ZntPanelPresetControl::loadSelected(float value)
{
    ZntPlugin* module = getControlledModule();
    if (module == nullptr)
        return;
    PanelPresets::load(*module, getParameterDisplay(Preset, value), mainContentOf(*this),
                       PanelPresets::notifierThroughHub(getModuleEvents()));
}

void ZntPanelPresetControl::getState(picojson::value& out)
{
    ZntUtility::getState(out);
    // The name is written only if the target can be found right now; a name still waiting to be
    // resolved is left out.
    if (getControlledModule() != nullptr)
        out.get<picojson::object>()["targetPlugin"] = picojson::value(targetPlugin);
}

bool ZntPanelPresetControl::setState(picojson::value& in)
{
    targetPlugin = Tamber::Json::stringOr(in, "targetPlugin");
    // Unlinking comes before the base reads its state, so a "Preset" value set during that read
    // can't load into the former target.
    linked.store(false, std::memory_order_release);
    targetSerial = 0;
    return ZntUtility::setState(in);
}

void ZntPanelPresetControl::cachePresetParameters(int pass)
{
    ZntUtility::cachePresetParameters(pass);
    if (pass != 1 || targetPlugin.empty())
        return;
    const std::optional<Tamber::InternalPlugin*> entry = findRegistryEntry(targetPlugin);
    // An unknown name is dropped, whereas an entry that is no ZntPlugin keeps the name but makes
    // no link.
    if (!entry.has_value())
    {
        unlink();
        targetPlugin.clear();
        return;
    }
    if (auto* module = dynamic_cast<ZntPlugin*>(*entry))
        bindTarget(module, targetPlugin);
}

void ZntPanelPresetControl::bindTarget(ZntPlugin* module, const std::string& name)
{
    // A null module ends the link but leaves the stored name as it was.
    if (module == nullptr)
    {
        unlink();
        return;
    }
    targetPlugin = name;
    targetSerial = module->getSerialNumber();
    panelPresetNames = PanelPresets::list(*module, module->getPanelPresetFolder(), mainContentOf(*this));
    // Set last, with release order: a thread that reads true with acquire also sees the name,
    // serial and list written above.
    linked.store(true, std::memory_order_release);
}

void ZntPanelPresetControl::unlink() noexcept
{
    linked.store(false, std::memory_order_release);
    targetSerial = 0;
    panelPresetNames.clear();
}

ZntPlugin* ZntPanelPresetControl::getControlledModule() const
{
    if (!linked.load(std::memory_order_acquire) || targetPlugin.empty())
        return nullptr;
    ZntPlugin* module = findModuleByUid(targetPlugin);
    // A different module may have taken over the uid; its serial number then differs and the
    // target counts as gone.
    return module != nullptr && module->getSerialNumber() == targetSerial ? module : nullptr;
}

void ZntPanelPresetControl::listStateMembers(StateMembers& members)
{
    ZntUtility::listStateMembers(members);
    members.read("targetPlugin", TextKind).namesModule("targetPlugin");
}

} // namespace Znt
