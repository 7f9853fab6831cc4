/*
 * Runs a low-frequency oscillator in each voice, with shape, rate, range, start phase, fade-in and
 * one-shot behaviour taken from parameters and settings. Parameter changes reach the oscillator
 * through the voice's setParameter; each notifySource call then advances it and stores the value
 * that getOutputValue scales between "Min" and "Max". Retriggers from a parameter, a note-on, a
 * legato note or a state clear share one path that resets phase, value and one-shot state
 * together. The settings turn a JSON text into the list "Shape" selects from. The display uses its
 * own oscillator and random state, so drawing does not disturb the voices.
 */
#include "modules/modulators/ZntLFOExt.h"

#include "dspblocks/random/RandomState.h"
#include "dspblocks/shaping/WaveShapes.h"
#include "engine/modules/base/ModuleDisplay.h"
#include "framework/display/ValueTexts.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "modules/modulators/shared/LfoRate.h"
#include "modules/modulators/shared/OwnParameters.h"

#include <algorithm>
#include <array>

namespace Znt {

namespace {

using Tamber::Dsp::ExtendedLfo;

// Indexed by shape number, so the order has to follow ExtendedLfo's shapes. An entry left out
// would be a null pointer, which shapeName cannot turn into a string.
constexpr std::array<const char*, ExtendedLfo::NumShapes> shapeNames{"Ramp Down", "Ramp Up", "Triangle", "Sine",
                                                                     "Square",    "RND1",    "RND2"};
// One phase per shape number. A cycle spans -1..1, so -1 is its beginning, -0.5 a quarter in and 0
// the middle.
constexpr std::array<float, 7> defaultStartPhases{-1.0f, -1.0f, 0.0f, -0.5f, -1.0f, -1.0f, -1.0f};
constexpr const char* defaultShapes = "[0, 1, 2, 3, 4, 5, 6]";

constexpr OwnParameters<12> lfoParameters{ZntModulator::NumModulatorParameters,
                                          {{
                                              {"Shape", 0.0f},
                                              {"Min", 0.0f},
                                              {"Max", 1.0f},
                                              {"Speed", 0.25f},
                                              {"Speed x", 0.5f},
                                              {"Random Phase", 0},
                                              {"Retrigger", 0},
                                              {"Shape Control", 0.5f},
                                              {"OneShot", 0},
                                              {"FadeIn", 0},
                                              {"TrueLegato Retrig", 0},
                                              {"NoteOn Retrig", 0},
                                          }}};

float sharedDraw() noexcept
{
    return Tamber::nextRandomUnipolar();
}

// The display's curve: its own oscillator and random state, the module's current values.
class LfoShapeProvider : public Tamber::SampleProvider
{
public:
    LfoShapeProvider(ZntLFOExt& owner, int points, int cycles)
        : module(&owner), count(std::max(points, 0)),
          advance(points > 0 ? static_cast<float>(cycles) / static_cast<float>(points) : 0.0f)
    {
        // Loads the shape, warp and increment at once; without this call the oscillator would draw
        // with its defaults until the next data change.
        if (const std::int32_t version = owner.getDataVersion(); version != 0)
        {
            setDataVersion(version);
            onDataChanged();
        }
    }

    std::uint64_t getNumSamples() override { return static_cast<std::uint64_t>(count); }

    // The displays read the points in order: each call is the next step.
    float getSample(std::uint64_t) override
    {
        // The draws come from the provider's own state, not from the shared one the voices use.
        const float e = lfo.step([this] {
            random = Tamber::nextRandomState(random);
            return Tamber::unipolarOf(Tamber::randomBitsOf(random));
        });
        const float low = module->getParameter(ZntLFOExt::Min);
        const float high = module->getParameter(ZntLFOExt::Max);
        // Scales to the module's range, then to -1..1 for the display: with "Min" 0.2, "Max" 0.8
        // and e 0.5 the result is 0.
        return (low + (high - low) * e) * 2.0f - 1.0f;
    }

