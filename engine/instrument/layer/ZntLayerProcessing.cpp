// What a layer does while the instrument plays: its block and the sections its MIDI
// players cut it into, the level and pan stage, the control tick and the MIDI that
// enters it. Audio thread; nothing here allocates.

#include "engine/instrument/layer/ZntLayer.h"

#include "dspblocks/smoothing/OnePoleGlide.h"
#include "engine/instrument/ZntInstrument.h"
#include "engine/instrument/layer/LayerGlobalOscParameters.h"
#include "engine/instrument/layer/LayerSettings.h"
#include "engine/instrument/layer/LayerVoice.h"
#include "engine/instrument/layer/LayerVoiceManager.h"
#include "engine/instrument/layer/ZntLayerModulationProcessor.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/midi/MidiEvents.h"

#include <algorithm>
#include <cmath>

namespace Znt {

// Block -------------------------------------------------------------------------------------------------

void ZntLayer::renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept
{
    renderBlock(inputs, outputs, offset, frames);
}

bool ZntLayer::renderBlock(float** inputs, float** outputs, int offset, int frames)
{
    const LayerSettings& settings = getLayerSettings();
    if (settings.autoTriggerNoteNum >= 0)
    {
        bool silent = false;
        {
            // The Reader's scope ends before the note is sent. Without a manager silent stays
            // false, so no note goes out.
            Reader manager(this);
            silent = manager && manager->getNumActiveVoices() == 0;
        }
        // A drone: the note comes back whenever the layer has no voice.
        if (silent)
        {
            // A note-on at full velocity; the masks keep both bytes within MIDI range, so channel
            // 2 and note 60 give 0x92, 60, 127.
            const std::uint8_t note[3] = {static_cast<std::uint8_t>(0x90 | (settings.autoTriggerNoteNumChannel & 0x0f)),
                                          static_cast<std::uint8_t>(settings.autoTriggerNoteNum & 0x7f), 127};
            processMidiEvent(note, !settings.autoTriggerNoteNumSkipMidiPlayers);
        }
    }

    bool pending = false;
    midiPlayers.forEach([&](ZntMidiPlayer* player) {
        if (player->isBypassed())
            return;
        player->renderAccumulating(outputs, outputs, offset, frames);
        // Asked after the player has rendered, so events it queued during this block keep the
        // layer sounding as well.
        pending = pending || player->hasPendingEvents();
    });
    bool sounding = pending || settings.alwaysPlaying;

    // The players' scheduled events cut the block into sections; a player never sees its own events.
    midiPlayers.splitAtScheduledEvents(
        frames,
        [&](int from, int count) {
            if (renderSection(inputs, outputs, offset + from, count))
                sounding = true;
        },
        [this](const VstMidiEvent& event) {
            const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(event.midiData[0]),
                                           static_cast<std::uint8_t>(event.midiData[1]),
                                           static_cast<std::uint8_t>(event.midiData[2])};
            processMidiEvent(bytes, false);
        });
    midiPlayers.advanceScheduledEvents(frames);
    vuMeter.process(outputs, offset, frames);
    // Must follow the meter: going inactive resets its levels, and metering afterwards would write
    // over that. It also replaces the active flag that MIDI events set during the block.
    setActive(sounding);
    return sounding;
}

// Runs one section through modulators, voices, release tail, pre-level effects, level and pan,
// then post-level effects. The return value tells whether voices or tail still sound; effect
// output alone does not count.
bool ZntLayer::renderSection(float** inputs, float** outputs, int position, int frames)
{
    globalModulators.forEach([=](ZntModulator* modulator) {
        if (!modulator->isBypassed())
            modulator->renderAccumulating(outputs, outputs, position, frames);
    });

    bool voiced = false;
    {
        Reader manager(this);
        if (manager)
        {
            voiced = manager->processReplacing(inputs, outputs, position, frames);
        }
        else
        {
            // With no manager nothing else clears the section, and both the tail's additions and
            // the in-place effects would work on old samples.
            std::fill_n(outputs[0] + position, frames, 0.0f);
            std::fill_n(outputs[1] + position, frames, 0.0f);
        }
    }

    bool silent = !voiced;
    if (getLayerSettings().fastVoiceStealing && releaseResidual.gain != 0.0f)
    {
        ReleaseResidual& tail = releaseResidual;
        for (int i = position; i < position + frames; ++i)
        {
            // The gain falls in a straight line and its cube shapes the fade. Starting at 1 with a
            // step of -0.25, the stored left and right values are scaled by 1, 0.42, 0.125 and
            // 0.016, then the tail ends.
            const float cube = tail.gain * tail.gain * tail.gain;
            outputs[0][i] += tail.left * cube;
            outputs[1][i] += tail.right * cube;
            tail.gain += tail.step;
            // A gain below zero would give a negative cube and flip the tail's sign, so it stops
            // here.
            if (tail.gain <= 0.0f)
            {
                tail = ReleaseResidual{};
                break;
            }
        }
        if (tail.gain != 0.0f)
            silent = false;
    }

    preLevelEffects.renderInPlace(outputs, position, frames);
    if (!silent)
        applyLevelAndPan(outputs, position, frames);
    postLevelEffects.renderInPlace(outputs, position, frames);

    if (silent)
        return false;
    if (voiced || frames < 9)
        return true;
    // Only the tail sounded: eight samples tell whether it still does.
    float energy = 0.0f;
    // Takes left samples 0, 2, 4, 6 and right samples 1, 3, 5, 7 after all effects. Eight values
    // of 0.0004 sum to 0.00000128 and count as sound; eight of 0.0003 sum to 0.00000072 and do
    // not.
    for (int k = 0; k < 8; k += 2)
    {
        energy += outputs[0][position + k] * outputs[0][position + k];
        energy += outputs[1][position + k + 1] * outputs[1][position + k + 1];
    }
    return energy >= 0.000001f;
}

