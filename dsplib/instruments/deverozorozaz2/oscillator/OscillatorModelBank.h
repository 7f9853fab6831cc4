#pragma once

#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/oscillator/AdditiveModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ElectricModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/FeedbackModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/FormantModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OrganModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/PhysicalStringModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/PolyWaveModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ThreeOpFmModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/TunedNoiseModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/WaveshaperModel.h"

namespace Fenn::Q7M {

/**
    The eleven oscillator models behind shapes 9..19 of the polysynth oscillator, all held
    inline for the oscillator's life, so that a note selecting one allocates nothing and a
    voice record built in the patch's pool carries them. A note start selects one model
    (resetting it); the bank then forwards the six shape parameters and one render call per
    oversampled sample to it through one function pointer. Plain value; the voice's audio
    thread owns it.
*/
class OscillatorModelBank
{
public:
    /** Model indices (shape - 9). */
    enum Model : std::int32_t
    {
        Waveshaper = 0,
        ThreeOpFm,
        Formant,
        PolySaw,
        PolySquare,
        Physical,
        Electric,
        Feedback,
        Additive,
        Organ,
        TunedNoise,
        NumModels
    };

    OscillatorModelBank() noexcept;

    /** Selects and initialises model (0..10) at rate with the initial phase where the model
        uses one; an index outside 0..10 changes nothing. */
    void select(std::int32_t model, float rate, float initialPhase) noexcept;

    /** The selected model's six parameters and the note's start pitch (Hz); first: jump, do not glide. */
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;

    /** One sample of the selected model at frequency (Hz); stereo models also fill left and right. */
    float render(float frequency, float& left, float& right) noexcept
    {
        return renderFunction(*this, frequency, left, right);
    }

    std::int32_t selected() const noexcept { return index; }
    /** Whether a model produces a stereo pair ("Poly-Saw", "Poly-Square", "Additive", "Tuned Noise"). */
    static bool isStereo(std::int32_t model) noexcept
    {
        return model == PolySaw || model == PolySquare || model == Additive || model == TunedNoise;
    }

private:
    using RenderFunction = float (*)(OscillatorModelBank&, float, float&, float&) noexcept;

    static float renderNothing(OscillatorModelBank&, float, float&, float&) noexcept { return 0.0f; }
    template <std::int32_t M>
    static float renderModel(OscillatorModelBank& bank, float frequency, float& left, float& right) noexcept;

    std::int32_t index = -1;
    RenderFunction renderFunction = &renderNothing;

    WaveshaperModel waveshaper;
    ThreeOpFmModel threeOpFm;
    FormantModel formant;
    PolyWaveModel polyWave;
    PhysicalStringModel physical;
    ElectricModel electric;
    FeedbackModel feedback;
    AdditiveModel additive;
    OrganModel organ;
    TunedNoiseModel tunedNoise;
};

} // namespace Fenn::Q7M
