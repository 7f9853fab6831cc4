// The synth multi-effect chain: its controls, its delay taps, its mix and its silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "DescriptorEventRecorder.h"
#include "EventLog.h"
#include "ParameterTexts.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/effects/multi/SynthMulti.h"
#include "dsplib/effects/multi/SynthMultiV2.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dspblocks/random/RandomSources.h"

namespace {

using Fenn::Q7M::SynthMulti;
using Chain = Fenn::Q7M::SynthMultiChain;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

using TestSupport::rate;

/** The normalised value of menu item index among count items. */
float item(int index, int count)
{
    // The first item sits at 0 and the last at 1, so item 2 of 4 is 2/3. A count of 1 would divide
    // by zero, so a menu needs at least two items here.
    return static_cast<float>(index) / static_cast<float>(count - 1);
}

/** The chain with the given parameters set, after a second of silence has settled its
    ramps and the delay's fade-in. */
SynthMulti& settled(Q7EffectBench& bench, std::initializer_list<std::pair<SynthMulti::Parameter, float>> settings)
{
    // The bench keeps running the chain it created, so callers may drop the returned reference and
    // go on using the bench alone.
    auto& chain = bench.create<SynthMulti>();
    // Settings are applied in list order and before any audio, so the silence that follows runs
    // with the final values.
    for (const auto& [index, value] : settings)
        chain.setParameter(index, value);
    bench.run(silence(44100));
    return chain;
}

// Asks for the text of x without setting it. Taking the base class lets the chains of both
// versions use it.
std::string display(Fenn::Q7M::kxDSP& dsp, std::int64_t index, float x)
{
    return TestSupport::shownText(dsp, index, x);
}

// The last two fields are raw parameter values expected inside the tremolo and the vibrato, while
// the two flags are the targets of their slots.
struct FirstModulationCase
{
    const char* mode;
    int item;
    bool vibratoOn;
    bool tremoloOn;
    float tremoloMode;
    float wowBalance;
};

TEST(SynthMulti, FirstModulationModeSwitchesEachSlotWithItsOwnCrossfade)
{
    const FirstModulationCase cases[] = {
        {"Flutter: the fast vibrato", 0, true, false, 0.0f, 0.0f},
        {"Wow: the slow vibrato", 1, true, false, 0.0f, 1.0f},
        {"Tremolo: the tremolo in its tremolo mode", 2, false, true, 0.0f, 0.0f},
        {"Auto-Pan: the tremolo panning", 3, false, true, 1.0f, 0.0f},
    };
    for (const FirstModulationCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Q7EffectBench bench;
        // Settling first matters: the slot has to have finished fading in, or the switching flags
        // checked below would still show the start-up fade.
        auto& chain = settled(bench, {{SynthMulti::Mod1On, 1.0f}});
        ASSERT_TRUE(chain.slot(Chain::VibratoSlot).current) << "Flutter is the default";

        // In the Flutter case this sets the mode already in force, so neither slot may start a
        // fade. In the tremolo cases both slots fade at once.
        chain.setParameter(SynthMulti::Mod1Mode, item(c.item, 4));
        EXPECT_EQ(chain.slot(Chain::VibratoSlot).on, c.vibratoOn);
        // The on flag is the requested state and changes inside setParameter, while current
        // follows only once audio has run. That is why on is checked here and current after the
        // run below.
        EXPECT_EQ(chain.slot(Chain::TremoloSlot).on, c.tremoloOn);
        EXPECT_EQ(chain.tremoloPart().getParameter(Fenn::Q7M::VintageTremolo::Mode), c.tremoloMode);
        EXPECT_EQ(chain.vibratoPart().getParameter(Fenn::Q7M::DoubleVibrato::VibWowFluttBal), c.wowBalance);
        // Each slot fades on its own: the vibrato out while the tremolo comes in.
        EXPECT_EQ(chain.slot(Chain::VibratoSlot).isSwitching(), !c.vibratoOn);
        EXPECT_EQ(chain.slot(Chain::TremoloSlot).isSwitching(), c.tremoloOn);

        // 2048 samples are about 46 ms at 44100 Hz, comfortably longer than the fades.
        bench.run(noise(2048, 0.5f, 3));
        EXPECT_FALSE(chain.slot(Chain::VibratoSlot).isSwitching()) << "20 ms later the fades are done";
        EXPECT_FALSE(chain.slot(Chain::TremoloSlot).isSwitching());
        EXPECT_EQ(chain.slot(Chain::TremoloSlot).current, c.tremoloOn);
    }
}

TEST(SynthMulti, SecondModulationModeTurnsOnOneSlotAndTheMultiChorusHasNoFeedback)
{
    // The order must match the items of the Mod2Mode menu, because the loop uses the mode number
    // as an index into this array.
    const Chain::Slot slots[] = {Chain::ChorusSlot, Chain::MultiChorusSlot, Chain::PhaserSlot, Chain::FlangerSlot};
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMulti>();
        chain.setParameter(SynthMulti::Mod2On, 1.0f);
        chain.setParameter(SynthMulti::Mod2Mode, item(mode, 4));
        // Checking all four slots for each mode also catches a slot left on by the default mode
        // when another is chosen.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(chain.slot(slots[k]).on, k == mode) << "slot of mode " << k;
        EXPECT_EQ(display(chain, SynthMulti::Mod2Fdbk, 0.5f), mode == 1 ? "-" : "50 %");
    }
}

