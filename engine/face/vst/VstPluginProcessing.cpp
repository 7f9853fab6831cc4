// One audio block of the VST face: silence rules, metering, oversampling, level
// scaling, host tempo and transport, and the MIDI the engine reads and sends.

#include "engine/face/vst/VstPlugin.h"

#include "platform/FloatingPointModeGuard.h"

#include <algorithm>
#include <cmath>

namespace Tamber {

namespace {

// A sample the engine can play: a NaN or an infinity from upstream would stay in every
// line and filter it reaches, and the block after it would be silenced too.
bool isPlayable(float sample) noexcept
{
    return std::isfinite(sample);
}

bool holdsOnlyPlayable(const float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!isPlayable(samples[i]))
            return false;
    return true;
}

// In the engine's own buffer: what is no number goes in as silence.
void replaceUnplayable(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!isPlayable(samples[i]))
            samples[i] = 0.0f;
}

bool holdsOnlyWithinBounds(const float* samples, int count, float bound) noexcept
{
    // The comparison fails for a NaN, as it does for a sample beyond the bound.
    for (int i = 0; i < count; ++i)
        if (!(std::abs(samples[i]) <= bound))
            return false;
    return true;
}

void multiply(float* samples, int count, float gain) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] *= gain;
}

// True when some input channel is also an output channel: the engine's zeroed
// outputs would then wipe the input it is about to read.
bool sharesChannels(float** inputs, int numInputs, float** outputs, int numOutputs) noexcept
{
    if (outputs == nullptr)
        return false;
    if (inputs == outputs)
        return true;
    for (int i = 0; i < numInputs; ++i)
        for (int o = 0; o < numOutputs; ++o)
            if (inputs[i] != nullptr && inputs[i] == outputs[o])
                return true;
    return false;
}

} // namespace

int32_t VstPlugin::processEvents(VstEvents* list)
{
    if (list != nullptr && list->numEvents > 0)
        midiReceived.store(true, std::memory_order_release);
    // The host's array is borrowed: it stays valid only until the next block ends.
    if (midiAggregator.getNumSources() > 0)
        midiAggregator.getSource(0).assign(list);
    return 0;
}

void VstPlugin::dropHostEvents() noexcept
{
    if (midiAggregator.getNumSources() > 0)
        midiAggregator.getSource(0).clear();
}

void VstPlugin::writeSilence(float** outputs, int numOutputs, int frames) noexcept
{
    if (outputs == nullptr)
        return;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill_n(outputs[c], frames, 0.0f);
}

void VstPlugin::processInputVuMeter(float** channels, int frames)
{
    inputVuMeter.process(channels, 0, frames);
}

void VstPlugin::processOutputVuMeter(float** channels, int frames)
{
    outputVuMeter.process(channels, 0, frames);
}

