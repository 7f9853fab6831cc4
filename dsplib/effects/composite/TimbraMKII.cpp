/*
 * Runs a stereo block through six switchable parts in a fixed order, then through one global stage
 * of gain, high-pass, low-pass and width. Parameters form one flat list: the composite's own
 * values become targets or slot switches here, and the rest go to the part that owns them.
 * setParameter writes the targets, and runGlobalStage moves the working values towards them as
 * samples pass. setStreamInfo has to come before process, since it sizes the scratch pair, replays
 * the stored values and snaps the working values to their targets. Once the input tail has ended
 * and no running part sounds, process returns before the global stage.
 */
#include "dsplib/effects/composite/TimbraMKII.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/drive/DigitalDistortion.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/drive/VinylNoise.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dsplib/effects/modulation/VolumeMods.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/filters/HeldBelowNyquist.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypedB gainType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const TimbraMKII::kxParameterTypeHP highpassType;
const TimbraMKII::kxParameterTypeLP lowpassType;
const kxParameterTypeFloat widthType("%.0f", "%", 0.0f, 200.0f);

// Rows stand in the order of the Parameter enum, because getParameterInfo indexes the table with
// the flat index directly.
const kxParameterInfo ownParameters[TimbraMKII::NumOwnParameters] = {
    {"VibOn", "Pitch Mods On", &onOffType, nullptr, 0, 0, 0.0f, 0},
    {"DistOn", "Distortion On", &onOffType, nullptr, 1, 0, 0.0f, 0},
    {"DigitalOn", "Digital Mods On", &onOffType, nullptr, 2, 0, 0.0f, 0},
    {"NoiseOn", "Vinyl Noise On", &onOffType, nullptr, 3, 0, 0.0f, 0},
    {"VolOn", "Volume Mods On", &onOffType, nullptr, 4, 0, 0.0f, 0},
    {"EQOn", "Timbre Mods On", &onOffType, nullptr, 5, 0, 0.0f, 0},
    {"GlobalDepth", "Intensity", &kxParameterTypePercent::shared(), nullptr, 6, 0, 1.0f, 0},
    {"GlobalGain", "Global Gain", &gainType, nullptr, 7, 0, 0.707f, 0},
    {"GlobalHP", "Global High-Pass", &highpassType, nullptr, 8, 0, 0.0f, 0},
    {"GloablLP", "Global Low-Pass", &lowpassType, nullptr, 9, 0, 1.0f, 0},
    {"GlobalWidth", "Global Width", &widthType, nullptr, 10, 0, 0.5f, 0},
};

// Where the parts' public parameters sit in the flat list.
constexpr std::int64_t vibratoFirst = 11;
// Each start is the previous start plus that part's count of public parameters: the vibrato holds
// 11 to 20, so the distortion begins at 21. If a part gains or loses a public parameter, the later
// starts and numParameters must move with it.
constexpr std::int64_t distortionFirst = 21;
constexpr std::int64_t digitalFirst = 28;
constexpr std::int64_t noiseFirst = 39;
constexpr std::int64_t volumeFirst = 52;
constexpr std::int64_t eqFirst = 61;

/** The filters' corner texts: "Off" (with no unit) at the end of the range where the filter is out. */
void valueOrOff(const kxParameterTypeExp& type, bool off, float value, char* text, std::size_t size)
{
    // The qualified call in the other branch skips virtual dispatch. A plain type.valueToText
    // would reach the HP or LP override, which calls this helper again without end.
    if (off)
        kxCopyTextInto(text, size, "Off");
    else
        type.kxParameterTypeExp::valueToText(value, text, size);
}

void unitOrNone(const kxParameterTypeExp& type, bool off, float value, char* text, std::size_t size)
{
    if (off)
        kxCopyTextInto(text, size, "");
    else
        type.kxParameterTypeExp::getUnitText(value, text, size);
}

} // namespace

TimbraMKII::kxParameterTypeHP::kxParameterTypeHP() : kxParameterTypeExp("Hz", "%.0f", 20.0f, 6000.0f) {}

void TimbraMKII::kxParameterTypeHP::valueToText(float value, char* text, std::size_t size) const
{
    // The same 0.01 bound sets highpassTarget to 0 in setParameter, so the text reads "Off" just
    // where the filter fades out. Exactly 0.01 still shows a frequency.
    valueOrOff(*this, value < 0.01f, value, text, size);
}

