/*
 * Renders two oscillators through a pair of generators, mixes them with their ring product and
 * noise, and sends the mix through two filters in series with direct paths around them.
 * setParameter turns changes into smoother targets, filter settings or dirty flags, which the next
 * block picks up. start latches the quality settings, noteOn picks the matching renderVariant and
 * glide coefficients, and render calls it through a member pointer. Generator state, smoothers,
 * decimators, filters and oscillator 2's last output persist between blocks. The preview runs
 * generators of its own without filters or noise.
 */
#include "modules/oscillators/VireoOsc.h"
#include "modules/oscillators/vireo/VireoGeneratorPair.h"
#include "modules/oscillators/vireo/VireoTanh.h"

#include "dspblocks/smoothing/OnePoleGlide.h"
#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <vector>

namespace Znt::Osc {

namespace {

constexpr std::size_t numVireoParameters = static_cast<std::size_t>(VireoOsc::NumParameters) - ZntOsc::NumOscParameters;

// By these defaults oscillator 1 plays a square and oscillator 2 a saw, but OSC2 Out is 0, so only
// oscillator 1 reaches the filters. The code addresses neighbours by offset (semitones, cents,
// fine; square, saw, triangle, sine), so those runs have to keep their order.
constexpr std::array<OscillatorModule::OwnParameter, numVireoParameters> vireoParameterTable{{
    {"Semitones1", 0.5f},
    {"Cents1", 0.5f},
    {"Fine1", 0.5f},
    {"Fixed1", 0.0f},
    {"SQR Level1", 1.0f},
    {"SAW Level1", 0.0f},
    {"TRI Level1", 0.0f},
    {"SIN Level1", 0.0f},
    {"Semitones2", 0.5f},
    {"Cents2", 0.5f},
    {"Fine2", 0.5f},
    {"Fixed2", 0.0f},
    {"SQR Level2", 0.0f},
    {"SAW Level2", 1.0f},
    {"TRI Level2", 0.0f},
    {"SIN Level2", 0.0f},
    {"PW1", 0.0f},
    {"PW2", 0.0f},
    {"NegSaw1", 0.0f},
    {"NegSaw2", 0.0f},
    {"OSC2->OSC1 FM", 0.0f},
    {"OSC2->OSC1 PWM", 0.0f},
    {"Linear FM", 1.0f},
    {"OSC1 Out", 1.0f},
    {"OSC2 Out", 0.0f},
    {"RingMod Out", 0.0f},
    {"Cutoff1", 1.0f},
    {"Res1", 0.0f},
    {"Cutoff2", 1.0f},
    {"Res2", 0.0f},
    {"Lowpass1Out", 1.0f},
    {"Hipass1Out", 0.0f},
    {"Bandpass1Out", 0.0f},
    {"BandpassInvert", 0.0f},
    {"Lowpass2Out", 1.0f},
    {"PreFilterSine1", 0.0f},
    {"PreFilterSine2", 0.0f},
    {"PreFilterRingMod", 0.0f},
    {"Filter2 PreMix In", 1.0f},
    {"Filter2 BandPass In", 0.0f},
    {"Filter2 Notch In", 0.0f},
    {"PreFilterNoise", 0.0f},
    {"Noise Color", 0.0f},
}};

constexpr std::array<const char*, 3> noiseColourNames{"White", "Pink", "Red"};

bool isWaveformParameter(int index)
{
    // The second range runs on past the levels to take in the NegSaw switches, which flip the
    // drawn saw.
    return (index >= VireoOsc::SquareLevel1 && index <= VireoOsc::SineLevel1) ||
           (index >= VireoOsc::SquareLevel2 && index <= VireoOsc::NegSaw2);
}

// Nearest integer, halves to the even neighbour.
int nearest(float x)
{
    // Under the default rounding mode 0.5 goes to 0 and 1.5 to 2. For the noise colour, nearest(2
    // × value), this means that 0.25 still selects White while 0.75 already selects Red.
    return static_cast<int>(std::nearbyint(x));
}

// The display: one oscillator as a voice would make it before modulation, filters
// and noise, from the module's current values and settings.
class VireoShapeProvider : public Tamber::SampleProvider
{
public:
    VireoShapeProvider(VireoOsc& owner, int which, int points, int cycles)
        : module(&owner), which(std::clamp(which, 0, 1)), cycles(cycles),
          values(static_cast<std::size_t>(std::max(points, 0)), 0.0f)
    {
        updateDataVersion(owner.getDataVersion());
    }