void VstPlugin::processReplacing(float** inputs, float** outputs, int32_t frames) noexcept
{
    // Calls queued for the audio thread run even after close, so nobody waits on them forever.
    audioQueue.drain();

    const int numIn = cEffect.numInputs;
    const int numOut = cEffect.numOutputs;
    if (frames <= 0)
    {
        dropHostEvents();
        return;
    }
    // Silent below 44.1 kHz, and at a rate the engine refused (its modules did not grow for it).
    if (minimal || isClosed() || sampleRateTooLow.load(std::memory_order_acquire) ||
        sampleRateRefused.load(std::memory_order_acquire))
    {
        writeSilence(outputs, numOut, frames);
        dropHostEvents();
        return;
    }

    // While a block size is refused, a retry may be growing the buffers under the mutex: the
    // block then plays silence instead of waiting for it.
    std::unique_lock lock(audioMutex, std::defer_lock);
    if (!blockSizeRefused.load(std::memory_order_acquire))
        lock.lock();
    else if (!lock.try_lock())
    {
        writeSilence(outputs, numOut, frames);
        dropHostEvents();
        return;
    }

    // The host promised at most blockSize frames, and every buffer of the engine is
    // sized for that: a longer block, or one before any block size, is not rendered.
    const bool buffersReady = (numIn == 0 || inputBuffers != nullptr) &&
                              (oversampler.getLevel() == 0 || numOut == 0 || outputBuffers != nullptr);
    if (frames > blockSize || !buffersReady)
    {
        writeSilence(outputs, numOut, frames);
        dropHostEvents();
        return;
    }

    // The host's event array dies with this call, on every way out of it.
    struct HostEventsScope
    {
        VstPlugin& plugin;
        ~HostEventsScope() { plugin.dropHostEvents(); }
    } hostEventsScope{*this};

    Platform::FloatingPointModeGuard floatingPointMode;

    processInputVuMeter(inputs, frames);
    float** engineInputs = prepareEngineInputs(inputs, outputs, numIn, numOut, frames);
    readHostTime();
    gatherGeneratedMidi();

    const int engineFrames = frames * oversampler.getFactor();
    float** engineOutputs =
        oversampler.getLevel() > 0 ? (outputBuffers != nullptr ? outputBuffers->getChannels() : nullptr) : outputs;
    if (engineOutputs != nullptr)
        for (int c = 0; c < numOut; ++c)
            if (engineOutputs[c] != nullptr)
                std::fill_n(engineOutputs[c], engineFrames, 0.0f);
    engineInputs = engineChannelsOf(engineInputs, numIn, paddedInputs, 0, engineFrames);
    engineOutputs = engineChannelsOf(engineOutputs, numOut, paddedOutputs, engineChannels, engineFrames);

    if (engine != nullptr && engineInputs != nullptr && engineOutputs != nullptr)
        engine->processReplacing(&midiAggregator, engineInputs, engineOutputs, engineFrames);

    if (oversampler.getLevel() > 0)
        decimateOutputs(outputs, numOut, frames);

    float gain = getOutputLevelScaling();
    if (oversampler.getLevel() > 0)
        gain *= oversampledOutputGain;
    if (gain != 1.0f && outputs != nullptr)
        for (int c = 0; c < numOut; ++c)
            if (outputs[c] != nullptr)
                multiply(outputs[c], frames, gain);

    silenceOutOfBoundsBlock(outputs, numOut, frames);
    processOutputVuMeter(outputs, frames);
}

void VstPlugin::silenceOutOfBoundsBlock(float** outputs, int numOut, int frames) noexcept
{
    if (outputs == nullptr)
        return;
    for (int c = 0; c < numOut; ++c)
        if (outputs[c] != nullptr && !holdsOnlyWithinBounds(outputs[c], frames, maxOutputMagnitude))
        {
            // The host hears silence, and the next block starts from it: whatever went out
            // of bounds stays in no line, filter or envelope of the engine.
            writeSilence(outputs, numOut, frames);
            clearSound();
            notices.noteSilencedBlock();
            return;
        }
}

void VstPlugin::clearSound() noexcept
{
    if (engine != nullptr)
        engine->clearAudioState();
    oversampler.reset();
}

float** VstPlugin::prepareEngineInputs(float** inputs, float** outputs, int numIn, int numOut, int frames) noexcept
{
    if (inputs == nullptr || numIn <= 0 || inputBuffers == nullptr)
        return inputs;

    const float scaling = getInputLevelScaling();
    const int channels = std::min(numIn, inputBuffers->getNumChannels());
    float** buffers = inputBuffers->getChannels();
    bool playable = true;
    for (int c = 0; c < channels && playable; ++c)
        playable = inputs[c] == nullptr || holdsOnlyPlayable(inputs[c], frames);
    const int engineFrames = frames * oversampler.getFactor();

    if (oversampler.getLevel() > 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            oversampler.upsample(c, inputs[c], buffers[c], frames);
            // The ramps to and from such a sample go in as silence, and the next block's
            // ramp starts from silence too.
            if (!playable)
            {
                replaceUnplayable(buffers[c], engineFrames);
                oversampler.forgetUnplayableInput(c);
            }
        }
    }
    else
    {
        if (scaling == 1.0f && playable && !sharesChannels(inputs, numIn, outputs, numOut))
            return inputs;
        // In-place hosts and scaling must never touch the host's inputs.
        for (int c = 0; c < channels; ++c)
        {
            if (inputs[c] != nullptr)
                std::copy_n(inputs[c], frames, buffers[c]);
            else
                std::fill_n(buffers[c], frames, 0.0f);
            if (!playable)
                replaceUnplayable(buffers[c], frames);
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        if (scaling != 1.0f)
        {
            multiply(buffers[c], engineFrames, scaling);
            // A gain can take a finite sample past the largest float.
            replaceUnplayable(buffers[c], engineFrames);
        }
        inputBuffers->setZeroLength(c, 0);
    }
    return buffers;
}

