#include "host/adapter/ZNTVSTPluginInstance.h"

#include "host/adapter/BoundedText.h"
#include "platform/AudioThread.h"
#include "platform/UiThread.h"
#include "platform/vst2/VendorRequests.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace juce {

namespace {

// Values one float rounding step apart count as the same value, so the host echoing
// a value back does not make the engine react to a change that is not one.
bool valuesMatch(float a, float b) noexcept
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const float difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// NaN and infinities count as on.
bool isOff(float value) noexcept
{
    return std::abs(value) <= std::numeric_limits<float>::min();
}

String dispatcherText(const ZNTVSTPluginInstance& instance, int32_t opcode, int index)
{
    char buffer[256] = {};
    instance.dispatch(opcode, index, 0, buffer, 0.0f);
    return textOfBoundedBytes(buffer, sizeof(buffer)).trim();
}

} // namespace

void ZNTVSTPluginInstance::refreshParameterList()
{
    AudioProcessorParameterGroup group;
    const int numParameters = vstEffect != nullptr ? jmax(0, static_cast<int>(vstEffect->numParams)) : 0;
    for (int index = 0; index < numParameters; ++index)
    {
        const bool automatable = dispatch(effCanBeAutomated, index, 0, nullptr, 0.0f) != 0;
        const bool meta = exposedParameterIndices.contains(index);
        group.addChild(std::make_unique<VSTParameter>(*this, automatable, meta));
    }
    setHostedParameterTree(std::move(group));
}

void ZNTVSTPluginInstance::noteValuesKnownToHost()
{
    for (auto* parameter : getParameters())
        if (auto* engineParameter = dynamic_cast<VSTParameter*>(parameter))
            engineParameter->noteValueKnownToHost(engineParameter->getValue());
}

bool ZNTVSTPluginInstance::tellHostOfValuesItDoesNotKnow()
{
    constexpr int lookAgainMs = 20;
    const uint32 loadsBefore = hostLoadsDone.load();
    if (hostLoadsInProgress.load() != 0)
    {
        lookAgain.startTimer(lookAgainMs);
        return false;
    }
    std::vector<std::pair<VSTParameter*, VSTParameter::HostLook>> news;
    for (auto* parameter : getParameters())
        if (auto* engineParameter = dynamic_cast<VSTParameter*>(parameter))
        {
            const auto look = engineParameter->lookAtValue();
            // A write under way may be the one that loads (a script answering it at once):
            // the values of a load half done are no news for the host.
            if (look.outcome == VSTParameter::HostLook::Outcome::changing)
            {
                lookAgain.startTimer(lookAgainMs);
                return false;
            }
            if (look.outcome == VSTParameter::HostLook::Outcome::unknown)
                news.emplace_back(engineParameter, look);
        }
    // The host reads back every value after its own load.
    if (hostLoadsInProgress.load() != 0 || hostLoadsDone.load() != loadsBefore)
    {
        lookAgain.startTimer(lookAgainMs);
        return false;
    }

    // As edits: a VST3 host learns a value only through the parameter's listeners, and
    // records what comes between the gesture's ends as the user's own move.
    // A host write is newer than the look: one that comes before the value goes out leaves
    // it untold, one that comes while it goes out is told back to the host after it, so
    // that the host (and, through it, the engine) ends at its own value. Nothing here waits
    // for a write under way (it may wait for the engine call lock, which another instance's
    // load can hold for long): its parameter is left for the next look.
    bool told = false;
    bool lookLater = false;
    for (const auto& [parameter, look] : news)
    {
        if (!parameter->takeLook(look))
            continue;
        parameter->beginChangeGesture();
        float written = 0.0f;
        const auto before = parameter->hostWroteSince(look, written);
        if (before == VSTParameter::SinceLook::nothing)
        {
            parameter->sendValueChangedMessageToListeners(look.value);
            const auto after = parameter->hostWroteSince(look, written);
            if (after == VSTParameter::SinceLook::wrote)
                parameter->sendValueChangedMessageToListeners(written);
            else if (after == VSTParameter::SinceLook::writing)
                parameter->oweHostItsWrite();
            told = true;
        }
        lookLater = lookLater || before == VSTParameter::SinceLook::writing || parameter->owesHostItsWrite();
        parameter->endChangeGesture();
    }
    // What was told over a write still under way: the write, once it is done.
    for (auto* parameter : getParameters())
        if (auto* engineParameter = dynamic_cast<VSTParameter*>(parameter);
            engineParameter != nullptr && engineParameter->owesHostItsWrite())
        {
            float written = 0.0f;
            if (!engineParameter->takeOwedWrite(written))
            {
                lookLater = true;
                continue;
            }
            engineParameter->beginChangeGesture();
            engineParameter->sendValueChangedMessageToListeners(written);
            engineParameter->endChangeGesture();
        }
    if (lookLater)
        lookAgain.startTimer(lookAgainMs);
    return told;
}

AudioProcessorParameter* ZNTVSTPluginInstance::getBypassParameter() const
{
    return supportsBypass ? bypassParam.get() : nullptr;
}

// Engine parameters -------------------------------------------------------------------------

ZNTVSTPluginInstance::VSTParameter::VSTParameter(ZNTVSTPluginInstance& owner, bool isAutomatable, bool isMeta)
    : HostedAudioProcessorParameter(1), meta(isMeta), pluginInstance(owner), automatable(isAutomatable)
{
}