    std::uint64_t getNumSamples() override { return values.size(); }
    float getSample(std::uint64_t index) override { return values.at(static_cast<std::size_t>(index)); }

    void onDataChanged() override
    {
        if (!values.empty())
        {
            // The order is a template argument, so the choice is made once here and not at each of
            // the steps.
            if (module->vireoSettings().hiq)
                compute<true>();
            else
                compute<false>();
        }
        Tamber::SampleProvider::onDataChanged();
    }

private:
    template <bool FifthOrder>
    void compute()
    {
        std::array<VireoGenerator, 2> generators{};
        std::array<float, 2> triangles{};
        const std::size_t points = values.size();
        // Each pass of points steps covers 2 × cycles whole periods, so the second pass starts
        // where the first did: 2 cycles over 100 points give 0.04, and 100 × 0.04 = 4 periods. The
        // caller has ruled out zero points.
        const float increment = 2.0f * static_cast<float>(cycles) / static_cast<float>(points);
        for (VireoGenerator& g : generators)
        {
            g.reset();
            g.sawIncrement = g.squareIncrement = std::min(increment, 0.5f);
            g.sineIncrement = std::min(increment / 2.0f, 0.5f);
        }
        const float c = VireoGenerator::feedbackCoefficient(module->getSampleRate(), VireoGenerator::displayFeedback);
        std::array<VireoGenerator::Levels, 2> levels{};
        for (int k = 0; k < 2; ++k)
        {
            const int first = k == 0 ? VireoOsc::SquareLevel1 : VireoOsc::SquareLevel2;
            const int negSaw = k == 0 ? VireoOsc::NegSaw1 : VireoOsc::NegSaw2;
            VireoGenerator::Levels& l = levels[static_cast<std::size_t>(k)];
            l.square = module->getParameter(first);
            // The level signs and factors repeat those of Voice::stepLevels: the saw is negative
            // unless NegSaw is above 0.5, and the triangle counts double. A change to one side
            // needs the same change in the other, or the preview stops matching the sound.
            l.saw = module->getParameter(first + 1) * (module->getParameter(negSaw) > 0.5f ? 1.0f : -1.0f);
            l.triangle = 2.0f * module->getParameter(first + 2);
            l.sine = module->getParameter(first + 3);
        }
        // The first pass only settles the feedback; the second is shown.
        for (std::size_t s = 0; s < 2 * points; ++s)
            for (std::size_t k = 0; k < 2; ++k)
            {
                const VireoGenerator::Output out =
                    generators[k].template step<FifthOrder>(triangles[k], 0.0f, 0.0f, c, levels[k]);
                // Both generators are stepped, but only the chosen one is kept, and only from step
                // points on; s − points then runs from 0 to points − 1.
                if (s >= points && k == static_cast<std::size_t>(which))
                    values[s - points] = out.mixed;
            }
    }

