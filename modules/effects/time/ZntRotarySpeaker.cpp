#include "modules/effects/time/ZntRotarySpeaker.h"

#include "framework/display/ValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

float lerp(float a, float b, float v) noexcept
{
    return a + (b - a) * v;
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntRotarySpeaker::RotarySpeakerSettings>& ZntRotarySpeaker::RotarySpeakerSettings::fields()
{
    using S = RotarySpeakerSettings;
    static const SettingsFields<S> table{
        field("minLowSpeedRpm", &S::minLowSpeedRpm, 40.0f),
        field("maxLowSpeedRpm", &S::maxLowSpeedRpm, 342.0f),
        field("minUpSpeedRpm", &S::minUpSpeedRpm, 48.0f),
        field("maxUpSpeedRpm", &S::maxUpSpeedRpm, 400.0f),
        field("minSplitFrequency", &S::minSplitFrequency, 100.0f),
        field("maxSplitFrequency", &S::maxSplitFrequency, 400.0f),
        field("minHornFrequency", &S::minHornFrequency, 500.0f),
        field("maxHornFrequency", &S::maxHornFrequency, 1700.0f),
    };
    return table;
}

// Filter and modulator ---------------------------------------------------------------------------------

void ZntRotarySpeaker::ClippedSvf::setCutoff(float normalised) noexcept
{
    const float f = std::clamp(normalised, 0.0f, 0.499f);
    if (f == cachedCutoff)
        return;
    cachedCutoff = f;
    g = std::tan(f * 3.1415927f);
    updateGains();
}

void ZntRotarySpeaker::ClippedSvf::setRez(float value) noexcept
{
    if (value == cachedRez)
        return;
    cachedRez = value;
    const float d = 1.0f - value;
    k = (d * d) * (d * d);
    updateGains();
}

void ZntRotarySpeaker::ClippedSvf::updateGains() noexcept
{
    h1 = 1.0f / (1.0f + k * g);
    G = h1 * g;
    H = 1.0f / (1.0f + g * G);
}

float ZntRotarySpeaker::ClippedSvf::step(float x, float& rest) noexcept
{
    lp = std::clamp(((x * g + s1) * G + s2) * H, -1.0f, 1.0f);
    const float e = x - lp;
    bp = (g * e + s1) * h1;
    hp = e - k * bp;
    s1 = hp * g + bp;
    s2 = bp * g + lp;
    rest = e;
    return lp;
}

void ZntRotarySpeaker::ClippedSvf::clear() noexcept
{
    lp = bp = hp = s1 = s2 = 0.0f;
}

void ZntRotarySpeaker::TriangleModulator::setRate(float cyclesPerSample) noexcept
{
    const float magnitude = 2.0f * cyclesPerSample;
    step = step < 0.0f ? -magnitude : magnitude;
}

float ZntRotarySpeaker::TriangleModulator::advance() noexcept
{
    phase += step;
    if (phase > 1.0f)
    {
        phase = 2.0f - phase;
        step = -step;
    }
    else if (phase < 0.0f)
    {
        phase = -phase;
        step = -step;
    }
    return phase;
}

// Module -----------------------------------------------------------------------------------------------

ZntRotarySpeaker::ZntRotarySpeaker(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<RotarySpeakerSettings>());
}

ZntRotarySpeaker::~ZntRotarySpeaker() = default;

std::string ZntRotarySpeaker::getParameterName(int index)
{
    static const std::array<const char*, NumParameters - BottomSpeed> names{
        "Bottom Speed", "Top Speed", "Split Frequency", "Split Rez", "Horn Frequency", "Horn Rez"};
    if (index >= BottomSpeed && index < NumParameters)
        return names[static_cast<std::size_t>(index - BottomSpeed)];
    return ZntEffect::getParameterName(index);
}

