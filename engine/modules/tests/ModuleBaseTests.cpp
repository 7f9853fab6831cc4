/*
 * Drives probe modules from creation to destruction and checks what reaches the module, its
 * voices, the registry, the instrument and the event hub. Parameter writes are stored at once, but
 * the change reports to module and voices are checked after controlBlockTick, which merges the
 * writes made since the last tick. Tests that play notes call rebuildVoices first, then noteOn,
 * and look at the result through activeVoice. The fixture's instrument, project and hub are shared
 * by the modules of one test, so uids must differ while modules live together.
 */
#include "ModuleTestSupport.h"

#include "engine/modules/modulators/ZntModulator.h"
#include "framework/modulation/ModulationLink.h"
#include "framework/modulation/ModulationLinksModel.h"

using namespace Znt;
using namespace ModuleTests;

namespace {

using ModuleBaseTest = ModuleFixture;

// The first two sets share 0x06 and differ in one bit: 0x08 allows level 0 and 0x10 allows level
// 1. The third is their union, 0x0e | 0x16 = 0x1e.
constexpr std::uint32_t perVoiceOnly = 0x0e;
constexpr std::uint32_t globalOnly = 0x16;
constexpr std::uint32_t bothLevels = 0x1e;

} // namespace

TEST_F(ModuleBaseTest, AFreshModuleHasTheThreeCommonParameters)
{
    // Made directly with 3 parameters and not yet started, so the level still reads levelNotSet
    // and the current preset reads -1.
    Owned<ProbeModule> module(new ProbeModule(instrument.get(), "Fresh", probeInfo(), 3));
    EXPECT_EQ(module->getNumParameters(), 3);
    EXPECT_EQ(module->getProcessingLevel(), ZntPlugin::levelNotSet);
    EXPECT_EQ(module->getCurrentPresetParameters(), -1);

    struct Row
    {
        int index;
        const char* name;
        float defaultValue;
        int type;
        int style;
    };
    // Parameter 0 is named "Bypass" but works the other way round: its default of 1.0 means the
    // module is running.
    const Row rows[] = {{0, "Bypass", 1.0f, 1, 2}, {1, "Tempo sync", 0.0f, 1, 2}, {2, "Contextual", 0.0f, 0, 0}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(module->getParameterName(row.index), row.name);
        EXPECT_EQ(module->getParameterDefaultValue(row.index), row.defaultValue);
        EXPECT_EQ(module->getParameterType(row.index), row.type);
        EXPECT_EQ(module->getParameterStyle(row.index), row.style);
    }

    module->start();
    EXPECT_EQ(module->getParameter(0), 1.0f);
    EXPECT_EQ(module->getParameter(1), 0.0f);
    EXPECT_EQ(module->getParameter(2), 0.0f);
    // Parameter 2 is no switch, so its text is a percentage: 0.25 gives "25 %".
    EXPECT_EQ(module->getParameterDisplay(2, 0.25f), "25 %");
}

TEST_F(ModuleBaseTest, ParameterZeroIsAnOnSwitch)
{
    auto module = makeProbe("Switch");
    // The switch stores a snapped value, not the one passed in: 0.3 becomes 0.0, which means
    // bypassed, and 0.7 below becomes 1.0. The modulated value follows in the same call, without a
    // tick.
    module->setParameter(0, 0.3f);
    EXPECT_EQ(module->getParameter(0), 0.0f);
    EXPECT_TRUE(module->isBypassed());
    EXPECT_EQ(module->getParameterDisplay(0, 0.3f), "OFF");
    EXPECT_EQ(module->getModulatedParameter(0), 0.0f);

    module->setParameter(0, 0.7f);
    EXPECT_EQ(module->getParameter(0), 1.0f);
    EXPECT_FALSE(module->isBypassed());
    EXPECT_EQ(module->getParameterDisplay(0, 0.7f), "ON");
    EXPECT_EQ(module->getModulatedParameter(0), 1.0f);
}

