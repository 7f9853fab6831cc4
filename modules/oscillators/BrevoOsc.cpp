/*
 * Renders four oscillators as the four lanes of one SIMD bank, for sounding voices and for the
 * waveform preview. Parameter changes reach a voice through setParameter, which derives waveform
 * numbers, pitch ratios and pulse widths; levels and phase offsets are read once per block
 * instead. render refreshes the increments if the pitch moved, sorts the levels by waveform and
 * runs a loop specialised for the waveforms that are heard. The bank's phase carries over from
 * block to block. The preview has its own bank and recomputes from the module's values when its
 * data changes.
 */
#include "modules/oscillators/BrevoOsc.h"

#include "framework/tuning/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace Znt::Osc {

namespace {

using Fenn::Q7M::MiniCloneOscillators;
using Lanes = VSimd<float, 4>;

// "Shap3" is the name states and scripts know the third shape by.
constexpr std::size_t numOwnParameters = static_cast<std::size_t>(BrevoOsc::NumParameters) - ZntOsc::NumOscParameters;

// Entries follow the order of Parameter from Shape1 on, and the two have to stay in step. With
// these defaults only oscillator 1 is heard, as a triangle; 0.5 means no transposition, no fine
// offset, a width of 0.9 × 0.5 + 0.05 = 0.5 and a phase offset of half a cycle.
constexpr std::array<OscillatorModule::OwnParameter, numOwnParameters> ownParameterTable{{
    {"Shape1", 0.0f},     {"Shape2", 0.0f},     {"Shap3", 0.0f},  {"Shape4", 0.0f},     {"Level1", 1.0f},
    {"Level2", 0.0f},     {"Level3", 0.0f},     {"Level4", 0.0f}, {"Transpose1", 0.5f}, {"Transpose2", 0.5f},
    {"Transpose3", 0.5f}, {"Transpose4", 0.5f}, {"Fine1", 0.5f},  {"Fine2", 0.5f},      {"Fine3", 0.5f},
    {"Fine4", 0.5f},      {"PW1", 0.5f},        {"PW2", 0.5f},    {"PW3", 0.5f},        {"PW4", 0.5f},
    {"Phase1", 0.5f},     {"Phase2", 0.5f},     {"Phase3", 0.5f}, {"Phase4", 0.5f},
}};

constexpr std::array<const char*, MiniCloneOscillators::NumWaveforms> shapeNames{
    "Triangle", "Fat Triangle", "Half Tri/Saw", "Ramp", "Saw", "Pulse"};

/** Per waveform, a mask of the lanes that play it. */
std::array<Lanes, MiniCloneOscillators::NumWaveforms> waveformMasks(const MiniCloneOscillators& bank) noexcept
{
    std::array<Lanes, MiniCloneOscillators::NumWaveforms> masks{};
    // Small whole numbers are exact in float, so equality works here. For waveIndex {0, 4, 4, 5},
    // masks[4] covers lanes 1 and 2.
    const Lanes played(static_cast<float>(bank.waveIndex[0]), static_cast<float>(bank.waveIndex[1]),
                       static_cast<float>(bank.waveIndex[2]), static_cast<float>(bank.waveIndex[3]));
    for (std::size_t w = 0; w < masks.size(); ++w)
        masks[w] = equalTo(played, Lanes(static_cast<float>(w)));
    return masks;
}

/** t, or t + step wrapped once into [0, 1). */
Lanes offsetPhases(Lanes t, Lanes step) noexcept
{
    // One wrap is enough while t lies in [0, 1) and step within ±1: 0.8 + 0.5 = 1.3 becomes 0.3,
    // and 0.1 − 0.3 = −0.2 becomes 0.8.
    t = t + step;
    t = select(greaterOrEqual(t, Lanes(1.0f)), t - Lanes(1.0f), t);
    return select(lessThan(t, Lanes(0.0f)), t + Lanes(1.0f), t);
}

// The display: one oscillator's waveform as the module's values shape it, from a
// bank of its own, at full level.
class BrevoShapeProvider : public Tamber::SampleProvider
{
public:
    // A negative point count gives an empty preview. The owner is held by plain pointer, so the
    // module has to outlive the provider.
    BrevoShapeProvider(BrevoOsc& owner, int which, int points, int cycles)
        : module(&owner), values(static_cast<std::size_t>(std::max(points, 0)), 0.0f), cycles(cycles),
          which(std::clamp(which, 0, BrevoOsc::numOscillators - 1))
    {
        if (const std::int32_t version = owner.getDataVersion(); version != 0)
            updateDataVersion(version);
    }