    VireoOsc* module;
    int which;
    int cycles;
    std::vector<float> values;
};

} // namespace

// Settings --------------------------------------------------------------------------------------------

const SettingsFields<VireoOsc::VireoSettings>& VireoOsc::VireoSettings::fields()
{
    using S = VireoSettings;
    static const SettingsFields<S> table{
        field("hiq", &S::hiq, false),
        field("oversampleAmount", &S::oversampleAmount, 0),
        field("frequencySmoothingTimeMs", &S::frequencySmoothingTimeMs, 0.0f),
        field("levelSmoothingTimeMs", &S::levelSmoothingTimeMs, 20.0f),
    };
    return table;
}

bool VireoOsc::VireoSettings::setState(picojson::value& in)
{
    // The limits below are applied whatever the base call returns. An oversampleAmount of 5, for
    // instance, becomes 2, which start turns into a factor of 1 << 2 = 4.
    TableSettings<VireoSettings>::setState(in);
    // The voice renders at 1, 2 or 4 times the rate; a negative glide time would diverge.
    oversampleAmount = std::clamp<std::int64_t>(oversampleAmount, 0, 2);
    frequencySmoothingTimeMs = std::max(frequencySmoothingTimeMs, 0.0f);
    levelSmoothingTimeMs = std::max(levelSmoothingTimeMs, 0.0f);
    return true;
}

// Module ------------------------------------------------------------------------------------------------

VireoOsc::VireoOsc(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, vireoParameterTable), extraSettings(std::make_unique<VireoSettings>())
{
    setDataVersion(1);
    // The Vireo keys sit beside the oscillator keys in one settings object.
    getOscSettings().next = extraSettings.get();
}

VireoOsc::~VireoOsc()
{
    // extraSettings is a member and is destroyed before the base part of the module, so the link
    // is cut first; otherwise the base's settings would point at freed memory.
    getOscSettings().next = nullptr;
}

bool VireoOsc::isParameterBipolar(int index)
{
    // One range per oscillator, from semitones to fine; Fixed follows Fine in the table and is
    // left out.
    if (index >= NumOscParameters)
        return (index >= Semitones1 && index <= Fine1) || (index >= Semitones2 && index <= Fine2);
    return ZntOsc::isParameterBipolar(index);
}

void VireoOsc::setParameter(int index, float value)
{
    ZntOsc::setParameter(index, value);
    // Filter, noise and tuning changes do not raise the version, since the preview does not read
    // them.
    if (isWaveformParameter(index))
        raiseDataVersion();
}

std::string VireoOsc::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Semitones1:
    // The range is −60 to +60 semitones: 0.75 gives nearest(90) − 60 = 30.
    case Semitones2: return fmt::format("{}", nearest(120.0f * value) - 60);
    case Cents1:
    case Fine1:
    case Cents2:
    // The same numbers stand for different units. In updateRatio a Cents value of 0.75 adds 0.5
    // semitone, so 50 means 50 cents, while a Fine value of 0.75 adds 0.005 semitone, so 50 means
    // 50 hundredths of a cent.
    case Fine2: return fmt::format("{}", nearest(200.0f * value) - 100);
    case Fixed1:
    case Fixed2:
    case NegSaw1:
    case NegSaw2:
    case LinearFm: return Tamber::formatOnOff(value);
    // The clamp keeps values outside 0 to 1 from indexing past the three names.
    case NoiseColor: return noiseColourNames[static_cast<std::size_t>(std::clamp(nearest(2.0f * value), 0, 2))];
    default: break;
    }
    if (index >= NumOscParameters)
        return getGenericDisplay(index, value);
    return ZntOsc::getParameterDisplay(index, value);
}

Tamber::IVoiceManager* VireoOsc::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 2);
}

std::unique_ptr<Tamber::SampleProvider> VireoOsc::getWaveformProvider(int which, int size, int cycles)
{
    return std::make_unique<VireoShapeProvider>(*this, which, size, cycles);
}

double VireoOsc::cutoffFor(float value, float sampleRate) noexcept
{
    // The value spans notes 0 to 127. At 22050 Hz the upper limit is 0.49 × 22050 = 10804.5 Hz,
    // and at 48000 Hz it is 23520 Hz, which leaves note 127 of a standard tuning (about 12544 Hz)
    // untouched.
    const double frequency = Tamber::TuningScale::defaultScale().noteToFrequency(127.0f * value);
    // Note 127 lies above Nyquist below 25.1 kHz, where the filters' prewarp turns unstable.
    return std::clamp(frequency, 1.0, 0.49 * static_cast<double>(sampleRate));
}

