/*
 * Runs the three crossovers as modules in a rack and checks their layout, their parameter texts,
 * the way bands pass through the chains, and what happens on settings changes, state loads and
 * destruction. Probes placed in the band chains scale the signal and count the samples they
 * render, which shows whether a chain ran and not just what came out. Reference filters built by
 * hand give the expected band signals. Order matters for settings: a running voice keeps its
 * cutoffs until its parameter moves or is applied again, so a test either rebuilds the voices or
 * triggers one of these before it looks at the sound.
 */
#include "modules/routing/tests/RoutingTestSupport.h"

#include "modules/routing/Crossover2BandsEffect.h"
#include "modules/routing/Crossover3BandsEffect.h"
#include "modules/routing/Crossover4BandsEffect.h"
#include "tests/support/AllocationCounter.h"

#include <limits>

using namespace RoutingTests;
using Znt::BasicCrossoverStage;
using Znt::Crossover2BandsEffect;
using Znt::Crossover3BandsEffect;
using Znt::Crossover4BandsEffect;
using Znt::CrossoverEffect;
using Znt::ParallelEffectChain;

namespace {

// The rate the fixture has to run at. The layout test compares it with each crossover's own rate,
// and the reference filters are designed with it.
constexpr float rateHz = 44100.0f;

class CrossoverTest : public RoutingFixture
{
protected:
    /** A probe in every band of the crossover, named after the band. */
    std::vector<ProbeEffect*> probeEveryBand(CrossoverEffect& crossover)
    {
        // Filled in band order, so the tests can use the band number as index. The crossover's uid
        // in front keeps probes apart when several crossovers share the rack.
        std::vector<ProbeEffect*> probes;
        for (int b = 0; b < crossover.getNumBands(); ++b)
            probes.push_back(addProbe(*crossover.getBandChain(b), crossover.getUID() + "Probe" + std::to_string(b)));
        return probes;
    }

    /** Settings read as a module state would bring them, without restarting the voices. */
    static void setSettings(Znt::ZntPlugin& module, const std::string& json)
    {
        picojson::value settings;
        // A failed ASSERT leaves only this helper. The calling test goes on, with the settings as
        // they were.
        ASSERT_EQ(Tamber::parseJson(settings, json), "");
        module.getSettings()->setState(settings);
        // Sent once the new values are in place. It does not move the cutoff of a running voice by
        // itself; the tests on settings changes below depend on that.
        module.notifyVoicesSettingsChanged();
    }
};

} // namespace

