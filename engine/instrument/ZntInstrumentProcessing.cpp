// The audio road through the instrument: one host block, its sub-blocks, the core
// of a sub-block (buses, modulators, layers, effects), the output stage, the control
// tick and the MIDI road. Everything here runs on the audio thread and allocates
// nothing.

#include "engine/instrument/ZntInstrument.h"

#include "engine/face/vst/VstPlugin.h"
#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/modules/utility/ZntUtility.h"
#include "engine/project/loading/SampleStreamerWakeUp.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/midi/MidiEvents.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// A MIDI event record of three bytes, on the caller's stack.
VstMidiEvent midiEventOf(const std::uint8_t* bytes) noexcept
{
    // Value initialisation zeroes the record first, so no field is left with stack contents,
    // whatever makeMidiEvent fills in.
    VstMidiEvent event{};
    Tamber::makeMidiEvent(event, bytes[0], bytes[1], bytes[2], 0, 0);
    return event;
}

// The cast matters where char is signed: a status of 0x90 held as -112 comes back as 0x90, which
// the status masks below rely on.
void bytesOf(const VstMidiEvent& event, std::uint8_t* bytes) noexcept
{
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<std::uint8_t>(event.midiData[i]);
}

// Copies the same frame range in both buffers, overwriting the target. Missing arrays or channels
// are passed over, and so is a channel that a host processing in place uses for both input and
// output.
void copyChannels(float** from, float** to, int offset, int frames) noexcept
{
    if (from == nullptr || to == nullptr)
        return;
    for (int c = 0; c < 2; ++c)
        if (from[c] != nullptr && to[c] != nullptr && from[c] != to[c])
            std::copy_n(from[c] + offset, frames, to[c] + offset);
}

} // namespace

// One host block ---------------------------------------------------------------------------------------

void ZntInstrument::processReplacing(Tamber::IMidiEventsSource* events, float** inputs, float** outputs,
                                     int frames) noexcept
{
    // Nothing is cleared on this path, so whatever the outputs hold on entry becomes part of what
    // is processed.
    processAccumulating(events, inputs, outputs, frames);
}

// Adds the fading tail of an interrupted sound, counts down the mute and lets the base class
// render the block in between. The bracket is left at the end even when entering it returned
// false, so no early return may be put in between.
void ZntInstrument::processAccumulating(Tamber::IMidiEventsSource* events, float** inputs, float** outputs,
                                        int frames) noexcept
{
    assert(frames >= 0 && outputs != nullptr);
    // The preset-change mute stops voices only inside the processing bracket: while
    // the UI thread has paused processing it is rebuilding what those voices play.
    const bool running = enterProcessingBlock();
    if (running && project != nullptr && project->getSavePresetsAsParameters())
        applyStateChangeMute();

    // The tail starts at the last sample heard before a preset change and shrinks by 2 % per
    // frame, which turns a hard stop into a short slide to zero. It also runs while the instrument
    // itself is muted.
    if (residualLeft != 0.0f || residualRight != 0.0f || std::isnan(residualLeft) || std::isnan(residualRight))
    {
        for (int i = 0; i < frames; ++i)
        {
            outputs[0][i] += residualLeft;
            outputs[1][i] += residualRight;
            residualLeft *= 0.98f;
            residualRight *= 0.98f;
        }
        // Squaring drops the sign: the tail ends once its size is below 0.0001. Starting from 0.5
        // that takes about 422 frames, but the test is made only once a block. A NaN is cleared
        // here too, so it can't stay in the tail for later blocks.
        if (residualLeft * residualLeft < 1e-8f || std::isnan(residualLeft))
            residualLeft = 0.0f;
        if (residualRight * residualRight < 1e-8f || std::isnan(residualRight))
            residualRight = 0.0f;
    }

    // Decided before the countdown, and for whole blocks only. With 1000 samples left and blocks
    // of 512, the first block is muted and leaves 488; the second is rendered in full, because 488
    // is not more than 512.
    const bool muted = muteSamplesLeft > frames;
    muteSamplesLeft = std::max<std::int64_t>(0, muteSamplesLeft - frames);
    if (running && !muted)
    {
        // The modules render under the base's noexcept contract: none may throw on the audio thread.
        Tamber::InternalPlugin::processAccumulating(events, inputs, outputs, frames);
        // Remembers where the output ended, as the starting point of the tail if a preset change
        // cuts the sound. The test keeps an empty block from reading index -1.
        if (frames > 0)
        {
            lastOutputLeft = outputs[0][frames - 1];
            lastOutputRight = outputs[1][frames - 1];
        }
    }
    // renderCore set this to the caller's buffers, which must not be used after the block.
    outputBuffers = nullptr;
    leaveProcessingBlock();
}

