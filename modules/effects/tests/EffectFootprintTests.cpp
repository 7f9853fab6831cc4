#include "EffectTestSupport.h"

#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

using namespace EffectTests;

namespace {

class EffectFootprintTest : public EffectsFixture
{
};

} // namespace

TEST_F(EffectFootprintTest, AModuleSizedByItsSettingsIsMeasuredByThemBeforeItIsBuilt)
{
    struct Case
    {
        const char* id;
        const char* settings;
        const char* reason;
    };
    const Case cases[] = {
        {"@Delay", R"({"maxDelayTime":30000.0})", "the longest lines a state may ask for"},
        {"@Delay", R"({"maxDelayTime":5.0})", "short lines"},
        {"@Delay", R"({"maxDelayTime":90000.0})", "beyond the cap reads as absent: 500 ms"},
        {"@Slowdown", R"({"maxLengthSeconds":60.0})", "the longest history"},
        {"@Slowdown", R"({"maxLengthSeconds":0.5})", "a short history"},
        {"@Granulator", R"({"maxDelayTime":10000.0,"maxGrains":256})", "the longest rings and the most grains"},
        {"@Granulator", R"({"maxDelayTime":100.0})", "the shortest rings"},
    };
    constexpr float rate = 96000.0f;
    runAt(rate);
    rack = std::make_unique<Rack>(instrument.get());
    for (const Case& c : cases)
    {
        const Znt::ModuleTableRow* row = Znt::findModuleRow(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        picojson::value settings;
        ASSERT_EQ(Tamber::parseJson(settings, c.settings), "");
        const double footprint = Znt::PluginFactory::getInstance()->voiceFootprint(*row, settings, rate);

        std::size_t taken = 0;
        {
            TestSupport::AllocationCounter counter;
            Znt::ZntEffect* module = rack->addPlugin(c.id, "Measured");
            ASSERT_NE(module, nullptr) << c.id;
            picojson::value state{picojson::object{{"uid", picojson::value("Measured")}, {"pluginSettings", settings}}};
            ASSERT_TRUE(module->setState(state)) << c.reason;
            module->setProcessingLevel(1);
            module->rebuildVoices(false, true);
            taken = counter.peakBytes();
        }
        rack->detachPlugin("Measured")->destroy();
        EXPECT_LE(static_cast<double>(taken), footprint) << c.id << ", " << c.reason;
        EXPECT_GE(static_cast<double>(taken) + 32.0 * 1024.0, footprint)
            << c.id << ", " << c.reason << ": the lines measured, not guessed";
    }
}
