/*
 * Runs two channels through one of two ladder models and hides menu changes behind a fade.
 * applyParameter stores menu choices as requests and gain and drive as targets, while cutoff and
 * resonance go straight to both models. When process finds a request that differs from the applied
 * value, it fades out and waits; once idle has answered, it applies the requests and fades in.
 * fadeState is the one value idle and process hand to each other. processFrame is a separate path
 * that runs only the vcf filters and ignores the fade.
 */
#include "dsplib/effects/filter/SaturationFilter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/filters/LadderResponses.h"

namespace Fenn::Q7M {

namespace {

// Joins the names in table order, so a menu index is also the index of the response. The separator
// goes in front of every name but the first.
std::string responseMenu()
{
    std::string items;
    for (const LadderResponse& response : ladderResponses)
    {
        if (!items.empty())
            items += '|';
        items += response.name;
    }
    return items;
}

const kxParameterTypeString modelType("DCF|VCF", -1);
const kxParameterTypeString responseType(responseMenu().c_str(), -1);
const kxParameterTypeString saturationType(ladderSaturationNames, -1);
const kxParameterTypeFloat driveType("%.1f", "dB", 0.0f, 12.0f);
const kxParameterTypeExp saturationFilterCutoffType("Hz", nullptr, 55.0f, 20000.0f);
const kxParameterTypeExp resonanceType(nullptr, "%.1f", 0.707f, 20.0f);
const kxParameterTypedB outputType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");

const kxParameterInfo saturationFilterParameters[SaturationFilter::NumParameters] = {
    {"FilterType", "Filter Mode", &modelType, "", 0, 0, 0.0f, 2},
    {"FilterAlgorithm", "Filter Type", &responseType, "", 1, 0, 0.0f, 2},
    {"DistortionMode", "Saturation Type", &saturationType, "", 2, 0, 1.0f, 2},
    {"DistortionGain", "Saturation Drive", &driveType, "", 3, 0, 0.0f, 0},
    {"CutoffFrequency", "Cutoff Frequency", &saturationFilterCutoffType, "", 4, 0, 1.0f, 0},
    {"ResonanceFactor", "Resonance", &resonanceType, "", 5, 0, 0.1f, 0},
    {"OutputGain", "Output Gain", &outputType, "", 6, 0, 1.0f, 0},
};

constexpr float fadeSeconds = 0.03f;

// The per-block step of a glide; a step too small to matter snaps the value instead.
float glideStep(float target, float& current, float smoothing) noexcept
{
    const float step = (target - current) * smoothing;
    // Zero doubles as the sign that the glide has arrived, which startGlides tests. With a gap of
    // 0.5 and a smoothing of 0.001 the step is 0.0005 per sample.
    if (std::fabs(step) < 1e-6f)
    {
        current = target;
        return 0.0f;
    }
    return step;
}

} // namespace

// Two filters of each model match the initial channelCount, so loops over the channels stay in
// range before a stream is set.
SaturationFilter::SaturationFilter(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), dcf(std::make_unique<SaturationLadderFilter[]>(2)),
      vcf(std::make_unique<AnalogLadderFilter[]>(2))
{
    initParameters(saturationFilterParameters, NumParameters, NumParameters);
}

SaturationFilter::~SaturationFilter() = default;

bool SaturationFilter::menuChanged() const noexcept
{
    return modelRequested != modelApplied || responseRequested != responseApplied ||
           saturationRequested != saturationApplied;
}

// Writes both models, whichever one is running, so the other can take over at a switch with the
// same settings. The menu values are handed over as requests; process follows up with the update
// calls of the running model.
void SaturationFilter::writeSettings(std::int32_t c) noexcept
{
    SaturationLadderFilter& d = dcf[c];
    AnalogLadderFilter& v = vcf[c];
    d.requestResponse(responseApplied);
    d.requestModel(saturationApplied);
    v.requestedResponse = responseApplied;
    v.requestedSaturation = saturationApplied;
    d.setDrive(driveTarget);
    v.setDrive(driveTarget);
    d.setCutoff(cutoffValue);
    v.setCutoff(cutoffValue);
    d.setResonance(resonance);
    v.setResonance(resonance);
}

// Called by process only in the Switched state, where the fade gain starts from 0, so the jump in
// the filters is not heard.
void SaturationFilter::applyMenus() noexcept
{
    modelApplied = modelRequested;
    responseApplied = responseRequested;
    saturationApplied = saturationRequested;
    for (std::int32_t c = 0; c < channelCount; ++c)
        writeSettings(c);
}

void SaturationFilter::prepareChannel(std::int32_t c) noexcept
{
    // The models are first updated with the drive the glide has reached; writeSettings then hands
    // over the target. The two differ when a channel restarts in the middle of a glide.
    dcf[c].setDrive(driveCurrent);
    dcf[c].updateModel();
    vcf[c].setDrive(driveCurrent);
    vcf[c].updateSaturationGains();
    writeSettings(c);
    if (sampleRate > 0.0f)
    {
        dcf[c].setInverseSampleRate(invSampleRate);
        vcf[c].setSampleTime(invSampleRate);
    }
}

// Discards the recursive state of one channel and leaves the others running. The 44100 only stands
// in while no sample rate is known.
void SaturationFilter::restartChannel(std::int32_t c) noexcept
{
    dcf[c] = SaturationLadderFilter(sampleRate > 0.0f ? sampleRate : 44100.0f);
    vcf[c].init();
    prepareChannel(c);
}

bool SaturationFilter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The arrays only grow: after six inputs, a stream with two keeps all six filters. New arrays
    // hold bare filters until the restart loop below prepares them.
    if (streamInfo && channelCount < streamInfo->numInputs)
    {
        channelCount = streamInfo->numInputs;
        dcf = std::make_unique<SaturationLadderFilter[]>(static_cast<std::size_t>(channelCount));
        vcf = std::make_unique<AnalogLadderFilter[]>(static_cast<std::size_t>(channelCount));
    }
    gainDirty = false;
    smoothingActive = false;
    gainCurrent = gainTarget;
    driveCurrent = driveTarget;
    // The cutoff is kept in Hz: a new rate gives a new fraction of it.
    if (sampleRate > 0.0f)
    {
        // 4410 Hz at 44100 Hz is a fraction of 0.1, stored as 0.001.
        const float f = saturationFilterCutoffType.normalisedToValue(getParameter(CutoffFrequency)) / sampleRate;
        cutoffValue = f * f * f;
    }
    fadeGain = 1.0f;
    // No fade-out is needed for these, since every filter is rebuilt below.
    modelApplied = modelRequested;
    responseApplied = responseRequested;
    saturationApplied = saturationRequested;
    // Both filters as new ones (stages, glides, biases), their settings written again.
    for (std::int32_t c = 0; c < channelCount; ++c)
        restartChannel(c);
    // Skips the wait for idle: the next sounding block takes the Switched branch and fades in from
    // 0.
    fadeState.store(Switched, std::memory_order_release);
    return true;
}