void ZntLayer::updateLevelTargets() noexcept
{
    float left = 0.0f;
    float right = 0.0f;
    getPanGains(left, right);
    const float level = getLevel();
    leftLevel.aim(left * level);
    rightLevel.aim(right * level);
}

void ZntLayer::applyLevelAndPan(float** outputs, int position, int frames) noexcept
{
    updateLevelTargets();
    // The pairs hold pointers, so next() advances the layer's own glides although the loop copies
    // each pair.
    for (auto [level, samples] : {std::pair{&leftLevel, outputs[0]}, std::pair{&rightLevel, outputs[1]}})
    {
        if (level->current == level->target)
        {
            const float gain = level->target;
            for (int i = position; i < position + frames; ++i)
                samples[i] *= gain;
            continue;
        }
        for (int i = position; i < position + frames; ++i)
            samples[i] *= level->next();
    }
}

// Puts both gains straight onto the current level and pan instead of gliding there, and takes over
// the glide time from the settings.
void ZntLayer::resetLevelGains() noexcept
{
    const float milliseconds = getLayerSettings().levelDezipperTimeMs;
    // Zero time gets coefficient 0 without a call with zero samples; otherwise 10 ms at 44100 Hz
    // is passed as 441 samples.
    const float coefficient = milliseconds == 0.0f
                                  ? 0.0f
                                  : Tamber::Dsp::OnePoleGlide::coefficientOver(getSampleRate() * milliseconds * 0.001f);
    leftLevel.coefficient = coefficient;
    rightLevel.coefficient = coefficient;
    // The targets have to be fresh before the snaps, or the gains would land on old ones.
    updateLevelTargets();
    leftLevel.snap();
    rightLevel.snap();
}

// Control tick ------------------------------------------------------------------------------------------

void ZntLayer::controlBlockTick()
{
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->controlBlockTick();
    if (!leftLevel.done)
        leftLevel.settle();
    if (!rightLevel.done)
        rightLevel.settle();

    // One bit per channel: bends on channels 0 and 2 give binary 101, and voices are told once for
    // both.
    std::uint32_t moved = 0;
    for (int channel = 0; channel < numBendChannels; ++channel)
    {
        BendRamp& bend = bends[channel];
        if (bend.remaining <= 0)
            continue;
        bend.advance();
        moved |= 1u << channel;
    }
    // The tick that reaches the target passes it on too, so voices end exactly on it.
    if (moved != 0)
        tellVoicesBendMoved(moved);

    auto tickRack = [](auto& rack) {
        if (!rack.skipControlTick)
            rack.forEach([](ZntPlugin* module) { module->controlBlockTick(); });
    };
    tickRack(globalModulators);
    tickRack(preLevelEffects);
    tickRack(postLevelEffects);
    tickRack(midiPlayers);
    tickRack(voiceModulators);
    tickRack(oscillators);
    tickRack(voiceEffects);

    ZntPlugin::controlBlockTick();
    // Cleared between the ticks and the modulation pass, so a change flagged while modulations are
    // applied stays set after this tick.
    parametersChanged.store(false, std::memory_order_relaxed);
    modulationProcessor->applyModulations();
}

// A reduced tick: bend ramps, level glides and module racks stand still while global oscillator
// parameters and modulations keep up.
void ZntLayer::idleControlTick()
{
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->controlBlockTick();
    modulationProcessor->applyModulations();
}

void ZntLayer::tellVoicesBendMoved(std::uint32_t channels) noexcept
{
    Reader manager(this);
    if (!manager)
        return;
    for (unsigned i = 0, n = manager->getNumActiveVoices(); i < n; ++i)
    {
        auto* voice = static_cast<LayerVoice*>(manager->getActiveVoice(i));
        if (voice != nullptr && (channels & (1u << (voice->channel & 15))) != 0)
            voice->bendChanged();
    }
}

// Activity ---------------------------------------------------------------------------------------------------

bool ZntLayer::isAlwaysPlaying() const noexcept
{
    return getLayerSettings().alwaysPlaying;
}

void ZntLayer::setActive(bool on) noexcept
{
    active.store(on, std::memory_order_relaxed);
    if (!on && !isAlwaysPlaying())
        vuMeter.resetLevels(true);
}

