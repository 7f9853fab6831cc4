/*
 * Runs an envelope of delay, attack, two decays, sustain and release per voice, counted in control
 * ticks. Parameter values become seconds through the ranges in the settings, then tick counts
 * through the voice's time and sync factors, and the segment envelope steps through those counts.
 * At processing level 0 each voice starts and releases with its own note; at other levels
 * processMidiMessage or "Retrigger" drives the voices. Factors must be current before lengths are
 * computed, and lengths before curves. The editor's drawing reads the module's parameters and not
 * a voice.
 */
#include "modules/modulators/ZntExtendedEnvelope.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/project/ProjectContext.h"
#include "framework/display/EnvelopeSampleProvider.h"
#include "framework/display/ValueTexts.h"
#include "modules/modulators/shared/OwnParameters.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Znt {

namespace {

using Segments = Fenn::Q7M::FM6::SegmentEnvelope;

// The rows follow the order of the Parameter enum, because a row is found by its distance from the
// first own index.
constexpr OwnParameters<16> envelopeParameters{ZntModulator::NumModulatorParameters,
                                               {{
                                                   {"Delay", 0.1f},
                                                   {"Attack", 0.5f},
                                                   {"Decay1", 0.5f},
                                                   {"Decay2", 0.5f},
                                                   {"Decay1 Level", 0.75f},
                                                   {"Sustain", 0.5f},
                                                   {"Release", 0.1f},
                                                   {"Attack Curve", 0.5f},
                                                   {"Decay1 curve", 0.5f},
                                                   {"Decay2 curve", 0.5f},
                                                   {"Release curve", 0.5f},
                                                   {"Timescale", 0.5f},
                                                   {"Retrigger", 0.0f},
                                                   {"Mode", 0.0f},
                                                   {"Sync", 0.0f},
                                                   {"TrueLegato Retrigger", 0.0f},
                                               }}};

// These five are the parameters that follow the cubic time law; the others keep the base class's
// conversion.
bool isTime(int index) noexcept
{
    using E = ZntExtendedEnvelope;
    return index == E::Delay || index == E::Attack || index == E::Decay1 || index == E::Decay2 || index == E::Release;
}

/** The curve parameter of a timed stage; -1 for Delay, which is straight. */
int curveOf(int timeIndex) noexcept
{
    using E = ZntExtendedEnvelope;
    switch (timeIndex)
    {
    case E::Attack: return E::AttackCurve;
    case E::Decay1: return E::Decay1Curve;
    case E::Decay2: return E::Decay2Curve;
    case E::Release: return E::ReleaseCurve;
    default: return -1;
    }
}

/** Stretch of every time by "Timescale": 2^(4v − 2), a quarter to four times. */
float timescaleOf(float v) noexcept
{
    // A value of 0.5 gives 1, so the default leaves the times as they are; 0.75 doubles them.
    return std::exp2(4.0f * v - 2.0f);
}

int legatoModeOf(float v) noexcept
{
    // The steps lie at 0.25 and 0.75: below the first the mode is 0, from the second on it is 2,
    // and between them 1.
    return std::clamp(static_cast<int>(2.0f * v + 0.5f), 0, 2);
}

// The shape the editor draws: the module's own values, without Timescale or Sync,
// always as ADSR.
class EnvelopeShapeProvider : public Tamber::EnvelopeSampleProvider
{
public:
    EnvelopeShapeProvider(ZntExtendedEnvelope& owner, int points) : EnvelopeSampleProvider(points), module(&owner)
    {
        // Taking over the owner's version and announcing the data at once lets the provider start
        // with a current shape; version 0 counts as no data yet.
        if (const std::int32_t version = owner.getDataVersion(); version != 0)
        {
            setDataVersion(version);
            onDataChanged();
        }
    }

protected:
    StageTimes getStageTimes() override
    {
        // A time of 0 still draws as a sliver, so that every stage stays visible.
        const auto seconds = [this](int index, float zero) {
            const float v = module->getParameter(index);
            // The exact 0 is tested on the raw parameter, since getStageSeconds would return the
            // stage's minimum time for it.
            return v == 0.0f ? zero : module->getStageSeconds(index, v);
        };
        StageTimes times;
        times.delay = seconds(ZntExtendedEnvelope::Delay, 0.0f);
        times.attack = seconds(ZntExtendedEnvelope::Attack, 0.0002f);
        times.decay1 = seconds(ZntExtendedEnvelope::Decay1, 0.0002f);
        times.decay2 = seconds(ZntExtendedEnvelope::Decay2, 0.0002f);
        times.release = seconds(ZntExtendedEnvelope::Release, 0.0002f);
        return times;
    }

