/*
 * Splits a stereo input into a low and a hi band with one crossover stage per voice and leaves
 * both in the effect's scratch channels, where the band chains process them. The module supplies
 * the tables, the settings and the frequency range; its voice supplies the stage. updateCrossover
 * tunes that stage and split runs it.
 */
#include "modules/routing/Crossover2BandsEffect.h"

namespace Znt {

namespace {

// The order is shared knowledge: entry b is the band whose audio split writes to scratch channels
// 2b and 2b + 1.
constexpr BandChainsEffect::Band bandTable[] = {
    {"low", "_LOW", "Low Processor"},
    {"hi", "_HI", "Hi Processor"},
};
constexpr CrossoverEffect::FrequencyParameter frequencyTable[] = {{"Frequency", 0.5f}};
// Position 0 means no solo, and the rest is the band's 1-based number, as renderBands expects:
// "Hi" is 2 and picks b = 1.
constexpr const char* soloNameTable[] = {"OFF", "Low", "Hi"};

} // namespace

const SettingsFields<Crossover2BandsEffect::CrossoverSettings>& Crossover2BandsEffect::CrossoverSettings::fields()
{
    using S = CrossoverSettings;
    static const SettingsFields<S> table{
        field("minFreq", &S::minFreq, 100.0f),
        field("maxFreq", &S::maxFreq, 7000.0f),
        field("precision", &S::precision, std::int64_t{0}),
    };
    return table;
}

Crossover2BandsEffect::Crossover2BandsEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, bandTable, frequencyTable, soloNameTable)
{
    setSettings(std::make_unique<CrossoverSettings>());
}

Crossover2BandsEffect::~Crossover2BandsEffect()
{
    // The voices hold the stage and the chains' voices: they go while the module is whole.
    delete exchangeVoiceManager(nullptr);
}

Tamber::IVoiceManager* Crossover2BandsEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

// The index is ignored because this module has a single crossover point.
CrossoverEffect::FrequencyRange Crossover2BandsEffect::getFrequencyRange(int) const noexcept
{
    const CrossoverSettings& settings = crossoverSettings();
    return {settings.minFreq, settings.maxFreq};
}

// Voice ----------------------------------------------------------------------------------------------------

Crossover2BandsEffect::Voice::Voice(Crossover2BandsEffect* owner) : CrossoverEffect::Voice(owner) {}

void Crossover2BandsEffect::Voice::updateCrossover(int, float hertz) noexcept
{
    auto* owner = static_cast<Crossover2BandsEffect*>(crossover);
    // The precision setting is read here, at each retuning, so the tangent method in use is the
    // one set when the cutoff was last computed.
    stage.setCutoff(hertz, owner->getSampleRate(), owner->crossoverSettings().precision);
}

void Crossover2BandsEffect::Voice::split(float* const* in, int count) noexcept
{
    Tamber::IBlockSizeBuffers& scratch = effect->getScratch();
    float* lowLeft = scratch.getChannel(0);
    float* lowRight = scratch.getChannel(1);
    float* highLeft = scratch.getChannel(2);
    float* highRight = scratch.getChannel(3);
    for (int i = 0; i < count; ++i)
    {
        // Left and right travel as two lanes of one value, so a single process call advances the
        // stage for both channels.
        CrossoverStage::Lanes low, high;
        stage.process(CrossoverStage::Lanes(in[0][i], in[1][i]), low, high);
        low.store(lowLeft[i], lowRight[i]);
        high.store(highLeft[i], highRight[i]);
    }
}

} // namespace Znt