TEST_F(ModuleBaseTest, TwoTempoSyncSetsOfTheSameStateFireOneNotice)
{
    auto module = makeProbe("Sync");
    // No note is played in this test. This call has to leave a voice active, because the voice's
    // own notice count is checked below.
    module->rebuildVoices(false, true);
    module->setParameter(1, 0.6f);
    module->controlBlockTick();
    // The same state is written again, so the second tick has nothing new to tell: both the
    // module's and the voice's counters must stay at 1.
    module->setParameter(1, 0.6f);
    module->controlBlockTick();
    EXPECT_EQ(module->tempoSyncNotices, 1);
    EXPECT_TRUE(module->isTempoSync());
    ASSERT_NE(module->activeVoice(0), nullptr);
    EXPECT_EQ(module->activeVoice(0)->tempoSyncCalls, 1);
    EXPECT_EQ(module->getParameterDisplay(1, 0.6f), "ON");
}

TEST_F(ModuleBaseTest, ChangesBetweenTwoTicksReachTheModuleOnceWithTheLastValue)
{
    // 130 parameters give indexes 0 to 129, enough to write on both sides of the tracking limit
    // between 127 and 128.
    auto module = makeProbe("Changes", probeInfo(), 130);
    module->setParameter(5, 0.2f);
    module->setParameter(5, 0.4f);
    module->setParameter(70, 0.5f);  // second word of the change bits
    module->setParameter(127, 0.6f); // the last tracked index
    module->setParameter(128, 0.7f); // stored, never reported
    module->controlBlockTick();

    // Five writes give three reports, in ascending index order. The two writes to 5 merge into one
    // that carries 0.4, and 128 lies past the tracked range, so its value can be read back but is
    // not reported.
    ASSERT_EQ(module->changes.size(), 3u);
    EXPECT_EQ(module->changes[0].index, 5);
    EXPECT_EQ(module->changes[0].value, 0.4f);
    EXPECT_EQ(module->changes[1].index, 70);
    EXPECT_EQ(module->changes[2].index, 127);
    EXPECT_EQ(module->getParameter(128), 0.7f);

    module->changes.clear();
    // The first tick must also have cleared the change marks; otherwise this one would report the
    // same three indexes again.
    module->controlBlockTick();
    EXPECT_TRUE(module->changes.empty());
}

TEST_F(ModuleBaseTest, ProcessingLevelsFollowTheDescriptorFlags)
{
    // The module base checks levels against the descriptor; an effect skips those checks, so call the base.
    auto perVoice = makeProbe("PerVoice", probeInfo(perVoiceOnly));
    EXPECT_EQ(perVoice->getDefaultProcessingLevel(), 0);
    // A refused level is ignored without an error: 0x0e lacks 0x10, so the module stays at level
    // 0.
    perVoice->Znt::ZntPlugin::changeProcessingLevel(1);
    EXPECT_EQ(perVoice->getProcessingLevel(), 0) << "level 1 needs flag 0x10";

    auto global = makeProbe("Global", probeInfo(globalOnly));
    EXPECT_EQ(global->getDefaultProcessingLevel(), 1);
    global->Znt::ZntPlugin::changeProcessingLevel(0);
    EXPECT_EQ(global->getProcessingLevel(), 1) << "level 0 needs flag 0x8";
    // 0x16 also admits level 2. The request for 7 further down is refused, and the module then
    // keeps 2 rather than falling back to its default.
    global->Znt::ZntPlugin::changeProcessingLevel(2);
    EXPECT_EQ(global->getProcessingLevel(), 2);
    EXPECT_EQ(global->activeVoiceCount(), 1u) << "a global module restarts its single voice";
    global->Znt::ZntPlugin::changeProcessingLevel(7);
    EXPECT_EQ(global->getProcessingLevel(), 2);
}