// The setup menu is a macro: one write sets eight consecutive parameters starting at FdbkHP,
// rescales the feedback and notifies the listener about the values.
TEST(SynthMulti, FeedbackSetupWritesTheHiddenLoopScalesTheFeedbackAndReportsEachValueTwice)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMulti>();
    std::vector<TestSupport::EventLog::Event> events;
    // The listener is attached before the menu is moved, so the log holds the events of that
    // change.
    chain.setListener(new TestSupport::EventLog(events));

    chain.setParameter(SynthMulti::FdbkSetup, item(20, 24)); // "Dist High"
    // Listed in parameter order from FdbkHP on. Inserting or moving a parameter in that run of the
    // enum would shift these values against their indices.
    const float expected[] = {0.35f, 0.9f, 0.8f, 0.7f, 0.8f, 0.5f, 0.6f, 0.88f};
    for (int j = 0; j < 8; ++j)
    {
        const auto index = SynthMulti::FdbkHP + j;
        SCOPED_TRACE(index);
        EXPECT_FLOAT_EQ(chain.getParameter(index), expected[j]);
        // The value is compared exactly, so an event carrying a rounded or outdated value does not
        // count towards the two.
        const auto reports = std::count_if(events.begin(), events.end(), [&](const auto& e) {
            return e.kind == Fenn::Q7M::kxEventParameterChanged && e.index == index && e.value == expected[j];
        });
        EXPECT_EQ(reports, 2);
    }
    // The product is 0.42. Without the 0.7 of the chosen row the target would be 0.6, far outside
    // the tolerance.
    EXPECT_NEAR(chain.feedbackTarget(), 0.7f * 1.5f * 0.4f, 1e-6f) << "the row scales the feedback by 0.7";
    EXPECT_EQ(display(chain, SynthMulti::FdbkSetup, chain.getParameter(SynthMulti::FdbkSetup)), "Dist High");
}

// Holds one parameter write on the chain and the value it must produce in one inner part. The part
// is reached through a function pointer, so a single table can cover effects of different classes.
struct PartCase
{
    const char* reason;
    SynthMulti::Parameter parameter;
    float x;
    Fenn::Q7M::kxDSP& (*part)(SynthMulti&);
    std::int64_t partIndex;
    float expected;
};

// These small functions turn the chain's differently typed part accessors into one signature
// returning the common base class, which is what the pointer in PartCase requires.
Fenn::Q7M::kxDSP& shifter(SynthMulti& c)
{
    return c.pitchShifterPart();
}
Fenn::Q7M::kxDSP& compressor(SynthMulti& c)
{
    return c.mainCompressorPart();
}
Fenn::Q7M::kxDSP& profileEQ(SynthMulti& c)
{
    return c.profileEQPart();
}
Fenn::Q7M::kxDSP& threeBand(SynthMulti& c)
{
    return c.manualEQPart();
}
Fenn::Q7M::kxDSP& vibrato(SynthMulti& c)
{
    return c.vibratoPart();
}
Fenn::Q7M::kxDSP& tremolo(SynthMulti& c)
{
    return c.tremoloPart();
}

TEST(SynthMulti, EachPartHearsItsParametersMappedOntoItsOwnRange)
{
    using Fenn::Q7M::Compressor;
    using Fenn::Q7M::DoubleVibrato;
    using Fenn::Q7M::PitchShifter;
    using Fenn::Q7M::ProfiledEQ;
    using Fenn::Q7M::ThreeBandEQ;
    using Fenn::Q7M::VintageTremolo;
    // Shift is centred on 0.5 and spans 48 semitones, so 12 up is 0.5 + 12/48 = 0.75. The
    // compressor parameters land in narrower ranges: attack is scaled by 0.8, and release runs
    // from 0.4 to 0.8, so 0.5 becomes 0.4 + 0.5 * 0.4 = 0.6.
    const PartCase cases[] = {
        {"an octave up spans a quarter of the shifter's ±24", SynthMulti::PitchInterval, item(0, 8), shifter,
         PitchShifter::Shift, 0.75f},
        {"a fifth down", SynthMulti::PitchInterval, item(7, 8), shifter, PitchShifter::Shift, 0.5f - 5.0f / 48.0f},
        {"a minor third", SynthMulti::PitchInterval, item(2, 8), shifter, PitchShifter::Shift, 0.5f + 3.0f / 48.0f},
        {"the shifter's modes in order", SynthMulti::PitchMode, item(3, 5), shifter, PitchShifter::Mode, 0.75f},
        {"attack within the compressor's range", SynthMulti::CompAttack, 1.0f, compressor, Compressor::Attack, 0.8f},
        {"release within the compressor's range", SynthMulti::CompRelease, 0.5f, compressor, Compressor::Release, 0.6f},
        {"a profile by its place among 31", SynthMulti::EQMode, item(31, 32), profileEQ, ProfiledEQ::EQProfile,
         31.0f * 0.032258f},
        {"the EQ depth reaches the profile", SynthMulti::EQDepth, 0.3f, profileEQ, ProfiledEQ::EQDepth, 0.3f},
        {"a manual frequency passes as it is", SynthMulti::EQMidFreq, 0.2f, threeBand, ThreeBandEQ::MidFreq, 0.2f},
        {"the rate reaches both vibrato LFOs", SynthMulti::Mod1Rate, 0.3f, vibrato, DoubleVibrato::VibWowRate, 0.3f},
        {"and the tremolo", SynthMulti::Mod1Rate, 0.3f, tremolo, VintageTremolo::Rate, 0.3f},
        {"the depth reaches the tremolo", SynthMulti::Mod1Depth, 0.9f, tremolo, VintageTremolo::Depth, 0.9f},
    };
    for (const PartCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMulti>();
        chain.setParameter(c.parameter, c.x);
        // No audio runs between the write and this read, so the mapped value has to be in the part
        // by the time setParameter returns.
        EXPECT_NEAR(c.part(chain).getParameter(c.partIndex), c.expected, 1e-6f);
    }
}

