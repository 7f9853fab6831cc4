// The electric piano: the texts of its own parameter types, the voice limit and the
// extended voice menu, the tremolo stage it drives, the pedal, stealing at the limit,
// the noise streams shared by its voices and segments longer than those streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/Q7Signals.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/instruments/electricpiano/ElectricPianoModel.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

using Piano = ElectricPianoModel;

// Looks the descriptor up on the given instance at every call, so a menu or type that the instance
// has swapped shows up in the text. Returning a std::string makes EXPECT_EQ compare characters,
// not the address of the buffer.
std::string pianoTextOf(kxDSP& dsp, std::int64_t index, float x)
{
    char text[64] = {};
    dsp.getParameterInfo(index)->type->valueToText(x, text, sizeof text);
    return text;
}

struct ElectricPianoTest : ::testing::Test
{
    ElectricPianoTest() : bench("ElectricPianoModel", benchFor(sizeof(ElectricPianoVoice), 24)) {}

    Piano& piano() { return bench.as<Piano>(); }
    // The head of the voice list, which is the newest note. The list is empty when nothing sounds,
    // so call this only while a note is held or still decaying.
    const ElectricPianoVoice* voice() { return static_cast<const ElectricPianoVoice*>(piano().getFirstVoice()); }

    Q7InstrumentBench bench;
};

} // namespace

