/*
 * Supplies the four-band crossover's tables, ranges and filters to CrossoverEffect, which handles
 * the parameters, the band chains and the mix. The base voice's render calls updateCrossover for
 * each point flagged as changed, then split once per scratch piece, which leaves the bands in
 * scratch channels 0 to 7 as left and right pairs. Index 0, 1, 2 means Low, Mid, Hi in the
 * frequency table, the ranges and the stages alike, so these must keep the same order.
 */
#include "modules/routing/Crossover4BandsEffect.h"

namespace Znt {

namespace {

// The order here must match the channel pairs that split writes and the solo names after "OFF".
constexpr BandChainsEffect::Band fourBandTable[] = {
    {"low", "_LOW", "Low Processor"},
    {"Mid1", "_MID1", "Mid1 Processor"},
    {"Mid2", "_MID2", "Mid2 Processor"},
    {"hi", "_HI", "Hi Processor"},
};
// With the default settings, 0.5 puts the points at 260, 2100 and 6000 Hz.
constexpr CrossoverEffect::FrequencyParameter fourFrequencyTable[] = {{"Low", 0.5f}, {"Mid", 0.5f}, {"Hi", 0.5f}};
constexpr const char* fourSoloNameTable[] = {"OFF", "Low", "Mid1", "Mid2", "Hi"};

} // namespace

const SettingsFields<Crossover4BandsEffect::CrossoverSettings>& Crossover4BandsEffect::CrossoverSettings::fields()
{
    using S = CrossoverSettings;
    static const SettingsFields<S> table{
        field("minLowFreq", &S::minLowFreq, 20.0f),         field("maxLowFreq", &S::maxLowFreq, 500.0f),
        field("minMidFreq", &S::minMidFreq, 700.0f),        field("maxMidFreq", &S::maxMidFreq, 3500.0f),
        field("minHiFreq", &S::minHiFreq, 4000.0f),         field("maxHiFreq", &S::maxHiFreq, 8000.0f),
        field("precision", &S::precision, std::int64_t{0}),
    };
    return table;
}

Crossover4BandsEffect::Crossover4BandsEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, fourBandTable, fourFrequencyTable, fourSoloNameTable)
{
    setSettings(std::make_unique<CrossoverSettings>());
}

Crossover4BandsEffect::~Crossover4BandsEffect()
{
    // The manager goes while this object is still whole, because its voices keep a pointer back to
    // the effect.
    delete exchangeVoiceManager(nullptr);
}

Tamber::IVoiceManager* Crossover4BandsEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

CrossoverEffect::FrequencyRange Crossover4BandsEffect::getFrequencyRange(int index) const noexcept
{
    const CrossoverSettings& settings = crossoverSettings();
    switch (index)
    {
    case 0: return {settings.minLowFreq, settings.maxLowFreq};
    case 1: return {settings.minMidFreq, settings.maxMidFreq};
    default: return {settings.minHiFreq, settings.maxHiFreq};
    }
}

// Voice ----------------------------------------------------------------------------------------------------

Crossover4BandsEffect::Voice::Voice(Crossover4BandsEffect* owner) : CrossoverEffect::Voice(owner) {}

void Crossover4BandsEffect::Voice::updateCrossover(int index, float hertz) noexcept
{
    auto* owner = static_cast<Crossover4BandsEffect*>(crossover);
    // The ranges and the precision are read only here and in the caller's frequency lookup, so
    // changed settings reach a stage when its point is next recomputed.
    stages[index].setCutoff(hertz, owner->getSampleRate(), owner->crossoverSettings().precision);
}

void Crossover4BandsEffect::Voice::clearFilters() noexcept
{
    for (CrossoverStage& stage : stages)
        stage.reset();
}

void Crossover4BandsEffect::Voice::split(float* const* in, int count) noexcept
{
    Tamber::IBlockSizeBuffers& scratch = effect->getScratch();
    float* band[8];
    for (int c = 0; c < 8; ++c)
        band[c] = scratch.getChannel(c);
    CrossoverStage& lowStage = stages[0];
    CrossoverStage& midStage = stages[1];
    CrossoverStage& hiStage = stages[2];
    for (int i = 0; i < count; ++i)
    {
        CrossoverStage::Lanes lower, upper, low, mid1, mid2, hi;
        // The Mid stage must run first, since its two outputs are the inputs of the other two
        // stages.
        midStage.process(CrossoverStage::Lanes(in[0][i], in[1][i]), lower, upper);
        lowStage.process(lower, low, mid1);
        hiStage.process(upper, mid2, hi);
        low.store(band[0][i], band[1][i]);
        mid1.store(band[2][i], band[3][i]);
        mid2.store(band[4][i], band[5][i]);
        hi.store(band[6][i], band[7][i]);
    }
}

} // namespace Znt