// The blend combines two parameters. Turning the layer off makes it 0 but must not overwrite the
// stored depth, or switching back on would have nothing to restore.
TEST(SynthMulti, ThePitchBlendIsTheDepthWhileThePitchLayerIsOn)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMulti>();
    chain.setParameter(SynthMulti::PitchDepth, 0.4f);
    EXPECT_FLOAT_EQ(chain.pitchBlend(), 0.4f);
    chain.setParameter(SynthMulti::PitchOn, 0.0f);
    EXPECT_EQ(chain.pitchBlend(), 0.0f);
    chain.setParameter(SynthMulti::PitchOn, 1.0f);
    EXPECT_FLOAT_EQ(chain.pitchBlend(), 0.4f) << "switching back on re-applies the depth";
}

// Item 0 of the menu selects the manual bands and items 1 to 31 select profiles. The modes tried
// are the manual item and the two ends of the profile range, each with the EQ on and off; when
// off, both slots must be off.
TEST(SynthMulti, TheOutputEQRunsTheProfileOrTheManualBandsNeverBoth)
{
    for (const int mode : {0, 1, 31})
    {
        for (const bool on : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (on ? ", on" : ", off"));
            Q7EffectBench bench;
            auto& chain = bench.create<SynthMulti>();
            chain.setParameter(SynthMulti::EQMode, item(mode, 32));
            chain.setParameter(SynthMulti::EQOn, on ? 1.0f : 0.0f);
            EXPECT_EQ(chain.slot(Chain::ProfileEQSlot).on, on && mode > 0);
            EXPECT_EQ(chain.slot(Chain::ManualEQSlot).on, on && mode == 0);
        }
    }
}

// The cut is a linear gain and the expected boost is derived from it as its reciprocal, so the
// table stores only the cut and the make-up.
struct CompressorCase
{
    const char* reason;
    float depth;
    int routing;
    float cut;
    float makeUp;
};

TEST(SynthMulti, CompressorGainsFollowDepthAndRouting)
{
    // A depth of 1 stands for 60 dB, so the cut is 10^(-60 * depth / 20). Depth 0.5 gives 10^-1.5
    // = 0.0316228 and depth 0.1 gives 10^-0.3 = 0.501187. The routing leaves the cut alone and
    // affects only the make-up.
    const CompressorCase cases[] = {
        {"depth 0 leaves everything at unity", 0.0f, 0, 1.0f, 1.0f},
        {"depth 0 in the sidechain routing too", 0.0f, 1, 1.0f, 1.0f},
        {"6 dB of depth needs no make-up", 0.1f, 0, 0.501187f, 1.0f},
        {"30 dB of depth on the mix", 0.5f, 0, 0.0316228f, 6.5566f},
        {"30 dB of depth keyed by the dry signal", 0.5f, 1, 0.0316228f, 4.2393f},
        {"the sidechain make-up is capped at 12", 1.0f, 1, 0.001f, 12.0f},
        {"60 dB on the wet signal", 1.0f, 2, 0.001f, 199.3f},
    };
    for (const CompressorCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMulti>();
        chain.setParameter(SynthMulti::CompRouting, item(c.routing, 3));
        chain.setParameter(SynthMulti::CompDepth, c.depth);
        // The tolerances scale with the expected value because the gains range from 0.001 to 1000;
        // a fixed tolerance would be too loose at one end or too strict at the other.
        EXPECT_NEAR(chain.compressorCut(), c.cut, c.cut * 1e-4f);
        EXPECT_NEAR(chain.compressorBoost(), 1.0f / c.cut, 1e-3f / c.cut);
        EXPECT_NEAR(chain.makeUpTarget(), c.makeUp, c.makeUp * 2e-3f);

        // The comparisons after this are exact: with the compressor off the gains must be
        // precisely 1, whatever depth and routing were set before.
        chain.setParameter(SynthMulti::CompOn, 0.0f);
        EXPECT_EQ(chain.compressorCut(), 1.0f) << "switched off, the depth is 0";
        EXPECT_EQ(chain.makeUpTarget(), 1.0f);
    }
}

// One parameter acts as the switch and another changes its display because of it. The value x is
// only turned into text and never written to the chain.
struct DescriptorCase
{
    const char* reason;
    SynthMulti::Parameter switchParameter;
    float switchValue;
    SynthMulti::Parameter shown;
    float x;
    const char* text;
};

