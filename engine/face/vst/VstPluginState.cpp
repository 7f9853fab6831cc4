// Parameters, programs and state chunks of the VST face.

#include "engine/face/vst/VstPlugin.h"

#include "framework/json/Serializable.h"
#include "platform/Alert.h"
#include "platform/UiThread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace Tamber {

// Parameters ---------------------------------------------------------------------------------------------------

void VstPlugin::setParameter(int32_t index, float value)
{
    if (isClosed() || engine == nullptr)
        return;
    if (index >= 0 && index < engine->getNumParameters())
        engine->setParameter(index, value);
}

float VstPlugin::getParameter(int32_t index)
{
    return engine != nullptr ? engine->getParameter(index) : 0.0f;
}

void VstPlugin::setParameterAutomated(int32_t index, float value)
{
    if (canParameterBeAutomated(index))
        AudioEffectX::setParameterAutomated(index, value);
    else
        setParameter(index, value);
}

bool VstPlugin::canParameterBeAutomated(int32_t index)
{
    return parametersDescription != nullptr && parametersDescription->isAutomatable(index);
}

bool VstPlugin::beginEdit(int32_t index)
{
    if (index < 0 || index >= numParams)
        return false;
    if (engine != nullptr)
        engine->beginEdit(index);
    return canParameterBeAutomated(index) ? AudioEffectX::beginEdit(index) : true;
}

bool VstPlugin::endEdit(int32_t index)
{
    if (index < 0 || index >= numParams)
        return false;
    if (engine != nullptr)
        engine->endEdit(index);
    return canParameterBeAutomated(index) ? AudioEffectX::endEdit(index) : true;
}

void VstPlugin::automateHostParameter(int index, float value, bool onlyIfAutomatable)
{
    if (audioMaster == nullptr || (onlyIfAutomatable && !canParameterBeAutomated(index)))
        return;
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void VstPlugin::getParameterDisplay(int32_t index, char* text)
{
    if (text == nullptr)
        return;
    const float percent = std::trunc(getParameter(index) * 100.0f);
    // A value far outside 0 … 1 must not overflow the conversion.
    const int shown = std::isfinite(percent) ? static_cast<int>(std::clamp(percent, -9999999.0f, 9999999.0f)) : 0;
    std::snprintf(text, kVstMaxParamStrLen, "%03d", shown);
}

// Programs ----------------------------------------------------------------------------------------------------------

void VstPlugin::setProgramName(char* name)
{
    if (engine != nullptr && name != nullptr)
        engine->setProgramName(std::string(name));
}

void VstPlugin::getProgramName(char* name)
{
    if (name == nullptr)
        return;
    // Without an engine (no data) the one program a host lists still has a name: the
    // one an engine's program has before any state names it.
    const std::string text =
        engine != nullptr ? engine->getProgramName() : std::string(InternalPlugin::defaultProgramName);
    const std::size_t length = std::min<std::size_t>(text.size(), kVstMaxProgNameLen - 1);
    std::memcpy(name, text.data(), length);
    name[length] = 0;
}

bool VstPlugin::getProgramNameIndexed(int32_t, int32_t index, char* text)
{
    if (index != 0)
        return false;
    getProgramName(text);
    return true;
}

// State ---------------------------------------------------------------------------------------------------------------

bool VstPlugin::usesStateCompression()
{
    return pluginDescription != nullptr && pluginDescription->useCompression();
}

int32_t VstPlugin::getChunk(void** data, bool)
{
    const auto now = std::chrono::steady_clock::now();
    const auto sinceLast = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastChunkTime).count();
    // The AAX wrapper asks for the chunk several times in a row; one serialisation serves them all.
    if (pendingState.copyWaiting(chunkText))
    {
        // A state the host set is still waiting for the UI thread: the host gets back
        // what it set, not the state it is about to replace.
    }
    else if (!hostIsAaxWrapper || sinceLast > 9)
    {
        std::string own = ownStateText();
        // A state the engine could not use goes back as the host gave it (with the values
        // the host wrote since), while it stands for the instance.
        const auto writeValues = [this](std::string& text, const PendingState::HostWrites& writes) {
            return writeHostValuesInto(text, writes);
        };
        if (!keptState.copyWhileStanding(own, chunkText, writeValues))
            chunkText = std::move(own);
    }
    lastChunkTime = now;
    if (data != nullptr)
        *data = chunkText.data();
    return static_cast<int32_t>(chunkText.size());
}

