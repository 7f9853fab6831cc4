#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "dspblocks/smoothing/Dezipper.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Znt {

class EffectsBus;

// "@BusSend" ("Bus Send"): passes its input on unchanged and adds it, scaled by
// "Amount" (+6 dB at full by default), into the input of one FX bus, which it names
// by uid: it follows the bus when the bus is renamed and lets go of it when the bus
// is removed. "Dry/Wet" does nothing here.
//
// Threads: the voices read the bus pointer and add into the bus buffer on the audio
// thread; state reads and the hub's events set and clear it on the UI thread. The
// pointer is atomic, and a voice holds the send's reader count while it uses the bus,
// so clearing the link waits until no voice is inside the bus buffer any more: the
// bus may be destroyed as soon as the removal event returns.
class BusSendEffect : public ModuleKit<BusSendEffect, ZntEffect, "@BusSend">
{
public:
    // The module's own parameter, after those of every effect.
    enum Parameter
    {
        Amount = 5, // send level: Amount × gainScale (linear)
        NumParameters = 6
    };

    // "pluginSettings": the gain at full "Amount" and the smoothing of gain changes.
    class BusSendSettings : public TableSettings<BusSendSettings>
    {
    public:
        BusSendSettings() { reset(); }
        /** The keys with their members and defaults. */
        static const SettingsFields<BusSendSettings>& fields();

        /** The table's fields, then the linear gain from gainScale. */
        bool setState(picojson::value& in) override;
        using TableSettings<BusSendSettings>::setState;
        void reset() override;

        /** Gain at "Amount" 1, in dB. */
        float gainScale;
        /** 10^(gainScale / 20), kept beside it (not saved). */
        float linearGainScale;
        /** Time of the send-gain smoothing in ms; 0 changes at once. */
        float dezipper;
    };

    // One voice: adds its input into the bus buffer and passes it on.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(BusSendEffect* owner);

        /** Adds input × gain into the bus from bus sample 0 (the sub-block's start); the output is the input. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Amount" sets the gain target; every other index, "Dry/Wet" included, is ignored. */
        void setParameter(int index, float value, float previous) override;
        /** New settings: the gain jumps to its new target. */
        void settingsChanged() override;
        /** The gain jumps to its target. */
        void reset() override;

        const Dezipper& getGain() const noexcept { return gain; }

    private:
        BusSendEffect* send;
        Dezipper gain;
    };

    BusSendEffect(InstrumentContext* instrument, const std::string& name);
    ~BusSendEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Every parameter as a percent, the effect's own included. */
    std::string getParameterDisplay(int index, float value) override;

    /** The framework's start, then the hub's rename and removal events are followed. */
    void start() override;
    /** The events are no longer followed, then the framework's stop. */
    void stop() override;
    /** The module state with "bus", the uid of the connected bus ("" without one). */
    void getState(picojson::value& out) override;
    /** The module state, then the bus named by "busNumber" n ("Bus{n+1}") or else by "bus" is looked up. */
    bool setState(picojson::value& in) override;
    using ZntEffect::setState;
    /** Adds "busNumber", the older states' bus by its number, and "bus", which names a module. */
    void listStateMembers(StateMembers& members) override;
    /** A bus named by the last state read that did not exist then is looked up once all modules exist (pass 1). */
    void cachePresetParameters(int pass) override;

    /** The connected bus; null when none. */
    EffectsBus* getBus() const noexcept { return bus.load(); }
    /** The uid of the connected bus; "" when none. */
    const std::string& getBusUid() const noexcept { return busUid; }

    BusSendSettings& sendSettings() const noexcept { return static_cast<BusSendSettings&>(*getSettings()); }

private:
    // Connects to the module of that uid when it is an FX bus; otherwise to nothing.
    bool connect(const std::string& uid);
    // Clears the link, then waits until no voice is inside the old bus's buffer.
    void disconnect() noexcept;
    void onUidChanged(const std::string& previous, const std::string& next);
    void onModuleRemoved(const std::string& uid);

    std::atomic<EffectsBus*> bus{nullptr};
    std::string busUid;
    // The uid the last state named while no such bus existed yet; looked up once more in pass 1.
    std::string awaitedUid;
    // Voices inside the bus buffer (audio thread).
    mutable std::atomic<std::int32_t> busUsers{0};
};

} // namespace Znt