void SaturationFilter::idle()
{
    // Only a waiting switch is answered; in any other state the exchange fails and the fade goes
    // on undisturbed. While the state is WaitingForIdle process never stores to it, so this answer
    // cannot be overwritten.
    std::int32_t waiting = WaitingForIdle;
    fadeState.compare_exchange_strong(waiting, Switched, std::memory_order_acq_rel);
    kxDSP::idle();
}

void SaturationFilter::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case FilterType: modelRequested = modelType.normalisedToIndex(value) == 1 ? VCF : DCF; break;
    case FilterAlgorithm: responseRequested = responseType.normalisedToIndex(value); break;
    case DistortionMode: saturationRequested = saturationType.normalisedToIndex(value); break;
    // Only the target moves here; the next block starts the glide.
    case DistortionGain:
        driveTarget = value;
        gainDirty = true;
        break;
    case CutoffFrequency:
        // Without a sample rate the old value stays, and setStreamInfo works it out later from the
        // stored parameter.
        if (sampleRate > 0.0f)
        {
            const float f = saturationFilterCutoffType.normalisedToValue(value) / sampleRate;
            cutoffValue = f * f * f;
        }
        reapplyParameter(CutoffFrequency);
        break;
    case ResonanceFactor:
        resonance = value;
        reapplyParameter(ResonanceFactor);
        break;
    case OutputGain:
        gainTarget = value;
        gainDirty = true;
        break;
    default: break;
    }
}

// Covers both models on all channels; an index other than these two does nothing.
void SaturationFilter::reapplyParameter(std::int64_t index) noexcept
{
    for (std::int32_t c = 0; c < channelCount; ++c)
    {
        if (index == CutoffFrequency)
        {
            dcf[c].setCutoff(cutoffValue);
            vcf[c].setCutoff(cutoffValue);
        }
        else if (index == ResonanceFactor)
        {
            dcf[c].setResonance(resonance);
            vcf[c].setResonance(resonance);
        }
    }
}

// Works out the steps for one block from the distance still left, so a glide slows as it nears its
// target. gainDirty stays set until both steps are zero, which brings process back here in each
// following block.
void SaturationFilter::startGlides() noexcept
{
    gainDirty = false;
    gainStep = glideStep(gainTarget, gainCurrent, smoothingStep);
    driveStep = glideStep(driveTarget, driveCurrent, smoothingStep);
    smoothingActive = gainStep != 0.0f || driveStep != 0.0f;
    gainDirty = smoothingActive;
}

// Updates the running model alone, as this is called for every sample of a glide; the other one
// gets its drive from writeSettings at the switch.
void SaturationFilter::setModelDrive(std::int32_t c) noexcept
{
    if (modelApplied == VCF)
    {
        vcf[c].setDrive(driveCurrent);
        vcf[c].updateSaturationGains();
    }
    else
    {
        dcf[c].setDrive(driveCurrent);
        dcf[c].updateModel();
    }
}

