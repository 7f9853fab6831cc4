/*
 * Checks the path of a host value through the parameter definitions to a module looked up by uid,
 * and back again as a number and a text. The fixture builds a project, a context over it, an
 * instrument on that context and a resolver over the instrument, in that order. The test binds one
 * parameter, deletes the module it reached and creates another under the same uid, with no second
 * bind.
 */
#include "engine/instrument/parameters/InstrumentParameterResolver.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"
#include "engine/modules/tests/ModuleTestSupport.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "tests/support/RecordingAlertSink.h"

using namespace ModuleTests;
using InstrumentTests::BareInstrument;

namespace {

// Host parameters bound to the modules of a real instrument, through the project's
// context: a module that goes takes itself out of the parameters' caches.
class ParameterBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Znt::Testing::startWithFreshRegistry();
        project = std::make_unique<Znt::ZntProject>(&hub);
        context = std::make_unique<Znt::ZntProjectContext>(*project);
        instrument = std::make_unique<BareInstrument>(&hub, context.get());
        instrument->start();
        resolver = std::make_unique<Znt::InstrumentParameterResolver>(*instrument);
    }

    void TearDown() override
    {
        // The instrument goes while the project and its context are still alive, since a module
        // that leaves is taken out of the parameters' caches through that context.
        instrument.reset();
        Tamber::IExecutionner::executeAll(nullptr);
        Platform::UiThread::reset();
    }

    Owned<ProbeModule> makeProbe(const std::string& uid)
    {
        Owned<ProbeModule> probe(new ProbeModule(instrument.get(), uid));
        probe->setInstrument(instrument.get());
        probe->start();
        return probe;
    }

    TestSupport::RecordingAlertSink alerts;
    Znt::PluginEvents hub;
    std::unique_ptr<Znt::ZntProject> project;
    std::unique_ptr<Znt::ZntProjectContext> context;
    std::unique_ptr<BareInstrument> instrument;
    std::unique_ptr<Znt::InstrumentParameterResolver> resolver;
};

TEST_F(ParameterBindingTest, HostValuesReachModulesFoundByUidAndARemovedModuleIsForgotten)
{
    auto filter = makeProbe("Filter");
    auto& definition = project->getParametersDefinition();
    // The host range from x1 to x2 spans the module's whole range: host 0.25 lies halfway between
    // 0 and 0.5, so parameter 3 gets 0.5, shown as 50 %, and computeValue maps it back to 0.25.
    definition.init(R"([{"id":"Cut","m":{"t":"Filter","p":3,"x1":0,"x2":0.5}}])");
    std::vector<float> values(1, 0.0f);
    definition.bindToInstrument(resolver.get());
    definition.setParameterValue(resolver.get(), values, 0, 0.25f);
    EXPECT_FLOAT_EQ(filter->getParameter(3), 0.5f);
    EXPECT_FLOAT_EQ(definition.computeValue(resolver.get(), values, 0), 0.25f);
    EXPECT_EQ(definition.formatValue(resolver.get(), values, 0, 0.25f), "50 %");

    filter.reset(); // the module unregisters; the project's context makes the definitions forget it
    definition.setParameterValue(resolver.get(), values, 0, 0.4f); // must not reach the deleted module
    EXPECT_EQ(values[0], 0.4f);

    auto again = makeProbe("Filter");
    // Host 0.5 is x2, the top of the range, hence 1.0 in the module.
    definition.setParameterValue(resolver.get(), values, 0, 0.5f);
    EXPECT_FLOAT_EQ(again->getParameter(3), 1.0f) << "the UI thread finds the new module by its uid";
    EXPECT_EQ(alerts.count(), 0u);
}

} // namespace
