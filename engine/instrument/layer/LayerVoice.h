#pragma once

#include "engine/modules/macro/MacroVoice.h"
#include "engine/modules/oscillators/OscContexts.h"
#include "engine/modules/oscillators/ZntOsc.h"

#include <cstdint>

namespace Znt {

class ZntLayer;

// The voice a layer plays a note with: a parent voice that starts one child voice
// in every oscillator, per-voice effect and per-voice modulator of the layer, and
// one of the layer's hidden oscillator module. Each block its oscillator children
// render into the instrument's scratch, the effect children process it, and the
// voice mixes it into the layer's output with the product of a short fade-in ramp
// ("Fadein"), the level of the layer envelope and its own fade (for stealing,
// retriggering and restoring without clicks). It decides when its note has ended,
// fades out after note-off when the layer has no envelope, hands its last sample to
// the layer when fast stealing cuts it, gives its oscillators the offsets of the
// layer's global pitch controls and tells the instrument to choke an exclusive zone.
//
// Threads: the audio thread, under the layer's voice-manager reader count. Built
// once with the voice manager; starting children does not allocate (their lists are
// reserved by the manager).
class LayerVoice : public MacroVoice<ZntPlugin::ZntVoice>, public OscParentOffsets
{
public:
    /** A voice of layer, its steal step taken from the layer's settings. */
    explicit LayerVoice(ZntLayer* layer);
    ~LayerVoice() override;

    // The parent-voice machinery, in the layer's form ---------------------------------------

    LayerContext* getLayer() override;
    EffectsStack* getEffectRack() override;
    OscsStack* getOscillatorRack() override;
    ModulatorsStack* getModulatorRack() override;
    /** The hidden module's voice first, then a child of every module of the racks. */
    void startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                          Tamber::IVoice* parentVoice) override;
    /** The children's note-off, then the hidden module's voice's. */
    void releaseChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) override;
    /** Every child ends, the hidden module's voice too. */
    void endChildVoices() override;
    void removeChildConnections() override;
    /** The children's links, then the hidden module's voice takes its modulations. */
    void connectChildModulations() override;
    /** True while the layer runs an all-notes-off. */
    bool getOwnerFlag() override;
    ZntPlugin::ZntVoice* getSelfVoice() override { return this; }
    /** The hidden module's voice, or the voice itself, when its module has that serial number. */
    ZntPlugin::ZntVoice* findVoiceOutside(std::int64_t moduleId) override;
    ZntPlugin::ZntVoice* findVoiceOfModule(std::int64_t id) override;

    // Voice -----------------------------------------------------------------------------------

    /** Renders the children and mixes them into outputs 0 and 1; false once the note has ended. */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** The module-voice start, then the last outputs are cleared. */
    void start() override;
    /** Fade-in ramp, children, the layer envelope's voice and the exclusive zone. */
    void noteOn(int channel, int note, int velocity) override;
    /** Children released; without an envelope the voice fades out over "noEnvFadeoutTimeMs". */
    void noteOff(int channel, int note, int velocity) override;
    void observedVoiceDestroyed(Tamber::IVoice* voice) override;
    void observedVoiceFinished(Tamber::IVoice* voice) override;
    /** With fast stealing the voice stops at once and leaves its last sample to the layer. */
    void startFadeOut(float step) override;
    /** A held-back voice comes back: the children's fades reset, then the restore fade-in. */
    void resetFade() override;
    /** The steal step follows "stealVoiceFadeOutTimeMs". */
    void settingsChanged() override;
    /** Every child is reset and the steal step recomputed. */
    void resetAfterProgramChange() override;

    // Offsets of the layer's global pitch controls (OscParentOffsets) --------------------------

    /** Global transpose in semitones: (2v − 1) × "globalTransposeRange", whole when quantized. */
    float getTransposeOffset() override { return getPitchSemitones(); }
    /** Global fine tune in semitones: ±0.5 or ±1. */
    float getTuneOffset() override { return getTune(); }
    /** Global pitch shift in semitones. */
    float getPitchShiftOffset() override { return getPitchShiftSemitones(); }

    float getPitchSemitones() const noexcept;
    float getTune() const noexcept;
    float getPitchShiftSemitones() const noexcept;

    /** Calls f(ZntOsc::OscVoice&) for every oscillator child. */
    template <class F>
    void forEachOscillatorVoice(F&& f)
    {
        for (ZntPlugin::ZntVoice* voice : oscillatorVoices)
            if (auto* oscillator = dynamic_cast<ZntOsc::OscVoice*>(voice))
                f(*oscillator);
    }

    /** The oscillator children's pitch-bend hook (the layer's bend ramp moved). */
    void bendChanged() noexcept;

    // Read by tests and the layer --------------------------------------------------------------

    ZntPlugin::ZntVoice* getGlobalOscVoice() const noexcept { return globalOscVoice; }
    ZntPlugin::ZntVoice* getEnvelopeVoice() const noexcept { return envelopeVoice; }
    /** The layer envelope went away: the voice forgets its envelope's voice. */
    void forgetEnvelopeVoice() noexcept { envelopeVoice = nullptr; }
    /** Takes every child of module out of the voice (the hidden module's voice too) and releases it. */
    void releaseChildVoicesOf(const ZntPlugin* module);
    float getEnvelopeLevel() const noexcept { return envelopeLevel; }
    std::int32_t getFadeInRemaining() const noexcept { return fadeInRemaining; }
    float getFadeInIncrement() const noexcept { return fadeInIncrement; }
    float getLastOutputLeft() const noexcept { return lastOutputLeft; }
    float getLastOutputRight() const noexcept { return lastOutputRight; }

private:
    void forgetOwnChild(const Tamber::IVoice* voice) noexcept;
    float stealStepFor(float rate) const noexcept;
    void updateStealStep() noexcept;
    float globalOscValue(int index) const noexcept;

    ZntLayer* layer;
    ZntPlugin::ZntVoice* globalOscVoice = nullptr;
    ZntPlugin::ZntVoice* envelopeVoice = nullptr;
    float fadeInTarget = 1.0f;
    float fadeInIncrement = 0.0f;
    float fadeInGain = 1.0f;
    std::int32_t fadeInRemaining = 0;
    float envelopeLevel = 1.0f;
    float lastOutputLeft = 0.0f;
    float lastOutputRight = 0.0f;
};

} // namespace Znt
