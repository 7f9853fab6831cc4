// The polysynth oscillator's eleven models, each clocked on its own at an oscillator rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/Q7InstrumentBench.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/AdditiveModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ElectricModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/FeedbackModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/FormantModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OrganModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/PhysicalStringModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/PolyWaveModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ThreeOpFmModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/TunedNoiseModel.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/WaveshaperModel.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

using TestSupport::rate;

/** Six shape parameters. */
struct Params
{
    // Tests fill these by position, P1 to P6. Each member needs its default value: the last test
    // declares a const Params without an initialiser, which does not compile if one is missing.
    float p1 = 0.5f, p2 = 0.5f, p3 = 0.5f, p4 = 0.5f, p5 = 0.5f, p6 = 0.5f;
};

// Works for each model here because they share one setParameters() signature. The leading true
// marks the first call of a note; the waveshaper's values can then be read at their targets
// without a render in between.
template <class Model>
void start(Model& model, const Params& p, float pitch)
{
    model.setParameters(true, p.p1, p.p2, p.p3, p.p4, p.p5, p.p6, pitch);
}

// For the models whose render() takes only the frequency; those with left and right outputs need
// their own loop.
template <class Model>
std::vector<float> renderMono(Model& model, float frequency, std::int32_t samples)
{
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(samples));
    for (std::int32_t i = 0; i < samples; ++i)
        out.push_back(model.render(frequency));
    return out;
}

