/*
 * Builds delays, slowdowns and granulators from settings that fix their buffer sizes, and compares
 * a footprint worked out from the JSON beforehand, the bytes counted during the build and the
 * bytes the module reports holding. The first test keeps the footprint and the held bytes within
 * 32 KiB of the counted ones, for settings inside and outside the accepted ranges. The second
 * calls the range functions directly with floats. A changed limit or default has to be carried
 * through both case tables.
 */
#include "EffectTestSupport.h"

#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "modules/effects/delay/ZntDelay.h"
#include "modules/effects/time/SlowdownEffect.h"
#include "modules/effects/time/ZntGranulator.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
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
        // Each settings-sized footprint, of a value outside what its module takes: counted
        // as the module holds it, never below its smallest.
        {"@Delay", R"({"maxDelayTime":-1e30})", "a negative length: lines of one sample, not negative bytes"},
        {"@Delay", R"({"maxDelayTime":-1.0})", "just below nothing"},
        {"@Delay", R"({"maxDelayTime":"NaN"})", "no number reads as absent: 500 ms"},
        {"@Delay", R"({"maxDelayTime":1e30})", "a huge length reads as absent too"},
        {"@Slowdown", R"({"maxLengthSeconds":-1e30})", "a negative history: one sample"},
        {"@Slowdown", R"({"maxLengthSeconds":"NaN"})", "absent: the 20 s default"},
        {"@Slowdown", R"({"maxLengthSeconds":1e30})", "a huge history is held at 60 s"},
        {"@Granulator", R"({"maxDelayTime":-1e30})", "a negative ring is held at 100 ms"},
        {"@Granulator", R"({"maxDelayTime":"NaN","maxGrains":-5})", "absent: the 1 s default, no grains"},
        {"@Granulator", R"({"maxDelayTime":1e30,"maxGrains":1000000})", "held at 10 s and 256 grains"},
    };
    constexpr float rate = 96000.0f;
    // The rate is set before the rack is made, and the same rate goes to voiceFootprint, because
    // buffer lengths in time turn into samples through it: 30000 ms at 96000 Hz is 2,880,000
    // samples for one line.
    runAt(rate);
    rack = std::make_unique<Rack>(instrument.get());
    for (const Case& c : cases)
    {
        const Znt::ModuleTableRow* row = Znt::findModuleRow(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        picojson::value settings;
        ASSERT_EQ(Tamber::parseJson(settings, c.settings), "");
        // Asked before this case's module exists, so the figure can come only from the table row,
        // the settings and the rate.
        const double footprint = Znt::PluginFactory::getInstance()->voiceFootprint(*row, settings, rate);

        std::size_t taken = 0;
        double held = 0.0;
        {
            // The counter lives only for this scope. Small objects made on the way, such as the
            // state below, are allocated within it too, so the 32 KiB of slack in the checks has
            // to cover them.
            TestSupport::AllocationCounter counter;
            Znt::ZntEffect* module = rack->addPlugin(c.id, "Measured");
            ASSERT_NE(module, nullptr) << c.id;
            picojson::value state{picojson::object{{"uid", picojson::value("Measured")}, {"pluginSettings", settings}}};
            ASSERT_TRUE(module->setState(state)) << c.reason;
            // The state goes in before the voices are rebuilt, so that the rebuilt buffers have
            // the sizes it asks for.
            module->setProcessingLevel(1);
            module->rebuildVoices(false, true);
            taken = counter.peakBytes();
            held = module->heldVoiceBytes();
        }
        rack->detachPlugin("Measured")->destroy();
        // What the bound counts a live module at: its buffers, measured, not guessed.
        EXPECT_LE(held, static_cast<double>(taken)) << c.id << ", " << c.reason;
        // Together with the check above this brackets the held bytes: if 1,000,000 were taken,
        // held must lie between 967,232 and 1,000,000.
        EXPECT_GE(held + 32.0 * 1024.0, static_cast<double>(taken)) << c.id << ", " << c.reason << ": what it holds";
        EXPECT_LE(static_cast<double>(taken), footprint) << c.id << ", " << c.reason;
        // The footprint may err upwards only, and by no more than 32 KiB: for 1,000,000 bytes
        // taken it must lie between 1,000,000 and 1,032,768.
        EXPECT_GE(static_cast<double>(taken) + 32.0 * 1024.0, footprint)
            << c.id << ", " << c.reason << ": the lines measured, not guessed";
    }
}

TEST_F(EffectFootprintTest, ASizingSettingIsHeldWithinItsRangeWhateverTheValueGiven)
{
    // What the setters and the footprints read a sizing setting through: a value no state
    // can carry (NaN, infinities) as well as the ends.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        // A plain function pointer lets one table drive the static range functions of three
        // modules.
        float (*usable)(float) noexcept;
        float given;
        float held;
        const char* reason;
    };
    // Too large a value is treated in two ways: the delay falls back to its 500 ms default, while
    // the slowdown and the granulator stop at their upper limit. NaN gives the lower limit in all
    // three.
    const Case cases[] = {
        {&Znt::ZntDelay::usableMaxDelayTime, nan, 0.0f, "a delay's NaN: its smallest line"},
        {&Znt::ZntDelay::usableMaxDelayTime, -infinity, 0.0f, "below nothing"},
        {&Znt::ZntDelay::usableMaxDelayTime, 0.0f, 0.0f, "its smallest"},
        {&Znt::ZntDelay::usableMaxDelayTime, 30000.0f, 30000.0f, "its longest"},
        {&Znt::ZntDelay::usableMaxDelayTime, infinity, 500.0f, "beyond the cap reads as absent"},
        {&Znt::SlowdownEffect::usableHistorySeconds, nan, 0.0f, "a slowdown's NaN: its smallest history"},
        {&Znt::SlowdownEffect::usableHistorySeconds, -1.0f, 0.0f, "below nothing"},
        {&Znt::SlowdownEffect::usableHistorySeconds, infinity, 60.0f, "held at the longest"},
        {&Znt::ZntGranulator::usableRingTime, nan, 100.0f, "a granulator's NaN: its shortest rings"},
        {&Znt::ZntGranulator::usableRingTime, -infinity, 100.0f, "below the shortest"},
        {&Znt::ZntGranulator::usableRingTime, infinity, 10000.0f, "held at the longest"},
    };
    // The comparison is exact, and a NaN result would fail it, since NaN equals nothing, not even
    // itself.
    for (const Case& c : cases)
        EXPECT_EQ(c.usable(c.given), c.held) << c.reason;
}
