#pragma once

#include "bridge/ZntQ7Settings.h"
#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/kxStreamInfo.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/registry/ZntPluginInfo.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace Znt {

// An effect of the DSP library as an engine effect module ("@Q7" + its class name).
// The module owns one library object X, built inside the module with the module as
// its host, and the stream description X reads (rate, control block, two channels
// in and out, tempo). Module parameters 0 to 4 are every effect's; parameter 5 + k is
// X's parameter k, main or further, named by its descriptor's label and shown,
// ranged and parsed by its descriptor's type, looked up afresh at every query since
// some library classes change a type with their own state (a time that a sync switch
// turns into note divisions). Its settings say whether host transport changes clear X.
//
// Every voice drives the module's one X, so the module only runs globally: one voice,
// one X. X hears no MIDI, no song position and no block size other than the control
// block's; tempo changes reach it at the next control tick, rate changes at once.
//
// Threads: the UI thread builds, configures, idles (flag 0x800 only) and destroys the
// module and asks for names and texts; the audio thread ticks and renders it, and
// clears X at transport changes. Rate changes run with the audio thread held off.
// The bridge adds no lock: X's processing and X's idle work coordinate themselves.
template <class X>
class ZntQ7Effect : private Fenn::Q7M::kxDSP_Parent, public ZntEffect
{
public:
    class Voice;

    /** A module of instrument under the uid name, its library object prepared for the stream. */
    ZntQ7Effect(InstrumentContext* instrument, const std::string& name);
    ~ZntQ7Effect() override;

    /** The registry's creator; a throwing construction frees the module's memory and passes the exception on. */
    static ZntEffect* create(InstrumentContext* instrument, const std::string& name)
    {
        return new ZntQ7Effect(instrument, name);
    }

    /** Names the descriptor every module of X answers (the module table's row; the bridge family sets it). */
    static void setDescriptor(const ZntPluginInfo& info) noexcept { descriptor = &info; }

    const ZntPluginInfo& getPluginInfo() override;

    /** The settings' options (audio thread). */
    bool clearOnTransportStop() override;
    bool clearOnTransportStart() override;

    /** The stream takes the rate and X prepares itself again; the voices are not told. */
    void setSampleRate(float rate) override;
    /** One voice: the module runs globally. */
    Tamber::IVoiceManager* createVoiceManager() override;
    /** A host tempo change reaches the stream and X (flags 0x20), then the module's own tick. */
    void controlBlockTick() override;
    /** X's housekeeping, for descriptors with flag 0x800 (UI thread). */
    void onIdle() override;
    /** Levels the descriptor does not offer are refused and the level is kept: one X cannot serve a voice per note. */
    void setProcessingLevel(std::uint8_t level) override;

    int getNumParameters() override;
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    int getParameterType(int index) override;
    int getParameterStyle(int index) override;
    bool isParameterBipolar(int index) override;
    /** A plain value of a library parameter runs through its type's text parser (six decimals). */
    float toNormalizedValue(int index, float value) override;
    float parseParameterValue(int index, const std::string& text) override;
    std::pair<float, float> getParameterRange(int index) override;

    /** The library object. */
    X& getLibraryObject() noexcept { return dsp; }
    /** The stream description the library object reads. */
    const Fenn::Q7M::kxStreamInfo& getStreamInfo() const noexcept { return streamInfo; }

private:
    /** X's count of all its parameters, its low 32 bits. */
    int numLibraryParameters();
    /** The descriptor of module parameter index; null below 5, beyond X's count or when X has none. */
    const Fenn::Q7M::kxParameterInfo* libraryDescriptor(int index);
    /** The type of that descriptor; null when there is none. */
    const Fenn::Q7M::kxParameterType* libraryType(int index);

    inline static const ZntPluginInfo* descriptor = nullptr;

    // Declared before the library object: built before it and destroyed after it.
    Fenn::Q7M::kxStreamInfo streamInfo;
    X dsp;
};

// The single voice of a bridged module: it hands each block, in place, to the
// module's library object, and library parameter values from index 5 on. Its state
// clearing prepares the library object for the stream again. Audio thread, except
// construction with the voice manager.
template <class X>
class ZntQ7Effect<X>::Voice : public ZntPlugin::ZntVoice
{
public:
    explicit Voice(ZntQ7Effect* owner) : ZntPlugin::ZntVoice(owner) {}