    void onDataChanged() override
    {
        lfo.setShape(module->getShapeForValue(module->getParameter(ZntLFOExt::Shape)));
        const bool randomShape = lfo.shape == ExtendedLfo::SteppedRandom || lfo.shape == ExtendedLfo::GlidingRandom;
        // Random shapes spread several cycles over the width, the others exactly one. 16 cycles on
        // 256 points advance 0.0625 cycle per point.
        const float cycles = randomShape ? static_cast<float>(module->lfoSettings().randomCycles) : 1.0f;
        advance = count > 0 ? cycles / static_cast<float>(count) : 0.0f;
        lfo.setWarp(module->getParameter(ZntLFOExt::ShapeControl));
        // Doubled because one cycle is 2 units of phase; the cap limits a point to half a cycle.
        lfo.increment = 2.0f * std::min(advance, 0.5f);
        // Every redraw of a random shape shows the same values.
        random = Tamber::nextRandomState(Tamber::randomSeed);
        Tamber::SampleProvider::onDataChanged();
    }

private:
    // Not owned: the module has to outlive the provider.
    ZntLFOExt* module;
    int count;
    float advance;
    ExtendedLfo lfo;
    std::uint64_t random = Tamber::randomSeed;
};

} // namespace

// Settings ----------------------------------------------------------------------------------------------------

const SettingsFields<ZntLFOExt::ZntLfoSettingsX>& ZntLFOExt::ZntLfoSettingsX::fields()
{
    using S = ZntLfoSettingsX;
    static const SettingsFields<S> table{
        // The phase wraps only upwards: a negative rate walks it out of -1..1 for good.
        field("minFreq", &S::minFreq, 0.1f, within(0.0, 1000.0)),
        field("maxFreq", &S::maxFreq, 20.0f, within(0.0, 1000.0)),
        field("shapes", &S::shapes, std::string(defaultShapes)),
        field("randomCycles", &S::randomCycles, 16),
        field("maxFadeinTime", &S::maxFadeinTime, 10.0f),
        field("restartFadeinOnRetrigger", &S::restartFadeinOnRetrigger, true),
        field("retriggerWhenDisablingOneShot", &S::retriggerWhenDisablingOneShot, 0, oneOf(0, 3, "retrigger mode")),
    };
    return table;
}

void ZntLFOExt::ZntLfoSettingsX::reset()
{
    // The start phases are not in the fields table, so they are set by hand. parseShapes comes
    // last because it builds the list from the text just reset.
    TableSettings<ZntLfoSettingsX>::reset();
    startPhases = defaultStartPhases;
    parseShapes();
}

void ZntLFOExt::ZntLfoSettingsX::getState(picojson::value& out)
{
    // Goes first: the get<picojson::object> below needs out to be an object already.
    TableSettings<ZntLfoSettingsX>::getState(out);
    picojson::array phases;
    for (float p : startPhases)
        phases.push_back(Tamber::jsonNumber(p));
    out.get<picojson::object>()["startPhases"] = picojson::value(phases);
}

bool ZntLFOExt::ZntLfoSettingsX::setState(picojson::value& in)
{
    // Starting from the defaults means a member absent from the state takes its default instead of
    // keeping the value of an earlier state.
    reset();
    fields().read(*this, in);
    if (const picojson::value* phases = Tamber::Json::member(in, "startPhases");
        phases && phases->is<picojson::array>())
    {
        // n numbers fill the last n slots; more than seven keep only the last seven.
        const auto& list = phases->get<picojson::array>();
        // Two numbers fill slots 5 and 6 and leave 0 to 4 at their defaults; of nine, entries 2 to
        // 8 fill slots 0 to 6.
        const std::size_t n = std::min<std::size_t>(list.size(), startPhases.size());
        for (std::size_t i = 0; i < n; ++i)
        {
            const picojson::value& entry = list[list.size() - n + i];
            // The default already in the slot stays when the entry is neither an integer nor a
            // finite number.
            float phase = startPhases[startPhases.size() - n + i];
            if (entry.is<std::int64_t>())
                phase = static_cast<float>(entry.get<std::int64_t>());
            else if (entry.is<double>() && std::isfinite(entry.get<double>()))
                phase = static_cast<float>(entry.get<double>());
            startPhases[startPhases.size() - n + i] = phase;
        }
    }
    parseShapes();
    return true;
}

// Builds the list from the JSON text, keeping order and duplicates and dropping entries that are
// not integers or name no shape: "[2, 9, 2]" gives 2 and 2. Text that does not parse, or is no
// array, leaves the list empty for the fallback below.
void ZntLFOExt::ZntLfoSettingsX::parseShapes()
{
    shapeList.clear();
    picojson::value parsed;
    if (Tamber::parseJson(parsed, shapes).empty() && parsed.is<picojson::array>())
        for (const picojson::value& entry : parsed.get<picojson::array>())
            if (entry.is<std::int64_t>() && entry.get<std::int64_t>() >= 0 &&
                entry.get<std::int64_t>() < ExtendedLfo::NumShapes)
                shapeList.push_back(entry.get<std::int64_t>());
    // A list the "Shape" parameter could select nothing from falls back to every shape.
    if (shapeList.empty())
        for (std::int64_t s = 0; s < ExtendedLfo::NumShapes; ++s)
            shapeList.push_back(s);
    // The text is written back from the list, so a saved state holds the shapes really in use and
    // not the dropped entries.
    picojson::array rendered;
    for (std::int64_t s : shapeList)
        rendered.emplace_back(s);
    shapes = Tamber::JsonValueSerializer::toString(picojson::value(rendered));
}

// Module -------------------------------------------------------------------------------------------------------

ZntLFOExt::ZntLFOExt(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    // Has to be non-zero: a new LfoShapeProvider loads its shape only when the module has a
    // version.
    setDataVersion(1);
    setSettings(std::make_unique<ZntLfoSettingsX>());
}

ZntLFOExt::~ZntLFOExt() = default;

std::string ZntLFOExt::getParameterName(int index)
{
    if (const OwnParameter* own = lfoParameters.find(index))
        return own->name;
    return ZntModulator::getParameterName(index);
}

float ZntLFOExt::getParameterDefaultValue(int index)
{
    if (const OwnParameter* own = lfoParameters.find(index))
        return own->fallback;
    return ZntModulator::getParameterDefaultValue(index);
}

int ZntLFOExt::getParameterType(int index)
{
    switch (index)
    {
    // Follows the settings' list, so a shorter list also means fewer positions for this parameter.
    case Shape: return static_cast<int>(lfoSettings().shapeList.size());
    // The speed is stepped only under tempo sync, with one position per division; otherwise it is
    // continuous.
    case Speed: return isTempoSync() ? static_cast<int>(getTempoSyncDivisionsManager().size()) : 0;
    case SpeedMultiplier: return 9;
    case RandomPhase:
    case Retrigger:
    case OneShot:
    case LegatoRetrigger:
    case NoteOnRetrigger: return 2;
    case Min:
    case Max:
    case ShapeControl:
    case FadeIn: return 0;
    default: return ZntModulator::getParameterType(index);
    }
}

bool ZntLFOExt::isParameterBipolar(int index)
{
    return index == ShapeControl || ZntModulator::isParameterBipolar(index);
}

void ZntLFOExt::setParameter(int index, float value)
{
    // The base takes the value first, so that a display reacting to the new version reads it. Only
    // parameters the provider draws from raise the version; the rate does not change the picture.
    ZntModulator::setParameter(index, value);
    if (index == Shape || index == Min || index == Max || index == ShapeControl)
        raiseDataVersion();
}

// Takes a shape number, not a position in the settings' list; a number outside the table gives an
// empty name.
std::string ZntLFOExt::shapeName(std::int32_t shape)
{
    return shape >= 0 && shape < ExtendedLfo::NumShapes ? shapeNames[static_cast<std::size_t>(shape)] : std::string();
}

std::string ZntLFOExt::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Shape: return shapeName(getShapeForValue(value));
    case Speed: return LfoRate::speedText(*this, SpeedMultiplier, value, getRateForValue(value));
    case SpeedMultiplier: return ModuleDisplay::rateMultiplierLabel(value);
    case RandomPhase:
    case Retrigger:
    case OneShot:
    case NoteOnRetrigger: return Tamber::formatOnOff(value);
    case FadeIn: return Tamber::formatTime(getFadeInTime(value));
    case LegatoRetrigger:
    {
        static const char* modes[] = {"OFF", "Note On", "Note On/Restore"};
        // Rounds to the nearest of three positions: 0.2 gives 0, 0.5 gives 1 and 0.75 gives 2.
        // Voice::setNoteAndVelocity uses the same formula, so the two must change together.
        return modes[std::clamp(static_cast<int>(2.0f * value + 0.5f), 0, 2)];
    }
    default: return ZntModulator::getParameterDisplay(index, value);
    }
}

