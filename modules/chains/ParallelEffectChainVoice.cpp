/*
 * Rendering uses four scratch channels of the chain: 0 and 1 hold one branch at a time, 2 and 3
 * collect the wet signal. The render method cuts a call into pieces that fit the scratch and gives
 * each to renderChunk, which runs the routing chosen earlier by setParameter and passes the wet
 * result to mixInto. Active children never write to the caller's output, so input and output may
 * be the same buffers. Pieces without an active child take a short path that copies or clears and
 * ends a running bypass fade at once.
 */
#include "modules/chains/ParallelEffectChain.h"

#include "engine/modules/context/LayerContext.h"

#include <algorithm>

// The chain's voice: it routes each block through the chain's children (parallel,
// serial or two branches with cross feedback) and mixes the result with the dry
// input.

namespace Znt {

namespace {

void clear(float* channel, int frames)
{
    std::fill_n(channel, frames, 0.0f);
}

float clampUnit(float value) noexcept
{
    return value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
}

bool ignoresOutput(ZntPlugin* module)
{
    return module->getPluginInfo().hasFlag(ZntPluginInfo::OutputIgnoredInChain);
}

} // namespace

ParallelEffectChain::Voice::Voice(ParallelEffectChain* owner) : MacroVoice(owner), chain(owner) {}

LayerContext* ParallelEffectChain::Voice::getLayer()
{
    // The qualified name makes this a non-virtual call, so an override of getLayer in the chain or
    // a class derived from it is not used here.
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

void ParallelEffectChain::Voice::connectChildModulations()
{
    MacroVoice::connectChildModulations();
    // getModulatorRack returns only the per-voice rack, so the global modulators have to be linked
    // in this extra pass.
    chain->globalModulators.forEach([this](ZntModulator* module) { connectModulatorVoiceOf(module); });
}

void ParallelEffectChain::Voice::setParameter(int index, float value, float previous)
{
    // Goes first for every index: "Dry/Wet" has no branch below and is left to the base class.
    MacroVoice::setParameter(index, value, previous);
    // Adding 0.5 before the cast rounds to the nearest routing: 0.4 gives 1.7 and so 1, 0.6 gives
    // 2.3 and so 2. The value is expected within 0..1.
    if (index == Mode)
        routing = static_cast<std::int32_t>(value * 3.0f + 0.5f);
    else if (index == SilentOut)
        silent = value > 0.5f;
}

void ParallelEffectChain::Voice::reset()
{
    // These are the outputs of the previous frame; kept over a reset, they would sound in the
    // first frame of the next feedback block.
    feedbackState.fill(0.0f);
    // Every child as fresh: a voice's reset may leave what its clearState clears.
    forEachChild([](ZntPlugin::ZntVoice& child) { child.clearState(); });
    // Current value and target are set together, so the next block starts at the parameter's value
    // instead of gliding there from an old one.
    mix = mixTarget = getWorkingValue(DryWet);
    settled = true;
    chain->finishBypassRamp();
    // settingsChanged ends up here, which is how a new "dryWetDezipperTime" takes effect.
    mixCoefficient = dezipperCoefficient(chain->getDryWetDezipperTime(), chain->getSampleRate());
    mix = mixTarget = getWorkingValue(DryWet);
    settled = true;
}

bool ParallelEffectChain::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    // The scratch holds one control block; longer calls are taken in pieces.
    const int capacity = static_cast<int>(chain->blockBuffers.getBlockSize());
    // Without this exit the loop below would never end, as done would grow by 0. The outputs are
    // left as they are.
    if (capacity == 0)
        return true;
    for (int done = 0; done < frames; done += capacity)
    {
        const int count = std::min(capacity, frames - done);
        float* in[2] = {inputs[0] + offset + done, inputs[1] + offset + done};
        float* out[2] = {outputs[0] + offset + done, outputs[1] + offset + done};

        int active = 0;
        for (ZntPlugin::ZntVoice* child : effectVoices)
        {
            ZntPlugin* module = child->getModule();
            // A bypassed child never runs through the routings, but one that wants to keep working
            // while bypassed is shown the input here. It gets no output buffer.
            if (!module->isBypassed())
                ++active;
            else if (module->rendersWhenBypassed())
                child->renderBypassed(in, 0, count);
        }

        if (active == 0)
        {
            // With no active child "Silent Out" clears the output without asking for
            // "silentMutesOutput", unlike in renderChunk. The copy is skipped for in-place calls,
            // where the input is already in the output.
            for (int c = 0; c < 2; ++c)
            {
                if (silent)
                    clear(out[c], count);
                else if (out[c] != in[c])
                    std::copy_n(in[c], count, out[c]);
            }
            // mixInto, which advances the fade, is not reached on this path. A running fade would
            // stall and the chain would never become bypassed, so it is ended here; input and
            // output are equal anyway.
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
    Tamber::IBlockSizeBuffers& buffers = chain->blockBuffers;
    float* wet[2] = {buffers.getChannel(2), buffers.getChannel(3)};
    // Needed in two cases: renderParallel adds to these channels, and renderFeedback returns
    // without touching them when there are not exactly two children.
    clear(wet[0], count);
    clear(wet[1], count);
    buffers.setZeroLength(2, 0);
    buffers.setZeroLength(3, 0);

    // Starts at the input; renderSerial redirects these pointers to the wet scratch once a child's
    // output counts.
    float* current[2] = {in[0], in[1]};
    bool moved = false;
    switch (routing)
    {
    case Serial: moved = renderSerial(current[0], current[1], count); break;
    case Parallel:
        // The size includes bypassed children. A single branch needs no summing, so it takes the
        // serial path and renders straight into the wet channels.
        moved = effectVoices.size() < 2 ? renderSerial(current[0], current[1], count) : renderParallel(in, count);
        break;
    case FeedbackParallel:
    case FeedbackSerial:
        renderFeedback(in, count);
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
    // If no child's output counted, the input serves as wet signal too. The wet-dry difference is
    // then 0 and the input passes at any "Dry/Wet".
    float* const* source = moved ? wet : current;
    mixInto(in, source, out, count);
}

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
        float* from[2] = {left, right};
        // The first child reads the chain's input. Once the pointers have moved, source and target
        // are the same wet channels, so children must cope with rendering in place.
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
        // All children share the two branch channels, so what the previous child left is removed
        // before the next one renders.
        clear(branch[0], count);
        clear(branch[1], count);
        child->render(from, branch, 0, count);
        // The output sits only in the branch scratch, so skipping the sum is enough to drop it.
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

void ParallelEffectChain::Voice::renderFeedback(float* const* in, int count)
{
    // Exactly two branches, bypassed ones counted; any other number leaves the wet sum silent.
    if (effectVoices.size() != 2)
        return;
    float* wet[2] = {chain->blockBuffers.getChannel(2), chain->blockBuffers.getChannel(3)};
    ZntPlugin::ZntVoice* first = effectVoices[0];
    ZntPlugin::ZntVoice* second = effectVoices[1];
    // Maps 0..1 to −1..1: 0.5 means no feedback, while 0 means full inverted feedback.
    const float f1 = 2.0f * getWorkingValue(Feedback1) - 1.0f;
    const float m1 = getWorkingValue(Feedback1Mix);
    const float f2 = 2.0f * getWorkingValue(Feedback2) - 1.0f;
    const float m2 = getWorkingValue(Feedback2Mix);
    const float x = getWorkingValue(FxMix);
    const bool inSeries = routing == FeedbackSerial;

    // Each frame needs the outputs of the frame before, so the children are rendered one frame per
    // call. This costs far more calls than the other routings.
    for (int i = 0; i < count; ++i)
    {
        float x1[2], o1[2] = {0.0f, 0.0f}, x2[2], o2[2] = {0.0f, 0.0f};
        for (int c = 0; c < 2; ++c)
        {
            // The first two entries hold branch 1, left and right, the last two branch 2.
            const float y1 = feedbackState[static_cast<std::size_t>(c)];
            const float y2 = feedbackState[static_cast<std::size_t>(2 + c)];
            x1[c] = in[c][i] + f1 * ((1.0f - m1) * y1 + m1 * y2);
        }
        // A bypassed branch keeps the zeros it was set to. It does not pass its input on, so in
        // series the second branch then gets feedback only.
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
            // Still the previous frame's outputs, as the state is written after both branches.
            // With f2 = 1 and m2 = 0.25, y1 = 0.4 and y2 = 0.8 add 0.1 + 0.6 = 0.7.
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
            wet[c][i] = (1.0f - x) * o1[c] + x * o2[c];
            // Only the stored copy is limited to −1..1, which bounds what returns to the inputs;
            // the wet signal keeps its full level.
            feedbackState[static_cast<std::size_t>(c)] = clampUnit(o1[c]);
            feedbackState[static_cast<std::size_t>(2 + c)] = clampUnit(o2[c]);
        }
    }
}

void ParallelEffectChain::Voice::mixInto(float* const* in, float* const* wet, float* const* out, int count)
{
    const bool wasSettled = settled;
    if (chain->isBypassRampRunning())
    {
        for (int i = 0; i < count; ++i)
        {
            // Fade and mix advance once per frame, outside the channel loop, so both channels get
            // the same gain.
            const float fade = chain->advanceBypassRamp();
            const float d = settled ? mixTarget : nextMix();
            // The fade counts squared: halfway, at 0.5, a quarter of the wet share is left.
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
    // Tested against the state from before the loops, so a piece that began with a glide gets
    // settleMix once, after its last frame.
    if (!wasSettled)
        settleMix();
}

} // namespace Znt