void SaturationFilter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                               std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(channelCount >= 2);
    std::int32_t state = fadeState.load(std::memory_order_acquire);

    if (!updateSilenceTail(flags, numSamples))
    {
        // A glide or a menu change still goes on through silence, so it is not lost.
        if (!gainDirty && !(state == Running && menuChanged()))
        {
            // fadeState is not stored on this path, so an unfinished fade resumes with the next
            // sounding block.
            gainCurrent = gainTarget;
            driveCurrent = driveTarget;
            return;
        }
        io.markSounding();
    }

    // Tested only in Running: a menu moved during a fade waits for its end, and one moved back
    // during the fade-out still goes through the whole cycle. At 44100 Hz the step is -1/1323.
    if (state == Running && menuChanged())
    {
        state = FadingOut;
        fadeGain = 1.0f;
        fadeStep = -1.0f / (fadeSeconds * sampleRate);
    }
    else if (state == Switched)
    {
        applyMenus();
        state = FadingIn;
        fadeGain = 0.0f;
        fadeStep = 1.0f / (fadeSeconds * sampleRate);
    }
    else if (state == WaitingForIdle)
    {
        // The filters are left alone until idle has let the switch go ahead.
        for (int c = 0; c < 2; ++c)
            std::fill_n(io.out(c), numSamples, 0.0f);
        return;
    }

    if (gainDirty)
        startGlides();

    // Read after applyMenus, so a block that performs the switch already runs the new model.
    const bool useVcf = modelApplied == VCF;
    for (std::int32_t c = 0; c < 2; ++c)
    {
        if (useVcf)
        {
            vcf[c].updateTypeCoefficients();
            vcf[c].updateSaturationGains();
        }
        else
        {
            dcf[c].updateMode();
            dcf[c].updateModel();
        }
    }

    float sums[2] = {};
    for (std::int64_t i = offset; i < offset + numSamples; ++i)
    {
        if (smoothingActive)
        {
            gainCurrent += gainStep;
            driveCurrent += driveStep;
        }
        // In Running the step is 0 and the gain 1, so this changes nothing.
        fadeGain += fadeStep;
        if (state == FadingIn && fadeGain > 1.0f)
        {
            fadeStep = 0.0f;
            fadeGain = 1.0f;
            state = Running;
        }
        else if (state == FadingOut && fadeGain < 0.0f)
        {
            // The step is cleared too, so the rest of the block stays at exactly zero.
            fadeStep = 0.0f;
            fadeGain = 0.0f;
            state = FadedOut;
        }
        const float gain = fadeGain * gainCurrent;
        for (std::int32_t c = 0; c < 2; ++c)
        {
            if (smoothingActive)
                setModelDrive(c);
            const float x = inputs[c][i];
            const float y = useVcf ? vcf[c].processSaturated(x) : dcf[c].process(x);
            // A NaN or infinity in any sample stays in the sum, so one test per channel after the
            // loop is enough.
            sums[c] += y;
            outputs[c][i] = gain * y;
        }
    }

    // FadedOut lasts only to the end of the block and is never stored; from here on idle may
    // answer.
    if (state == FadedOut)
        state = WaitingForIdle;
    fadeState.store(state, std::memory_order_release);

    // With silent input but audible output the tail is refilled, so a ringing filter runs on until
    // its output is silent.
    if (flags && (*flags & kxProcessInputSilent) != 0 && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;

    // A broken input sample would stay in a model for good; that channel starts again.
    for (std::int32_t c = 0; c < 2; ++c)
        if (!std::isfinite(sums[c]))
            restartChannel(c);
}

void SaturationFilter::processFrame(float** inputs, float** outputs) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && streamInfo != nullptr);
    // Six filters with two inputs and one output give one channel; negative stream counts become
    // 0.
    const std::int32_t channels =
        std::min({channelCount, std::max(streamInfo->numInputs, 0), std::max(streamInfo->numOutputs, 0)});
    bool typeStale = false;
    for (std::int32_t c = 0; c < channels; ++c)
        typeStale = typeStale || vcf[c].appliedSaturation != vcf[c].requestedSaturation ||
                    vcf[c].appliedResponse != vcf[c].requestedResponse;
    const bool glide = gainDirty;
    if (glide)
    {
        // Steps are worked out and applied once per call, so each frame moves by a share of the
        // distance left.
        startGlides();
        gainCurrent += gainStep;
        driveCurrent += driveStep;
    }
    // Without a process block since the stream set-up, the VCF model would have no
    // character applied yet and stay silent.
    if (glide || typeStale)
    {
        for (std::int32_t c = 0; c < channels; ++c)
        {
            vcf[c].setDrive(driveCurrent);
            vcf[c].updateTypeCoefficients();
            vcf[c].updateSaturationGains();
        }
    }
    for (std::int32_t c = 0; c < channels; ++c)
        outputs[c][0] = vcf[c].processLight(inputs[c][0]);
}

} // namespace Fenn::Q7M