TEST_F(ElectricPianoTest, PickupTypeAndAttackNameTheirBlend)
{
    struct Case
    {
        std::int64_t index;
        float x;
        const char* text;
    };
    // Both texts count outward from or toward a centre at 0.5. Attack 0.75 lies halfway from 0.5
    // to 1 and reads "50% Soft", while the centre itself belongs to the hard side and reads "0%
    // Hard".
    const Case cases[] = {
        {Piano::PickupType, 0.0f, "El-Static"},    {Piano::PickupType, 0.25f, "50% El-Sta."},
        {Piano::PickupType, 0.75f, "50% El-Mag."}, {Piano::PickupType, 1.0f, "El-Magnetic"},
        {Piano::Attack, 0.5f, "0% Hard"},          {Piano::Attack, 0.0f, "100% Hard"},
        {Piano::Attack, 0.75f, "50% Soft"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pianoTextOf(piano(), c.index, c.x), c.text) << c.index << " at " << c.x;
}

TEST_F(ElectricPianoTest, PolyphonyGivesTwelveVoicesOrTwentyWithTheExtendedMenuOfThisInstanceOnly)
{
    EXPECT_EQ(piano().getVoiceCount(), 12);
    // An unknown key must be refused and leave the count alone; the extended key below needs no
    // data, just the call.
    EXPECT_FALSE(piano().setData(0x12345678, nullptr, 0));
    ASSERT_TRUE(piano().setData(Piano::ExtendedVoicesKey, nullptr, 0));
    EXPECT_EQ(piano().getVoiceCount(), 20);
    EXPECT_EQ(pianoTextOf(piano(), Piano::Polyphony, 0.75f), "20 Voices");
    // Created after the first piano was extended, so a menu shared between instances would show
    // here: the same 0.75 must read "12", not "20 Voices".
    Q7InstrumentBench other("ElectricPianoModel", benchFor(sizeof(ElectricPianoVoice)));
    EXPECT_EQ(other.as<Piano>().getVoiceCount(), 12);
    EXPECT_EQ(pianoTextOf(other.instrument(), Piano::Polyphony, 0.75f), "12") << "another piano keeps its own menu";
}

TEST_F(ElectricPianoTest, TheTremoloStageFollowsBypassDepthAndTheModulationWheel)
{
    VintageTremolo& tremolo = piano().getTremolo();
    // Depth goes to full first, so the 0 read from the stage can only come from the bypass. The
    // switch is inverted: 1 is off and 0 is on.
    piano().setParameter(Piano::TremoloDepth, 1.0f);
    piano().setParameter(Piano::TremoloBypass, 1.0f);
    EXPECT_EQ(tremolo.getParameter(VintageTremolo::Depth), 0.0f) << "\"Off\" sends depth 0";
    piano().setParameter(Piano::TremoloBypass, 0.0f);
    EXPECT_EQ(tremolo.getParameter(VintageTremolo::Depth), 1.0f) << "\"On\" is the first item";
    // Integer division makes this 63, hence 63/127 (about 0.496) below. The wheel has to move the
    // piano's own parameter as well as the stage's.
    ASSERT_TRUE(bench.controller(1, 127 / 2));
    EXPECT_FLOAT_EQ(piano().getParameter(Piano::TremoloDepth), 63.0f / 127.0f);
    EXPECT_FLOAT_EQ(tremolo.getParameter(VintageTremolo::Depth), 63.0f / 127.0f);
    EXPECT_TRUE(piano().isParameterDynamic(Piano::TremoloDepth));
    EXPECT_TRUE(piano().isParameterDynamic(Piano::TremoloRate));
    EXPECT_FALSE(piano().isParameterDynamic(Piano::Decay));

    // The rate's descriptor follows Sync on this instance only.
    Q7InstrumentBench other("ElectricPianoModel", benchFor(sizeof(ElectricPianoVoice)));
    // The two pianos get opposite Sync settings, so a descriptor held in common could not satisfy
    // both lookups.
    other.instrument().setParameter(Piano::TremoloSync, 0.0f);
    piano().setParameter(Piano::TremoloSync, 1.0f);
    const kxParameterType* synced = piano().getParameterInfo(Piano::TremoloRate)->type;
    const kxParameterType* free = other.instrument().getParameterInfo(Piano::TremoloRate)->type;
    EXPECT_NE(synced, free);
    EXPECT_EQ(piano().getParameterInfo(Piano::TremoloRate)->type, synced);
    EXPECT_EQ(tremolo.getParameterInfo(VintageTremolo::Rate)->type, synced);
}

TEST_F(ElectricPianoTest, AThirdNoteStealsAtPolyphonyTwo)
{
    piano().setParameter(Piano::Polyphony, 1.0f / 15.0f);
    bench.render(64); // a changed voice count applies at the next segment
    ASSERT_EQ(piano().getVoiceCount(), 2);
    // The render after each note lets it start and age before the next arrives, which makes 60 the
    // oldest when 67 needs a voice.
    for (std::int32_t key : {60, 64, 67})
    {
        ASSERT_TRUE(bench.noteOn(key, 100));
        bench.render(256);
    }
    EXPECT_EQ(countVoices(piano()), 2);
    // Stays true for an empty list, so it means something only together with the count of 2
    // checked above.
    bool oldestGone = true;
    for (const Q7Voice* v = piano().getFirstVoice(); v; v = v->nextInUser)
        oldestGone = oldestGone && v->key != 60;
    EXPECT_TRUE(oldestGone) << "the quietest, oldest note is the one taken";
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(ElectricPianoTest, ThePedalHoldsReleasedKeysUntilItIsLifted)
{
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(256);
    // The pedal must be down before the key is released, otherwise the note would go straight into
    // its release.
    bench.controller(64, 127);
    bench.noteOff(60);
    EXPECT_EQ(voice()->state, 2) << "held by the pedal";
    EXPECT_TRUE(voice()->decayFollowsParameter);
    // No render follows before the check: the release happens inside the controller call itself.
    // The two seconds rendered afterwards let the voice die away and leave the list.
    bench.controller(64, 0);
    EXPECT_FALSE(voice()->decayFollowsParameter) << "lifting the pedal releases it";
    bench.render(2 * 44100);
    EXPECT_EQ(countVoices(piano()), 0);
}

TEST_F(ElectricPianoTest, AVoiceWithoutNoiseDoesNotMoveTheNextNoisyVoiceOntoAStaleStream)
{
    piano().setParameter(Piano::NoiseMix, 1.0f);
    ASSERT_TRUE(bench.noteOn(60, 100));
    // Without this block the first note would still be waiting when the mix drops to 0, and would
    // start without noise too.
    bench.render(16); // a note starts when its voice event is drained
    piano().setParameter(Piano::NoiseMix, 0.0f);
    ASSERT_TRUE(bench.noteOn(64, 100)); // the newest voice renders first, without noise
    bench.render(512);
    const auto* quiet = static_cast<const ElectricPianoVoice*>(piano().getFirstVoice());
    const auto* noisy = static_cast<const ElectricPianoVoice*>(quiet->nextInUser);
    // These three checks establish the arrangement, a silent voice ahead of a noisy one in the
    // list; without it the last expectation would prove nothing.
    ASSERT_NE(noisy, nullptr);
    ASSERT_FALSE(quiet->hasActiveNoise());
    ASSERT_TRUE(noisy->hasActiveNoise());
    EXPECT_NE(noisy->noiseA, 0.0f) << "the noisy voice read the one stream that was filled";
}

TEST(ElectricPianoSegments, ABlockLongerThanTheNoiseStreamsIsRenderedInPieces)
{
    // The bench's block size equals the length rendered below, so the instrument gets all 48000
    // frames at once and has to split them itself.
    Q7InstrumentBench bench("ElectricPianoModel", benchFor(sizeof(ElectricPianoVoice), 16, 48000));
    bench.instrument().setParameter(Piano::NoiseMix, 1.0f);
    bench.instrument().setParameter(Piano::NoiseDecay, 1.0f);
    bench.instrument().setParameter(Piano::BellMix, 1.0f);
    for (std::int32_t key : {48, 55, 60, 64, 67})
        ASSERT_TRUE(bench.noteOn(key, 120));
    const auto run = bench.render(48000);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    // Measures far into the block, from frame 30000, so output that stopped after the first pieces
    // would fail even though it is finite.
    EXPECT_GT(TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(run.left, 30000, 10000)), 1e-4f);
    EXPECT_EQ(bench.allocations(), 0u);
}