    float getSustainLevel() override { return module->getParameter(ZntExtendedEnvelope::Sustain); }
    float getDecay1Level() override { return module->getParameter(ZntExtendedEnvelope::Decay1Level); }

    float getStageCurve(Stage stage, float u) override
    {
        // Attack is the starting choice, so a stage without a case below uses the attack curve.
        int index = ZntExtendedEnvelope::AttackCurve;
        switch (stage)
        {
        case Decay1: index = ZntExtendedEnvelope::Decay1Curve; break;
        case Decay2: index = ZntExtendedEnvelope::Decay2Curve; break;
        case Release: index = ZntExtendedEnvelope::ReleaseCurve; break;
        default: break;
        }
        const float c = module->getParameter(index);
        // At c = 0 the formula would be 0 / 0; the straight line is its limit.
        if (c == 0.0f)
            return u;
        // Dividing by the value at u = 1 pins the curve to 0 and 1 at its ends. With c = 0.5 it
        // has already reached about 0.88 at u = 0.5; a larger c rises faster still.
        return (std::exp(-8.0f * c * u) - 1.0f) / (std::exp(-8.0f * c) - 1.0f);
    }

private:
    ZntExtendedEnvelope* module;
};

} // namespace

// Settings ----------------------------------------------------------------------------------------------------

const SettingsFields<ZntExtendedEnvelope::ExtendedSettings>& ZntExtendedEnvelope::ExtendedSettings::fields()
{
    using S = ExtendedSettings;
    // Times are in milliseconds; getStageSeconds converts them. The triggering mode is limited to
    // 0 to 3, the values processMidiMessage distinguishes.
    static const SettingsFields<S> table{
        field("maxDelayTime", &S::maxDelayTime, 5000.0f),
        field("minAttackTime", &S::minAttackTime, 0.25f),
        field("maxAttackTime", &S::maxAttackTime, 15000.0f),
        field("minDecay1Time", &S::minDecay1Time, 1.0f),
        field("maxDecay1Time", &S::maxDecay1Time, 25000.0f),
        field("minDecay2Time", &S::minDecay2Time, 1.0f),
        field("maxDecay2Time", &S::maxDecay2Time, 25000.0f),
        field("minReleaseTime", &S::minReleaseTime, 1.0f),
        field("maxReleaseTime", &S::maxReleaseTime, 25000.0f),
        field("realtimeTimeChanges", &S::realtimeTimeChanges, true),
        field("forceZeroDisplay", &S::forceZeroDisplay, true),
        field("globalTriggeringMode", &S::globalTriggeringMode, 0, oneOf(0, 3, "triggering mode")),
    };
    return table;
}

// Module -------------------------------------------------------------------------------------------------------

ZntExtendedEnvelope::ZntExtendedEnvelope(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    // A nonzero version is what the shape provider looks for when it is built.
    setDataVersion(1);
    setSettings(std::make_unique<ExtendedSettings>());
    // The own table's last row (ratio 1e14, no length) is what the default "Sync" selects: no sync.
    ensureOwnTempoSyncDivisions(
        true, [](TempoSyncDivisionsManager& table) { table.addDivision(TempoSyncDivisionsManager::offRatio); });
}