// Brings voices, buffers, tails and smoothers back to rest. The work is done only if the
// processing bracket lets it in; otherwise nothing is cleared, yet the bracket is still left.
void ZntInstrument::clearAudioState() noexcept
{
    if (enterProcessingBlock())
    {
        const auto clear = [](ZntPlugin* module) { module->resetAllVoices(); };
        layers.forEach(clear);
        effects.forEach(clear);
        modulators.forEach(clear);
        midiPlayers.forEach(clear);
        utilities.forEach(clear);
        for (Tamber::IBlockSizeBuffers* buffers : {&renderBuffers, &layerMixBuffer})
            for (int channel = 0; channel < buffers->getNumChannels(); ++channel)
                buffers->clearChannel(channel);
        // The last output samples go together with the tail: left standing, they would be added as
        // a tail of the old sound at the next preset change.
        residualLeft = 0.0f;
        residualRight = 0.0f;
        lastOutputLeft = 0.0f;
        lastOutputRight = 0.0f;
        // A fresh instrument ticks a control block after its first frame, and its output
        // stands on the level, pan and mix the host set, with no glide towards them.
        restartTickCountdown();
        snapSmoothers();
    }
    leaveProcessingBlock();
}

// Needs a project, which the caller has checked. Comparing counters instead of using a flag means
// that several loads between two blocks cause one mute.
void ZntInstrument::applyStateChangeMute() noexcept
{
    const std::uint64_t counter = stateLoadCounter.load();
    if (counter == lastSeenStateLoadCounter)
        return;
    lastSeenStateLoadCounter = counter;
    // Milliseconds become samples: 50 ms at 48000 Hz is 50 * 48 = 2400. The value is assigned, not
    // added, so a further load restarts the mute instead of lengthening it.
    muteSamplesLeft = static_cast<std::int64_t>(static_cast<float>(project->getSilentDelayMsAfterPresetChanges()) *
                                                (getSampleRate() * 0.001f));
    // Added to whatever is left of an earlier tail, so that one goes on without a jump. Zeroing
    // the last output keeps a second load during the mute from adding the same sample again.
    residualLeft += lastOutputLeft;
    residualRight += lastOutputRight;
    lastOutputLeft = 0.0f;
    lastOutputRight = 0.0f;
    layers.forEach([](ZntLayer* layer) { layer->stopAllVoicesNow(); });
}

// One sub-block --------------------------------------------------------------------------------------------

void ZntInstrument::renderReplacing(float**, float**, int, int) noexcept {}

void ZntInstrument::renderAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept
{
    // The tick comes before any rendering, so this sub-block already uses the new control values.
    // The acquire load pairs with the release store that ends the tick.
    if (tickDue.load(std::memory_order_acquire))
        controlBlockTick();

    // Players run before the split below, so that events they schedule for this sub-block can
    // still cut it.
    midiPlayers.forEach([=](ZntMidiPlayer* player) {
        if (!player->isBypassed())
            player->renderAccumulating(outputs, outputs, offset, frames);
    });

    // The players' scheduled events cut the sub-block further.
    midiPlayers.splitAtScheduledEvents(
        frames, [&](int from, int count) { renderCore(inputs, outputs, offset + from, count); },
        [this](const VstMidiEvent& event) {
            // Events from the players go straight to dispatchMidiEvent. Through processMidiEvent
            // they would enter the players a second time and meet the filter for instruments that
            // are no longer primary.
            std::uint8_t bytes[3];
            bytesOf(event, bytes);
            dispatchMidiEvent(bytes);
        });
    // Moves on by the whole sub-block once, after all its pieces are rendered. The output stage
    // likewise runs once over the full range, so its gains glide per frame however often the
    // events cut.
    midiPlayers.advanceScheduledEvents(frames);
    renderOutputStage(inputs, outputs, offset, frames);
    wakeSampleStreamer();
}

