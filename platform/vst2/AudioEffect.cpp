#include "platform/vst2/AudioEffect.h"

namespace {

intptr_t dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    AudioEffect* self = AudioEffect::fromAeffect(effect);
    return self != nullptr ? self->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (AudioEffect* self = AudioEffect::fromAeffect(effect))
        self->process(inputs, outputs, frames);
}

void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (AudioEffect* self = AudioEffect::fromAeffect(effect))
        self->processReplacing(inputs, outputs, frames);
}

void processDoubleReplacingEntry(AEffect* effect, double** inputs, double** outputs, int32_t frames)
{
    if (AudioEffect* self = AudioEffect::fromAeffect(effect))
        self->processDoubleReplacing(inputs, outputs, frames);
}

void setParameterEntry(AEffect* effect, int32_t index, float value)
{
    if (AudioEffect* self = AudioEffect::fromAeffect(effect))
        self->setParameter(index, value);
}

float getParameterEntry(AEffect* effect, int32_t index)
{
    AudioEffect* self = AudioEffect::fromAeffect(effect);
    return self != nullptr ? self->getParameter(index) : 0.0f;
}

void clearText(char* text) noexcept
{
    if (text != nullptr)
        *text = 0;
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback host, int32_t programs, int32_t params)
    : audioMaster(host), numPrograms(programs), numParams(params)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &dispatchEntry;
    cEffect.process = &processEntry;
    cEffect.setParameter = &setParameterEntry;
    cEffect.getParameter = &getParameterEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = unnamedId;
    cEffect.version = 1;
    cEffect.processReplacing = &processReplacingEntry;
    cEffect.processDoubleReplacing = &processDoubleReplacingEntry;
}

AudioEffect::~AudioEffect()
{
    delete editor;
    editor = nullptr;
    // A host that still holds the record after deletion must not mistake it for a live effect.
    cEffect.magic = 0;
    cEffect.object = nullptr;
}

AudioEffect* AudioEffect::fromAeffect(AEffect* effect) noexcept
{
    if (effect == nullptr || effect->magic != kEffectMagic)
        return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen: open(); return 0;
    case effClose:
        close();
        delete this;
        return 1;
    case effSetProgram:
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (ptr != nullptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr != nullptr)
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr != nullptr)
            getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr != nullptr)
            getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr != nullptr)
            getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect: return editor != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;
    case effIdentify: return kEffectIdentify;
    case effGetChunk: return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default: return 0;
    }
}

void AudioEffect::processDoubleReplacing(double**, double**, int32_t) noexcept {}

void AudioEffect::process(float**, float**, int32_t) noexcept {}

void AudioEffect::setParameter(int32_t, float) {}

float AudioEffect::getParameter(int32_t)
{
    return 0.0f;
}

void AudioEffect::setParameterAutomated(int32_t index, float value)
{
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::getParameterLabel(int32_t, char* label)
{
    clearText(label);
}

void AudioEffect::getParameterDisplay(int32_t, char* text)
{
    clearText(text);
}

void AudioEffect::getParameterName(int32_t, char* text)
{
    clearText(text);
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name)
{
    clearText(name);
}

int32_t AudioEffect::getChunk(void** data, bool)
{
    if (data != nullptr)
        *data = nullptr;
    return 0;
}

int32_t AudioEffect::setChunk(void*, int32_t, bool)
{
    return 0;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

int32_t AudioEffect::getMasterVersion()
{
    if (audioMaster == nullptr)
        return 1;
    const auto version = static_cast<int32_t>(callHost(audioMasterVersion));
    return version != 0 ? version : 1;
}

int32_t AudioEffect::getCurrentUniqueId()
{
    return static_cast<int32_t>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag(int32_t flag, bool state) noexcept
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}
