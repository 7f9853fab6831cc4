#pragma once

#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "framework/midi/MidiEventsGenerator.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "platform/vst2/Vst2Abi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Znt {

// An effect module that hosts another plug-in object inside the module framework:
// the wrapped plug-in's parameters follow the effect's five (its parameter i is the
// module's i + 5), its state travels in the module's program state, MIDI can be
// queued to it, and its output is mixed with the dry signal in one of three modes
// (0: the wrapped output alone, 1: added to the dry signal, 2: cross-faded with it).
// Making the wrapped plug-in from its saved description is a subclass's work; the
// product registers no subclass.
//
// Threads: the wrapped plug-in is replaced on the UI thread with the module stopped
// around the swap, so no voice renders it meanwhile; queueMidiEvent has one producer
// at a time and the voices read the events on the audio thread.
class ZntVstToEffectWrapper : public ZntEffect
{
public:
    // The wrapped plug-in as the wrapper uses it.
    class WrappedPlugin
    {
    public:
        virtual ~WrappedPlugin() = default;
        /** Ends the plug-in (deleting it unless it owns itself otherwise). */
        virtual void destroy() { delete this; }
        virtual int getNumChannels() = 0;
        virtual int getNumParameters() = 0;
        virtual float getParameterDefaultValue(int index) = 0;
        virtual std::string getParameterName(int index) = 0;
        virtual std::string getParameterDisplay(int index, float value) = 0;
        virtual void setChunk(const std::string& text) = 0;
        virtual std::string getChunk() = 0;
        /** The description a subclass can make the plug-in again from; null when there is none. */
        virtual picojson::value getState() = 0;
        virtual void start() = 0;
        virtual void stop() = 0;
        virtual float getParameter(int index) = 0;
        virtual void setParameter(int index, float value) = 0;
        /** The MIDI events of the block (audio thread). */
        virtual void processEvents(VstEvents* events) = 0;
        /** Renders count frames from the inputs into the outputs (audio thread). */
        virtual void processReplacing(float** inputs, float** outputs, int count) noexcept = 0;
    };

    // The wrapper's settings: the dry/wet mode, and optionally a subclass's own.
    class EffectWrapperSettings : public ZntPlugin::Settings
    {
    public:
        EffectWrapperSettings() { reset(); }
        /** The keys with their members and defaults. */
        static const SettingsFields<EffectWrapperSettings>& fields();
        /** Writes "dryWetMode", after the inner settings' members. */
        void getState(picojson::value& out) override;
        /** Mode 0 unless "dryWetMode" is given; the inner settings read the same value. */
        bool setState(picojson::value& in) override;
        using ZntPlugin::Settings::setState;
        void reset() override;

        std::int64_t dryWetMode;
        /** A subclass's settings object, not owned; null unless a subclass sets it. */
        ZntPlugin::Settings* inner = nullptr;
    };

    // A voice: renders the wrapped plug-in and mixes it with the dry signal.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(ZntVstToEffectWrapper* owner);
        /** The wrapped plug-in's channels; 2 without one. */
        int getNumChannels() override;
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Parameters from 5 on reach the wrapped plug-in; lower ones are the module's own. */
        void setParameter(int index, float value, float previous) override;

    private:
        ZntVstToEffectWrapper* wrapper;
    };

    /** Index of the effect's dry/wet parameter. */
    static constexpr int dryWetParameter = 3;
    /** Index of the first wrapped parameter. */
    static constexpr int firstWrappedParameter = 5;
    /** Events queued per block at most. */
    static constexpr std::uint32_t midiCapacity = 256;

    ZntVstToEffectWrapper(InstrumentContext* instrument, const std::string& name);
    ~ZntVstToEffectWrapper() override;

    /** Fills empty parameter values from the wrapped plug-in, starts the module, then the wrapped plug-in. */
    void start() override;
    /** Stops the wrapped plug-in, then the module. */
    void stop() override;
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    /** 5 plus the wrapped plug-in's count. */
    int getNumParameters() override;
    /** 0–2 the module's, 3 "Dry/Wet", 4 "unused", then the wrapped plug-in's ("?" without one). */
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    bool readState(picojson::value& in, bool fullState) override;
    void writeState(picojson::value& out, bool omitSelf) override;
    /** Adds the wrapped plug-in's chunk and description, written only while one is wrapped. */
    void listStateMembers(StateMembers& members) override;
    Tamber::IVoiceManager* createVoiceManager() override;

    /** Queues a MIDI message for the wrapped plug-in's next block; dropped when the block's list is full. */
    virtual bool queueMidiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3);

    /** Makes a wrapped plug-in from its saved description ("wrappedPlugin"); null when it cannot. */
    virtual WrappedPlugin* createWrappedPlugin(const picojson::value& description) = 0;

    WrappedPlugin* getWrappedPlugin() const noexcept { return wrapped.get(); }
    EffectWrapperSettings& getWrapperSettings() noexcept { return *wrapperSettings; }

protected:
    /** Replaces the wrapped plug-in, stopping the module around the swap when it runs. */
    void installWrappedPlugin(WrappedPlugin* plugin);

private:
    struct Destroyer
    {
        void operator()(WrappedPlugin* plugin) const
        {
            if (plugin != nullptr)
                plugin->destroy();
        }
    };

    Tamber::MidiEventsGenerator midiEvents{midiCapacity};
    std::unique_ptr<WrappedPlugin, Destroyer> wrapped;
    EffectWrapperSettings* wrapperSettings;
    // Stereo scratch for the wrapped output in the mixing modes; sized on the UI thread.
    Tamber::IBlockSizeBuffers scratch{2, 0};
};

} // namespace Znt
