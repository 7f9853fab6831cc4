// The synth chain's stream preparation and audio path.
#include "dsplib/effects/multi/SynthMultiChain.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dsplib/effects/kit/BlockChunks.h"
#include "dspblocks/filters/HeldBelowNyquist.h"
#include "dspblocks/shaping/WaveShapes.h"

namespace Fenn::Q7M {

namespace {

// Six stereo pairs make twelve buffers and the mono envelope is the thirteenth. setStreamInfo cuts
// them from one allocation, so another pair must be counted here and added to its carving loop.
constexpr std::int32_t numBlockBuffers = 13;

/** Each sample of a pair made finite: what the chain's own loops and filters hear. */
void makeFinite(float** pair, std::int32_t n) noexcept
{
    for (int c = 0; c < 2; ++c)
        for (std::int32_t i = 0; i < n; ++i)
            pair[c][i] = Q7Effect::finiteOrZero(pair[c][i]);
}

void copyPair(float* const* from, float** to, std::int32_t n) noexcept
{
    for (int c = 0; c < 2; ++c)
        std::copy_n(from[c], n, to[c]);
}

} // namespace

// Two uses share this entry: a null info resets sound and state but keeps rates and memory, while
// a real one sizes lines and buffers first and resets last. Both end in resetStates, which divides
// by the sample rate and so runs only when that rate is above zero.
bool SynthMultiChain::setStreamInfo(kxStreamInfo* info)
{
    if (!info)
    {
        // A reset: the parts and the states start again, the stream and the buffers stay.
        feedbackLimiter->setStreamInfo(nullptr);
        mainCompressor->setStreamInfo(nullptr);
        shifter->setStreamInfo(nullptr);
        distortion->setStreamInfo(nullptr);
        Q7Effect::setStreamInfo(nullptr);
        // The lines are not wiped here: process takes the request at its next call and zeroes them
        // there, before it renders anything.
        clearRequest.raise();
        // The output limiter's envelope too: a peak it held would keep the output down.
        fadeIn = 0.0f;
        limiterEnvelope = 0.0f;
        if (sampleRate > 0.0f && blockCapacity > 0)
            resetStates(nullptr);
        return true;
    }

    // Comes first because the lengths and coefficients below are all derived from the sampleRate
    // member read right after it.
    Q7Effect::setStreamInfo(info);
    const float fs = sampleRate;
    // At 48000 Hz this gives 194401 samples. Without a valid rate the length is 0, which process
    // takes as not prepared, so it passes the input through.
    lineLength = fs > 0.0f ? static_cast<std::int32_t>(4.05f * fs) + 1 : 0;
    preDelayLength = fs > 0.0f ? static_cast<std::int32_t>(0.25f * fs) + 1 : 0;
    delayLeft.prepare(lineLength, 0);
    delayRight.prepare(lineLength, 0);
    preDelayLeft.prepare(preDelayLength, 0);
    preDelayRight.prepare(preDelayLength, 0);

    // Memory is allocated again only when the block size changes. Either way the buffers start at
    // zero, since make_unique value-initialises the array and the other branch fills it.
    if (info->blockSize != rememberedBlockSize || !blockMemory)
    {
        rememberedBlockSize = info->blockSize;
        blockCapacity = std::max(1, info->blockSize);
        blockMemory = std::make_unique<float[]>(static_cast<std::size_t>(numBlockBuffers) *
                                                static_cast<std::size_t>(blockCapacity));
        float* next = blockMemory.get();
        for (float** pair : {chainPair, scratchPair, pitchPair, reverbInputPair, reverbWorkPair, directPair})
            for (int c = 0; c < 2; ++c, next += blockCapacity)
                pair[c] = next;
        // What remains after the twelve channel buffers. With a capacity of 512 the envelope
        // starts at float 6144 and ends at 6656, the end of the allocation.
        envelopeBuffer = next;
    }
    else
    {
        std::fill_n(blockMemory.get(), numBlockBuffers * blockCapacity, 0.0f);
    }

    // Four seconds, 192000 samples at 48000 Hz. process refills the remaining tail to this length
    // as long as silent input still yields audible output.
    tailLength = static_cast<std::int64_t>(4.0 * static_cast<double>(fs));
    fadeIn = 0.0f;
    if (fs > 0.0f)
    {
        limiterEnvelope = 0.0f;
        // One-pole coefficient for a time constant of 100 ms, used for the fall of the output
        // limiter's envelope.
        limiterRelease = 1.0f - std::exp(-1.0f / (0.1f * fs));
        windowStep = 1.0f / (0.08f * fs);
    }

    feedbackLimiter->setStreamInfo(info);
    feedbackLimiter->setParameter(Compressor::Threshold, 1.0f);
    feedbackLimiter->setParameter(Compressor::Attack, 0.0f);
    feedbackLimiter->setParameter(Compressor::Release, 0.4f);
    feedbackLimiter->setParameter(Compressor::Ratio, 0.7f);
    shifter->setStreamInfo(info);
    mainCompressor->setStreamInfo(info);
    mainCompressor->setParameter(Compressor::Ratio, 1.0f);
    mainCompressor->setParameter(Compressor::Output, 0.5f);
    mainCompressor->setParameter(Compressor::Threshold, 1.0f);
    mainCompressor->setParameter(Compressor::Attack, 0.3f);
    mainCompressor->setParameter(Compressor::Knee, 0.2f);

    if (fs > 0.0f)
        resetStates(info);
    return true;
}

// Puts every running state at its start. Order matters: parameters are reapplied first, the ramped
// values then jump, and only after that are the filters designed from their current values. On a
// null reset the content of the delay lines is left to the clear request that setStreamInfo
// raised.
void SynthMultiChain::resetStates(kxStreamInfo* info)
{
    const float fs = sampleRate;
    for (EffectSlot& s : slots)
        s.setStreamInfo(info, scratchPair);
    distortion->setParameter(ProfiledDistortion::DistOversample, 0.0f);
    distortion->setParameter(ProfiledDistortion::DistVary, 0.0f);
    distortion->setParameter(ProfiledDistortion::DistDepthOffset, 1.0f);
    tremolo->setParameter(VintageTremolo::Shape, 0.0f);

    releaseCoefficient = onePoleCoefficient((1.0f / fs) / (1.5f * envelopeReleaseSeconds()));
    attackCoefficient = onePoleCoefficient(30.0f / fs);
    if (streamInfo)
        samplesPerBeat = streamInfo->samplesPerBeat;
    // A countdown of 1 makes the first sample step the LFO. The interval is 0.7 ms, 33 samples at
    // 48000 Hz, and is held to at least 1 for very low rates.
    controlCountdown = 1;
    controlInterval = std::max(1, static_cast<std::int32_t>(0.0007f * fs));

    reverb.setSampleRate(fs);

    reapplyParameters(numParameters);
    computeDelayTimes();

    feedbackAmount.jump();
    wetWidth.jump();
    for (BlockSmoothedValue& g : tapGains)
        g.jump();
    balanceLeft.jump();
    balanceRight.jump();
    outputWidth.jump();
    outputGain.jump();
    lowShelfGain.jump();
    highShelfGain.jump();
    wetLowpassCutoff.jump();
    wetEQMix.jump();
    for (Tap& t : taps)
        t.settle();
    // With previous, current and target equal, both sides of the crossfade read the same sample,
    // so no glide from an old length is heard after a reset.
    preDelay.target = preDelayTarget;
    preDelay.settle();

    // The shelves take the square root: their gain is the one the parameters show.
    lowShelf.setLowShelf(true, heldBelowNyquist(800.0f, fs), std::sqrt(lowShelfGain.current), 0.25f, 1.0f, fs);
    highShelf.setHighShelf(true, heldBelowNyquist(5000.0f, fs), std::sqrt(highShelfGain.current), 0.25f, 1.0f, fs);
    highpassOld.setHighpass(true, heldBelowNyquist(wetHighpassCutoff, fs), 0.7f, 1.0f, fs);
    // Both high-passes begin with the same coefficients, so the first 10 ms fade leads from one
    // filter to an equal one.
    highpassNew.copyCoefficients(highpassOld, true);
    highpassFade = 0.0f;
    highpassFadeStep = 1.0f / (0.01f * fs);
    wetLowpass.setLowpass(true, heldBelowNyquist(wetLowpassCutoff.current, fs), fs);

    transientHighpass.setHighpass(true, heldBelowNyquist(800.0f, fs), fs);
    transientPeak = 1.0f;
    transientFast = transientSlow = 0.0f;
    // The constants are rates per second: the fast follower has a time constant of about 2.5 ms,
    // the slow one about 10.5 ms, and the peak falls with about 91 ms. A trigger depends on the
    // fast one running ahead of the slow one.
    fastCoefficient = 1.0f - std::exp(-403.4288f / fs);
    slowCoefficient = 1.0f - std::exp(-95.58347f / fs);
    peakReleaseCoefficient = 1.0f - std::exp(-11.023172f / fs);
    triggerReads.store(0, std::memory_order_relaxed);

    gate = gateTarget = 1.0f;
    gateCoefficient = onePoleCoefficient(200.0f / fs);
    reopenCountdown = 0;
    tapWindow = preDelayWindow = 0.0f;
    writeIndex = preDelayWriteIndex = 0;
    lfoPhase = 0.0;
    lfoStep = lfoStepSize;

    designPeak(true);
    // No glide until the feedback high-pass is moved, states cleared.
    feedbackHighpass.setSampleRateAndReset(0.0f);

    lowpassLeft = lowpassRight = 0.0f;
    envelopeHold = envelopeValue = 0.0f;
    shownEnvelope.store(0.0f, std::memory_order_relaxed);
    sidechainEnvelope = 0.0f;
    // Time constants of about 6.7 ms up and 15 ms down for the level follower behind the keyed
    // compressor.
    sidechainRise = 1.0f - std::exp(-148.41316f / fs);
    sidechainFall = 1.0f - std::exp(-66.68632f / fs);

    makeUp.jump();
    directSend.jump();
    delaySend.jump();
    delayWetSend.jump();
    reverbSend.jump();
    // The targets are computed without an envelope term and copied into the gains, so the first
    // block starts at the set mix and does not slide there from old values.
    updateDryWetTarget(0.0f);
    dryGain = dryGainTarget;
    wetGain = wetGainTarget;
    dryWetCoefficient = onePoleCoefficient(50.0f / fs);

    reverb.clear();
    peaks.clear();
}

// Turns the mix position m into two gains with square-law curves that meet at m = 0.5, where both
// are 1. For example m = 0.25 gives dry 1 and wet 0.25, and m = 0.75 gives dry 0.25 and wet 1.
// runWetLoop calls this for each sample, as the envelope moves m.
void SynthMultiChain::updateDryWetTarget(float envelopeTerm) noexcept
{
    float m = envelopeTerm + mixBase;
    // With delay and reverb both off there is no wet signal to mix, so m is forced to 0: full dry
    // level, whatever the mix parameter or the envelope say.
    if (delayGate == 0.0f && reverbGate == 0.0f)
        m = 0.0f;
    else
        m = std::clamp(m, 0.0f, 1.0f);
    if (m <= 0.5f)
    {
        dryGainTarget = 1.0f;
        wetGainTarget = 4.0f * m * m;
    }
    else
    {
        const float u = 2.0f - 2.0f * m;
        dryGainTarget = u * u;
        wetGainTarget = 1.0f;
    }
}

// Runs on the audio thread, so it only overwrites memory and allocates nothing. The write
// positions stay where they are, as a line full of zeros reads the same from anywhere. A line
// without memory is skipped.
void SynthMultiChain::clearLines() noexcept
{
    for (DelayLineBuffer* line : {&delayLeft, &delayRight, &preDelayLeft, &preDelayRight})
        if (line->data())
            std::fill_n(line->data(), line->length(), 0.0f);
}

// Called in place of rendering once the tail has run out. Ramps and dry/wet gains go straight to
// their targets, so parameters moved during silence are in force at once when sound returns, with
// no audible glide.
void SynthMultiChain::rest() noexcept
{
    if (timesDirty)
        computeDelayTimes();
    for (BlockSmoothedValue* v :
         {&wetWidth, &balanceLeft, &balanceRight, &tapGains[0], &tapGains[1], &tapGains[2], &tapGains[3], &directSend,
          &delaySend, &delayWetSend, &reverbSend, &makeUp, &outputGain, &outputWidth, &lowShelfGain, &highShelfGain,
          &wetLowpassCutoff, &wetEQMix})
        v->jump();
    dryGain = dryGainTarget;
    wetGain = wetGainTarget;
    peaks.clear();
}

// Begins a new piece for each ramped value. A value added to the chain has to be listed here to
// move at all, and in rest and resetStates if it should jump there.
void SynthMultiChain::startRamps() noexcept
{
    const float step = smoothingStep;
    for (BlockSmoothedValue* v :
         {&wetWidth, &balanceLeft, &balanceRight, &tapGains[0], &tapGains[1], &tapGains[2], &tapGains[3], &directSend,
          &delaySend, &delayWetSend, &reverbSend, &makeUp, &outputGain, &outputWidth, &lowShelfGain, &highShelfGain,
          &wetLowpassCutoff, &wetEQMix, &feedbackAmount})
        v->startBlock(step);
    // Each piece covers a share of the remaining distance to 1. With a step of 0.001 and 500
    // samples the fade goes from 0 to 0.5, and the next piece steps by 0.0005. It would never
    // quite arrive, hence the snap to 1 once the step is below 1e-6.
    fadeInStep = step * (1.0f - fadeIn);
    if (fadeInStep < 1e-6f)
    {
        fadeIn = 1.0f;
        fadeInStep = 0.0f;
    }
}

// A triangle between -1 and 1, moved once per control interval. The sign of lfoStep holds the
// direction while its size is taken afresh from lfoStepSize, so a new rate acts at once without
// turning the wave round. At 0.95 with a step of 0.1 the phase stops at 1.0 and next goes to 0.9.
void SynthMultiChain::stepFeedbackLfo() noexcept
{
    lfoStep = lfoStep < 0.0 ? -lfoStepSize : lfoStepSize;
    lfoPhase += lfoStep;
    if (lfoPhase > 1.0)
    {
        lfoPhase = 1.0;
        lfoStep = -lfoStepSize;
    }
    else if (lfoPhase < -1.0)
    {
        lfoPhase = -1.0;
        lfoStep = lfoStepSize;
    }
    designPeak(false);
}

// Handles what concerns the whole call (clear request, unprepared state, silence) and leaves the
// sound to runPiece, which sees at most blockCapacity samples at a time.
void SynthMultiChain::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                              std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();