    int getNumChannels() override { return 2; }

    /** The library object processes frames samples from offset; the voice plays until it is released. */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
    {
        assert(offset >= 0 && frames >= 0 && inputs != nullptr && outputs != nullptr);
        std::uint64_t flags = 0;
        bridge().dsp.process(inputs, outputs, frames, &flags, offset);
        return true;
    }

    /** Index 5 + k sets library parameter k, for k below the library's count; lower indices are the module's. */
    void setParameter(int index, float value, float) override
    {
        const int k = index - NumEffectParameters;
        if (k < 0 || k >= bridge().numLibraryParameters())
            return;
        bridge().dsp.setParameter(k, value);
    }

    /** The library object prepares itself for the module's stream again, which clears what it holds. */
    void clearState() override { bridge().dsp.setStreamInfo(&bridge().streamInfo); }

private:
    ZntQ7Effect& bridge() const noexcept { return static_cast<ZntQ7Effect&>(*module); }
};

// Construction and destruction ----------------------------------------------------------------

template <class X>
ZntQ7Effect<X>::ZntQ7Effect(InstrumentContext* instrument, const std::string& name)
    : ZntEffect(instrument, name), dsp(static_cast<Fenn::Q7M::kxDSP_Parent*>(this), nullptr)
{
    setSettings(std::make_unique<ZntQ7Settings>());
    const float rate = getSampleRate();
    streamInfo.setSampleRate(rate);
    streamInfo.blockSize = getControlBlockSize();
    streamInfo.numInputs = 2;
    streamInfo.numOutputs = 2;
    streamInfo.setTempo(static_cast<double>(getTempo()));
    // From here on X holds the stream description, complete.
    dsp.setStreamInfo(&streamInfo);
}

template <class X>
ZntQ7Effect<X>::~ZntQ7Effect()
{
    // Voices go while the library object is whole; the settings before it too.
    delete exchangeVoiceManager(nullptr);
    setSettings(nullptr);
}

template <class X>
const ZntPluginInfo& ZntQ7Effect<X>::getPluginInfo()
{
    // A module made before its family registered it still answers a descriptor.
    static const ZntPluginInfo unregistered{"",
                                            "",
                                            "Q7",
                                            ZntPluginInfo::DataOnly2 | ZntPluginInfo::DataOnly4 |
                                                ZntPluginInfo::SupportsGlobalLevels | ZntPluginInfo::WantsTransport,
                                            0,
                                            0.1f};
    assert(descriptor != nullptr);
    return descriptor != nullptr ? *descriptor : unregistered;
}

// Settings, stream, tempo, idle, voices -------------------------------------------------------------

template <class X>
bool ZntQ7Effect<X>::clearOnTransportStop()
{
    return static_cast<const ZntQ7Settings&>(*getSettings()).clearsOnTransportStop();
}

template <class X>
bool ZntQ7Effect<X>::clearOnTransportStart()
{
    return static_cast<const ZntQ7Settings&>(*getSettings()).clearsOnTransportStart();
}

template <class X>
void ZntQ7Effect<X>::setSampleRate(float rate)
{
    streamInfo.setSampleRate(rate);
    dsp.setStreamInfo(&streamInfo);
}

template <class X>
Tamber::IVoiceManager* ZntQ7Effect<X>::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

template <class X>
void ZntQ7Effect<X>::controlBlockTick()
{
    // Whatever "Tempo sync" says: a library effect decides itself what follows the tempo.
    if (hasHostTempo())
    {
        streamInfo.setTempo(static_cast<double>(getTempo()));
        dsp.tempoChanged(Fenn::Q7M::kxTempoChanged, 0.0);
    }
    ZntEffect::controlBlockTick();
}

template <class X>
void ZntQ7Effect<X>::onIdle()
{
    dsp.idle();
}

template <class X>
void ZntQ7Effect<X>::setProcessingLevel(std::uint8_t level)
{
    if (!isProcessingLevelSupported(level))
        return;
    ZntEffect::setProcessingLevel(level);
}

// Parameters --------------------------------------------------------------------------------------

template <class X>
int ZntQ7Effect<X>::numLibraryParameters()
{
    const auto count = static_cast<std::int32_t>(dsp.getNumParameters(1));
    return count > 0 ? count : 0;
}

