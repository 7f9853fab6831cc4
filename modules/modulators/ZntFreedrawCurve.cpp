#include "modules/modulators/ZntFreedrawCurve.h"

#include "engine/modules/base/ModuleDisplay.h"
#include "engine/modules/project/ProjectContext.h"
#include "framework/display/ValueTexts.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "modules/modulators/shared/OwnParameters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Znt {

namespace {

constexpr OwnParameters<9> ownParameters{ZntModulator::NumModulatorParameters,
                                         {{
                                             {"Time", 0.5f},
                                             {"Retrigger", 0.0f},
                                             {"Record", 0.0f},
                                             {"Input", 0.0f},
                                             {"Loop", 0.0f},
                                             {"Phase", 0.0f},
                                             {"Speed x", 0.5f},
                                             {"Unused", 0.5f},
                                             {"Slave Mode", 0.0f},
                                         }}};

constexpr std::array<const char*, 4> loopNames{"OFF", "Playthrough", "Forward", "PingPong"};

constexpr double tableLength = StepTable::length;

int loopModeOf(float value) noexcept
{
    return static_cast<int>(value * 3.0f + 0.5f);
}

// A position moved into 0..length: above length whole tables come off, below 0
// they are added; exactly length stays (it reads as step 0). What is no finite
// number (a script's infinity, a zero division) starts the table.
double wrapPosition(double p) noexcept
{
    if (!std::isfinite(p))
        return 0.0;
    if (p > tableLength)
        p -= tableLength * (std::ceil(p / tableLength) - 1.0);
    else if (p < 0.0)
        p += tableLength * std::ceil(-p / tableLength);
    while (p > tableLength)
        p -= tableLength;
    while (p < 0.0)
        p += tableLength;
    return p;
}

double steadyMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Settings -------------------------------------------------------------------------------------------------------

const SettingsFields<ZntFreedrawCurve::ZntFreedrawSettings>& ZntFreedrawCurve::ZntFreedrawSettings::fields()
{
    using S = ZntFreedrawSettings;
    static const SettingsFields<S> table{
        field("minFreq", &S::minFreq, 0.1f),
        field("maxFreq", &S::maxFreq, 20.0f),
        field("startJumpMode", &S::startJumpMode, 0, oneOf(0, 6, "jump mode")),
        field("releaseJumpMode", &S::releaseJumpMode, 0, oneOf(0, 6, "jump mode")),
        field("bypassJumpMode", &S::bypassJumpMode, 0, oneOf(0, 6, "jump mode")),
        field("triggerAtStartup", &S::triggerAtStartup, true),
    };
    return table;
}

void ZntFreedrawCurve::ZntFreedrawSettings::reset()
{
    TableSettings<ZntFreedrawSettings>::reset();
    derivePeriods();
}

bool ZntFreedrawCurve::ZntFreedrawSettings::setState(picojson::value& in)
{
    TableSettings<ZntFreedrawSettings>::setState(in);
    derivePeriods();
    return true;
}

void ZntFreedrawCurve::ZntFreedrawSettings::derivePeriods() noexcept
{
    // A rate of 0 Hz or less has no period: the curve would stand still or run
    // backwards, so such a limit keeps the default's period.
    minPeriod = maxFreq > 0.0f ? 1.0f / maxFreq : 0.05f;
    maxPeriod = minFreq > 0.0f ? 1.0f / minFreq : 10.0f;
}

// Module ---------------------------------------------------------------------------------------------------------

ZntFreedrawCurve::ZntFreedrawCurve(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name), clock(&steadyMilliseconds)
{
    setDataVersion(1);
    lastInputTime = clock();
    setSettings(std::make_unique<ZntFreedrawSettings>());
}

ZntFreedrawCurve::~ZntFreedrawCurve() = default;

std::string ZntFreedrawCurve::getParameterName(int index)
{
    if (const OwnParameter* own = ownParameters.find(index))
        return own->name;
    return ZntModulator::getParameterName(index);
}

float ZntFreedrawCurve::getParameterDefaultValue(int index)
{
    if (const OwnParameter* own = ownParameters.find(index))
        return own->fallback;
    return ZntModulator::getParameterDefaultValue(index);
}

std::string ZntFreedrawCurve::getModulationOutputName(int index)
{
    return index == 0 ? "Freedraw" : "Playhead";
}

float ZntFreedrawCurve::getPeriod(float time) const
{
    if (isTempoSync())
        return tempoSyncTimeFromNormalized(time);
    const ZntFreedrawSettings& s = freedrawSettings();
    return s.minPeriod + (s.maxPeriod - s.minPeriod) * time * time;
}

std::string ZntFreedrawCurve::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Time:
        if (getParameter(TempoSync) > 0.5f)
        {
            // The label of the row the period is read from: getSyncedTime flips for delays.
            if (project != nullptr && project->getFlipTempoSyncDelays())
                value = 1.0f - value;
            return tempoSyncDivisionLabel(value);
        }
        return Tamber::formatTime(getPeriod(value));
    case Loop: return loopNames[static_cast<std::size_t>(std::clamp(loopModeOf(value), 0, 3))];
    case SpeedX: return ModuleDisplay::rateMultiplierLabel(value);
    default: return ZntModulator::getParameterDisplay(index, value);
    }
}

