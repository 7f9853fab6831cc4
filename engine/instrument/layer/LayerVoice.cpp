/*
 * Runs one note from its start to its last sample. noteOn sets the fade-in ramp, starts the child
 * voices and then picks the layer envelope's voice out of the modulator children; render has the
 * children fill the scratch buffers and adds the result to the outputs under the product of
 * envelope, ramp and fade. The note ends by a fade, by a finished envelope or when no oscillator
 * child is left. The pointers to the hidden module's voice and the envelope's voice are borrowed,
 * so the paths that end a child clear them. Pitch offsets are worked out on request from the
 * hidden voice's current values.
 */
#include "engine/instrument/layer/LayerVoice.h"

#include "engine/instrument/ZntInstrument.h"
#include "engine/instrument/layer/LayerGlobalOscParameters.h"
#include "engine/instrument/layer/LayerSettings.h"
#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/plugin/IBlockSizeBuffers.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// A semitone offset made whole the way the product rounds: to the nearest, halves up.
float wholeSemitones(float semitones) noexcept
{
    // The bias makes the number positive before the cast, which would otherwise cut towards zero.
    // 2.5 becomes 32771.0 and gives 3; -2.5 becomes 32766.0 and gives -2; -2.6 becomes 32765.9 and
    // gives -3. It holds for offsets above -32768.
    return static_cast<float>(static_cast<int>(static_cast<double>(semitones) + 32768.5) - 32768);
}

Tamber::ModulationSource* sourceOf(ZntPlugin::ZntVoice* voice) noexcept
{
    // Gives null both for a null voice and for a voice that is no modulation source, so callers
    // need a single check.
    return dynamic_cast<Tamber::ModulationSource*>(voice);
}

} // namespace

LayerVoice::LayerVoice(ZntLayer* owner) : MacroVoice<ZntPlugin::ZntVoice>(owner), layer(owner)
{
    updateStealStep();
}

LayerVoice::~LayerVoice() = default;

// Parent-voice machinery ---------------------------------------------------------------------------

LayerContext* LayerVoice::getLayer()
{
    return layer;
}

EffectsStack* LayerVoice::getEffectRack()
{
    return &layer->getVoiceEffects();
}

OscsStack* LayerVoice::getOscillatorRack()
{
    return &layer->getOscillators();
}

ModulatorsStack* LayerVoice::getModulatorRack()
{
    return &layer->getVoiceModulators();
}

void LayerVoice::startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                                  Tamber::IVoice* parentVoice)
{
    // The hidden module's voice comes first: the oscillators read their pitch offsets from it.
    globalOscVoice = nullptr;
    // Without a hidden module the pointer stays null and the three pitch offsets come out as zero.
    if (ZntLayer::LayerGlobalOscParameters* module = layer->getGlobalOscParameters())
        globalOscVoice = static_cast<ZntPlugin::ZntVoice*>(module->startVoice(note, velocity, channel, this));
    MacroVoiceBase::startChildVoices(channel, note, velocity, parentVoice);
}

void LayerVoice::releaseChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    MacroVoiceBase::releaseChildVoices(channel, note, velocity);
    if (globalOscVoice != nullptr)
        globalOscVoice->noteOff(channel, note, velocity);
}

void LayerVoice::endChildVoices()
{
    MacroVoiceBase::endChildVoices();
    envelopeVoice = nullptr;
    // The member is cleared before the voice is let go, so code that runs during the release no
    // longer finds it here.
    ZntPlugin::ZntVoice* hidden = globalOscVoice;
    globalOscVoice = nullptr;
    if (hidden != nullptr)
        letGo(hidden);
}

void LayerVoice::removeChildConnections()
{
    // The hidden voice is not in the child lists that the base class walks, so it has to be
    // handled separately.
    if (globalOscVoice != nullptr)
        globalOscVoice->removeAllConnections();
    MacroVoiceBase::removeChildConnections();
}

void LayerVoice::connectChildModulations()
{
    MacroVoiceBase::connectChildModulations();
    if (globalOscVoice != nullptr)
        globalOscVoice->applyModulations();
}

bool LayerVoice::getOwnerFlag()
{
    return layer->isAllNotesOffInProgress();
}