ZntExtendedEnvelope::~ZntExtendedEnvelope() = default;

std::string ZntExtendedEnvelope::getParameterName(int index)
{
    if (const OwnParameter* own = envelopeParameters.find(index))
        return own->name;
    return ZntModulator::getParameterName(index);
}

float ZntExtendedEnvelope::getParameterDefaultValue(int index)
{
    if (const OwnParameter* own = envelopeParameters.find(index))
        return own->fallback;
    return ZntModulator::getParameterDefaultValue(index);
}

std::pair<float, float> ZntExtendedEnvelope::getParameterRange(int index)
{
    const ExtendedSettings& s = envelopeSettings();
    switch (index)
    {
    case Delay: return {0.0f, s.maxDelayTime};
    case Attack: return {s.minAttackTime, s.maxAttackTime};
    case Decay1: return {s.minDecay1Time, s.maxDecay1Time};
    case Decay2: return {s.minDecay2Time, s.maxDecay2Time};
    case Release: return {s.minReleaseTime, s.maxReleaseTime};
    default: return ZntModulator::getParameterRange(index);
    }
}

void ZntExtendedEnvelope::setParameter(int index, float value)
{
    ZntModulator::setParameter(index, value);
    // Delay to ReleaseCurve is the span of parameters the drawn shape depends on. Timescale and
    // the modes after it do not alter the drawing, so they leave the version alone.
    if (index >= Delay && index <= ReleaseCurve)
        raiseDataVersion();
}

// The inverse of the cubic law in getStageSeconds, but taking milliseconds: over a range of 0 to
// 5000, 625 gives the cube root of 0.125, which is 0.5. Values at or below the lower limit give 0,
// as does the NaN of 0 / 0.
float ZntExtendedEnvelope::toNormalizedValue(int index, float value)
{
    if (!isTime(index))
        return ZntModulator::toNormalizedValue(index, value);
    const auto [low, high] = getParameterRange(index);
    const float q = (value - low) / (high - low);
    return q > 0.0f ? std::cbrt(q) : 0.0f;
}

// The cube gives short times most of the travel: with a range of 0 to 5000 ms, v = 0.1 is 5 ms and
// v = 0.5 is 625 ms. The result is in seconds, and v = 0 yields the lower limit, not necessarily
// 0.
float ZntExtendedEnvelope::getStageSeconds(int index, float v)
{
    const auto [low, high] = getParameterRange(index);
    return (low + (high - low) * v * v * v) * 0.001f;
}

int ZntExtendedEnvelope::modeOf(float v) noexcept
{
    // Rounds to the nearest of three modes; 0.5 selects 1, "Loop". The clamp also keeps the index
    // within the names that the display looks up.
    return std::clamp(static_cast<int>(2.0f * v + 0.5f), 0, 2);
}

std::string ZntExtendedEnvelope::getParameterDisplay(int index, float value)
{
    if (isTime(index))
    {
        // This affects the text only: an attack at 0 reads as zero while the voice still uses the
        // minimum from the settings.
        if (value == 0.0f && envelopeSettings().forceZeroDisplay)
            return Tamber::formatTime(0.0f);
        return Tamber::formatTime(getStageSeconds(index, value));
    }
    switch (index)
    {
    case Timescale: return fmt::format("{} %", static_cast<int>(timescaleOf(value) * 100.0f));
    case Retrigger: return Tamber::formatOnOff(value);
    case Mode:
    {
        static const char* modes[] = {"ADSR", "Loop", "One-Shot"};
        return modes[modeOf(value)];
    }
    case Sync:
        // The envelope reads its division with the delay flip (getSyncedTime);
        // the label shows that same row.
        if (project != nullptr && project->getFlipTempoSyncDelays())
            value = 1.0f - value;
        return tempoSyncDivisionLabel(value);
    case LegatoRetrigger:
    {
        static const char* modes[] = {"OFF", "Note On", "Note On/Restore"};
        return modes[legatoModeOf(value)];
    }
    default: return ZntModulator::getParameterDisplay(index, value);
    }
}