    std::uint64_t getNumSamples() override { return values.size(); }
    float getSample(std::uint64_t index) override { return values.at(static_cast<std::size_t>(index)); }

    void onDataChanged() override
    {
        const std::size_t points = values.size();
        if (points != 0)
        {
            MiniCloneOscillators bank;
            bank.shape = Lanes(0.5f);
            bank.phase = Lanes(0.0f);
            bank.baseOffset = Lanes(0.0f);
            bank.waveIndex = {0, 0, 0, 0};
            Lanes offsets;
            for (int k = 0; k < BrevoOsc::numOscillators; ++k)
                offsets.set(static_cast<std::size_t>(k), module->getParameter(BrevoOsc::Phase1 + k));
            // Waveforms are set after the phase is zeroed, because setWaveform can move the phase
            // and a later reset would undo that.
            for (int k = 0; k < BrevoOsc::numOscillators; ++k)
                bank.setWaveform(k, BrevoOsc::shapeForValue(module->getParameter(BrevoOsc::Shape1 + k)));
            for (int k = 0; k < BrevoOsc::numOscillators; ++k)
                bank.shape.set(static_cast<std::size_t>(k),
                               BrevoOsc::pulseWidthForValue(module->getParameter(BrevoOsc::PW1 + k)));
            // 2 cycles over 200 points give 4 / 200 = 0.02 of a period per point, with half a
            // period as the ceiling.
            const Lanes dt(std::min(2.0f * static_cast<float>(cycles) / static_cast<float>(points), 0.5f));
            const std::size_t lane = static_cast<std::size_t>(which);
            const auto index = static_cast<std::size_t>(bank.waveIndex[lane]) % MiniCloneOscillators::NumWaveforms;
            for (std::size_t p = 0; p < points; ++p)
            {
                // The offset goes in once, at the first point; the stored phase carries it on from
                // there.
                const Lanes t = p == 0 ? offsetPhases(bank.phase, offsets) : bank.phase;
                bank.computeWaveforms(t, dt);
                values[p] = bank.outputs[index][lane];
                bank.phase = MiniCloneOscillators::advance(t, dt);
            }
        }
        Tamber::SampleProvider::onDataChanged();
    }

private:
    BrevoOsc* module;
    std::vector<float> values;
    int cycles;
    int which;
};

} // namespace

// Module ---------------------------------------------------------------------------------------------

BrevoOsc::BrevoOsc(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, ownParameterTable)
{
    // BrevoShapeProvider skips its first update at version 0, so the module starts at 1.
    setDataVersion(1);
}

BrevoOsc::~BrevoOsc() = default;

const char* BrevoOsc::shapeName(int shape) noexcept
{
    return shapeNames[static_cast<std::size_t>(std::clamp(shape, 0, static_cast<int>(shapeNames.size()) - 1))];
}

unsigned BrevoOsc::shapeForValue(float value) noexcept
{
    // Adding 0.5 and truncating picks the nearest of six steps: 0.5 gives 3.0, the ramp, and 0.09
    // gives 0.95, still the triangle. A position that is negative or NaN fails the comparison and
    // gives 0; large values stop at 5.
    const float position = 5.0f * value + 0.5f;
    return position > 0.0f ? static_cast<unsigned>(std::min(position, 5.0f)) : 0u;
}

bool BrevoOsc::isParameterBipolar(int index)
{
    if (index >= NumOscParameters)
        return index >= Transpose1 && index < PW1;
    return ZntOsc::isParameterBipolar(index);
}

void BrevoOsc::setParameter(int index, float value)
{
    ZntOsc::setParameter(index, value);
    // These are the values the preview reads; levels and tuning leave the drawn shape as it is, so
    // they raise no version.
    if ((index >= Shape1 && index < Level1) || (index >= PW1 && index < NumParameters))
        raiseDataVersion();
}