TEST_F(ModuleBaseTest, CpuCostCountsEveryVoiceOfThePolyphony)
{
    // Declared before the module, so it outlives it: locals are destroyed in reverse order, and
    // the module holds on to the layer until setLayer(nullptr).
    Testing::TestLayer layer(instrument.get(), "L1");
    layer.setPolyphony(8);
    auto module = makeProbe("Costly", probeInfo(bothLevels, 0.5f));
    module->setLayer(&layer);

    module->setProcessingLevel(0);
    // At level 0 the cost is multiplied by the layer's polyphony, 8 × 0.5 = 4.0, and none of it
    // counts as global cost.
    EXPECT_FLOAT_EQ(module->getTotalCpuCost(), 4.0f);
    EXPECT_FLOAT_EQ(module->getGlobalCpuCost(), 0.0f);

    module->setProcessingLevel(1);
    // At level 1 a single voice is charged, so the polyphony of 8 no longer matters: 1 × 0.5.
    EXPECT_FLOAT_EQ(module->getTotalCpuCost(), 0.5f);

    module->setLayer(nullptr);
    module->setProcessingLevel(0);
    EXPECT_FLOAT_EQ(module->getTotalCpuCost(), 0.0f) << "without a layer a per-voice module has no polyphony";
}

TEST_F(ModuleBaseTest, AFeedbackEffectAddsItsCostAndIsRefusedWithoutTheFlag)
{
    auto refusing = makeProbe("Refusing", probeInfo(bothLevels));
    // 0x1e does not contain 0x100, the flag that lets a module host a feedback effect, so even a
    // valid effect id gives null.
    EXPECT_EQ(refusing->createCustomFeedbackPlugin(Testing::gainId), nullptr);

    auto host = makeProbe("Host", probeInfo(bothLevels | 0x100, 0.5f));
    // With the flag set, an id that names no effect still gives null and leaves the host able to
    // take another one.
    EXPECT_EQ(host->createCustomFeedbackPlugin("@NotAnEffect"), nullptr);
    // The returned pointer is not for the caller to delete: the host owns the effect and destroys
    // it when it is replaced, removed or when the host itself goes.
    ZntEffect* effect = host->createCustomFeedbackPlugin(Testing::gainId);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getInstanceName(), "Test Gain");
    EXPECT_EQ(effect->getParentModule(), host.get());
    EXPECT_TRUE(effect->isStarted());
    // The host's own 0.5 per voice plus 0.1 from the effect.
    EXPECT_FLOAT_EQ(host->getCpuCostPerVoice(), 0.6f);
}

TEST_F(ModuleBaseTest, FeedbackEffectVoicesRideAlongWithTheModuleVoices)
{
    auto host = makeProbe("Host", probeInfo(perVoiceOnly | 0x100));
    host->rebuildVoices(false, false);
    host->noteOn(0, 60, 100);
    host->noteOn(0, 64, 100);
    ASSERT_EQ(host->activeVoiceCount(), 2u);

    // The effect arrives while two notes are already sounding, so the host has to give each
    // running voice a child voice, not just those started later. Ownership passes to the host with
    // setCustomFeedbackPlugin.
    auto* first = new ProbeModule(instrument.get(), "FirstFx", probeInfo(perVoiceOnly));
    host->setCustomFeedbackPlugin(first);
    // If this call were treated as a replacement, it would destroy the very effect being
    // installed, and the checks below would use a dead pointer.
    host->setCustomFeedbackPlugin(first); // the same effect again changes nothing
    EXPECT_EQ(host->getCustomFeedbackPlugin(), first);
    for (unsigned i = 0; i < 2; ++i)
    {
        ASSERT_NE(host->activeVoice(i)->getChildVoice(), nullptr);
        EXPECT_EQ(host->activeVoice(i)->getChildVoice()->getModule(), first);
    }
    EXPECT_EQ(first->activeVoiceCount(), 2u);

    // findVoiceOfModule reaches the child voice through its parent voice.
    EXPECT_EQ(host->activeVoice(0)->findVoiceOfModule(first->getSerialNumber()), host->activeVoice(0)->getChildVoice());
    EXPECT_EQ(host->activeVoice(0)->findVoiceOfModule(host->getSerialNumber()), host->activeVoice(0));
    // No module has the serial number -5, and neither the voice nor its child matches, so the
    // search ends in null.
    EXPECT_EQ(host->activeVoice(0)->findVoiceOfModule(-5), nullptr);

    auto* second = new ProbeModule(instrument.get(), "SecondFx", probeInfo(perVoiceOnly));
    host->setCustomFeedbackPlugin(second);
    // From here on, first points to a destroyed object. The check therefore goes through the
    // registry by name and does not touch the pointer.
    EXPECT_FALSE(instrument->getRegistry()->contains("FirstFx")) << "the replaced effect is destroyed";
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(host->activeVoice(i)->getChildVoice()->getModule(), second);

    // Passing null removes the effect, destroys it and detaches the child voices, while the two
    // host voices stay active.
    host->setCustomFeedbackPlugin(nullptr);
    EXPECT_FALSE(instrument->getRegistry()->contains("SecondFx"));
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(host->activeVoice(i)->getChildVoice(), nullptr);
}

