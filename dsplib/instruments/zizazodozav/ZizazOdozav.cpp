/*
 * Renders notes as detuned oscillator stacks, each feeding its own saturating low-pass. startNote
 * prepares a voice from the base's allocator, and process later walks the voice list and mixes
 * each one through renderVoice. Within a block, control ticks refresh the stack and filter
 * settings through applyTick, and the samples up to the next tick reuse them.
 */
#include "dsplib/instruments/zizazodozav/ZizazOdozav.h"

#include <algorithm>
#include <new>

#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

const DetuneSynth::OwnTable zizazParameters = DetuneSynth::makeOwnTable(
    {"PrivateParameterPlaceholder", nullptr, nullptr, nullptr, ZizazOdozav::PrivateParameterPlaceholder, 0, 0.0f, 0});

} // namespace

ZizazOdozav::ZizazOdozav(kxDSP_Parent* parent_, kxStreamInfo* info) : DetuneSynth(parent_, info, zizazParameters) {}

Q7Voice* ZizazOdozav::createVoiceIn(void* storage) noexcept
{
    return new (storage) Voice();
}

void ZizazOdozav::startNote(const Q7MidiRecord& record, bool glide)
{
    // The cast relies on createVoiceIn building this class's Voice. When no voice is to be had,
    // the note is dropped.
    auto* voice = static_cast<Voice*>(allocateVoice(0, nullptr));
    if (voice == nullptr)
        return;
    startDetuneVoice(*voice, record, glide);
    // Oscillator and filter state is wiped so that a reused voice carries nothing over from its
    // earlier note.
    voice->stack.reset();
    voice->filter.clear();
}

void ZizazOdozav::applyTick(Voice& voice) noexcept
{
    voice.increment = std::min(voice.pitch, maxIncrement);
    const float d = voice.detune;
    // Squaring gives finer control near zero: a detune of 0.1 yields 0.0025 and 1 yields 0.25,
    // before the cap.
    const float spread = d < 0.0f ? 0.0f : std::min(d * d * 0.25f, VoiceStack6::maxSpread);
    const float saw = 1.0f - shapeValue;
    // The slope balances the saw's steps; wider spreads lean a little more.
    voice.stack.setShape(spread, saw, subLevel, (0.2243f * spread * spread + 7.0f) * saw);
    voice.coefficients = SaturatingLowpass4::coefficients(voice.cutoff, voice.resonance);
}

bool ZizazOdozav::renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept
{
    // A negative start leaves the outputs untouched but keeps the voice alive.
    const std::int64_t start = beginVoiceBlock(voice, n);
    if (start < 0)
        return true;
    for (std::int64_t i = start; i < n; ++i)
    {
        if (tickIfDue(voice))
            applyTick(voice);
        const float x = voice.stack.process(voice.increment);
        // The filter takes the stack at half level.
        const float out = voice.filter.process(0.5f * x, voice.coefficients);
        voice.outputLeft = out * voice.gainLeft;
        voice.outputRight = out * voice.gainRight;
        left[i] += voice.outputLeft;
        right[i] += voice.outputRight;
        voice.gainLeft += voice.gainLeftStep;
        voice.gainRight += voice.gainRightStep;
    }
    voice.level = static_cast<float>(voice.state) + voice.priority + voice.amp;
    // The envelope is checked only after the loop, so a voice that finishes midway still renders
    // to the block's end.
    return !voice.ampEnvelope.isFinished();
}

void ZizazOdozav::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                          std::int64_t offset) noexcept
{
    Q7Synth::process(inputs, outputs, numSamples, flags, offset);
    renderVoiceList<Voice>(*this, head, outputs, numSamples, flags, offset,
                           [this](Voice& v, float* l, float* r, std::int64_t n) { return renderVoice(v, l, r, n); });
}

} // namespace Fenn::Q7M
