/*
 * Tests two utility modules: a slot that keeps a modulation link between a chosen source and a
 * chosen target, and a control that loads panel presets into another module. Values go in through
 * the parameter setters; the slot acts on them at its control tick, the preset control within the
 * setter itself. On the UI thread the work happens at once, off it the work waits for a tick of
 * the manual timer. Results are read from the recorded link requests and scripts, from the
 * modulators' links and from the filter's parameter 5. The two record vectors grow through a whole
 * test, so a test clears them where earlier entries would disturb a check.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "modules/modulators/ZntFreedrawCurve.h"
#include "modules/modulators/ZntModulationMatrixSlot.h"
#include "modules/modulators/ZntPanelPresetControl.h"
#include "platform/TimerDriver.h"
#include "platform/UiThread.h"
#include "tests/support/AllocationCounter.h"

#include <memory>
#include <string>
#include <vector>

using KindTests::ProbeFilter;
using KindTests::ValueModulator;
using Znt::ZntModulationMatrixSlot;
using Znt::ZntPanelPresetControl;
using Znt::Testing::Owned;

namespace {

// The utilities over a real project whose main content holds a modulation-matrix
// configuration (four modulators "M1" to "M4", the freedraw "Curve" at its playhead,
// two targets of the filter "F") and three panel presets of the filter, each setting
// its parameter 5 to its own value. The instance has a main timer on a manual
// driver, so that work deferred to the UI thread runs at a tick the test chooses.
// Link requests are answered as the instrument answers them, and counted.
class UtilityModulesTest : public ModulatorTests::ModulatorFixture
{
protected:
    // The order matters: the files must be on disk before loadProject reads the folder, the
    // context is built on the loaded project, and the instrument is started before the first
    // module is made.
    void SetUp() override
    {
        ModulatorFixture::SetUp();
        Platform::UiThread::setCurrent();
        folder.write("pack/contentDescription.json", ProjectFixtures::contentDescription("Pack", "VNTQ", "PACK"));
        folder.write("pack/modulationMatrixConfig.json", R"({
            "sources": [{"uid":"M1"}, {"uid":"M2","output":0}, {"uid":"M3"}, {"uid":"M4"}, {"uid":"Curve","output":1},
                        {"uid":"F"}, "not an object", {"uid":7}],
            "targets": [{"uid":"F","param":5}, {"uid":"F","param":6}, {"uid":"Gone","param":5}],
            "ignored": true})");
        // Parameter 5 is the sixth value of the array, so loading A, B or C leaves 0.1, 0.2 or 0.3
        // there. The tests recognise the loaded preset by that number alone.
        for (const auto& [name, value] : {std::pair{"A", "0.1"}, std::pair{"B", "0.2"}, std::pair{"C", "0.3"}})
            folder.write(std::string("pack/panelPresets/@KindsFilter/") + name + ".json",
                         std::string(R"({"parameters":[1.0,0.0,0.0,0.0,0.0,)") + value + "]}");
        host = std::make_unique<ProjectFixtures::TestHost>(
            ProjectFixtures::description(R"(,"wantsPanelPresetNotifications":true)"), folder.file("user"));
        realProject = std::make_unique<Znt::ZntProject>(&hub, host.get());
        realProject->loadProject(folder.file("pack"));
        context = std::make_unique<Znt::ZntProjectContext>(*realProject);
        hub.setInstanceServices({&timer, &queue, nullptr, nullptr});
        instrument = std::make_unique<Znt::Testing::TestInstrument>(&hub, context.get());
        instrument->start();

        answerLinkRequests();
        // The record holds the source's uid but not the target or the parameter, so a test that
        // cares about those reads them from the modulator's links.
        holder.subscribe(hub.linkCreationRequested, [this](Znt::ZntModulator* m, Znt::ZntPlugin*, int, int) {
            requests.push_back("create " + m->getUID());
        });
        // The number is the link's index within its modulator at the time of the request: "remove
        // M1 0" is the first link of M1.
        holder.subscribe(hub.linkRemovalRequested, [this](Znt::ZntModulator* m, int index) {
            requests.push_back("remove " + m->getUID() + " " + std::to_string(index));
        });
        holder.subscribe(hub.evaluateScript, [this](std::string& script) { scripts.push_back(script); });

        for (const char* name : {"M1", "M2", "M3", "M4"})
            modulators.push_back(make<ValueModulator>(name, 1));
        filter = make<ProbeFilter>("F", 1);
    }

    // Modules go first, while the instrument, the context and the project they were made under
    // still exist. The hub belongs to the base fixture and outlives this class's members, so its
    // pointers to the timer and the queue are cleared here, before those two are destroyed.
    void TearDown() override
    {
        slot.reset();
        control.reset();
        curve.reset();
        filter.reset();
        modulators.clear();
        instrument.reset();
        hub.setInstanceServices({});
        context.reset();
        realProject.reset();
        ModulatorFixture::TearDown();
    }

    // The cast holds because the timer member is built with a ManualTimerDriver; another driver
    // there would make it undefined behaviour.
    void tickTimer() { static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick(); }

    /** Sets a parameter of the module and runs the control tick that hands it to the voice. */
    static void set(Znt::ZntPlugin& module, int index, float value)
    {
        module.setParameter(index, value);
        module.controlBlockTick();
    }

    /** The Source value that selects source entry (from 1) of the eight, or target entry of the three. */
    static float source(int entry) { return static_cast<float>(entry) / 8.0f; }
    static float target(int entry) { return static_cast<float>(entry) / 3.0f; }

    // Counts from 1 so that modulator(2) is "M2". A test that resets an element of the vector must
    // not ask for it here afterwards, since the null pointer would be dereferenced.
    Znt::ZntModulator& modulator(int n) { return *modulators[static_cast<std::size_t>(n - 1)]; }

    /** A panel-preset control whose state names the target, after the after-load pass. */
    ZntPanelPresetControl& makeControl(const std::string& targetName)
    {
        // The previous control goes before the next one of the same name is made. A reference
        // returned by an earlier call dangles from here on.
        control.reset();
        control = make<ZntPanelPresetControl>("Presets");
        picojson::value state{picojson::object{}};
        // Starting from the control's own saved state keeps its other fields as the control writes
        // them, so the target's name is the one thing a test varies.
        control->getState(state);
        state.get<picojson::object>()["targetPlugin"] = picojson::value(targetName);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a reference.
        EXPECT_TRUE(control->setState(state));
        control->cachePresetParameters(0);
        control->cachePresetParameters(1);
        return *control;
    }

    TestSupport::TemporaryFolder folder;
    std::unique_ptr<ProjectFixtures::TestHost> host;
    std::unique_ptr<Znt::ZntProject> realProject;
    std::unique_ptr<Znt::ZntProjectContext> context;
    // The queue is constructed with the timer's address, so the timer is declared first;
    // destruction runs the other way and the queue goes before its timer.
    Tamber::MainTimer timer{100, std::make_unique<Platform::ManualTimerDriver>()};
    Tamber::GlobalEventsQueue queue{&timer};
    std::vector<std::string> requests;
    std::vector<std::string> scripts;
    std::vector<Owned<ValueModulator>> modulators;
    Owned<ProbeFilter> filter;
    Owned<Znt::ZntFreedrawCurve> curve;
    Owned<ZntModulationMatrixSlot> slot;
    Owned<ZntPanelPresetControl> control;
};

} // namespace