float ZntFreedrawCurve::getJumpValue(std::int64_t mode, float x) const noexcept
{
    switch (mode)
    {
    case 1: return 0.0f;
    case 2: return 1.0f;
    case 3: return steps.get(0);
    case 4: return steps.get(StepTable::count - 1);
    // The step where playback starts ("Phase" × 512), and the one after it.
    case 5: return steps.read(wrapPosition(const_cast<ZntFreedrawCurve*>(this)->getParameter(Phase) * tableLength));
    case 6:
        return steps.read(wrapPosition(const_cast<ZntFreedrawCurve*>(this)->getParameter(Phase) * tableLength + 1.0));
    default: return x;
    }
}

void ZntFreedrawCurve::setParameter(int index, float value)
{
    ZntModulator::setParameter(index, value);
    if (index == Record)
        recordArmed = value == 1.0f;
    else if (index == Input && getParameter(Record) == 1.0f)
        record(value);
}

void ZntFreedrawCurve::setRecordingClock(RecordingClock newClock)
{
    clock = newClock ? std::move(newClock) : RecordingClock(&steadyMilliseconds);
    lastInputTime = clock();
}

void ZntFreedrawCurve::record(float input)
{
    const double now = clock();
    if (recordArmed)
    {
        recordArmed = false;
        steps.set(0, input);
        lastIndex = 0;
        lastValue = input;
        lastInputTime = now;
        return;
    }

    // One step lasts a 511th of the period the curve plays at.
    const double stepMs = static_cast<double>(getPeriod(getParameter(Time))) * 1000.0 *
                          static_cast<double>(ModuleDisplay::rateMultiplierPeriodFactor(getParameter(SpeedX))) / 511.0;
    const double elapsed = static_cast<double>(static_cast<float>(now - lastInputTime));
    double advance = stepMs > 0.0 ? std::trunc(elapsed / stepMs) : 0.0;
    if (!(advance >= 0.0))
        advance = 0.0; // a clock that went back, or no period: the same step
    std::size_t index = lastIndex + static_cast<std::size_t>(std::min(advance, static_cast<double>(StepTable::count)));
    if (index > StepTable::mask)
    {
        // The take is full: recording ends by itself.
        setParameter(Record, 0.0f);
        index = StepTable::mask;
    }
    if (index == lastIndex)
    {
        steps.set(index, input);
    }
    else
    {
        const float delta = (input - lastValue) / static_cast<float>(index - lastIndex);
        float v = lastValue;
        for (std::size_t i = lastIndex; i <= index; ++i)
        {
            steps.set(i, v);
            v += delta;
        }
    }
    lastIndex = index;
    lastValue = input;
    raiseDataVersion();
    lastInputTime = now;
}

bool ZntFreedrawCurve::readState(picojson::value& in, bool fullState)
{
    steps.fill(0.0f);
    if (Tamber::jsonContainsArray(in, "steps"))
    {
        // Steps beyond the table's are ignored; an entry that is no number reads as 0.
        const picojson::array& saved = Tamber::Json::member(in, "steps")->get<picojson::array>();
        const std::size_t n = std::min(saved.size(), StepTable::count);
        for (std::size_t i = 0; i < n; ++i)
        {
            float step = 0.0f;
            Tamber::Json::toFloat(saved[i], step);
            steps.set(i, step);
        }
    }
    const bool accepted = ZntModulator::readState(in, fullState);
    raiseDataVersion();
    // A loaded state never resumes recording; other values of "Record" do nothing and stay.
    if (getParameter(Record) == 1.0f)
        setParameter(Record, 0.0f);
    recordArmed = false;
    return accepted;
}