template <class X>
const Fenn::Q7M::kxParameterInfo* ZntQ7Effect<X>::libraryDescriptor(int index)
{
    // Indices from scripts and saved states reach here unchecked; the library's
    // tables are not to be read past their end.
    const int k = index - NumEffectParameters;
    if (k < 0 || k >= numLibraryParameters())
        return nullptr;
    return dsp.getParameterInfo(k);
}

template <class X>
const Fenn::Q7M::kxParameterType* ZntQ7Effect<X>::libraryType(int index)
{
    const Fenn::Q7M::kxParameterInfo* info = libraryDescriptor(index);
    return info != nullptr ? info->type : nullptr;
}

template <class X>
int ZntQ7Effect<X>::getNumParameters()
{
    return NumEffectParameters + numLibraryParameters();
}

template <class X>
std::string ZntQ7Effect<X>::getParameterName(int index)
{
    if (index < NumEffectParameters)
        return ZntEffect::getParameterName(index);
    const Fenn::Q7M::kxParameterInfo* info = libraryDescriptor(index);
    return info != nullptr && info->label != nullptr ? info->label : "???";
}

template <class X>
float ZntQ7Effect<X>::getParameterDefaultValue(int index)
{
    if (index < NumEffectParameters)
        return ZntEffect::getParameterDefaultValue(index);
    const Fenn::Q7M::kxParameterInfo* info = libraryDescriptor(index);
    return info != nullptr ? info->defaultValue : 0.0f;
}

template <class X>
std::string ZntQ7Effect<X>::getParameterDisplay(int index, float value)
{
    const Fenn::Q7M::kxParameterType* type = libraryType(index);
    if (type == nullptr)
        return ZntEffect::getParameterDisplay(index, value);
    // The type's text as it comes, unit after one blank; a type without unit keeps the blank.
    char text[Fenn::Q7M::kxParameterTextSize] = {};
    type->getDisplayText(value, text, sizeof text);
    return text;
}

template <class X>
int ZntQ7Effect<X>::getParameterType(int index)
{
    if (index < NumEffectParameters)
        return ZntEffect::getParameterType(index);
    const Fenn::Q7M::kxParameterType* type = libraryType(index);
    return type != nullptr ? type->getNumSteps() : 0;
}

template <class X>
int ZntQ7Effect<X>::getParameterStyle(int index)
{
    const Fenn::Q7M::kxParameterType* type = libraryType(index);
    if (type != nullptr && type->getTypeCode() == Fenn::Q7M::kxCodeOnOff)
        return 2;
    return ZntEffect::getParameterStyle(index);
}

template <class X>
bool ZntQ7Effect<X>::isParameterBipolar(int index)
{
    const Fenn::Q7M::kxParameterType* type = libraryType(index);
    return type != nullptr && type->getLowerBound() * type->getUpperBound() < 0.0f;
}

template <class X>
float ZntQ7Effect<X>::toNormalizedValue(int index, float value)
{
    const Fenn::Q7M::kxParameterType* type = libraryType(index);
    if (type == nullptr)
        return ZntEffect::toNormalizedValue(index, value);
    // "%f" of the value, independent of the C locale, as the type's parser reads it.
    char text[Fenn::Q7M::kxParameterTextSize] = {};
    const auto written =
        std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::fixed, 6);
    if (written.ec != std::errc{})
        return getParameter(index);
    *written.ptr = '\0';
    return type->textToNormalised(text, getParameter(index));
}

template <class X>
float ZntQ7Effect<X>::parseParameterValue(int index, const std::string& text)
{
    const Fenn::Q7M::kxParameterType* type = libraryType(index);
    if (type == nullptr)
        return ZntEffect::parseParameterValue(index, text);
    return type->textToNormalised(text.c_str(), getParameter(index));
}

template <class X>
std::pair<float, float> ZntQ7Effect<X>::getParameterRange(int index)
{
    const Fenn::Q7M::kxParameterType* type = libraryType(index);
    if (type == nullptr)
        return ZntEffect::getParameterRange(index);
    const float low = type->normalisedToValue(0.0f);
    return {low, type->normalisedToValue(1.0f)};
}

} // namespace Znt
