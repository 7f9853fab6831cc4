// State chunks, presets by name, the preset-changed handler, processing, idle, the
// editor and the vendor-specific requests of the engine.

#include "shell/engine/EngineVst.h"

#include "engine/instrument/parameters/InstrumentParameterResolver.h"
#include "engine/project/crypt/Crypt.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/plugin/FlagScope.h"
#include "platform/UiThread.h"
#include "platform/script/Script.h"
#include "platform/vst2/VendorRequests.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace Znt {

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
    return Tamber::VstPlugin::setStateString(text);
}

bool EngineVst::loadDefaultState()
{
    if (!applyingState)
        cancelPendingState();
    if (ZntInstrument* instrument = getInstrument())
        instrument->loadInitialTemplate();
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

void EngineVst::whenPresetChanged()
{
    if (ZntProject::ParametersDefinition* list = definitions(); list != nullptr && resolver != nullptr)
        list->refreshAllValues(resolver.get(), values);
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

// Processing, idle, editor ----------------------------------------------------------------------------------------------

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