void ZntFreedrawCurve::writeState(picojson::value& out, bool omitSelf)
{
    ZntModulator::writeState(out, omitSelf);
    picojson::array values;
    values.reserve(StepTable::count);
    for (std::size_t i = 0; i < StepTable::count; ++i)
        values.push_back(Tamber::jsonNumber(steps.get(i)));
    out.get<picojson::object>()["steps"] = picojson::value(std::move(values));
}

Tamber::IVoiceManager* ZntFreedrawCurve::createVoiceManager()
{
    return makeVoiceManager<FreeDrawVoice>(this, 1);
}

ZntFreedrawCurve::FreeDrawVoice* ZntFreedrawCurve::firstFreedrawVoice() const
{
    Reader manager(this);
    if (!manager || manager->getNumActiveVoices() == 0)
        return nullptr;
    return dynamic_cast<FreeDrawVoice*>(manager->getActiveVoice(0));
}

float ZntFreedrawCurve::getPlayhead()
{
    return getModulatorOutput(1);
}

void ZntFreedrawCurve::setPlayhead(float p)
{
    if (FreeDrawVoice* voice = firstFreedrawVoice())
        voice->placePlayhead(p);
}

// Voice ----------------------------------------------------------------------------------------------------------

void ZntFreedrawCurve::FreeDrawVoice::updateRate() noexcept
{
    if (slave)
    {
        rate = 0.0f;
    }
    else
    {
        const float block = static_cast<float>(curve->getControlBlockSize());
        const float period = curve->getPeriod(getWorkingValue(Time)) *
                             ModuleDisplay::rateMultiplierPeriodFactor(getWorkingValue(SpeedX));
        // At most half a cycle per tick: 256 steps.
        rate = std::min(block / (curve->getSampleRate() * period), 0.5f);
        if (!(rate >= 0.0f))
            rate = 0.0f;
    }
    increment = static_cast<double>(rate) * tableLength;
}

void ZntFreedrawCurve::FreeDrawVoice::restart() noexcept
{
    stopped = false;
    value.store(curve->getJumpValue(curve->freedrawSettings().startJumpMode, getValue()), std::memory_order_relaxed);
    position.store(0.0, std::memory_order_relaxed);
}

void ZntFreedrawCurve::FreeDrawVoice::release() noexcept
{
    value.store(curve->getJumpValue(curve->freedrawSettings().releaseJumpMode, getValue()), std::memory_order_relaxed);
    stopped = true;
}

void ZntFreedrawCurve::FreeDrawVoice::triggerAtStartup() noexcept
{
    if (curve->freedrawSettings().triggerAtStartup)
        restart();
    else
        release();
}

void ZntFreedrawCurve::FreeDrawVoice::start()
{
    stopped = false;
    slave = false;
    table = &curve->getSteps();
    increment = static_cast<double>(rate) * tableLength;
    // Every parameter arrives here: "Retrigger", "Loop" and "Slave Mode" take effect.
    ModulatorVoice::start();
    updateRate();
    rateDirty = false;
    value.store(curve->getJumpValue(curve->freedrawSettings().startJumpMode, 0.0f), std::memory_order_relaxed);
}

void ZntFreedrawCurve::FreeDrawVoice::clearState()
{
    position.store(0.0, std::memory_order_relaxed);
    value.store(curve->getJumpValue(curve->freedrawSettings().startJumpMode, 0.0f), std::memory_order_relaxed);
}

void ZntFreedrawCurve::FreeDrawVoice::noteOn(int channel, int note, int velocity)
{
    ModulatorVoice::noteOn(channel, note, velocity);
    triggerAtStartup();
}

void ZntFreedrawCurve::FreeDrawVoice::settingsChanged()
{
    triggerAtStartup();
}

void ZntFreedrawCurve::FreeDrawVoice::setParameter(int index, float v, float previous)
{
    ModulatorVoice::setParameter(index, v, previous);
    switch (index)
    {
    case Time:
    case SpeedX: rateDirty = true; break;
    case Retrigger:
        if (loopMode == Playthrough)
        {
            // A falling gate never cuts a play-through short; every rise restarts.
            if (v > 0.5f)
            {
                release();
                restart();
            }
        }
        else if (v > 0.5f)
        {
            restart();
        }
        else
        {
            release();
        }
        break;
    case Loop:
    {
        const int mode = loopModeOf(v);
        if ((mode == Forward || mode == PingPong) && mode != loopMode)
            stopped = false;
        loopMode = mode;
        if (rate < 0.0f)
        {
            rate = std::min(-rate, 0.5f);
            increment = static_cast<double>(rate) * tableLength;
        }
        break;
    }
    case SlaveMode:
    {
        const bool on = v > 0.5f;
        if (on == slave)
            break;
        if (on)
            stopped = true;
        else if (loopMode == Forward || loopMode == PingPong)
            stopped = false;
        slave = on;
        rateDirty = true;
        break;
    }
    default: break;
    }
}

