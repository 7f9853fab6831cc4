// State chunks, presets by name, the preset-changed handler, processing, idle, the
// editor and the vendor-specific requests of the engine.

#include "shell/engine/EngineVst.h"

#include "shell/engine/HostValueBits.h"

#include "engine/instrument/parameters/InstrumentParameterResolver.h"
#include "engine/project/crypt/Crypt.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/json/JsonMembers.h"
#include "framework/plugin/FlagScope.h"
#include "platform/UiThread.h"
#include "platform/script/Script.h"
#include "platform/vst2/VendorRequests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

namespace Znt {

namespace {

// The host values as the bit patterns of their floats: the writer's "%.8f" would round
// the small ones, and a restore must give the host back exactly what it read.
picojson::value bitsOfValues(const ZntProject::ParametersDefinition::Values& values)
{
    picojson::array bits;
    bits.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        bits.emplace_back(HostValueBits::bitsOf(ZntProject::ParametersDefinition::loadValue(values, i), false));
    return picojson::value(std::move(bits));
}

// The host values a parsed state brings, one entry per host parameter, and which of them
// the host wrote while the state could not be used. An element that is no 32-bit pattern
// or no finite float gives none (that parameter is read back from its modules, as for a
// state without host values).
Tamber::PendingState::HostValues hostValuesIn(const picojson::value& state, std::size_t count,
                                              std::vector<bool>* written = nullptr)
{
    Tamber::PendingState::HostValues restored(count);
    if (written != nullptr)
        written->assign(count, false);
    if (!Tamber::jsonContainsArray(state, EngineVst::hostValuesKey))
        return restored;
    const picojson::array& bits = state.get<picojson::object>().at(EngineVst::hostValuesKey).get<picojson::array>();
    for (std::size_t i = 0; i < count && i < bits.size(); ++i)
        if (const std::optional<HostValueBits::Element> element = HostValueBits::read(bits[i]))
        {
            restored[i] = element->value;
            if (written != nullptr)
                (*written)[i] = element->written;
        }
    return restored;
}

// The document an instance saves while it has no state of its own (no data, or nothing
// loaded yet): the placeholder, which carries the host's values since they are the host's.
bool isPlaceholderDocument(const picojson::value& state)
{
    const picojson::value* dummy = Tamber::Json::member(state, "isDummy");
    return dummy != nullptr && dummy->is<bool>() && dummy->get<bool>();
}

// Only a plain text that names the placeholder's member is parsed to see whether it is one:
// every other state goes to the instrument unread.
bool mayBePlaceholder(const std::string& text)
{
    return !text.empty() && text.front() == '{' && text.find("\"isDummy\"") != std::string::npos;
}

} // namespace

// State -------------------------------------------------------------------------------------------------------------

int32_t EngineVst::setChunk(void* data, int32_t byteSize, bool isPreset)
{
    // On the UI thread the given state is the newest: a state still waiting from
    // another thread is older and is dropped, never applied after it.
    if (Platform::UiThread::isCurrent())
        cancelPendingState();
    return Tamber::VstPlugin::setChunk(data, byteSize, isPreset);
}

bool EngineVst::setStateString(const std::string& text)
{
    std::lock_guard lock(engineMutex);
    const Tamber::FlagScope applying(applyingState);
    // Taken by stateParsed, used by the preset-changed handler, gone with this state;
    // a state a script applies from inside another leaves the outer one's values to it.
    struct Scope
    {
        Tamber::PendingState::HostValues& slot;
        std::vector<bool>& writesSlot;
        Tamber::PendingState::HostValues outer;
        std::vector<bool> outerWrites;
        ~Scope()
        {
            slot = std::move(outer);
            writesSlot = std::move(outerWrites);
        }
    } scope{restoredValues, restoredWrites, std::exchange(restoredValues, {}), std::exchange(restoredWrites, {})};
    if (mayBePlaceholder(text))
    {
        picojson::value state;
        std::string error;
        if (Tamber::Serializable::parseStateText(text, state, error) && isPlaceholderDocument(state))
            return takePlaceholder(state);
    }
    return Tamber::VstPlugin::setStateString(text);
}

bool EngineVst::takePlaceholder(const picojson::value& state)
{
    // The default state, with every value the placeholder brings as the host's: an instance
    // with its data plays them, one without holds them for the host.
    std::vector<bool> written;
    Tamber::PendingState::HostValues given = hostValuesIn(state, values.size(), &written);
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            ZntProject::ParametersDefinition::storeValue(
                values, i, given[i] ? *given[i] : getParameterDefaultValue(static_cast<int>(i)));
        requestDisplayUpdate();
        return true;
    }
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = given[i].has_value();
    restoredValues = std::move(given);
    restoredWrites = std::move(written);
    const std::uint64_t loadsBefore = presetChanges;
    loadDefaultState();
    // No template to load: the values reach the modules there are.
    if (presetChanges == loadsBefore)
        applyRestoredValues();
    return true;
}