std::string BrevoOsc::getParameterDisplay(int index, float value)
{
    if (index >= Shape1 && index < Level1)
        return shapeName(static_cast<int>(shapeForValue(value)));
    // Truncates before subtracting, as updateRatio does, so that text and pitch agree: 0.52 gives
    // 24.96, then 24, then 0.
    if (index >= Transpose1 && index < Fine1)
        return fmt::format("{}", static_cast<int>(48.0f * value) - 24);
    if (index >= Fine1 && index < PW1)
        return fmt::format("{}", static_cast<int>(200.0f * value) - 100);
    if (index >= NumOscParameters)
        return getGenericDisplay(index, value);
    return ZntOsc::getParameterDisplay(index, value);
}

Tamber::IVoiceManager* BrevoOsc::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 2);
}

std::unique_ptr<Tamber::SampleProvider> BrevoOsc::getWaveformProvider(int which, int size, int cycles)
{
    return std::make_unique<BrevoShapeProvider>(*this, which, size, cycles);
}

// Voice -----------------------------------------------------------------------------------------------

BrevoOsc::Voice::Voice(BrevoOsc* module) : ZntOsc::OscVoice(module), brevo(module) {}

void BrevoOsc::Voice::start()
{
    // The bank is cleared before the base's start applies the parameters, since setting a waveform
    // can move the phase. With lastPhaseOffsets at 0, the first rendered block applies the full
    // Phase values.
    oscillators.shape = Lanes(0.5f);
    oscillators.phase = Lanes(0.0f);
    oscillators.baseOffset = Lanes(0.0f);
    oscillators.waveIndex = {0, 0, 0, 0};
    lastPhaseOffsets = Lanes(0.0f);
    ZntOsc::OscVoice::start();
}

void BrevoOsc::Voice::setParameter(int index, float value, float previous)
{
    ZntOsc::OscVoice::setParameter(index, value, previous);
    if (index >= Shape1 && index < Level1)
    {
        // The saw's quarter-cycle offset moves the running phase when it comes or goes.
        oscillators.setWaveform(index - Shape1, shapeForValue(value));
        return;
    }
    if (index >= Transpose1 && index < Fine1)
    {
        updateRatio(index - Transpose1);
        return;
    }
    if (index >= Fine1 && index < PW1)
    {
        updateRatio(index - Fine1);
        return;
    }
    // Widths wait here until render copies them into the bank. Levels and phases need no branch,
    // as render reads their working values itself.
    if (index >= PW1 && index < Phase1)
        pulseWidths.set(static_cast<std::size_t>(index - PW1), pulseWidthForValue(value));
}

void BrevoOsc::Voice::updateRatio(int lane) noexcept
{
    const float transpose = getWorkingValue(Transpose1 + lane);
    const float fine = getWorkingValue(Fine1 + lane);
    // Whole semitones plus a continuous fine part: transpose 0.75 and fine 0.75 give 36 − 24 + 0.5
    // = 12.5 semitones.
    const float semitones = static_cast<float>(static_cast<int>(48.0f * transpose) - 24) + (2.0f * fine - 1.0f);
    ratios.set(static_cast<std::size_t>(lane), Tamber::TuningScale::defaultScale().semitonesToRatio(semitones));
    markPitchChanged();
}

void BrevoOsc::Voice::updateNoteFrequency(float keytrackedNote)
{
    // Glide and pitch bend are added in notes, before the tuning scale turns the sum into Hz. The
    // inverse sample rate makes that cycles per sample: 440 Hz at 44100 Hz is about 0.00998.
    const float frequency =
        getTuningScale().noteToFrequency(keytrackedNote + getGlideOffset() + getChannelPitchBend()) * totalRatio *
        brevo->getInverseSampleRate();
    increments = Lanes(frequency) * ratios;
}