// Renders one piece between two scheduled events. The offset counts from the start of the output
// buffers, not of the sub-block. Buses are prepared first, then modulators, layers and effects run
// in that order.
void ZntInstrument::renderCore(float** inputs, float** outputs, int offset, int frames)
{
    outputBuffers = outputs;
    if (copyInputsToOutputsBeforeProcessing)
        copyChannels(inputs, outputs, offset, frames);

    forEachBus([=](ZntPlugin* bus) { bus->prepareBusBlock(inputs, outputs, offset, frames); });
    modulators.forEach([=](ZntModulator* modulator) {
        if (!modulator->isBypassed())
            modulator->renderAccumulating(outputs, outputs, offset, frames);
    });

    bool rendered = false;
    {
        // The inner block limits the reader's life to the layer work; it is gone before the
        // effects run. A solo layer found here is the only one rendered, and the solo count is not
        // applied to it.
        const SoloLayerReader solo(*this);
        if (ZntLayer* layer = solo.get())
            rendered = renderLayer(layer, inputs, outputs, offset, frames, false);
        else
            layers.forEach([&](ZntLayer* layer) {
                // The call stands in the condition on purpose: joined to the flag with a
                // short-circuiting "or", it would not run for the layers after the first one that
                // rendered.
                if (renderLayer(layer, inputs, outputs, offset, frames, true))
                    rendered = true;
            });
    }
    // When no layer rendered, an effect instrument passes its input on, overwriting the outputs,
    // and the effects below then work on that signal. A synth leaves the outputs as they are.
    if (!rendered && !synth)
        copyChannels(inputs, outputs, offset, frames);

    effects.renderInPlace(outputs, offset, frames);
}

// Returns whether the layer counts as rendered, which decides on the pass-through in renderCore.
// That is not the same as being heard: a layer that isn't mixed into the output still returns
// true.
bool ZntInstrument::renderLayer(ZntLayer* layer, float** inputs, float** outputs, int offset, int frames,
                                bool soloCountApplies)
{
    if (layer->isOff())
        return false;
    const bool skipped = layer->isBypassed() ||
                         (soloCountApplies && soloedCount.load(std::memory_order_acquire) != 0 && !layer->isSolo());
    if (skipped && dontRenderBypassedLayers)
        return false;
    if (dontRenderIdleLayers && layer->isIdle())
        return false;

    // All layers share this scratch buffer in turn, so each must be mixed before the next one
    // renders. It is filled from index 0, while the sum goes to the outputs from the offset on.
    float* mix[2] = {layerMixBuffer.getChannel(0), layerMixBuffer.getChannel(1)};
    layer->renderBlock(inputs, mix, 0, frames);
    layerMixBuffer.setZeroLength(0, 0);
    layerMixBuffer.setZeroLength(1, 0);
    // Rendering decides again whether the layer sounds.
    if (dontRenderIdleLayers && layer->isIdle())
        return false;
    if (!layer->dontMixIntoOutput())
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                outputs[c][offset + i] += mix[c][i];
    return true;
}

