/*
 * Splits a stereo input into low, mid and hi bands with six filters per voice. The first pair cuts
 * the input at the lower point, the second pair cuts the upper part again, and the third pair
 * gives the low band the same phase shift that the second cut gave the others. updateCrossover
 * retunes the filters and split fills the scratch channels that the band chains then process.
 */
#include "modules/routing/Crossover3BandsEffect.h"

namespace Znt {

namespace {

// Entry b belongs to scratch channels 2b and 2b + 1, so this order, the channel numbers in split
// and the solo names below have to agree.
constexpr BandChainsEffect::Band threeBandTable[] = {
    {"low", "_LOW", "Low Processor"},
    {"mid", "_MID", "Mid Processor"},
    {"hi", "_HI", "Hi Processor"},
};
constexpr CrossoverEffect::FrequencyParameter threeFrequencyTable[] = {{"Low", 0.0f}, {"Hi", 0.0f}};
constexpr const char* threeSoloNameTable[] = {"OFF", "Low", "Mid", "Hi"};

} // namespace

const SettingsFields<Crossover3BandsEffect::CrossoverSettings>& Crossover3BandsEffect::CrossoverSettings::fields()
{
    using S = CrossoverSettings;
    // The default ranges do not meet: the lower point ends at 2000 Hz and the upper one starts at
    // 2500 Hz.
    static const SettingsFields<S> table{
        field("minLow", &S::minLow, 100.0f),
        field("maxLow", &S::maxLow, 2000.0f),
        field("minHigh", &S::minHigh, 2500.0f),
        field("maxHigh", &S::maxHigh, 5000.0f),
        field("approximateCutoff", &S::approximateCutoff, false),
    };
    return table;
}

Crossover3BandsEffect::Crossover3BandsEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, threeBandTable, threeFrequencyTable, threeSoloNameTable)
{
    setSettings(std::make_unique<CrossoverSettings>());
}

Crossover3BandsEffect::~Crossover3BandsEffect()
{
    // Deleted here, before the base classes are torn down, because the voices refer to this module
    // and its chains.
    delete exchangeVoiceManager(nullptr);
}

Tamber::IVoiceManager* Crossover3BandsEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

CrossoverEffect::FrequencyRange Crossover3BandsEffect::getFrequencyRange(int index) const noexcept
{
    const CrossoverSettings& settings = crossoverSettings();
    return index == 0 ? FrequencyRange{settings.minLow, settings.maxLow}
                      : FrequencyRange{settings.minHigh, settings.maxHigh};
}

// Splitter -------------------------------------------------------------------------------------------------

Crossover3BandsEffect::Splitter::Splitter()
{
    for (int f = 0; f < 6; ++f)
    {
        filters[f].setCutoff(0.12f);
        filters[f].setResonance(0.0f);
        // Even filters are highpasses and odd ones lowpasses. This is set once; design changes
        // cutoff and resonance and leaves the type alone.
        filters[f].setHighpass(f % 2 == 0);
        filters[f].updateCoefficients(false);
    }
}

void Crossover3BandsEffect::Splitter::design(Filter& filter, float r, bool approximate) noexcept
{
    filter.setCutoff(r);
    filter.setResonance(0.0f);
    // Comes last, since the coefficients are worked out from the cutoff and resonance set above.
    filter.updateCoefficients(approximate);
}

void Crossover3BandsEffect::Splitter::setLowCrossover(float r, bool approximate) noexcept
{
    design(filters[0], r, approximate);
    design(filters[1], r, approximate);
}

void Crossover3BandsEffect::Splitter::setHighCrossover(float r, bool approximate) noexcept
{
    // All four filters need the same cutoff. If 4 and 5 differed from 2 and 3, the low band's
    // phase would no longer match the other two and the sum would not be flat.
    for (int f = 2; f < 6; ++f)
        design(filters[f], r, approximate);
}

// One sample of one channel; the channel number selects the filter history. processBlock has the
// same routing for both channels at once, so a change to one belongs in the other.
Crossover3BandsEffect::Splitter::Bands Crossover3BandsEffect::Splitter::process(float x, int channel) noexcept
{
    const float upper = filters[0].processSections(x, channel);
    const float lower = filters[1].processSections(x, channel);
    const float high = filters[2].processSections(upper, channel);
    const float mid = filters[3].processSections(upper, channel);
    // The low band passes the upper point's allpass too, so that the bands sum flat.
    const float low = filters[4].processSections(lower, channel) + filters[5].processSections(lower, channel);
    return {low, mid, high};
}

void Crossover3BandsEffect::Splitter::processBlock(const float* const* in, float* const* low, float* const* mid,
                                                   float* const* high, int count) noexcept
{
    using Pair = Filter::Pair;
    Filter::SectionLanes f[6];
    for (int n = 0; n < 6; ++n)
        f[n] = filters[n].sectionLanes();
    for (int i = 0; i < count; ++i)
    {
        const Pair x = Pair::gather(in[0] + i, in[1] + i);
        const Pair upper = f[0].process(x);
        const Pair lower = f[1].process(x);
        f[2].process(upper).store(high[0][i], high[1][i]);
        f[3].process(upper).store(mid[0][i], mid[1][i]);
        (f[4].process(lower) + f[5].process(lower)).store(low[0][i], low[1][i]);
    }
    // Stores the advanced histories. Without this each block would start from the state before the
    // previous one and click at the seams.
    for (int n = 0; n < 6; ++n)
        filters[n].setSectionLanes(f[n]);
}

void Crossover3BandsEffect::Splitter::reset() noexcept
{
    // Clears the histories for silence; the crossover points need not be set again for the next
    // render.
    for (Filter& filter : filters)
        filter.clear();
}

// Voice ----------------------------------------------------------------------------------------------------

Crossover3BandsEffect::Voice::Voice(Crossover3BandsEffect* owner) : CrossoverEffect::Voice(owner) {}

void Crossover3BandsEffect::Voice::updateCrossover(int index, float hertz) noexcept
{
    auto* owner = static_cast<Crossover3BandsEffect*>(crossover);
    // Cutoff as a fraction of the sample rate: 4800 Hz at 48000 Hz gives 0.1.
    float r = hertz * owner->getInverseSampleRate();
    // Keeps the fraction just below half the sample rate, so 0.625 becomes 0.499. Negative values
    // become 0, and so does a NaN, because it fails both comparisons.
    r = r > 0.499f ? 0.499f : (r > 0.0f ? r : 0.0f);
    const bool approximate = owner->crossoverSettings().approximateCutoff;
    // Index 0 is the "Low" frequency and retunes filters 0 and 1; the other index, "Hi", retunes
    // filters 2 to 5.
    if (index == 0)
        splitter.setLowCrossover(r, approximate);
    else
        splitter.setHighCrossover(r, approximate);
}

void Crossover3BandsEffect::Voice::split(float* const* in, int count) noexcept
{
    Tamber::IBlockSizeBuffers& scratch = effect->getScratch();
    // Channel pairs in band order, low 0 and 1, mid 2 and 3, hi 4 and 5, where renderBands looks
    // for them.
    float* const low[2] = {scratch.getChannel(0), scratch.getChannel(1)};
    float* const mid[2] = {scratch.getChannel(2), scratch.getChannel(3)};
    float* const high[2] = {scratch.getChannel(4), scratch.getChannel(5)};
    splitter.processBlock(in, low, mid, high, count);
}

} // namespace Znt