// Voice --------------------------------------------------------------------------------------------------

VireoOsc::Voice::Voice(VireoOsc* module)
    : ZntOsc::OscVoice(module), vireo(module), variant(&Voice::renderVariant<false, 1>)
{
    // These four fields of each filter are set once here; later parameter changes touch only fc
    // and Q. The variant pointer gets a value in the initialiser list, so render has something to
    // call even before the first noteOn.
    filter1Params.algorithm = 3;
    filter1Params.drive = 2.0;
    filter1Params.saturate = true;
    filter1Params.bassCompensation = 0.5;
    filter2Params.algorithm = 12;
    filter2Params.drive = 2.0;
    filter2Params.saturate = false;
    filter2Params.bassCompensation = 0.5;
    feedback = VireoGenerator::feedbackCoefficient(module->getSampleRate(), VireoGenerator::voiceFeedback);
    resetFilters();
}

void VireoOsc::Voice::resetFilters() noexcept
{
    filter1.reset(vireo->getSampleRate());
    filter2.reset(vireo->getSampleRate());
}

void VireoOsc::Voice::setParameter(int index, float value, float previous)
{
    ZntOsc::OscVoice::setParameter(index, value, previous);
    switch (index)
    {
    // Tuning changes only mark the ratio. renderVariant works it out at the start of the next
    // block, so a run of semitone, cent and fine changes between two blocks costs one conversion
    // per oscillator.
    case Semitones1:
    case Cents1:
    case Fine1: ratioDirty[0] = true; return;
    case Semitones2:
    case Cents2:
    case Fine2: ratioDirty[1] = true; return;
    case NegSaw1: sawSigns[0] = value > 0.5f ? 1.0f : -1.0f; return;
    case NegSaw2: sawSigns[1] = value > 0.5f ? 1.0f : -1.0f; return;
    case LinearFm: linearFm = value > 0.5f; return;
    case Cutoff1: filter1Params.fc = vireo->cutoffForValue(value); return;
    case Cutoff2: filter2Params.fc = vireo->cutoffForValue(value); return;
    // Q runs from 1 to 10: a value of 0.5 gives 5.5. Like the cutoffs, it reaches the filter when
    // the next block calls setParameters.
    case Res1: filter1Params.Q = 9.0 * static_cast<double>(value) + 1.0; return;
    case Res2: filter2Params.Q = 9.0 * static_cast<double>(value) + 1.0; return;
    case NoiseColor: noiseColour = nearest(2.0f * value); return;
    default: break;
    }
    // Levels become targets for the smoothers, four per oscillator from FirstLevel on. The saw of
    // oscillator 2 is SquareLevel2 + 1 and so lands in slot FirstLevel + 5, which is where
    // stepLevels(1) looks for it.
    if (index >= SquareLevel1 && index <= SineLevel1)
        smoothers[static_cast<std::size_t>(FirstLevel + index - SquareLevel1)].setTarget(value);
    else if (index >= SquareLevel2 && index <= SineLevel2)
        smoothers[static_cast<std::size_t>(FirstLevel + 4 + index - SquareLevel2)].setTarget(value);
}

void VireoOsc::Voice::start()
{
    // hiq and the oversampling factor are copied here and stay fixed until the next start, so a
    // settings change cannot switch the render path in the middle of a note. The decimators are
    // cleared with them, because their contents belong to the earlier signal.
    const VireoSettings& s = vireo->vireoSettings();
    hiq = s.hiq;
    oversampleFactor = 1 << std::clamp<std::int64_t>(s.oversampleAmount, 0, 2);
    baseFrequency = {0.0f, 0.0f};
    for (auto& decimator : decimators)
        decimator.reset();
    recentOsc2 = 0.0f;
    ZntOsc::OscVoice::start();
}

