/*
 * Routes a note's oscillator work to one model out of a fixed set held by value. select
 * initialises the chosen model and stores both its index and a matching render function, so the
 * two have to change together: setParameters dispatches on the index, while render in the header
 * calls through the pointer. Until a first successful select, the index is -1, parameters are
 * dropped and render returns 0. The usual order is select, then setParameters with first set, then
 * render per sample.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorModelBank.h"

namespace Fenn::Q7M {

OscillatorModelBank::OscillatorModelBank() noexcept = default;

// The choice of model is settled at compile time, so an instantiation holds one direct call and no
// test per sample. Models called without left and right leave the caller's two references
// untouched; isStereo tells which indices fill them.
template <std::int32_t M>
float OscillatorModelBank::renderModel(OscillatorModelBank& bank, float frequency, float& left, float& right) noexcept
{
    if constexpr (M == Waveshaper)
        return bank.waveshaper.render(frequency);
    else if constexpr (M == ThreeOpFm)
        return bank.threeOpFm.render(frequency);
    else if constexpr (M == Formant)
        return bank.formant.render(frequency);
    else if constexpr (M == PolySaw || M == PolySquare)
        return bank.polyWave.render(frequency, left, right);
    else if constexpr (M == Physical)
        return bank.physical.render(frequency);
    else if constexpr (M == Electric)
        return bank.electric.render(frequency);
    else if constexpr (M == Feedback)
        return bank.feedback.render(frequency);
    else if constexpr (M == Additive)
        return bank.additive.render(frequency, left, right);
    else if constexpr (M == Organ)
        return bank.organ.render(frequency);
    else
        return bank.tunedNoise.render(frequency, left, right);
}

// Models that are not selected keep their old state, since init runs on the chosen one alone. init
// does not load parameters, so a setParameters call with first set has to follow before the model
// is heard.
void OscillatorModelBank::select(std::int32_t model, float rate, float initialPhase) noexcept
{
    switch (model)
    {
    case Waveshaper:
        waveshaper.init(rate, initialPhase);
        renderFunction = &renderModel<Waveshaper>;
        break;
    case ThreeOpFm:
        threeOpFm.init(rate, initialPhase);
        renderFunction = &renderModel<ThreeOpFm>;
        break;
    case Formant:
        formant.init(rate, initialPhase);
        renderFunction = &renderModel<Formant>;
        break;
    case PolySaw:
    case PolySquare:
        // Both poly shapes share one object, and the flag passed here is what tells them apart.
        // The PolySaw render function therefore serves PolySquare as well.
        polyWave.init(rate, model == PolySquare);
        renderFunction = &renderModel<PolySaw>;
        break;
    case Physical:
        physical.init(rate);
        renderFunction = &renderModel<Physical>;
        break;
    case Electric:
        electric.init(rate);
        renderFunction = &renderModel<Electric>;
        break;
    case Feedback:
        feedback.init(rate, initialPhase);
        renderFunction = &renderModel<Feedback>;
        break;
    case Additive:
        additive.init(rate);
        renderFunction = &renderModel<Additive>;
        break;
    case Organ:
        organ.init(rate);
        renderFunction = &renderModel<Organ>;
        break;
    case TunedNoise:
        tunedNoise.init(rate);
        renderFunction = &renderModel<TunedNoise>;
        break;
    // Returning here skips the index update below, so a rejected model number leaves the previous
    // index and render function still paired.
    default: return;
    }
    index = model;
}

void OscillatorModelBank::setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6,
                                        float pitch) noexcept
{
    switch (index)
    {
    case Waveshaper: waveshaper.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case ThreeOpFm: threeOpFm.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case Formant: formant.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case PolySaw:
    case PolySquare: polyWave.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case Physical: physical.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case Electric: electric.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case Feedback: feedback.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case Additive: additive.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case Organ: organ.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    case TunedNoise: tunedNoise.setParameters(first, p1, p2, p3, p4, p5, p6, pitch); break;
    // Reached while index is still -1, where there is no model to receive the values.
    default: break;
    }
}

} // namespace Fenn::Q7M
