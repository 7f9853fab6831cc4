/*
 * Checks soloing in both modes the instrument knows: an exclusive one, where a new solo turns the
 * previous one off, and a counted one, where several layers stay soloed and the instrument keeps
 * only their number. The tests set the Solo parameter of plain layers and read the instrument's
 * count and solo layer straight after. The mode comes from the project description.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;

namespace {

class LayerSoloTest : public InstrumentFixture
{
protected:
    void useCountedSolo()
    {
        // The description is set before the instrument is built, so the new instrument has it from
        // the start; layers are added after that.
        project.setDescription(R"({"exclusiveLayerSolo":false})");
        makeInstrument();
    }

    static void solo(ZntLayer* layer, bool on) { layer->setParameter(ZntLayer::Solo, on ? 1.0f : 0.0f); }
};

} // namespace

TEST_F(LayerSoloTest, ExclusiveSoloKeepsOneSoloLayerAndSwitchesThePreviousOff)
{
    ZntLayer* a = instrument->addLayer("A");
    ZntLayer* b = instrument->addLayer("B");

    solo(a, true);
    solo(b, true);

    EXPECT_EQ(instrument->getSoloLayer(), b);
    EXPECT_FALSE(a->isSolo());
    EXPECT_FLOAT_EQ(a->getParameter(ZntLayer::Solo), 0.0f);
    EXPECT_EQ(instrument->getSoloedCount(), 1);

    solo(b, false);
    EXPECT_EQ(instrument->getSoloLayer(), nullptr);
    EXPECT_EQ(instrument->getSoloedCount(), 0);
}

TEST_F(LayerSoloTest, CountedSoloCountsTheSoloedLayersOfTheStack)
{
    useCountedSolo();
    ZntLayer* a = instrument->addLayer("A");
    ZntLayer* b = instrument->addLayer("B");
    instrument->addLayer("C");

    // The third layer is never touched, so the counts 1, 2, 1, 0 come from A and B alone.
    struct Step
    {
        ZntLayer* layer;
        bool on;
        int count;
    } steps[] = {{a, true, 1}, {b, true, 2}, {a, false, 1}, {b, false, 0}};
    for (const Step& step : steps)
    {
        solo(step.layer, step.on);
        EXPECT_EQ(instrument->getSoloedCount(), step.count);
        EXPECT_EQ(instrument->getSoloLayer(), nullptr) << "counted solo names no solo layer";
    }
}

TEST_F(LayerSoloTest, RemovingASoloedLayerLowersTheCountAndClearsTheSoloLayer)
{
    useCountedSolo();
    ZntLayer* a = instrument->addLayer("A");
    ZntLayer* b = instrument->addLayer("B");
    solo(a, true);
    solo(b, true);
    // removeModule takes the layer out and leaves the object alive, so the test destroys it
    // itself; B keeps the count at 1.
    instrument->removeModule("A");
    a->destroy();
    EXPECT_EQ(instrument->getSoloedCount(), 1);

    makeInstrument();
    ZntLayer* exclusive = instrument->addLayer("X");
    ZntLayer* other = instrument->addLayer("Y");
    solo(exclusive, true);
    instrument->removeModule("Y");
    other->destroy();
    EXPECT_EQ(instrument->getSoloedCount(), 1) << "an unsoloed layer leaves the count alone";
    instrument->removeModule("X");
    EXPECT_EQ(instrument->getSoloLayer(), nullptr) << "the solo pointer goes before the layer does";
    EXPECT_EQ(instrument->getSoloedCount(), 0);
    exclusive->destroy();
}
