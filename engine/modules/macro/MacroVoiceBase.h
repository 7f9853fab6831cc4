#pragma once

#include "engine/modules/base/ZntPlugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tamber {
class IBlockSizeBuffers;
}

namespace Znt {

class EffectsStack;
class ModulatorsStack;
class OscsStack;
class LayerContext;

// The machinery of a voice that owns one voice of every module of some racks: a
// layer voice plays its layer's oscillators, effects and modulators for its note,
// a parallel chain's voice plays the chain's effects and modulators. It starts,
// releases and ends the child voices with the parent's note, wires the
// modulators' links between them, applies their modulations and renders the
// oscillator and effect children.
//
// Audio thread (MIDI handling and rendering); racks and voice managers are read
// under their reader counts, so the UI thread may replace them meanwhile. The
// child lists are reserved on the UI thread and only cleared on the audio thread.
class MacroVoiceBase
{
public:
    MacroVoiceBase();
    virtual ~MacroVoiceBase();

    MacroVoiceBase(const MacroVoiceBase&) = delete;
    MacroVoiceBase& operator=(const MacroVoiceBase&) = delete;

    /** The layer the child modules live in; null when none. */
    virtual LayerContext* getLayer() = 0;
    /** The rack whose effects get one child voice each (a serial chain, in rack order). */
    virtual EffectsStack* getEffectRack() { return nullptr; }
    virtual OscsStack* getOscillatorRack() { return nullptr; }
    virtual ModulatorsStack* getModulatorRack() { return nullptr; }
    /** The uid of the module that owns the parent voice. */
    virtual std::string getOwnerUid() = 0;
    /** Starts a child voice of every module of the racks and wires and applies their modulations. */
    virtual void startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                                  Tamber::IVoice* parentVoice);
    /** Note-off to the oscillator and modulator children; effects play on until the parent ends. */
    virtual void releaseChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);
    /** Drops the children's connections, unbinds and releases every child. */
    virtual void endChildVoices();
    /** Takes every child of module out of the lists (order kept) and releases it: the module is leaving. */
    void releaseChildVoicesOf(const ZntPlugin* module);
    /** Every child drops its incoming modulation connections. */
    virtual void removeChildConnections();
    /** Connects the child modulators' links, then those of the layer's and the instrument's global modulators. */
    virtual void connectChildModulations();
    virtual bool getOwnerFlag() { return false; }
    /** The parent as a module voice (layer and chain voices answer themselves). */
    virtual ZntPlugin::ZntVoice* getSelfVoice() { return nullptr; }
    /** The parent itself when its module has that serial number. */
    virtual ZntPlugin::ZntVoice* findVoiceOutside(std::int64_t moduleId);

    /** The modulation pass of every modulator child, then oscillators, then effects. */
    void applyChildModulations();
    /** Renders the oscillator children into channels 0 and 1 of context, then runs the effect children over them. */
    void renderChildVoices(int frames, Tamber::IBlockSizeBuffers& context);
    /** Connects every link of a modulator voice's module to the matching child (or the parent). */
    void connectModulatorVoice(ZntPlugin::ZntVoice* modulatorVoice);
    /** connectModulatorVoice with the module's newest active voice. */
    void connectModulatorVoiceOf(ZntPlugin* module);
    /** The first child voice of the module with that serial number; null when none. */
    ZntPlugin::ZntVoice* findChildVoice(std::int64_t moduleId);
    /** Room for that many children of each kind, so that starting them does not allocate (UI thread). */
    void reserveChildVoices(std::size_t oscillators, std::size_t effects, std::size_t modulators);

    const std::vector<ZntPlugin::ZntVoice*>& getOscillatorVoices() const noexcept { return oscillatorVoices; }
    const std::vector<ZntPlugin::ZntVoice*>& getEffectVoices() const noexcept { return effectVoices; }
    const std::vector<ZntPlugin::ZntVoice*>& getModulatorVoices() const noexcept { return modulatorVoices; }

protected:
    /** Unbinds a child from its parent and hands it back to its module (a global module's voice plays on). */
    static void letGo(ZntPlugin::ZntVoice* voice);
    /** Takes a child out of every list (it ended elsewhere). */
    void forgetChildVoice(const Tamber::IVoice* voice) noexcept;

    template <class F>
    void forEachChild(F&& f)
    {
        for (ZntPlugin::ZntVoice* voice : modulatorVoices)
            f(*voice);
        for (ZntPlugin::ZntVoice* voice : oscillatorVoices)
            f(*voice);
        for (ZntPlugin::ZntVoice* voice : effectVoices)
            f(*voice);
    }

    std::vector<ZntPlugin::ZntVoice*> oscillatorVoices;
    std::vector<ZntPlugin::ZntVoice*> effectVoices;
    std::vector<ZntPlugin::ZntVoice*> modulatorVoices;
};

} // namespace Znt