void ZntFreedrawCurve::FreeDrawVoice::setTempo(float)
{
    if (!slave)
        rateDirty = true;
}

void ZntFreedrawCurve::FreeDrawVoice::setTempoSync(bool)
{
    if (!slave)
        rateDirty = true;
}

void ZntFreedrawCurve::FreeDrawVoice::setBypassed(bool bypassed)
{
    if (bypassed)
    {
        const float jumped = curve->getJumpValue(curve->freedrawSettings().bypassJumpMode,
                                                 static_cast<float>(getPosition() * StepTable::inverseLength));
        position.store(static_cast<double>(jumped) * tableLength, std::memory_order_relaxed);
    }
    ModulatorVoice::setBypassed(bypassed);
}

float ZntFreedrawCurve::FreeDrawVoice::getOutputValue(unsigned output)
{
    if (output == 0)
        return getValue();
    return table != nullptr ? static_cast<float>(getPosition() * StepTable::inverseLength) : 0.0f;
}

void ZntFreedrawCurve::FreeDrawVoice::moveTo(double p) noexcept
{
    p = wrapPosition(p);
    position.store(p, std::memory_order_relaxed);
    value.store(table->read(p), std::memory_order_relaxed);
}

void ZntFreedrawCurve::FreeDrawVoice::placePlayhead(float p) noexcept
{
    if (table == nullptr || !std::isfinite(p))
        return;
    moveTo(static_cast<double>(p) * tableLength);
    // The tick repeats the placement and skips one step of playback.
    playheadRequest.store(p, std::memory_order_release);
}

void ZntFreedrawCurve::FreeDrawVoice::notifySource()
{
    if (table == nullptr)
        return;
    if (rateDirty)
    {
        rateDirty = false;
        updateRate();
    }

    const float request = playheadRequest.exchange(std::numeric_limits<float>::quiet_NaN(), std::memory_order_acquire);
    if (!std::isnan(request))
    {
        moveTo(static_cast<double>(request) * tableLength);
        return;
    }

    if (stopped)
    {
        if (!slave)
            return;
        // The phase drives the playhead; under tempo sync it spans the division's beats.
        double divisor = 1.0;
        if (curve->isTempoSync())
        {
            const float beats = curve->tempoSyncDivisionFromNormalized(getWorkingValue(Time));
            divisor = beats != 0.0f ? 1.0 / static_cast<double>(beats) : 0.0;
        }
        const double factor = ModuleDisplay::rateMultiplierPeriodFactor(getWorkingValue(SpeedX));
        moveTo(factor * static_cast<double>(getWorkingValue(Phase)) / divisor * tableLength);
        return;
    }

    const double p = getPosition() + increment;
    const bool ended = static_cast<float>(p) <= 0.0f || p >= tableLength;
    position.store(p, std::memory_order_relaxed);
    const double read = wrapPosition(static_cast<double>(getWorkingValue(Phase)) * tableLength + p);
    value.store(table->read(read), std::memory_order_relaxed);
    if (!ended)
        return;

    switch (loopMode)
    {
    case LoopOff:
    case Playthrough:
        stopped = true;
        value.store(table->get(StepTable::mask), std::memory_order_relaxed);
        position.store(0.0, std::memory_order_relaxed);
        break;
    case PingPong:
        rate = std::min(-rate, 0.5f);
        increment = static_cast<double>(rate) * tableLength;
        if (p < 0.0)
            position.store(0.0, std::memory_order_relaxed);
        else if (p >= tableLength)
            position.store(tableLength - 1.0, std::memory_order_relaxed);
        break;
    default:
        // "Forward", and loop values outside 0..1, wrap around.
        if (p < 0.0)
            position.store(p + tableLength, std::memory_order_relaxed);
        else if (p >= tableLength)
            position.store(p - tableLength, std::memory_order_relaxed);
        break;
    }
}

} // namespace Znt
