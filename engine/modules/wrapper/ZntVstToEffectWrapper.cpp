#include "engine/modules/wrapper/ZntVstToEffectWrapper.h"
#include "framework/json/JsonMembers.h"

#include "framework/voices/VoiceManager.h"

#include <algorithm>

namespace Znt {

namespace {

using Tamber::Json::member;

// Frames of scratch the mixing modes work through at a time.
constexpr std::uint32_t scratchFrames = 512;

} // namespace

// Settings ------------------------------------------------------------------------------------

const SettingsFields<ZntVstToEffectWrapper::EffectWrapperSettings>&
ZntVstToEffectWrapper::EffectWrapperSettings::fields()
{
    using S = EffectWrapperSettings;
    static const SettingsFields<S> table{field("dryWetMode", &S::dryWetMode, 0)};
    return table;
}

void ZntVstToEffectWrapper::EffectWrapperSettings::getState(picojson::value& out)
{
    if (inner != nullptr)
        inner->getState(out);
    fields().write(*this, out);
}

bool ZntVstToEffectWrapper::EffectWrapperSettings::setState(picojson::value& in)
{
    fields().reset(*this);
    fields().read(*this, in);
    if (inner != nullptr)
        inner->setState(in);
    return true;
}

void ZntVstToEffectWrapper::EffectWrapperSettings::reset()
{
    fields().reset(*this);
    if (inner != nullptr)
        inner->reset();
}

// Voice -----------------------------------------------------------------------------------------

ZntVstToEffectWrapper::Voice::Voice(ZntVstToEffectWrapper* owner) : ZntVoice(owner), wrapper(owner) {}

int ZntVstToEffectWrapper::Voice::getNumChannels()
{
    auto* plugin = wrapper->getWrappedPlugin();
    return plugin != nullptr ? plugin->getNumChannels() : 2;
}

void ZntVstToEffectWrapper::Voice::setParameter(int index, float value, float previous)
{
    ZntVoice::setParameter(index, value, previous);
    if (index >= firstWrappedParameter)
        if (auto* plugin = wrapper->getWrappedPlugin())
            plugin->setParameter(index - firstWrappedParameter, value);
}

bool ZntVstToEffectWrapper::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    auto* plugin = wrapper->getWrappedPlugin();
    if (plugin == nullptr)
        return true;
    plugin->processEvents(wrapper->midiEvents.takeEvents());

    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    const std::int64_t mode = wrapper->wrapperSettings->dryWetMode;
    if (mode == 0)
    {
        plugin->processReplacing(in, out, frames);
        return true;
    }

    const float mix = getWorkingValue(dryWetParameter);
    auto& scratch = wrapper->scratch;
    const int chunk = static_cast<int>(std::max<std::uint32_t>(1, scratch.getBlockSize()));
    for (int done = 0; done < frames; done += chunk)
    {
        const int count = std::min(chunk, frames - done);
        float* wet[2] = {scratch.getChannel(0), scratch.getChannel(1)};
        std::fill_n(wet[0], count, 0.0f);
        std::fill_n(wet[1], count, 0.0f);
        float* source[2] = {in[0] + done, in[1] + done};
        plugin->processReplacing(source, wet, count);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
            {
                const float dry = source[c][i];
                out[c][done + i] = mode == 1 ? dry + wet[c][i] * mix : dry + (wet[c][i] - dry) * mix;
            }
    }
    return true;
}

// Module ----------------------------------------------------------------------------------------

ZntVstToEffectWrapper::ZntVstToEffectWrapper(InstrumentContext* owner, const std::string& name) : ZntEffect(owner, name)
{
    auto object = std::make_unique<EffectWrapperSettings>();
    wrapperSettings = object.get();
    setSettings(std::move(object));
}

ZntVstToEffectWrapper::~ZntVstToEffectWrapper()
{
    // No voice may render the wrapped plug-in while it goes.
    if (isStarted())
        stop();
    wrapped.reset();
}