bool ZntExtendedEnvelope::readState(picojson::value& in, bool fullState)
{
    // The base class reads first, so that the check below sees the table the state has left.
    const bool accepted = ZntModulator::readState(in, fullState);
    // A state without its own table (or one saved before it had one) gets the
    // project's rows plus the "no sync" row again.
    ensureOwnTempoSyncDivisions(
        true, [](TempoSyncDivisionsManager& table) { table.addDivision(TempoSyncDivisionsManager::offRatio); });
    return accepted;
}

std::string ZntExtendedEnvelope::getModulationOutputName(int index)
{
    static const char* names[] = {"Env", "Stage", "Inverted"};
    return index >= 0 && index < 3 ? names[index] : std::string();
}

void ZntExtendedEnvelope::processMidiMessage(const std::uint8_t* message)
{
    // At level 0 the voices follow their own note-on and note-off, so the message only goes to the
    // base class.
    if (processingLevel == 0)
    {
        ZntModulator::processMidiMessage(message);
        return;
    }
    const std::int64_t mode = envelopeSettings().globalTriggeringMode;
    // Mode 0 ignores the keyboard at this level.
    if (mode < 1 || mode > 3)
        return;
    // The low four bits hold the MIDI channel, which plays no part here.
    const std::uint8_t kind = message[0] & 0xf0;
    if (kind == 0x90 && (message[2] & 0x7f) > 0)
    {
        // The count already holds this note.
        const std::int32_t held = layer != nullptr        ? layer->getHeldKeyCount()
                                  : instrument != nullptr ? instrument->getHeldKeyCount()
                                                          : 1;
        // Mode 1 restarts on the first key only, mode 2 only while another key is already held,
        // mode 3 on each note. With two keys down, the second restarts the envelope in modes 2 and
        // 3.
        const bool restart = (mode == 1 && held == 1) || (mode == 2 && held > 1) || mode == 3;
        if (restart)
            forEachActiveVoice([](ZntVoice& voice) {
                auto& own = static_cast<Voice&>(voice);
                // Release comes before start; the other way round the voices would be left
                // released.
                own.retrigger(false);
                own.retrigger(true);
            });
    }
    else if (kind == 0x80)
    {
        forEachActiveVoice([](ZntVoice& voice) { static_cast<Voice&>(voice).retrigger(false); });
    }
}

std::unique_ptr<Tamber::SampleProvider> ZntExtendedEnvelope::getWaveformProvider(int, int size, int)
{
    return std::make_unique<EnvelopeShapeProvider>(*this, size);
}

std::string ZntExtendedEnvelope::getWaveformName(int)
{
    return getProgramName();
}

// Voice ----------------------------------------------------------------------------------------------------------

ZntExtendedEnvelope::Voice::Voice(ZntExtendedEnvelope* module) : ModulatorVoice(module), envelope(module) {}

Segments ZntExtendedEnvelope::Voice::idleSegments() noexcept
{
    Segments idle;
    idle.idle();
    return idle;
}

// Uses the voice's working value, so two voices can have different times for the same stage.
float ZntExtendedEnvelope::Voice::stageSeconds(int index) const noexcept
{
    return envelope->getStageSeconds(index, getWorkingValue(index));
}

std::int64_t ZntExtendedEnvelope::Voice::stageLength(int index) const noexcept
{
    // At 48000 samples per second and blocks of 64 there are 750 ticks per second, so 0.625 s with
    // neutral factors is 468.75 ticks, cut to 468.
    const float ticks = stageSeconds(index) * (timeFactor * syncFactor);
    // Negative minimums from a settings file give no time; a huge product stays countable.
    if (!(ticks > 0.0f))
        return 0;
    if (ticks >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ticks);
}