void ZntLFOExt::noteOn(int, int, int)
{
    if (getProcessingLevel() == 0 || getParameter(NoteOnRetrigger) <= 0.5f)
        return;
    const bool restart = lfoSettings().restartFadeinOnRetrigger;
    // The cast relies on the voices of this module being of its own Voice class.
    forEachActiveVoice([restart](ZntVoice& voice) { static_cast<Voice&>(voice).retrigger(restart); });
}

std::unique_ptr<Tamber::SampleProvider> ZntLFOExt::getWaveformProvider(int, int size, int cycles)
{
    return std::make_unique<LfoShapeProvider>(*this, size, cycles);
}

std::string ZntLFOExt::getWaveformName(int index)
{
    return shapeName(index);
}

std::int32_t ZntLFOExt::getShapeForValue(float v) const noexcept
{
    const auto& list = lfoSettings().shapeList;
    if (list.empty())
        return ExtendedLfo::RampDown;
    // The selector gives a position in the list, and the entry there is the shape: with shapes [2,
    // 5], position 1 means shape 5.
    return static_cast<std::int32_t>(list[Tamber::Dsp::selectorIndex(v, list.size())]);
}

float ZntLFOExt::getRateForValue(float v) const
{
    return LfoRate::forValue(*this, lfoSettings().minFreq, lfoSettings().maxFreq, v);
}

