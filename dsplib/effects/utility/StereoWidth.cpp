/*
 * Scales the side signal of a stereo pair in three bands, delays the right output and trims both
 * levels. applyParameter writes gain targets and a delay target; process glides towards them and
 * runs the samples through two one-pole filters and a circular line that is written backwards. The
 * changed flag of the gains also stands for the delay. setStreamInfo has to run before the first
 * process, as it allocates the line and computes the filter coefficients.
 */
#include "dsplib/effects/utility/StereoWidth.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypePercent percent200Type("%.0f", "%", 0.0f, 200.0f);
const kxParameterTypeSquared delayType("%.1f", "ms", 0.0f, 8.0f);
const kxParameterTypedB stereoWidthLevelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypePan panType("LCR", 200.0f);

const kxParameterInfo widthParameters[StereoWidth::NumParameters] = {
    {"Width", "Width", &percent200Type, nullptr, 0, 0, 0.5f, 0},
    {"Low", "Low", &percent200Type, nullptr, 1, 0, 0.5f, 0},
    {"Mid", "Mid", &percent200Type, nullptr, 2, 0, 0.5f, 0},
    {"High", "High", &percent200Type, nullptr, 3, 0, 0.5f, 0},
    {"Delay", "Delay", &delayType, nullptr, 4, 0, 0.0f, 0},
    {"LevelTrim", "Level Trim", &stereoWidthLevelType, nullptr, 5, 0, 0.5f, 0},
    {"PanTrim", "Pan Trim", &panType, nullptr, 6, 0, 0.5f, 0},
};

// Below this many samples from its target the delay stops gliding.
constexpr double delaySettled = 0.01;

void copyText(const char* source, char* text, std::size_t size)
{
    // snprintf cuts the text to size and still terminates it; with size 0 there is no room even
    // for the terminator.
    if (size > 0)
        std::snprintf(text, size, "%s", source);
}

} // namespace

StereoWidth::kxParameterTypeWidthAllpass::kxParameterTypeWidthAllpass()
    : kxParameterTypeExp("Hz", nullptr, 63.0f, 16000.0f)
{
}

void StereoWidth::kxParameterTypeWidthAllpass::valueToText(float value, char* text, std::size_t size) const
{
    if (value > 0.99f)
        copyText("", text, size);
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

void StereoWidth::kxParameterTypeWidthAllpass::getUnitText(float value, char* text, std::size_t size) const
{
    // This limit has to match the one in valueToText, or "Off" could stand beside a frequency.
    if (value > 0.99f)
        copyText("Off", text, size);
    else
        kxParameterTypeExp::getUnitText(value, text, size);
}

const StereoWidth::kxParameterTypeWidthAllpass& StereoWidth::widthAllpassType()
{
    static const kxParameterTypeWidthAllpass type;
    return type;
}

StereoWidth::StereoWidth(kxDSP_Parent* parent_, kxStreamInfo* info) : UtilityEffect(parent_, info)
{
    initParameters(widthParameters, NumParameters, NumParameters);
}

StereoWidth::~StereoWidth() = default;

bool StereoWidth::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    writePosition = 0;
    // The length is set before the parameters are reapplied, because the delay target is clamped
    // to it. At 48 kHz it is about 480 samples, while the longest delay of 8 ms takes 384.
    length = std::max(1, static_cast<std::int32_t>(0.01f * sampleRate));
    if (length + 1 != lineCapacity)
    {
        line = std::make_unique<float[]>(static_cast<std::size_t>(length) + 1);
        lineCapacity = length + 1;
    }
    std::fill_n(line.get(), lineCapacity, 0.0f);
    s1 = s2 = 0.0f;
    c280 = onePoleCoefficient(280.0f * invSampleRate);
    c3600 = onePoleCoefficient(3600.0f * invSampleRate);
    reapplyParameters(NumParameters);
    gains.settle();
    delayCurrent = delayTarget;
    return true;
}

