// The primary instrument's answers to the hub: the panel warning, module parameters
// by uid, the instrument itself.

#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/instrument/PanelUpdateWarning.h"
#include "tests/support/RecordingAlertSink.h"

#include <chrono>

using namespace InstrumentTests;

namespace {

// A clock the test moves by hand.
std::chrono::steady_clock::time_point testNow{};

std::chrono::steady_clock::time_point readTestClock()
{
    return testNow;
}

class InstrumentWiringTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        // Must precede the base SetUp, whose makeInstrument reads the flag; a non-primary
        // instrument would leave the hub's requests unanswered.
        primaryInstrument = true;
        InstrumentFixture::SetUp();
        // The warning keeps its state and clock outside the fixture, so both are put back around
        // each test; otherwise an earlier test's timing could carry over.
        Znt::PanelUpdateWarning::reset();
        Znt::PanelUpdateWarning::setClock(&readTestClock);
    }

    void TearDown() override
    {
        Znt::PanelUpdateWarning::setClock(nullptr);
        Znt::PanelUpdateWarning::reset();
        InstrumentFixture::TearDown();
    }

    TestSupport::RecordingAlertSink alerts;
};

TEST_F(InstrumentWiringTest, PanelWarningsShowAtMostOneBoxInTwoSeconds)
{
    using std::chrono::milliseconds;
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    struct Case
    {
        int atMs;
        std::size_t boxes;
        const char* why;
    };
    // The box counts are running totals. The refused request at 1000 does not restart the wait:
    // 2500 is measured from 0 and exceeds two seconds, whereas from 1000 it would be only 1500. At
    // 3500 just 1000 ms have passed since the box.
    const Case cases[] = {
        {0, 0, "the first request only starts the clock"},
        {1000, 0, "one second later is too soon"},
        {2500, 1, "more than two seconds after the first"},
        {3500, 1, "one second after the box"},
    };
    for (const Case& c : cases)
    {
        testNow = start + milliseconds(c.atMs);
        hub.newerPanelVersion.fire("Filter");
        EXPECT_EQ(alerts.count(), c.boxes) << c.atMs << " ms: " << c.why;
    }
    // Stops the test when there is no alert, since the lines below index the first one.
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].title, "Warning");
    EXPECT_EQ(alerts.alerts()[0].message, "This preset requires an update to the Filter panel");
    EXPECT_EQ(alerts.alerts()[0].level, 1u);
}

TEST_F(InstrumentWiringTest, AModuleParameterIsSetByUidAndUnknownUidsAreIgnored)
{
    Znt::ZntPlugin* gain = instrument->addEffect(Znt::Testing::gainId, "Level");
    ASSERT_NE(gain, nullptr);
    hub.setModuleParameter.fire("Level", 3, 0.3f);
    EXPECT_FLOAT_EQ(gain->getParameter(3), 0.3f);
    // 0.9 differs from the stored 0.3, so a value landing on the wrong module would show.
    hub.setModuleParameter.fire("Missing", 3, 0.9f);
    EXPECT_FLOAT_EQ(gain->getParameter(3), 0.3f);
}

TEST_F(InstrumentWiringTest, ANonPrimaryInstrumentAnswersNothing)
{
    instrument->makePrimary(false);
    // Starts null, so a query that nobody answers leaves it null.
    Znt::ZntInstrument* answered = nullptr;
    hub.queryInstrument.fire(answered);
    EXPECT_EQ(answered, nullptr);
    instrument->makePrimary(true);
    hub.queryInstrument.fire(answered);
    EXPECT_EQ(answered, instrument.get());
}

} // namespace
