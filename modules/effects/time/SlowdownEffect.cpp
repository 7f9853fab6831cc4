/*
 * Plays the input back from a recorded history at reduced speed while the effect is engaged, and
 * passes it through otherwise. The settings fix how long that history is and how slow playback may
 * get; the module turns them into a length in samples and a speed, and every voice asks the module
 * for both. A voice owns its two histories and two heads: render moves the write head one slot per
 * frame and the play head by the speed. The histories have to be sized before render runs, since
 * render indexes them without growing them.
 */
#include "modules/effects/time/SlowdownEffect.h"

#include "framework/display/ValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<SlowdownEffect::SlowdownSettings>& SlowdownEffect::SlowdownSettings::fields()
{
    using S = SlowdownSettings;
    static const SettingsFields<S> table{
        field("maxLengthSeconds", &S::maxLengthSeconds, 20.0f),
        field("minPlaybackpeed", &S::minPlaybackpeed, 0.25f),
    };
    return table;
}

bool SlowdownEffect::SlowdownSettings::setState(picojson::value& in)
{
    // The stored values are read first and limited afterwards, so the limits apply to whatever the
    // table has just read. Swapping the steps would let a raw value through to the allocation and
    // to the play head.
    TableSettings<SlowdownSettings>::setState(in);
    // The history is allocated from this length: a state cannot ask for any size it likes.
    maxLengthSeconds = usableHistorySeconds(maxLengthSeconds);
    minPlaybackpeed = std::clamp(minPlaybackpeed, slowestPlaybackSpeed, 1.0f);
    return true;
}

// Module -----------------------------------------------------------------------------------------------

SlowdownEffect::SlowdownEffect(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    // slowdownSettings() casts the stored settings to this type without a check, so the object
    // installed here must be a SlowdownSettings.
    setSettings(std::make_unique<SlowdownSettings>());
}

SlowdownEffect::~SlowdownEffect() = default;

std::string SlowdownEffect::getParameterName(int index)
{
    switch (index)
    {
    case Speed: return "Speed";
    case Engaged: return "Engaged";
    default: return ZntEffect::getParameterName(index);
    }
}

float SlowdownEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Speed: return 0.5f;
    case Engaged: return 0.0f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string SlowdownEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Speed: return fmt::format("x{:.2f}", getPlaybackSpeed(value));
    case Engaged: return Tamber::formatOnOff(value);
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

float SlowdownEffect::getPlaybackSpeed(float value) const noexcept
{
    // Computed in double so that a value of 1 gives a speed of exactly 1, which the wrap of the
    // play head in render relies on. With 0.25 as the slowest speed, a value of 0.5 gives 0.5 ×
    // 0.75 + 0.25 = 0.625.
    const double slowest = slowdownSettings().minPlaybackpeed;
    return static_cast<float>(static_cast<double>(value) * (1.0 - slowest) + slowest);
}

float SlowdownEffect::usableHistorySeconds(float seconds) noexcept
{
    // std::clamp lets NaN through, and the history is sized from it.
    return seconds >= 0.0f ? std::min(seconds, maxHistorySeconds) : 0.0f;
}

double SlowdownEffect::heldVoiceBytes() const
{
    double bytes = 0.0;
    forEachVoice([&bytes](ZntVoice& voice) { bytes += static_cast<const Voice&>(voice).heldBytes(); });
    return bytes;
}

double SlowdownEffect::voiceFootprint(const picojson::value& settings, double rate)
{
    // A temporary settings object does the reading, so no module or voice is needed. At 48000 Hz
    // and 20 s this makes 960001 samples per channel, or 7680008 bytes for both, plus the 16384
    // added below.
    SlowdownSettings read;
    read.readFrom(settings);
    // The histories, and what else a voice holds: a few kilobytes.
    const double samples = rate * static_cast<double>(read.maxLengthSeconds) + 1.0;
    return 2.0 * sizeof(float) * samples + 16.0 * 1024.0;
}

std::size_t SlowdownEffect::historyLength(float rate) const noexcept
{
    const float samples = rate * getMaxLengthSeconds() + 1.0f;
    // The comparison is false for NaN as well, so the result is never 0 and render has at least
    // one slot to write. At 44100 Hz and 20 s it is 882001.
    return samples >= 1.0f ? static_cast<std::size_t>(samples) : 1u;
}

// Voice ------------------------------------------------------------------------------------------------

SlowdownEffect::Voice::Voice(SlowdownEffect* module) : StereoVoice(module), slowdown(module)
{
    sizeHistories();
}

void SlowdownEffect::Voice::sizeHistories()
{
    // Both channels take the same length because render uses one pair of heads for the two.
    // Samples that still fit are kept, and added slots start silent.
    const std::size_t length = slowdown->historyLength(slowdown->getSampleRate());
    historyL.resize(length, 0.0f);
    historyR.resize(length, 0.0f);
}

void SlowdownEffect::Voice::applyAllParameters()
{
    sizeHistories();
    ZntVoice::applyAllParameters();
}

void SlowdownEffect::Voice::reset()
{
    std::fill(historyL.begin(), historyL.end(), 0.0f);
    std::fill(historyR.begin(), historyR.end(), 0.0f);
    writeIndex = 0;
    readPosition = 0.0;
}

bool SlowdownEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    assert(!historyL.empty() && historyL.size() == historyR.size());
    const std::uint64_t length = historyL.size();
    // The count is tested first, so a voice that holds too few values passes its input on instead
    // of reading a value it does not have.
    const bool engaged = getNumValues() >= static_cast<std::size_t>(NumParameters) && getWorkingValue(Engaged) > 0.5f;
    if (!engaged)
    {
        for (int i = offset; i < offset + frames; ++i)
        {
            historyL[writeIndex] = inputs[0][i];
            historyR[writeIndex] = inputs[1][i];
            writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
            outputs[0][i] = inputs[0][i];
            outputs[1][i] = inputs[1][i];
        }
        // The play head waits on the newest sample; engaging starts there.
        readPosition = static_cast<double>(writeIndex);
        return true;
    }

    const float mix = getWorkingValue(DryWet);
    const double rate = slowdown->getPlaybackSpeed(getWorkingValue(Speed));
    const auto end = static_cast<double>(length);
    for (int i = offset; i < offset + frames; ++i)
    {
        const float left = inputs[0][i];
        const float right = inputs[1][i];
        historyL[writeIndex] = left;
        historyR[writeIndex] = right;

        // The frame is stored before it is read. Engaged at slot 10 with speed 0.5, the voice
        // writes slots 10, 11, 12 and reads 10, 10.5, 11, so the right-hand neighbour is already
        // recorded whenever the fraction is above 0. A speed above 1 would break this.
        const double p = readPosition;
        auto first = static_cast<std::uint64_t>(p);
        if (first >= length)
            first = 0;
        const auto fraction = static_cast<float>(p - static_cast<double>(first));
        const std::uint64_t second = first + 1 < length ? first + 1 : 0;
        const float wetLeft = historyL[first] + (historyL[second] - historyL[first]) * fraction;
        const float wetRight = historyR[first] + (historyR[second] - historyR[first]) * fraction;
        // The speed is at most 1, so one subtraction keeps the position inside the history.
        readPosition = p + rate >= end ? p + rate - end : p + rate;

        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
        outputs[0][i] = left + mix * (wetLeft - left);
        outputs[1][i] = right + mix * (wetRight - right);
    }
    return true;
}

} // namespace Znt