TEST_F(CrossoverTest, TheCrossoversAreLaidOutAsTheirBandAndParameterTablesSay)
{
    const struct
    {
        const char* id;
        const char* name;
        std::vector<std::string> parameters; // from index 5 on
        std::vector<float> defaults;
        std::vector<std::string> chainSuffixes;
        std::vector<std::string> processors;
    } cases[] = {
        {"@Crossover2",
         "Crossover (2 bands)",
         {"Frequency", "Soloed Band"},
         {0.5f, 0.0f},
         {"_LOW", "_HI"},
         {"Low Processor", "Hi Processor"}},
        {"@Crossover",
         "Crossover (3 bands)",
         {"Low", "Hi", "Soloed Band"},
         {0.0f, 0.0f, 0.0f},
         {"_LOW", "_MID", "_HI"},
         {"Low Processor", "Mid Processor", "Hi Processor"}},
        {"@Crossover4",
         "Crossover (4 bands)",
         {"Low", "Mid", "Hi", "Soloed Band"},
         {0.5f, 0.5f, 0.5f, 0.0f},
         {"_LOW", "_MID1", "_MID2", "_HI"},
         {"Low Processor", "Mid1 Processor", "Mid2 Processor", "Hi Processor"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* crossover = add<CrossoverEffect>(c.id);
        ASSERT_NE(crossover, nullptr);
        EXPECT_EQ(crossover->getPluginName(), c.name);
        // Parameters 0 to 4 are common to the three crossovers and their own start at 5: two bands
        // have 5 + 2 = 7, four bands 5 + 4 = 9.
        EXPECT_EQ(crossover->getNumParameters(), 5 + static_cast<int>(c.parameters.size()));
        EXPECT_EQ(crossover->getParameterName(Znt::ZntEffect::DryWet), "Dry/Wet");
        EXPECT_EQ(crossover->getParameterDefaultValue(Znt::ZntEffect::DryWet), 1.0f);
        for (std::size_t i = 0; i < c.parameters.size(); ++i)
        {
            EXPECT_EQ(crossover->getParameterName(5 + static_cast<int>(i)), c.parameters[i]);
            EXPECT_EQ(crossover->getParameterDefaultValue(5 + static_cast<int>(i)), c.defaults[i]);
            EXPECT_FALSE(crossover->isParameterBipolar(5 + static_cast<int>(i)));
        }
        ASSERT_EQ(crossover->getNumBands(), static_cast<int>(c.chainSuffixes.size()));
        for (int b = 0; b < crossover->getNumBands(); ++b)
        {
            ParallelEffectChain* chain = crossover->getBandChain(b);
            ASSERT_NE(chain, nullptr);
            EXPECT_EQ(chain->getUID(), crossover->getUID() + c.chainSuffixes[static_cast<std::size_t>(b)]);
            EXPECT_EQ(chain->getInstanceName(), c.processors[static_cast<std::size_t>(b)]);
            // The chain is looked up in the rack like any module, yet it points back to its
            // crossover and runs at the same processing level.
            EXPECT_EQ(chain->getParentModule(), crossover);
            EXPECT_EQ(chain->getProcessingLevel(), crossover->getProcessingLevel());
            EXPECT_EQ(moduleNamed(chain->getUID()), chain) << "each chain is a module of its own";
        }
        // An index one past the last band gives null, so a caller can ask without knowing the
        // number of bands.
        EXPECT_EQ(crossover->getBandChain(crossover->getNumBands()), nullptr);
        EXPECT_EQ(crossover->getSampleRate(), rateHz);
    }
}

TEST_F(CrossoverTest, FrequenciesShowHertzBelowOneKilohertzAndKilohertzFromIt)
{
    auto* two = add<Crossover2BandsEffect>("@Crossover2");
    auto* three = add<Crossover3BandsEffect>("@Crossover");
    auto* four = add<Crossover4BandsEffect>("@Crossover4");
    const struct
    {
        const char* why;
        CrossoverEffect* crossover;
        int index;
        float value;
        const char* text;
    } defaults[] = {
        {"2 bands: Frequency half way, 3550 Hz", two, Crossover2BandsEffect::Frequency, 0.5f, "3.55 kHz"},
        {"3 bands: Low at its minimum", three, Crossover3BandsEffect::Low, 0.0f, "100 Hz"},
        {"3 bands: Hi at its minimum", three, Crossover3BandsEffect::Hi, 0.0f, "2.50 kHz"},
        {"4 bands: Low half way", four, Crossover4BandsEffect::Low, 0.5f, "260 Hz"},
        {"4 bands: Mid half way", four, Crossover4BandsEffect::Mid, 0.5f, "2.10 kHz"},
        {"4 bands: Hi half way", four, Crossover4BandsEffect::Hi, 0.5f, "6.00 kHz"},
    };
    for (const auto& c : defaults)
        EXPECT_EQ(c.crossover->getParameterDisplay(c.index, c.value), c.text) << c.why;

    // The test on 1 kHz comes before the rounding.
    setSettings(*two, R"({"minFreq": 999.6, "maxFreq": 1000.0})");
    // 999.6 is below 1000, so it is shown in hertz and only then rounded to 1000. Rounding first
    // would have given 1.00 kHz.
    EXPECT_EQ(two->getParameterDisplay(Crossover2BandsEffect::Frequency, 0.0f), "1000 Hz");
    EXPECT_EQ(two->getParameterDisplay(Crossover2BandsEffect::Frequency, 1.0f), "1.00 kHz");

    // A range set upside down maps the parameter downwards.
    setSettings(*two, R"({"minFreq": 5000.0, "maxFreq": 1000.0})");
    EXPECT_EQ(two->getParameterDisplay(Crossover2BandsEffect::Frequency, 0.0f), "5.00 kHz");
    // The range is followed from minFreq to maxFreq whichever is larger: 5000 + 0.75 * (1000 -
    // 5000) = 2000 Hz.
    EXPECT_EQ(two->getParameterDisplay(Crossover2BandsEffect::Frequency, 0.75f), "2.00 kHz");
    EXPECT_EQ(two->getParameterDisplay(Crossover2BandsEffect::Frequency, 1.0f), "1.00 kHz");
}

// The value times the number of bands, rounded and kept within the list, picks the name; 0 is OFF
// and the bands follow from 1. With two bands 0.24 gives 0.48 and so OFF, 0.25 gives 0.5 and so
// Low. With four bands 0.5 gives 2, which is Mid1, and 1.4 gives 5.6, which is held at the last
// band.
TEST_F(CrossoverTest, SoloedBandShowsABandNameAndNeverReadsPastTheList)
{
    auto* two = add<Crossover2BandsEffect>("@Crossover2");
    auto* four = add<Crossover4BandsEffect>("@Crossover4");
    // Not a number compares false with any limit, and converting it to an integer is undefined in
    // C++, so it needs an answer of its own: OFF.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* why;
        CrossoverEffect* crossover;
        float value;
        const char* text;
    } cases[] = {
        {"just below the first band", two, 0.24f, "OFF"},
        {"rounded up to the first band", two, 0.25f, "Low"},
        {"rounded up to the second band", two, 0.75f, "Hi"},
        {"the top", two, 1.0f, "Hi"},
        {"a script's value far below the range", two, -3.0f, "OFF"},
        {"a script's value above the range", two, 7.0f, "Hi"},
        {"not a number", two, nan, "OFF"},
        {"four bands: a quarter", four, 0.25f, "Low"},
        {"four bands: half way", four, 0.5f, "Mid1"},
        {"four bands: above the range", four, 1.4f, "Hi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.crossover->getParameterDisplay(c.crossover->getSoloedBandIndex(), c.value), c.text) << c.why;
}

TEST_F(CrossoverTest, EachBandCarriesItsOwnFilterOutputToTheMix)
{
    // Empty chains pass their band: with one band soloed the crossover's output is that
    // band of its filters, as a stage or splitter of the same settings gives it.
    const std::vector<float> left = sine(2048, 440.0, 0.4f);
    const std::vector<float> right = sine(2048, 6100.0, 0.3f, 1.0);

    using Stage = BasicCrossoverStage<float>;

    const struct
    {
        const char* id;
        int bands;
    } cases[] = {{"@Crossover2", 2}, {"@Crossover", 3}, {"@Crossover4", 4}};
    for (const auto& c : cases)
    {
        for (int soloed = 1; soloed <= c.bands; ++soloed)
        {
            SCOPED_TRACE(std::string(c.id) + " band " + std::to_string(soloed));
            // A new crossover for each band, so its filters start from rest as the reference
            // filters do.
            auto* crossover = add<CrossoverEffect>(c.id);
            // Band k of n is selected by k / n: the mid of three bands is 2 / 3, which scales back
            // to 2.
            crossover->setParameter(crossover->getSoloedBandIndex(),
                                    static_cast<float>(soloed) / static_cast<float>(c.bands));
            const Stereo out = run(*crossover, left, right);

            // The reference: the same filters, one channel at a time.
            for (int channel = 0; channel < 2; ++channel)
            {
                const std::vector<float>& in = channel == 0 ? left : right;
                std::vector<float> expected(in.size());
                if (c.bands == 3)
                {
                    Crossover3BandsEffect::Splitter splitter;
                    // With the default parameters at 0, the three-band crossover sits at the lower
                    // ends of its ranges, 100 Hz and 2500 Hz.
                    splitter.setLowCrossover(100.0f / rateHz, false);
                    splitter.setHighCrossover(2500.0f / rateHz, false);
                    for (std::size_t n = 0; n < in.size(); ++n)
                    {
                        const auto bands = splitter.process(in[n], 0);
                        expected[n] = soloed == 1 ? bands.low : soloed == 2 ? bands.mid : bands.high;
                    }
                }
                else
                {
                    // Two bands split at 3550 Hz; four split at 2100 Hz, then at 260 Hz and 6000 Hz.
                    Stage middle, lower, upper;
                    // The tangent has to be the one the modules use by default, which is why
                    // precision 0 is passed and not the exact form.
                    middle.setCutoff(c.bands == 2 ? 3550.0f : 2100.0f, rateHz, 0);
                    lower.setCutoff(260.0f, rateHz, 0);
                    upper.setCutoff(6000.0f, rateHz, 0);
                    for (std::size_t n = 0; n < in.size(); ++n)
                    {
                        float low, high, parts[4];
                        middle.process(in[n], low, high);
                        // The middle split comes first; its low half is split again at 260 Hz and
                        // its high half at 6000 Hz, so parts runs from the lowest band to the
                        // highest. With two bands these two results are computed but not used.
                        lower.process(low, parts[0], parts[1]);
                        upper.process(high, parts[2], parts[3]);
                        // soloed counts from 1, as the parameter does with 0 for OFF, while parts
                        // counts from 0.
                        expected[n] = c.bands == 2 ? (soloed == 1 ? low : high) : parts[soloed - 1];
                    }
                }
                const std::vector<float>& actual = channel == 0 ? out.left : out.right;
                // Every seventh sample is enough to follow the signal, and the filters themselves
                // still ran over all of them.
                for (std::size_t n = 0; n < in.size(); n += 7)
                    ASSERT_NEAR(actual[n], expected[n], 1e-6f) << "channel " << channel << ", sample " << n;
            }
        }
    }
}

TEST_F(CrossoverTest, ASoloedOutBandIsSilentAndItsChainDoesNotAdvance)
{
    auto* crossover = add<Crossover2BandsEffect>("@Crossover2");
    const std::vector<ProbeEffect*> probes = probeEveryBand(*crossover);
    // Only the low probe gets a gain of 2, so the doubled output below proves that the low band
    // went through its chain.
    probes[0]->setGains(2.0f, 2.0f);
    // 0.25 * 2 = 0.5 rounds up to 1, the low band; the 0.75 further down gives 1.5 and so 2, the
    // hi band.
    crossover->setParameter(Crossover2BandsEffect::SoloedBand, 0.25f);
    const std::vector<float> in = sine(88200, 200.0);
    const Stereo low = run(*crossover, in, in);
    EXPECT_EQ(probes[0]->samplesRendered, 88200);
    EXPECT_EQ(probes[1]->samplesRendered, 0) << "the hi chain's effects did not run";
    // The sine has an amplitude of 0.5, so dividing by it turns the measured amplitude into a
    // gain.
    EXPECT_NEAR(amplitude(low.left, 200.0) / 0.5, 2.0, 0.02)
        << "far below the crossover the low band is all of it, through its chain";

    crossover->setParameter(Crossover2BandsEffect::SoloedBand, 0.75f);
    const Stereo hi = run(*crossover, in, in);
    // The counters run on over both renders. The low probe stays at its 88200 samples because its
    // band is now soloed out, and the hi probe gets its first 88200.
    EXPECT_EQ(probes[0]->samplesRendered, 88200);
    EXPECT_EQ(probes[1]->samplesRendered, 88200);
    EXPECT_LT(amplitude(hi.left, 200.0) / 0.5, 0.01) << "the hi band holds almost nothing of 200 Hz";
}

TEST_F(CrossoverTest, DryWetZeroGivesTheInputSampleForSampleWhileTheChainsRun)
{
    for (const char* id : {"@Crossover2", "@Crossover", "@Crossover4"})
    {
        SCOPED_TRACE(id);
        auto* crossover = add<CrossoverEffect>(id);
        const std::vector<ProbeEffect*> probes = probeEveryBand(*crossover);
        // Gains this far from 1, one of them negative, would be plain in the output if any of the
        // wet signal got through.
        for (ProbeEffect* probe : probes)
            probe->setGains(3.0f, -2.0f);
        crossover->setParameter(Znt::ZntEffect::DryWet, 0.0f);
        const std::vector<float> left = sine(512, 700.0, 0.8f);
        const std::vector<float> right = sine(512, 5200.0, 0.6f);
        const Stereo out = run(*crossover, left, right);
        // Equality to the bit: at a Dry/Wet of 0 the output must be the input itself and not the
        // sum of the bands, which differs from it in phase.
        EXPECT_EQ(out.left, left);
        EXPECT_EQ(out.right, right);
        for (ProbeEffect* probe : probes)
            EXPECT_EQ(probe->samplesRendered, 512) << "every chain still ran";
    }
}

TEST_F(CrossoverTest, EmptyChainsGiveTheBandSumTheFiltersPromise)
{
    const struct
    {
        const char* why;
        const char* id;
        const char* settings;
        double hz;
        double gain;
        double tolerance;
    } cases[] = {
        {"3 bands sum flat: low band", "@Crossover", "{}", 60.0, 1.0, 1e-3},
        {"3 bands sum flat: at the low point", "@Crossover", "{}", 100.0, 1.0, 1e-3},
        {"3 bands sum flat: mid band", "@Crossover", "{}", 1000.0, 1.0, 1e-3},
        {"3 bands sum flat: at the high point", "@Crossover", "{}", 2500.0, 1.0, 1e-3},
        {"3 bands sum flat: hi band", "@Crossover", "{}", 12000.0, 1.0, 1e-3},
        {"3 bands sum flat with Low above Hi", "@Crossover",
         R"({"minLow": 4000.0, "maxLow": 4000.0, "minHigh": 700.0})", 3000.0, 1.0, 1e-3},
        {"2 bands, exact tangent: half at the crossover", "@Crossover2", R"({"precision": 2})", 3550.0, 0.5, 1e-3},
        {"2 bands, exact tangent: nearly unity far below", "@Crossover2", R"({"precision": 2})", 100.0, 1.0, 0.01},
        {"2 bands, exact tangent: nearly unity far above", "@Crossover2", R"({"precision": 2})", 20000.0, 1.0, 0.01},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto* crossover = add<CrossoverEffect>(c.id);
        // The row with Low above Hi pins Low to 4000 Hz by equal limits, while Hi, at its default
        // of 0, sits at minHigh, 700 Hz. Its test tone of 3000 Hz lies between the crossed points.
        // The two-band rows ask for precision 2 because a polynomial tangent would shift the
        // crossover slightly.
        setSettings(*crossover, c.settings);
        crossover->rebuildVoices(false, true); // the new ranges reach a starting voice
        const std::vector<float> in = sine(88200, c.hz);
        const Stereo out = run(*crossover, in, in);
        // Half at the two-band crossover is what a single stage gives: two bands at a quarter
        // each, in phase.
        EXPECT_NEAR(amplitude(out.left, c.hz) / 0.5, c.gain, c.tolerance);
    }
}

TEST_F(CrossoverTest, ASettingsChangeReachesARunningVoiceWhenItsFrequencyMovesButTheDisplayAtOnce)
{
    auto* crossover = add<Crossover2BandsEffect>("@Crossover2");
    // Rendered once first, so that the voice looked up next is running and has computed its
    // cutoff.
    run(*crossover, sine(64, 100.0), sine(64, 100.0));
    auto* voice = activeVoice<Crossover2BandsEffect::Voice>(*crossover);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getStage().getCutoff(), 3550.0f);

    setSettings(*crossover, R"({"minFreq": 1000.0, "maxFreq": 2000.0})");
    // The display works from the settings and needs no voice: 1000 + 0.5 * (2000 - 1000) = 1500
    // Hz. Until the parameter moves, it therefore differs from the 3550 Hz the voice still uses.
    EXPECT_EQ(crossover->getParameterDisplay(Crossover2BandsEffect::Frequency, 0.5f), "1.50 kHz");
    run(*crossover, sine(64, 100.0), sine(64, 100.0));
    EXPECT_EQ(voice->getStage().getCutoff(), 3550.0f) << "no recomputation without a move";

    // The move makes the voice compute its cutoff again, now from the new range: 1000 + 0.25 *
    // 1000 = 1250 Hz.
    crossover->setParameter(Crossover2BandsEffect::Frequency, 0.25f);
    run(*crossover, sine(64, 100.0), sine(64, 100.0));
    EXPECT_EQ(voice->getStage().getCutoff(), 1250.0f);
}

TEST_F(CrossoverTest, ReapplyingEveryParameterRecomputesEveryCrossoverAtTheNextRender)
{
    // What a new sample rate makes every voice do.
    auto* crossover = add<Crossover4BandsEffect>("@Crossover4");
    run(*crossover, sine(64, 100.0), sine(64, 100.0));
    auto* voice = activeVoice<Crossover4BandsEffect::Voice>(*crossover);
    ASSERT_NE(voice, nullptr);
    // Equal lower and upper limits fix the three frequencies whatever the parameters hold, so the
    // values expected below need no mapping.
    setSettings(*crossover, R"({"minLowFreq": 100.0, "maxLowFreq": 100.0, "minMidFreq": 1000.0, "maxMidFreq": 1000.0,
                                "minHiFreq": 9000.0, "maxHiFreq": 9000.0})");
    run(*crossover, sine(64, 100.0), sine(64, 100.0));
    EXPECT_EQ(voice->getStage(0).getCutoff(), 260.0f) << "settings alone recompute nothing";
    voice->applyAllParameters();
    // The cutoffs are recomputed during a render, so one has to run before they are read.
    run(*crossover, sine(64, 100.0), sine(64, 100.0));
    // Stages are numbered in the order of the parameters, Low, Mid and Hi, not in the order the
    // signal meets them, where the middle split comes first.
    EXPECT_EQ(voice->getStage(0).getCutoff(), 100.0f);
    EXPECT_EQ(voice->getStage(1).getCutoff(), 1000.0f);
    EXPECT_EQ(voice->getStage(2).getCutoff(), 9000.0f);
}

TEST_F(CrossoverTest, AStateWithoutHiLoadsLowLeavesHiEmptyAndReportsFailure)
{
    auto* source = add<Crossover2BandsEffect>("@Crossover2");
    probeEveryBand(*source);
    source->setParameter(Crossover2BandsEffect::Frequency, 0.3f);
    picojson::value state{picojson::object{}};
    source->getState(state);
    // The hi chain's state is stored under this key; without it the load has nothing to give that
    // chain.
    state.get<picojson::object>().erase("hi");

    auto* target = add<Crossover2BandsEffect>("@Crossover2");
    // Placed in the hi chain before the load, to tell a chain that was emptied from one that was
    // left as it was.
    ProbeEffect* stale = addProbe(*target->getBandChain(1), "Stale");
    ASSERT_NE(stale, nullptr);
    state.get<picojson::object>()["uid"] = picojson::value(target->getUID());
    // False reports the missing part but undoes nothing: the low chain and the crossover's own
    // parameters are loaded all the same.
    EXPECT_FALSE(target->setState(state));
    EXPECT_EQ(target->getBandChain(0)->getEffects().size(), 1u);
    EXPECT_EQ(target->getBandChain(1)->getEffects().size(), 0u) << "the hi chain was emptied and got no state";
    // The probe is not just taken out of the chain; its name no longer leads to a module at all.
    EXPECT_EQ(moduleNamed("Stale"), nullptr);
    EXPECT_FLOAT_EQ(target->getParameter(Crossover2BandsEffect::Frequency), 0.3f)
        << "the crossover's own state still loads";
}

TEST_F(CrossoverTest, AProgramStateRenamesTheChainsAndTheirChildrenAndAModuleStateKeepsTheirUids)
{
    auto* source = add<Crossover3BandsEffect>("@Crossover");
    probeEveryBand(*source);
    picojson::value state{picojson::object{}};
    source->getState(state);
    // Kept as strings, because source is destroyed before they are compared with the restored
    // copy.
    const std::string lowChain = source->getBandChain(0)->getUID();
    const std::string lowProbe = source->getUID() + "Probe0";

    // A copy: the original still exists, the copy's modules must not take its uids.
    auto* copy = add<Crossover3BandsEffect>("@Crossover");
    // A separate copy, so that the state used for the restore further down stays as it was saved,
    // whatever this read does to its argument.
    picojson::value program = state;
    // Passing false makes this a program load, which gives the chains and their children new uids.
    // setState further down is the module load, which keeps the stored ones.
    ASSERT_TRUE(copy->readState(program, false));
    for (int b = 0; b < 3; ++b)
    {
        ParallelEffectChain* chain = copy->getBandChain(b);
        EXPECT_NE(chain->getUID(), source->getBandChain(b)->getUID());
        // rfind with position 0 can match only at the very start, so this asks whether the uid
        // begins with an underscore.
        EXPECT_EQ(chain->getUID().rfind('_', 0), 0u) << chain->getUID() << " carries a copy prefix";
        EXPECT_EQ(chain->getParentModule(), copy);
        ASSERT_EQ(chain->getEffects().size(), 1u);
        chain->getEffects().forEach([&](Znt::ZntEffect* child) {
            EXPECT_NE(child->getUID(), source->getUID() + "Probe" + std::to_string(b));
            EXPECT_EQ(child->getParentModule(), chain);
        });
    }
    // The old names must still lead to the original modules, not to the copy's.
    EXPECT_EQ(moduleNamed(lowChain), source->getBandChain(0));
    EXPECT_NE(moduleNamed(lowProbe), nullptr);

    // Restoring: the stored uids come back (the original went first).
    const std::string copyUid = copy->getUID();
    // Frees the uids held by the original and its modules, so the restore can take them without a
    // clash.
    rack->detachPlugin(source->getUID())->destroy();
    picojson::value stored = state;
    // The crossover's own uid is replaced by the copy's, so only its chains and their children
    // take their names from the state.
    stored.get<picojson::object>()["uid"] = picojson::value(copyUid);
    ASSERT_TRUE(copy->setState(stored));
    EXPECT_EQ(copy->getBandChain(0)->getUID(), lowChain);
    EXPECT_NE(moduleNamed(lowProbe), nullptr);
    EXPECT_EQ(copy->getBandChain(0)->getParentModule(), copy);
}

TEST_F(CrossoverTest, DestroyingACrossoverTakesItsChainsAndTheirChildren)
{
    auto* crossover = add<Crossover4BandsEffect>("@Crossover4");
    probeEveryBand(*crossover);
    // Copied before the crossover is destroyed, since the names looked up afterwards are built
    // from it.
    const std::string uid = crossover->getUID();
    rack->detachPlugin(uid)->destroy();
    // The chains and probes are modules with names of their own, so one that outlived its
    // crossover would still be found here.
    for (const char* suffix : {"_LOW", "_MID1", "_MID2", "_HI"})
        EXPECT_EQ(moduleNamed(uid + suffix), nullptr) << suffix;
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(moduleNamed(uid + "Probe" + std::to_string(b)), nullptr);
}

TEST_F(CrossoverTest, RenderingWithAChainInEveryBandAllocatesNothingAtEitherLevel)
{
    for (const char* id : {"@Crossover2", "@Crossover", "@Crossover4"})
        for (const int level : {0, 1})
        {
            SCOPED_TRACE(std::string(id) + " at level " + std::to_string(level));
            auto* crossover = add<CrossoverEffect>(id, level);
            probeEveryBand(*crossover);
            // The note is started before the counter exists, so what noteOn allocates is not
            // counted. At level 1 the crossover is rendered without a note.
            if (level == 0)
                crossover->noteOn(0, 60, 100);
            Stereo io(32, 0.25f);
            // Created after the modules, the probes and the buffer, so that it sees only the
            // ticks, the renders and the parameter changes of the loop.
            TestSupport::AllocationCounter counter;
            for (int block = 0; block < 16; ++block)
            {
                // Both changes fall inside the counted stretch: computing a new cutoff and
                // switching the solo must not allocate either. The first blocks cover the steady
                // state.
                if (block == 8)
                    crossover->setParameter(5, 0.9f); // a crossover moves
                // Half way selects a different band in each crossover: Low of two (1), Mid of
                // three (1.5 rounds to 2) and Mid1 of four (2).
                if (block == 12)
                    crossover->setParameter(crossover->getSoloedBandIndex(), 0.5f);
                tickAndRender(*crossover, io);
            }
            EXPECT_EQ(counter.allocations(), 0u);
        }
}
