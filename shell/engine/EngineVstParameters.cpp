// Host parameters of the engine: values, the parameter definitions, display texts,
// edit gestures, reports to the host and the scripts, and the definitions' link actions.

#include "shell/engine/EngineVst.h"

#include "engine/instrument/parameters/InstrumentParameterResolver.h"
#include "engine/project/description/ZentraParametersDescription.h"
#include "engine/project/parameters/ParametersDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace Znt {

namespace {

static_assert(sizeof(void*) >= sizeof(std::uint64_t), "a parameter change travels in one pointer-sized word");

// A parameter change packed into the argument word of a posted call, so posting
// from the audio thread allocates nothing.
void* packChange(int index, float value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t word = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) << 32) | bits;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(word));
}

void unpackChange(void* packed, int& index, float& value) noexcept
{
    const auto word = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(packed));
    index = static_cast<int>(static_cast<std::uint32_t>(word >> 32));
    const auto bits = static_cast<std::uint32_t>(word & 0xffffffffu);
    std::memcpy(&value, &bits, sizeof value);
}

} // namespace

// Values ---------------------------------------------------------------------------------------------------------

float EngineVst::heldValue(int32_t index, float value)
{
    // A host may send anything: what reaches the definitions' targets (module parameters and
    // link properties alike) is finite and within 0..1, a NaN the parameter's default.
    if (std::isnan(value))
        value = getParameterDefaultValue(index);
    return std::clamp(value, 0.0f, 1.0f);
}

void EngineVst::setParameter(int32_t index, float value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return;
    value = heldValue(index, value);
    // While a state the engine could not use stands for the instance, a host writing the
    // value it reads changes nothing; one moving a value away makes the instance its own,
    // and reads the engine's values again.
    if (keepsState())
    {
        if (value == getParameter(index))
            return;
        releaseKeptState();
        requestDisplayUpdate();
    }
    // Noted first: a write the state being applied would undo is then made again after it.
    notePendingHostWrite(index, value);
    ZntProject::ParametersDefinition::storeValue(values, static_cast<std::size_t>(index), value);
    // Before the instrument holds a preset the modules are not there yet; the next
    // preset or state recomputes every value. After close nothing reaches them.
    ZntInstrument* instrument = getInstrument();
    if (instrument != nullptr && instrument->hasState() && !isClosed())
        setEngineParameter(index, value);
}

void EngineVst::hostSetsParameter(int32_t index, float value)
{
    // A state waiting for the UI thread notes the write itself (setParameter), and replaces
    // any kept one. A host writing what it reads changes nothing.
    if (index >= 0 && static_cast<std::size_t>(index) < values.size() && !hasPendingState() && keepsState())
    {
        value = heldValue(index, value);
        if (value == getParameter(index))
            return;
        // Released in between (an edit from inside): the write is the instance's own again.
        if (noteKeptHostWrite(index, value) && keepsState())
            return;
    }
    setParameter(index, value);
}

float EngineVst::getParameter(int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return 0.0f;
    // A state set off the UI thread waits for the UI thread: the host reads back what it restored.
    float restored = 0.0f;
    if (pendingHostValue(index, restored))
        return restored;
    // A state the engine could not use stands for the instance: the host reads what it saved.
    if (keptHostValue(index, restored))
        return restored;
    return ZntProject::ParametersDefinition::loadValue(values, static_cast<std::size_t>(index));
}

void EngineVst::setEngineParameter(int index, float value)
{
    ZntProject::ParametersDefinition* list = definitions();
    if (list == nullptr || resolver == nullptr || index < 0 || static_cast<std::size_t>(index) >= values.size())
        return;
    list->setParameterValue(resolver.get(), values, index, value);
    notifyParameterChanged(index, value);
}

void EngineVst::updateHostParameter(int index)
{
    ZntProject::ParametersDefinition* list = definitions();
    if (list == nullptr || resolver == nullptr || index < 0 || static_cast<std::size_t>(index) >= values.size())
        return;
    list->refreshValue(resolver.get(), values, index);
    list->markChanged(index);
    notifyParameterChanged(index, getParameter(index));
}

