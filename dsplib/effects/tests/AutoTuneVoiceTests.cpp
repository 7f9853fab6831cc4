#include "dsplib/effects/pitch/AutoTuneVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dsplib/effects/pitch/AutoTuneVoiceUser.h"
#include "dsplib/effects/pitch/PitchTrackRings.h"

using Fenn::Q7M::AutoTuneTracking;
using Fenn::Q7M::AutoTuneVoice;
using Fenn::Q7M::AutoTuneVoiceUser;
using Fenn::Q7M::PitchTrackRings;

namespace {

/** Asks for a fifth up, whatever came before: both voices get the same answers. */
class FifthUp : public AutoTuneVoiceUser
{
public:
    float targetFrequency(std::int32_t, bool voiced, float frequency, float, const AutoTuneTracking&) noexcept override
    {
        return voiced ? frequency * 1.4983071f : frequency;
    }
};

} // namespace

TEST(AutoTuneVoice, RunsBetweenGrainStepsGiveTheSamplesOfOneCallPerSample)
{
    // Silence, a sung note that glides, a jump an octave down and a fade out; the voice
    // wanders in time and tuning. One voice sings sample by sample, the other sings the
    // samples before each grain step in one go and the rest at the end of each block.
    constexpr float sampleRate = 44100.0f;
    PitchTrackRings rings;
    rings.setup(sampleRate, 0.4f);
    FifthUp user;
    AutoTuneVoice sampled;
    AutoTuneVoice runs;
    for (AutoTuneVoice* voice : {&sampled, &runs})
    {
        voice->setup(true, sampleRate, 2.0f);
        voice->setRange(108.0f, 600.0f);
        voice->setFormantPreserve(true);
        voice->setFormantFactor(1.1f);
        voice->setFineSearch(false);
        voice->setDetection(0);
        voice->setDelayModulation(0.4f);
        voice->setVibratoDepth(0.2f);
        voice->attach(0, &user, &rings);
    }
    constexpr std::int32_t block = 32;
    float phase = 0.0f;
    std::int64_t n = 0;
    bool voiced = false;
    for (std::int32_t b = 0; b < 44100 / block; ++b)
    {
        float expected[block];
        float out[block];
        std::int32_t sung = 0;
        for (std::int32_t i = 0; i < block; ++i, ++n)
        {
            const float t = static_cast<float>(n) / sampleRate;
            const float hz = t < 0.6f ? 180.0f + 60.0f * t : 120.0f;
            const float level = t < 0.1f ? 0.0f : t < 0.9f ? 0.5f : 0.5f * (1.0f - (t - 0.9f) * 10.0f);
            phase += hz / sampleRate;
            phase -= std::floor(phase);
            rings.push(level * (2.0f * phase - 1.0f + 0.3f * std::sin(6.2831853f * 2.0f * phase)));
            expected[i] = sampled.process();
            if (runs.samplesBeforeStep() > i - sung)
                continue;
            runs.processRun(out + sung, i - sung);
            out[i] = runs.process();
            sung = i + 1;
        }
        runs.processRun(out + sung, block - sung);
        for (std::int32_t i = 0; i < block; ++i)
            ASSERT_EQ(out[i], expected[i]) << "block " << b << ", sample " << i;
        ASSERT_EQ(runs.targetDelay(), sampled.targetDelay()) << "block " << b;
        ASSERT_EQ(runs.readDelay(), sampled.readDelay()) << "block " << b;
        voiced = voiced || sampled.isVoiced();
    }
    EXPECT_TRUE(voiced) << "the note was heard";
}