    // Taken ahead of both early returns, so a request made while the chain is at rest is still
    // carried out and old echoes cannot come back with the next note.
    if (clearRequest.take())
        clearLines();
    if (blockCapacity <= 0 || lineLength <= 0)
    {
        // Not prepared yet: the input passes unchanged.
        io.passDry();
        word &= ~kxProcessOutputSilent;
        return;
    }
    if (!updateSilenceTail(&word, numSamples))
    {
        rest();
        return;
    }

    // A call longer than the prepared block runs in pieces that the block buffers hold.
    const bool listen = (word & kxProcessInputSilent) != 0;
    bool heard = false;
    forEachPiece(numSamples, blockCapacity, [&](std::int64_t first, std::int32_t count) {
        float* in[2] = {inputs[0] + offset + first, inputs[1] + offset + first};
        float* out[2] = {outputs[0] + offset + first, outputs[1] + offset + first};
        // runPiece must stand to the left of the ||. The other way round, the first audible piece
        // would short-circuit the rest, and they would not be rendered.
        heard = runPiece(in, out, count, word, listen) || heard;
    });
    word &= ~kxProcessOutputSilent;
    // Silent input with a tail still sounding keeps the tail alive.
    if (listen && heard)
        tailRemaining = tailLength;
}

// Renders one piece in the order the data demands: slots fill chainPair, the shifter fills
// pitchPair, the delay loop fills the envelope, direct and reverb input buffers, the reverb works
// on a copy, and the wet loop joins them into out. n must not exceed blockCapacity, as every
// buffer is that long.
bool SynthMultiChain::runPiece(float** in, float** out, std::int32_t n, std::uint64_t hostFlags, bool listen) noexcept
{
    if (timesDirty)
        computeDelayTimes();
    startRamps();

    if (layout.levelMeters)
    {
        float peakL = 0.0f, peakR = 0.0f;
        for (std::int32_t i = 0; i < n; ++i)
        {
            peakL = std::max(peakL, std::abs(in[0][i]));
            peakR = std::max(peakR, std::abs(in[1][i]));
        }
        peaks.hearInput(peakL, peakR);
    }

    // The input is read only up to this point and out is first written in runWetLoop, so the host
    // may pass the same buffers for both.
    copyPair(in, chainPair, n);
    for (std::int32_t k = DistortionSlot; k <= FlangerSlot; ++k)
    {
        // A fresh word with no flags for each slot: the slots are not told that the host's input
        // is silent.
        std::uint64_t word = 0;
        slots[static_cast<std::size_t>(k)].process(chainPair, chainPair, n, &word, 0);
    }
    // Must come before the delay loop, whose filters and envelopes are recursive: one NaN in their
    // states would stay there. The shifter's output gets the same treatment before it is blended
    // in.
    makeFinite(chainPair, n);
    copyPair(chainPair, pitchPair, n);
    std::uint64_t word = 0;
    shifter->process(pitchPair, pitchPair, n, &word, 0);
    makeFinite(pitchPair, n);

    runDelayLoop(n);
    // The reverb overwrites the pair it is given, but runWetLoop still needs the untouched input
    // to take the echoes back out of it.
    copyPair(reverbInputPair, reverbWorkPair, n);
    reverb.processSwapped(reverbWorkPair[0], reverbWorkPair[1], n);
    runWetLoop(out, n);

    bool heard = false;
    if (listen && layout.silenceTestBeforeOutputStages)
        heard = !isSilent(out, n, 0, 2);
    runOutputStages(out, n, hostFlags);
    if (listen && !layout.silenceTestBeforeOutputStages)
        heard = !isSilent(out, n, 0, 2);
    return heard;
}