float ZntLFOExt::getFadeInTime(float v) const noexcept
{
    // Squaring gives short times more of the knob: with a maximum of 10 s, 0.5 is 2.5 s and 0.1 is
    // 0.1 s.
    return v * v * lfoSettings().maxFadeinTime;
}

float ZntLFOExt::getStartPhase(std::int32_t shape) const noexcept
{
    // Each call draws afresh, so voices retriggered by the same note start at different phases.
    // This choice overrides the settings' start phases.
    if (const_cast<ZntLFOExt*>(this)->getParameter(RandomPhase) != 0.0f)
        return Tamber::nextRandomBipolar();
    const auto& phases = lfoSettings().startPhases;
    return shape >= 0 && shape < static_cast<std::int32_t>(phases.size()) ? phases[static_cast<std::size_t>(shape)]
                                                                          : -1.0f;
}

// Voice ----------------------------------------------------------------------------------------------------------

void ZntLFOExt::Voice::updateIncrement() noexcept
{
    const float f = lfoModule->getRateForValue(getWorkingValue(Speed)) *
                    ModuleDisplay::rateMultiplierFactor(getWorkingValue(SpeedMultiplier));
    // Cycles per control block: 2 Hz with blocks of 64 samples at 48000 Hz gives about 0.00267, so
    // the phase moves about 0.00533 per tick.
    const float cycles = f * static_cast<float>(lfoModule->getControlBlockSize()) * lfoModule->getInverseSampleRate();
    // The cap keeps a tick to half a cycle, 1 unit of phase, however high the rate and multiplier
    // are.
    lfo.increment = 2.0f * std::min(cycles, 0.5f);
}

void ZntLFOExt::Voice::retrigger(bool restartFadeIn) noexcept
{
    // Without a restart, a fade in progress carries on from its current level while the phase
    // jumps.
    if (restartFadeIn)
    {
        // The fade time in control ticks.
        const float ticks = lfoModule->getFadeInTime(getWorkingValue(FadeIn)) * lfoModule->getSampleRate() *
                            lfoModule->getInverseControlBlockSize();
        // No fade time means full level at once; the other branch would divide by zero.
        if (ticks == 0.0f)
        {
            fadeLevel = 1.0f;
            fadeIncrement = 1.0f;
        }
        else
        {
            fadeLevel = 0.0f;
            fadeIncrement = 1.0f / ticks;
        }
    }
    // The start phase depends on the shape, so the oscillator must already hold the right one
    // here.
    lfo.phase = lfoModule->getStartPhase(lfo.shape);
    // Computed now, so the output shows the start phase before the next tick.
    value = lfo.shapeValue(lfo.phase);
    // A one-shot is armed only when both switches are on; with "OneShot" alone the oscillator
    // keeps looping.
    oneShotActive = getWorkingValue(OneShot) > 0.5f && getWorkingValue(NoteOnRetrigger) > 0.5f;
    // One whole cycle in units of phase, used up by notifySource.
    oneShotRemaining = 2.0f;
}

