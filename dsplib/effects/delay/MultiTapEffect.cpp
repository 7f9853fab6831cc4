/*
 * Turns parameter values into targets for the delay lines and decides, block by block, whether the
 * lines need to run. A setting passes through applyParameter to the master time, the routes or the
 * tap gains, and the lines move to those targets while processing. Tap and route offsets are
 * fractions of the master time, and the wet level is multiplied into the tap gains, so a change of
 * either recomputes its dependants. A new stream must prepare the lines before the parameters are
 * applied again, since times and filter coefficients depend on the sample rate.
 */
#include "dsplib/effects/delay/MultiTapEffect.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/core/kxText.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/delay/StereoEchoLine.h"

namespace Fenn::Q7M {

const kxParameterTypeOnOff MultiTapParameterTypes::onOff;
const kxParameterTypePercent MultiTapParameterTypes::percent;
const kxParameterTypeString MultiTapParameterTypes::from("Tap 1|Tap 2|Tap 3|Tap 4|Tap 5", -1);
// Input comes first, so item n stands for tap n - 1 in the zero-based count of updateRoute.
const kxParameterTypeString MultiTapParameterTypes::to("Input|Tap 1|Tap 2|Tap 3|Tap 4|Tap 5", -1);
// The range repeats the formula in applyParameter, 20 * 50^v Hz; change both together or the shown
// frequency no longer matches the sound. The high cut pairs with 1000 * 20^v in the same way.
const kxParameterTypeExp MultiTapParameterTypes::lowCut("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp MultiTapParameterTypes::highCut("Hz", nullptr, 1000.0f, 20000.0f);
const kxParameterTypedB MultiTapParameterTypes::level("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypePan MultiTapParameterTypes::pan("LCR", 200.0f);

namespace {

// The menu index of a normalised value for a menu of `items` items.
std::int32_t menuIndex(float v, std::int32_t items)
{
    // Rounds to the nearest of evenly spaced items: 17 items at 0.5 give 8.5, cut to 8. The clamp
    // keeps values outside 0..1 on the menu.
    return std::clamp(static_cast<std::int32_t>(static_cast<float>(items - 1) * v + 0.5f), 0, items - 1);
}

} // namespace

template <int Gains>
MultiTapEffect<Gains>::kxParameterTypeDelay::kxParameterTypeDelay(bool blankBeforeUnit)
    : kxParameterTypeFloat("%.2f", nullptr, 0.0f, 4.0f), blank(blankBeforeUnit)
{
}

template <int Gains>
void MultiTapEffect<Gains>::kxParameterTypeDelay::setUp(float scale, bool synced_, bool squared_) noexcept
{
    max = scale;
    synced = synced_;
    squared = squared_;
}

template <int Gains>
float MultiTapEffect<Gains>::kxParameterTypeDelay::seconds(float value) const noexcept
{
    return squared ? max * value * value : max * value;
}

template <int Gains>
void MultiTapEffect<Gains>::kxParameterTypeDelay::valueToText(float value, char* text, std::size_t size) const
{
    if (synced)
    {
        kxFormat(text, size, "%.2f", max * value);
        return;
    }
    const float t = seconds(value);
    // From 0.9995 s the ms format would round up to "1000", so seconds take over there.
    // getUnitText uses the same limit, which keeps number and unit in step.
    if (t < 0.9995f)
        kxFormat(text, size, "%.0f", t * 1000.0f);
    else
        kxFormat(text, size, "%.2f", t);
}

template <int Gains>
void MultiTapEffect<Gains>::kxParameterTypeDelay::getUnitText(float value, char* text, std::size_t size) const
{
    if (synced)
        kxCopyTextInto(text, size, "/16th");
    else if (seconds(value) < 0.9995f)
        kxCopyTextInto(text, size, blank ? " ms" : "ms");
    else
        kxCopyTextInto(text, size, blank ? " s" : "s");
}

template <int Gains>
float MultiTapEffect<Gains>::kxParameterTypeDelay::textToNormalised(const char* text, float current) const
{
    // Starts from the current value in the unit shown, before the scan may overwrite it.
    float v = synced ? max * current : seconds(current);
    scanNumber(text, &v);
    if (v < 0.0f)
        v = 0.0f;
    // With a free scale of 4, "500" becomes 0.5 s and, through the square root below, 0.354; "3"
    // stays 3 s.
    if (v > max)
        v *= 0.001f; // read as milliseconds
    v = std::min(v, max);
    const float x = max > 0.0f ? v / max : 0.0f;
    return squared && !synced ? std::sqrt(x) : x;
}

// The layout is copied, but its preset table is held by pointer and must outlive the effect.
template <int Gains>
MultiTapEffect<Gains>::MultiTapEffect(kxDSP_Parent* parent_, kxStreamInfo* info, const Layout& layout_)
    : DispatchedEffect(parent_, info), layout(layout_)
{
}

template <int Gains>
std::int64_t MultiTapEffect<Gains>::tapOffset(int tap) const noexcept
{
    // A negative pending offset means no change is waiting. tapGains makes the same test, so
    // offset and gains belong to the same change.
    const auto& t = lines.tap(tap);
    return t.pending >= 0 ? t.pending : t.next;
}

template <int Gains>
std::array<float, Gains> MultiTapEffect<Gains>::tapGains(int tap) const noexcept
{
    const auto& t = lines.tap(tap);
    return t.pending >= 0 ? t.pendingGains : t.targetGains;
}

template <int Gains>
bool MultiTapEffect<Gains>::setStreamInfo(kxStreamInfo* info)
{
    // An absent info prepares again for the stream already held, clearing the lines.
    Q7Effect::setStreamInfo(info);
    const float seconds = 4.0f * sampleRate;
    const std::int32_t block = streamInfo ? std::max(streamInfo->blockSize, 0) : 0;
    // A sample rate that is zero, not a number or huge gives length 0, which processChannels
    // treats as a plain pass-through. At 48 kHz with blocks of 512 the request is 192512 samples.
    const std::int32_t length = seconds >= 1.0f && seconds < 1.0e8f ? static_cast<std::int32_t>(seconds) + block : 0;
    lines.prepare(length);
    tailLength = lines.length();
    // Must follow prepare and come before settle, so that the lines settle on targets worked out
    // for the new sample rate.
    reapplyParameters(numParameters);
    lines.settle(0.0f);
    asleep = false;
    return true;
}

template <int Gains>
void MultiTapEffect<Gains>::tempoChanged(std::uint64_t, double)
{
    if (sync)
        updateMasterTime(false);
}

template <int Gains>
void* MultiTapEffect<Gains>::getData(std::uint32_t key, std::size_t* size)
{
    const auto preset = static_cast<std::uint32_t>(layout.preset);
    // The answer is whether the pointer is null; the value behind it does not vary. When the
    // condition fails, the key goes on to kxDSP like an unknown one.
    const bool yes = (key == preset + 2 && lines.fromTarget > lines.toTarget) || (key == preset + 3 && fits);
    if (yes)
    {
        if (size)
            *size = sizeof(answer);
        return &answer;
    }
    if (key != preset)
        return kxDSP::getData(key, size);
    const auto item = menuIndex(getParameter(layout.preset), layout.numPresets);
    // Hands out the values without applying them. They lie in a member that the next preset
    // request overwrites.
    std::copy_n(layout.presets + static_cast<std::size_t>(item) * presetRecord.size(), presetRecord.size(),
                presetRecord.begin());
    if (size)
        *size = sizeof(presetRecord);
    return presetRecord.data();
}

template <int Gains>
void MultiTapEffect<Gains>::updateMasterTime(bool announceHalvings) noexcept
{
    fits = true;
    // The floor keeps the master time above zero: in free mode at 48 kHz, 0.01 gives 19.2 samples.
    const float x = std::max(0.01f, getParameter(Delay));
    if (sync)
    {
        const double beatsPerTime = layout.divisionMenu ? noteDivisionBeats(x) : 4.0 * x;
        const float time = static_cast<float>((streamInfo ? streamInfo->samplesPerBeat : 0.0) * beatsPerTime);
        const float limit = 4.0f * sampleRate;
        int halvings = 0;
        // The test counts as it goes: four beats of 72000 samples at 48 kHz make 288000, over the
        // limit of 192000, so one halving leaves 144000 and fits becomes false.
        master = halvedToFit(
            time,
            [limit, &halvings](float t) {
                const bool over = t > limit;
                halvings += over ? 1 : 0;
                return over;
            },
            limit);
        fits = halvings == 0;
        if (announceHalvings)
            for (int i = 0; i < halvings; ++i)
                kxDSP::setParameter(Delay, getParameter(Delay));
    }
    else
    {
        master = x * x * 4.0f * sampleRate;
    }
    // Offsets are stored in samples, so taps and routes have to be worked out again once master is
    // final.
    for (int tap = 0; tap < numTaps; ++tap)
        updateTap(tap);
    updateRoute(From);
    updateRoute(To);
}

template <int Gains>
void MultiTapEffect<Gains>::updateRoute(std::int32_t which) noexcept
{
    // The tap's On switch is not consulted, so a tap that is switched off can still feed back or
    // mark the injection point.
    const auto item = menuIndex(getParameter(which), which == From ? numTaps : numTaps + 1);
    if (which == From)
        lines.fromTarget = static_cast<std::int64_t>(master * tapTime(item));
    else
        lines.toTarget = item == 0 ? 0 : static_cast<std::int64_t>(master * tapTime(item - 1));
}

template <int Gains>
void MultiTapEffect<Gains>::updateTap(int tap) noexcept
{
    const float u = getParameter(tapParameter(tap, 0)) < 0.5f ? 0.0f : wet;
    const float a = getParameter(tapParameter(tap, 2));
    const float p = getParameter(tapParameter(tap, 3));
    const float level = a * a * u;
    // The added curve keeps the centre from dipping: at p = 0.5, d is 0.207 and both sides get
    // 0.707, while at either end d is 0 and one side gets everything.
    const float d = 0.82843f * (p - p * p);
    const float left = (1.0f - p + d) * level;
    const float right = (p + d) * level;
    std::array<float, Gains> gains{};
    if constexpr (Gains == 2)
    {
        gains = {left, right};
    }
    else
    {
        const float rear = getParameter(tapParameter(tap, 4));
        // Rear divides the level linearly between front and rear pairs; the fifth gain stays zero
        // for the taps.
        gains = {(1.0f - rear) * left, (1.0f - rear) * right, rear * left, rear * right, 0.0f};
    }
    lines.setTap(tap, static_cast<std::int64_t>(tapTime(tap) * master), gains);
}

template <int Gains>
void MultiTapEffect<Gains>::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    if (index == Sync)
    {
        sync = v >= 0.5f;
        updateMasterTime(false);
        // Sent after sync and the master time are updated, so a listener that asks for the
        // descriptor at once gets the new one.
        if (listener && layout.announcesTimeType)
            listener->dspEvent(this, kxEventDescriptorChanged, Delay, nullptr, 0, 0.0f);
    }
    else if (index == Delay)
    {
        updateMasterTime(layout.announcesHalvings);
    }
    else if (index == Feedback)
    {
        // Full feedback stops at 0.99, which keeps the gain taken round the loop below one.
        lines.feedbackTarget = 0.99f * v;
    }
    else if (index == From || index == To)
    {
        updateRoute(static_cast<std::int32_t>(index));
    }
    else if (index == LowCut)
    {
        lines.lowCutCoefficient = onePoleCutoff(20.0f * std::pow(50.0f, v), sampleRate);
    }
    else if (index == HighCut)
    {
        // Above 0.99 the coefficient is set to 1 outright instead of following the curve, which
        // opens the filter fully.
        lines.highCutCoefficient = v > 0.99f ? 1.0f : onePoleCutoff(1000.0f * std::pow(20.0f, v), sampleRate);
    }
    else if (index == layout.mix)
    {
        const StereoEchoLine::Mix mix = StereoEchoLine::mixFor(v);
        lines.dryTarget = mix.dry;
        wet = 0.6675f * mix.wet;
        for (int tap = 0; tap < numTaps; ++tap)
            updateTap(tap);
    }
    else if (index < layout.mix)
    {
        // Settings between the filters and the mix (the surround's centre output) move the pans.
        for (int tap = 0; tap < numTaps; ++tap)
            updateTap(tap);
    }
    else if (index >= layout.firstTap && index < layout.preset)
    {
        const int tap = static_cast<int>((index - layout.firstTap) / layout.tapStride);
        // Field 1 is the tap's time, and From or To may point at this tap. In the stereo layout
        // index 17 gives tap 2, counted from zero, and remainder 1: Tap3Delay.
        if ((index - layout.firstTap) % layout.tapStride == 1)
        {
            updateRoute(From);
            updateRoute(To);
        }
        updateTap(tap);
    }
    // Also makes the next silent block settle the lines again, so a setting changed during silence
    // is in place before sound returns.
    asleep = false;
}

template <int Gains>
void MultiTapEffect<Gains>::processChannels(float** inputs, float** outputs, int channels, std::int64_t numSamples,
                                            std::uint64_t* flags, std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    const bool silentInput = (word & kxProcessInputSilent) != 0;
    // The test comes before the countdown, so the block that uses up the last of the tail is still
    // processed.
    if (silentInput && tailRemaining < 1)
    {
        word |= kxProcessOutputSilent;
        if (!asleep)
        {
            // Falling asleep: every glide and crossfade ends where it was heading.
            asleep = true;
            lines.settle(1.0f);
        }
        return;
    }
    if (silentInput)
        tailRemaining -= numSamples;
    else
        tailRemaining = tailLength;
    word &= ~kxProcessOutputSilent;
    asleep = false;
    if (numSamples <= 0)
        return;

    // Without a line the input passes unchanged; channels that share one buffer need no copy.
    if (lines.length() == 0)
    {
        for (int c = 0; c < channels; ++c)
            if (outputs[c] != inputs[c])
                std::copy_n(inputs[c] + offset, numSamples, outputs[c] + offset);
        return;
    }
    lines.process(inputs, outputs, channels, offset, numSamples, smoothingStep);
    StereoEchoLine::ringOn(io, tailRemaining, tailLength, channels);
}

// The member definitions live in this source file, so another gain count needs its own
// instantiation here to link.
template class MultiTapEffect<2>;
template class MultiTapEffect<5>;

} // namespace Fenn::Q7M
