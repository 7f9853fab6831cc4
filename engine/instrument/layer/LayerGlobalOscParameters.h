#pragma once

#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/oscillators/ZntOsc.h"

#include <string>

namespace Znt {

// A layer's hidden oscillator module. It makes no sound: its "Pitch", "Tune" and
// "Pitch Shift" transpose, fine-tune and pitch-shift every oscillator of the layer
// at once, per voice and modulatable. Each layer voice starts one voice of it, and
// the oscillator voices read its values through their layer voice. Its uid follows
// the layer's (layer uid + ".oscGlobalParameters"), so host parameters, links and
// scripts can address it. Only the layer creates it; no factory knows it.
//
// Threads: construction, start, stop and the rename run on the UI thread; the
// voices run on the audio thread.
class ZntLayer::LayerGlobalOscParameters : public ZntOsc
{
public:
    // The voice: it holds the module's values for one layer voice and re-pitches that
    // layer voice's oscillators when they change.
    class LayerGlobalOscVoice : public ZntOsc::OscVoice
    {
    public:
        explicit LayerGlobalOscVoice(LayerGlobalOscParameters* module);

        int getNumChannels() override { return 2; }
        /** Writes nothing; plays while the key is held, also by the pedal. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Pitch" and "Tune" re-pitch the layer voice's oscillators, "Pitch Shift" re-shifts them. */
        void setParameter(int index, float value, float previous) override;
        /** Takes the note only: no pitch or level is computed. */
        void noteOn(int channel, int note, int velocity) override;
        void updateNoteFrequency(float) override {}
        /** The layer voice keeps it out of its child lists, so the module's own tick runs its pass. */
        bool isModulatedByParent() const noexcept override { return false; }
    };

    /** The suffix of the module's uid after the layer's. */
    static constexpr const char* uidSuffix = ".oscGlobalParameters";

    /** The hidden module of layer, per voice, with the layer's global ranges. */
    LayerGlobalOscParameters(InstrumentContext* instrument, ZntLayer& layer);

    /** The oscillator start, then the rename handler that follows the layer's uid. */
    void start() override;
    void stop() override;
    /** "@LayerGlobalOscParameters". */
    std::string getPath() override;
    /** "GlobalOsc". */
    std::string getPluginName() override;
    const ZntPluginInfo& getPluginInfo() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    /** "Tune" in cents over ±50 or ±100 as the layer says; the others as every oscillator shows them. */
    std::string getParameterDisplay(int index, float value) override;
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;
    Tamber::IVoiceManager* createVoiceManager() override;

    /** Parameter 5 spans ±transpose, parameter 7 ±pitch shift (semitones). */
    void setRanges(std::int64_t transpose, std::int64_t pitchShift);

private:
    void followLayerRename(const std::string& oldUid, const std::string& newUid);

    ZntLayer& owner;
};

} // namespace Znt