TEST_F(ModuleBaseTest, BypassingPulsesTheChildVoicesBypass)
{
    auto host = makeProbe("Host", probeInfo(perVoiceOnly | 0x100));
    host->rebuildVoices(false, false);
    host->noteOn(0, 60, 100);
    auto* effect = new ProbeModule(instrument.get(), "Fx", probeInfo(perVoiceOnly));
    host->setCustomFeedbackPlugin(effect);
    // The cast is valid because the effect is itself a ProbeModule, whose voices have this type.
    auto* child = static_cast<ProbeModule::Voice*>(host->activeVoice(0)->getChildVoice());
    ASSERT_NE(child, nullptr);

    host->setParameter(0, 0.0f);
    // The child sees bypass switched on and straight off again, so it ends up not bypassed, while
    // the host's own voice gets a single true and stays bypassed. Both happen inside setParameter,
    // with no tick.
    EXPECT_EQ(child->bypassCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(host->activeVoice(0)->bypassCalls, (std::vector<bool>{true}));
}

TEST_F(ModuleBaseTest, AVoiceReceivesEveryParameterBeforeItsFirstRender)
{
    auto module = makeProbe("Voices", probeInfo(perVoiceOnly));
    // Set before any voice exists, so the value can reach the voice only through the delivery made
    // when the voice starts.
    module->setParameter(5, 0.25f);
    module->rebuildVoices(false, false);
    module->noteOn(0, 60, 100);
    ProbeModule::Voice* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->callsBeforeFirstRender, 6);
    bool found = false;
    for (const auto& call : voice->calls)
        if (call.index == 5)
        {
            found = true;
            EXPECT_EQ(call.value, 0.25f);
            // A previous value of -1 lies outside 0..1 and marks a first delivery, which a voice
            // can tell from a real change.
            EXPECT_EQ(call.previous, -1.0f);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(module->getModulatedParameter(5), 0.25f);
}

TEST_F(ModuleBaseTest, AModulatedParameterIsNotOverwrittenByPlainChanges)
{
    auto module = makeProbe("Target", probeInfo(perVoiceOnly));
    module->setParameter(5, 0.25f);
    module->rebuildVoices(false, false);
    module->noteOn(0, 60, 100);
    module->noteOn(0, 62, 100);
    ProbeModule::Voice* modulated = module->activeVoice(0);
    ProbeModule::Voice* plain = module->activeVoice(1);

    // The steps build a link by hand: the modulator needs an active voice to act as source, so its
    // level and parameter are set before rebuildVoices.
    Testing::ConstantModulator modulator(instrument.get(), "Lfo");
    modulator.start();
    modulator.setProcessingLevel(1);
    modulator.setParameter(3, 1.0f);
    modulator.rebuildVoices(false, true);
    Tamber::ModulationLinksModel links;
    links.addLink();
    links.setLinkTargetParameter(0, 5);
    links.setLinkPolarity(0, Tamber::ModulationLinkModel::Unipolar);
    links.setLinkAmount(0, 0.5f);
    links.setLinkRangeMin(0, 0.0f);
    links.setLinkRangeMax(0, 1.0f);
    links.getLink(0)->setEnabled(true);
    auto* source = static_cast<Testing::ConstantModulator::Voice*>(modulator.peekVoiceManager()->getActiveVoice(0));
    // The link is made on the first voice only. The second voice has none and serves as the
    // comparison.
    ASSERT_NE(Tamber::ModulationLink::create(*source, *modulated, links, 0), nullptr);

    module->controlBlockTick();
    // Base 0.25 plus a link contribution of 0.5 gives 0.75.
    EXPECT_FLOAT_EQ(modulated->getWorkingValue(5), 0.75f);
    EXPECT_FLOAT_EQ(plain->getWorkingValue(5), 0.25f);

    module->setParameter(5, 0.5f);
    module->controlBlockTick();
    EXPECT_FLOAT_EQ(plain->getWorkingValue(5), 0.5f) << "unmodulated voices follow the parameter";
    EXPECT_FLOAT_EQ(plain->lastValue(5), 0.5f);
    // The new base is not lost on the modulated voice: it is combined with the link, 0.5 + 0.5 =
    // 1.0. A plain overwrite would have left 0.5.
    EXPECT_FLOAT_EQ(modulated->getWorkingValue(5), 1.0f) << "the modulated voice keeps its modulated value";

    // Needed because of declaration order: links and modulator were declared after the module and
    // would be destroyed before it, while its voice still held a link to them.
    module->stop(); // the links go with the voices, before the modulator
}

TEST_F(ModuleBaseTest, ContainerNamesResolveAgainstTheLayerUid)
{
    Testing::TestLayer layer(instrument.get(), "L1");
    // The "[$]" prefix stands for the container's uid. Setting the layer turns "[$]Env" into "L1"
    // + "Env" and registers the module under that name.
    Owned<ProbeModule> envelope(new ProbeModule(instrument.get(), "[$]Env"));
    envelope->setLayer(&layer);
    EXPECT_EQ(envelope->getUID(), "L1Env");
    EXPECT_EQ(instrument->getRegistry()->get("L1Env"), envelope.get());

    Owned<ProbeModule> second(new ProbeModule(instrument.get(), "[$]Env"));
    // Stored before the layer is set, because "L1Env" already belongs to the first module and the
    // second must keep exactly the uid it had.
    const std::string firstUid = second->getUID();
    second->setLayer(&layer);
    EXPECT_EQ(second->getUID(), firstUid) << "a taken uid is refused silently";

    Owned<ProbeModule> unplaced(new ProbeModule(instrument.get(), "[$]X"));
    unplaced->setInstrument(instrument.get());
    EXPECT_EQ(unplaced->getUID(), "[$]X") << "without a container the name stays";
}

TEST_F(ModuleBaseTest, RenamingFiresTheHubEventAndRefusesATakenUid)
{
    auto module = makeProbe("Old");
    auto other = makeProbe("Other");
    std::vector<std::pair<std::string, std::string>> renames;
    // The listener runs in the middle of setUid, when the old uid still leads to the module, so it
    // can look the module up by the name it knows.
    auto subscription = hub.uidChanged.subscribe([&](const std::string& from, const std::string& to) {
        EXPECT_EQ(instrument->getRegistry()->get(from), module.get()) << "fired before the registry changes";
        renames.emplace_back(from, to);
    });

    // A refused rename changes nothing and fires no event, which is why one entry is expected
    // after two calls.
    EXPECT_FALSE(module->setUid("Other"));
    EXPECT_EQ(module->getUID(), "Old");
    EXPECT_TRUE(module->setUid("New"));
    EXPECT_EQ(module->getUID(), "New");
    EXPECT_EQ(instrument->getRegistry()->get("New"), module.get());
    EXPECT_FALSE(instrument->getRegistry()->contains("Old"));
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0], (std::pair<std::string, std::string>{"Old", "New"}));
}