// A curve is derived from the stage's length as well as its own parameter, so it has to be
// computed again whenever either changes.
void ZntExtendedEnvelope::Voice::updateCurve(int curveIndex) noexcept
{
    const float c = getWorkingValue(curveIndex);
    switch (curveIndex)
    {
    case AttackCurve: segments.attackCurve = Segments::curveFor(segments.attackLength, c); break;
    case Decay1Curve: segments.decay1Curve = Segments::curveFor(segments.decay1Length, c); break;
    case Decay2Curve: segments.decay2Curve = Segments::curveFor(segments.decay2Length, c); break;
    default: segments.releaseCurve = Segments::curveFor(segments.releaseLength, c); break;
    }
}

void ZntExtendedEnvelope::Voice::setStageTime(int index) noexcept
{
    const std::int64_t length = stageLength(index);
    switch (index)
    {
    case Delay: segments.delayLength = length; break;
    case Attack: segments.attackLength = length; break;
    case Decay1: segments.decay1Length = length; break;
    case Decay2: segments.decay2Length = length; break;
    default: segments.releaseLength = length; break;
    }
    // Runs after the length is stored, because updateCurve reads it from segments. Delay has no
    // curve and skips this.
    if (const int curve = curveOf(index); curve >= 0)
        updateCurve(curve);
}

void ZntExtendedEnvelope::Voice::updateTimeFactor() noexcept
{
    // Control ticks per second, stretched by Timescale.
    timeFactor =
        timescaleOf(getWorkingValue(Timescale)) * envelope->getSampleRate() * envelope->getInverseControlBlockSize();
}

void ZntExtendedEnvelope::Voice::updateSyncFactor() noexcept
{
    // A division of 0 means no sync and leaves the factor at 1.
    const float division = envelope->tempoSyncTimeFromNormalized(getWorkingValue(Sync));
    syncFactor = 1.0f;
    if (division == 0.0f)
        return;
    float sum = 0.0f;
    // The sum leaves out Timescale, which therefore still stretches the fitted envelope: times
    // adding up to 0.5 s and a division of 2 s give a factor of 4, and a Timescale of 0.75 then
    // doubles the total to 4 s.
    for (int index : {Delay, Attack, Decay1, Decay2, Release})
        sum += stageSeconds(index);
    // Five times of 0 (minimums of 0 in the settings) have no length to fit to the division.
    const float factor = division / sum;
    if (sum > 0.0f && std::isfinite(factor))
        syncFactor = factor;
}

// Timescale and Sync scale all five stages alike, so a change of either has to renew each length,
// and with it each curve.
void ZntExtendedEnvelope::Voice::recomputeStageTimes() noexcept
{
    for (int index : {Delay, Attack, Decay1, Decay2, Release})
        setStageTime(index);
}

void ZntExtendedEnvelope::Voice::retrigger(bool on) noexcept
{
    if (on)
        segments.start();
    else
        segments.release();
}

void ZntExtendedEnvelope::Voice::clearForReset()
{
    ModulatorVoice::clearForReset();
    // At level 0 the start and end of the note control the segments, so nothing is restarted here.
    if (envelope->getProcessingLevel() == 0)
        return;
    // The running part goes, the stage lengths, levels and curves the values set stay; then
    // "Retrigger" acts as it does when a voice starts.
    segments.idle();
    output = 0.0f;
    retrigger(getWorkingValue(Retrigger) > 0.5f);
}