// One sample at a time: read the taps, shape the echoes, follow the input level, find the loop
// gain, filter and limit, write the lines, and store the sends for runWetLoop. It has to be per
// sample because a tap may be shorter than a piece and then reads what this same loop has just
// written.
void SynthMultiChain::runDelayLoop(std::int32_t n) noexcept
{
    float* lineL = delayLeft.data();
    float* lineR = delayRight.data();
    const std::int32_t length = lineLength;
    const float tapWidth = stored(Role::TapWidth);
    // A delay may be at most the line length, since only one wrap is made. With a length of 10, a
    // write index of 2 and a delay of 5, the index -3 becomes 7.
    const auto read = [this, length](const float* line, std::int32_t delay) {
        std::int32_t r = writeIndex - delay;
        if (r < 0)
            r += length;
        return line[r];
    };
    const auto tapRead = [this, &read](const float* line, const Tap& t) {
        return read(line, t.current) * tapWindow + read(line, t.previous) * (1.0f - tapWindow);
    };

    for (std::int32_t i = 0; i < n; ++i)
    {
        if (--controlCountdown <= 0)
        {
            controlCountdown = controlInterval;
            stepFeedbackLfo();
        }
        // A new tap length is reached through an 80 ms crossfade; a change within the
        // window waits for the next one.
        tapWindow += windowStep;
        // At the wrap the weight falls back to 0 just as current becomes previous, so the same
        // length stays at full weight and nothing jumps. The three taps share this window and
        // therefore change together.
        if (tapWindow > 1.0f)
        {
            tapWindow = 0.0f;
            for (Tap& t : taps)
                t.advanceWindow();
        }

        const float feedbackL = tapRead(lineL, taps[FeedbackTap]);
        const float feedbackR = tapRead(lineR, taps[FeedbackTap]);
        for (BlockSmoothedValue& g : tapGains)
            g.advance();
        float echoL =
            tapRead(lineL, taps[TapC]) * tapGains[2].current + tapRead(lineL, taps[TapB]) * tapGains[0].current;
        float echoR =
            tapRead(lineR, taps[TapC]) * tapGains[3].current + tapRead(lineR, taps[TapB]) * tapGains[1].current;
        // Advanced after the reads and before the writes. A tap of length d thus returns input
        // that is d + 1 samples old, and even length 0 reads a sample already written.
        writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
        // Stereo width of the echoes: 0 makes them mono and 1 leaves them as they are. Left 0.8
        // and right 0.2 at width 0.5 give a mid of 0.5 and a side of 0.15, so 0.65 and 0.35.
        if (tapMode == 2)
        {
            const float mid = (echoL + echoR) * 0.5f;
            const float side = (echoL - echoR) * 0.5f * tapWidth;
            echoL = mid + side;
            echoR = mid - side;
        }

        const float xL = chainPair[0][i];
        const float xR = chainPair[1][i];
        const float blendL = xL * (1.0f - pitchDepth) + pitchPair[0][i] * pitchDepth;
        const float blendR = xR * (1.0f - pitchDepth) + pitchPair[1][i] * pitchDepth;
        const float inL = pitchIntoDelay ? blendL : xL;
        const float inR = pitchIntoDelay ? blendR : xR;

        // The follower hears the input of the delay, not its echoes, so feedback cannot drive it.
        // The hold jumps up to a peak and falls slowly; the value then smooths the hold's jumps
        // with the attack coefficient.
        const float e = 3.0f * std::max(std::abs(inR), std::abs(inL) + 1e-8f);
        envelopeHold = e > envelopeHold ? e : envelopeHold + (e - envelopeHold) * releaseCoefficient;
        envelopeValue +=
            (envelopeHold - envelopeValue) * (envelopeHold > envelopeValue ? attackCoefficient : releaseCoefficient);
        envelopeBuffer[i] = envelopeValue;

        if (autoClear)
        {
            const float hp = transientHighpass.process((inL + inR) * 0.5f);
            transientPeak = hp > transientPeak ? hp : transientPeak + (hp - transientPeak) * peakReleaseCoefficient;
            transientFast += (transientPeak - transientFast) * fastCoefficient;
            transientSlow += (transientPeak - transientSlow) * slowCoefficient;
            if (transientFast > transientSlow && transientSlow > 0.0001f &&
                transientFast / transientSlow > triggerRatio)
            {
                // A new note: the old echoes make way for one feedback round (two when they cross).
                transientSlow = transientFast;
                triggerReads.store(5, std::memory_order_relaxed);
                gateTarget = 0.0f;
                // A zero-length tap must not keep the loop shut for good.
                reopenCountdown = std::max(1, tapMode == 2 ? 2 * autoClearLength : autoClearLength);
            }
        }

        gate += (gateTarget - gate) * gateCoefficient;
        // The gate scales the envelope's share as well as the set feedback. Envelope 0.4 with
        // amount 0.5, feedback 0.6 and an open gate make 0.8, hence a loop gain of 0.801.
        const float f = (envelopeValue * feedbackEnvelopeAmount + feedbackAmount.current) * gate;
        // Zero means no reopening is pending, so the test has to come before the decrement;
        // otherwise an idle counter would run into negative numbers.
        if (reopenCountdown != 0 && --reopenCountdown == 0)
            gateTarget = 1.0f;
        // Never a phase inversion, never above 1.5.
        const float loopGain = f < 0.0f ? 0.001f : std::min(f, 1.499f) + 0.001f;

        fadeIn += fadeInStep;
        float lineInL, lineInR;
        if (tapMode == 2)
        {
            // The input enters on the left; the right line carries only the left's echo.
            lineInL = (feedbackR * loopGain + inL) * fadeIn;
            // No loop gain here: a round passes through both lines and is scaled once, on its way
            // back into the left. This is also why the gate stays shut for two tap lengths in this
            // mode.
            lineInR = feedbackL * fadeIn;
        }
        else
        {
            lineInL = (feedbackL * loopGain + inL) * fadeIn;
            lineInR = (inR + feedbackR * loopGain) * fadeIn;
        }

        lowpassLeft += (lineInL - lowpassLeft) * lowpassCoefficient;
        lowpassRight += (lineInR - lowpassRight) * lowpassCoefficient;
        // A blend of 0 bypasses the low-pass and 1 uses it fully. The filter state runs on in
        // either case, so the blend can be raised without a stale state being heard.
        float yL = lowpassLeft * lowpassBlend + lineInL * (1.0f - lowpassBlend);
        float yR = lowpassRight * lowpassBlend + lineInR * (1.0f - lowpassBlend);
        peakFilter.processStereoSmoothed(yL, yR, yL, yR);
        feedbackHighpass.processStereoSmoothed(yL, yR, yL, yR);
        // Saturation reaching the scale k at twice k, then the loop's limiter.
        yL = saturatorScale * Tamber::Dsp::quadraticClip(yL / saturatorScale) / limiterScale;
        yR = saturatorScale * Tamber::Dsp::quadraticClip(yR / saturatorScale) / limiterScale;
        // The signal enters divided by limiterScale and is multiplied by it again when written to
        // the line. The scale thus shifts the level at which the limiter acts without changing
        // quiet echoes: at a scale of 4, a level of 2 reaches the limiter as 0.5.
        feedbackLimiter->processStereo(yL, yR);
        // Only finite samples go into the line, as a broken one would return with every round of
        // the feedback.
        lineL[writeIndex] = finiteOrZero(yL * limiterScale);
        lineR[writeIndex] = finiteOrZero(yR * limiterScale);

        feedbackAmount.advance();
        directSend.advance();
        const float directL = directSend.current * blendL;
        const float directR = directSend.current * blendR;
        delaySend.advance();
        // Kept apart from the sum below so that runWetLoop can subtract it and get the echoes
        // alone without another pair of buffers.
        directPair[0][i] = directL;
        directPair[1][i] = directR;
        reverbInputPair[0][i] = echoL * delaySend.current + directL;
        reverbInputPair[1][i] = echoR * delaySend.current + directR;
    }
    shownEnvelope.store(envelopeValue, std::memory_order_relaxed);
}