TEST(SynthMulti, DynamicDescriptorsFollowTheirSwitches)
{
    // The same x can give quite different text: Mod1Rate at 1.0 reads 20 Hz in Flutter but 4 Hz in
    // Wow. A dash marks a control that has no effect in the selected mode.
    const DescriptorCase cases[] = {
        {"Flutter rates", SynthMulti::Mod1Mode, item(0, 4), SynthMulti::Mod1Rate, 1.0f, "20.00 Hz"},
        {"Wow rates", SynthMulti::Mod1Mode, item(1, 4), SynthMulti::Mod1Rate, 1.0f, "4.00 Hz"},
        {"tremolo rates around 1 Hz", SynthMulti::Mod1Mode, item(2, 4), SynthMulti::Mod1Rate, 0.5f, "1.00 Hz"},
        {"the vibrato's drift", SynthMulti::Mod1Mode, item(1, 4), SynthMulti::Mod1Drift, 0.5f, "50 %"},
        {"no drift for the tremolo", SynthMulti::Mod1Mode, item(3, 4), SynthMulti::Mod1Drift, 0.5f, "-"},
        {"no stereo lag for the tremolo", SynthMulti::Mod1Mode, item(2, 4), SynthMulti::Mod1Stereo, 0.5f, "-"},
        {"the phaser's feedback", SynthMulti::Mod2Mode, item(2, 4), SynthMulti::Mod2Fdbk, 0.0f, "0 %"},
        {"a synced time is a division", SynthMulti::Sync, 1.0f, SynthMulti::Time, 1.0f, "8/4"},
        {"a free time in seconds", SynthMulti::Sync, 0.0f, SynthMulti::Time, 1.0f, "4.00 s"},
        {"the spread of the single tap", SynthMulti::TapMode, item(0, 3), SynthMulti::Time2, 1.0f, "50 ms"},
        {"the second time of the dual taps", SynthMulti::TapMode, item(1, 3), SynthMulti::Time2, 1.0f, "4.00 s"},
        {"no second time in Cross", SynthMulti::TapMode, item(2, 3), SynthMulti::Time2, 1.0f, "-"},
        {"the manual mid Q", SynthMulti::EQMode, 0.0f, SynthMulti::EQMidQ, 0.5f, "0.95"},
        {"no manual Q with a profile", SynthMulti::EQMode, item(1, 32), SynthMulti::EQMidQ, 0.5f, "-"},
        {"no manual gain with a profile", SynthMulti::EQMode, item(5, 32), SynthMulti::EQHighGain, 0.5f, "-"},
    };
    for (const DescriptorCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMulti>();
        chain.setParameter(c.switchParameter, c.switchValue);
        EXPECT_EQ(display(chain, c.shown, c.x), c.text);
    }
}

TEST(SynthMulti, ExactlyTheSwitchedParametersHaveDynamicDescriptorsAndTheirChangesAreAnnounced)
{
    Q7EffectBench bench;
    auto& chain = bench.create<SynthMulti>();
    // Walks the whole parameter list, so a parameter that gains or loses a dynamic descriptor
    // fails here until the condition below is updated.
    for (std::int64_t i = 0; i < SynthMulti::NumParameters; ++i)
    {
        // The last term relies on the manual EQ parameters from EQLowGain to EQHighFreq being
        // declared next to each other.
        const bool dynamic = i == SynthMulti::Mod1Rate || i == SynthMulti::Mod1Drift || i == SynthMulti::Mod1Stereo ||
                             i == SynthMulti::Mod2Fdbk || i == SynthMulti::Time || i == SynthMulti::Time2 ||
                             (i >= SynthMulti::EQLowGain && i <= SynthMulti::EQHighFreq);
        EXPECT_EQ(chain.hasDynamicDescriptor(i), dynamic) << i;
    }

    std::vector<std::int64_t> changed;
    // Attached only after the chain exists, so descriptor events from its construction do not
    // reach the list.
    TestSupport::DescriptorEventRecorder::attach(chain, changed);
    // Going from the default Single mode to Cross turns Time2 from a spread into a dash. Time
    // keeps its type, so Time2 must be the only index announced.
    chain.setParameter(SynthMulti::TapMode, item(2, 3));
    EXPECT_EQ(changed, std::vector<std::int64_t>{SynthMulti::Time2});
    // Emptied so that the next check sees only what the repeated write announces.
    changed.clear();
    chain.setParameter(SynthMulti::TapMode, item(2, 3));
    EXPECT_TRUE(changed.empty()) << "the same mode again changes no type";
}

// Each instance answers from its own descriptors: a synced chain does not turn the
// other's delay time into a division.
TEST(SynthMulti, InstancesInDifferentStatesKeepTheirOwnParameterTypes)
{
    Q7EffectBench syncedBench, freeBench;
    auto& synced = syncedBench.create<SynthMulti>();
    auto& free = freeBench.create<SynthMulti>();
    synced.setParameter(SynthMulti::Sync, 1.0f);

    // Both pointers are held at once on purpose. If the instances shared one descriptor, the
    // second call would overwrite the first and the types would compare equal.
    const auto* syncedInfo = synced.getParameterInfo(SynthMulti::Time);
    const auto* freeInfo = free.getParameterInfo(SynthMulti::Time);
    EXPECT_NE(syncedInfo->type, freeInfo->type);
    EXPECT_EQ(display(synced, SynthMulti::Time, 1.0f), "8/4");
    EXPECT_EQ(display(free, SynthMulti::Time, 1.0f), "4.00 s");
    EXPECT_EQ(synced.getParameterInfo(SynthMulti::Time)->type, syncedInfo->type) << "asking the other changed nothing";
}

// The division is an index into the 20-item note menu and samples is the expected length of the
// feedback tap at 44100 Hz.
struct SyncCase
{
    const char* reason;
    int tapMode;
    int division;
    double tempo;
    std::int32_t samples;
};