void TimbraMKII::kxParameterTypeHP::getUnitText(float value, char* text, std::size_t size) const
{
    unitOrNone(*this, value < 0.01f, value, text, size);
}

TimbraMKII::kxParameterTypeLP::kxParameterTypeLP() : kxParameterTypeExp("Hz", "%.0f", 200.0f, 20000.0f) {}

void TimbraMKII::kxParameterTypeLP::valueToText(float value, char* text, std::size_t size) const
{
    // Matches the bound in setParameter for lowpassTarget; change both together, or the text and
    // the sound disagree near the top of the range.
    valueOrOff(*this, value > 0.99f, value, text, size);
}

void TimbraMKII::kxParameterTypeLP::getUnitText(float value, char* text, std::size_t size) const
{
    unitOrNone(*this, value > 0.99f, value, text, size);
}

// The unique_ptr members own the parts, while the slots get plain pointers. Slots are filled in
// processing order, which differs from the order of creation: the EQ is created first but runs
// last.
TimbraMKII::TimbraMKII(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Q7Effect(parent_, info), eq(std::make_unique<ProfiledEQ>(parent_, info)),
      vibrato(std::make_unique<DoubleVibrato>(parent_, info)), noise(std::make_unique<VinylNoise>(parent_, info)),
      digital(std::make_unique<DigitalDistortion>(parent_, info)),
      distortion(std::make_unique<ProfiledDistortion>(parent_, info)),
      volume(std::make_unique<VolumeMods>(parent_, info))
{
    slots[VibratoSlot].part = vibrato.get();
    slots[DistortionSlot].part = distortion.get();
    slots[DigitalSlot].part = digital.get();
    slots[NoiseSlot].part = noise.get();
    slots[VolumeSlot].part = volume.get();
    slots[EQSlot].part = eq.get();
    // Both counts are the flat list's; the values past the own ones are the parts'.
    initParameters(ownParameters, numParameters, numParameters);
}

TimbraMKII::~TimbraMKII()
{
    // Explicit resets delete the parts in the order they were created; left to the language,
    // members would go in reverse. The slots outlive this body and still hold the old pointers, so
    // nothing may reach a part through them from here on.
    eq.reset();
    vibrato.reset();
    noise.reset();
    digital.reset();
    distortion.reset();
    volume.reset();
}

// Tests the ranges from the top down, so the first start that is not above the index names the
// part. Index 30 fails 61, 52 and 39, passes 28, and gives the digital part's own index 2. Callers
// turn away 64 and above before calling; negative indices reach the last line and get no part.
TimbraMKII::Mapped TimbraMKII::map(std::int64_t index) const noexcept
{
    if (index >= eqFirst && index < numParameters)
        return {eq.get(), index - eqFirst};
    if (index >= volumeFirst)
        return {volume.get(), index - volumeFirst};
    if (index >= noiseFirst)
        return {noise.get(), index - noiseFirst};
    if (index >= digitalFirst)
        return {digital.get(), index - digitalFirst};
    if (index >= distortionFirst)
        return {distortion.get(), index - distortionFirst};
    if (index >= vibratoFirst)
        return {vibrato.get(), index - vibratoFirst};
    return {nullptr, -1};
}

std::int64_t TimbraMKII::getNumParameters(std::int32_t which)
{
    return which == 0 || which == 1 ? numParameters : 0;
}

const kxParameterInfo* TimbraMKII::getParameterInfo(std::int64_t index)
{
    if (index >= 0 && index < NumOwnParameters)
        return &ownParameters[index];
    // Only the upper bound needs a test here: a negative index gets no part from map and ends as
    // nullptr below.
    if (index >= numParameters)
        return nullptr;
    const Mapped m = map(index);
    return m.part ? m.part->getParameterInfo(m.index) : nullptr;
}

float TimbraMKII::getParameter(std::int64_t index)
{
    // Own values are read from the stored array, but a part's value is asked from the part, so a
    // change made on the part directly shows up here too.
    if (index >= 0 && index < NumOwnParameters)
        return values[index];
    if (index >= numParameters)
        return 0.0f;
    const Mapped m = map(index);
    return m.part ? m.part->getParameter(m.index) : 0.0f;
}

void TimbraMKII::resetToDefaults()
{
    // The casts give the braced list a single element type; the six distinct pointer types could
    // not form one by themselves.
    for (kxDSP* part :
         {static_cast<kxDSP*>(eq.get()), static_cast<kxDSP*>(vibrato.get()), static_cast<kxDSP*>(noise.get()),
          static_cast<kxDSP*>(digital.get()), static_cast<kxDSP*>(distortion.get()), static_cast<kxDSP*>(volume.get())})
        part->resetToDefaults();
}

void TimbraMKII::idle()
{
    for (kxDSP* part :
         {static_cast<kxDSP*>(eq.get()), static_cast<kxDSP*>(vibrato.get()), static_cast<kxDSP*>(noise.get()),
          static_cast<kxDSP*>(digital.get()), static_cast<kxDSP*>(distortion.get()), static_cast<kxDSP*>(volume.get())})
        part->idle();
}

void TimbraMKII::setParameter(std::int64_t index, float value)
{
    if (index >= 0 && index < NumOwnParameters)
    {
        // The value is stored before it is acted on, because setStreamInfo later replays the
        // stored values through this method to rebuild the targets.
        kxDSP::setParameter(index, value);
        const float x = value;
        switch (index)
        {
        case GlobalDepth:
        {
            // The noise must not start on the transients the new depths cause.
            noise->setData(kxFourCC("redu"), nullptr, 0);
            // The exponent lifts the middle of the range and leaves the ends alone: 0 gives 0, 0.5
            // gives about 0.66, 1 gives 1. Parts that are switched off receive the depth as well,
            // so they hold the current one when switched on.
            const float d = std::pow(x, 0.6f);
            vibrato->setParameter(DoubleVibrato::VibDepthOffset, d);
            noise->setParameter(VinylNoise::NoiseDepthOffset, d);
            digital->setParameter(DigitalDistortion::DigitalDepthOffset, d);
            distortion->setParameter(ProfiledDistortion::DistDepthOffset, d);
            volume->setParameter(VolumeMods::VolDepthOffset, d);
            eq->setParameter(ProfiledEQ::EQDepthOffset, d);
            break;
        }
        // A square law with +6 dB at the top: 0 gives silence, the default 0.707 gives about 1.0
        // (0 dB), and 1 gives 2.0.
        case GlobalGain: gainTarget = 2.0f * x * x; break;
        case GlobalHP:
            // No glide is needed for this corner: runGlobalStage takes it up the next time it
            // renews highpassB, and the crossfade hides the jump.
            highpassFrequency = highpassType.normalisedToValue(x);
            highpassTarget = x < 0.01f ? 0.0f : 1.0f;
            break;
        case GloablLP:
            // Only the target moves here; runGlobalStage glides the working corner to it in small
            // steps.
            lowpassFrequencyTarget = lowpassType.normalisedToValue(x);
            lowpassTarget = x > 0.99f ? 0.0f : 1.0f;
            break;
        // 0 gives mono, 0.5 leaves the image as it is, and 1 doubles the side signal.
        case GlobalWidth: widthTarget = 2.0f * x; break;
        // Indices 0 to 5 land here and serve as slot numbers without translation, so the first six
        // Parameter entries must keep the same order as the Slot enum.
        default: slots[static_cast<std::size_t>(index)].on = x > 0.5f; break;
        }
        return;
    }

    const Mapped m = index < numParameters ? map(index) : Mapped{nullptr, -1};
    if (!m.part)
        return;
    // The noise part is told before the distortion changes, with one key for the drive and another
    // for the model. A change made straight on the part returned by profiledDistortion() skips
    // this notice.
    if (m.part == distortion.get() && m.index == ProfiledDistortion::DistMasterDrive)
        noise->setData(kxFourCC("redu"), nullptr, 0);
    else if (m.part == distortion.get() && m.index == ProfiledDistortion::DistModel)
        noise->setData(kxFourCC("red2"), nullptr, 0);
    m.part->setParameter(m.index, value);
    // The event carries the flat index, not the part's own, so a listener can use it with this
    // object's getParameter and getParameterInfo.
    if (listener)
        listener->dspEvent(this, kxEventParameterChanged, index, nullptr, 0, value);
}

bool TimbraMKII::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The scratch pair is sized with a stream only: a reset without one (from an owner's
    // slot, on the audio thread) keeps it.
    if (info && (info->blockSize != scratchLength || !scratchLeft))
    {
        // scratchLength is also the largest block process accepts. A block size of zero or less
        // still yields one sample of storage.
        scratchLength = std::max(1, info->blockSize);
        scratchLeft = std::make_unique<float[]>(static_cast<std::size_t>(scratchLength));
        scratchRight = std::make_unique<float[]>(static_cast<std::size_t>(scratchLength));
        scratch[0] = scratchLeft.get();
        scratch[1] = scratchRight.get();
    }

    // Has to precede the assignments below, which copy the targets this loop computes into the
    // working values.
    for (std::int64_t i = 0; i < NumOwnParameters; ++i)
        setParameter(i, values[i]);

    const float r = sampleRate;
    highpassA.setHighpass(true, heldBelowNyquist(highpassFrequency, r), 0.7f, 1.0f, r);
    // Both high-passes start with the same coefficients, so the first crossfade runs between equal
    // corners.
    highpassB.copyCoefficients(highpassA, true);
    lowpassFrequency = lowpassFrequencyTarget;
    lowpass.setLowpass(true, heldBelowNyquist(lowpassFrequency, r), 0.7f, 1.0f, r);
    highpassAmount = highpassTarget;
    lowpassAmount = lowpassTarget;
    gain = gainTarget;
    width = widthTarget;
    crossfade = 0.0f;
    // The crossfade spans 10 ms: 480 samples at 48 kHz, or a rate of 1/480. The lower bound of one
    // sample keeps the division valid at very low rates.
    crossfadeRate = 1.0f / std::max(1.0f, 0.01f * r);
    // The low-pass corner is updated about every 0.7 ms, which is 33 samples at 48 kHz, and no
    // more often than each sample.
    lowpassInterval = lowpassCountdown = std::max(1, static_cast<std::int32_t>(0.0007f * r));
    lowpassGlide = onePoleCoefficient(0.0035f);

    for (EffectSlot& s : slots)
        s.setStreamInfo(info, scratch);
    peaks.clear();
    return true;
}

void* TimbraMKII::getData(std::uint32_t key, std::size_t* size)
{
    float* answer = nullptr;
    if (PeakHold* peak = peaks.find(key))
    {
        // The answer lives in a member so that the pointer outlasts this call; the next meter
        // read, whichever key it asks for, overwrites it. An unknown key leaves the answer null.
        meterValue = peak->read();
        answer = &meterValue;
    }
    return meterAnswer(answer, size);
}

void TimbraMKII::runGlobalStage(float* left, float* right, std::int64_t numSamples) noexcept
{
    // Computes one constant increment per block from the distance still left, so a value
    // approaches its target in straight segments that get flatter. An increment under 1e-6 sets
    // the value to the target at once; without that the approach would never quite finish.
    const auto stepOf = [this](float& current, float target) {
        float step = (target - current) * smoothingStep;
        if (std::abs(step) < 1e-6f)
        {
            current = target;
            step = 0.0f;
        }
        return step;
    };
    const float gainStep = stepOf(gain, gainTarget);
    const float widthStep = stepOf(width, widthTarget);
    const float lowpassStep = stepOf(lowpassAmount, lowpassTarget);
    const float highpassStep = stepOf(highpassAmount, highpassTarget);
    const float r = sampleRate;

    float outPeakL = 0.0f, outPeakR = 0.0f;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (--lowpassCountdown <= 0)
        {
            lowpassCountdown = lowpassInterval;
            // Once the corner has arrived, the coefficients are no longer recomputed. The 0.01 Hz
            // snap below makes that happen, as the glide alone only closes a fraction of the gap
            // each time.
            if (lowpassFrequency != lowpassFrequencyTarget)
            {
                lowpassFrequency += (lowpassFrequencyTarget - lowpassFrequency) * lowpassGlide;
                if (std::abs(lowpassFrequencyTarget - lowpassFrequency) < 0.01f)
                    lowpassFrequency = lowpassFrequencyTarget;
                lowpass.setLowpass(false, heldBelowNyquist(lowpassFrequency, r), 0.7f, 1.0f, r);
            }
        }
        // A fresh high-pass every 10 ms, faded in over the next 10: corner changes arrive without clicks.
        crossfade += crossfadeRate;
        if (crossfade > 1.0f)
        {
            // At this point B carries practically the whole sound, so it moves to A together with
            // its state and the weight returns to 0, which leaves the output on the same filter.
            // Only then is B set to the newest corner, while it is not heard. Setting B first
            // would lose the filter that is sounding.
            highpassA = highpassB;
            highpassB.setHighpass(true, heldBelowNyquist(highpassFrequency, r), 0.7f, 1.0f, r);
            crossfade = 0.0f;
        }
        gain += gainStep;
        width += widthStep;
        lowpassAmount += lowpassStep;
        highpassAmount += highpassStep;

        // A broken sample from a part must not reach the global filters.
        const float xL = finiteOrZero(left[i]) * gain;
        const float xR = finiteOrZero(right[i]) * gain;
        float aL, aR, bL, bR;
        // Both high-passes, and the low-pass further down, run even when their amount is 0, so
        // their states already follow the signal when a filter is faded in.
        highpassA.processStereo(xL, xR, aL, aR);
        highpassB.processStereo(xL, xR, bL, bR);
        const float yL = xL * (1.0f - highpassAmount) + (aL * (1.0f - crossfade) + bL * crossfade) * highpassAmount;
        const float yR = xR * (1.0f - highpassAmount) + (aR * (1.0f - crossfade) + bR * crossfade) * highpassAmount;
        float lL, lR;
        lowpass.processStereoSmoothed(yL, yR, lL, lR);
        const float zL = yL * (1.0f - lowpassAmount) + lL * lowpassAmount;
        const float zR = yR * (1.0f - lowpassAmount) + lR * lowpassAmount;
        // Width scales the side signal only. With left 1 and right 0, mid and side are both 0.5:
        // width 1 returns 1 and 0, width 0 gives 0.5 on both, and width 2 gives 1.5 and -0.5, so a
        // wide setting can raise the peaks.
        const float mid = 0.5f * (zL + zR);
        const float side = 0.5f * (zL - zR);
        left[i] = mid + width * side;
        right[i] = mid - width * side;
        outPeakL = std::max(outPeakL, std::abs(left[i]));
        outPeakR = std::max(outPeakR, std::abs(right[i]));
    }
    peaks.hearOutput(outPeakL, outPeakR);
}

