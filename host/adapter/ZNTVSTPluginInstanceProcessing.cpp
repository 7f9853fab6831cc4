#include "host/adapter/VstSpeakerArrangement.h"
#include "host/adapter/ZNTVSTPluginInstance.h"
#include "platform/Alert.h"
#include "platform/AudioThread.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace juce {

namespace {

/** Events the list towards the engine holds without allocating in a block. */
constexpr int reservedMidiEvents = 256;

/** How often the message thread looks whether a block was silenced, in ms. */
constexpr int silencedBlockWatchMs = 200;

/** +100 dBFS: beyond it a sample is no sound but an overflow (the engine's own bound, and the renderer's). */
constexpr double largestMagnitude = 1.0e5;

template <typename Sample>
bool holdsOnlySoundSamples(const Sample* samples, int count) noexcept
{
    // The comparison fails for a NaN, as for an infinity or a sample beyond the bound.
    return std::all_of(samples, samples + count,
                       [](Sample x) { return std::abs(static_cast<double>(x)) <= largestMagnitude; });
}

// The engine processes in place: its inputs and outputs are the same channels.
template <typename Sample>
void pointChannelsAtBlock(std::vector<Sample*>& channels, std::vector<Sample*>& inputs, std::vector<Sample*>& outputs,
                          int numChannels)
{
    const auto count = static_cast<size_t>(numChannels);
    if (inputs.size() < count)
        inputs.resize(count);
    if (outputs.size() < count)
        outputs.resize(count);
    std::copy_n(channels.begin(), count, inputs.begin());
    std::copy_n(channels.begin(), count, outputs.begin());
}

} // namespace

// Life cycle -------------------------------------------------------------------------------

void ZNTVSTPluginInstance::prepareToPlay(double sampleRate, int blockSize)
{
    releaseDisplayUpdates();
    if (getBusCount(true) <= 1 && getBusCount(false) <= 1)
    {
        const auto layoutOfBus = [this](bool isInput) {
            return getBusCount(isInput) > 0 ? getChannelLayoutOfBus(isInput, 0) : AudioChannelSet::disabled();
        };
        VstSpeakerArrangementHolder inputs(layoutOfBus(true));
        VstSpeakerArrangementHolder outputs(layoutOfBus(false));
        dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(inputs.get()), outputs.get(), 0.0f);
    }

    hostTime.reset(sampleRate);
    setRateAndBufferSizeDetails(sampleRate, blockSize);
    setUpEffect(sampleRate, blockSize);
    if (!initialised || vstEffect == nullptr)
        return;

    // A new prepare starts from silence, as after a release: a host may prepare again
    // without releasing first, and the engine clears its sound when it is switched off.
    if (isPowerOn)
    {
        dispatch(effStopProcess, 0, 0, nullptr, 0.0f);
        dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
        isPowerOn = false;
    }

    if (!wantsMidiMessages)
        wantsMidiMessages = dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0.0f) > 0 ||
                            (vstEffect->flags & effFlagsIsSynth) != 0;
    if (wantsMidiMessages)
        midiEventsToSend.ensureSize(reservedMidiEvents);
    else
        midiEventsToSend.freeEvents();
    // No block runs now: this thread reads the queue in the audio thread's place.
    incomingMidi.discardAll();

    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, jmax(16, blockSize), nullptr, 0.0f);
    if (canProcessDoubles())
        dispatch(effSetProcessPrecision, 0, isUsingDoublePrecision() ? kVstProcessPrecision64 : kVstProcessPrecision32,
                 nullptr, 0.0f);

    const int numChannels = jmax(1, static_cast<int>(vstEffect->numInputs), static_cast<int>(vstEffect->numOutputs));
    const int numSamples = jmax(1, blockSize);
    floatBuffers.scratch.setSize(numChannels, numSamples);
    floatBuffers.channels.assign(static_cast<size_t>(numChannels), nullptr);
    doubleBuffers.scratch.setSize(numChannels, numSamples);
    doubleBuffers.channels.assign(static_cast<size_t>(numChannels), nullptr);
    outOfPlaceBuffer.setSize(jmax(1, static_cast<int>(vstEffect->numOutputs)), numSamples);

    if (!isPowerOn)
    {
        dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
        isPowerOn = true;
    }

    // An effect without an editor sees its first parameter moved across and back, so it
    // publishes its parameter state once before the first block.
    if ((vstEffect->flags & effFlagsHasEditor) == 0 && !getParameters().isEmpty())
    {
        AudioProcessorParameter* first = getParameters().getFirst();
        const float value = first->getValue();
        first->setValue(value < 0.5f ? 1.0f : 0.0f);
        first->setValue(value);
    }

    dispatch(effStartProcess, 0, 0, nullptr, 0.0f);
    setLatencySamples(vstEffect->initialDelay);
    if (!silencedBlocksTold.load())
        silencedBlockWatch.startTimer(silencedBlockWatchMs);
}