void EngineVst::notifyParameterChanged(int index, float value)
{
    if (!wantParametersNotifications.load())
        return;
    // Runs at once on the UI thread; from any other thread it waits for the UI thread.
    getUiQueue().post(&EngineVst::deliverParameterChange, this, packChange(index, value));
}

void EngineVst::deliverParameterChange(void* engine, void* packed)
{
    int index = 0;
    float value = 0.0f;
    unpackChange(packed, index, value);
    // The value reaches the script as a number argument, never as source text.
    if (!std::isfinite(value))
        value = 0.0f;
    static_cast<EngineVst*>(engine)->callScriptFunction("plugin.whenParameterChanged", index,
                                                        static_cast<double>(value));
}

// Texts ------------------------------------------------------------------------------------------------------------

std::string EngineVst::getDisplayText(int index, float value)
{
    if (const auto bound = displayFunctions.find(index); bound != displayFunctions.end())
        return bound->second(value);
    ZntProject::ParametersDefinition* list = definitions();
    if (list == nullptr || resolver == nullptr)
        return {};
    return list->formatValue(resolver.get(), values, index, value);
}

void EngineVst::getParameterDisplay(int32_t index, char* text)
{
    if (text == nullptr)
        return;
    const std::string shown = getParameterDisplayText(index);
    const std::size_t length = std::min<std::size_t>(shown.size(), kVstMaxParamStrLen - 1);
    std::memcpy(text, shown.data(), length);
    text[length] = 0;
}

std::string EngineVst::getUiParameterDisplay(int32_t index)
{
    // The editor's displayers show the host's text (the product's words included) without the
    // VST2 length, which would cut "-19.8 dB" to "-19.8 d": their buffer holds 64 bytes.
    constexpr std::size_t displayerLength = 63;
    std::string shown = getParameterDisplayText(index);
    if (shown.size() > displayerLength)
        shown.resize(displayerLength);
    return shown;
}

bool EngineVst::bindParameterDisplayFunction(int index, DisplayFunction function)
{
    if (!function)
        return false;
    try
    {
        function(0.0f);
    }
    catch (const std::exception&)
    {
        return false;
    }
    displayFunctions[index] = std::move(function);
    return true;
}

void EngineVst::unbindParameterDisplayFunction(int index)
{
    displayFunctions.erase(index);
}

bool EngineVst::bindVuDisplayFunction(int index, VuDisplayFunction function)
{
    if (!function)
        return false;
    try
    {
        function(0.0f, 0.0f, 0.0f);
    }
    catch (const std::exception&)
    {
        return false;
    }
    vuDisplayFunctions[index] = std::move(function);
    return true;
}

EngineVst::VuDisplayFunction EngineVst::getVuDisplayFunction(int index) const
{
    if (const auto bound = vuDisplayFunctions.find(index); bound != vuDisplayFunctions.end())
        return bound->second;
    if (const auto fallback = vuDisplayFunctions.find(-1); fallback != vuDisplayFunctions.end())
        return fallback->second;
    return {};
}

void EngineVst::unbindVuDisplayFunction(int index)
{
    vuDisplayFunctions.erase(index);
}

// Questions of the host and the scripts ---------------------------------------------------------------------

bool EngineVst::isParameterAutomationEnabled(int index)
{
    if (ZntProject::ParametersDefinition* list = definitions())
        return list->isAutomatable(index);
    return Tamber::VstPlugin::canParameterBeAutomated(index);
}

void EngineVst::enableParameterAutomation(int index, bool enable)
{
    if (ZntProject::ParametersDefinition* list = definitions())
        list->setAutomatable(index, enable);
}

int EngineVst::getParameterNumSteps(int index)
{
    ZntProject::ParametersDefinition* list = definitions();
    if (list == nullptr || resolver == nullptr || index < 0 || index >= list->getNumParameters())
        return -1;
    return list->getParameterType(resolver.get(), index);
}