bool ZntLayer::hasSoundingVoices() const noexcept
{
    Reader manager(this);
    return manager && manager->getNumActiveVoices() > 0;
}

// MIDI --------------------------------------------------------------------------------------------------------

template <class F>
void ZntLayer::toMidiModules(F&& f)
{
    // Bypassed modules are reached here as well, unlike in processMidiEvent; MIDI players and
    // oscillators are not.
    auto each = [&](auto& rack) {
        rack.forEach([&](ZntPlugin* module) {
            if (module->receivesMidi())
                f(*module);
        });
    };
    each(voiceModulators);
    each(globalModulators);
    each(allEffects);
}

void ZntLayer::processMidiEvent(const std::uint8_t* message, bool withPlayers)
{
    if (withPlayers)
    {
        VstMidiEvent event{};
        Tamber::makeMidiEvent(event, message[0], message[1], message[2], 0, 0);
        bool pending = false;
        if (!midiPlayers.processEvent(event, 0, &pending))
        {
            // A player took the event; it may have queued others.
            if (pending)
                active.store(true, std::memory_order_relaxed);
            else if (!isActive() && !isAlwaysPlaying())
                vuMeter.resetLevels(true);
            // Neither the held-note count nor the voices see this event; what the player queued
            // comes back through renderBlock with withPlayers false.
            return;
        }
    }

    const std::uint8_t kind = message[0] & 0xf0;
    const int channel = message[0] & 0x0f;
    // Controllers 120 and 123 silence a channel; the held count spans all channels and is cleared
    // whole.
    if (kind == 0xb0 && (message[1] == 120 || message[1] == 123))
    {
        heldNotes = 0;
    }
    else if (kind == 0x90 && message[2] > 0)
    {
        // The first note after every key went up starts without a glide of the bend.
        if (heldNotes == 0)
        {
            BendRamp& bend = bends[channel];
            bend.current = bend.target;
            bend.step = 0.0f;
            bend.remaining = 0;
        }
        ++heldNotes;
        ++noteOnCount;
    }
    else if ((kind == 0x90 || kind == 0x80) && heldNotes > 0)
    {
        // A note-on with velocity 0 is a release too; the test above keeps a stray release from
        // taking the count below zero.
        --heldNotes;
    }
    // Set for any message that gets here, notes or not; the end of the next block decides anew.
    active.store(true, std::memory_order_relaxed);

    const LayerSettings& settings = getLayerSettings();
    auto pass = [message](auto& rack) {
        rack.forEach([message](ZntPlugin* module) {
            if (!module->isBypassed() && module->receivesMidi())
                module->processMidiMessage(message);
        });
    };
    if (settings.passMidiToGlobalEffects)
    {
        pass(preLevelEffects);
        pass(postLevelEffects);
    }
    if (settings.passMidiToGlobalModulators)
        pass(globalModulators);

    Tamber::MidiEventsProcessor::processMidiMessage(message);
}

void ZntLayer::allNotesOff(int channel)
{
    // Clears the flag on every way out, exceptions included.
    struct Mark
    {
        bool& flag;
        ~Mark() { flag = false; }
    } mark{allNotesOffInProgress};
    allNotesOffInProgress = true;
    ZntPlugin::allNotesOff(channel);
}

void ZntLayer::pitchBend(int channel, float value)
{
    if (channel >= 0 && channel < numBendChannels && owner != nullptr)
    {
        const auto range = static_cast<float>(value > 0.5f ? owner->getBendUp() : owner->getBendDown());
        BendRamp& bend = bends[channel];
        // value runs from 0 to 1 with 0.5 at rest: 0.75 with an upward range of 2 gives 1, and
        // 0.25 with a downward range of 12 gives -6.
        bend.target = range * (2.0f * value - 1.0f);
        const std::int32_t steps = owner->getBendSteps();
        bend.remaining = steps;
        if (steps != 0)
        {
            // The ramp starts from where the bend is now, so a new bend during a ramp causes no
            // jump: 0 to 1 in 4 steps moves 0.25 per control tick.
            bend.step = (bend.target - bend.current) * owner->getBendStepReciprocal();
        }
        else
        {
            // With no steps controlBlockTick skips this channel, so the voices have to be told
            // here.
            bend.current = bend.target;
            bend.step = 0.0f;
            tellVoicesBendMoved(1u << channel);
        }
    }
    // Modules get the bend even when the channel is out of range or there is no owner.
    toMidiModules([=](ZntPlugin& module) { module.pitchBend(channel, value); });
}

void ZntLayer::controlChange(int channel, int controller, int value)
{
    Tamber::MidiEventsProcessor::controlChange(channel, controller, value);
    toMidiModules([=](ZntPlugin& module) { module.controlChange(channel, controller, value); });
}

void ZntLayer::polyAftertouch(int channel, int note, int pressure)
{
    toMidiModules([=](ZntPlugin& module) { module.polyAftertouch(channel, note, pressure); });
}

void ZntLayer::channelAftertouch(int channel, int pressure)
{
    toMidiModules([=](ZntPlugin& module) { module.channelAftertouch(channel, pressure); });
}

} // namespace Znt
