/*
 * Follows modulation links through their life. A link has two sides: a record in the modulator's
 * list, and a connection hung on the target's bypass processor or on its voices; the record can
 * exist while there is nothing to connect to. Modulators send requests and notices through the
 * shared hub, and a test that needs link requests carried out calls answerLinkRequests first.
 * Renaming, removing or rebuilding a target changes the links that point at it, and links in a
 * saved state come back only in the second pass of a load.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

using namespace KindTests;
using Filter = ProbeFilter;
using Polarity = Tamber::ModulationLinkModel::Polarity;

namespace {

class ModulatorLinksTest : public KindsFixture
{
protected:
    // Looks in the pool, where a voice can be found whether or not it is playing; activeVoice
    // below looks only among the voices in use and can give null for a polyphonic module with no
    // notes.
    Tamber::IVoice* poolVoice(Znt::ZntPlugin& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        return manager ? manager->getPoolVoice(0) : nullptr;
    }

    Znt::ZntPlugin::ZntVoice* activeVoice(Znt::ZntPlugin& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        return manager ? static_cast<Znt::ZntPlugin::ZntVoice*>(manager->getActiveVoice(0)) : nullptr;
    }
};

} // namespace

TEST_F(ModulatorLinksTest, ALinkToParameter0ConnectsAtOnceToTheBypassProcessor)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 0);
    modulator->addModulationLink(target.get(), 0, 0);
    ASSERT_EQ(modulator->getNumLinks(), 1u);
    // The bypass processor is there although the target has no voice playing, so a link to
    // parameter 0 has something to connect to at once.
    const Tamber::ModulationLink* connection = target->getBypassModulationProcessor(0)->firstConnection();
    ASSERT_NE(connection, nullptr);
    // The connection's source is the modulator's voice, not the modulator. IVoice and
    // ModulationSource are separate faces of that voice, so a dynamic_cast is needed to compare
    // the pointers.
    EXPECT_EQ(connection->source, dynamic_cast<Tamber::ModulationSource*>(poolVoice(*modulator)));
    EXPECT_EQ(modulator->getLinks().getLinkUid(0), "Filter");
    // The record holds the target's serial number as well as its uid.
    EXPECT_EQ(modulator->getLinks().getLinkTargetToken(0), target->getSerialNumber());
    EXPECT_TRUE(modulator->getLinks().getLinkFlagX(0));
}

TEST_F(ModulatorLinksTest, ALinkToAPolyphonicTargetWaitsForItsVoicesButIsListedAndSaved)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 0);
    modulator->addModulationLink(target.get(), 5, 0);
    EXPECT_EQ(modulator->getNumLinks(), 1u);
    EXPECT_EQ(target->getBypassModulationProcessor(0)->firstConnection(), nullptr);
    Znt::ZntPlugin::Reader manager(target.get());
    // Walks the whole pool and not just the active voices, to show that idle voices get no early
    // connection either.
    for (std::size_t i = 0; i < manager->getPool().getCapacity(); ++i)
        EXPECT_EQ(static_cast<Znt::ZntPlugin::ZntVoice*>(manager->getPoolVoice(i))->firstConnection(), nullptr);
    picojson::value state = picojson::value(picojson::object{});
    modulator->getState(state);
    EXPECT_EQ(state.get<picojson::object>().at("links").get<picojson::array>().size(), 1u);
}

TEST_F(ModulatorLinksTest, ALinkToAGlobalTargetDrivesItsVoice)
{
    auto modulator = make<ValueModulator>("Lfo");
    // With 1 as the second argument the target has its one voice active from the start, so a link
    // to parameter 5 connects without a note.
    auto target = make<Filter>("Filter", 1);
    modulator->addModulationLink(target.get(), 5, 0);
    auto* voice = activeVoice(*target);
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(voice->firstConnection(), nullptr);
    modulator->setParameter(7, 0.5f);
    // The modulator ticks before the target, so the target's tick finds the new output. In the
    // other order the target would work with the value from before the change.
    modulator->controlBlockTick();
    target->controlBlockTick();
    EXPECT_TRUE(voice->wasModulated(5));
    // Modulation lands in the voice's working value, and getParameter goes on returning the value
    // that was set.
    EXPECT_NE(voice->getWorkingValue(5), target->getParameter(5));
}

TEST_F(ModulatorLinksTest, ANewLinkIsBipolarExactlyWhenItsParameterIs)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto bipolarTarget = make<ValueModulator>("Other");
    bipolarTarget->setBipolar(true);
    // The polarity comes from the target's parameter, not from the source, which is unipolar here.
    // Parameter 3, the mod amount, is bipolar because its module is; parameter 4, the freeze
    // switch, is not.
    modulator->addModulationLink(bipolarTarget.get(), 3, 0);
    modulator->addModulationLink(bipolarTarget.get(), 4, 0);
    EXPECT_EQ(modulator->getLinks().getLinkPolarity(0), Polarity::Bipolar);
    EXPECT_EQ(modulator->getLinks().getLinkPolarity(1), Polarity::Scaled);
    modulator->addModulationLink(nullptr, 3, 0);
    EXPECT_EQ(modulator->getNumLinks(), 2u) << "a null target does nothing";
}

TEST_F(ModulatorLinksTest, AUidChangeRetargetsTheLinksAndARemovalErasesThem)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 0);
    auto other = make<Filter>("Other", 0);
    modulator->addModulationLink(target.get(), 5, 0);
    modulator->addModulationLink(other.get(), 6, 0);
    // The list is now Filter, Other, Filter, so a rename has to reach indices 0 and 2, and a
    // removal has to erase two records that are not neighbours.
    modulator->addModulationLink(target.get(), 6, 0);
    std::vector<int> notices;
    picoevents::ScopedCallbacksHolder listener; // goes before the modulator it listens to
    listener.subscribe(modulator->linksChanged, [&notices](int count) { notices.push_back(count); });

    ASSERT_TRUE(target->setUid("Renamed"));
    EXPECT_EQ(modulator->getLinks().getLinkUid(0), "Renamed");
    EXPECT_EQ(modulator->getLinks().getLinkUid(2), "Renamed");

    hub.moduleRemoved.fire("Renamed");
    ASSERT_EQ(modulator->getNumLinks(), 1u);
    EXPECT_EQ(modulator->getLinks().getLinkUid(0), "Other");
    // One notice for both erasures, carrying the number of links left. The rename before it
    // announced nothing on linksChanged.
    EXPECT_EQ(notices, std::vector<int>{1});
    hub.moduleRemoved.fire("Nobody");
    EXPECT_EQ(notices.size(), 1u) << "nothing erased, nothing announced";
}

TEST_F(ModulatorLinksTest, RecreatingThreeLinksWithTheMiddleTargetMissingGivesTwo)
{
    answerLinkRequests();
    auto modulator = make<ValueModulator>("Lfo");
    auto first = make<Filter>("First", 0);
    auto third = make<Filter>("Third", 0);
    Tamber::ModulationLinksModel saved;
    const char* targets[] = {"First", "Missing", "Third"};
    // The values differ from link to link so that a mix-up shows. The third link gets parameter 5
    // + 2 % 2 = 5, amount 0.1 * 3 = 0.3 and polarity 2 + 2 = 4; had it taken the settings of the
    // missing middle one, they would be 6, 0.2 and 3.
    for (int i = 0; i < 3; ++i)
    {
        const std::size_t index = saved.addLink();
        saved.setLinkUid(index, targets[i]);
        saved.setLinkTargetParameter(index, 5 + i % 2);
        saved.setLinkAmount(index, 0.1f * (i + 1));
        saved.setLinkPolarity(index, static_cast<std::uint32_t>(i + 2));
        saved.setLinkEnabled(index, i != 2);
        saved.setLinkOneShot(index, i == 2);
        saved.setLinkRangeMin(index, 0.2f);
        saved.setLinkRangeMax(index, 0.9f);
        saved.setLinkFlagX(index, i == 0);
        saved.setLinkCurve(index, 3);
        saved.setLinkCurveAmount(index, 0.5f);
    }
    modulator->addModulationLink(third.get(), 7, 0); // replaced by the recreation

    modulator->recreateLinks(saved);
    const auto& links = modulator->getLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.getLinkUid(0), "First");
    EXPECT_EQ(links.getLinkUid(1), "Third");
    EXPECT_EQ(links.getLinkTargetParameter(1), 5);
    EXPECT_FLOAT_EQ(links.getLinkAmount(0), 0.1f);
    EXPECT_FLOAT_EQ(links.getLinkAmount(1), 0.3f);
    EXPECT_EQ(links.getLinkPolarity(1), 4u);
    EXPECT_FALSE(links.isLinkEnabled(1));
    EXPECT_TRUE(links.isLinkOneShot(1));
    EXPECT_FLOAT_EQ(links.getLinkRangeMin(1), 0.2f);
    EXPECT_FLOAT_EQ(links.getLinkRangeMax(1), 0.9f);
    EXPECT_TRUE(links.getLinkFlagX(0));
    // A link made by addModulationLink starts with this flag set, so false here shows that the
    // saved value was copied over the default.
    EXPECT_FALSE(links.getLinkFlagX(1));
    EXPECT_EQ(links.getLinkCurve(1), 3u);
    EXPECT_FLOAT_EQ(links.getLinkCurveAmount(1), 0.5f);
}

TEST_F(ModulatorLinksTest, RemovingAllLinksEndsEvenWhenNoHandlerAnswers)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 1);
    modulator->addModulationLink(target.get(), 5, 0);
    // One link to a voice parameter and one to the bypass, so that both kinds of connection have
    // to be undone.
    modulator->addModulationLink(target.get(), 0, 0);
    std::vector<int> requested;
    // This subscriber records the request but removes nothing, so the list does not shrink by
    // itself. removeAllLinks must therefore not wait for a handler to empty it.
    holder.subscribe(hub.linkRemovalRequested,
                     [&requested](Znt::ZntModulator*, int index) { requested.push_back(index); });
    modulator->removeAllLinks();
    EXPECT_EQ(modulator->getNumLinks(), 0u);
    // Going from the last index down keeps the remaining indices valid whether or not a handler
    // erases a link on the way.
    EXPECT_EQ(requested, (std::vector<int>{1, 0})) << "each link was asked for, last first";
    EXPECT_EQ(target->getBypassModulationProcessor(0)->firstConnection(), nullptr);
    EXPECT_EQ(activeVoice(*target)->firstConnection(), nullptr);
}

TEST_F(ModulatorLinksTest, ARemovalThroughTheHandlerUnlinksAndAnnounces)
{
    answerLinkRequests();
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 1);
    modulator->addModulationLink(target.get(), 5, 0);
    modulator->addModulationLink(target.get(), 6, 0);
    std::vector<int> removed;
    holder.subscribe(hub.linkRemoved, [&removed](Znt::ZntModulator*, int index) { removed.push_back(index); });
    modulator->removeModulationLink(0);
    EXPECT_EQ(removed, std::vector<int>{0});
    ASSERT_EQ(modulator->getNumLinks(), 1u);
    // The record for parameter 6 has moved from index 1 to 0, so an index kept from before a
    // removal may name another link.
    EXPECT_EQ(modulator->getLinks().getLinkTargetParameter(0), 6);
    const Tamber::ModulationLink* remaining = activeVoice(*target)->firstConnection();
    ASSERT_NE(remaining, nullptr);
    // Both links hung on the same voice; a null next pointer shows that just one connection is
    // left in its chain.
    EXPECT_EQ(remaining->nextInTarget, nullptr);
    modulator->removeModulationLink(5); // out of range: ignored
    EXPECT_EQ(modulator->getNumLinks(), 1u);
}

TEST_F(ModulatorLinksTest, APerVoiceModulatorDropsEveryLinkToAModuleWhoseBypassItTargets)
{
    answerLinkRequests();
    auto modulator = make<ValueModulator>("Lfo", 0);
    auto bypassed = make<Filter>("Switched", 0);
    auto kept = make<Filter>("Kept", 0);
    auto global = make<Filter>("Global", 1);
    modulator->addModulationLink(bypassed.get(), 5, 0);
    modulator->addModulationLink(kept.get(), 6, 0);
    modulator->addModulationLink(bypassed.get(), 0, 0);
    modulator->addModulationLink(global.get(), 5, 0);
    // Three of the four links go. Switched loses both, including the one to parameter 5 that was
    // added before its bypass link, so the whole list must be searched for bypass links first.
    // Global loses its link because a per-voice modulator cannot drive a global target's voice.
    modulator->rebuildVoices(true, true);
    ASSERT_EQ(modulator->getNumLinks(), 1u);
    EXPECT_EQ(modulator->getLinks().getLinkUid(0), "Kept");
}

TEST_F(ModulatorLinksTest, ScriptLinkCreationAnswersTheLinkCount)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 0);
    EXPECT_EQ(modulator->scriptCreateLink(0, "Filter", 5), 0) << "no handler: the count stays";
    answerLinkRequests();
    EXPECT_EQ(modulator->scriptCreateLink(0, "Filter", 5), 1);
    // -1 marks a target that was not found, which a script can tell apart from 0, the unchanged
    // count when nobody handled the request.
    EXPECT_EQ(modulator->scriptCreateLink(0, "Unknown", 5), -1);
    EXPECT_EQ(modulator->scriptCreateLink(0, "Filter", 6), 2);

    modulator->enableLink(1, false);
    modulator->setLinkAmount(1, 0.25f);
    modulator->setLinkCurveParameter(1, 0.4f);
    modulator->setLinkCurve(1, 2);
    // The mode set here is stored in the record's polarity field, which is where the expectation
    // below reads it.
    modulator->setLinkMode(1, 3);
    std::vector<int> ranges;
    holder.subscribe(hub.linkRangeChanged, [&ranges](Znt::ZntModulator*, int index) { ranges.push_back(index); });
    modulator->setLinkRange(1, 0.1f, 0.6f);
    modulator->setLinkAmount(9, 0.5f); // out of range: ignored
    const auto& links = modulator->getLinks();
    EXPECT_FALSE(links.isLinkEnabled(1));
    EXPECT_FLOAT_EQ(links.getLinkAmount(1), 0.25f);
    EXPECT_FLOAT_EQ(links.getLinkCurveAmount(1), 0.4f);
    EXPECT_EQ(links.getLinkCurve(1), 2u);
    EXPECT_EQ(links.getLinkPolarity(1), 3u);
    EXPECT_FLOAT_EQ(links.getLinkRangeMin(1), 0.1f);
    EXPECT_FLOAT_EQ(links.getLinkRangeMax(1), 0.6f);
    EXPECT_EQ(ranges, std::vector<int>{1});

    // Flag X is what lets a script remove a link. New links have it set, so link 1 can go while
    // link 0 now stays.
    modulator->getLinks().getLink(0)->setFlagX(false);
    modulator->scriptRemoveLink(0);
    EXPECT_EQ(modulator->getNumLinks(), 2u) << "a link the scripts may not remove stays";
    modulator->scriptRemoveLink(1);
    EXPECT_EQ(modulator->getNumLinks(), 1u);
}

TEST_F(ModulatorLinksTest, SavedLinksWaitForTheSecondPassOfTheLoad)
{
    answerLinkRequests();
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 1);
    modulator->addModulationLink(target.get(), 5, 0);
    modulator->setLinkAmount(0, 0.4f);
    picojson::value state = picojson::value(picojson::object{});
    modulator->getState(state);
    const auto countBefore = instrument->getModulationLinkCount();

    ASSERT_TRUE(modulator->setState(state));
    // Loading a state clears the current links at once and keeps the saved ones aside as pending,
    // so the modulator has none until the second pass.
    EXPECT_EQ(modulator->getNumLinks(), 0u);
    EXPECT_TRUE(modulator->hasPendingLinks());
    // The instrument's count already includes the pending link, although the modulator's own list
    // is empty.
    EXPECT_EQ(instrument->getModulationLinkCount(), countBefore + 1);
    // Pass 0 leaves the links pending; pass 1 creates them and clears the pending mark.
    modulator->cachePresetParameters(0);
    EXPECT_EQ(modulator->getNumLinks(), 0u);
    modulator->cachePresetParameters(1);
    ASSERT_EQ(modulator->getNumLinks(), 1u);
    EXPECT_FALSE(modulator->hasPendingLinks());
    // The amount set before saving comes back, so the link is restored with its settings and not
    // as a new default link.
    EXPECT_FLOAT_EQ(modulator->getLinks().getLinkAmount(0), 0.4f);
    EXPECT_NE(activeVoice(*target)->firstConnection(), nullptr);
}

TEST_F(ModulatorLinksTest, ATargetThatRebuildsItsVoicesGetsItsConnectionsBack)
{
    answerLinkRequests();
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 1);
    modulator->addModulationLink(target.get(), 5, 0);
    // A rebuild replaces the voices that the connections hang on, so each link has to be connected
    // again; the record in the modulator's list stays.
    target->rebuildVoices(true, true);
    ASSERT_EQ(modulator->getNumLinks(), 1u);
    EXPECT_NE(activeVoice(*target)->firstConnection(), nullptr);

    auto perVoice = make<ValueModulator>("PerVoice", 0);
    perVoice->addModulationLink(target.get(), 6, 0);
    target->rebuildVoices(true, true);
    EXPECT_EQ(perVoice->getNumLinks(), 0u) << "a per-voice modulator cannot reach a global target's voice";
}

TEST_F(ModulatorLinksTest, TheLinksQueryListsCopiesOfMatchingLinks)
{
    auto first = make<ValueModulator>("A");
    auto second = make<ValueModulator>("B");
    auto target = make<Filter>("Filter", 0);
    first->addModulationLink(target.get(), 5, 0);
    second->addModulationLink(target.get(), 6, 0);
    second->setLinkAmount(0, 0.3f);
    // The vector holds link models by value, so changing an entry does not touch the modulator's
    // own link.
    std::vector<Tamber::ModulationLinkModel> found;
    // A parameter of -1 matches links to every parameter of the target. Both modulators answer the
    // same event by appending to this vector, which is why it is cleared before the next query.
    hub.linksQueried.fire("Filter", -1, &found);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    hub.linksQueried.fire("Filter", 6, &found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FLOAT_EQ(found[0].getAmount(), 0.3f);
    EXPECT_EQ(found[0].getTargetParameter(), 6);
}

TEST_F(ModulatorLinksTest, TheFirstConnectedLinkDescribesItsTargetValue)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 1);
    EXPECT_EQ(modulator->describeLinkTargets(0, 1.0f), "");
    modulator->addModulationLink(target.get(), 7, 0); // HP: scaled by the output
    // Scaling by an output of 0 gives 0, which the target shows as OFF. With the parameter at 1.0
    // and the output at 1.0, the same link shows ON.
    EXPECT_EQ(modulator->describeLinkTargets(0, 0.0f), "OFF");
    target->setParameter(7, 1.0f);
    EXPECT_EQ(modulator->describeLinkTargets(0, 1.0f), "ON");
    EXPECT_EQ(modulator->describeLinkTargets(1, 1.0f), "") << "no link from output 1";
}

TEST_F(ModulatorLinksTest, HostParameterDefinitionsReachAModulatorsLinkRecords)
{
    auto modulator = make<ValueModulator>("Lfo");
    auto target = make<Filter>("Filter", 0);
    modulator->addModulationLink(target.get(), 0, 0);

    // The parameter definitions find links through this face of any module they resolve.
    auto* links = dynamic_cast<Znt::ModulatorLinks*>(static_cast<Tamber::InternalPlugin*>(modulator.get()));
    // The lookup starts from InternalPlugin, so the cast is resolved at run time, as it would be
    // for a module of unknown kind. The filter further down gives null because it has no link
    // list.
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->getNumModulationLinks(), 1);
    // The same record that the modulator holds, not a copy as in the links query, so changes made
    // through this pointer reach the live link.
    EXPECT_EQ(links->getModulationLink(0), modulator->getLinks().getLink(0).get());
    EXPECT_EQ(links->getModulationLink(1), nullptr) << "an index past the list is no link";
    EXPECT_EQ(links->getModulationLink(-1), nullptr);
    EXPECT_EQ(dynamic_cast<Znt::ModulatorLinks*>(static_cast<Tamber::InternalPlugin*>(target.get())), nullptr);
}