// Joins the finished parts of a piece into the output. It relies on runDelayLoop having filled the
// envelope, direct and reverb input buffers, and on reverbWorkPair holding the reverb's output by
// now.
void SynthMultiChain::runWetLoop(float** out, std::int32_t n) noexcept
{
    float* preL = preDelayLeft.data();
    float* preR = preDelayRight.data();
    const std::int32_t length = preDelayLength;
    const float fs = sampleRate;
    const auto read = [this, length](const float* line, std::int32_t delay) {
        std::int32_t r = preDelayWriteIndex - delay;
        if (r < 0)
            r += length;
        return line[r];
    };

    for (std::int32_t i = 0; i < n; ++i)
    {
        wetEQMix.advance();
        preDelayWindow += windowStep;
        if (preDelayWindow > 1.0f)
        {
            preDelayWindow = 0.0f;
            preDelay.target = preDelayTarget;
            preDelay.advanceWindow();
        }
        // Written before it is read, unlike the delay lines, so a pre-delay of 0 gives the present
        // sample with no extra one.
        preL[preDelayWriteIndex] = reverbWorkPair[0][i];
        preR[preDelayWriteIndex] = reverbWorkPair[1][i];
        const float reverbL =
            read(preL, preDelay.current) * preDelayWindow + read(preL, preDelay.previous) * (1.0f - preDelayWindow);
        const float reverbR =
            read(preR, preDelay.current) * preDelayWindow + read(preR, preDelay.previous) * (1.0f - preDelayWindow);
        preDelayWriteIndex = preDelayWriteIndex + 1 == length ? 0 : preDelayWriteIndex + 1;

        delayWetSend.advance();
        reverbSend.advance();
        // Reverb input minus direct part leaves the echo times delaySend. With an echo of 0.5, a
        // send of 0.8 and a direct part of 0.3, 0.7 - 0.3 = 0.4 goes on to delayWetSend.
        float wetL = reverbSend.current * reverbL + delayWetSend.current * (reverbInputPair[0][i] - directPair[0][i]);
        float wetR = reverbSend.current * reverbR + delayWetSend.current * (reverbInputPair[1][i] - directPair[1][i]);

        const float xL = chainPair[0][i];
        const float xR = chainPair[1][i];
        if (compressorRouting == 1)
        {
            // The dry signal, boosted, keys the wet one.
            mainCompressor->processStereoKeyed(wetL, wetR, boost * xL, boost * xR);
            // makeUp advances inside each routing branch and not once before them, so a new branch
            // has to advance it too. Here the boost went only to the key signal, so no cut
            // follows.
            makeUp.advance();
            wetL *= makeUp.current;
            wetR *= makeUp.current;
            const float level = std::max(std::abs(wetL), std::abs(wetR));
            sidechainEnvelope +=
                (level - sidechainEnvelope) * (level > sidechainEnvelope ? sidechainRise : sidechainFall);
            // Holds the wet level near 0.5: an envelope of 1.0 gives a gain of 0.5, and at exactly
            // 0.5 the gain would be 1, so the limiting sets in without a step.
            if (sidechainEnvelope > 0.5f)
            {
                const float g = 1.0f / (2.0f * sidechainEnvelope);
                wetL *= g;
                wetR *= g;
            }
        }
        else if (compressorRouting == 2)
        {
            wetL *= boost;
            wetR *= boost;
            mainCompressor->processStereo(wetL, wetR);
            makeUp.advance();
            wetL *= makeUp.current * cut;
            wetR *= makeUp.current * cut;
        }

        // Wet EQ: shelves and low-pass follow their ramps; a fresh high-pass every 10 ms
        // is faded in over the next 10, so its corner moves without clicks.
        if (lowShelfGain.current != lowShelfGain.target)
        {
            lowShelfGain.advance();
            lowShelf.setLowShelf(false, heldBelowNyquist(800.0f, fs), std::sqrt(lowShelfGain.current), 0.25f, 1.0f, fs);
        }
        if (highShelfGain.current != highShelfGain.target)
        {
            highShelfGain.advance();
            highShelf.setHighShelf(false, heldBelowNyquist(5000.0f, fs), std::sqrt(highShelfGain.current), 0.25f, 1.0f,
                                   fs);
        }
        highpassFade += highpassFadeStep;
        if (highpassFade > 1.0f)
        {
            // The swap comes when the new filter has full weight, and the copy takes over its
            // running state, so the sound continues unbroken. The fresh filter starts with cleared
            // states at weight 0 and settles while it is faded in.
            highpassOld = highpassNew;
            highpassNew.setHighpass(true, heldBelowNyquist(wetHighpassCutoff, fs), 0.7f, 1.0f, fs);
            highpassFade = 0.0f;
        }
        if (wetLowpassCutoff.current != wetLowpassCutoff.target)
        {
            wetLowpassCutoff.advance();
            wetLowpass.setLowpass(false, heldBelowNyquist(wetLowpassCutoff.current, fs), fs);
        }
        float yL, yR;
        highShelf.processStereoSmoothed(wetL, wetR, yL, yR);
        lowShelf.processStereoSmoothed(yL, yR, yL, yR);
        float oldL, oldR, newL, newR;
        highpassOld.processStereo(yL, yR, oldL, oldR);
        highpassNew.processStereo(yL, yR, newL, newR);
        yL = (1.0f - highpassFade) * oldL + highpassFade * newL;
        yR = (1.0f - highpassFade) * oldR + highpassFade * newR;
        wetLowpass.processStereoSmoothed(yL, yR, yL, yR);
        // The filters above run even when this mix is 0, which keeps their states in step with the
        // signal for the moment the EQ is turned on.
        const float eq = wetEQMix.current;
        wetL = wetL * (1.0f - eq) + yL * eq;
        wetR = wetR * (1.0f - eq) + yR * eq;

        wetWidth.advance();
        balanceLeft.advance();
        balanceRight.advance();
        // Sum and difference are not halved: at width 1, left 0.3 and right 0.1 become 0.6 and 0.2
        // before the balance gains. Those gains carry the level as well as the balance.
        const float mid = wetL + wetR;
        const float side = (wetL - wetR) * wetWidth.current;
        wetL = balanceLeft.current * (mid + side);
        wetR = balanceRight.current * (mid - side);

        updateDryWetTarget(envelopeBuffer[i] * mixEnvelopeAmount);
        // The gains glide to targets that may move with every sample, so a fast envelope or a mix
        // change does not click.
        dryGain += (dryGainTarget - dryGain) * dryWetCoefficient;
        wetGain += (wetGainTarget - wetGain) * dryWetCoefficient;
        float l = xL * dryGain + wetL * wetGain;
        float r = xR * dryGain + wetR * wetGain;

        // The third compressor place acts on the finished dry and wet mix. The boost drives the
        // compressor, and the cut is applied after it together with the make-up gain.
        if (compressorRouting == 0)
        {
            l *= boost;
            r *= boost;
            mainCompressor->processStereo(l, r);
            makeUp.advance();
            l *= makeUp.current * cut;
            r *= makeUp.current * cut;
        }

        outputGain.advance();
        outputWidth.advance();
        const float sum = l + r;
        const float difference = (l - r) * outputWidth.current;
        out[0][i] = (difference + sum) * outputGain.current;
        out[1][i] = (sum - difference) * outputGain.current;
    }
}