// Applies dry/wet, level and pan, and the closing fade, in place on the outputs. The choice of
// formula is fixed for the sub-block except for the fade, which counts down frame by frame.
void ZntInstrument::renderOutputStage(float** inputs, float** outputs, int offset, int frames) noexcept
{
    leftGain.aim(levelGain * leftPanGain);
    rightGain.aim(levelGain * rightPanGain);
    // Compared once per call: a gain already on its target is used as a constant, and only a
    // moving one is stepped per frame.
    const bool smoothLeft = leftGain.current != leftGain.target;
    const bool smoothRight = rightGain.current != rightGain.target;
    const bool smoothWet = !synth && !dryWet.done;
    // The layer flags come from the last control tick. An instrument that is no longer primary
    // starts to fade when no layer ticked, or when an always-playing layer did, which would
    // otherwise hold it open.
    const bool closing = !primary && (noLayerTicked || activeLayerTicked);
    const float* dryLeft = inputs != nullptr ? inputs[0] : nullptr;
    const float* dryRight = inputs != nullptr ? inputs[1] : nullptr;
    float* left = outputs[0];
    float* right = outputs[1];

    for (int n = offset; n < offset + frames; ++n)
    {
        const float gainLeft = smoothLeft ? leftGain.next() : leftGain.target;
        const float gainRight = smoothRight ? rightGain.next() : rightGain.target;
        const float wet = smoothWet ? dryWet.next() : dryWet.target;
        const float inLeft = dryLeft != nullptr ? dryLeft[n] : 0.0f;
        const float inRight = dryRight != nullptr ? dryRight[n] : 0.0f;
        if (closing)
        {
            if (closeFadeFramesLeft > 0)
            {
                --closeFadeFramesLeft;
                // Worked out from the frames left instead of summed up, so rounding doesn't build
                // up and the last frame lands on the target. With target 0, step -0.25 and 4
                // frames, the values are 0.75, 0.5, 0.25 and 0. Afterwards the value stays there.
                closeFadeValue = closeFadeTarget - static_cast<float>(closeFadeFramesLeft) * closeFadeStep;
            }
            if (!synth)
            {
                left[n] = inLeft + (left[n] - inLeft) * wet;
                right[n] = inRight + (right[n] - inRight) * wet;
            }
            left[n] *= gainLeft * closeFadeValue;
            right[n] *= gainRight * closeFadeValue;
        }
        else if (synth)
        {
            left[n] *= gainLeft;
            right[n] *= gainRight;
        }
        else if (dryWetIsMixLevel)
        {
            // The input stays at full level and the mix sets only how much is added: input 0.2,
            // processed 0.6 and wet 0.5 give 0.5. The crossfade in the other branch gives 0.4 for
            // the same numbers.
            left[n] = (left[n] * wet + inLeft) * gainLeft;
            right[n] = (right[n] * wet + inRight) * gainRight;
        }
        else
        {
            left[n] = (inLeft + (left[n] - inLeft) * wet) * gainLeft;
            right[n] = (inRight + (right[n] - inRight) * wet) * gainRight;
        }
    }
}

// A primary instrument is idle if its last tick reached no layer. Any other is idle once the
// closing fade has run out, and that fade only counts down while renderOutputStage finds it
// closing.
bool ZntInstrument::isIdle() const noexcept
{
    return primary ? noLayerTicked : closeFadeFramesLeft == 0;
}

// Control tick ---------------------------------------------------------------------------------------------------

void ZntInstrument::controlBlockTick()
{
    if (!synth && !dryWet.done)
        dryWet.settle();
    if (!leftGain.done)
        leftGain.settle();
    if (!rightGain.done)
        rightGain.settle();

    // Comes before the modules tick, so that they work with the changed parameters in this same
    // tick.
    dispatchParameterChanges();

    auto tickRack = [](auto& rack) {
        if (!rack.skipControlTick)
            rack.forEach([](ZntPlugin* module) { module->controlBlockTick(); });
    };
    tickRack(modulators);
    tickRack(midiPlayers);
    tickRack(utilities);

    // Both start from the "nothing ticked" state; tickLayer only moves them the other way. The
    // members are set once after the layers are done, for use by isIdle and the output stage.
    bool noneTicked = true;
    bool activeTicked = false;
    {
        const SoloLayerReader solo(*this);
        if (ZntLayer* layer = solo.get())
            tickLayer(layer, true, noneTicked, activeTicked);
        else
            layers.forEach([&](ZntLayer* layer) {
                if (!layer->isOff())
                    tickLayer(layer, false, noneTicked, activeTicked);
            });
    }
    noLayerTicked = noneTicked;
    activeLayerTicked = activeTicked;

    tickRack(effects);

    // The tempo flag is cleared only after all racks and layers have ticked, so each of them can
    // still see the change.
    if (Tamber::VstPlugin* face = getVstPlugin())
        face->clearTempoChanged();
    if (ZntProject* loaded = getZntProject())
    {
        ZntProject::ParametersDefinition& definitions = loaded->getParametersDefinition();
        if (engine != nullptr)
            definitions.processPendingLinkActions(*engine);
        definitions.flushPendingTriggers();
    }
    // Stays set until the whole tick is done, because tickLayer reads it too.
    tickDue.store(false, std::memory_order_release);
}