bool BrevoOsc::Voice::render(float**, float** outputs, int offset, int frames) noexcept
{
    assert(outputs != nullptr && frames >= 0 && offset >= 0);
    // Outside a layer nobody else asks for the frequency.
    if (pitchChanged)
    {
        pitchChanged = false;
        updateNoteFrequency(getKeytrackedNote(static_cast<float>(note)));
    }
    // An empty block leaves before the phase offsets are noted, so a pending change waits for a
    // block with frames to carry it.
    if (frames == 0)
        return true;
    float gainLeft = 0.0f, gainRight = 0.0f;
    computeLevels(gainLeft, gainRight);
    oscillators.shape = pulseWidths;

    Lanes offsets, levels;
    for (int k = 0; k < numOscillators; ++k)
    {
        offsets.set(static_cast<std::size_t>(k), getWorkingValue(Phase1 + k));
        levels.set(static_cast<std::size_t>(k), getWorkingValue(Level1 + k));
    }
    // The phase already holds the earlier offsets, so only the difference is added: going from 0.5
    // to 0.7 moves a lane by 0.2, and going back moves it by −0.2.
    const Lanes phaseStep = offsets - lastPhaseOffsets;
    lastPhaseOffsets = offsets;
    // Above half the sample rate an oscillator plays at half the sample rate.
    const Lanes dt = min(increments, Lanes(0.5f));

    // Each lane's level on the waveform it plays, so that one pass adds the mix.
    const auto masks = waveformMasks(oscillators);
    // If lanes 0 and 1 play waveform 4 at levels 0.5 and 0.3, weights[4] is {0.5, 0.3, 0, 0} and
    // the other entries are zero in those two lanes.
    std::array<Lanes, MiniCloneOscillators::NumWaveforms> weights{};
    for (std::size_t w = 0; w < weights.size(); ++w)
        weights[w] = select(masks[w], levels, Lanes(0.0f));

    const bool fadingIn = getFadeIn().remaining > 0;
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    // A waveform whose weight is 0 in every lane adds only zeros to a mix that starts
    // at +0, which leaves it as it is to the bit: each group of waveforms (the triangle;
    // the fat triangle and the half saw; the ramps; the pulse, with its edge correction)
    // is left out, and not computed, when silent. At the defaults only the triangle plays.
    const auto silent = [&](std::size_t w) { return allOf(equalTo(weights[w], Lanes(0.0f))); };
    // One bit per group makes the set of audible groups a number from 0 to 15: the triangle and
    // the pulse together give 1 | 8 = 9.
    enum : unsigned
    {
        TriangleGroup = 1,
        FatGroup = 2,
        RampGroup = 4,
        PulseGroup = 8,
        AllGroups = 15
    };
    constexpr auto groupOf = [](std::size_t w) constexpr->unsigned
    {
        switch (w)
        {
        case MiniCloneOscillators::Triangle: return TriangleGroup;
        case MiniCloneOscillators::FatTriangle:
        case MiniCloneOscillators::HalfSaw: return FatGroup;
        case MiniCloneOscillators::RisingSaw:
        case MiniCloneOscillators::FallingSaw: return RampGroup;
        default: return PulseGroup;
        }
    };
    unsigned playing = 0;
    for (std::size_t w = 0; w < weights.size(); ++w)
        if (!silent(w))
            playing |= groupOf(w);
    const auto run = [&](auto groups) noexcept {
        // A bank local to the loop: the output pointers could alias the member, which
        // would make every sample store its waveforms and reload its shape, and the
        // waveforms of a silent group are not even computed. The voice reads the
        // waveforms only here, so the member's are not kept.
        MiniCloneOscillators bank = oscillators;
        Lanes phase = bank.phase;
        for (int j = 0; j < frames; ++j)
        {
            // The step is spent on the first frame; adding it on every frame would shift the
            // pitch.
            const Lanes t = j == 0 ? offsetPhases(phase, phaseStep) : phase;
            bank.computeWaveforms(t, dt);
            phase = MiniCloneOscillators::advance(t, dt);
            Lanes mix = Lanes(0.0f);
            for (std::size_t w = 0; w < weights.size(); ++w)
            {
                if ((decltype(groups)::value & groupOf(w)) == 0)
                    continue;
                mix += weights[w] * bank.outputs[w];
            }
            float s = sum(mix);
            if (fadingIn)
                s *= nextFadeInGain();
            left[j] += gainLeft * s;
            right[j] += gainRight * s;
        }
        oscillators.phase = phase;
    };
    // Turns the runtime value playing into a compile-time one: the fold compares it with 0 to 15
    // and stops at the match, so one loop runs. Case 0 runs too, which keeps the phases and any
    // fade-in moving while nothing is heard.
    [&]<unsigned... G>(std::integer_sequence<unsigned, G...>)
    {
        (void)((playing == G ? (run(std::integral_constant<unsigned, G>{}), true) : false) || ...);
    }
    (std::make_integer_sequence<unsigned, AllGroups + 1>{});
    return true;
}

} // namespace Znt::Osc