int32_t VstPlugin::setChunk(void* data, int32_t byteSize, bool)
{
    if (isClosed())
        return 0;

    if (data != nullptr && byteSize > 0 && !Platform::UiThread::isCurrent())
    {
        // Off the UI thread the state is only published; the UI thread applies it.
        std::string text(static_cast<const char*>(data), static_cast<std::size_t>(byteSize));
        PendingState::HostValues hostValues = hostValuesOfState(text);
        pendingState.publish(std::move(text), std::move(hostValues));
        return 1;
    }

    applyPendingState();
    const std::string text = data != nullptr && byteSize > 0
                                 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(byteSize))
                                 : std::string();
    applyHostState(text);
    return 0;
}

bool VstPlugin::applyHostState(const std::string& text)
{
    // What the engine says of a host's state is said by this instance, and a refusal's
    // reason stands in its editor until the instance takes another state.
    Platform::AlertWitness witness(notices.told());
    const bool taken = takeHostState(text);
    if (taken)
        noteStateTaken();
    else if (!witness.lines().empty())
        notices.show(InstanceNotices::Kind::refusedState, witness.lines());
    return taken;
}

bool VstPlugin::takeHostState(const std::string& text)
{
    const std::uint64_t alertsBefore = Platform::alertsAsked();
    const bool refused = !setStateString(text);
    lastHostStateRefused.store(refused);
    if (!refused)
    {
        keptState.forget();
        return true;
    }
    if (text.size() < 3 || text == placeholderState)
        return false;
    // One of the engine's own states that it cannot use now (no data, a damaged archive,
    // a state it declined) is still the host's data: kept, and given back when the host
    // saves. Anything else (no JSON, no object, another engine's) is refused and leaves
    // everything as it was. A state over the parser's bounds was a document until then.
    picojson::value state;
    std::string error;
    const bool parsed = Serializable::parseStateText(text, state, error);
    if (!(parsed ? state.is<picojson::object>() && isOwnState(state) : error == jsonTooLargeError()))
        return false;
    // One entry per host parameter, so that a host writing any of them meanwhile writes into what is kept.
    PendingState::HostValues hostValues = parsed ? hostValuesOfState(text) : PendingState::HostValues{};
    if (hostValues.size() < static_cast<std::size_t>(std::max(numParams, 0)))
        hostValues.resize(static_cast<std::size_t>(numParams));
    keptState.keep(text, std::move(hostValues), ownStateText());
    // The sound stays the one the instance had: an engine that declined in silence says so
    // (without one, the missing data has been told).
    if (Platform::alertsAsked() == alertsBefore)
        tellStateKept();
    return false;
}

void VstPlugin::keepRefusedHostState(std::string bytes)
{
    // A state that is no state at all (the hosting application could not read it) is the
    // host's data too: the pending one it would replace goes, as with any state set here.
    pendingState.clear();
    lastHostStateRefused.store(true);
    keptState.keep(std::move(bytes), PendingState::HostValues(static_cast<std::size_t>(std::max(numParams, 0))),
                   ownStateText());
    Platform::AlertWitness witness(notices.told());
    tellStateKept();
    if (!witness.lines().empty())
        notices.show(InstanceNotices::Kind::refusedState, witness.lines());
}

void VstPlugin::tellStateKept()
{
    if (engine != nullptr)
        Tamber::alert(
            "Error",
            "This preset could not be loaded. The plug-in plays on as it was and keeps the preset as it came, "
            "to give it back when the host saves.",
            1, false);
}

std::string VstPlugin::ownStateText()
{
    willSaveState();
    std::string text = stateText(usesStateCompression());
    return text.size() <= 2 ? std::string(placeholderState) : text;
}

void VstPlugin::cancelPendingState()
{
    pendingState.clear();
}

void VstPlugin::applyPendingState()
{
    // What the host wrote while the state waited comes after the state, as it did for the host.
    if (pendingState.apply(
            [this](const std::string& text) { applyHostState(text); },
            [this](std::size_t index, float value) { hostSetsParameter(static_cast<int32_t>(index), value); }))
        displayUpdateNeeded.store(true, std::memory_order_release);
}

std::string VstPlugin::stateText(bool compress)
{
    return engine != nullptr ? engine->getStateString(compress) : std::string();
}

PendingState::HostValues VstPlugin::hostValuesOfState(const std::string&)
{
    return {};
}

bool VstPlugin::writeHostValuesInto(std::string&, const PendingState::HostWrites&)
{
    return false;
}

bool VstPlugin::setStateString(const std::string& text)
{
    if (text.size() < 3 || text == placeholderState)
        return loadDefaultState();
    if (engine == nullptr)
        return false;
    return engine->setStateWithCallback(text, [this](picojson::value& state) { stateParsed(state); });
}

bool VstPlugin::loadStateFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false; // an unreadable file leaves the current state alone
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return false;
    return setStateString(text);
}

bool VstPlugin::saveStateFile(const std::string& path)
{
    if (engine == nullptr)
        return false;
    willSaveState();
    return engine->saveToFile(path, false);
}

} // namespace Tamber