float ZntRotarySpeaker::getParameterDefaultValue(int index)
{
    switch (index)
    {
        case BottomSpeed:
        case TopSpeed: return 0.0f;
        case SplitFrequency:
        case HornFrequency: return 1.0f;
        case SplitRez: return 0.25f;
        case HornRez: return 0.15f;
        default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string ZntRotarySpeaker::getParameterDisplay(int index, float value)
{
    switch (index)
    {
        case BottomSpeed: return fmt::format("{:.1f} RPM", getLowSpeedRpm(value));
        case TopSpeed: return fmt::format("{:.1f} RPM", getUpSpeedRpm(value));
        case SplitFrequency: return Tamber::formatFrequency(getSplitFrequency(value));
        case HornFrequency: return Tamber::formatFrequency(getHornFrequency(value));
        default: return ZntEffect::getParameterDisplay(index, value);
    }
}

float ZntRotarySpeaker::getLowSpeedRpm(float value) const noexcept
{
    return lerp(rotarySettings().minLowSpeedRpm, rotarySettings().maxLowSpeedRpm, value);
}

float ZntRotarySpeaker::getUpSpeedRpm(float value) const noexcept
{
    return lerp(rotarySettings().minUpSpeedRpm, rotarySettings().maxUpSpeedRpm, value);
}

float ZntRotarySpeaker::getSplitFrequency(float value) const noexcept
{
    return lerp(rotarySettings().minSplitFrequency, rotarySettings().maxSplitFrequency, value);
}

float ZntRotarySpeaker::getHornFrequency(float value) const noexcept
{
    return lerp(rotarySettings().minHornFrequency, rotarySettings().maxHornFrequency, value);
}

// Voice ------------------------------------------------------------------------------------------------

ZntRotarySpeaker::Voice::Voice(ZntRotarySpeaker* module) : StereoVoice(module), rotary(module)
{
    prepareLines();
}

void ZntRotarySpeaker::Voice::prepareLines()
{
    const auto rate = std::max(static_cast<std::int32_t>(rotary->getSampleRate()), 1);
    const auto rateFloat = static_cast<float>(rate);
    for (Ring* line : {&hornALine, &hornBLine, &lowALine, &lowBLine})
        line->resize(static_cast<std::size_t>(rate));
    crossLine40.resize(std::max<std::size_t>(static_cast<std::size_t>(40.0f * rateFloat * 0.001f), 1));
    crossLine35.resize(std::max<std::size_t>(static_cast<std::size_t>(rateFloat * 35.0f * 0.001f), 1));
}

void ZntRotarySpeaker::Voice::applyAllParameters()
{
    prepareLines();
    ZntVoice::applyAllParameters();
}

void ZntRotarySpeaker::Voice::reset()
{
    bottomA.phase = 0.0f;
    bottomB.phase = 0.5f;
    topA.phase = 0.0f;
    topB.phase = 0.5f;
    splitFilter.clear();
    hornFilter.clear();
    for (Ring* ring : {&hornALine, &hornBLine, &lowALine, &lowBLine, &crossLine40, &crossLine35})
        ring->clear();
}

void ZntRotarySpeaker::Voice::setParameter(int index, float value, float previous)
{
    ZntVoice::setParameter(index, value, previous);
    const float inverseRate = rotary->getInverseSampleRate();
    switch (index)
    {
        case BottomSpeed:
        {
            const float rate = rotary->getLowSpeedRpm(value) * 0.016666668f * inverseRate;
            bottomA.setRate(rate);
            bottomB.setRate(rate);
            break;
        }
        case TopSpeed:
        {
            const float rate = rotary->getUpSpeedRpm(value) * 0.016666668f * inverseRate;
            topA.setRate(rate);
            topB.setRate(rate);
            break;
        }
        case SplitFrequency: splitFilter.setCutoff(inverseRate * rotary->getSplitFrequency(value)); break;
        case SplitRez: splitFilter.setRez(value); break;
        case HornFrequency: hornFilter.setCutoff(inverseRate * rotary->getHornFrequency(value)); break;
        case HornRez: hornFilter.setRez(value); break;
        default: break;
    }
}

float ZntRotarySpeaker::Voice::delayed(Ring& ring, float x) noexcept
{
    // Read before the write at the same index: the sample of one whole ring ago.
    const float y = ring.samples[static_cast<std::size_t>(ring.writeIndex)];
    ring.write(x);
    return y;
}

float ZntRotarySpeaker::Voice::tap(const Ring& ring, double delaySamples) noexcept
{
    const auto length = static_cast<double>(ring.samples.size());
    double p = static_cast<double>(ring.writeIndex) - delaySamples - 1.0;
    if (p < 0.0)
        p += length;
    else if (p >= length)
        p -= length;
    auto first = static_cast<std::size_t>(p);
    if (first >= ring.samples.size())
        first = 0;
    const std::size_t second = first + 1 < ring.samples.size() ? first + 1 : 0;
    const float a = ring.samples[first];
    const float b = ring.samples[second];
    return a + (b - a) * static_cast<float>(p - static_cast<double>(first));
}

bool ZntRotarySpeaker::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float mix = getWorkingValue(DryWet);
    const double samplesPerMs = static_cast<double>(rotary->getSampleRate() * 0.001f);
    for (int i = offset; i < offset + frames; ++i)
    {
        const float inLeft = inputs[0][i];
        const float inRight = inputs[1][i];
        const float x = (inLeft + inRight) * 0.1f;
        float e1 = 0.0f;
        float unused = 0.0f;
        const float lp1 = splitFilter.step(x, e1);
        const float horn = hornFilter.step(e1, unused);
        const float low = 0.375f * lp1;

        const float a = bottomA.advance();
        const float b = bottomB.advance();
        const float c = topA.advance();
        const float d = topB.advance();
        const float hornA = (2.0f - 0.6f * a) * horn;
        const float hornB = (1.0f + 0.6f * b) * horn;
        const float lowA = (2.0f + 1.9f * (1.0f - c)) * low;
        const float lowB = (2.0f + 1.9f * d) * low;

        const float d40 = delayed(crossLine40, hornA + lowA - 0.5f * hornB);
        const float d35 = delayed(crossLine35, hornB + lowB - 0.5f * hornA);

        hornALine.write(hornA);
        hornBLine.write(hornB);
        lowALine.write(lowA);
        lowBLine.write(lowB);
        const float tapHornA = tap(hornALine, static_cast<double>(4.0f - 0.6f * a) * samplesPerMs);
        const float tapHornB = tap(hornBLine, static_cast<double>(4.0f + 0.6f * b) * samplesPerMs);
        const float tapLowA = tap(lowALine, static_cast<double>(21.0f - c) * samplesPerMs);
        const float tapLowB = tap(lowBLine, static_cast<double>(25.0f + d) * samplesPerMs);

        const float sideA = 0.3f * hornA + 1.5f * d40 + tapHornA + tapLowA;
        const float sideB = 0.3f * hornB - 1.5f * d35 + tapHornB + tapLowB;
        outputs[0][i] = inLeft + mix * (0.75f * sideA + sideB - inLeft);
        outputs[1][i] = inRight + mix * (sideA + 0.75f * sideB - inRight);
    }
    return true;
}

} // namespace Znt