void VstPlugin::readHostTime()
{
    if (!hostHasTimeInfo)
        return;
    const VstTimeInfo* info = getTimeInfo(kVstTempoValid);
    if (info == nullptr)
        return;
    if ((info->flags & kVstTempoValid) != 0)
    {
        const auto hostTempo = static_cast<float>(info->tempo);
        if (hostTempo != getTempo())
            changeTempo(hostTempo);
    }
    if ((info->flags & kVstTransportChanged) != 0 && engine != nullptr)
    {
        if ((info->flags & kVstTransportPlaying) != 0)
            engine->transportStarted();
        else
            engine->transportStopped();
    }
}

void VstPlugin::setHostTempo(float bpm)
{
    if (bpm != getTempo())
        changeTempo(bpm);
}

void VstPlugin::changeTempo(float bpm)
{
    tempo.store(bpm, std::memory_order_relaxed);
    inverseTempo.store(1.0f / bpm, std::memory_order_relaxed);
    tempoChanged.store(true, std::memory_order_release);
    // Listeners hear it on the UI thread; from the audio thread this posts one runnable.
    if (events != nullptr)
        globalEventsQueue.postEvent(events->tempoChanged, bpm);
}

void VstPlugin::gatherGeneratedMidi()
{
    if (engineMidiGenerator != nullptr)
    {
        engineMidiHandOff->moveInto(*engineMidiGenerator);
        midiAggregator.getSource(1).assign(engineMidiGenerator->takeEvents());
    }
    if (midiOutGenerator != nullptr)
    {
        midiOutHandOff->moveInto(*midiOutGenerator);
        VstEvents* sent = midiOutGenerator->takeEvents();
        sendVstEventsToHost(sent);
        // The engine also sees what it sent.
        midiAggregator.getSource(2).assign(sent);
    }
}

float** VstPlugin::engineChannelsOf(float** channels, int count, std::vector<float*>& padded, int firstSpare,
                                    int frames) noexcept
{
    bool complete = channels != nullptr && count >= engineChannels;
    for (int c = 0; complete && c < engineChannels; ++c)
        complete = channels[c] != nullptr;
    if (complete)
        return channels;
    // Sized with the buffers; a block before any block size is not rendered.
    if (spareChannels == nullptr || padded.size() < static_cast<std::size_t>(engineChannels))
        return nullptr;
    for (std::size_t c = 0; c < padded.size(); ++c)
    {
        float* host = channels != nullptr && c < static_cast<std::size_t>(count) ? channels[c] : nullptr;
        if (host == nullptr && c < static_cast<std::size_t>(engineChannels))
        {
            host = spareChannels->getChannel(firstSpare + static_cast<int>(c));
            std::fill_n(host, frames, 0.0f);
        }
        padded[c] = host;
    }
    return padded.data();
}

void VstPlugin::decimateOutputs(float** outputs, int numOut, int frames) noexcept
{
    if (outputBuffers == nullptr)
        return;
    const int channels = std::min(numOut, outputBuffers->getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        oversampler.downsample(c, outputBuffers->getChannel(c), outputs != nullptr ? outputs[c] : nullptr, frames);
        outputBuffers->setZeroLength(c, 0);
    }
}

} // namespace Tamber
