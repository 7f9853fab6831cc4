/*
 * Splits the flat parameter range into one block per module, passes each value to the settings it
 * belongs to and prices a live hit from the modules that are on. A block begins with its module's
 * switch, so set handles field 0 itself and forwards the other fields. Both the lookup in moduleOf
 * and the field arithmetic in set depend on the blocks following one another without gaps, which
 * the assertions check at compile time.
 */
#include "dsplib/instruments/drumsynth/DrumSound.h"

#include <cmath>

#include "dsplib/instruments/drumsynth/DrumParameters.h"

namespace Fenn::Q7M {

namespace {

using namespace DrumParameters;

// Ordered by DrumSound::Module, not by parameter index: MK9On stands second here although its
// block is the last one.
constexpr std::int32_t firstParameters[DrumSound::NumModules] = {
    KOn, MK9On, MKtOn, MGnOn, MKt2On, MGn2On, MSm1On, MSm2On, MSm3On, MRmOn,
};

// moduleOf sees only where the next block starts, so a field added to a module without moving the
// later indices has to stop the build here.
static_assert(KOn + static_cast<std::int32_t>(DrumKick::NumFields) == MKtOn);
static_assert(MKtOn + static_cast<std::int32_t>(DrumTonal::NumFields) == MGnOn);
static_assert(MGnOn + static_cast<std::int32_t>(DrumNoiseBand::NumFields) == MKt2On);
static_assert(MKt2On + static_cast<std::int32_t>(DrumTonal::NumFields) == MGn2On);
static_assert(MGn2On + static_cast<std::int32_t>(DrumNoiseBand::NumFields) == MSm1On);
static_assert(MSm1On + static_cast<std::int32_t>(DrumSampleModule::NumFields) == MSm2On);
static_assert(MSm2On + static_cast<std::int32_t>(DrumSampleModule::NumFields) == MSm3On);
static_assert(MSm3On + static_cast<std::int32_t>(DrumSampleModule::NumFields) == MRmOn);
static_assert(MRmOn + static_cast<std::int32_t>(DrumMetallic::NumFields) == MK9On);
static_assert(MK9On + static_cast<std::int32_t>(Drum909Kick::NumFields) == NumParameters);

/** What a tonal module adds to the cost, from the values its settings hold. */
float tonalCost(const DrumTonal::Settings& t) noexcept
{
    const bool fm = t.fm1Depth >= 0.01f || t.fm2Depth >= 0.01f;
    float c = 0.0f;
    if (t.width >= 0.01f)
        c = fm ? 66.666664f : 58.333332f;
    else if (fm)
        c = t.harmonicLevel >= 0.01f ? 58.333332f : 50.0f;
    else
        c = t.harmonicLevel >= 0.01f ? 41.666668f : 33.333332f;
    // The comparison is exact because c was assigned from the same literal. Without drive, width
    // alone drops from 58.33 to 50, and so does FM with harmonics; width together with FM stays at
    // 66.67.
    if (c == 58.333332f && t.drive < 0.01f)
        c = 50.0f;
    return c;
}

} // namespace

std::int32_t DrumSound::firstParameter(std::int32_t module) noexcept
{
    return module >= 0 && module < NumModules ? firstParameters[module] : -1;
}

std::int32_t DrumSound::moduleOf(std::int32_t index) noexcept
{
    if (index < KOn || index >= NumParameters)
        return -1;
    if (index < MKtOn)
        return Kick;
    if (index < MGnOn)
        return Tonal1;
    if (index < MKt2On)
        return Noise1;
    if (index < MGn2On)
        return Tonal2;
    if (index < MSm1On)
        return Noise2;
    if (index < MSm2On)
        return Sample1;
    if (index < MSm3On)
        return Sample2;
    if (index < MRmOn)
        return Sample3;
    if (index < MK9On)
        return Metallic;
    return Kick909;
}

bool DrumSound::set(std::int32_t index, float t, float sampleRate) noexcept
{
    const std::int32_t module = moduleOf(index);
    if (module < 0)
        return false;
    const std::int32_t field = index - firstParameters[module];
    // The switch turns on above 0.5, so exactly 0.5 is off. False is also the answer for a setting
    // that was applied, not just for an index outside the blocks.
    if (field == 0)
    {
        moduleOn[module] = t > 0.5f;
        return true;
    }
    switch (module)
    {
    case Kick: kick.set(field, t, sampleRate); break;
    case Kick909: kick909.set(field, t, sampleRate); break;
    case Tonal1: tonal[0].set(field, t, sampleRate); break;
    case Tonal2: tonal[1].set(field, t, sampleRate); break;
    case Noise1: noise[0].set(field, t, sampleRate); break;
    case Noise2: noise[1].set(field, t, sampleRate); break;
    case Sample1: samples[0].set(field, t, sampleRate); break;
    case Sample2: samples[1].set(field, t, sampleRate); break;
    case Sample3: samples[2].set(field, t, sampleRate); break;
    default: metallic.set(field, t, sampleRate); break;
    }
    return false;
}

std::int32_t DrumSound::cost() const noexcept
{
    float sum = 0.0f;
    if (moduleOn[Kick])
        sum += 58.333332f;
    if (moduleOn[Kick909])
        sum += 58.333332f;
    for (std::int32_t m : {Noise1, Noise2, Sample1, Sample2, Sample3})
        if (moduleOn[m])
            sum += 70.833336f;
    if (moduleOn[Metallic])
        sum += 75.0f;
    if (moduleOn[Tonal1])
        sum += tonalCost(tonal[0]);
    if (moduleOn[Tonal2])
        sum += tonalCost(tonal[1]);
    // Rounds to the nearest whole: Kick with Noise1 gives 58.33 + 70.83 = 129.17, so 129. With no
    // module on the cost is still 1.
    const auto whole = static_cast<std::int32_t>(sum + 0.5f);
    return whole < 1 ? 1 : whole;
}

} // namespace Fenn::Q7M