void ZntLFOExt::Voice::setParameter(int index, float v, float previous)
{
    // Comes first because updateIncrement and retrigger read working values instead of v.
    ModulatorVoice::setParameter(index, v, previous);
    const bool restart = lfoModule->lfoSettings().restartFadeinOnRetrigger;
    switch (index)
    {
    case Shape: lfo.setShape(lfoModule->getShapeForValue(v)); break;
    case Speed:
    case SpeedMultiplier: updateIncrement(); break;
    case Retrigger:
        // Tests only the new value and not the previous one, so a repeated value above 0.5
        // restarts again.
        if (v > 0.5f)
            retrigger(restart);
        break;
    case ShapeControl: lfo.setWarp(v); break;
    case OneShot:
        // Switching on changes nothing in the running cycle; the one-shot is armed by the next
        // retrigger.
        if (v > 0.5f)
            break;
        // Mode 1 restarts in any case, mode 2 only while "Retrigger" is off, and mode 3 only if
        // the one-shot had already ended. Otherwise the oscillator goes on from the phase where it
        // stands.
        switch (static_cast<std::int32_t>(lfoModule->lfoSettings().retriggerWhenDisablingOneShot))
        {
        case 1:
            oneShotActive = false;
            retrigger(restart);
            break;
        case 2:
            oneShotActive = false;
            if (getWorkingValue(Retrigger) <= 0.5f)
                retrigger(restart);
            break;
        case 3:
            if (oneShotActive)
            {
                oneShotActive = false;
                if (oneShotRemaining <= 0.0f)
                    retrigger(restart);
            }
            break;
        default: oneShotActive = false; break;
        }
        break;
    case NoteOnRetrigger:
        // With "NoteOn Retrig" now off, retrigger leaves the one-shot disarmed, so a voice that
        // had stopped runs again.
        if (v <= 0.5f && oneShotActive)
            retrigger(restart);
        break;
    default: break;
    }
}

void ZntLFOExt::Voice::clearState()
{
    // Only the random values return to their initial state; shape, warp and increment stay. This
    // precedes retrigger, which computes the output from the oscillator.
    const Tamber::Dsp::ExtendedLfo fresh;
    lfo.currentRandom = fresh.currentRandom;
    lfo.previousRandom = fresh.previousRandom;
    retrigger(true);
}

void ZntLFOExt::Voice::setNoteAndVelocity(std::uint8_t note, std::uint8_t velocity, bool restoring)
{
    ModulatorVoice::setNoteAndVelocity(note, velocity, restoring);
    const int mode = static_cast<int>(2.0f * getWorkingValue(LegatoRetrigger) + 0.5f);
    // Mode 1 skips notes that are merely restored, mode 2 restarts on them too. The fade restarts
    // here whatever restartFadeinOnRetrigger says.
    if (mode == 2 || (mode == 1 && !restoring))
        retrigger(true);
}

void ZntLFOExt::Voice::setTempo(float)
{
    // Sends the unchanged speed again so that the increment is recomputed; the tempo argument is
    // not used, as the rate is asked of the module.
    setParameter(Speed, getWorkingValue(Speed), getWorkingValue(Speed));
}

void ZntLFOExt::Voice::setTempoSync(bool)
{
    setParameter(Speed, getWorkingValue(Speed), getWorkingValue(Speed));
}

float ZntLFOExt::Voice::getOutputValue(unsigned output)
{
    if (output != 0)
        return 0.0f;
    const float low = getWorkingValue(Min);
    // A "Min" above "Max" turns the shape over: from 1 to 0, a value of 0.25 gives 0.75.
    return low + (getWorkingValue(Max) - low) * value;
}

float ZntLFOExt::Voice::getOutputLevel()
{
    // The fade scales the modulation's level and leaves the output value itself untouched.
    return ModulatorVoice::getOutputLevel() * fadeLevel;
}

void ZntLFOExt::Voice::notifySource()
{
    if (oneShotActive)
    {
        // A finished one-shot holds its last value until a retrigger refills the remaining phase.
        if (oneShotRemaining <= 0.0f)
            return;
        oneShotRemaining -= lfo.increment;
        // Stops before a step that would pass the cycle's end, so the phase does not wrap into a
        // new cycle. With an increment of 0.6 the remainder goes 1.4, 0.8, 0.2, -0.4: three steps
        // are taken and the fourth is dropped.
        if (oneShotRemaining < 0.0f)
            return;
    }
    // The minimum makes the level end at exactly 1, which is what lets this comparison end the
    // fade.
    if (fadeLevel != 1.0f)
        fadeLevel = std::min(1.0f, fadeLevel + fadeIncrement);
    value = lfo.step(&sharedDraw);
}

} // namespace Znt
