/*
 * Turns the normalised crossover parameters into frequencies and a soloed band, and drives the
 * render sequence the concrete crossovers share. setParameter only raises a flag for a moved
 * point; the next render computes the frequency and hands it to updateCrossover before any sample
 * is split. Display and audio both go through frequencyFor and soloedBandFor, so the text shown
 * and the sound follow the same mapping.
 */
#include "modules/routing/CrossoverEffect.h"

#include "framework/display/ValueTexts.h"

#include <cassert>

namespace Znt {

// The two spans are stored as views, not copies, so the caller's tables must outlive the effect.
CrossoverEffect::CrossoverEffect(InstrumentContext* instrument, const std::string& name, std::span<const Band> bands,
                                 std::span<const FrequencyParameter> frequencyParameters,
                                 std::span<const char* const> soloBandNames)
    : BandChainsEffect(instrument, name, bands, 2 * static_cast<int>(bands.size())), frequencies(frequencyParameters),
      soloNames(soloBandNames)
{
    // The index arithmetic below relies on these sizes: four bands need three frequencies and five
    // solo names, "OFF" included.
    assert(frequencies.size() + 1 == bands.size() && soloNames.size() == bands.size() + 1);
}

std::string CrossoverEffect::getParameterName(int index)
{
    // With three points starting at index 5, indices 5 to 7 read entries 0 to 2 and index 8 is
    // "Soloed Band".
    if (index >= firstFrequency && index < getSoloedBandIndex())
        return frequencies[static_cast<std::size_t>(index - firstFrequency)].name;
    if (index == getSoloedBandIndex())
        return "Soloed Band";
    return BandChainsEffect::getParameterName(index);
}

float CrossoverEffect::getParameterDefaultValue(int index)
{
    if (index >= firstFrequency && index < getSoloedBandIndex())
        return frequencies[static_cast<std::size_t>(index - firstFrequency)].defaultValue;
    if (index == getSoloedBandIndex())
        return 0.0f;
    return BandChainsEffect::getParameterDefaultValue(index);
}

std::string CrossoverEffect::getParameterDisplay(int index, float value)
{
    if (index >= firstFrequency && index < getSoloedBandIndex())
        return Tamber::formatFrequency(frequencyFor(index - firstFrequency, value));
    if (index == getSoloedBandIndex())
        // A value from a script may lie outside 0..1: the name list is never read past its ends.
        return soloNames[static_cast<std::size_t>(soloedBandFor(value, getNumBands()))];
    return BandChainsEffect::getParameterDisplay(index, value);
}

float CrossoverEffect::frequencyFor(int index, float value) const noexcept
{
    const FrequencyRange range = getFrequencyRange(index);
    // A range of 20 to 500 Hz gives 140 Hz at 0.25; the value is not clamped, so one outside 0..1
    // extrapolates.
    return range.atZero + (range.atOne - range.atZero) * value;
}

int CrossoverEffect::soloedBandFor(float value, int bands) noexcept
{
    const float position = value * static_cast<float>(bands) + 0.5f;
    // The negated test also catches NaN, which must not reach the integer conversion below.
    if (!(position >= 0.0f))
        return 0;
    // Comparing before converting keeps huge values out of the cast. With four bands, 0.5 gives
    // 2.5 and so band 2, while 1 gives 4.5 and is held at 4.
    return position >= static_cast<float>(bands) ? bands : static_cast<int>(position);
}

// Voice ----------------------------------------------------------------------------------------------------

CrossoverEffect::Voice::Voice(CrossoverEffect* owner) : BandChainsVoice(owner), crossover(owner) {}

void CrossoverEffect::Voice::setParameter(int index, float value, float previous)
{
    BandChainsVoice::setParameter(index, value, previous);
    if (index >= firstFrequency && index < crossover->getSoloedBandIndex())
        changed[static_cast<std::size_t>(index - firstFrequency)] = true;
    else if (index == crossover->getSoloedBandIndex())
        soloedBand = soloedBandFor(value, crossover->getNumBands());
}

void CrossoverEffect::Voice::applyAllParameters()
{
    // Cutoffs depend on the sample rate as well, so every point is flagged even if its parameter
    // has not moved.
    changed.fill(true);
    BandChainsVoice::applyAllParameters();
}

bool CrossoverEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && frames >= 0);
    // Coefficients follow the parameters at most once per render call, never per sample.
    for (int k = 0; k < crossover->getNumCrossovers(); ++k)
    {
        if (!changed[static_cast<std::size_t>(k)])
            continue;
        changed[static_cast<std::size_t>(k)] = false;
        // The frequency comes from the working value at this moment, so several parameter changes
        // between two renders cost one recomputation.
        updateCrossover(k, crossover->frequencyFor(k, getWorkingValue(firstFrequency + k)));
    }
    const float mix = getWorkingValue(DryWet);

    forEachScratchPiece(inputs, outputs, offset, frames, [&](float* const* in, float* const* out, int count, int) {
        // The order matters: split fills the scratch channels, renderBands processes them in
        // place, and mixBandSum then blends their sum with the input.
        split(in, count);
        renderBands(count, soloedBand);
        mixBandSum(in, out, count, mix);
    });
    return true;
}

} // namespace Znt