TEST_F(ModuleBaseTest, IdleCallsReachModulesWithTheIdleFlagWhileStarted)
{
    auto idle = makeProbe("Idle", probeInfo(bothLevels | 0x800));
    auto quiet = makeProbe("Quiet", probeInfo(bothLevels));
    hub.idle.fire();
    EXPECT_EQ(idle->idleCalls, 1);
    EXPECT_EQ(quiet->idleCalls, 0);
    // Stopping ends the idle calls although the module still exists, so the count stays at 1 after
    // the second fire.
    idle->stop();
    hub.idle.fire();
    EXPECT_EQ(idle->idleCalls, 1);
}

TEST_F(ModuleBaseTest, AStoppedModuleHasNoVoicesAndRendersNothing)
{
    auto module = makeProbe("Stopping", probeInfo(perVoiceOnly));
    module->rebuildVoices(false, false);
    module->noteOn(0, 60, 100);
    module->stop();
    // stop() removes the voice manager altogether. The calls below must cope with that: rendering
    // and noteOn do nothing, and the two that hand out voices answer null.
    EXPECT_EQ(module->peekVoiceManager(), nullptr);
    float left[8] = {}, right[8] = {};
    float* outputs[] = {left, right};
    module->renderReplacing(nullptr, outputs, 0, 8);
    module->noteOn(0, 60, 100);
    EXPECT_EQ(module->startVoice(60, 100, 0, nullptr), nullptr);
    EXPECT_EQ(module->popFreeVoice(), nullptr);
}