VireoOsc::Voice::Variant VireoOsc::Voice::variantFor(bool fifthOrder, std::int64_t factor) noexcept
{
    // Each combination of order and factor is a separate instantiation of renderVariant. An
    // unexpected factor gives nullptr, and noteOn then keeps the variant it already has.
    switch (factor)
    {
    case 1: return fifthOrder ? &Voice::renderVariant<true, 1> : &Voice::renderVariant<false, 1>;
    case 2: return fifthOrder ? &Voice::renderVariant<true, 2> : &Voice::renderVariant<false, 2>;
    case 4: return fifthOrder ? &Voice::renderVariant<true, 4> : &Voice::renderVariant<false, 4>;
    default: return nullptr;
    }
}

void VireoOsc::Voice::noteOn(int channel, int newNote, int velocity)
{
    ZntOsc::OscVoice::noteOn(channel, newNote, velocity);
    for (VireoGenerator& g : generators)
        g.reset();
    triangles = {0.0f, 0.0f};
    if (Variant chosen = variantFor(hiq, oversampleFactor))
        variant = chosen;
    const VireoSettings& s = vireo->vireoSettings();
    const float rate = vireo->getSampleRate();
    // Converts milliseconds to a length in samples: 20 ms at 48000 Hz is 0.001 × 20 × 48000 = 960.
    // A time of 0 skips the conversion and uses a coefficient of 0.
    auto coefficientFor = [rate](float milliseconds) {
        return milliseconds != 0.0f ? Tamber::Dsp::OnePoleGlide::coefficientOver(0.001f * milliseconds * rate) : 0.0f;
    };
    const float levelCoefficient = coefficientFor(s.levelSmoothingTimeMs);
    const float frequencyCoefficient = coefficientFor(s.frequencySmoothingTimeMs);
    for (std::size_t i = 0; i < smoothers.size(); ++i)
    {
        // Slots below FirstLevel are the two frequencies, the rest are levels, and each kind has
        // its own glide time. The times are read at every noteOn, so a changed setting applies
        // from the next note.
        smoothers[i].coefficient = i < FirstLevel ? frequencyCoefficient : levelCoefficient;
        smoothers[i].snap();
    }
}

void VireoOsc::Voice::clearForReset()
{
    // The noise generator is reset here and not in noteOn, so successive notes continue one noise
    // sequence.
    ZntOsc::OscVoice::clearForReset();
    resetFilters();
    noise.reset();
}

void VireoOsc::Voice::applyAllParameters()
{
    // The feedback coefficient and the filters depend on the sample rate, so both are renewed here
    // before the parameters are applied again.
    feedback = VireoGenerator::feedbackCoefficient(vireo->getSampleRate(), VireoGenerator::voiceFeedback);
    resetFilters();
    ZntOsc::OscVoice::applyAllParameters();
}

void VireoOsc::Voice::updateNoteFrequency(float keytrackedNote)
{
    // Notes are summed before the tuning scale is applied, and the result is a fraction of the
    // sample rate: 440 Hz at 48000 Hz is about 0.00917. The plain value is kept in baseFrequency
    // so that updateRatio can form a new target later without knowing the note.
    const float f = getTuningScale().noteToFrequency(keytrackedNote + getGlideOffset() + getChannelPitchBend()) *
                    totalRatio * vireo->getInverseSampleRate();
    baseFrequency = {f, f};
    smoothers[Frequency1].setTarget(f * ratio[0]);
    smoothers[Frequency2].setTarget(f * ratio[1]);
}

float VireoOsc::Voice::updateRatio(int oscillator) noexcept
{
    const int first = oscillator == 0 ? Semitones1 : Semitones2;
    // The three controls add up in semitones: 0.6 for semitones gives 12, 0.75 for cents gives 0.5
    // and 1.0 for fine gives 0.01, together 12.51.
    const float semitones = (getWorkingValue(first + 1) - 0.5f) * 2.0f + (getWorkingValue(first) - 0.5f) * 120.0f +
                            (getWorkingValue(first + 2) - 0.5f) * 0.02f;
    const auto o = static_cast<std::size_t>(oscillator);
    ratio[o] = Tamber::TuningScale::defaultScale().semitonesToRatio(semitones);
    // The slot number equals the oscillator number, as the two frequency smoothers come first.
    // After start the base frequency is 0, so the target stays 0 until updateNoteFrequency has
    // run.
    smoothers[o].setTarget(ratio[o] * baseFrequency[o]);
    ratioDirty[o] = false;
    return ratio[o];
}