TEST(SynthMulti, ASyncedTimeTheLineCannotHoldIsHalved)
{
    // Length is beats * 60 / tempo * 44100. Eight quarters at 60 BPM last 8 s, or 352800 samples,
    // which is more than the line holds, so the time drops to 176400. At 120 BPM the same division
    // lasts 4 s and is kept as it is.
    const SyncCase cases[] = {
        {"8/4 at 60 BPM, 352800 samples, halved once (Single)", 0, 19, 60.0, 176400},
        {"the same in Dual", 1, 19, 60.0, 176400},
        {"the same in Cross", 2, 19, 60.0, 176400},
        {"2/4 at 60 BPM fits", 0, 12, 60.0, 88200},
        {"8/4 at 120 BPM fits with the spread", 0, 19, 120.0, 176400},
        {"a quarter at 120 BPM", 1, 9, 120.0, 22050},
    };
    for (const SyncCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMulti>();
        // The tempo is given to the bench before the block is run, and the tap lengths are read
        // only after that block.
        bench.setTempo(c.tempo);
        chain.setParameter(SynthMulti::TapMode, item(c.tapMode, 3));
        chain.setParameter(SynthMulti::Sync, 1.0f);
        chain.setParameter(SynthMulti::Time, item(c.division, 20));
        bench.run(silence(512));
        EXPECT_EQ(chain.tapLength(Chain::FeedbackTap), c.samples);
        // TapC lies behind the feedback tap when a spread is in use, so it is the one that could
        // run past the end. Its length may be at most one sample less than the line.
        EXPECT_LE(chain.tapLength(Chain::TapC), chain.delayLineLength() - 1);
    }
}