void StereoWidth::applyParameter(std::int64_t index, float value)
{
    gains.changed = true;
    switch (index)
    {
    case Width:
        // The band targets contain Width as a factor, so each band is sent its own value again to
        // bring its target up to date.
        for (std::int64_t band = Low; band <= High; ++band)
            setParameter(band, getParameter(band));
        break;
    // Band parameters and band gains stand in the same order, so index - Low maps them to 0, 1 and
    // 2.
    case Low:
    case Mid:
    case High:
        // Width and band both at 100 % (0.5) give 1; both at 200 % give 4.
        gains.target[index - Low] = 4.0f * getParameter(Width) * value;
        break;
    case Delay:
        // Whole samples, so a settled delay has no fraction to interpolate. The inner max below
        // keeps the upper bound of the clamp from dropping under 0 while length is still 0.
        delayTarget = std::floor(delayType.normalisedToValue(value) * 0.001f * sampleRate);
        // Never beyond the line, whatever the rate.
        delayTarget = std::clamp(delayTarget, 0.0f, static_cast<float>(std::max(length - 1, 0)));
        break;
    case LevelTrim:
    case PanTrim:
    {
        const float level = getParameter(LevelTrim);
        const float pan = getParameter(PanTrim);
        // Equal power at the sides: a hard pan gives 0.7071 t where the centre gives 0.5 t.
        const float t = 4.0f * level * level * (1.0f - 0.5858f * std::abs(pan - 0.5f));
        gains.target[LeftTrim] = (1.0f - pan) * t;
        gains.target[RightTrim] = pan * t;
        break;
    }
    default: break;
    }
}

void StereoWidth::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                          std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(line != nullptr && "setStreamInfo comes before the first process");
    bool delayGlides = false;
    if (gains.changed)
    {
        delayGlides = std::abs(delayCurrent - static_cast<double>(delayTarget)) >= delaySettled;
        if (!delayGlides)
            delayCurrent = delayTarget;
    }
    // The delay keeps the glide going until it has arrived too: with the gains alone
    // deciding, a delay change would stop a tenth of the way there.
    const bool gliding = gains.startBlock(smoothingStep) || delayGlides;
    // startBlock stands first in the || so that it runs even when the delay alone is moving.
    // Keeping changed set brings the next block back to the check above, which ends the delay's
    // glide by snapping it once it is within 0.01 sample.
    gains.changed = gliding;
    if (!utilitySilenceTail(flags, numSamples, gliding))
        return;

    const kxStereoBlock::Stereo channels = io.stereo();
    const float* const inL = channels.inL;
    const float* const inR = channels.inR;
    float* const outL = channels.outL;
    float* const outR = channels.outR;
    const double delayStep = 0.3 * smoothingStep;
    float* buffer = line.get();
    // The filters, the write position and the delay run in locals: the line's stores
    // could otherwise alias them and put a reload on every recurrence.
    const auto run = [&](auto glide) noexcept {
        constexpr bool glides = decltype(glide)::value;
        float band1 = s1;
        float band2 = s2;
        std::int32_t write = writePosition;
        double delay = delayCurrent;
        const auto held = gains.current;
        // A glide must read gains.current itself, because advance() moves it with each sample.
        const auto& g = glides ? gains.current : held;
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            if constexpr (glides)
            {
                gains.advance();
                delay += (delayTarget - delay) * delayStep;
            }
            // A NaN that got into band1 or band2 would stay there, since each new state is built
            // from the previous one.
            const float l = finiteOrZero(inL[i]);
            const float r = finiteOrZero(inR[i]);
            const float mid = l + r;
            const float side = l - r;
            // band2 is the side below 3600 Hz and band1 the part of it below 280 Hz, so the three
            // bands add up to the side again. With band gains of 1, mid + shaped is 2 l, and the
            // default trim of 0.5 gives l back. The 1e-8 offset keeps the filter states from
            // decaying into denormals in silence.
            band2 += (side + 1e-8f - band2) * c3600;
            band1 += (band2 - band1) * c280;
            const float shaped = g[LowGain] * band1 + g[MidGain] * (band2 - band1) + g[HighGain] * (side - band2);

            buffer[write] = mid - shaped;
            // The position runs downwards, so read + 1 is one sample older than read. Slot 0 is
            // repeated at length to let that access go one past the last slot, and going on from
            // length makes the decrement below land on length - 1.
            if (write == 0)
            {
                buffer[length] = buffer[0];
                write = length;
            }
            const auto whole = static_cast<std::int32_t>(delay);
            const auto fraction = static_cast<float>(delay - whole);
            std::int32_t read = write + whole;
            // write is at most length and whole at most length - 1, so one subtraction is enough.
            if (read >= length)
                read -= length;
            const float delayed = buffer[read] + fraction * (buffer[read + 1] - buffer[read]);

            outL[i] = (mid + shaped) * g[LeftTrim];
            outR[i] = delayed * g[RightTrim];
            --write;
        }
        s1 = band1;
        s2 = band2;
        writePosition = write;
        delayCurrent = delay;
    };
    if (gliding)
        run(std::true_type{});
    else
        run(std::false_type{});
}

} // namespace Fenn::Q7M
