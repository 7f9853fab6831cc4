/*
 * Checks the texts and names of the instrument's parameters, their effect on gain, pan, transpose
 * and dry/wet, and how the keyboard state follows notes. A value that is set takes effect in
 * dispatchParameterChanges, so tests of derived values go through apply. Display texts are worked
 * out from the value passed in and need no dispatch.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace InstrumentTests;
using Znt::ZntInstrument;

namespace {

class InstrumentParameterTest : public InstrumentFixture
{
protected:
    /** Sets a parameter and lets the control tick's dispatch apply it. */
    void apply(int index, float value)
    {
        instrument->setParameter(index, value);
        instrument->dispatchParameterChanges();
    }

    /** An instrument of an effect product: it has a dry input and a Wet parameter. */
    void makeEffectProduct()
    {
        // The description has to be changed before the instrument is built again. The earlier
        // instrument is replaced, so values set on it and references into it do not carry over.
        project.setDescription(R"({"isSynth":false})");
        makeInstrument();
    }
};

// One row of the display table: the parameter, the value to show, the exact text expected, and a
// reason printed when they differ.
struct DisplayCase
{
    int index;
    float value;
    const char* text;
    const char* reason;
};

} // namespace

TEST_F(InstrumentParameterTest, DisplayTextsFollowTheParameterTable)
{
    // The transpose rows fit trunc(value · 24 + 0.5) − 12: 0.52 gives 12.98, cut to 12 and shown
    // as 0, while 1 gives 24.5, cut to 24 and shown as 12. The balance text puts the left share
    // first, so 0.25 reads 75:25.
    const DisplayCase cases[] = {
        {ZntInstrument::LevelParameter, 0.5f, "-6.0 dB", "20·log10(0.5) with one decimal"},
        {ZntInstrument::LevelParameter, 1.0f, "0.0 dB", "full level"},
        {ZntInstrument::LevelParameter, 0.0f, "-oo", "silence"},
        {ZntInstrument::LevelParameter, 0.0005f, "-oo", "below 0.001 counts as silence"},
        {ZntInstrument::PanParameter, 0.5f, "C", "balance text"},
        {ZntInstrument::PanParameter, 0.25f, "75:25", "balance text"},
        {ZntInstrument::TransposeParameter, 0.0f, "-12", "lowest transpose"},
        {ZntInstrument::TransposeParameter, 0.5f, "0", "centre"},
        {ZntInstrument::TransposeParameter, 1.0f, "12", "highest transpose"},
        {ZntInstrument::TransposeParameter, 0.52f, "0", "trunc(12.98) − 12"},
        {3, 0.5f, "50 %", "an unused parameter shows the base percentage"},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(instrument->getParameterDisplay(c.index, c.value), c.text) << c.reason;
}

TEST_F(InstrumentParameterTest, TheLevelDisplayFollowsTheProductsOutputGain)
{
    project.instrumentOutputGain = 2.0f;
    // The output gain multiplies the level before the conversion: 0.5 · 2 = 1, which is 0 dB. The
    // applied gain below includes it as well: 0.25 · 2 = 0.5.
    EXPECT_EQ(instrument->getParameterDisplay(ZntInstrument::LevelParameter, 0.5f), "0.0 dB");
    apply(ZntInstrument::LevelParameter, 0.25f);
    EXPECT_FLOAT_EQ(instrument->getLevelGain(), 0.5f);
}

TEST_F(InstrumentParameterTest, NamesDefaultsAndPolesFollowTheTable)
{
    EXPECT_EQ(instrument->getNumParameters(), 7);
    EXPECT_EQ(instrument->getParameterName(0), "Level");
    EXPECT_EQ(instrument->getParameterName(1), "Pan");
    EXPECT_EQ(instrument->getParameterName(2), "Transpose");
    for (int i : {3, 4, 5})
        EXPECT_EQ(instrument->getParameterName(i), "Unused") << i;
    EXPECT_EQ(instrument->getParameterName(6), "Unused") << "a synth has no wet signal";
    EXPECT_TRUE(instrument->isParameterBipolar(1));
    EXPECT_TRUE(instrument->isParameterBipolar(2));
    EXPECT_FALSE(instrument->isParameterBipolar(0));
    // Parameter 6 defaults to full wet even in a synth, where it has no name of its own.
    EXPECT_FLOAT_EQ(instrument->getParameter(6), 1.0f);
    EXPECT_FLOAT_EQ(instrument->getParameter(0), 0.5f);

    makeEffectProduct();
    EXPECT_EQ(instrument->getParameterName(6), "Wet");
}

TEST_F(InstrumentParameterTest, PanFollowsTheQuarterSineLawWithUnitGainAtTheCentre)
{
    apply(ZntInstrument::PanParameter, 0.5f);
    EXPECT_FLOAT_EQ(instrument->getLeftPanGain(), 1.0f);
    EXPECT_FLOAT_EQ(instrument->getRightPanGain(), 1.0f);

    apply(ZntInstrument::PanParameter, 0.0f);
    // A pure quarter sine scaled to 1 at the centre would reach √2, about 1.41421. The expected
    // value is slightly lower, and the tolerance of 0.0001 is tight enough to tell the two apart.
    EXPECT_NEAR(instrument->getLeftPanGain(), 1.41360f, 1e-4f);
    EXPECT_FLOAT_EQ(instrument->getRightPanGain(), 0.0f);
}

TEST_F(InstrumentParameterTest, TransposeBecomesWholeSemitonesThatOscillatorsAdd)
{
    apply(ZntInstrument::TransposeParameter, 0.0f);
    EXPECT_EQ(instrument->getGlobalTranspose(), -12);
    apply(ZntInstrument::TransposeParameter, 0.52f);
    // The applied value is cut the same way as the display text, so what is shown and what is
    // played agree.
    EXPECT_EQ(instrument->getGlobalTranspose(), 0);
    apply(ZntInstrument::TransposeParameter, 1.0f);
    EXPECT_EQ(instrument->getGlobalTranspose(), 12);
}

TEST_F(InstrumentParameterTest, WetMovesTheDryWetTargetOnlyInAnEffectProduct)
{
    apply(ZntInstrument::WetParameter, 0.0f);
    EXPECT_FLOAT_EQ(instrument->getDryWet().target, 1.0f) << "a synth ignores Wet";

    makeEffectProduct();
    apply(ZntInstrument::WetParameter, 0.0f);
    EXPECT_FLOAT_EQ(instrument->getDryWet().target, 0.0f);
    // 0.2 % of the distance from 1 to 0, taken when the target is set.
    EXPECT_FLOAT_EQ(instrument->getDryWet().snapThreshold, 0.002f);
    EXPECT_FALSE(instrument->getDryWet().done);

    // No block has been rendered, so current has not moved yet while the target is 0. Aiming at
    // current leaves no distance to cover, and no tick is needed to finish.
    apply(ZntInstrument::WetParameter, instrument->getDryWet().current);
    EXPECT_TRUE(instrument->getDryWet().done) << "a change to the current value is done at once";
}

TEST_F(InstrumentParameterTest, TheKeyboardStateTracksKeysAndStillTellsTheInstrument)
{
    instrument->noteOn(0, 60, 100);
    instrument->noteOn(0, 64, 90);
    EXPECT_TRUE(instrument->isKeyDown(60));
    EXPECT_EQ(instrument->getKeyVelocity(64), 90);
    EXPECT_EQ(instrument->getLastKey(), 64);
    EXPECT_EQ(instrument->getHeldKeyCount(), 2);

    // In MIDI a note-on with velocity 0 means note-off.
    instrument->noteOn(0, 60, 0);
    EXPECT_FALSE(instrument->isKeyDown(60)) << "velocity 0 lifts the key";
    EXPECT_EQ(instrument->getLastKey(), 64) << "and does not become the last key";
    // Two presses and the velocity 0 call make three, so this counter counts note-on calls and not
    // keys held.
    EXPECT_EQ(instrument->getPressCount(), 3) << "the instrument's note-on still runs";

    instrument->channelAftertouch(0, 127);
    // The full MIDI value 127 maps to exactly 1.
    EXPECT_FLOAT_EQ(instrument->getChannelPressure(), 1.0f);
    instrument->allNotesOff(0);
    EXPECT_FALSE(instrument->isKeyDown(64));
    EXPECT_EQ(instrument->getHeldKeyCount(), 0);
    // Letting go of all keys does not reset the last key.
    EXPECT_EQ(instrument->getLastKey(), 64);
}
