/*
 * Runs a rack of child effects as one effect and blends their result with the input. On the audio
 * side, render cuts a call into pieces of one control block, renderChunk picks the routing and
 * fills scratch buffers owned by the module, and mixInto applies the gliding dry/wet amount and
 * the bypass fade. On the module side, life-cycle calls, ticks and MIDI are passed on to the
 * children, and a change of children rebuilds the voices from the top-most module down.
 * allModulators owns the modulators, while voiceModulators and globalModulators hold further
 * pointers to them, split by processing level.
 */
#include "engine/modules/chains/ParallelEffectChain.h"
#include "framework/json/JsonMembers.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/registry/ModuleTable.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>

namespace Znt {

namespace {

using Tamber::Json::member;

void clear(float* channel, int frames)
{
    std::fill_n(channel, frames, 0.0f);
}

// Bounds what the feedback routings keep from one sample to the next; a NaN fails both comparisons
// and passes through unchanged.
float clampUnit(float value) noexcept
{
    return value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
}

// Asked by the serial and parallel renderers only; the feedback routings use the output of both
// branches whatever this flag says.
bool ignoresOutput(ZntPlugin* module)
{
    return module->getPluginInfo().hasFlag(ZntPluginInfo::OutputIgnoredInChain);
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ParallelEffectChain::ParallelEffectChainSettings>&
ParallelEffectChain::ParallelEffectChainSettings::fields()
{
    using S = ParallelEffectChainSettings;
    static const SettingsFields<S> table{
        field("presetsFolder", &S::presetsFolder, ""),
        field("preserveDryWetStatus", &S::preserveDryWetStatus, false),
        field("silentMutesOutput", &S::silentMutesOutput, false),
        field("dryWetDezipperTime", &S::dryWetDezipperTime, 0.0f),
    };
    return table;
}

// Voice ---------------------------------------------------------------------------------------------------------

ParallelEffectChain::Voice::Voice(ParallelEffectChain* owner) : MacroVoice(owner), chain(owner) {}

LayerContext* ParallelEffectChain::Voice::getLayer()
{
    return chain->ZntPlugin::getLayer();
}

EffectsStack* ParallelEffectChain::Voice::getEffectRack()
{
    return &chain->effects;
}

ModulatorsStack* ParallelEffectChain::Voice::getModulatorRack()
{
    return &chain->voiceModulators;
}

// getModulatorRack hands out the per-voice modulators only, so the links of the global ones are
// connected in this extra step.
void ParallelEffectChain::Voice::connectChildModulations()
{
    MacroVoice::connectChildModulations();
    chain->globalModulators.forEach([this](ZntModulator* module) { connectModulatorVoiceOf(module); });
}

void ParallelEffectChain::Voice::setParameter(int index, float value, float previous)
{
    MacroVoice::setParameter(index, value, previous);
    // Rounds 0..1 to the nearest of four routings: 0.4 gives 1.2 + 0.5 = 1.7, which the cast cuts
    // to 1. getParameterDisplay uses the same formula, and both must change together.
    if (index == Mode)
        routing = static_cast<std::int32_t>(value * 3.0f + 0.5f);
    else if (index == SilentOut)
        silent = value > 0.5f;
}

// Leaves nothing of the past sound: feedback memory and children are cleared, and the mix jumps to
// the working dry/wet value, so the first sample after a reset does not glide from an old amount.
void ParallelEffectChain::Voice::reset()
{
    feedbackState.fill(0.0f);
    forEachChild([](ZntPlugin::ZntVoice& child) { child.reset(); });
    mix = mixTarget = getWorkingValue(DryWet);
    settled = true;
    chain->finishBypassRamp();
    // The coefficient depends on the dezipper time and the sample rate, so a reset works it out
    // again from their current values.
    mixCoefficient = dezipperCoefficient(chain->getDryWetDezipperTime(), chain->getSampleRate());
    mix = mixTarget = getWorkingValue(DryWet);
    settled = true;
}

bool ParallelEffectChain::Voice::render(float** inputs, float** outputs, int offset, int frames)
{
    // The scratch holds one control block; longer calls are taken in pieces.
    const int capacity = static_cast<int>(chain->blockBuffers.getBlockSize());
    // A capacity of 0 means the scratch has no size yet. The loop below steps by capacity and
    // would never advance.
    if (capacity == 0)
        return true;
    // With a capacity of 64, a call of 150 frames runs as pieces of 64, 64 and 22.
    for (int done = 0; done < frames; done += capacity)
    {
        const int count = std::min(capacity, frames - done);
        // The offset is folded into the pointers, so everything called from here counts its frames
        // from 0.
        float* in[2] = {inputs[0] + offset + done, inputs[1] + offset + done};
        float* out[2] = {outputs[0] + offset + done, outputs[1] + offset + done};

        // Counts the children that will really render. A bypassed child that still renders gets
        // the piece's input buffers as its outputs, so anything it writes there is heard by the
        // children rendered afterwards.
        int active = 0;
        for (ZntPlugin::ZntVoice* child : effectVoices)
        {
            ZntPlugin* module = child->getModule();
            if (!module->isBypassed())
                ++active;
            else if (module->rendersWhenBypassed())
                child->renderBypassed(in, 0, count);
        }

        // With no active child the piece is the plain input, or silence when the silent switch is
        // on. The copy is skipped where input and output are the same buffer.
        if (active == 0)
        {
            for (int c = 0; c < 2; ++c)
            {
                if (silent)
                    clear(out[c], count);
                else if (out[c] != in[c])
                    std::copy_n(in[c], count, out[c]);
            }
            // mixInto, which normally advances the fade, is not reached on this path, so a running
            // ramp is ended at once; otherwise it would hang until a child became active.
            if (chain->isBypassRampRunning())
            {
                chain->finishBypassRamp();
                chain->completeBypassRamp();
            }
            continue;
        }
        renderChunk(in, out, count);
    }
    return true;
}

void ParallelEffectChain::Voice::renderChunk(float* const* in, float* const* out, int count)
{
    // Scratch layout for all routings: channels 0 and 1 hold one parallel branch at a time,
    // channels 2 and 3 hold the wet result.
    Tamber::IBlockSizeBuffers& buffers = chain->blockBuffers;
    float* wet[2] = {buffers.getChannel(2), buffers.getChannel(3)};
    // The wet pair must start at zero, because renderParallel adds into it and renderFeedback can
    // return without writing to it.
    clear(wet[0], count);
    clear(wet[1], count);
    buffers.setZeroLength(2, 0);
    buffers.setZeroLength(3, 0);

    // current points to the newest signal: the input at first, then the wet pair once renderSerial
    // has moved it. moved tells whether the wet pair holds the result.
    float* current[2] = {in[0], in[1]};
    bool moved = false;
    switch (routing)
    {
        case Serial: moved = renderSerial(current[0], current[1], count); break;
        case Parallel:
            // With fewer than two children there is nothing to sum, so the serial path renders
            // straight into the wet pair and skips the branch buffers.
            moved = effectVoices.size() < 2 ? renderSerial(current[0], current[1], count) : renderParallel(in, count);
            break;
        case FeedbackParallel:
        case FeedbackSerial:
            renderFeedback(in, count);
            // Set even when renderFeedback returned early. With three effects the wet pair is then
            // zero, and a mix of 0.5 leaves the input at half level.
            moved = true;
            break;
        default: break;
    }

    if (silent)
    {
        // The branches ran (sends inside still send); the chain passes or mutes.
        if (chain->isSilentMutingOutput())
        {
            clear(out[0], count);
            clear(out[1], count);
        }
        return;
    }
    // When no child changed the signal, the source is the input itself, so the blend gives back
    // the dry signal at any mix.
    float* const* source = moved ? wet : current;
    mixInto(in, source, out, count);
}

// left and right are references: on return they point to the last signal whose output counts,
// which tells the caller where to read.
bool ParallelEffectChain::Voice::renderSerial(float*& left, float*& right, int count)
{
    Tamber::IBlockSizeBuffers& buffers = chain->blockBuffers;
    float* wet[2] = {buffers.getChannel(2), buffers.getChannel(3)};
    bool moved = false;
    for (ZntPlugin::ZntVoice* child : effectVoices)
    {
        ZntPlugin* module = child->getModule();
        if (module->isBypassed())
            continue;
        // After the first child whose output counts, from and wet are the same buffers, so every
        // effect used in this routing has to cope with rendering in place.
        float* from[2] = {left, right};
        child->render(from, wet, 0, count);
        // An analysis child sees the signal, but the next child gets the same one.
        if (!ignoresOutput(module))
        {
            left = wet[0];
            right = wet[1];
            moved = true;
        }
    }
    return moved;
}

// Each branch hears the same untouched input, is rendered on its own and then added to the wet
// pair. The sum is not scaled: two branches giving 0.5 each make 1.0.
bool ParallelEffectChain::Voice::renderParallel(float* const* in, int count)
{
    Tamber::IBlockSizeBuffers& buffers = chain->blockBuffers;
    float* branch[2] = {buffers.getChannel(0), buffers.getChannel(1)};
    float* wet[2] = {buffers.getChannel(2), buffers.getChannel(3)};
    float* from[2] = {in[0], in[1]};
    bool moved = false;
    for (ZntPlugin::ZntVoice* child : effectVoices)
    {
        ZntPlugin* module = child->getModule();
        if (module->isBypassed())
            continue;
        // Cleared for every child, so that one writing nothing, or only part of the piece, cannot
        // bring the previous branch into the sum a second time.
        clear(branch[0], count);
        clear(branch[1], count);
        child->render(from, branch, 0, count);
        if (ignoresOutput(module))
            continue;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                wet[c][i] += branch[c][i];
        moved = true;
    }
    buffers.setZeroLength(0, 0);
    buffers.setZeroLength(1, 0);
    return moved;
}

// Works one sample at a time, because each branch input needs both branch outputs of the sample
// before. The children are therefore rendered in calls of a single frame. feedbackState holds the
// first branch's left and right at 0 and 1, the second's at 2 and 3.
void ParallelEffectChain::Voice::renderFeedback(float* const* in, int count)
{
    // Exactly two branches, bypassed ones counted; any other number leaves the wet sum silent.
    if (effectVoices.size() != 2)
        return;
    float* wet[2] = {chain->blockBuffers.getChannel(2), chain->blockBuffers.getChannel(3)};
    ZntPlugin::ZntVoice* first = effectVoices[0];
    ZntPlugin::ZntVoice* second = effectVoices[1];
    // Maps 0..1 to a gain of -1..1: 0.75 feeds back at 0.5, the middle value 0.5 feeds back
    // nothing, and lower values invert the phase.
    const float f1 = 2.0f * getWorkingValue(Feedback1) - 1.0f;
    const float m1 = getWorkingValue(Feedback1Mix);
    const float f2 = 2.0f * getWorkingValue(Feedback2) - 1.0f;
    const float m2 = getWorkingValue(Feedback2Mix);
    const float x = getWorkingValue(FxMix);
    const bool inSeries = routing == FeedbackSerial;

    for (int i = 0; i < count; ++i)
    {
        float x1[2], o1[2] = {0.0f, 0.0f}, x2[2], o2[2] = {0.0f, 0.0f};
        for (int c = 0; c < 2; ++c)
        {
            const float y1 = feedbackState[static_cast<std::size_t>(c)];
            const float y2 = feedbackState[static_cast<std::size_t>(2 + c)];
            // m1 blends from the branch's own output to the other branch's. With an input of 0.2,
            // f1 0.5, m1 0.25, y1 0.4 and y2 0.8, the feedback is 0.5 * (0.3 + 0.2) = 0.25 and x1
            // is 0.45.
            x1[c] = in[c][i] + f1 * ((1.0f - m1) * y1 + m1 * y2);
        }
        // A bypassed branch is not rendered and keeps its zero output, so it counts as silence in
        // the mix and in the feedback state.
        if (!first->getModule()->isBypassed())
        {
            float* from[2] = {&x1[0], &x1[1]};
            float* to[2] = {&o1[0], &o1[1]};
            first->render(from, to, 0, 1);
        }
        for (int c = 0; c < 2; ++c)
        {
            const float y1 = feedbackState[static_cast<std::size_t>(c)];
            const float y2 = feedbackState[static_cast<std::size_t>(2 + c)];
            // y1 and y2 are still those of the previous sample, as the state is written only after
            // both branches ran. m2 weighs the other way round from a plain own-to-other reading
            // of the formula's terms: 1 takes the first branch, 0 the second's own output.
            x2[c] = (inSeries ? o1[c] : in[c][i]) + f2 * (m2 * y1 + (1.0f - m2) * y2);
        }
        if (!second->getModule()->isBypassed())
        {
            float* from[2] = {&x2[0], &x2[1]};
            float* to[2] = {&o2[0], &o2[1]};
            second->render(from, to, 0, 1);
        }
        for (int c = 0; c < 2; ++c)
        {
            // Only the stored state is limited. An output of 1.5 leaves at 1.5 but is fed back as
            // 1, which keeps the loop from growing without bound.
            wet[c][i] = (1.0f - x) * o1[c] + x * o2[c];
            feedbackState[static_cast<std::size_t>(c)] = clampUnit(o1[c]);
            feedbackState[static_cast<std::size_t>(2 + c)] = clampUnit(o2[c]);
        }
    }
}

// Takes one of three paths: a running bypass fade, a settled mix or a gliding mix. Each reads the
// dry sample before it writes the output, so input and output may share a buffer.
void ParallelEffectChain::Voice::mixInto(float* const* in, float* const* wet, float* const* out, int count)
{
    const bool wasSettled = settled;
    if (chain->isBypassRampRunning())
    {
        // Frames form the outer loop because the fade and the glide advance once per frame and
        // both channels share the step; stepping inside the channel loop would run them at double
        // speed.
        for (int i = 0; i < count; ++i)
        {
            const float fade = chain->advanceBypassRamp();
            const float d = settled ? mixTarget : nextMix();
            // The fade enters squared: a mix of 0.8 at a fade of 0.5 gives 0.8 * 0.25 = 0.2, and
            // at a fade of 0 only the dry signal is left.
            const float g = d * fade * fade;
            for (int c = 0; c < 2; ++c)
            {
                const float dry = in[c][i];
                out[c][i] = dry + (wet[c][i] - dry) * g;
            }
        }
        chain->completeBypassRamp();
    }
    else if (settled)
    {
        const float g = mixTarget;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
            {
                const float dry = in[c][i];
                out[c][i] = dry + (wet[c][i] - dry) * g;
            }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float g = nextMix();
            for (int c = 0; c < 2; ++c)
            {
                const float dry = in[c][i];
                out[c][i] = dry + (wet[c][i] - dry) * g;
            }
        }
    }
    if (!wasSettled)
        settleMix();
}

// Module -----------------------------------------------------------------------------------------------------------

ParallelEffectChain::ParallelEffectChain(InstrumentContext* instrument, const std::string& name)
    : ZntEffect(instrument, name), effects(instrument, this), voiceModulators(instrument, this),
      globalModulators(instrument, this), allModulators(instrument, this)
{
    setSettings(std::make_unique<ParallelEffectChainSettings>());
    // This rack holds the same modules as the two racks split by level; the mark keeps a tick that
    // honours it from reaching a modulator twice.
    allModulators.skipControlTick = true;
}

template <class T>
void ParallelEffectChain::emptyRack(Tamber::InternalPluginRack<T>& rack, bool destroyModules)
{
    // The pointers are copied out and the list is emptied before anything is destroyed, so the
    // rack never lists a destroyed module.
    std::vector<T*> previous;
    rack.forEach([&previous](T* module) { previous.push_back(module); });
    rack.modifyPlugins([](typename Tamber::InternalPluginRack<T>::List& list) { list.clear(); });
    rack.pluginsChanged();
    if (destroyModules)
        for (T* module : previous)
            module->destroy();
}

ParallelEffectChain::~ParallelEffectChain()
{
    // The chain's voices hold voices of the children: they go first.
    delete exchangeVoiceManager(nullptr);
    emptyRack(effects, true);
    // The two split racks only drop their pointers, and they do so before allModulators destroys
    // the modulators, each exactly once.
    emptyRack(globalModulators, false);
    emptyRack(voiceModulators, false);
    emptyRack(allModulators, true);
}

const ZntPluginInfo& ParallelEffectChain::getPluginInfo()
{
    // The module table must contain this identifier, since the result is dereferenced; the lookup
    // runs on the first call only.
    static const ZntPluginInfo& info = *findModuleInfo("@ParallelChain");
    return info;
}

std::string ParallelEffectChain::getParameterName(int index)
{
    switch (index)
    {
        case Mode: return "Mode";
        case Feedback1: return "Feedback1";
        case Feedback1Mix: return "Feedback1 Mix";
        case Feedback2: return "Feedback2";
        case Feedback2Mix: return "Feedback2 Mix";
        case FxMix: return "FX Mix";
        case SilentOut: return "Silent Out";
        default: return ZntEffect::getParameterName(index);
    }
}

float ParallelEffectChain::getParameterDefaultValue(int index)
{
    // A Feedback2 Mix of 1 makes the second branch take its feedback from the first, and an FX Mix
    // of 0.5 weighs both branches equally.
    switch (index)
    {
        case Mode:
        case Feedback1:
        case Feedback1Mix:
        case Feedback2:
        case SilentOut: return 0.0f;
        case Feedback2Mix: return 1.0f;
        case FxMix: return 0.5f;
        default: return ZntEffect::getParameterDefaultValue(index);
    }
}

bool ParallelEffectChain::isParameterBipolar(int index)
{
    // Relies on the order of the parameter enum: anything placed between Feedback1 and FxMix
    // becomes bipolar too.
    return index >= Feedback1 && index <= FxMix;
}

std::string ParallelEffectChain::getParameterDisplay(int index, float value)
{
    if (index == Mode)
    {
        static const char* const names[] = {"Parallel", "Feedback (//)", "Feedback (==)", "Serial"};
        const int routing = static_cast<int>(value * 3.0f + 0.5f);
        // The names stand in the order of the routing numbers. A value of 1.2 gives 4.1, cut to 4,
        // and so an empty text.
        return routing >= 0 && routing <= 3 ? names[routing] : std::string();
    }
    return ZntEffect::getParameterDisplay(index, value);
}

void ParallelEffectChain::beforeDestroy()
{
    effects.forEach([](ZntEffect* module) { module->beforeDestroy(); });
    voiceModulators.forEach([](ZntModulator* module) { module->beforeDestroy(); });
    globalModulators.forEach([](ZntModulator* module) { module->beforeDestroy(); });
    ZntEffect::beforeDestroy();
}

void ParallelEffectChain::start()
{
    // The scratch is sized before any child or voice starts, as render produces nothing while its
    // capacity is 0. The limit at 0 keeps a negative size from wrapping in the unsigned cast.
    blockBuffers.setBlockSize(static_cast<std::uint32_t>(std::max(getControlBlockSize(), 0)));
    effects.forEach([](ZntEffect* module) { module->start(); });
    voiceModulators.forEach([](ZntModulator* module) { module->start(); });
    globalModulators.forEach([](ZntModulator* module) { module->start(); });
    ZntEffect::start();
    // Without a hub the chain still plays, but it does not hear of removed modules or of
    // modulators that change their level.
    if (ModuleEvents* hub = getModuleEvents())
    {
        subscribe(hub->moduleRemoved, [this](const std::string& uid) { onModuleRemoved(uid); });
        subscribe(hub->modulatorProcessingLevelChanged,
                  [this](ZntModulator* modulator) { onModulatorLevelChanged(modulator); });
    }
}

void ParallelEffectChain::stop()
{
    // The reverse of start: the chain stops before its children, because its voices hold voices of
    // theirs.
    ZntEffect::stop();
    allModulators.forEach([](ZntModulator* module) { module->stop(); });
    effects.forEach([](ZntEffect* module) { module->stop(); });
}

void ParallelEffectChain::suspend()
{
    ZntEffect::suspend();
    allModulators.forEach([](ZntModulator* module) { module->suspend(); });
    effects.forEach([](ZntEffect* module) { module->suspend(); });
}

void ParallelEffectChain::resume()
{
    ZntEffect::resume();
    allModulators.forEach([](ZntModulator* module) { module->resume(); });
    effects.forEach([](ZntEffect* module) { module->resume(); });
}

void ParallelEffectChain::controlBlockTick()
{
    // Modulators tick before the effects and the chain itself ticks last, so whatever a
    // modulator's tick updates is in place for the others within the same tick.
    auto tick = [](auto& rack) {
        if (!rack.skipControlTick)
            rack.forEach([](ZntPlugin* module) { module->controlBlockTick(); });
    };
    tick(voiceModulators);
    tick(globalModulators);
    tick(effects);
    ZntEffect::controlBlockTick();
}

void ParallelEffectChain::stopAllVoices(bool deferred)
{
    ZntEffect::stopAllVoices(deferred);
    allModulators.forEach([deferred](ZntModulator* module) { module->stopAllVoices(deferred); });
    effects.forEach([deferred](ZntEffect* module) { module->stopAllVoices(deferred); });
}

Tamber::IVoiceManager* ParallelEffectChain::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

void ParallelEffectChain::setLayer(LayerContext* owner)
{
    ZntEffect::setLayer(owner);
    allModulators.forEach([owner](ZntModulator* module) { module->setLayer(owner); });
    effects.forEach([owner](ZntEffect* module) { module->setLayer(owner); });
}

void ParallelEffectChain::setInstrument(InstrumentContext* owner)
{
    allModulators.forEach([owner](ZntModulator* module) { module->setInstrument(owner); });
    effects.forEach([owner](ZntEffect* module) { module->setInstrument(owner); });
    ZntEffect::setInstrument(owner);
}

// A global chain forces its modulators to level 1, while level 0 leaves each at its own, so a
// global modulator stays global inside a per-voice chain. Effects simply take the chain's level.
void ParallelEffectChain::setProcessingLevel(std::uint8_t level)
{
    effects.forEach([level](ZntEffect* module) { module->setProcessingLevel(level); });
    allModulators.forEach([level](ZntModulator* module) {
        module->setProcessingLevel(level != 0 ? std::uint8_t{1} : module->getProcessingLevel());
    });
    ZntEffect::setProcessingLevel(level);
}

void ParallelEffectChain::rebuildVoices(bool notify, bool restart)
{
    // No rebuild in this method restarts global voices by itself; that waits until the chain, its
    // children and the reserved room are all ready.
    ZntEffect::rebuildVoices(notify, false);
    effects.forEach([notify](ZntEffect* module) { module->rebuildVoices(notify, false); });
    allModulators.forEach([notify](ZntModulator* module) { module->rebuildVoices(notify, false); });
    // Room for one child voice per module in every voice, busy or idle, so that
    // starting children never allocates; done while none of them plays yet.
    const std::size_t effectCount = effects.size();
    const std::size_t modulatorCount = voiceModulators.size();
    // The cast relies on createVoiceManager making voices of type Voice. Global modulators are
    // left out of the count because they are not started once per chain voice.
    forEachVoice([=](ZntVoice& voice) { static_cast<Voice&>(voice).reserveChildVoices(0, effectCount, modulatorCount); });
    if (restart)
        startGlobalVoice();
}

void ParallelEffectChain::startGlobalVoice()
{
    // Global modulators come first, so their voices exist when the effects and the chain start.
    // Effects at level 0 are skipped, as their voices belong to the chain's voices.
    globalModulators.forEach([](ZntModulator* module) { module->startGlobalVoice(); });
    effects.forEach([](ZntEffect* module) {
        if (module->getProcessingLevel() != 0)
            module->startGlobalVoice();
    });
    ZntEffect::startGlobalVoice();
}

bool ParallelEffectChain::clearOnTransportStart()
{
    bool any = false;
    // The call stands left of the ||, so every effect is asked; the other way round, the first
    // true would keep the later effects from clearing.
    effects.forEach([&any](ZntEffect* module) { any = module->clearOnTransportStart() || any; });
    return any;
}

bool ParallelEffectChain::clearOnTransportStop()
{
    bool any = false;
    // The same operand order as in clearOnTransportStart, for the same reason.
    effects.forEach([&any](ZntEffect* module) { any = module->clearOnTransportStop() || any; });
    return any;
}

void ParallelEffectChain::setSealed(bool state)
{
    ZntEffect::setSealed(state);
    effects.forEach([state](ZntEffect* module) { module->setSealed(state); });
    voiceModulators.forEach([state](ZntModulator* module) { module->setSealed(state); });
    globalModulators.forEach([state](ZntModulator* module) { module->setSealed(state); });
}

void ParallelEffectChain::cachePresetParameters(int pass)
{
    // The chain takes on the needs of its effects: one that receives MIDI or follows the transport
    // makes the chain do so as well, and processMidiMessage then passes messages on to the
    // children that want them.
    effects.forEach([this](ZntEffect* module) {
        const ZntPluginInfo& info = module->getPluginInfo();
        receivesLayerMidi = receivesLayerMidi || info.hasFlag(ZntPluginInfo::ReceivesMidi);
        followsTransport = followsTransport || info.hasFlag(ZntPluginInfo::WantsTransport);
    });
    effects.forEach([pass](ZntEffect* module) { module->cachePresetParameters(pass); });
    voiceModulators.forEach([pass](ZntModulator* module) { module->cachePresetParameters(pass); });
    globalModulators.forEach([pass](ZntModulator* module) { module->cachePresetParameters(pass); });
    ZntEffect::cachePresetParameters(pass);
}

void ParallelEffectChain::processMidiMessage(const std::uint8_t* message)
{
    allModulators.forEach([message](ZntModulator* module) {
        if (module->receivesMidi())
            module->processMidiMessage(message);
    });
    effects.forEach([message](ZntEffect* module) {
        if (module->receivesMidi())
            module->processMidiMessage(message);
    });
    ZntEffect::processMidiMessage(message);
}

// Children ---------------------------------------------------------------------------------------------------------

void ParallelEffectChain::adopt(ZntPlugin* child)
{
    child->setProcessingLevel(processingLevel);
    child->setParentModule(this);
    child->setLayer(layer);
    child->setInstrument(instrument);
}

// Voices nest from the outermost module inwards, so a change of children has to rebuild from the
// top; this walk finds that module, which is the chain itself when it has no parent.
ZntPlugin* ParallelEffectChain::topMostAncestor()
{
    ZntPlugin* top = this;
    while (top->getParentModule() != nullptr)
        top = top->getParentModule();
    return top;
}

ZntPlugin* ParallelEffectChain::addEffect(const std::string& id, const std::string& name)
{
    ZntEffect* effect = effects.addPlugin(id, name);
    if (effect == nullptr)
        return nullptr;
    adopt(effect);
    // Playing voices were started without the new effect, so they are stopped before the rebuild.
    stopAllVoices(false);
    topMostAncestor()->rebuildVoices(true, true);
    return effect;
}

ZntPlugin* ParallelEffectChain::addModulator(const std::string& id, const std::string& name)
{
    ZntModulator* modulator = allModulators.addPlugin(id, name);
    if (modulator == nullptr)
        return nullptr;
    // allModulators already owns the new module; this adds the second pointer in the rack that
    // fits its level.
    if (modulator->getProcessingLevel() != 0)
        globalModulators.addPlugin(modulator, true);
    else
        voiceModulators.addPlugin(modulator, true);
    // adopt overwrites the level with the chain's, so the modulator's own level is kept aside
    // first.
    const std::uint8_t level = modulator->getProcessingLevel();
    adopt(modulator);
    // A modulator keeps the level it was made with unless the chain runs globally.
    modulator->setProcessingLevel(processingLevel != 0 ? std::uint8_t{1} : level);
    stopAllVoices(false);
    topMostAncestor()->rebuildVoices(true, true);
    return modulator;
}

ZntPlugin* ParallelEffectChain::duplicateChildModule(ZntPlugin* child)
{
    if (child == nullptr)
        return nullptr;
    picojson::value state{picojson::object{}};
    child->getState(state);
    const std::string key = child->getPluginInfo().id;
    ZntPlugin* copy = nullptr;
    // The copy is made through the regular add calls, so it is adopted and the voices are rebuilt.
    // A child of neither kind gives null.
    if (dynamic_cast<ZntModulator*>(child) != nullptr)
        copy = addModulator(key, "");
    else if (dynamic_cast<ZntEffect*>(child) != nullptr)
        copy = addEffect(key, "");
    if (copy == nullptr)
        return nullptr;
    // The identifiers in the state are adapted before it is loaded. Modules are detached by UID,
    // so a copy sharing its source's could not be told apart from it.
    copy->updateUids(state);
    copy->setState(state);
    return copy;
}

// Effects are searched before modulators and the first match wins. forEach cannot be left early,
// hence the test of found inside each loop.
ZntPlugin* ParallelEffectChain::getModuleByName(const std::string& name)
{
    ZntPlugin* found = nullptr;
    effects.forEach([&](ZntEffect* module) {
        if (found == nullptr && module->getInstanceName() == name)
            found = module;
    });
    if (found == nullptr)
        allModulators.forEach([&](ZntModulator* module) {
            if (found == nullptr && module->getInstanceName() == name)
                found = module;
        });
    return found;
}

void ParallelEffectChain::requestChildrenRemoval()
{
    ModuleEvents* hub = getModuleEvents();
    if (hub == nullptr)
        return;
    // The identifiers are collected first, because firing a request can lead to onModuleRemoved,
    // which takes modules out of the very racks being walked.
    std::vector<std::string> uids;
    effects.forEach([&uids](ZntEffect* module) { uids.push_back(module->getUID()); });
    allModulators.forEach([&uids](ZntModulator* module) { uids.push_back(module->getUID()); });
    for (const std::string& uid : uids)
        hub->removeModuleRequested.fire(uid);
}

void ParallelEffectChain::onModuleRemoved(const std::string& uid)
{
    // When the chain itself is removed, its children are asked to leave by the same event route.
    if (uid == getUID())
    {
        requestChildrenRemoval();
        return;
    }
    ZntPlugin* detached = effects.detachPlugin(uid);
    if (detached == nullptr)
    {
        detached = allModulators.detachPlugin(uid);
        // The split rack holds a second pointer to the modulator and has to drop it too. Its level
        // does not matter here, as both racks are tried.
        if (detached != nullptr)
        {
            globalModulators.detachPlugin(uid);
            voiceModulators.detachPlugin(uid);
        }
    }
    // Nothing detached means that the module was not a child of this chain, and its voices need no
    // rebuild.
    if (detached == nullptr)
        return;
    detached->stopAllVoices(false);
    topMostAncestor()->rebuildVoices(true, true);
}

void ParallelEffectChain::onModulatorLevelChanged(ZntModulator* modulator)
{
    if (modulator == nullptr)
        return;
    const bool global = modulator->getProcessingLevel() != 0;
    ModulatorsStack& giving = global ? voiceModulators : globalModulators;
    ModulatorsStack& receiving = global ? globalModulators : voiceModulators;
    // Null when the modulator belongs to another chain or already sits in the right rack, so such
    // events change nothing. allModulators is left alone because the owner stays the same.
    ZntModulator* moved = giving.detachPlugin(modulator->getUID());
    if (moved == nullptr)
        return;
    moved->closeEditorView();
    receiving.addPlugin(moved, true);
}

// Both lists are replaced and not added to, so no pointer to a modulator from before a load stays
// behind.
void ParallelEffectChain::fileModulators()
{
    std::vector<ZntModulator*> perVoice;
    std::vector<ZntModulator*> global;
    allModulators.forEach([&](ZntModulator* module) {
        adopt(module);
        (module->getProcessingLevel() != 0 ? global : perVoice).push_back(module);
    });
    // Both lists only alias modules that allModulators owns: nothing is destroyed here.
    voiceModulators.modifyPlugins([&perVoice](ModulatorsStack::List& list) { list.assign(perVoice.begin(), perVoice.end()); });
    voiceModulators.pluginsChanged();
    globalModulators.modifyPlugins([&global](ModulatorsStack::List& list) { list.assign(global.begin(), global.end()); });
    globalModulators.pluginsChanged();
}

// State ----------------------------------------------------------------------------------------------------------------

void ParallelEffectChain::writeState(picojson::value& out, bool omitSelf)
{
    ZntEffect::writeState(out, omitSelf);
    if (!out.is<picojson::object>())
        return;
    auto& object = out.get<picojson::object>();
    picojson::value fxs;
    effects.getState(fxs);
    object["fxs"] = std::move(fxs);
    picojson::value mods;
    // Modulators are saved as one list without their split; fileModulators makes it again after a
    // load.
    allModulators.getState(mods);
    object["mods"] = std::move(mods);
}

bool ParallelEffectChain::readState(picojson::value& in, bool fullState)
{
    const LoadingStateScope loading(*this);

    if (fullState)
        return loadChildren(in, true);

    // A preset is changed on a copy, so the caller's state stays as it was. The chain's own UID
    // goes into the new identifiers, which keeps the same preset loaded in two chains apart.
    picojson::value copy = in;
    updateUids(copy, getUID() + "_");
    // Both values are read before loadChildren, since the load can overwrite the parameter and the
    // settings.
    const float dryWet = getParameter(DryWet);
    const bool preserve = chainSettings().preserveDryWetStatus;
    const bool ok = loadChildren(copy, false);
    if (preserve)
    {
        setParameter(DryWet, dryWet);
        // The loaded settings may have switched the option off, so it is set again and also holds
        // for the next preset.
        chainSettings().preserveDryWetStatus = true;
    }
    // The loaded children have not been started yet, so the whole tree is stopped and started
    // again before the two caching passes run over it.
    ZntPlugin* top = topMostAncestor();
    top->stop();
    top->start();
    top->cachePresetParameters(0);
    top->cachePresetParameters(1);
    return ok;
}

bool ParallelEffectChain::loadChildren(picojson::value& state, bool asModuleState)
{
    const LoadingStateScope loading(*this);

    // The old children are asked to leave before the racks load new ones, while their identifiers
    // can still be read from the racks.
    requestChildrenRemoval();

    // A missing member becomes a null value, so the rack's setState runs in either case.
    picojson::value fxs = member(state, "fxs") != nullptr ? *member(state, "fxs") : picojson::value();
    const bool fxOk = effects.setState(fxs);
    // Modules made by the rack know nothing of the chain; adopt gives them their level, parent,
    // layer and instrument.
    effects.forEach([this](ZntEffect* module) { adopt(module); });

    picojson::value mods = member(state, "mods") != nullptr ? *member(state, "mods") : picojson::value();
    const bool modsOk = allModulators.setState(mods);
    fileModulators();

    const bool baseOk = ZntEffect::readState(state, asModuleState);
    if (!asModuleState)
    {
        // A loaded preset switches the bypass at once, without a fade.
        finishBypassRamp();
        // A ramp target of 0 is the bypassed end, where mixInto leaves only the dry signal, so the
        // flag is taken straight from the target.
        bypassed.store(getBypassRampTarget() == 0.0f, std::memory_order_relaxed);
        propagateBypass();
    }
    // The three results are combined only after all the steps ran, so a failure among the effects
    // does not keep the modulators or the chain's own state from loading.
    return fxOk && modsOk && baseOk;
}

} // namespace Znt