void ZntExtendedEnvelope::Voice::setParameter(int index, float value, float previous)
{
    // The helpers below read getWorkingValue and not the value passed in, so the base class has to
    // take the new value first.
    ModulatorVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Delay:
    case Attack:
    case Decay1:
    case Decay2:
    case Release: setStageTime(index); break;
    case Decay1Level: segments.decay1Level = value; break;
    case Sustain: segments.sustainLevel = value; break;
    case AttackCurve:
    case Decay1Curve:
    case Decay2Curve:
    case ReleaseCurve: updateCurve(index); break;
    case Timescale:
        // The factor must be renewed first; in the other order the lengths would still use the old
        // one.
        updateTimeFactor();
        recomputeStageTimes();
        break;
    // Each call acts on the segments: above 0.5 starts the envelope, anything else releases it,
    // even if the value was on the same side before.
    case Retrigger: retrigger(value > 0.5f); break;
    case Mode: segments.mode = modeOf(value); break;
    case Sync:
        updateSyncFactor();
        recomputeStageTimes();
        break;
    default: break;
    }
}

void ZntExtendedEnvelope::Voice::start()
{
    // The flag stays off while the base class starts the voice and takes the setting's value only
    // afterwards.
    realtimeTimeChanges = false;
    ModulatorVoice::start();
    realtimeTimeChanges = envelope->envelopeSettings().realtimeTimeChanges;
}

void ZntExtendedEnvelope::Voice::applyInitialModulations()
{
    ModulatorVoice::applyInitialModulations();
    // Starting after the base class has applied the initial modulations lets the first stage run
    // with modulated lengths and levels.
    if (envelope->getProcessingLevel() == 0)
        segments.start();
}

void ZntExtendedEnvelope::Voice::noteOff(int channel, int note, int velocity)
{
    ModulatorVoice::noteOff(channel, note, velocity);
    // Only a voice at level 0 releases with its note; elsewhere a note-off arrives through
    // processMidiMessage.
    if (envelope->getProcessingLevel() == 0)
        segments.release();
}

void ZntExtendedEnvelope::Voice::setNoteAndVelocity(std::uint8_t note, std::uint8_t velocity, bool restoring)
{
    ModulatorVoice::setNoteAndVelocity(note, velocity, restoring);
    // Mode 0 lets the envelope run on through a legato change, mode 1 restarts it for a new note
    // but not when an earlier one is restored, and mode 2 restarts it in both cases.
    const int mode = legatoModeOf(getWorkingValue(LegatoRetrigger));
    if (mode == 2 || (mode == 1 && !restoring))
        segments.start();
}

void ZntExtendedEnvelope::Voice::settingsChanged()
{
    realtimeTimeChanges = envelope->envelopeSettings().realtimeTimeChanges;
}

void ZntExtendedEnvelope::Voice::setTempo(float)
{
    // The lengths take the new factor at their next recomputation.
    updateSyncFactor();
}

void ZntExtendedEnvelope::Voice::notifySource()
{
    // One call is one tick, the unit in which stageLength counts; calling it more than once per
    // control block would shorten the envelope.
    segments.tick();
    // A held note follows "Sustain" at once; the release still starts from where Decay2 ended.
    output = segments.stage == Segments::SustainStage ? segments.sustainLevel : segments.level;
}

float ZntExtendedEnvelope::Voice::getOutputValue(unsigned index)
{
    switch (index)
    {
    case 0: return output;
    // The stage number is scaled down for use as a modulation value: stage 2 gives 0.4.
    case 1: return static_cast<float>(segments.stage) / 5.0f;
    case 2: return 1.0f - output;
    default: return 0.0f;
    }
}

// A level of 0 alone does not end the voice, since a held note with "Sustain" at 0 has it too; the
// gate must be off and the release must be heading for 0. At other processing levels only the base
// class decides, because a later key or "Retrigger" can start the envelope again.
bool ZntExtendedEnvelope::Voice::isFinished()
{
    if (ModulatorVoice::isFinished())
        return true;
    // The release has reached 0 (or the envelope idles there after it).
    return envelope->getProcessingLevel() == 0 && !segments.gate && segments.stage == Segments::ReleaseStage &&
           segments.target == 0.0f && segments.level == 0.0f;
}

} // namespace Znt