[[gnu::always_inline]] inline VireoGenerator::Levels VireoOsc::Voice::stepLevels(int oscillator) noexcept
{
    // The saw signed by "NegSaw", the triangle doubled.
    const auto first = static_cast<std::size_t>(FirstLevel + 4 * oscillator);
    // Advances four smoothers by one step, so it must be called once per oscillator and step; a
    // second call would make the levels glide faster.
    VireoGenerator::Levels levels;
    levels.square = smoothers[first].step();
    levels.saw = smoothers[first + 1].step() * sawSigns[static_cast<std::size_t>(oscillator)];
    levels.triangle = 2.0f * smoothers[first + 2].step();
    levels.sine = smoothers[first + 3].step();
    return levels;
}

bool VireoOsc::Voice::render(float**, float** outputs, int offset, int frames) noexcept
{
    assert(outputs != nullptr && frames >= 0 && offset >= 0);
    // Outside a layer nobody else asks for the frequency.
    if (pitchChanged)
    {
        // The pitch is settled before the variant runs, because the variant decides at its start
        // whether the frequencies glide.
        pitchChanged = false;
        updateNoteFrequency(getKeytrackedNote(static_cast<float>(note)));
    }
    (this->*variant)(outputs[0] + offset, outputs[1] + offset, frames);
    return true;
}

