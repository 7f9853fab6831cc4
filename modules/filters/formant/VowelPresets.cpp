#include "modules/filters/formant/VowelPresets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Znt::Vowel {

namespace {

// A formant from its frequency, bandwidth and level as the tables list them.
constexpr Formant f(float hz, float bandwidth, float db)
{
    return Formant{hz, 1.0f / bandwidth, db};
}

VowelPreset row(const char* name, Formant f1, Formant f2, Formant f3, Formant f4, Formant f5)
{
    return VowelPreset{name, {f1, f2, f3, f4, f5}};
}

// Made with the static data, so that the first render never builds it.
const std::array<VowelPreset, numVowelPresets> table = {
    row("Bass A", f(600, 60, 0), f(1040, 70, -7), f(2250, 110, -9), f(2450, 120, -9), f(2750, 130, -20)),
    row("Bass E", f(400, 40, 0), f(1620, 80, -12), f(2400, 100, -9), f(2800, 120, -12), f(3100, 120, -18)),
    row("Bass I", f(250, 60, 0), f(1750, 90, -30), f(2600, 100, -16), f(3050, 120, -22), f(3340, 120, -28)),
    row("Bass O", f(400, 40, 0), f(750, 80, -11), f(2400, 100, -21), f(2600, 120, -20), f(2900, 120, -40)),
    row("Bass U", f(350, 40, 0), f(600, 80, -20), f(2400, 100, -32), f(2675, 120, -28), f(2950, 120, -36)),
    row("Tenor A", f(650, 80, 0), f(1080, 90, -6), f(2650, 120, -7), f(2900, 130, -8), f(3250, 140, -22)),
    row("Tenor E", f(400, 70, 0), f(1700, 80, -14), f(2600, 100, -12), f(3200, 120, -14), f(3580, 120, -20)),
    row("Tenor I", f(290, 40, 0), f(1870, 90, -15), f(2800, 100, -18), f(3250, 120, -20), f(3540, 120, -30)),
    row("Tenor O", f(400, 40, 0), f(800, 80, -10), f(2600, 100, -12), f(2800, 120, -12), f(3000, 120, -26)),
    row("Tenor U", f(350, 40, 0), f(600, 60, -20), f(2700, 100, -17), f(2900, 120, -14), f(3300, 120, -26)),
    row("CounterTenor A", f(660, 80, 0), f(1120, 90, -6), f(2750, 120, -23), f(3000, 130, -24), f(3350, 140, -38)),
    row("CounterTenor E", f(440, 70, 0), f(1800, 80, -14), f(2700, 100, -18), f(3000, 120, -20), f(3300, 120, -20)),
    row("CounterTenor I", f(270, 40, 0), f(1850, 90, -24), f(2900, 100, -24), f(3350, 120, -36), f(3590, 120, -36)),
    row("CounterTenor O", f(430, 40, 0), f(820, 80, -10), f(2700, 100, -26), f(3000, 120, -22), f(3300, 120, -34)),
    row("CounterTenor U", f(370, 40, 0), f(630, 60, -20), f(2750, 100, -23), f(3000, 120, -30), f(3400, 120, -34)),
    row("Alto A", f(800, 80, 0), f(1150, 90, -4), f(2800, 120, -20), f(3500, 130, -36), f(4950, 140, -60)),
    row("Alto E", f(400, 60, 0), f(1600, 80, -24), f(2700, 120, -30), f(3300, 150, -35), f(4950, 200, -60)),
    row("Alto I", f(350, 50, 0), f(1700, 100, -20), f(2700, 120, -30), f(3700, 150, -36), f(4950, 200, -60)),
    row("Alto O", f(450, 70, 0), f(800, 80, -9), f(2830, 100, -16), f(3500, 130, -28), f(4950, 135, -55)),
    row("Alto U", f(325, 50, 0), f(700, 60, -12), f(2530, 170, -30), f(3500, 180, -40), f(4950, 200, -64)),
    row("Soprano A", f(800, 80, 0), f(1150, 90, -6), f(2900, 120, -32), f(3900, 130, -20), f(4950, 140, -50)),
    row("Soprano E", f(350, 60, 0), f(2000, 100, -20), f(2800, 120, -15), f(3600, 150, -40), f(4950, 200, -56)),
    row("Soprano I", f(270, 60, 0), f(2140, 90, -12), f(2950, 100, -26), f(3900, 120, -26), f(4950, 120, -44)),
    row("Soprano O", f(450, 70, 0), f(800, 80, -11), f(2830, 100, -22), f(3800, 130, -22), f(4950, 135, -50)),
    row("Soprano U", f(325, 50, 0), f(700, 60, -16), f(2700, 170, -35), f(3800, 180, -40), f(4950, 200, -60)),
};

constexpr float formantPeakDb = 30.0f;

} // namespace

const std::array<VowelPreset, numVowelPresets>& vowelPresets()
{
    return table;
}

const VowelPreset& presetForValue(float value) noexcept
{
    constexpr int last = numVowelPresets - 1;
    const float scaled = value * static_cast<float>(last) + 0.4999f;
    // Compared before the conversion: a negative or huge value would not fit the index.
    if (!(scaled > 0.0f))
        return table.front();
    if (scaled >= static_cast<float>(last))
        return table.back();
    return table[static_cast<std::size_t>(scaled)];
}

float stageLevelOffsetDb(bool twoStages) noexcept
{
    return twoStages ? -30.0f : -12.0f;
}

void updateBands(BiquadBank& first, BiquadBank& second, float start, float end, float morph, bool twoStages,
                 bool approximate) noexcept
{
    const VowelPreset& from = presetForValue(start);
    const VowelPreset& to = presetForValue(end);
    const float offset = stageLevelOffsetDb(twoStages);
    const int count = std::min(first.getCount(), static_cast<int>(from.formants.size()));
    for (int i = 0; i < count; ++i)
    {
        const Formant& s = from.formants[static_cast<std::size_t>(i)];
        const Formant& e = to.formants[static_cast<std::size_t>(i)];
        float frequency = (e.frequency - s.frequency) * morph + s.frequency;
        // Each preset's own Q (frequency over bandwidth) is interpolated, not the bandwidth.
        const float q = (e.frequency * e.inverseBandwidth - s.frequency * s.inverseBandwidth) * morph +
                        s.frequency * s.inverseBandwidth;
        BiquadBank::Band& band = first.band(i);
        const float limit = 0.499f * band.getSampleRate();
        if (frequency > limit)
            frequency = limit;
        if (frequency < 0.0f)
            frequency = 0.0f;
        if (approximate)
            band.setDesignFast(BiquadBank::Band::Peak, frequency, q, formantPeakDb);
        else
            band.setDesign(BiquadBank::Band::Peak, frequency, q, formantPeakDb);
        const float level = (e.gainDb - s.gainDb) * morph + s.gainDb + offset;
        first.setGain(i, std::exp(level * 0.115129255f));
        if (i < second.getCount())
            second.band(i).copyDesign(band);
    }
}

} // namespace Znt::Vowel