void TimbraMKII::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(numSamples <= scratchLength);
    // The parts work at offset 0 on channel pointers moved by the offset: the scratch pair
    // of one block then suffices whatever offset a host passes. They take writable
    // arrays, which the view's read-only inputs are not.
    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {io.out(0), io.out(1)};

    // Input peaks are taken before any slot runs, because a host may pass the same buffers for
    // input and output and the first slot would overwrite them.
    float inPeakL = 0.0f, inPeakR = 0.0f;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        inPeakL = std::max(inPeakL, std::abs(in[0][i]));
        inPeakR = std::max(inPeakR, std::abs(in[1][i]));
    }
    peaks.hearInput(inPeakL, inPeakR);

    const bool tailRunning = updateSilenceTail(flags, numSamples);
    // The output-silent bit is cleared so that, after a slot has run, its presence in that slot's
    // word is the slot's own report. Each slot starts from a fresh copy.
    const std::uint64_t hostFlags = io.flags() & ~kxProcessOutputSilent;
    bool everyPartRested = true;
    bool switching = false;
    for (std::size_t k = 0; k < slots.size(); ++k)
    {
        EffectSlot& s = slots[k];
        // Read before s.process, since a crossfade may end within the block and the part would
        // then wrongly count as not having run.
        const bool runsPart = s.on || s.isSwitching();
        switching = switching || s.isSwitching();
        std::uint64_t word = hostFlags;
        // Slot 0 takes the signal from the inputs to the outputs; the later slots work in place on
        // the outputs.
        s.process(k == 0 ? in : out, out, numSamples, &word, 0);
        const bool rested = runsPart && (word & kxProcessOutputSilent) != 0;
        // A slot that is off and not switching never keeps the composite awake. With all six off,
        // only the input's tail decides.
        everyPartRested = everyPartRested && (!runsPart || rested);
        // A resting first part leaves the outputs unwritten: what it gives is silence.
        if (rested && k == 0 && in[0] != out[0])
            for (int c = 0; c < 2; ++c)
                std::fill_n(out[c], numSamples, 0.0f);
    }

    // With its input silent past its own tail and every part that runs at rest, the
    // composite rests too (the outputs are silent and left unwritten by it).
    if (!tailRunning && everyPartRested && !switching)
        return;
    // Blocks that returned above leave the gain, width and filter ramps where they were, so a
    // target changed during rest is approached from here on.
    io.markSounding();
    runGlobalStage(out[0], out[1], numSamples);
}

} // namespace Fenn::Q7M