// Largest absolute value from index from on, or 0 if nothing lies there.
float modelPeak(const std::vector<float>& v, std::size_t from = 0)
{
    float m = 0.0f;
    for (std::size_t i = from; i < v.size(); ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

// The strongest tone, searched with 440 Hz as the note, so it suits only signals rendered at that
// pitch.
double tone(const std::vector<float>& v)
{
    return TestSupport::Q7InstrumentBench::strongestTone(v, 440.0, rate);
}

} // namespace

TEST(WaveshaperModel, WithNoMixItGivesAPureSineAtSevenTenthsWhateverElseIsSet)
{
    // P6 = 0 is the mix in both sets, while P1 to P5 differ widely; any shaped signal leaking
    // through would set the two apart.
    for (const Params p : {Params{0.0f, 0.1f, 1.0f, 0.0f, 1.0f, 0.0f}, Params{1.0f, 0.9f, 0.3f, 1.0f, 0.0f, 0.0f}})
    {
        WaveshaperModel shaper;
        shaper.init(rate, 0.0f);
        start(shaper, p, 440.0f);
        BlampTriangle reference;
        reference.reset(0.0f);
        for (int i = 0; i < 2000; ++i)
        {
            // The reference triangle starts at the same phase and takes the same increment, so it
            // stays in step with the one inside the model.
            const float b = reference.step(440.0f / rate);
            // A triangle b in -1..1 becomes a quarter turn to either side: b = 1 gives -0.7 and b
            // = 0.5 gives about -0.495.
            const float expected = -0.7f * std::sin(1.5707964f * b);
            ASSERT_NEAR(shaper.render(440.0f), expected, 2e-4f) << i;
        }
    }
}

TEST(WaveshaperModel, AtHighPitchTheMorphSettlesOnIdentityAndTheDrivesOnTheirFloor)
{
    WaveshaperModel shaper;
    shaper.init(rate, 0.0f);
    // 15 kHz is about 0.34 of the rate, high enough for the shaping to have faded out, although
    // P1, P3, P5 and P6 sit at their extremes.
    start(shaper, Params{0.0f, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f}, 15000.0f);
    // 1.99995, almost exactly curve 2, which is the identity. The values are read before any
    // render, so they must not have to glide there first.
    EXPECT_NEAR(shaper.morph(), 0.5f * 3.9999f, 1e-5f);
    EXPECT_NEAR(shaper.driveA(), 0.03f, 1e-6f);
    EXPECT_NEAR(shaper.driveB(), 0.03f, 1e-6f);
    // Entry 200 stands for x = 0.5625, and the identity curve returns x itself.
    EXPECT_NEAR(WaveshaperModel::curve(2, 200), -1.0f + 200.0f / 128.0f, 1e-4f);
    // Entry 64 stands for x = -0.5, and the sine of -0.75 pi is about -0.707.
    EXPECT_NEAR(WaveshaperModel::curve(4, 64), std::sin(1.5f * 3.14159265f * -0.5f), 1e-4f);
    EXPECT_NEAR(WaveshaperModel::fold(1, 255 + 16), 0.779f, 1e-4f);
    // Entry 210 lies 45 below the centre. With an odd curve its mirror, entry 300, holds -0.665.
    EXPECT_NEAR(WaveshaperModel::fold(2, 255 - 45), 0.665f, 1e-4f) << "odd about the centre";
}

TEST(ThreeOpFmModel, ModulatorsNeverPassHalfTheRateAndFollowTheNoteByTheirRatiosWithFullKeyTracking)
{
    ThreeOpFmModel fm;
    fm.init(rate, 0.0f);
    start(fm, Params{1.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f}, 440.0f);
    // Rendered far above the start pitch of 440 Hz: the increments follow the frequency given to
    // render(), and with full key tracking they would pass 0.5 if they were not held there.
    fm.render(15000.0f);
    EXPECT_LE(fm.incrementA(), 0.5f);
    EXPECT_LE(fm.incrementB(), 0.5f);

    ThreeOpFmModel tracked;
    tracked.init(rate, 0.0f);
    const float p1 = 60.0f / 128.0f; // the plateau at 12 semitones: ratio 2
    start(tracked, Params{p1, 0.5f, 0.25f, 0.5f, 0.0f, 1.0f}, 220.0f);
    tracked.render(220.0f);
    // 2 * 220 / 44100, about 0.00998 cycles a sample.
    EXPECT_NEAR(tracked.incrementA(), 2.0f * 220.0f / rate, 1e-6f);
    // Modulator B's ratio starts from 4 and is moved by semitones: 0 semitones would leave 4, and
    // 12 would give 8.
    const float ratioB = 4.0f * std::exp2(ThreeOpFmModel::ratioSemitones(0.25f) / 12.0f);
    EXPECT_NEAR(tracked.incrementB(), ratioB * 220.0f / rate, 1e-6f);
}

TEST(WaveshaperModel, ACornerNearTheEndIsPulledBackToTwoIncrementsFromIt)
{
    WaveshaperModel shaper;
    shaper.init(rate, 0.0f);
    start(shaper, Params{0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f}, 4410.0f);
    shaper.render(4410.0f);
    // 4410 Hz is an increment of 0.1, so the corner ends at 0.8. That leaves two samples for the
    // last stretch of the triangle however high the note.
    EXPECT_FLOAT_EQ(shaper.corner(), 1.0f - 2.0f * 0.1f);
}

TEST(ThreeOpFmModel, WithoutKeyTrackingTheModulatorsStayOnTheirFixedFrequencies)
{
    ThreeOpFmModel fm;
    fm.init(rate, 0.0f);
    // P6 = 0 switches key tracking off; it was 1 in the test above.
    start(fm, Params{0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f}, 440.0f);
    for (float note : {110.0f, 880.0f})
    {
        fm.render(note);
        // 20 * sqrt(800) is about 566 Hz for A, and 80 * sqrt(800) about 2263 Hz for B. Both notes
        // must give the same result, although they lie three octaves apart.
        EXPECT_NEAR(fm.incrementA(), 20.0f * std::pow(800.0f, 0.5f) / rate, 1e-6f) << note;
        EXPECT_NEAR(fm.incrementB(), 80.0f * std::pow(800.0f, 0.5f) / rate, 1e-6f) << note;
    }
}

TEST(FormantModel, NoteAndFormantIncrementsStayWithinAnEighthAndAQuarterOfTheRate)
{
    FormantModel formant;
    formant.init(rate, 0.0f);
    start(formant, Params{1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f}, 440.0f);
    // At 440 Hz the note increment is about 0.01 and free of the limit. 8 kHz would be 0.18 and 20
    // kHz 0.45, so there the limit of 0.125 takes hold.
    for (float f : {440.0f, 8000.0f, 20000.0f})
        for (int i = 0; i < 200; ++i)
        {
            // One model runs through all three frequencies, so the jumps between them must not
            // upset its state either.
            const float y = formant.render(f);
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_LE(formant.noteIncrement(), 0.125f);
            ASSERT_LE(formant.formantIncrement(), 0.25f);
        }
}

TEST(PolyWaveModel, TheFirstParameterSetsTheVoiceCountPannedLeftAndRight)
{
    struct Case
    {
        bool square;
        float p1;
        std::int32_t voices;
    };
    // Without square the count runs from 2 to 6, with square only from 2 to 4.
    for (const Case c : {Case{false, 0.0f, 2}, Case{false, 1.0f, 6}, Case{true, 0.0f, 2}, Case{true, 1.0f, 4}})
    {
        PolyWaveModel poly;
        poly.init(rate, c.square);
        start(poly, Params{c.p1, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f}, 440.0f);
        // Read before the first render: setParameters() alone settles the count.
        EXPECT_EQ(poly.voiceCount(), c.voices) << c.square << " " << c.p1;
        float left = 0.0f, right = 0.0f, peakLeft = 0.0f, peakRight = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            poly.render(440.0f, left, right);
            peakLeft = std::max(peakLeft, std::fabs(left));
            peakRight = std::max(peakRight, std::fabs(right));
            // Holds for each sounding voice, detuned ones included, and is checked on every
            // sample.
            for (std::int32_t v = 0; v < poly.voiceCount(); ++v)
                ASSERT_LE(poly.voiceIncrement(v), 0.25f);
        }
        EXPECT_GT(peakLeft, 0.05f);
        EXPECT_GT(peakRight, 0.05f);
    }
    // Voice 0 sounds only on the left and voice 1 only on the right. With the smallest count of 2,
    // each side therefore depends on a single voice.
    EXPECT_GT(PolyWaveModel::leftGain(0), 0.0f);
    EXPECT_EQ(PolyWaveModel::rightGain(0), 0.0f);
    EXPECT_EQ(PolyWaveModel::leftGain(1), 0.0f);
    EXPECT_GT(PolyWaveModel::rightGain(1), 0.0f);
}