// Works in place on the chain's output: EQ slots first, limiter after them, so boosts made by the
// EQs are still caught. The peaks are taken last and show what leaves the chain.
void SynthMultiChain::runOutputStages(float** out, std::int32_t n, std::uint64_t hostFlags) noexcept
{
    // The output EQs hear the chain's output, which sounds whenever the chain runs: they
    // must not rest on a silent-input flag that describes the chain's own input.
    for (Slot s : {ProfileEQSlot, ManualEQSlot})
    {
        std::uint64_t word = hostFlags & ~(kxProcessInputSilent | kxProcessOutputSilent);
        slots[static_cast<std::size_t>(s)].process(out, out, n, &word, 0);
    }

    float peakL = 0.0f, peakR = 0.0f;
    for (std::int32_t i = 0; i < n; ++i)
    {
        float l = out[0][i];
        float r = out[1][i];
        if (limiterRuns)
        {
            const float v = std::max(std::abs(r), std::abs(l) + 0.01f) / limiterLevel;
            // Rises at once and falls towards 0.99, just under the threshold of 1, so at rest the
            // gain is exactly 1. At a level of 0.5, a right peak of 1.0 gives 2 and a gain of 0.5.
            // Both channels get the same gain, which keeps the stereo image in place.
            limiterEnvelope = v > limiterEnvelope ? v : limiterEnvelope + (0.99f - limiterEnvelope) * limiterRelease;
            // A broken sample must not leave the limiter stuck.
            limiterEnvelope = finiteOrZero(limiterEnvelope);
            if (limiterEnvelope > 1.0f)
            {
                const float g = 1.0f / limiterEnvelope;
                l *= g;
                r *= g;
                out[0][i] = l;
                out[1][i] = r;
            }
        }
        peakL = std::max(peakL, std::abs(l));
        peakR = std::max(peakR, std::abs(r));
    }
    if (layout.levelMeters)
        peaks.hearOutput(peakL, peakR);
}

} // namespace Fenn::Q7M