float EngineVst::getParameterDefaultValue(int index)
{
    // A product built into the plug-in decides where a parameter starts and where a host
    // resets it, with the data or without it: the data's modules could say so only with it.
    if (announcedList != nullptr)
        return announcedList->getAnnouncedDefault(index);
    ZntProject::ParametersDefinition* list = definitions();
    if (list != nullptr && resolver != nullptr)
        return list->getDefaultValue(resolver.get(), index);
    // Without the data the list a host sees still says where each parameter starts.
    if (const auto* described = dynamic_cast<const Tamber::ZentraParametersDescription*>(getParametersDescription()))
        return described->getAnnouncedDefault(index);
    return 0.0f;
}

void EngineVst::announceDefaultsOf(const Tamber::ZentraParametersDescription* list)
{
    announcedList = list;
    for (std::size_t i = 0; i < values.size(); ++i)
        ZntProject::ParametersDefinition::storeValue(values, i, getParameterDefaultValue(static_cast<int>(i)));
}

float EngineVst::parseParameterValue(int index, const std::string& text)
{
    ZntProject::ParametersDefinition* list = definitions();
    return list != nullptr && resolver != nullptr ? list->parseParameterValue(resolver.get(), index, text) : 0.0f;
}

std::string EngineVst::getParameterNameOf(int index)
{
    ZntProject::ParametersDefinition* list = definitions();
    if (list == nullptr || index < 0 || index >= list->getNumParameters())
        return {};
    // Its own name, else that of the parameter it follows, else its first target's.
    return resolver != nullptr ? list->resolveParameterName(resolver.get(), index) : list->getParameterName(index);
}

bool EngineVst::hasLinkedParameters(int index)
{
    ZntProject::ParametersDefinition* list = definitions();
    return list != nullptr && list->drivesOtherParameters(index);
}

void EngineVst::randomizePreset(const std::string& group, float amount)
{
    // A parameter moves only when the engine publishes VST2 properties for it (its
    // step size); this engine publishes none, so a randomize request leaves every
    // parameter where it is.
    (void)group;
    (void)amount;
}

// Edit gestures -----------------------------------------------------------------------------------------------------

bool EngineVst::beginEdit(int32_t index)
{
    return startEdit(index, scriptBeginEdit.load());
}

void EngineVst::beginFrontEndGesture(int32_t index)
{
    // The scripted editor's listener ran the scripts' "beginEdit(N)" already.
    startEdit(index, false);
}

void EngineVst::endFrontEndGesture(int32_t index)
{
    endEdit(index);
}

bool EngineVst::startEdit(int32_t index, bool withScriptText)
{
    ZntProject::ParametersDefinition* list = definitions();
    if (index < 0 || list == nullptr || index >= list->getNumParameters())
        return true;
    if (withScriptText)
        runScript("beginEdit(" + std::to_string(index) + ")");
    if (resolver != nullptr)
        list->beginEdit(resolver.get(), index);
    return Tamber::VstPlugin::beginEdit(index);
}

bool EngineVst::endEdit(int32_t index)
{
    ZntProject::ParametersDefinition* list = definitions();
    if (index < 0 || list == nullptr || index >= list->getNumParameters())
        return true;
    if (resolver != nullptr)
        list->endEdit(resolver.get(), index);
    return Tamber::VstPlugin::endEdit(index);
}

// Link actions (the instrument's control tick) ---------------------------------------------------------------------

void EngineVst::reportToHost(int destination)
{
    automateHostParameter(destination, getParameter(destination), false);
}

void EngineVst::sendEditGesture(int destination)
{
    AudioEffectX::beginEdit(destination);
    AudioEffectX::endEdit(destination);
}

// Idle reports
// ---------------------------------------------------------------------------------------------------------

void EngineVst::reportIdleParameters()
{
    ZntProject::ParametersDefinition* list = definitions();
    if (list == nullptr)
        return;
    // Without an editor the changed marks wait for one.
    if (getEditor() != nullptr)
        list->takeChangedParameters([this](std::int32_t index) {
            if (pluginEvents->parameterDisplayChanged.enabled)
                pluginEvents->parameterDisplayChanged.fire(index, getParameter(index));
        });
    // A trigger falls back to 0, and the host sees it fall.
    list->takeFiredTriggers([this](std::int32_t index) { setParameterAutomated(index, 0.0f); });
}

} // namespace Znt