TEST(PhysicalStringModel, TheBurstRunsAtFullGainForOneNotePeriodThenFallsByTwoPercentASample)
{
    PhysicalStringModel string;
    string.init(rate);
    start(string, Params{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, 441.0f);
    // 44100 / 441 is exactly 100 samples, so the cast to an integer drops nothing.
    const auto period = static_cast<std::int32_t>(rate / 441.0f);
    for (std::int32_t i = 0; i < period; ++i)
    {
        string.render(441.0f);
        // The gain is read after each render: calls 1 to 100 leave it at exactly 1, and call 101
        // is the first to lower it.
        ASSERT_EQ(string.burstGain(), 1.0f) << i;
    }
    float expected = 1.0f;
    for (int i = 0; i < 10; ++i)
    {
        string.render(441.0f);
        // The fall is a factor, not a fixed amount: after ten samples the gain is 0.98 to the
        // tenth power, about 0.82.
        expected *= 0.98f;
        EXPECT_FLOAT_EQ(string.burstGain(), expected) << i;
    }
}

TEST(ElectricModel, WithoutTheSixthParameterThereIsNoModulator)
{
    ElectricModel electric;
    electric.init(rate);
    start(electric, Params{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, 440.0f);
    // Exactly 0, so that the model can be taken as having no modulator at all.
    EXPECT_EQ(electric.modulatorDepth(), 0.0f);
    // Likewise a modulator at 20 kHz or more above the start pitch.
    start(electric, Params{0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f}, 1300.0f);
    EXPECT_EQ(electric.modulatorDepth(), 0.0f);
    // The same object is started again with P5 at 0, which must bring the depth back: a zero from
    // an earlier start may not stick.
    start(electric, Params{0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f}, 440.0f);
    EXPECT_GT(electric.modulatorDepth(), 0.0f);
}

TEST(FeedbackModel, TheFirstParameterMorphsTheExciterFromTriangleToSawToPulse)
{
    struct Case
    {
        float p1, triangle, saw, pulse;
    };
    // At these three settings one weight is exactly 1 and the other two exactly 0.
    for (const Case c : {Case{0.0f, 1.0f, 0.0f, 0.0f}, Case{0.5f, 0.0f, 1.0f, 0.0f}, Case{1.0f, 0.0f, 0.0f, 1.0f}})
    {
        FeedbackModel feedback;
        feedback.init(rate, 0.0f);
        start(feedback, Params{c.p1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 440.0f);
        EXPECT_EQ(feedback.triangleWeight(), c.triangle) << c.p1;
        EXPECT_EQ(feedback.sawWeight(), c.saw) << c.p1;
        EXPECT_EQ(feedback.pulseWeight(), c.pulse) << c.p1;
        const auto out = renderMono(feedback, 440.0f, 4000);
        // Each exciter must also make the loop sound once the first 1000 samples have passed.
        EXPECT_GT(modelPeak(out, 1000), 0.01f) << c.p1;
    }
    FeedbackModel tuned;
    tuned.init(rate, 0.0f);
    // One period at 441 Hz is 100 samples. The lengths are read after a render because that is
    // where the note's frequency comes in.
    start(tuned, Params{0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f}, 441.0f);
    tuned.render(441.0f);
    EXPECT_NEAR(tuned.lengthA(), 100.0f, 0.01f) << "full key tracking and P3 = 1: both lines one period";
    EXPECT_NEAR(tuned.lengthB(), 100.0f, 0.01f);
}

TEST(AdditiveModel, WithNoStretchEveryPartialSitsOnTheFundamental)
{
    AdditiveModel additive;
    additive.init(rate);
    // P2 = 0 takes out the stretch, so partial k gets the fundamental's increment instead of k + 1
    // times it.
    start(additive, Params{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 440.0f);
    float left = 0.0f, right = 0.0f;
    additive.render(440.0f, left, right);
    for (std::int32_t k = 0; k < AdditiveModel::partials; ++k)
        EXPECT_FLOAT_EQ(additive.increment(k), 440.0f / rate) << k;
}

TEST(AdditiveModel, RollOffWeightsThePartialsAndPartialsNearNyquistAreMuted)
{
    AdditiveModel flat;
    flat.init(rate);
    // P2 = 0.5 is the setting that spreads the partials into whole multiples of the note.
    start(flat, Params{0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}, 440.0f);
    float left = 0.0f, right = 0.0f;
    flat.render(440.0f, left, right);
    for (std::int32_t k = 0; k < AdditiveModel::partials; ++k)
    {
        EXPECT_FLOAT_EQ(flat.amplitude(k), 1.0f) << "P4 = 0: equal partials, " << k;
        EXPECT_FLOAT_EQ(flat.increment(k), static_cast<float>(k + 1) * 440.0f / rate) << "the harmonic series";
    }
    AdditiveModel high;
    high.init(rate);
    start(high, Params{0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}, 4000.0f);
    high.render(4000.0f, left, right);
    // Comparing the two conditions checks both directions: a partial above 0.49 must be exactly 0,
    // and one below must sound. At 4 kHz the fifth partial lies at 0.454 and sounds, the sixth at
    // 0.544 and is muted.
    for (std::int32_t k = 0; k < AdditiveModel::partials; ++k)
        EXPECT_EQ(high.amplitude(k) == 0.0f, high.increment(k) > 0.49f) << k;
    EXPECT_EQ(high.amplitude(7), 0.0f) << "8 x 4000 Hz is past 0.49 of the rate";
}

TEST(OrganModel, PercussionStartsAtOneAndAHalfAndFadesAway)
{
    OrganModel organ;
    organ.init(rate);
    // P6 = 0: full percussion on the second harmonic (upper partial ratio 2).
    start(organ, Params{1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f}, 440.0f);
    organ.render(440.0f);
    // P3 and the other drawbars are down, so the 1.5 comes from the percussion alone, and it is
    // there after the very first sample.
    EXPECT_NEAR(organ.level(2), 1.5f, 1e-5f);
    EXPECT_EQ(OrganModel::ratio(2), 2.0f);
    // The level glides after the envelope, so at 50 ms it is on its way down from 1.5
    // but not yet at 1.5 / e; half a second later the percussion has gone.
    for (int i = 0; i < static_cast<int>(0.05f * rate); ++i)
        organ.render(440.0f);
    // About 2205 samples on, the level must lie between 0.55, which is 1.5 / e, and 1.
    EXPECT_LT(organ.level(2), 1.0f);
    EXPECT_GT(organ.level(2), 1.5f / 2.7182817f);
    for (int i = 0; i < static_cast<int>(0.5f * rate); ++i)
        organ.render(440.0f);
    EXPECT_LT(organ.level(2), 0.01f);
}

TEST(OrganModel, TheSweepGivesTheFundamentalAloneThenAllThenTheFundamentalAndTheEighth)
{
    struct Case
    {
        float p5;
        // One flag for each partial, indexed by k below, so the array needs at least
        // OrganModel::partials entries.
        std::array<bool, 8> sounding;
    };
    const Case cases[] = {
        {0.0f, {true, false, false, false, false, false, false, false}},
        {0.5f, {true, true, true, true, true, true, true, true}},
        {1.0f, {true, false, false, false, false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        OrganModel organ;
        organ.init(rate);
        // P6 = 0.5: no percussion.
        start(organ, Params{1.0f, 1.0f, 1.0f, 1.0f, c.p5, 0.5f}, 440.0f);
        organ.render(440.0f);
        for (std::int32_t k = 0; k < OrganModel::partials; ++k)
            EXPECT_EQ(organ.level(k) > 0.0f, c.sounding[static_cast<std::size_t>(k)]) << c.p5 << " partial " << k;
    }
}

TEST(TunedNoiseModel, WithoutNoiseCracklesOrBurstsItIsSilent)
{
    TunedNoiseModel noise;
    noise.init(rate);
    // P2, P3 and P4 at 0 take away every source; P1 at 0.5 keeps both the resonator and the
    // low-passed path in the mix.
    start(noise, Params{0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f}, 440.0f);
    // Preset to 1, so the zeros below show that render() really writes both outputs.
    float left = 1.0f, right = 1.0f;
    for (int i = 0; i < 5000; ++i)
    {
        ASSERT_EQ(noise.render(440.0f, left, right), 0.0f) << i;
        ASSERT_EQ(left, 0.0f);
        ASSERT_EQ(right, 0.0f);
    }
    start(noise, Params{0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f}, 440.0f);
    EXPECT_EQ(noise.resonatorWeight(), 0.0f) << "P1 = 0: low-passed noise only";
    // The opposite end of the morph: P1 = 1 leaves the resonator alone.
    start(noise, Params{1.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f}, 440.0f);
    EXPECT_EQ(noise.noiseWeight(), 0.0f);
    noise.render(rate * 0.5f, left, right);
    EXPECT_FLOAT_EQ(noise.resonatorCoefficient(), 1.0f) << "the resonator saturates at half the rate";
}

TEST(OscillatorModels, TheTonalModelsSoundAtTheNoteAndAllocateNothing)
{
    const std::int32_t samples = 8820;
    std::vector<float> waveshaper, string, additive, organ;
    // The room is reserved before the counter starts; otherwise the push_back() calls would
    // allocate and be counted against the models.
    waveshaper.reserve(samples);
    string.reserve(samples);
    additive.reserve(samples);
    organ.reserve(samples);

    WaveshaperModel shaper;
    PhysicalStringModel physical;
    AdditiveModel partials;
    OrganModel drawbars;
    shaper.init(rate, 0.0f);
    physical.init(rate);
    partials.init(rate);
    drawbars.init(rate);
    start(shaper, Params{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 440.0f);
    start(physical, Params{0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, 440.0f);
    // P2 = 0 puts all partials on the fundamental, and the organ's P5 = 0 below leaves only its
    // first partial, so 440 Hz has to win in both.
    start(partials, Params{0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f}, 440.0f);
    start(drawbars, Params{1.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f}, 440.0f);

    std::size_t allocations = 0;
    {
        TestSupport::AllocationCounter counter;
        float left = 0.0f, right = 0.0f;
        for (std::int32_t i = 0; i < samples; ++i)
        {
            waveshaper.push_back(shaper.render(440.0f));
            string.push_back(physical.render(440.0f));
            additive.push_back(partials.render(440.0f, left, right));
            organ.push_back(drawbars.render(440.0f));
        }
        // Copied out while the counter lives. The block then ends the counting before the checks
        // and the tone search, which may allocate themselves.
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    for (const auto* out : {&waveshaper, &string, &additive, &organ})
    {
        // Rules out silence before the tone is compared.
        EXPECT_GT(modelPeak(*out, 100), 0.01f);
        EXPECT_EQ(tone(*out), 440.0);
    }

    // The other models render without allocating either.
    ThreeOpFmModel fm;
    FormantModel formant;
    PolyWaveModel poly;
    ElectricModel electric;
    FeedbackModel feedback;
    TunedNoiseModel noise;
    fm.init(rate, 0.0f);
    formant.init(rate, 0.0f);
    poly.init(rate, false);
    electric.init(rate);
    feedback.init(rate, 0.0f);
    noise.init(rate);
    const Params p;
    start(fm, p, 440.0f);
    start(formant, p, 440.0f);
    start(poly, p, 440.0f);
    start(electric, p, 440.0f);
    start(feedback, p, 440.0f);
    start(noise, p, 440.0f);
    // Starts after all init() and start() calls, so only render() is counted here.
    TestSupport::AllocationCounter counter;
    float left = 0.0f, right = 0.0f, sum = 0.0f;
    for (int i = 0; i < 2000; ++i)
        sum += fm.render(440.0f) + formant.render(440.0f) + poly.render(440.0f, left, right) + electric.render(440.0f) +
               feedback.render(440.0f) + noise.render(440.0f, left, right);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