// In Single mode Time2 sets a spread and not a second time. The two output taps sit at equal
// distances before and after the feedback tap, and that distance must depend neither on the sync
// setting nor on the tempo.
TEST(SynthMulti, ASingleTapSpreadOf50MsPutsTheOutputTaps25MsAroundTheFeedbackTapAtAnyTempo)
{
    struct Case
    {
        const char* reason;
        bool sync;
        double tempo;
        float time;
    };
    // The free times follow a squared curve: 0.44 gives 1 + 3999 * 0.44^2, about 775 ms. The
    // synced quarter at 120 BPM is 22050 samples, and 3/4 at 93 BPM is about 85355.
    const Case cases[] = {
        {"a free time", false, 120.0, 0.44f},
        {"a long free time", false, 120.0, 0.95f},
        {"a synced quarter at 120", true, 120.0, item(9, 20)},
        {"a synced 3/4 at 93", true, 93.0, item(14, 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Q7EffectBench bench;
        auto& chain = bench.create<SynthMulti>();
        bench.setTempo(c.tempo);
        chain.setParameter(SynthMulti::Sync, c.sync ? 1.0f : 0.0f);
        chain.setParameter(SynthMulti::Time, c.time);
        chain.setParameter(SynthMulti::Time2, 1.0f);
        bench.run(silence(512));
        // This is 25 ms in samples, 1102.5 at 44100 Hz. Tap lengths are whole numbers, hence the
        // tolerance of one sample below.
        const float quarterOfSpread = 0.025f * rate;
        const auto feedback = chain.tapLength(Chain::FeedbackTap);
        EXPECT_NEAR(static_cast<float>(feedback - chain.tapLength(Chain::TapB)), quarterOfSpread, 1.0f);
        EXPECT_NEAR(static_cast<float>(chain.tapLength(Chain::TapC) - feedback), quarterOfSpread, 1.0f);
        // Full tap width keeps the early tap on the left and the late one on the right.
        EXPECT_EQ(chain.tapGainRight(Chain::TapB), 0.0f);
        // Exactly zero and not just small: at full width no part of a tap may leak to the opposite
        // side.
        EXPECT_EQ(chain.tapGainLeft(Chain::TapC), 0.0f);
    }
}

// With both wet effects off there is nothing to blend with, so the mix control and the envelope
// must not fade the dry signal away. Even a mix of 1.0 has to leave dry at 1 and wet at 0.
TEST(SynthMulti, WithDelayAndReverbOffTheMixIsDryWhateverMixAndEnvelope)
{
    for (const float mix : {0.0f, 0.5f, 1.0f})
    {
        for (const float envelopeDepth : {0.0f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << "mix " << mix << ", envelope depth " << envelopeDepth);
            Q7EffectBench bench;
            auto& chain = settled(bench, {{SynthMulti::DelOn, 0.0f},
                                          {SynthMulti::RevOn, 0.0f},
                                          {SynthMulti::CombinedMix, mix},
                                          {SynthMulti::EnvMix, envelopeDepth}});
            bench.run(noise(8192, 0.9f, 4));
            // Guards the test itself: with an envelope near zero, the cases with full envelope
            // depth would pass without showing anything.
            EXPECT_GT(chain.envelope(), 0.1f) << "the envelope follower hears the input";
            EXPECT_EQ(chain.dryTarget(), 1.0f);
            EXPECT_EQ(chain.wetTarget(), 0.0f);
        }
    }
}

/** Peak of each channel in a window around the k-th echo of an impulse at 0. */
std::pair<float, float> echoPeaks(const Q7AudioBuffer& out, std::int64_t period, int k)
{
    // The window covers 200 samples on either side of the expected echo. k must be at least 1, or
    // the window would start before the buffer, and the output must reach 200 samples past the
    // k-th period.
    const std::int64_t centre = period * k;
    return {peak(slice(out.channel(0), centre - 200, 400)), peak(slice(out.channel(1), centre - 200, 400))};
}

TEST(SynthMulti, CrossModeEchoesALeftInputAlternatelyAndGivesARightInputNoEcho)
{
    // Only the delay is heard: no dry signal, no reverb, no compressor.
    const std::initializer_list<std::pair<SynthMulti::Parameter, float>> echoesOnly = {
        {SynthMulti::TapMode, 1.0f},   {SynthMulti::Time, 0.1f},     {SynthMulti::Feedback, 0.5f},
        {SynthMulti::RevOn, 0.0f},     {SynthMulti::PitchOn, 0.0f},  {SynthMulti::CompOn, 0.0f},
        {SynthMulti::EnvFdbkOn, 0.0f}, {SynthMulti::EnvMixOn, 0.0f}, {SynthMulti::CombinedMix, 1.0f},
        {SynthMulti::DelOutMix, 1.0f}, {SynthMulti::WetEQOn, 0.0f}};
    // Time 0.1 squared is 0.01, so the delay is 1 + 39.99 = 40.99 ms or 1807.66 samples. Cut to
    // 1807 plus one, the period is 1808, far more than the 400-sample window, so neighbouring
    // echoes never share one.
    const std::int64_t period = 1 + static_cast<std::int64_t>((1.0f + 3999.0f * 0.01f) * 0.001f * rate);

    Q7EffectBench left;
    settled(left, echoesOnly);
    // The impulse comes first in a new run after settling, so echo k is expected at k * period in
    // this output. Five periods leave room for the window of the fourth echo.
    const auto fromLeft = left.run(Q7AudioBuffer::fromChannels({impulse(5 * period), silence(5 * period)})).output;
    for (int k = 1; k <= 4; ++k)
    {
        SCOPED_TRACE(testing::Message() << "echo " << k);
        const auto [l, r] = echoPeaks(fromLeft, period, k);
        // The feedback path crosses sides on each pass, so odd echoes sound on the left and even
        // ones on the right.
        const bool onLeft = k % 2 == 1;
        EXPECT_GT(onLeft ? l : r, 0.02f) << "the echo sounds on its side";
        EXPECT_LT(onLeft ? r : l, 0.1f * (onLeft ? l : r)) << "and not on the other";
    }

    // A second bench is used so that no echoes of the left impulse remain in the line and disturb
    // the silence measured here.
    Q7EffectBench right;
    settled(right, echoesOnly);
    const auto fromRight = right.run(Q7AudioBuffer::fromChannels({silence(5 * period), impulse(5 * period)})).output;
    // With the mix fully wet the dry impulse is not heard either, so a right-only input leaves
    // both channels practically silent.
    EXPECT_LT(peak(fromRight.channel(0)), 1e-4f);
    EXPECT_LT(peak(fromRight.channel(1)), 1e-4f);
}

TEST(SynthMulti, ASilentInputKeepsTheOutputRunningFourSecondsThenRestsWithoutWriting)
{
    Q7EffectBench bench;
    // With delay and reverb off no echo can prolong the sound, so only the fixed tail decides when
    // the chain rests.
    settled(bench, {{SynthMulti::DelOn, 0.0f}, {SynthMulti::RevOn, 0.0f}});
    bench.run(noise(44100, 0.5f, 5));

    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto quiet = bench.run(silence(6 * 44100), flagged);
    // Starts at the number of blocks, meaning no rest was found. If the chain never reports
    // silence, the comparison with 345 below then fails.
    std::size_t firstRest = quiet.blockFlags.size();
    for (std::size_t b = 0; b < quiet.blockFlags.size(); ++b)
        if (quiet.reportedSilent(b))
        {
            firstRest = b;
            break;
        }
    // The tail of 4 s (176400 samples) runs out during block 344 of 512 samples.
    EXPECT_EQ(firstRest, 345u);
    // The tail must not restart by itself; one block reported as sounding after the first rest
    // ends the test.
    for (std::size_t b = firstRest; b < quiet.blockFlags.size(); ++b)
        ASSERT_TRUE(quiet.reportedSilent(b)) << "once resting it stays at rest";
    // Starts at sample 345 * 512 = 176640, the first block reported silent. The 44100 samples from
    // there lie within the 264600 of the run, and the peak must be exactly 0.
    EXPECT_EQ(peak(slice(quiet.output.channel(0), static_cast<std::int64_t>(firstRest) * 512, 44100)), 0.0f);

    const auto again = bench.run(noise(4096, 0.5f, 6), flagged);
    EXPECT_FALSE(again.reportedSilent(0)) << "sound wakes it at once";
}

// The counterpart of the previous test: the delay stays on, so the rest has to wait for the
// chain's own output and not just for the input.
TEST(SynthMulti, AnEchoStillSoundingKeepsTheTailAliveAfterTheInputFellSilent)
{
    Q7EffectBench bench;
    settled(bench, {{SynthMulti::Feedback, 0.6f}, {SynthMulti::RevOn, 0.0f}});
    bench.run(noise(22050, 0.5f, 5));
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto quiet = bench.run(silence(6 * 44100), flagged);
    // 400 blocks are 204800 samples, about 4.6 s. The previous test rests at block 345, so a tail
    // that counted only silent input would fail within this range.
    for (std::size_t b = 0; b < 400; ++b)
        ASSERT_FALSE(quiet.reportedSilent(b)) << "the echoes outlast 4 s of silent input: block " << b;
}

TEST(SynthMulti, ACallLongerThanThePreparedBlockIsProcessedInPiecesOfIt)
{
    // Every stage on, so that every block buffer is in use.
    const std::initializer_list<std::pair<SynthMulti::Parameter, float>> everything = {
        {SynthMulti::DriveOn, 1.0f}, {SynthMulti::Mod1On, 1.0f},   {SynthMulti::Mod2On, 1.0f},
        {SynthMulti::EQOn, 1.0f},    {SynthMulti::OutLimit, 0.5f}, {SynthMulti::FdbkResetOn, 1.0f}};
    // 16384 samples make 32 blocks of 512 in the reference run and 4 calls of 4096 in the other.
    const auto input = noise(4 * 4096, 0.5f, 9);

    // The vibrato's drift draws from the thread's generator: both runs start it alike.
    Fenn::Q7M::seedThreadRandom(7u);
    // Settling also runs the chain and can draw random numbers, so the seed is set before it and
    // again before the second bench. Seeding after settling would let the drift of the two runs
    // differ.
    Q7EffectBench blocks;
    settled(blocks, everything);
    const auto reference = blocks.run(input).output;

    Fenn::Q7M::seedThreadRandom(7u);
    Q7EffectBench longCalls;
    settled(longCalls, everything);
    Q7RunOptions options;
    options.blockSize = 4096; // eight prepared blocks per call
    const auto result = longCalls.run(input, options);
    // Cutting the call into pieces must reuse the prepared buffers; growing them during processing
    // would show up here as an allocation.
    EXPECT_EQ(result.allocations, 0u);
    EXPECT_LT(maxAbsDifference(result.output, reference), 1e-6f);
}

// The action is a plain function pointer, so the lambdas in the table may not capture anything and
// do all their work on the chain they are given.
struct ClearCase
{
    const char* reason;
    void (*act)(SynthMulti&);
    bool clears;
};

/** Echo level in the second after act, following half a second of noise. */
float echoesAfter(void (*act)(SynthMulti&))
{
    // A new bench and the same noise seed for each call make the levels comparable between
    // actions.
    Q7EffectBench bench;
    auto& chain = settled(bench, {{SynthMulti::RevOn, 0.0f}, {SynthMulti::CompOn, 0.0f}, {SynthMulti::Feedback, 0.6f}});
    bench.run(noise(22050, 0.5f, 7));
    // Runs between two bench runs, with the delay line full of echoes. A request made here can
    // only show its effect in the silence that follows.
    act(chain);
    const auto after = bench.run(silence(44100)).output;
    // The first 4410 samples, 100 ms, are left out so that sound from before or during the clear
    // does not count. The remaining 39690 samples complete the second.
    return rms(slice(after.channel(0), 4410, 39690));
}

TEST(SynthMulti, ClearRequestsEmptyTheDelayAtTheNextBlock)
{
    // The level with no action is the yardstick: a clear must bring the echoes below 5 percent of
    // it, and a request that does not clear must leave more than half.
    const float untouched = echoesAfter([](SynthMulti&) {});
    ASSERT_GT(untouched, 0.01f) << "the echoes to be cleared";
    const ClearCase cases[] = {
        {"the clear key", [](SynthMulti& c) { EXPECT_TRUE(c.setData(SynthMulti::clearKey, nullptr, 0)); }, true},
        {"all sound off on channel 1",
         [](SynthMulti& c) {
             // In MIDI, 0xB0 is a control change on channel 1 and 0x78 is controller 120, All
             // Sound Off.
             const std::uint8_t message[] = {0xB0, 0x78, 0x00};
             EXPECT_TRUE(c.midiEvent(message));
         },
         true},
        {"a tap mode change", [](SynthMulti& c) { c.setParameter(SynthMulti::TapMode, item(1, 3)); }, true},
        {"all sound off on channel 2 is not for the chain",
         [](SynthMulti& c) {
             // Only the channel nibble differs from the message above. The event is still accepted
             // with true, so the return value does not tell whether a clear was requested.
             const std::uint8_t message[] = {0xB1, 0x78, 0x00};
             EXPECT_TRUE(c.midiEvent(message));
         },
         false},
        {"the second version's key is refused", [](SynthMulti& c) { EXPECT_FALSE(c.setData(97, nullptr, 0)); }, false},
    };
    for (const ClearCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const float echoes = echoesAfter(c.act);
        if (c.clears)
            EXPECT_LT(echoes, 0.05f * untouched);
        else
            EXPECT_GT(echoes, 0.5f * untouched);
    }
}

TEST(SynthMulti, KeyedDataGivesTheEnvelopeTheMetersAndTheTriggerIndicator)
{
    Q7EffectBench bench;
    // The feedback reset is switched on because the trigger indicator depends on its detector.
    settled(bench, {{SynthMulti::FdbkResetOn, 1.0f}});
    // Read away whatever the start of the stream triggered, then let the detector calm down.
    for (int i = 0; i < 6; ++i)
        bench.readValue<float>(Fenn::Q7M::kxFourCC("trig"));
    // Two seconds without input, so that the noise burst below counts as a new onset.
    bench.run(silence(2 * 44100));
    EXPECT_EQ(bench.readValue<float>(Fenn::Q7M::kxFourCC("trig")), 0.0f);

    bench.run(noise(4096, 0.9f, 8));
    // Reading has a side effect: one trigger is reported for five reads and then used up, so an
    // extra read anywhere in this part would shift the count.
    for (int read = 1; read <= 5; ++read)
        EXPECT_EQ(bench.readValue<float>(Fenn::Q7M::kxFourCC("trig")), 1.0f) << "read " << read;
    EXPECT_EQ(bench.readValue<float>(Fenn::Q7M::kxFourCC("trig")), 0.0f) << "the sixth read";

    EXPECT_GT(*bench.readValue<float>(Fenn::Q7M::kxFourCC("envF")), 0.1f);
    const float input = *bench.readValue<float>(Fenn::Q7M::kxFourCC("imtl"));
    // The meter puts 0 dB at 1.0 and moves 0.01 per dB. A peak of 0.9 gives 1 + 0.2 * log10(0.9),
    // about 0.991.
    EXPECT_NEAR(input, 1.0f + 0.2f * std::log10(0.9f), 0.01f) << "a 0.9 peak, -0.9 dB";
    // Halving the stored peak lowers the reading by 0.2 * log10(2) = 0.0602, so two reads without
    // audio between them do not agree.
    EXPECT_NEAR(*bench.readValue<float>(Fenn::Q7M::kxFourCC("imtl")), input - 0.0602f, 0.001f) << "halved by the read";
    EXPECT_GT(*bench.readValue<float>(Fenn::Q7M::kxFourCC("omtr")), 0.5f);
    EXPECT_FALSE(bench.readValue<float>(Fenn::Q7M::kxFourCC("xxxx")).has_value());
}

TEST(SynthMulti, TheOutputLimiterHoldsItsThresholdAndIsOffAtTheTop)
{
    // Scaling by 4 allows peaks up to about 12 dB above full scale, enough to push the output well
    // over the thresholds tested.
    std::vector<float> loud = noise(22050, 1.0f, 10);
    for (float& x : loud)
        x *= 4.0f;
    // With the compressor off the chain still tames peaks above 0 dB; the limiter acts below.
    const auto outputAt = [&](float x, bool runs, float* threshold) {
        // Each call uses its own bench and the same input, so the outputs can be compared sample
        // by sample.
        Q7EffectBench bench;
        auto& chain = settled(bench, {{SynthMulti::OutLimit, x}, {SynthMulti::CompOn, 0.0f}});
        EXPECT_EQ(chain.limiterOn(), runs) << x;
        *threshold = chain.limiterThreshold();
        return bench.run(loud).output;
    };
    float threshold = 0.0f;
    const auto off = outputAt(1.0f, false, &threshold);
    // 0.995 is a special position: the limiter runs, but its 100 dB threshold is a linear 100000.
    // Nothing reaches that, so the output must equal the one with the limiter off exactly.
    const auto neverReached = outputAt(0.995f, true, &threshold);
    EXPECT_GT(threshold, 1e4f) << "a 100 dB threshold";
    EXPECT_EQ(maxAbsDifference(off, neverReached), 0.0f);

    // The range from -12 to 12 dB is spread over 0 to 0.99, so 0.2475 is a quarter of it: -12 + 24
    // * 0.25 = -6 dB. The working threshold lies 0.05 dB lower, about 0.498.
    const auto limited = outputAt(0.2475f, true, &threshold); // -6 dB
    EXPECT_NEAR(threshold, std::pow(10.0f, -6.05f / 20.0f), 1e-3f);
    // Shows that the unlimited output exceeds the threshold, so the limit checked next is really
    // the limiter's doing.
    EXPECT_GT(peak(off.channel(0)), 0.8f);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(peak(limited.channel(c)), threshold * 1.0001f);
}

/** Every menu of the chain at x, then a stream set-up and a block: no table indexed by
    a menu item may be read outside (the sanitizers watch), and a value below a menu's
    first item picks that item. */
template <class Version>
void everyMenuAt(float x)
{
    Q7EffectBench bench;
    auto& chain = bench.create<Version>();
    using Role = Chain::Role;
    // Going through roles lets the same code address both versions, each resolving a role to its
    // own parameter index.
    for (const Role menu :
         {Role::DistModel, Role::Mod1Mode, Role::Mod2Mode, Role::PitchInterval, Role::PitchMode, Role::PitchPosition,
          Role::TapMode, Role::FdbkSetup, Role::SpaceMode, Role::CompRouting, Role::EQMode})
        chain.setParameter(chain.indexOf(menu), x);
    // Preparing again after the writes makes the stream set-up itself work with the out-of-range
    // values, and the run then does the same for processing.
    bench.prepare();
    bench.run(noise(4096, 0.5f, 3));
    // Only values below the range have their resulting item checked. For values above it, the test
    // is that set-up and processing finish without a bad access.
    if (x < 0.0f)
    {
        EXPECT_EQ(chain.getParameter(chain.indexOf(Role::FdbkLP)), 1.0f) << "the Flat feedback setup";
        EXPECT_EQ(display(chain, chain.indexOf(Role::Time2), 1.0f), "50 ms") << "the Single tap mode";
    }
}

TEST(SynthMulti, ValuesOutsideZeroToOneNeverReachPastAMenu)
{
    // Covers values just outside the range and far outside it on both sides, since a small
    // overshoot may still round to a valid item.
    for (const float x : {-0.5f, -3.0f, 1.5f, 40.0f})
    {
        SCOPED_TRACE(x);
        everyMenuAt<SynthMulti>(x);
        everyMenuAt<Fenn::Q7M::SynthMultiV2>(x);
    }
}

} // namespace
