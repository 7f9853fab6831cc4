/*
 * Loads JSON states into a real instrument and checks which modules come out, in what order, and
 * what the user is told. The fixture registers the chain creators on the shared factory first,
 * because the states name container modules and older bus racks that the bare instrument does not
 * know. Both tests then parse a state, pass it to setState and read the result back through
 * uidsOf, findModule and the layer list. The alert sink is compared against a count taken just
 * before the load.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/chains/ChainCreators.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace InstrumentTests;
using Znt::Testing::gainId;

namespace {

// The effect containers inside a real instrument: the instrument knows no container,
// the chain family attaches their creators and the reader of older states' buses.
class ChainsInInstrumentTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        Znt::registerChainCreators(*Znt::PluginFactory::getInstance());
    }

    /** Gives the instrument a state, so that it writes its own. */
    void applyEmptyState()
    {
        picojson::value empty = parse(R"({"path":"@ZntInstrument","uid":"Instrument"})");
        ASSERT_TRUE(instrument->setState(empty));
    }

    TestSupport::RecordingAlertSink alerts;
};

} // namespace

TEST_F(ChainsInInstrumentTest, ModulesThisBuildLacksAreLeftOutAndNamedOnceInOneAlert)
{
    applyEmptyState();
    // An effect that exists before the load. The rack expected below does not hold it, so setState
    // must replace the rack and not append to it.
    instrument->addEffect(gainId, "Playing");
    const std::size_t alertsBefore = alerts.count();
    // Unknown keys at every depth a state holds modules: instrument racks, a module's
    // feedback effect, a container's rack, a layer's rack; one key twice.
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"Instrument",
        "mods":[{"path":"@NoSuchModulator","uid":"M"}],
        "fxs":{"a":[{"path":"@NoSuchModule","uid":"Gone"},
                    {"path":"@TestGain","uid":"Kept","customFeedbackPlugin":{"path":"@NoSuchFeedback","uid":"F"}},
                    {"path":"@ParallelChain","uid":"Chain","mods":[],
                     "fxs":{"a":[{"path":"@NoSuchModule","uid":"InChain"},{"path":"@TestGain","uid":"ChainGain"}]}}]},
        "layers":[{"path":"@ZntLayer","uid":"L",
                   "oscs":[{"path":"@NoSuchOscillator","uid":"O"},{"path":"@TestSine","uid":"L.sine"}]}]})");

    EXPECT_TRUE(instrument->setState(state)) << "what the build has is loaded";
    // "Kept" stays although its feedback module is unknown: a missing child does not take its
    // parent with it.
    EXPECT_EQ(uidsOf(instrument->getEffects()), (std::vector<std::string>{"Kept", "Chain"}));
    EXPECT_NE(instrument->findModule({}, "ChainGain"), nullptr);
    EXPECT_EQ(instrument->findModule({}, "InChain"), nullptr);
    ASSERT_NE(instrument->getLayers().find("L"), nullptr);
    EXPECT_EQ(uidsOf(instrument->getLayers().find("L")->getOscillators()), std::vector<std::string>{"L.sine"});
    // ASSERT and not EXPECT, because back() below must not run on an empty list.
    ASSERT_EQ(alerts.count(), alertsBefore + 1) << "one alert for the whole state";
    EXPECT_EQ(alerts.alerts().back().title, "Error");
    // The keys stand in the order the state is walked: mods, fxs, layers. @NoSuchModule occurs as
    // "Gone" and as "InChain" but is named once.
    EXPECT_EQ(alerts.alerts().back().message,
              "This preset uses modules that this plugin version does not have: @NoSuchModulator, @NoSuchModule, "
              "@NoSuchFeedback, @NoSuchOscillator. It was loaded without them.");

    picojson::value known =
        parse(R"({"path":"@ZntInstrument","uid":"Instrument","fxs":{"a":[{"path":"@TestGain","uid":"G"}]}})");
    EXPECT_TRUE(instrument->setState(known));
    EXPECT_EQ(instrument->addEffect("@NoSuchModule", "ByScript"), nullptr);
    EXPECT_EQ(alerts.count(), alertsBefore + 1)
        << "a later state names nothing again, and a script's add call answers null without an alert";
}

TEST_F(ChainsInInstrumentTest, OlderBusStatesBecomeBusesInFrontOfTheEffects)
{
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"I","fxs":{"a":[{"path":"@TestGain","uid":"Fx"}]},
                                      "fxBuses":[{"a":[]},{"a":[]},{"a":[{"path":"@TestGain","uid":"InBus3"}]}]})");
    ASSERT_TRUE(instrument->setState(state));
    // Empty buses count too: three entries give three buses, the highest number first, all ahead
    // of "Fx".
    EXPECT_EQ(uidsOf(instrument->getEffects()), (std::vector<std::string>{"Bus3", "Bus2", "Bus1", "Fx"}));
    EXPECT_EQ(instrument->getNumBuses(), 3u);
    EXPECT_NE(instrument->findModule({}, "InBus3"), nullptr);
}