ZntPlugin::ZntVoice* LayerVoice::findVoiceOutside(std::int64_t moduleId)
{
    // The lists do not hold the hidden voice, so a link that addresses its module by serial number
    // is resolved here before the ordinary search.
    if (globalOscVoice != nullptr && globalOscVoice->getModule()->getSerialNumber() == moduleId)
        return globalOscVoice;
    return MacroVoiceBase::findVoiceOutside(moduleId);
}

ZntPlugin::ZntVoice* LayerVoice::findVoiceOfModule(std::int64_t id)
{
    if (globalOscVoice != nullptr && globalOscVoice->getModule()->getSerialNumber() == id)
        return globalOscVoice;
    return MacroVoice<ZntPlugin::ZntVoice>::findVoiceOfModule(id);
}

// Voice ---------------------------------------------------------------------------------------------

void LayerVoice::start()
{
    ZntPlugin::ZntVoice::start();
    lastOutputLeft = 0.0f;
    lastOutputRight = 0.0f;
}

void LayerVoice::noteOn(int channel, int noteNumber, int noteVelocity)
{
    // The ramp length grows with the cube of the parameter, up to 0.1 s. At 48000 Hz a value of
    // 0.5 gives 0.0125 s, so 600 samples with an increment of 1/600. A length that truncates to 0
    // samples skips the ramp and starts at full gain.
    const float fade = getNumValues() > ZntLayer::Fadein ? getWorkingValue(ZntLayer::Fadein) : 0.0f;
    const float seconds = fade * fade * fade * 0.1f;
    fadeInRemaining = static_cast<std::int32_t>(layer->getSampleRate() * seconds);
    fadeInTarget = 1.0f;
    if (fadeInRemaining != 0)
    {
        fadeInGain = 0.0f;
        fadeInIncrement = 1.0f / static_cast<float>(fadeInRemaining);
    }
    else
    {
        fadeInGain = 1.0f;
        fadeInIncrement = 0.0f;
    }

    // The voice object is used for one note after another, so the last note's envelope must not
    // carry over.
    envelopeVoice = nullptr;
    Tamber::IVoice::noteOn(channel, noteNumber, noteVelocity);
    startChildVoices(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(noteNumber),
                     static_cast<std::uint8_t>(noteVelocity), this);

    // The envelope's voice can be looked up only now, after the children have been started.
    if (ZntModulator* envelope = layer->getLayerEnvelope())
        for (ZntPlugin::ZntVoice* child : modulatorVoices)
            if (child->getModule() == envelope)
                envelopeVoice = child;

    if (Tamber::ModulationSource* source = sourceOf(envelopeVoice))
    {
        // Taking the envelope's present output as the starting level keeps the first block from
        // ramping up or down from the level the previous note ended on.
        envelopeLevel = source->getOutputValue(0);
        source->notifySource();
    }
    else
    {
        envelopeVoice = nullptr;
        envelopeLevel = 1.0f;
    }

    // Zone 0 means no zone. A voice that started no oscillator child chokes nothing.
    if (layer->getExclusiveZone() != 0 && !oscillatorVoices.empty())
        if (ZntInstrument* instrument = layer->getOwnerInstrument())
            instrument->chokeExclusiveZone(layer);
}

void LayerVoice::noteOff(int channel, int noteNumber, int noteVelocity)
{
    Tamber::IVoice::noteOff(channel, noteNumber, noteVelocity);
    releaseChildVoices(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(noteNumber),
                       static_cast<std::uint8_t>(noteVelocity));
    // The envelope's release ends the voice (render).
    if (envelopeVoice != nullptr)
        return;
    // With a rate of 0 no fade is started, and the note goes on until its oscillator children have
    // ended.
    const float rate = layer->getLayerSettings().noEnvFadeoutRate;
    if (rate == 0.0f)
        return;
    startFadeOut(envelopeLevel == 0.0f ? 0.0f : stealStepFor(rate));
}

