#include "host/adapter/ZNTVSTPluginInstance.h"

#include "host/adapter/BoundedText.h"
#include "platform/vst2/VendorRequests.h"

#include <cmath>
#include <limits>

namespace juce {

namespace {

// Values one float rounding step apart count as the same value, so the host echoing
// a value back does not make the engine react to a change that is not one.
bool valuesMatch(float a, float b) noexcept
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const float difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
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

AudioProcessorParameter* ZNTVSTPluginInstance::getBypassParameter() const
{
    return supportsBypass ? bypassParam.get() : nullptr;
}

// Engine parameters -------------------------------------------------------------------------

ZNTVSTPluginInstance::VSTParameter::VSTParameter(ZNTVSTPluginInstance& owner, bool isAutomatable, bool isMeta)
    : HostedAudioProcessorParameter(1)
    , meta(isMeta)
    , pluginInstance(owner)
    , automatable(isAutomatable)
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
    const int index = getParameterIndex();
    if (!valuesMatch(effect->getParameter(effect, index), newValue))
        effect->setParameter(effect, index, newValue);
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

ZNTVSTPluginInstance::VST2BypassParameter::VST2BypassParameter(ZNTVSTPluginInstance& owner)
    : pluginInstance(owner)
{
}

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