TEST_F(ModuleBaseTest, BypassModulationSwitchesTheWholeModule)
{
    auto module = makeProbe("Modulated");
    // Processor 0 is the only one; index 1 gives null. Modulating it acts on the module's own
    // switch, with the same snapping as setParameter: 0.2 bypasses, 0.9 switches on and reads back
    // as 1.0.
    Tamber::ModulationTarget* processor = module->getBypassModulationProcessor(0);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(module->getBypassModulationProcessor(1), nullptr);
    processor->setModulation(0, 0.2f);
    EXPECT_TRUE(module->isBypassed());
    processor->setModulation(0, 0.9f);
    EXPECT_FALSE(module->isBypassed());
    EXPECT_EQ(processor->getParameterValue(0), 1.0f);
}

TEST_F(ModuleBaseTest, DestroyingAModuleUnregistersItAndItsFeedbackEffect)
{
    auto host = makeProbe("Host", probeInfo(bothLevels | 0x100));
    ZntEffect* effect = host->createCustomFeedbackPlugin(Testing::gainId);
    ASSERT_NE(effect, nullptr);
    // Copied now, since the effect is destroyed together with its host.
    const std::string effectUid = effect->getUID();
    std::vector<std::string> removed;
    auto subscription = hub.moduleRemoved.subscribe([&](const std::string& uid) { removed.push_back(uid); });

    // Kept only to compare addresses after the reset; it must not be dereferenced then.
    ProbeModule* raw = host.get();
    host.reset();
    // The hub event names the effect alone. The host's own end shows in the registry and in the
    // instrument's list of unregistered modules.
    EXPECT_EQ(removed, std::vector<std::string>{effectUid});
    EXPECT_FALSE(instrument->getRegistry()->contains("Host"));
    EXPECT_FALSE(instrument->getRegistry()->contains(effectUid));
    const auto& gone = instrument->unregistered;
    EXPECT_NE(std::find(gone.begin(), gone.end(), raw), gone.end()) << "the instrument is told (it tells the project)";
}