// Modulation-matrix slot ------------------------------------------------------------------------------------------

TEST_F(UtilityModulesTest, TheSlotsChoicesHaveOnePositionPerEntryAndNoneAtZero)
{
    struct Case
    {
        float v;
        std::size_t count;
        int choice;
        const char* why;
    };
    // With four entries choice k is centred on k / 4 and its band starts half a step lower: 0.12
    // gives trunc(0.48 + 0.5) = 0, while choice 1 begins at 0.125. An empty list gives trunc(0.5)
    // = 0 whatever the value, so no entry of it can be chosen.
    const Case cases[] = {
        {0.0f, 4, 0, "0 chooses nothing"},
        {0.12f, 4, 0, "trunc(0.98) is still nothing"},
        {0.5f, 4, 2, "trunc(2.5): the second entry"},
        {1.0f, 4, 4, "1 the last"},
        {1.0f, 0, 0, "an empty list offers nothing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ZntModulationMatrixSlot::choiceFor(c.v, c.count), c.choice);
    }
}

TEST_F(UtilityModulesTest, TheSlotShowsItsChoicesByTheChosenModulesNames)
{
    curve = make<Znt::ZntFreedrawCurve>("Curve", 1);
    slot = make<ZntModulationMatrixSlot>("Slot");
    // The malformed entries are counted too. They keep their positions, because dropping one would
    // shift the later entries and make a stored parameter value point at a different module.
    ASSERT_EQ(slot->getSources().size(), 8u);
    ASSERT_EQ(slot->getTargets().size(), 3u);
    struct Case
    {
        int index;
        float v;
        std::string text;
        const char* why;
    };
    // The text is worked out from the value passed in, without setting the parameter first. Mode
    // has no "None" position: its values scale by 5, so 0.5 gives trunc(2.5 + 0.5) = 3. Entries
    // that cannot be resolved to a usable module read "None", the same text as no choice.
    const Case cases[] = {
        {ZntModulationMatrixSlot::Source, 0.0f, "None", "no choice"},
        {ZntModulationMatrixSlot::Source, source(2), modulator(2).getInstanceName(), "a single output: the name alone"},
        {ZntModulationMatrixSlot::Source, source(5), curve->getInstanceName() + ":Playhead", "and the output's name"},
        {ZntModulationMatrixSlot::Source, source(6), "None", "a module that is no modulator"},
        {ZntModulationMatrixSlot::Source, source(7), "None", "an entry that is no object"},
        {ZntModulationMatrixSlot::Source, source(8), "None", "a uid that is no string"},
        {ZntModulationMatrixSlot::Target, target(2), filter->getInstanceName() + ":" + filter->getParameterName(6),
         "a target shows the module and its parameter"},
        {ZntModulationMatrixSlot::Target, target(3), "None", "a module that does not exist"},
        {ZntModulationMatrixSlot::Mode, 0.5f, "Reverse Scaled", "trunc(3.0)"},
        {ZntModulationMatrixSlot::Shaper, 1.0f, "Quantize75100", "the last curve"},
        {ZntModulationMatrixSlot::Enabled, 0.5f, "OFF", "on above 0.5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(slot->getParameterDisplay(c.index, c.v), c.text);
    }
}

TEST_F(UtilityModulesTest, TheSlotKeepsExactlyOneLinkBetweenItsSourceAndTarget)
{
    slot = make<ZntModulationMatrixSlot>("Slot");
    // Amount and Mode are set before any link exists; the slot has to hold them and apply them to
    // the link it creates later.
    slot->setParameter(ZntModulationMatrixSlot::Amount, 0.4f);
    slot->setParameter(ZntModulationMatrixSlot::Mode, 0.2f);
    set(*slot, ZntModulationMatrixSlot::Source, source(1));
    EXPECT_TRUE(requests.empty()) << "a source without a target makes no link";
    set(*slot, ZntModulationMatrixSlot::Target, target(1));
    ASSERT_EQ(requests, std::vector<std::string>{"create M1"});
    ASSERT_EQ(modulator(1).getNumLinks(), 1u);
    EXPECT_EQ(slot->getLinkNumber(), 0);
    // This is a reference to the links of M1, so the expectations further down see later edits
    // without fetching it again. It does not follow the slot to M2.
    const auto& links = modulator(1).getLinks();
    EXPECT_EQ(links.getLinkUid(0), "F");
    EXPECT_EQ(links.getLinkTargetParameter(0), 5);
    EXPECT_FLOAT_EQ(links.getLinkAmount(0), 0.4f) << "the new link takes the slot's properties";
    EXPECT_EQ(links.getLinkPolarity(0), 1u) << "trunc(0.2 x 5 + 0.5): Bipolar";

    slot->updateLink();
    EXPECT_EQ(requests.size(), 1u) << "the same pair again makes nothing new";

    // The edits below must reach the existing link without a request. Mode 0.6 gives trunc(0.6 × 5
    // + 0.5) = 3, the polarity expected next.
    requests.clear();
    set(*slot, ZntModulationMatrixSlot::Mode, 0.6f);
    set(*slot, ZntModulationMatrixSlot::Max, 0.7f);
    set(*slot, ZntModulationMatrixSlot::Enabled, 0.0f);
    EXPECT_EQ(links.getLinkPolarity(0), 3u);
    EXPECT_FLOAT_EQ(links.getLinkRangeMax(0), 0.7f);
    EXPECT_FALSE(links.isLinkEnabled(0));
    EXPECT_TRUE(requests.empty()) << "the other parameters edit the link in place";

    set(*slot, ZntModulationMatrixSlot::Source, source(2));
    // The old link is removed before the new one is requested, so the slot never owns two. M2 had
    // no links, which is why the slot's link number is 0 again although it now refers to another
    // modulator.
    EXPECT_EQ(requests, (std::vector<std::string>{"remove M1 0", "create M2"}));
    EXPECT_EQ(modulator(1).getNumLinks(), 0u);
    EXPECT_EQ(modulator(2).getNumLinks(), 1u);
    EXPECT_EQ(slot->getLinkNumber(), 0);
    EXPECT_EQ(slot->getSourceModulator(), &modulator(2));

    requests.clear();
    set(*slot, ZntModulationMatrixSlot::Target, 0.0f);
    EXPECT_EQ(requests, std::vector<std::string>{"remove M2 0"}) << "no target, no link";
    EXPECT_EQ(slot->getLinkNumber(), -1);
}

TEST_F(UtilityModulesTest, TheSlotFollowsTheRemovalOfLinksOfItsModulator)
{
    slot = make<ZntModulationMatrixSlot>("Slot");
    // A link made by hand takes index 0, so the slot's own link gets index 1 and there is
    // something in front of it to remove.
    modulator(1).addModulationLink(filter.get(), 6, 0);
    slot->setParameter(ZntModulationMatrixSlot::Source, source(1));
    set(*slot, ZntModulationMatrixSlot::Target, target(1));
    ASSERT_EQ(slot->getLinkNumber(), 1);

    // The link is removed directly on the modulator, not through the slot. A slot that kept number
    // 1 would then point past the end, as a single link is left at index 0; the Amount edit that
    // follows shows that the new number is really used.
    modulator(1).removeModulationLink(0);
    EXPECT_EQ(slot->getLinkNumber(), 0) << "a link before the slot's went: the slot's moved up";
    set(*slot, ZntModulationMatrixSlot::Amount, 0.25f);
    EXPECT_FLOAT_EQ(modulator(1).getLinks().getLinkAmount(0), 0.25f);

    modulator(1).removeModulationLink(0);
    EXPECT_EQ(slot->getLinkNumber(), -1) << "its own link went: the binding is forgotten";
    requests.clear();
    // No parameter has changed since the link went, so this also shows that updateLink compares
    // with the binding it still holds and not merely with the last parameter values.
    slot->updateLink();
    EXPECT_EQ(requests, std::vector<std::string>{"create M1"}) << "and the next re-link makes a new one";
}

TEST_F(UtilityModulesTest, ALoadedSlotTakesItsLinkNumberOnlyWhenItNamesItsOwnLink)
{
    modulator(1).addModulationLink(filter.get(), 6, 0);
    modulator(1).addModulationLink(filter.get(), 7, 0);
    modulator(1).addModulationLink(filter.get(), 5, 0); // link 2 joins M1 and F's parameter 5
    struct Case
    {
        std::int64_t saved;
        std::int64_t loaded;
        const char* why;
    };
    // The slot's parameters choose M1 and parameter 5 of F, which is link 2. Link 1 has the same
    // source and the same module but goes to parameter 7, so a saved 1 is refused; 5 lies beyond
    // the three links. A refused number becomes -1 and does not fall back to the matching link 2.
    const Case cases[] = {
        {2, 2, "the link of the pair"},
        {1, -1, "another link of the source"},
        {5, -1, "no link of that number"},
        {-1, -1, "none saved"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        slot.reset();
        slot = make<ZntModulationMatrixSlot>("Slot");
        requests.clear();
        picojson::value state{picojson::object{}};
        slot->getState(state);
        // The values stand in parameter order, so the fourth and fifth are Source and Target.
        // Together they name the pair that the saved link number is checked against.
        picojson::array parameters{picojson::value(1.0), picojson::value(0.0), picojson::value(0.0),
                                   picojson::value(static_cast<double>(source(1))),
                                   picojson::value(static_cast<double>(target(1)))};
        state.get<picojson::object>()["parameters"] = picojson::value(parameters);
        state.get<picojson::object>()["linkNumber"] = picojson::value(c.saved);
        ASSERT_TRUE(slot->setState(state));
        slot->cachePresetParameters(0);
        slot->cachePresetParameters(1);
        // The tick hands the loaded parameters on, which is the moment a slot would ask for a
        // link; none may be requested, even for the cases that end without a link.
        slot->controlBlockTick();
        EXPECT_TRUE(requests.empty()) << "a load neither makes nor removes links";
        EXPECT_EQ(slot->getLinkNumber(), c.loaded);
        picojson::value saved{picojson::object{}};
        slot->getState(saved);
        // The fallback -7 differs from each expected number, so a missing "linkNumber" cannot pass
        // for a saved -1.
        EXPECT_EQ(Tamber::Json::integerOr(saved, "linkNumber", -7), c.loaded);
    }

    // A preset load with "linkNumber" 2 and parameters choosing the pair: Amount edits link 2 afterwards.
    slot.reset();
    slot = make<ZntModulationMatrixSlot>("Slot");
    picojson::value state{picojson::object{}};
    slot->getState(state);
    state.get<picojson::object>()["linkNumber"] = picojson::value(std::int64_t{2});
    // 0.125 is source(1) and 1.0 / 3.0 is target(1), the same pair as in the cases above, with
    // link 2 as its link.
    state.get<picojson::object>()["parameters"] =
        picojson::value(picojson::array{picojson::value(1.0), picojson::value(0.0), picojson::value(0.0),
                                        picojson::value(0.125), picojson::value(1.0 / 3.0)});
    ASSERT_TRUE(slot->setState(state));
    slot->cachePresetParameters(0);
    slot->cachePresetParameters(1);
    set(*slot, ZntModulationMatrixSlot::Amount, 0.6f);
    EXPECT_FLOAT_EQ(modulator(1).getLinks().getLinkAmount(2), 0.6f) << "the loaded slot edits link 2";
    EXPECT_NE(modulator(1).getLinks().getLinkAmount(1), 0.6f);
}

TEST_F(UtilityModulesTest, TheSlotNeverReachesAModulatorThatWasReplacedUnderItsName)
{
    slot = make<ZntModulationMatrixSlot>("Slot");
    slot->setParameter(ZntModulationMatrixSlot::Source, source(1));
    set(*slot, ZntModulationMatrixSlot::Target, target(1));
    ASSERT_EQ(slot->getLinkNumber(), 0);

    // The newcomer has the same uid and also a link at index 0, exactly what the slot remembers.
    // Neither the name nor the number can tell the two modulators apart, so the slot has to notice
    // that the object it was bound to is gone.
    modulators[0].reset(); // M1 goes without any notice to the slot
    auto newcomer = make<ValueModulator>("M1", 1);
    newcomer->addModulationLink(filter.get(), 7, 0);
    newcomer->setLinkAmount(0, 0.9f);
    requests.clear();
    set(*slot, ZntModulationMatrixSlot::Amount, 0.1f);
    EXPECT_FLOAT_EQ(newcomer->getLinks().getLinkAmount(0), 0.9f) << "the newcomer's link is not the slot's";
    EXPECT_EQ(slot->getSourceModulator(), nullptr);
    slot->updateLink();
    EXPECT_EQ(requests, std::vector<std::string>{"create M1"}) << "the pair is made anew, nothing is removed";
    // One link is the newcomer's own to parameter 7, the other the one just created for the slot.
    EXPECT_EQ(newcomer->getNumLinks(), 2u);
    // The newcomer is a local and would be destroyed before TearDown releases the slot, so the
    // slot is released first by hand.
    slot.reset();
    newcomer.reset();
}

TEST_F(UtilityModulesTest, SlotChangesOffTheUiThreadWaitForTheTimerAndDieWithTheSlot)
{
    slot = make<ZntModulationMatrixSlot>("Slot");
    slot->setParameter(ZntModulationMatrixSlot::Source, source(1));
    slot->setParameter(ZntModulationMatrixSlot::Target, target(1));
    // No second thread is started: the reset makes the current thread stop counting as the UI
    // thread, and setCurrent restores it. The counter is created after the setters, so it measures
    // the tick alone.
    Platform::UiThread::reset(); // the control tick runs on the audio thread
    TestSupport::AllocationCounter counter;
    slot->controlBlockTick();
    EXPECT_EQ(counter.allocations(), 0u) << "the control tick allocates nothing";
    Platform::UiThread::setCurrent();
    EXPECT_TRUE(requests.empty());
    tickTimer();
    EXPECT_EQ(requests, std::vector<std::string>{"create M1"});

    // With the target gone, this tick leaves a removal waiting. The pending check proves that
    // there was work to lose, without which the empty requests at the end would show nothing.
    slot->setParameter(ZntModulationMatrixSlot::Target, 0.0f);
    Platform::UiThread::reset();
    slot->controlBlockTick();
    Platform::UiThread::setCurrent();
    ASSERT_TRUE(slot->getLinkWork().isPending());
    slot.reset();
    requests.clear();
    tickTimer();
    EXPECT_TRUE(requests.empty()) << "work still waiting never reaches a slot that is gone";
}

// Panel-preset control -------------------------------------------------------------------------------------------

TEST_F(UtilityModulesTest, ThePresetParameterSelectsAmongTheTargetsPanelPresets)
{
    ZntPanelPresetControl& presets = makeControl("F");
    ASSERT_EQ(presets.getPanelPresetNames(), (std::vector<std::string>{"A", "B", "C"}));
    struct Case
    {
        float v;
        const char* name;
        const char* why;
    };
    // Here the value is read as trunc(v × (count - 1) + 0.5), since a preset is always selected
    // and there is no empty position at 0. With three presets 0.74 gives trunc(1.98) = 1 and 0.75
    // gives trunc(2.0) = 2. A single preset leaves trunc(0.5) = 0 for any value.
    const Case cases[] = {
        {0.0f, "A", "0 the first"}, {0.5f, "B", "trunc(1.5)"}, {0.74f, "B", "trunc(1.98)"},
        {0.75f, "C", "trunc(2.0)"}, {1.0f, "C", "1 the last"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(presets.getParameterDisplay(ZntPanelPresetControl::Preset, c.v), c.name);
    }
    EXPECT_EQ(ZntPanelPresetControl::presetIndexFor(0.3f, 1), 0u) << "one preset: every value selects it";
}

TEST_F(UtilityModulesTest, SettingThePresetLoadsItIntoTheTargetEveryTimeAndTellsTheScripts)
{
    ZntPanelPresetControl& presets = makeControl("F");
    presets.setParameter(ZntPanelPresetControl::Preset, 0.5f);
    EXPECT_FLOAT_EQ(filter->getParameter(5), 0.2f) << "preset B, loaded before the setter returned on the UI thread";
    EXPECT_EQ(presets.getParameter(ZntPanelPresetControl::Preset), 0.5f);
    // Two scripts per load, one before and one after, both naming the target. The second load
    // below therefore brings the total to four.
    EXPECT_EQ(scripts, (std::vector<std::string>{R"(plugin.beforePanelPresetChanged("F");)",
                                                 R"(plugin.whenPanelPresetChanged("F");)"}));
    // Moving the parameter away makes the reload visible; without it 0.2 would still be there from
    // the first load.
    filter->setParameter(5, 0.9f);
    presets.setParameter(ZntPanelPresetControl::Preset, 0.5f);
    EXPECT_FLOAT_EQ(filter->getParameter(5), 0.2f) << "the same value loads again";
    EXPECT_EQ(scripts.size(), 4u);

    // Off the UI thread the load waits for the timer, and takes the value set last.
    Platform::UiThread::reset();
    TestSupport::AllocationCounter counter;
    presets.setParameter(ZntPanelPresetControl::Preset, 0.0f);
    presets.setParameter(ZntPanelPresetControl::Preset, 1.0f);
    EXPECT_EQ(counter.allocations(), 0u) << "hosts automate it on the audio thread";
    Platform::UiThread::setCurrent();
    // Neither setter has touched the filter yet. The tick then gives 0.3, preset C; acting on the
    // first of the two values would have left 0.1.
    EXPECT_FLOAT_EQ(filter->getParameter(5), 0.2f);
    tickTimer();
    EXPECT_FLOAT_EQ(filter->getParameter(5), 0.3f);
}

TEST_F(UtilityModulesTest, PresetNotificationsCarryAnyUidAsAStringLiteral)
{
    // The uid is changed before the control is made, because the control finds its target by name.
    // It holds quotes, which would end a string literal early if copied as they are, and the three
    // UTF-8 bytes of U+2028, a line separator.
    ASSERT_TRUE(filter->setUid("F\");evil(\"\xE2\x80\xA8"));
    ZntPanelPresetControl& presets = makeControl(filter->getUID());
    presets.setParameter(ZntPanelPresetControl::Preset, 0.0f);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], R"(plugin.beforePanelPresetChanged("F\");evil(\"\u2028");)");
}

TEST_F(UtilityModulesTest, TheControlFollowsItsTargetsNameAndForgetsItWhenItGoes)
{
    struct Case
    {
        const char* target;
        bool linked;
        const char* why;
    };
    const Case cases[] = {
        {"F", true, "an existing module"},
        {"Nobody", false, "an unknown name is cleared"},
        {"", false, "no target"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        ZntPanelPresetControl& presets = makeControl(c.target);
        EXPECT_EQ(presets.getControlledModule() != nullptr, c.linked);
        picojson::value state{picojson::object{}};
        presets.getState(state);
        // An unresolved name is dropped from the saved state as well, so the key is missing
        // altogether instead of holding "Nobody" or an empty string.
        EXPECT_EQ(Tamber::Json::member(state, "targetPlugin") != nullptr, c.linked);
        scripts.clear();
        presets.setParameter(ZntPanelPresetControl::Preset, 1.0f);
        EXPECT_EQ(presets.getParameter(ZntPanelPresetControl::Preset), 1.0f) << "the value is stored in any case";
        EXPECT_EQ(scripts.empty(), !c.linked) << "only a linked control loads";
        if (!c.linked)
        {
            EXPECT_EQ(presets.getParameterDisplay(ZntPanelPresetControl::Preset, 1.0f), "");
        }
    }

    ZntPanelPresetControl& presets = makeControl("F");
    ASSERT_TRUE(filter->setUid("Filter"));
    EXPECT_EQ(presets.getTargetPlugin(), "Filter");
    picojson::value state{picojson::object{}};
    presets.getState(state);
    EXPECT_EQ(Tamber::Json::stringOr(state, "targetPlugin"), "Filter") << "the next save writes the new name";

    // The event is fired by hand while the filter still exists, so the control must react to the
    // event itself and not to the loss of the object. It is matched against the new name.
    hub.moduleRemoved.fire("Filter");
    EXPECT_EQ(presets.getControlledModule(), nullptr);
    EXPECT_TRUE(presets.getPanelPresetNames().empty());
    EXPECT_EQ(presets.getTargetPlugin(), "");
}

TEST_F(UtilityModulesTest, ALoadWaitingForTheTimerDiesWithItsControlOrItsTarget)
{
    ZntPanelPresetControl& presets = makeControl("F");
    Platform::UiThread::reset();
    presets.setParameter(ZntPanelPresetControl::Preset, 1.0f);
    Platform::UiThread::setCurrent();
    control.reset();
    tickTimer();
    // Parameter 5 would be 0.3 had preset C been loaded. The reference presets dangles since the
    // reset and is not used again.
    EXPECT_NE(filter->getParameter(5), 0.3f) << "the control went before the timer";

    ZntPanelPresetControl& again = makeControl("F");
    Platform::UiThread::reset();
    again.setParameter(ZntPanelPresetControl::Preset, 1.0f);
    Platform::UiThread::setCurrent();
    filter.reset(); // the target goes without a removal event
    // The filter can no longer be asked for its parameter, so the scripts serve as the witness: a
    // load would have recorded two of them.
    scripts.clear();
    tickTimer();
    EXPECT_TRUE(scripts.empty()) << "a target that is gone is never loaded";
    EXPECT_EQ(again.getControlledModule(), nullptr);
}