void EngineVst::stateParsed(picojson::value& state)
{
    restoredValues = hostValuesIn(state, values.size(), &restoredWrites);
}

std::string EngineVst::stateText(bool compress)
{
    ZntInstrument* instrument = getInstrument();
    // Without a state of its own (no data, or none loaded yet) the instance saves the
    // placeholder with the host's values, every one of them the host's to give back.
    if (instrument == nullptr || !instrument->hasState())
    {
        Tamber::PendingState::HostWrites writes;
        writes.reserve(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            writes.emplace_back(i, ZntProject::ParametersDefinition::loadValue(values, i));
        std::string text = placeholderState;
        if (!HostValueBits::writeInto(text, writes))
            return placeholderState;
        return text;
    }
    picojson::value state{picojson::object{}};
    instrument->getState(state);
    if (state.is<picojson::object>())
        state.get<picojson::object>()[hostValuesKey] = bitsOfValues(values);
    return Tamber::Serializable::toJsonText(state, compress);
}

bool EngineVst::writeHostValuesInto(std::string& text, const Tamber::PendingState::HostWrites& writes)
{
    return HostValueBits::writeInto(text, writes);
}

Tamber::PendingState::HostValues EngineVst::hostValuesOfState(const std::string& text)
{
    picojson::value state;
    std::string error;
    if (!Tamber::Serializable::parseStateText(text, state, error))
        return Tamber::PendingState::HostValues(values.size());
    return hostValuesIn(state, values.size());
}

bool EngineVst::loadDefaultState()
{
    if (!applyingState)
        cancelPendingState();
    if (ZntInstrument* instrument = getInstrument())
        instrument->loadInitialTemplate();
    else
        // Without the data the default state is the announced defaults.
        for (std::size_t i = 0; i < values.size(); ++i)
            ZntProject::ParametersDefinition::storeValue(values, i, getParameterDefaultValue(static_cast<int>(i)));
    return true;
}

void EngineVst::loadPreset(const std::string& name, ZntExpansion* expansion, bool quickSlot)
{
    pluginEvents->undoManager.clear();
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr)
        return;
    if (pluginEvents->beforePresetLoad.enabled)
        pluginEvents->beforePresetLoad.fire();
    GlobalCrypt::getInstance();

    // The instrument's own notifications during the load reach nobody; listeners
    // hear of the preset once, after it has its name.
    const bool announce = pluginEvents->presetChanged.enabled;
    pluginEvents->presetChanged.enabled = false;
    try
    {
        instrument->loadNamedPreset(name, expansion, quickSlot);
    }
    catch (...)
    {
        pluginEvents->presetChanged.enabled = announce;
        throw;
    }
    instrument->setProgramName(std::filesystem::path(name).stem().string());
    pluginEvents->presetChanged.enabled = announce;
    if (announce)
        pluginEvents->presetChanged.fire();
    updateDisplay();
}

bool EngineVst::isOwnState(const picojson::value& state)
{
    return ZntInstrument::isOwnDocument(state);
}

void EngineVst::applyRestoredValues()
{
    ZntProject::ParametersDefinition* list = definitions();
    if (list == nullptr || resolver == nullptr)
        return;
    list->refreshAllValues(resolver.get(), values);
    // A host value is the host's data, whether a module of the state holds it or not:
    // a restored state puts back what the host read when it was saved. The modules
    // hold their own saved values, so the sound is the saved one too.
    bool modulesMoved = false;
    for (std::size_t i = 0; i < restoredValues.size() && i < values.size(); ++i)
        if (restoredValues[i])
        {
            // A value the host wrote while the state could not be used never reached
            // its modules: they take it now.
            if (i < restoredWrites.size() && restoredWrites[i])
            {
                list->setParameterValue(resolver.get(), values, static_cast<int>(i), *restoredValues[i]);
                modulesMoved = true;
            }
            ZntProject::ParametersDefinition::storeValue(values, i, *restoredValues[i]);
            list->markChanged(static_cast<std::int32_t>(i));
        }
    if (modulesMoved)
        landModules();
}