bool LayerVoice::render(float**, float** outputs, int offset, int frames) noexcept
{
    if (fadedOut)
        return false;
    Tamber::IBlockSizeBuffers* buffers = layer->getRenderBuffers();
    assert(buffers != nullptr && frames <= static_cast<int>(buffers->getBlockSize()));
    if (buffers == nullptr)
        return false;
    // The scratch holds one block, so the count is clamped to it where assertions are compiled
    // out.
    const int n = std::min(frames, static_cast<int>(buffers->getBlockSize()));

    renderChildVoices(n, *buffers);
    const float* scratchLeft = buffers->getChannel(0);
    const float* scratchRight = buffers->getChannel(1);
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;

    const bool fading = isFadingOut() || isFadingIn();
    const bool ramping = fadeInRemaining > 0;
    Tamber::ModulationSource* envelope = sourceOf(envelopeVoice);
    const float target = envelope != nullptr ? envelope->getOutputValue(0) : 1.0f;
    // The envelope is read once per block and approached in a straight line. From 0.5 to 1.0 over
    // 64 samples, the step is 0.0078125.
    const float step = n > 0 ? (target - envelopeLevel) / static_cast<float>(n) : 0.0f;

    lastOutputLeft = 0.0f;
    lastOutputRight = 0.0f;
    if (!fading && !ramping && step == 0.0f)
    {
        // A held note: one gain for the whole block.
        const float gain = envelopeLevel;
        for (int i = 0; i < n; ++i)
        {
            outLeft[i] += scratchLeft[i] * gain;
            outRight[i] += scratchRight[i] * gain;
        }
        if (n > 0)
        {
            lastOutputLeft = scratchLeft[n - 1] * gain;
            lastOutputRight = scratchRight[n - 1] * gain;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            // Stepping before use brings the last sample of the block to the envelope's target,
            // where the next block carries on.
            envelopeLevel += step;
            float ramp = 1.0f;
            if (ramping)
            {
                if (fadeInRemaining > 0)
                {
                    --fadeInRemaining;
                    // The gain is computed from the samples left, not summed up, so rounding
                    // errors do not gather. With 600 samples, the first gets 1/600 and the last
                    // exactly 1.
                    fadeInGain = fadeInTarget - static_cast<float>(fadeInRemaining) * fadeInIncrement;
                }
                ramp = fadeInGain;
            }
            const float fadeGain = fading ? nextFadeGain() : 1.0f;
            const float gain = envelopeLevel * ramp * fadeGain;
            lastOutputLeft = scratchLeft[i] * gain;
            lastOutputRight = scratchRight[i] * gain;
            outLeft[i] += lastOutputLeft;
            outRight[i] += lastOutputRight;
        }
    }

    // A finished envelope ends the note only once the level has stopped moving, so the block that
    // ramps down to the final level is still heard in full.
    if (envelopeVoice != nullptr && std::fabs(step) < 1e-7f && envelopeVoice->isFinished())
    {
        fadedOut = true;
        fadeStep = 0.0f;
    }
    if (oscillatorVoices.empty())
        return false;
    return !fadedOut;
}

void LayerVoice::forgetOwnChild(const Tamber::IVoice* voice) noexcept
{
    // Compares addresses only, so it also works for a voice that is being destroyed.
    if (voice == globalOscVoice)
        globalOscVoice = nullptr;
    if (voice == envelopeVoice)
        envelopeVoice = nullptr;
}

void LayerVoice::observedVoiceDestroyed(Tamber::IVoice* voice)
{
    forgetOwnChild(voice);
    MacroVoice<ZntPlugin::ZntVoice>::observedVoiceDestroyed(voice);
}

void LayerVoice::observedVoiceFinished(Tamber::IVoice* voice)
{
    forgetOwnChild(voice);
    MacroVoice<ZntPlugin::ZntVoice>::observedVoiceFinished(voice);
}

void LayerVoice::startFadeOut(float step)
{
    if (envelopeLevel == 0.0f)
        step = 0.0f;
    if (!layer->getLayerSettings().fastVoiceStealing)
    {
        Tamber::IVoiceWithFadeout::startFadeOut(step);
        return;
    }
    // A second steal must not add the last sample to the layer's residual again.
    if (fadedOut)
        return;
    fadedOut = true;
    fadeLevel = 0.0f;
    fadeStep = 0.0f;
    // The voice goes silent at once; the layer receives its last output pair and the step, so the
    // jump to zero can be smoothed there while this voice is free.
    layer->addReleaseResidual(lastOutputLeft, lastOutputRight, step);
}