void ZntVstToEffectWrapper::start()
{
    if (parameterValues.empty())
    {
        setNumParameters(getNumParameters());
        if (wrapped != nullptr)
            for (int i = firstWrappedParameter; i < getNumParameters(); ++i)
                parameterValues[static_cast<std::size_t>(i)] = wrapped->getParameter(i - firstWrappedParameter);
    }
    scratch.setBlockSize(scratchFrames);
    ZntPlugin::start();
    if (wrapped != nullptr)
        wrapped->start();
}

void ZntVstToEffectWrapper::stop()
{
    if (wrapped != nullptr)
        wrapped->stop();
    ZntPlugin::stop();
}

int ZntVstToEffectWrapper::getNumParameters()
{
    return firstWrappedParameter + (wrapped != nullptr ? wrapped->getNumParameters() : 0);
}

std::string ZntVstToEffectWrapper::getParameterName(int index)
{
    if (index < dryWetParameter)
        return ZntPlugin::getParameterName(index);
    if (index == dryWetParameter)
        return "Dry/Wet";
    if (index < firstWrappedParameter)
        return "unused";
    return wrapped != nullptr ? wrapped->getParameterName(index - firstWrappedParameter) : std::string("?");
}

float ZntVstToEffectWrapper::getParameterDefaultValue(int index)
{
    if (index < dryWetParameter)
        return ZntPlugin::getParameterDefaultValue(index);
    if (index == dryWetParameter)
        return 1.0f;
    if (index < firstWrappedParameter)
        return 0.0f;
    return wrapped != nullptr ? wrapped->getParameterDefaultValue(index - firstWrappedParameter) : 0.0f;
}

std::string ZntVstToEffectWrapper::getParameterDisplay(int index, float value)
{
    if (index < dryWetParameter)
        return ZntPlugin::getParameterDisplay(index, value);
    if (index >= firstWrappedParameter && wrapped != nullptr)
        return wrapped->getParameterDisplay(index - firstWrappedParameter, value);
    return Tamber::InternalPlugin::getParameterDisplay(index, value);
}

void ZntVstToEffectWrapper::writeState(picojson::value& out, bool omitSelf)
{
    ZntPlugin::writeState(out, omitSelf);
    if (wrapped == nullptr)
        return;
    auto& object = out.get<picojson::object>();
    object["chunk"] = picojson::value(wrapped->getChunk());
    picojson::value description = wrapped->getState();
    if (!description.is<picojson::null>())
        object["wrappedPlugin"] = std::move(description);
}

bool ZntVstToEffectWrapper::readState(picojson::value& in, bool fullState)
{
    const LoadingStateScope loading(*this);
    const bool result = ZntPlugin::readState(in, fullState);
    if (const auto* description = member(in, "wrappedPlugin"))
        if (wrapped == nullptr || wrapped->getState() != *description)
            installWrappedPlugin(createWrappedPlugin(*description));
    if (std::string chunk; wrapped != nullptr && Tamber::Json::readString(in, "chunk", chunk))
        wrapped->setChunk(chunk);
    return result;
}

void ZntVstToEffectWrapper::installWrappedPlugin(WrappedPlugin* plugin)
{
    const bool running = isStarted();
    if (running)
        stop();
    wrapped.reset(plugin);
    if (parameterValues.size() < static_cast<std::size_t>(getNumParameters()))
        setNumParameters(getNumParameters());
    if (running)
        start();
}

Tamber::IVoiceManager* ZntVstToEffectWrapper::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

bool ZntVstToEffectWrapper::queueMidiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                           std::uint8_t data3)
{
    return midiEvents.scheduleEvent(status, data1, data2, data3, 0);
}

void ZntVstToEffectWrapper::listStateMembers(StateMembers& members)
{
    ZntPlugin::listStateMembers(members);
    members.read("chunk", TextKind).read("wrappedPlugin", AnyKind);
}

} // namespace Znt