void EngineVst::landModules()
{
    // The modules have just been built: those that took a host value glide to it from the
    // state's, where the state as saved starts there. Their voices land now, before the
    // sound goes on, so that the load sounds as one that held the values all along.
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr || instrument->getRegistry() == nullptr)
        return;
    instrument->suspendProcessing();
    for (const auto& entry : instrument->getRegistry()->entries())
        if (auto* module = dynamic_cast<ZntPlugin*>(entry.second))
        {
            // The changes the next control tick would hand the voices, handed now.
            module->dispatchParameterChanges();
            module->resetAllVoices();
        }
    instrument->resumeProcessing();
}

void EngineVst::whenPresetChanged()
{
    ++presetChanges;
    // The instrument took a state or a preset: a kept state no longer stands for it, nor
    // what the instance said of a refused one.
    releaseKeptState();
    noteStateTaken();
    applyRestoredValues();
    requestDisplayUpdate();
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr)
        return;
    instrument->suspendProcessing();
    // The method is the script's choice; its absence or its failure is not an error.
    if (duk_context* ctx = getContext())
        Platform::Script::callMethod<void>(ctx, this, "whenPresetChanged");
    instrument->resumeProcessing();
}

// Processing, idle, editor
// ----------------------------------------------------------------------------------------------

bool EngineVst::onIdle(void*& userData)
{
    reportIdleParameters();
    if (pluginEvents->idle.enabled)
        pluginEvents->idle.fire();
    return Tamber::VstPlugin::onIdle(userData);
}

bool EngineVst::openEditor(void* parentWindow)
{
    if (isHostAaxWrapper())
    {
        try
        {
            Tamber::GlobalEventsQueue& queue = getGlobalEventsQueue();
            queue.stop();
            queue.drain();
            queue.start();
        }
        catch (...)
        {
        }
    }
    std::lock_guard lock(engineMutex);
    if (ZntInstrument* instrument = getInstrument(); instrument != nullptr && !instrument->hasState())
        loadDefaultState();
    return Tamber::VstPlugin::openEditor(parentWindow);
}

intptr_t EngineVst::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt)
{
    using namespace Platform::VendorRequests;
    if (index == requestCode && value == parameterDefaultSelector)
    {
        auto* request = static_cast<ParameterDefaultRequest*>(ptr);
        if (request == nullptr || request->index < 0 || static_cast<std::size_t>(request->index) >= values.size())
            return 0;
        request->defaultValue = getParameterDefaultValue(request->index);
        return answerCode;
    }
    if (index == requestCode && value == leftOutSelector)
    {
        auto* request = static_cast<LeftOutRequest*>(ptr);
        if (request == nullptr || request->capacity < 0)
            return 0;
        std::lock_guard lock(engineMutex);
        const ZntInstrument* instrument = getInstrument();
        const std::string text = instrument != nullptr ? instrument->getLeftOut() : std::string();
        request->length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX - 1));
        request->refused = refusedLastHostState() ? 1 : 0;
        if (request->text != nullptr && request->capacity > 0)
        {
            const std::size_t copied =
                std::min<std::size_t>(text.size(), static_cast<std::size_t>(request->capacity) - 1);
            std::memcpy(request->text, text.data(), copied);
            request->text[copied] = '\0';
        }
        return answerCode;
    }
    if (index != requestCode || value != dataFolderSelector)
        return Tamber::VstPlugin::vendorSpecific(index, value, ptr, opt);
    if (ptr == nullptr)
        return 0;
    // The caller's buffer is only as large as it says (or the agreed default): a
    // longer folder is refused, never written past its end.
    std::size_t capacity = defaultBufferBytes;
    if (std::isfinite(opt) && opt >= 1.0f && opt <= 1048576.0f)
        capacity = static_cast<std::size_t>(opt);
    const std::string folder = getDataFilePath({});
    if (folder.size() + 1 > capacity)
        return 0;
    std::memcpy(ptr, folder.c_str(), folder.size() + 1);
    return answerCode;
}

} // namespace Znt