// Renders one block: it reads the controls once, works on local copies of the generator state,
// goes through the frames in short runs and writes the state back at the end. Factor is the number
// of oscillator steps per output frame; the filters run once per frame.
template <bool FifthOrder, int Factor>
void VireoOsc::Voice::renderVariant(float* left, float* right, int frames) noexcept
{
    float gainLeft = 0.0f, gainRight = 0.0f;
    computeLevels(gainLeft, gainRight);
    // This has to come before the done flags are read below, since a new ratio sets a new
    // frequency target and may start a glide.
    for (int o = 0; o < 2; ++o)
        if (ratioDirty[static_cast<std::size_t>(o)])
            updateRatio(o);
    filter1.setParameters(filter1Params);
    filter2.setParameters(filter2Params);

    // The FM amount is scaled to 0 to π for values from 0 to 1. LinearFm sends it to the phase
    // input, otherwise it goes to the frequency input; the other one gets 0.
    const float fm = std::numbers::pi_v<float> * getWorkingValue(Fm);
    const float phaseModulation = linearFm ? fm : 0.0f;
    const float frequencyModulation = linearFm ? 0.0f : fm;
    const float bandpassLevel = getWorkingValue(Bandpass1Out) * (getWorkingValue(BandpassInvert) > 0.5f ? -1.0f : 1.0f);
    const float osc1Out = getWorkingValue(Osc1Out);
    const float osc2Out = getWorkingValue(Osc2Out);
    const float ringOut = getWorkingValue(RingModOut);
    const float lowpass1 = getWorkingValue(Lowpass1Out);
    const float hipass1 = getWorkingValue(Hipass1Out);
    const float lowpass2 = getWorkingValue(Lowpass2Out);
    const float sine1Out = getWorkingValue(PreFilterSine1);
    const float sine2Out = getWorkingValue(PreFilterSine2);
    const float ringDirect = getWorkingValue(PreFilterRingMod);
    const double preMixIn = getWorkingValue(Filter2PreMixIn);
    const double bandpassIn = getWorkingValue(Filter2BandPassIn);
    const double notchIn = getWorkingValue(Filter2NotchIn);
    const float noiseIn = getWorkingValue(PreFilterNoise);
    const bool fadingIn = getFadeIn().remaining > 0;

    // A settled glide plays its target without moving: its steps are then taken once
    // for the block. The generators' state lives in locals over the block (the output
    // stores could otherwise alias it) and is stored back after it.
    const bool frequenciesGliding = !smoothers[Frequency1].done || !smoothers[Frequency2].done;
    // The flag is set once for the block, so one moving level makes all eight level smoothers step
    // at every oscillator step.
    bool levelsGliding = false;
    for (std::size_t i = FirstLevel; i < NumSmoothers; ++i)
        levelsGliding = levelsGliding || !smoothers[i].done;
    VireoGenerator generator1 = generators[0];
    VireoGenerator generator2 = generators[1];
    // Oscillator 2 modulates with a delay of one step. Carrying its last output over from the
    // previous block keeps the modulation independent of where blocks begin.
    float osc2 = recentOsc2;
    const float c = feedback;
    if (!frequenciesGliding)
    {
        // The frequencies are set before the pair is built from the generators, so that it starts
        // with the right increments. While gliding, the inner loop sets them and passes them on
        // through setIncrements.
        generator1.setFrequency(smoothers[Frequency1].step());
        generator2.setFrequency(smoothers[Frequency2].step());
    }
    VireoGeneratorPair pair(generator1, generator2, triangles[0], triangles[1]);
    if (!levelsGliding)
    {
        const VireoGenerator::Levels levels1 = stepLevels(0);
        pair.setLevels(levels1, stepLevels(1));
    }

    // A run of frames takes three passes: its noise drawn ahead (the same draws in the
    // same order), its oscillators, then its filters, so that no call sits among the
    // filters' steps and each pass's recursions fit the registers. The ladder's states
    // and gains are plain locals over the block.
    Vellum::VATarrowFilter::SecondMatchedRun ladderRun = filter2.secondMatchedRun();
    // A block of 70 frames is split into runs of 32, 32 and 6, and the scratch arrays need no more
    // room than one run.
    constexpr int noiseRunLength = 32;
    std::array<float, noiseRunLength> noiseRun;
    for (int runStart = 0; runStart < frames; runStart += noiseRunLength)
    {
        const int run = std::min(noiseRunLength, frames - runStart);
        // Noise is drawn even when its level is 0, so the sequence moves on with time and not with
        // the level.
        for (int i = 0; i < run; ++i)
            noiseRun[static_cast<std::size_t>(i)] = noise.sample(noiseColour);
        std::array<float, noiseRunLength> premixRun, sine1Run, sine2Run, ringRun;
        // Without FM a step does not wait on the previous step's oscillator 2 (0 × osc2
        // added only ever changed the sign of a zero).
        auto oscillatorPass = [&](auto modulatedTag) noexcept {
            // The tag makes the test a compile-time constant, so the unmodulated pass contains no
            // use of osc2 in its step.
            constexpr bool modulated = decltype(modulatedTag)::value;
            for (int inRun = 0; inRun < run; ++inRun)
            {
                float sine1 = 0.0f, sine2 = 0.0f;
                std::array<std::array<float, Factor>, 2> oscillatorSteps;
                for (int s = 0; s < Factor; ++s)
                {
                    if (frequenciesGliding)
                    {
                        const float f1 = smoothers[Frequency1].step();
                        const float f2 = smoothers[Frequency2].step();
                        generator1.setFrequency(f1);
                        generator2.setFrequency(f2);
                        pair.setIncrements(generator1, generator2);
                    }
                    if (levelsGliding)
                    {
                        const VireoGenerator::Levels levels1 = stepLevels(0);
                        pair.setLevels(levels1, stepLevels(1));
                    }
                    // osc2 still holds the previous step's output here and is replaced only after
                    // the step, which gives the modulation its one-step delay.
                    const VireoGeneratorPair::Output out = pair.step<FifthOrder>(
                        modulated ? phaseModulation * osc2 : 0.0f, modulated ? frequencyModulation * osc2 : 0.0f, c);
                    oscillatorSteps[0][static_cast<std::size_t>(s)] = out.mixed1;
                    oscillatorSteps[1][static_cast<std::size_t>(s)] = out.mixed2;
                    osc2 = out.mixed2;
                    // The sines are not decimated: the value of the last step in the frame is the
                    // one that stays.
                    sine1 = out.sine1;
                    sine2 = out.sine2;
                }
                float o[2];
                for (std::size_t k = 0; k < 2; ++k)
                {
                    const auto& steps = oscillatorSteps[k];
                    if constexpr (Factor == 1)
                    {
                        o[k] = steps[0];
                    }
                    else if constexpr (Factor == 2)
                    {
                        // Decimators keep history, so the oscillators must not share them:
                        // oscillator 0 uses slots 0 and 1, oscillator 1 uses slots 2 and 3.
                        o[k] = decimators[2 * k].process(steps[0], steps[1]);
                    }
                    else
                    {
                        // Four steps are halved twice: steps 0 and 1, then 2 and 3, go through the
                        // first stage, and the two results through the second. The first two calls
                        // share one decimator and have to stay in time order.
                        const float first = decimators[2 * k].process(steps[0], steps[1]);
                        const float second = decimators[2 * k].process(steps[2], steps[3]);
                        o[k] = decimators[2 * k + 1].process(first, second);
                    }
                }
                // The ring product is taken from the decimated signals, once per frame.
                const float ring = o[0] * o[1];
                const auto i = static_cast<std::size_t>(inRun);
                premixRun[i] = osc1Out * o[0] + osc2Out * o[1] + ringOut * ring + noiseIn * noiseRun[i];
                sine1Run[i] = sine1;
                sine2Run[i] = sine2;
                ringRun[i] = ring;
            }
        };
        // An amount of exactly 0 selects the pass without modulation. osc2 is updated in both, so
        // turning FM up later starts from a current value.
        if (fm != 0.0f)
            oscillatorPass(std::true_type{});
        else
            oscillatorPass(std::false_type{});
        for (int inRun = 0; inRun < run; ++inRun)
        {
            const int frame = runStart + inRun;
            const auto i = static_cast<std::size_t>(inRun);
            const float premix = premixRun[i];
            const Vellum::VASVFilter::Bands bands1 =
                filter1.processBands(0.5 * static_cast<double>(premix), [](double x) noexcept { return vireoTanh(x); });
            const double bp = bands1.bandpass;
            // The first filter's output is heard directly and also feeds the second filter through
            // notchIn, next to the unfiltered premix and the bandpass.
            const double filtered1 = lowpass1 * bands1.matchedLowpass + hipass1 * bands1.highpass;
            const double ladder =
                ladderRun.step(preMixIn * static_cast<double>(premix) + notchIn * filtered1 + bandpassIn * bp);

            // The sines and the direct ring signal join after the filters. lowpass2 scales only
            // the ladder, so at 0 the first filter is still heard.
            float out = static_cast<float>(bandpassLevel * bp + filtered1 + lowpass2 * ladder) +
                        sine1Out * sine1Run[i] + sine2Out * sine2Run[i] + ringDirect * ringRun[i];
            // The gain is fetched once per frame and applied before the split, so both channels
            // fade alike.
            if (fadingIn)
                out *= nextFadeInGain();
            left[frame] += gainLeft * out;
            right[frame] += gainRight * out;
        }
    }
    // The ladder's run and the generator pair hold the current state in locals. Without these
    // write-backs the next block would continue from the state before this one, and each block
    // border would jump.
    filter2.endSecondMatchedRun(ladderRun);
    pair.store(generator1, generator2, triangles[0], triangles[1]);
    generators[0] = generator1;
    generators[1] = generator2;
    recentOsc2 = osc2;
    // Runs for all smoothers, including those that took a single step or none in the loop.
    for (VireoSmoother& smoother : smoothers)
        smoother.endBlock();
}

} // namespace Znt::Osc