void ZNTVSTPluginInstance::releaseResources()
{
    // Said before the host moves on: an offline host may release the moment its last block is done.
    tellOfSilencedBlocks();
    silencedBlockWatch.stopTimer();
    if (initialised)
    {
        dispatch(effStopProcess, 0, 0, nullptr, 0.0f);
        dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
        isPowerOn = false;
    }

    floatBuffers.channels = {};
    floatBuffers.scratch.setSize(0, 0);
    doubleBuffers.channels = {};
    doubleBuffers.scratch.setSize(0, 0);
    outOfPlaceBuffer.setSize(1, 1);
    incomingMidi.discardAll();
    midiEventsToSend.freeEvents();
}

void ZNTVSTPluginInstance::reset()
{
    if (isPowerOn)
    {
        dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
        dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
    }
}

// Blocks -----------------------------------------------------------------------------------

void ZNTVSTPluginInstance::processBlock(AudioBuffer<float>& buffer, MidiBuffer& midiMessages) noexcept
{
    processEffectBlock(buffer, midiMessages, floatBuffers, false);
}

void ZNTVSTPluginInstance::processBlock(AudioBuffer<double>& buffer, MidiBuffer& midiMessages) noexcept
{
    processEffectBlock(buffer, midiMessages, doubleBuffers, false);
}

void ZNTVSTPluginInstance::processBlockBypassed(AudioBuffer<float>& buffer, MidiBuffer& midiMessages) noexcept
{
    processEffectBlock(buffer, midiMessages, floatBuffers, true);
}

void ZNTVSTPluginInstance::processBlockBypassed(AudioBuffer<double>& buffer, MidiBuffer& midiMessages) noexcept
{
    processEffectBlock(buffer, midiMessages, doubleBuffers, true);
}

template <typename Sample>
void ZNTVSTPluginInstance::processEffectBlock(AudioBuffer<Sample>& buffer, MidiBuffer& midiMessages,
                                              ProcessBuffers<Sample>& buffers, bool isBypassed) noexcept
{
    // What must never run here (a modal alert) can tell.
    const Platform::AudioThread::Scope audioThread;
    const int numSamples = buffer.getNumSamples();
    jassert(numSamples >= 0);

    if (supportsBypass)
    {
        setBypassFromHost(isBypassed);
    }
    else if (isBypassed)
    {
        // The engine cannot bypass itself: the input passes and its MIDI waits for a normal block.
        AudioProcessor::processBlockBypassed(buffer, midiMessages);
        return;
    }

    if (!initialised || vstEffect == nullptr)
    {
        if (!buffer.hasBeenCleared())
            for (int channel = jmin(buffer.getNumChannels(), getTotalNumOutputChannels()); --channel >= 0;)
                buffer.clear(channel, 0, numSamples);
        handOverEffectMidi(midiMessages);
        return;
    }

    {
        auto* playHead = getPlayHead();
        const auto position = playHead != nullptr ? playHead->getPosition() : std::nullopt;
        hostTime.update(position ? &*position : nullptr);
    }

    if (wantsMidiMessages)
        sendMidiToEffect(midiMessages, numSamples);

    const int numChannels = jmax(static_cast<int>(vstEffect->numInputs), static_cast<int>(vstEffect->numOutputs));
    const int hostChannels = buffer.getNumChannels();
    if (hostChannels < numChannels)
    {
        // Channels the host does not give are silent scratch channels; their output is dropped.
        if (buffers.scratch.getNumChannels() < numChannels || buffers.scratch.getNumSamples() < numSamples)
            buffers.scratch.setSize(numChannels, jmax(numSamples, buffers.scratch.getNumSamples()), false, false, true);
        buffers.scratch.clear();
    }
    if (static_cast<int>(buffers.channels.size()) < numChannels)
        buffers.channels.resize(static_cast<size_t>(numChannels));
    for (int channel = 0; channel < numChannels; ++channel)
        buffers.channels[static_cast<size_t>(channel)] =
            channel < hostChannels ? buffer.getWritePointer(channel) : buffers.scratch.getWritePointer(channel);

    callEffectProcess(buffers, numChannels, numSamples);
    silenceNonFiniteBlock(buffer, jmin(hostChannels, numChannels), numSamples);
    handOverEffectMidi(midiMessages);
}

template <typename Sample>
void ZNTVSTPluginInstance::silenceNonFiniteBlock(AudioBuffer<Sample>& buffer, int numChannels, int numSamples) noexcept
{
    // A NaN, an infinity or a sample beyond +100 dBFS in a host's mix is heard on every track
    // after it, and stays in its filters: whatever the engine did, none leaves the plug-in.
    for (int channel = 0; channel < numChannels; ++channel)
        if (!holdsOnlySoundSamples(buffer.getReadPointer(channel), numSamples))
        {
            for (int silenced = 0; silenced < numChannels; ++silenced)
                buffer.clear(silenced, 0, numSamples);
            blockSilenced.store(true, std::memory_order_relaxed);
            return;
        }
}

