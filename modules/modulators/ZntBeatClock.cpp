/*
 * Turns the host's transport time into five modulation outputs: playing, pulses for a new bar and
 * beat, and the fractions of the beat and of a cycle of one to eight bars. Voice::start records
 * the current bar start and beat, and notifySource compares fresh host time with them to find
 * changes. Results wait in the outputs array until getOutputValue reads them. A field is used only
 * when the host's flags mark it valid.
 */
#include "modules/modulators/ZntBeatClock.h"

#include "framework/plugin/VstHostTime.h"
#include "platform/vst2/Vst2Abi.h"

#include <algorithm>
#include <cmath>

namespace Znt {

namespace {

/** Quarter notes to bars: D / (4 N); false for a signature without beats, whose bars have no length. */
bool barsPerQuarter(const VstTimeInfo& info, double& factor) noexcept
{
    // A numerator of 0 would divide by zero below.
    if (info.timeSigNumerator <= 0)
        return false;
    // For example, 3/4 gives 4 / 12 and 6/8 gives 8 / 24: in both, a quarter note is a third of a
    // bar.
    factor = static_cast<double>(info.timeSigDenominator) / (4.0 * static_cast<double>(info.timeSigNumerator));
    return true;
}

} // namespace

std::string ZntBeatClock::getParameterName(int index)
{
    return index == Scaler ? "Scaler" : ZntModulator::getParameterName(index);
}

float ZntBeatClock::getParameterDefaultValue(int index)
{
    // For the scaler, a default of 0 means a cycle of one bar.
    return index >= NumModulatorParameters ? 0.0f : ZntModulator::getParameterDefaultValue(index);
}

std::string ZntBeatClock::getParameterDisplay(int index, float value)
{
    if (index == Scaler)
        return std::to_string(scalerOf(value));
    return ZntModulator::getParameterDisplay(index, value);
}

std::string ZntBeatClock::getModulationOutputName(int index)
{
    static const char* names[] = {"Playing", "Bar", "Beat", "BeatFraction", "BarFraction"};
    return index >= 0 && index < NumOutputs ? names[index] : std::string();
}

std::uint16_t ZntBeatClock::scalerOf(float v) noexcept
{
    // Rounds to the nearest of eight steps: 0 gives 1 bar, 0.5 gives trunc(3.5 + 0.5) + 1 = 5, and
    // 1 gives 8.
    const double bars = std::trunc(static_cast<double>(v * 7.0f) + 0.5) + 1.0;
    // Values outside 0..1 (modulation) stay within the menu: a cycle of 0 bars has no position.
    return static_cast<std::uint16_t>(std::clamp(bars, 1.0, 8.0));
}

// Voice ----------------------------------------------------------------------------------------------------------

void ZntBeatClock::Voice::setParameter(int index, float value, float previous)
{
    ModulatorVoice::setParameter(index, value, previous);
    // Stored as a whole number of bars, at least 1, so notifySource can divide by it.
    if (index == Scaler)
        scaler = scalerOf(value);
}

void ZntBeatClock::Voice::start()
{
    outputs.fill(0.0f);
    if (const VstTimeInfo* info = Tamber::readVstHostTime(clock->getVstPlugin(), kVstPpqPosValid | kVstBarsValid))
    {
        playing = (info->flags & kVstTransportPlaying) != 0;
        // Remembering the bar start and, below, the beat keeps the first notifySource from
        // reporting a bar or beat that was already running.
        if ((info->flags & kVstBarsValid) != 0)
            lastBarStart = info->barStartPos;
        double position = 0.0;
        if ((info->flags & kVstPpqPosValid) != 0)
        {
            position = info->ppqPos;
            double whole = 0.0;
            outputs[BeatFraction] = static_cast<float>(std::modf(position, &whole));
            lastBeat = whole;
        }
        double factor = 0.0;
        if ((info->flags & kVstTimeSigValid) != 0 && barsPerQuarter(*info, factor))
            outputs[BarFraction] = static_cast<float>((position - lastBarStart) * factor);
        outputs[Playing] = playing ? 1.0f : 0.0f;
    }
    ModulatorVoice::start();
}

void ZntBeatClock::Voice::notifySource()
{
    const VstTimeInfo* info =
        Tamber::readVstHostTime(clock->getVstPlugin(), kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid);
    // Without host time, every output keeps its last value.
    if (info == nullptr)
        return;

    const bool nowPlaying = (info->flags & kVstTransportPlaying) != 0;
    if (nowPlaying != playing)
    {
        playing = nowPlaying;
        outputs[Playing] = playing ? 1.0f : 0.0f;
    }

    double barStart = 0.0;
    if ((info->flags & kVstBarsValid) != 0)
    {
        barStart = info->barStartPos;
        // A different bar start in either direction counts, so a jump back also pulses. The next
        // call with the same bar start sets the output back to 0.
        const bool newBar = barStart != lastBarStart;
        if (newBar)
            lastBarStart = barStart;
        outputs[Bar] = newBar ? 1.0f : 0.0f;
    }

    double position = 0.0;
    if ((info->flags & kVstPpqPosValid) != 0)
    {
        position = info->ppqPos;
        double whole = 0.0;
        // Position 5.75 splits into beat 5 and fraction 0.75; beats here are quarter notes,
        // whatever the time signature.
        outputs[BeatFraction] = static_cast<float>(std::modf(position, &whole));
        const bool newBeat = whole != lastBeat;
        if (newBeat)
            lastBeat = whole;
        outputs[Beat] = newBeat ? 1.0f : 0.0f;
    }

    double factor = 0.0;
    if ((info->flags & kVstTimeSigValid) != 0 && barsPerQuarter(*info, factor))
    {
        // In 4/4 a bar start of 20 quarters is bar 5. With a scaler of 4 its place is 5 % 4 = 1,
        // and position 22 gives (1 + 0.5) / 4 = 0.375.
        const double bar = std::trunc(barStart * factor);
        // Bar numbers a 32-bit count cannot hold (a corrupt position) leave the cycle where it is.
        if (std::fabs(bar) < 2147483647.0)
        {
            const auto number = static_cast<std::int32_t>(bar);
            // The low 16 bits make a negative bar number usable: bar -1 becomes 65535, which is
            // place 3 in a cycle of 4.
            const auto place = static_cast<std::uint16_t>(static_cast<std::uint32_t>(number) & 0xffffu) % scaler;
            outputs[BarFraction] = static_cast<float>((place + (position - barStart) * factor) / scaler);
        }
    }
}

float ZntBeatClock::Voice::getOutputValue(unsigned output)
{
    return output < NumOutputs ? outputs[output] : 0.0f;
}

} // namespace Znt