void LayerVoice::resetFade()
{
    Tamber::IVoiceWithFadeout::resetFade();
    for (ZntPlugin::ZntVoice* child : oscillatorVoices)
        child->resetFade();
    for (ZntPlugin::ZntVoice* child : effectVoices)
        child->resetFade();
    for (ZntPlugin::ZntVoice* child : modulatorVoices)
        child->resetFade();
    Tamber::IVoiceWithFadeout::resetFade();
    // A restore time of 0 has rate 0 and brings the voice back without a fade-in.
    const float rate = layer->getLayerSettings().restoredVoiceFadeinRate;
    if (rate != 0.0f)
        startFadeIn(stealStepFor(rate));
}

void LayerVoice::settingsChanged()
{
    updateStealStep();
}

void LayerVoice::resetAfterProgramChange()
{
    reset();
    updateStealStep();
}

void LayerVoice::bendChanged() noexcept
{
    forEachOscillatorVoice([](ZntOsc::OscVoice& voice) { voice.markPitchChanged(); });
}

void LayerVoice::releaseChildVoicesOf(const ZntPlugin* module)
{
    // Both borrowed pointers are dropped before the base class releases the module's children, or
    // render would read a voice that has been handed back.
    if (envelopeVoice != nullptr && envelopeVoice->getModule() == module)
        envelopeVoice = nullptr;
    if (globalOscVoice != nullptr && globalOscVoice->getModule() == module)
    {
        ZntPlugin::ZntVoice* hidden = globalOscVoice;
        globalOscVoice = nullptr;
        hidden->removeAllConnections();
        letGo(hidden);
    }
    MacroVoiceBase::releaseChildVoicesOf(module);
}

// Global pitch offsets -----------------------------------------------------------------------------

float LayerVoice::globalOscValue(int index) const noexcept
{
    // 0.5 is the centre of the three controls: 2 × 0.5 − 1 and 0.5 − 0.5 are both 0, so nothing is
    // transposed, tuned or shifted.
    if (globalOscVoice == nullptr)
        return 0.5f;
    return static_cast<std::size_t>(index) < globalOscVoice->getNumValues() ? globalOscVoice->getWorkingValue(index)
                                                                            : 0.0f;
}

float LayerVoice::getPitchSemitones() const noexcept
{
    const ZntLayer::LayerSettings& settings = layer->getLayerSettings();
    // A value of 0.6 with a range of 12 gives 2.4 semitones, or 2 when quantized.
    const float semitones =
        (2.0f * globalOscValue(ZntOsc::Pitch) - 1.0f) * static_cast<float>(settings.globalTransposeRange);
    return settings.quantizeGlobalTranspose ? wholeSemitones(semitones) : semitones;
}

float LayerVoice::getTune() const noexcept
{
    const float value = globalOscValue(ZntOsc::Tune);
    // A value of 0.75 gives 0.25 semitones in the narrow range and 0.5 in the wide one.
    return layer->getLayerSettings().fineTuneRange50 ? value - 0.5f : 2.0f * value - 1.0f;
}

float LayerVoice::getPitchShiftSemitones() const noexcept
{
    const ZntLayer::LayerSettings& settings = layer->getLayerSettings();
    const float semitones =
        (2.0f * globalOscValue(ZntOsc::PitchShift) - 1.0f) * static_cast<float>(settings.globalPitchShiftRange);
    return settings.quantizeGlobalPitch ? wholeSemitones(semitones) : semitones;
}

// Steal step -------------------------------------------------------------------------------------------

float LayerVoice::stealStepFor(float rate) const noexcept
{
    // (1 / sample rate) × 1000 / time, the time given as its rate 1 / time.
    return layer->getInverseSampleRate() * 1000.0f * rate;
}

void LayerVoice::updateStealStep() noexcept
{
    // At 48000 Hz a time of 3 ms is 144 samples, so the step is 1/144. It depends on the sample
    // rate as well as the setting and must be recomputed when either changes.
    defaultFadeStep = stealStepFor(layer->getLayerSettings().stealVoiceFadeOutRate);
}

} // namespace Znt