void ZNTVSTPluginInstance::tellOfSilencedBlocks()
{
    if (silencedBlocksTold.load())
    {
        silencedBlockWatch.stopTimer();
        return;
    }
    if (!blockSilenced.load(std::memory_order_relaxed))
        return;
    silencedBlocksTold = true;
    silencedBlockWatch.stopTimer();
    Tamber::alert(getName().toStdString(),
                  "The engine gave a block of audio holding a sample that is not a finite number (NaN or "
                  "infinite) or lies beyond +100 dBFS: the plug-in passes every such block to the host as silence.",
                  1);
}

void ZNTVSTPluginInstance::callEffectProcess(ProcessBuffers<float>& buffers, int numChannels, int numSamples) noexcept
{
    pointChannelsAtBlock(buffers.channels, buffers.inputs, buffers.outputs, numChannels);
    if ((vstEffect->flags & effFlagsCanReplacing) != 0)
    {
        jassert(vstEffect->processReplacing != nullptr);
        vstEffect->processReplacing(vstEffect, buffers.inputs.data(), buffers.outputs.data(), numSamples);
        return;
    }

    // An effect that only accumulates writes into its own cleared outputs, copied back after.
    const int numOutputs = jmax(1, static_cast<int>(vstEffect->numOutputs));
    if (outOfPlaceBuffer.getNumChannels() != numOutputs || outOfPlaceBuffer.getNumSamples() != numSamples)
        outOfPlaceBuffer.setSize(numOutputs, numSamples);
    outOfPlaceBuffer.clear();
    if (vstEffect->process != nullptr)
        vstEffect->process(vstEffect, buffers.inputs.data(),
                           const_cast<float**>(outOfPlaceBuffer.getArrayOfWritePointers()), numSamples);
    for (int channel = 0; channel < jmin(numChannels, static_cast<int>(vstEffect->numOutputs)); ++channel)
        FloatVectorOperations::copy(buffers.channels[static_cast<size_t>(channel)],
                                    outOfPlaceBuffer.getReadPointer(channel), numSamples);
}

void ZNTVSTPluginInstance::callEffectProcess(ProcessBuffers<double>& buffers, int numChannels, int numSamples) noexcept
{
    pointChannelsAtBlock(buffers.channels, buffers.inputs, buffers.outputs, numChannels);
    // Double precision is offered only to an effect that processes doubles in place.
    jassert(vstEffect->processDoubleReplacing != nullptr);
    vstEffect->processDoubleReplacing(vstEffect, buffers.inputs.data(), buffers.outputs.data(), numSamples);
}

// MIDI and bypass ---------------------------------------------------------------------------

void ZNTVSTPluginInstance::sendMidiToEffect(const MidiBuffer& midiMessages, int numSamples) noexcept
{
    midiEventsToSend.clear();
    midiEventsToSend.ensureSize(1);
    // An event on or past the block's end still belongs to this block: its last frame.
    const int lastFrame = jmax(0, numSamples - 1);
    for (const auto metadata : midiMessages)
        midiEventsToSend.addEvent(metadata.data, metadata.numBytes, jlimit(0, lastFrame, metadata.samplePosition));

    try
    {
        vstEffect->dispatcher(vstEffect, effProcessEvents, 0, 0, midiEventsToSend.getEvents(), 0.0f);
    }
    catch (...)
    {
    }
}

void ZNTVSTPluginInstance::handOverEffectMidi(MidiBuffer& midiMessages) noexcept
{
    // What the engine sent since the last block replaces the host's MIDI.
    midiMessages.clear();
    incomingMidi.popAllInto(midiMessages);
}

void ZNTVSTPluginInstance::setBypassFromHost(bool isBypassed) noexcept
{
    if (isBypassed)
    {
        if (bypassParam->getValue() == 0.0f)
            bypassParam->setValue(1.0f);
    }
    else if (lastProcessBlockCallWasBypass && bypassParam->getValue() != 0.0f)
    {
        bypassParam->setValue(0.0f);
    }
    lastProcessBlockCallWasBypass = isBypassed;
}

void ZNTVSTPluginInstance::sendBypassToEffect(bool on) noexcept
{
    // Straight to the dispatcher: the audio thread switches bypass and must not wait for the
    // instance lock that editor and state work hold.
    AEffect* effect = vstEffect;
    if (effect == nullptr)
        return;
    try
    {
        effect->dispatcher(effect, effSetBypass, 0, on ? 1 : 0, nullptr, 0.0f);
    }
    catch (...)
    {
    }
}

} // namespace juce