TEST_F(ModuleBaseTest, PlacingAModuleRegistersItWithTheInstrumentEachTime)
{
    Owned<ZntEffect> gain(Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin(
        Testing::gainId, instrument.get(), "Gain1"));
    // Two identical calls must give two registrations: the module does not filter repeats, and
    // creating it through the factory adds none of its own.
    gain->setInstrument(instrument.get());
    gain->setInstrument(instrument.get());
    EXPECT_EQ(std::count(instrument->registered.begin(), instrument->registered.end(), gain.get()), 2)
        << "the instrument decides what a second registration means";
}

TEST_F(ModuleBaseTest, OnlyTheRendersWhenBypassedFlagKeepsABypassedModuleRendering)
{
    auto plain = makeProbe("Plain", probeInfo(bothLevels));
    // 0x45e is bothLevels plus 0x400 and 0x40. It lacks 0x100, so this module also refuses a
    // feedback effect.
    auto group = makeProbe("Group", probeInfo(0x45e));
    EXPECT_FALSE(plain->rendersWhenBypassed());
    EXPECT_TRUE(group->rendersWhenBypassed());
    EXPECT_FALSE(group->acceptsCustomFeedbackPlugin(Testing::gainId));
}

TEST_F(ModuleBaseTest, AParentVoiceStartsAndStopsModuleVoicesThroughTheProvider)
{
    auto parent = makeProbe("Parent", probeInfo(perVoiceOnly));
    auto child = makeProbe("Child", probeInfo(perVoiceOnly));
    parent->rebuildVoices(false, false);
    child->rebuildVoices(false, false);
    parent->noteOn(2, 60, 90);
    ProbeModule::Voice* parentVoice = parent->activeVoice(0);

    // The argument order differs from noteOn: the same note is (2, 60, 90) there and (60, 90, 2)
    // here, followed by the parent voice.
    Tamber::IVoice* voice = child->startVoice(60, 90, 2, parentVoice);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(static_cast<ZntPlugin::ZntVoice*>(voice)->getParentVoice(), parentVoice);
    EXPECT_TRUE(voice->gate);
    child->stopVoice(voice);
    EXPECT_FALSE(voice->gate);

    const int poolSize = child->getVoicePoolSize();
    EXPECT_EQ(poolSize, 8) << "maxPolyphony 4 × scaling 2";
    // One voice of the eight has been started, so the pool still has a free one to give.
    EXPECT_NE(child->popFreeVoice(), nullptr);
}

TEST_F(ModuleBaseTest, TheVoiceManagerRecipeFillsOneVoiceGloballyAndThePoolPerVoice)
{
    struct Case
    {
        std::int64_t maxPolyphony;
        std::uint8_t level;
        std::size_t voices;
        const char* why;
    };
    // The voice count is maxPolyphony × 2 at level 0 and 1 at level 1, with a lower limit of 1,
    // since 0 × 2 would leave an empty pool.
    const Case cases[] = {
        {4, 1, 1, "a global level plays one voice"},
        {4, 0, 8, "per voice: maxPolyphony 4 × scaling 2"},
        {0, 0, 1, "a project without polyphony still gets one voice"},
    };
    for (const Case& c : cases)
    {
        // Must be set before rebuildVoices, which sizes the pool. Each pass makes a new module,
        // and the previous one is gone by then, so the name "Pool" is free again.
        project.maxPolyphony = c.maxPolyphony;
        auto module = makeProbe("Pool", probeInfo(bothLevels));
        module->setProcessingLevel(c.level);
        module->rebuildVoices(false, false);
        ZntPlugin::Reader manager(module.get());
        ASSERT_TRUE(manager) << c.why;
        EXPECT_EQ(manager->getPool().getCapacity(), c.voices) << c.why;
        EXPECT_EQ(manager->getPool().getTop(), c.voices) << "every voice is made at once: " << c.why;
    }
}
