/*
 * Runs the block-level side of the synth: stream set-up, MIDI controllers, the arpeggiator and
 * sequencer clocks, and the final mix. midiEvent files keys into a queue; beginBlock, on the
 * rendering thread, carries out waiting requests, takes those keys and then runs the clocks.
 * renderVoices fills the shared LFO buffer, lets the active voices add into oversampled buffers,
 * then decimates, removes DC and adds the result to the outputs. The derived settings and timeStep
 * link the halves: rate, oversampling and bend changes land there, and bendFactor hands the pitch
 * step on to the voices.
 */
#include "dsplib/instruments/obsynth/OBSynth.h"

#include <algorithm>
#include <cmath>

#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

// --- Life cycle

OBSynth::OBSynth(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SequencerHost(parent_, info, voiceWeight, SequencerRows::of<OBSynth>())
{
    keepShownValuesIn(renderingValues);
    buildDescriptors();
    for (std::int32_t i = 0; i < numVoices; ++i)
    {
        // The second argument repeats after 32 voices, so voices 8 and 40 both get 8.
        voices[static_cast<std::size_t>(i)].setInstrument(this, i % 32);
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    arp.beatSyncStart = true;
    arp.stepLength = 2000;
    arp.gate = 0.5f;
    arp.swing = 0.0f;
    arp.octaves = 1;
    arp.repeat = 1;
    sequencer.singleGate = false;
    sequencer.numSteps = numSteps;
    polyphony = 1;
    legatoMode = true;
    returnToHeldNote = true;
    patch = Q7Patch::getPatch(parent_);
    initParameters(descriptors.data(), NumParameters, NumParameters);
    // The qualified name makes explicit which override runs, since virtual dispatch inside a
    // constructor stops at this class anyway.
    OBSynth::setStreamInfo(info);
}

OBSynth::~OBSynth() = default;

bool OBSynth::setStreamInfo(kxStreamInfo* info)
{
    // No block overlaps a stream change (a parameter block mutes them first): every hook
    // the values are replayed through writes the rendering side at once.
    const std::thread::id renderer = renderingThread.exchange(std::this_thread::get_id(), std::memory_order_acq_rel);
    // Pending request bits can be dropped because the replay below covers the values they stood
    // for.
    for (std::atomic<std::uint64_t>& word : renderingRequests)
        word.store(0, std::memory_order_relaxed);
    mirrorValues();
    Q7VyxSynth<64, 8>::setStreamInfo(info);
    // Without a usable rate the synth computes with 44100, which also keeps the divisions by the
    // rate finite. The sequencer is told 0 instead when there is no stream info at all.
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    derived.sampleRate = rate;
    timeStep = derived.oversamplingReciprocal / rate;
    bend = 0.0f;
    arp.reset();
    sequencer.resetStream(streamInfo ? rate : 0.0f);
    keyQueue.clear();
    // Sized for the largest factor: a change of factor never resizes under the audio thread.
    chunkFrames = streamInfo && streamInfo->blockSize > 0 ? streamInfo->blockSize : 512;
    // Four is the largest oversampling factor, so a 512-frame chunk gets buffers of 2048 samples.
    const auto size = static_cast<std::size_t>(chunkFrames * 4);
    for (std::vector<float>& b : scratch)
        b.assign(size, 0.0f);
    for (std::vector<float>* b : {&lfoBuffer, &oversampledLeft, &oversampledRight})
        b->assign(size, 0.0f);
    // Has to follow the assignment of derived.sampleRate, from which the DC coefficient is
    // computed.
    resetOutputFilters();
    applyModWheel(0.0f);
    lengthFromRecording.store(false, std::memory_order_release);
    replayValues();
    lengthFromRecording.store(true, std::memory_order_release);
    // Puts back the thread that was registered before, so a stream change ahead of the first block
    // still leaves no thread registered.
    renderingThread.store(renderer, std::memory_order_release);
    return true;
}

void OBSynth::resetOutputFilters() noexcept
{
    firstStage.reset();
    secondStage.reset();
    dcInLeft = dcInRight = dcOutLeft = dcOutRight = 0.0f;
    const float x = 5.0f * derived.oversamplingReciprocal / derived.sampleRate;
    dcCoefficient = ((1.448f * x - 3.482f) * x + 2.897f) * x;
}

// --- MIDI

bool OBSynth::midiEvent(const void* event)
{
    // The arpeggiator (and the recorder) learn the keys on the rendering thread.
    return fileKeyEvent(event, keyQueue, keysToArpeggiator.load(std::memory_order_acquire));
}

void OBSynth::keyPressed(const Q7MidiRecord& record) noexcept
{
    // The global LFO starts its cycle with a note into silence, or with every note when retriggered.
    if (getActiveVoiceCount() == 0 || renderingValue(GlobalLfoRetrigger) >= 0.5f)
    {
        globalLfo.phase = -1.0f;
        globalLfo.stopped = false;
    }
    // The recorder and the arpeggiator get the same offset, so both place the key at the same
    // point in time.
    const std::int64_t offset = keyOffset(record);
    if (sequencer.running && sequencer.recording)
        recordKey(record.data1, record.data2, offset);
    arp.noteOn(record.data1, record.data2, offset);
}

// The order matters: this thread is registered as the renderer first, requests are applied before
// the keys so new notes meet the new settings, and the clocks run last so they see the keys just
// taken.
void OBSynth::beginBlock(std::int64_t numSamples) noexcept
{
    claimRendering();
    carryOutRequests();
    takeKeys(numSamples);
    endBlock(numSamples);
}

void OBSynth::carryOutRequests() noexcept
{
    carryOutParameterRequests();
    if (outputFiltersStale.exchange(false, std::memory_order_acq_rel))
        resetOutputFilters();
    // The exchange takes the limit and clears it in one step, so a limit stored meanwhile waits
    // for the next block. Several changes between two blocks collapse into the last one; -1 means
    // none, while 0 is a real limit.
    if (const std::int32_t limit = stealLimit.exchange(-1, std::memory_order_acq_rel); limit >= 0)
        releaseSurplusVoices(limit);
    if (killForArpeggiator.exchange(false, std::memory_order_acq_rel))
        stopVoicesForArpeggiator();
}

void OBSynth::endBlock(std::int64_t n) noexcept
{
    if (runArpeggiator(n))
        return;
    // A stopped sequencer is still processed while it counts notes as on.
    if (!sequencer.running && sequencer.notesOn == 0)
        return;
    sequencer.process(n);
    showCurrentStep(sequencer.currentStep + 1);
}

// --- Tempo and controllers

void OBSynth::tempoChanged(std::uint64_t flags, double value)
{
    Q7VyxSynth<64, 8>::tempoChanged(flags, value);
    const std::int32_t step = stepAtSongPosition(flags, kxTransportStarted);
    if (step < 0)
        return;
    const bool odd = sequencer.oddStep;
    sequencer.currentStep = step;
    sequencer.oddStep = ((sequencer.currentStep & 1) != 0) != odd;
    showCurrentStep(sequencer.currentStep + 1);
}

void OBSynth::tempoChangedHook()
{
    // Tempo matters just to the parts with sync switched on; the others keep their rates.
    if (renderingValue(GlobalLfoSync) >= 0.5f)
        updateGlobalLfoRate();
    if (renderingValue(VoiceLfoSync) >= 0.5f)
        updateVoiceLfoRates();
    if (renderingValue(ArpeggiatorSync) >= 0.5f)
        updateStepLength();
    for (std::int32_t e = 0; e < 3; ++e)
        if (derived.envelopes[static_cast<std::size_t>(e)].mode != 0 &&
            derived.envelopes[static_cast<std::size_t>(e)].sync > 0)
            refreshEnvelopes(e);
}

void OBSynth::controlChange(const Q7MidiRecord& record)
{
    if (record.data1 == 1)
        setAndApply(ModWheelParameter, static_cast<float>(record.data2) / 127.0f);
}

void OBSynth::resetAllControllers()
{
    bend = 0.0f;
    // Equals the pitch-bend formula at zero bend, where the factor 2^0 is 1. bend and timeStep are
    // read separately by the voices, so they must change together.
    timeStep = derived.oversamplingReciprocal / derived.sampleRate;
    setSustain(false);
}

void OBSynth::keyPressure(const Q7MidiRecord& record)
{
    // There is no early exit, because several voices of a unison stack can carry the same note.
    for (Voice& v : voices)
        if (v.getNote() == record.data1)
            v.setPressure(static_cast<float>(record.data2) * (1.0f / 127.0f));
}

void OBSynth::channelPressure(const Q7MidiRecord& record)
{
    for (Voice& v : voices)
        v.setPressure(static_cast<float>(record.data2) / 127.0f);
}

void OBSynth::pitchBend(const Q7MidiRecord& record)
{
    const float b = record.payload.pitchBend.bend;
    // The sign picks the range in semitones: data1 upwards, data2 downwards. A bend of -0.5 with
    // data2 at 12 gives -6 semitones, a factor of about 0.707. The tuning offset is added
    // afterwards, so the range does not scale it.
    const float range = static_cast<float>(b > 0.0f ? record.data1 : record.data2);
    bend = b * range + record.payload.pitchBend.tuningOffset;
    timeStep = std::exp2(bend / 12.0f) * derived.oversamplingReciprocal / derived.sampleRate;
}

float OBSynth::bendFactor(std::int32_t osc) const noexcept
{
    const float plain = derived.oversamplingReciprocal / derived.sampleRate;
    // Mode 0 bends both oscillators, 1 just the first (osc 0) and 2 just the second (osc 1).
    const bool bent = derived.bendMode == 0 || derived.bendMode == osc + 1;
    return bent ? timeStep : plain;
}

// --- Pan pattern and generator

float OBSynth::nextRandom() noexcept
{
    // The unsigned sums wrap by design. The step is invertible, so the non-zero seeds can't run
    // into the all-zero state, which would repeat forever. The scale is 2^-32, and rounding to
    // float lets the result reach exactly 1.
    randomA ^= randomB;
    randomB = randomA + randomB;
    return static_cast<float>(randomB) * 2.3283064e-10f;
}

float OBSynth::nextPanPosition() noexcept
{
    static constexpr float lr[2] = {-1.0f, 1.0f};
    static constexpr float lcr[3] = {-1.0f, 0.0f, 1.0f};
    static constexpr float lcrc[4] = {-1.0f, 0.0f, 1.0f, 0.0f};
    const std::int32_t mode = indexOf(PanSpreadMode, renderingValue(PanSpreadMode));
    if (mode == 3)
        return nextRandom() * 2.0f - 1.0f;
    const float* pattern = mode == 0 ? lr : mode == 1 ? lcr : lcrc;
    const std::int32_t size = mode == 0 ? 2 : mode == 1 ? 3 : 4;
    // The counter is shared by the patterns, so a switch to a shorter one can leave it out of
    // range: at 3 after the four-step pattern, it restarts at 0 in the two-step one.
    if (panCounter >= size || panCounter < 0)
        panCounter = 0;
    return pattern[panCounter++];
}

// --- Rendering

bool OBSynth::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::int64_t offset) noexcept
{
    const std::int32_t f = derived.oversampling;
    bool rendered = false;
    // Longer requests are split to fit the buffers: 1200 frames with chunks of 512 run as 512, 512
    // and 176.
    for (std::int64_t start = 0; start < frames; start += chunkFrames)
    {
        const std::int64_t n = std::min(chunkFrames, frames - start);
        const std::int64_t m = n * f;
        float* lfo = lfoBuffer.data();
        // Runs before the silence test, so the LFO keeps its phase moving while no voice sounds.
        for (std::int64_t i = 0; i < m; ++i)
            lfo[i] = globalLfo.step();
        bool any = false;
        for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
            if (!getActiveVoice(i)->done)
                any = true;
        // With no voice left, chunks are still processed until the DC blocker's tail has reached
        // exactly zero.
        if (!any && dcOutLeft == 0.0f && dcOutRight == 0.0f)
            continue;
        float* osL = oversampledLeft.data();
        float* osR = oversampledRight.data();
        // The voices add to these buffers, so they must start from silence.
        std::fill(osL, osL + m, 0.0f);
        std::fill(osR, osR + m, 0.0f);
        for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
        {
            Q7VyxSynthVoiceBase* v = getActiveVoice(i);
            if (v->done)
                continue;
            rendered = true;
            if (!v->render(osL, osR, m))
                v->done = true;
        }
        // Half-band stages, both channels at once, down to n samples in place.
        std::int64_t length = m;
        // At 4x two stages take 4n to 2n to n samples; at 2x the first stage alone does it.
        // Writing in place works because index j is written after 2j and 2j + 1 have been read,
        // and later reads lie further ahead.
        for (std::int32_t stage = 0; stage < (f == 4 ? 2 : f == 2 ? 1 : 0); ++stage)
        {
            Tamber::Dsp::Decimator5<Lanes>& d = stage == 0 ? firstStage : secondStage;
            for (std::int64_t j = 0; j < length / 2; ++j)
            {
                Lanes a;
                a.set(0, osL[2 * j]);
                a.set(1, osR[2 * j]);
                Lanes b;
                b.set(0, osL[2 * j + 1]);
                b.set(1, osR[2 * j + 1]);
                const Lanes y = d.process(a, b);
                osL[j] = y[0];
                osR[j] = y[1];
            }
            length /= 2;
        }
        const float keep = 1.0f - dcCoefficient;
        const float gain = derived.unisonGain;
        float* left = outputs[0] + offset + start;
        float* right = outputs[1] + offset + start;
        for (std::int64_t i = 0; i < n; ++i)
        {
            const float xl = osL[i];
            const float xr = osR[i];
            // Adding and subtracting 1e-18 rounds vanishingly small values to zero, which keeps
            // the feedback out of slow denormal arithmetic. Compiler options that simplify
            // floating-point algebra would remove the effect.
            dcOutLeft = ((dcOutLeft + xl - dcInLeft) * keep + 1e-18f) - 1e-18f;
            dcOutRight = ((dcOutRight + xr - dcInRight) * keep + 1e-18f) - 1e-18f;
            dcInLeft = xl;
            dcInRight = xr;
            // The unison gain is applied outside the filter state, so changing it does not disturb
            // the DC blocker.
            left[i] += dcOutLeft * gain;
            right[i] += dcOutRight * gain;
        }
        // Snaps the fading tail to exact zero, which lets the comparison at the top of the loop
        // skip later silent chunks.
        if (!any && std::fabs(dcOutLeft) < 1e-9f && std::fabs(dcOutRight) < 1e-9f)
            dcOutLeft = dcOutRight = dcInLeft = dcInRight = 0.0f;
    }
    return rendered;
}

} // namespace Fenn::Q7M