void ZntInstrument::tickLayer(ZntLayer* layer, bool isSoloLayer, bool& noneTicked, bool& activeTicked)
{
    bool skip = false;
    if (isSoloLayer && layer->isOff())
        skip = true;
    else if (!isSoloLayer && layer->haveParametersChanged())
        skip = false;
    else if (dontProcessModsOnBypassedLayers && layer->isBypassed())
        skip = true;
    else if (dontProcessModsOnIdleLayers && layer->isIdle())
        skip = true;
    if (!isSoloLayer && soloedCount.load(std::memory_order_acquire) != 0 && !layer->isSolo())
        skip = true;

    if (!skip || tickDue.load(std::memory_order_acquire))
    {
        layer->controlBlockTick();
        noneTicked = false;
        if (layer->isAlwaysPlaying())
            activeTicked = true;
    }
    else
    {
        layer->idleControlTick();
    }
}

// MIDI road --------------------------------------------------------------------------------------------------------

void ZntInstrument::processMidiEvent(const std::uint8_t* message) noexcept
{
    // Works on a copy, since the message belongs to the caller and may be rewritten below.
    std::uint8_t bytes[3] = {message[0], message[1], message[2]};
    const std::uint8_t kind = bytes[0] & 0xf0;
    const std::uint8_t channel = bytes[0] & 0x0f;
    if (!primary)
    {
        // An instrument on its way out plays no new notes, but lets held ones go.
        if (kind == 0x90 && bytes[2] > 0)
            return;
        // Of the controllers, only a sustain pedal going up (64 with a value below 64) gets
        // through, so notes held by the pedal can end. Kinds other than note-on and controller
        // pass.
        if (kind == 0xb0 && !(bytes[1] == 64 && bytes[2] < 64))
            return;
    }
    // MIDI allows a note-on with velocity 0 as a note-off. It is rewritten so that later code need
    // only test for 0x80: 0x93, 60, 0 becomes 0x83, 60, 127.
    if (kind == 0x90 && bytes[2] == 0)
    {
        bytes[0] = static_cast<std::uint8_t>(0x80 | channel);
        bytes[2] = 127;
    }
    // The method is noexcept, so an exception leaving it would end the process.
    try
    {
        // The players see the event first; it goes on to layers and modules only if processEvent
        // returns true.
        if (midiPlayers.processEvent(midiEventOf(bytes), 0, nullptr))
            dispatchMidiEvent(bytes);
    }
    catch (...)
    {
        // The event is lost, the block goes on.
    }
}

void ZntInstrument::dispatchMidiEvent(const std::uint8_t* message)
{
    Tamber::MidiEventsProcessor::processMidiMessage(message);

    const bool noteOff = (message[0] & 0xf0) == 0x80;
    {
        const SoloLayerReader solo(*this);
        // A solo layer from the reader gets every message, without the off and bypass tests made
        // for the others.
        if (ZntLayer* layer = solo.get())
        {
            layer->processMidiEvent(message, true);
        }
        else
        {
            // Read once, so that all layers are judged by the same solo state for this message.
            const bool soloing = soloedCount.load(std::memory_order_acquire) != 0;
            layers.forEach([&](ZntLayer* layer) {
                bool receives = !layer->isOff() && !layer->isBypassed() && (!soloing || layer->isSolo());
                // Notes end also in layers that were switched off, bypassed or unsoloed meanwhile.
                if (!receives && noteOff && layer->hasSoundingVoices())
                    receives = true;
                if (receives)
                    layer->processMidiEvent(message, true);
            });
        }
    }

    // Effects and modulators get the message after the layers, and only if they are not bypassed
    // and ask for MIDI.
    auto toModules = [message](auto& rack) {
        rack.forEach([message](ZntPlugin* module) {
            if (!module->isBypassed() && module->receivesMidi())
                module->processMidiMessage(message);
        });
    };
    toModules(effects);
    toModules(modulators);
}

void ZntInstrument::transportStarted()
{
    tellTransport(true);
}

void ZntInstrument::transportStopped()
{
    tellTransport(false);
}

// Modules opt in: one that doesn't follow the host transport is told of neither start nor stop.
void ZntInstrument::tellTransport(bool started)
{
    auto tell = [started](auto& rack) {
        rack.forEach([started](ZntPlugin* module) {
            if (!module->followsHostTransport())
                return;
            if (started)
                module->transportStarted();
            else
                module->transportStopped();
        });
    };
    tell(layers);
    tell(effects);
    tell(modulators);
    tell(midiPlayers);
    tell(utilities);
}

// The result can be null, so callers test it before use.
ZntProject* ZntInstrument::getZntProject() const noexcept
{
    return ZntProjectContext::projectOf(project);
}

} // namespace Znt
