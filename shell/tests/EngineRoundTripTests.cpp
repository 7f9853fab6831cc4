// What the product engine plays is what it saves, over the whole states the tests hold.
// Each is loaded, played and saved; the save loaded into a fresh engine, played and saved
// again: both saves the same, both sounds the same to the bit.

#include "shell/tests/EngineRoundTrip.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace EngineTests;

// The demo product, packed from its sources, under round trips.
class EngineRoundTripTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(ProjectFixtures::pack(VANTOR_DEMO_DATA, product.folder.file("data.zntz")));
    }

    TestSupport::StateRoundTrip roundTrip() const { return roundTripsOver(product.path()); }
};

} // namespace

TEST_F(EngineRoundTripTest, ALayerSavesTheClonesItsEntryMadeAndNoOthers)
{
    // Five delays of 30 s: one layer of them fits the memory a state may take, four do not.
    std::string delays;
    for (int i = 0; i < 5; ++i)
        delays += std::string(i == 0 ? "" : ",") + R"({"path":"@Delay","uid":"Long)" + std::to_string(i) +
                  R"(","parameters":["-","-","-",0.0],"pluginSettings":{"maxDelayTime":30000}})";
    const auto withLayer = [](const std::string& entry) {
        return R"({"path":"@ZntInstrument","uid":"Instrument","programName":"Layers","fxs":{"a":[{"path":"@Gain",)"
               R"("uid":"Output"}]},"layers":[)" +
               entry + "]}";
    };
    const struct
    {
        const char* reason;
        std::string state;
        std::size_t layers;
    } cases[] = {
        {"the settings count clones, the entry none",
         withLayer(R"({"path":"@ZntLayer","uid":"L",)"
                   R"("pluginSettings":{"numClones":3}})"),
         1},
        {"the same, the layer holding five long delays",
         withLayer(R"({"path":"@ZntLayer","uid":"L","pluginSettings":{"numClones":3},"fxs":{"a":[)" + delays + "]}}"),
         1},
        {"the entry counts two, the settings five",
         withLayer(R"({"path":"@ZntLayer","uid":"L","numClones":2,"pluginSettings":{"numClones":5}})"), 3},
        {"the entry's count no number, the settings three",
         withLayer(R"({"path":"@ZntLayer","uid":"L","numClones":"abc","pluginSettings":{"numClones":3}})"), 1},
        {"the entry counts one, its saved clone after it",
         withLayer(R"({"path":"@ZntLayer","uid":"L","numClones":1,"pluginSettings":{"numClones":1}},)"
                   R"({"clonedFrom":"L","cloneIndex":1,"uid":"L[2]"})"),
         2},
    };
    const TestSupport::StateRoundTrip check = roundTrip();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        std::string saved;
        {
            EngineRoundTrip engine(product.path());
            engine.load(c.state);
            EXPECT_FALSE(engine.getEngine().refusedLastHostState());
            EXPECT_EQ(engine.getEngine().getInstrument()->getLayers().size(), c.layers) << "as the entry makes them";
            saved = engine.save();
        }
        EngineRoundTrip again(product.path());
        again.load(saved);
        EXPECT_FALSE(again.getEngine().refusedLastHostState()) << "what the engine took it takes again";
        EXPECT_EQ(again.getEngine().getInstrument()->getLayers().size(), c.layers) << "and plays as many layers";
        EXPECT_TRUE(check.playsWhatItSaves(c.state));
    }
}