float ZNTVSTPluginInstance::VSTParameter::getValue() const
{
    AEffect* effect = pluginInstance.vstEffect;
    return effect != nullptr ? effect->getParameter(effect, getParameterIndex()) : 0.0f;
}

void ZNTVSTPluginInstance::VSTParameter::setValue(float newValue)
{
    AEffect* effect = pluginInstance.vstEffect;
    if (effect == nullptr)
        return;
    // Counted, so that a look from the message thread never takes the engine's value of
    // a write under way for news to the host.
    hostWritesInProgress.fetch_add(1);
    const int index = getParameterIndex();
    if (!valuesMatch(effect->getParameter(effect, index), newValue))
    {
        // On its UI thread the engine applies a write at once (a script may load a preset
        // and destroy modules), so it must not run beside a tick of its timer; any other
        // thread's write is queued by the engine and never waits.
        std::optional<ScopedLock> engineCall;
        if (Platform::UiThread::isCurrent() && !Platform::AudioThread::isCurrent())
            engineCall.emplace(getEngineCallLock());
        effect->setParameter(effect, index, newValue);
    }
    valueKnownToHost.store(newValue);
    hostWritesDone.fetch_add(1);
    hostWritesInProgress.fetch_sub(1);
}

ZNTVSTPluginInstance::VSTParameter::HostLook ZNTVSTPluginInstance::VSTParameter::lookAtValue() const noexcept
{
    HostLook look;
    AEffect* effect = pluginInstance.vstEffect;
    if (effect == nullptr)
        return look;
    look.writes = hostWritesDone.load();
    if (hostWritesInProgress.load() != 0)
    {
        look.outcome = HostLook::Outcome::changing;
        return look;
    }
    // The host's value first: a write stores the engine's before it.
    look.known = valueKnownToHost.load();
    look.value = effect->getParameter(effect, getParameterIndex());
    if (hostWritesInProgress.load() != 0 || hostWritesDone.load() != look.writes)
        look.outcome = HostLook::Outcome::changing;
    else if (!valuesMatch(look.value, look.known))
        look.outcome = HostLook::Outcome::unknown;
    return look;
}

bool ZNTVSTPluginInstance::VSTParameter::takeLook(const HostLook& look) noexcept
{
    if (hostWritesInProgress.load() != 0 || hostWritesDone.load() != look.writes)
        return false;
    float known = look.known;
    return valueKnownToHost.compare_exchange_strong(known, look.value);
}

ZNTVSTPluginInstance::VSTParameter::SinceLook ZNTVSTPluginInstance::VSTParameter::hostWroteSince(
    const HostLook& look, float& written) const noexcept
{
    if (hostWritesInProgress.load() != 0)
        return SinceLook::writing;
    if (hostWritesDone.load() == look.writes)
        return SinceLook::nothing;
    written = valueKnownToHost.load();
    // A write that began after the value was read is under way after all: its value is not the one read.
    return hostWritesInProgress.load() != 0 ? SinceLook::writing : SinceLook::wrote;
}

bool ZNTVSTPluginInstance::VSTParameter::takeOwedWrite(float& written) noexcept
{
    if (hostWritesInProgress.load() != 0 || !owedWrite.exchange(false))
        return false;
    written = valueKnownToHost.load();
    return true;
}

float ZNTVSTPluginInstance::VSTParameter::getDefaultValue() const
{
    using namespace Platform::VendorRequests;
    ParameterDefaultRequest request;
    request.index = getParameterIndex();
    if (pluginInstance.dispatch(effVendorSpecific, requestCode, parameterDefaultSelector, &request, 0.0f) != answerCode)
        return 0.0f;
    // A host resets the parameter to this value: it must be one the host can set.
    return std::isfinite(request.defaultValue) ? jlimit(0.0f, 1.0f, request.defaultValue) : 0.0f;
}

String ZNTVSTPluginInstance::VSTParameter::getName(int) const
{
    return dispatcherText(pluginInstance, effGetParamName, getParameterIndex());
}

String ZNTVSTPluginInstance::VSTParameter::getLabel() const
{
    return dispatcherText(pluginInstance, effGetParamLabel, getParameterIndex());
}

String ZNTVSTPluginInstance::VSTParameter::getText(float value, int maximumStringLength) const
{
    return String(value).substring(0, jmax(0, maximumStringLength));
}

float ZNTVSTPluginInstance::VSTParameter::getValueForText(const String& text) const
{
    return text.retainCharacters("-0123456789.").getFloatValue();
}

String ZNTVSTPluginInstance::VSTParameter::getCurrentValueAsText() const
{
    return dispatcherText(pluginInstance, effGetParamDisplay, getParameterIndex());
}

// Bypass --------------------------------------------------------------------------------------

ZNTVSTPluginInstance::VST2BypassParameter::VST2BypassParameter(ZNTVSTPluginInstance& owner) : pluginInstance(owner) {}

void ZNTVSTPluginInstance::VST2BypassParameter::setValue(float newValue)
{
    const bool on = !isOff(newValue);
    if (isOn.exchange(on) != on && pluginInstance.supportsBypass)
        pluginInstance.sendBypassToEffect(on);
}

String ZNTVSTPluginInstance::VST2BypassParameter::getText(float value, int) const
{
    return isOff(value) ? "Off" : "On";
}

float ZNTVSTPluginInstance::VST2BypassParameter::getValueForText(const String& text) const
{
    const String lowered = text.toLowerCase();
    if (onStrings.contains(lowered))
        return 1.0f;
    if (offStrings.contains(lowered))
        return 0.0f;
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}

} // namespace juce
