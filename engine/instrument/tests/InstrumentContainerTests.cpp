/*
 * Checks how the instrument files, replaces, duplicates and removes modules, and what its
 * registry, bus list and solo state hold afterwards. The tests add modules by path or load a
 * rack's state from JSON, then mostly compare uids in rack order. Two recording effects act as
 * witnesses: DepartingEffect notes the uid it has on destruction, and ProbeModule keeps the state
 * it was given and the calls made to its voices. Both are created by path, so the fixture
 * registers them before a test body runs.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/modules/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace InstrumentTests;
using ModuleTests::ProbeModule;
using Znt::Testing::busId;
using Znt::Testing::constantId;
using Znt::Testing::gainId;
using Znt::Testing::midiPlayerId;
using Znt::Testing::utilityId;

namespace {

// The uids of a rack's modules, in rack order.
// An effect that remembers the uid it has when it goes.
class DepartingEffect : public Znt::Testing::GainEffect
{
public:
    using GainEffect::GainEffect;
    // Notes the uid before the base class does its part, so nothing done there can change what is
    // recorded.
    void beforeDestroy() override
    {
        departed.push_back(getUID());
        GainEffect::beforeDestroy();
    }
    // Static because the effect itself is gone when a test reads the list. It outlives each test
    // too, which is why SetUp clears it.
    static inline std::vector<std::string> departed;
};

class InstrumentContainerTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        ModuleTests::registerProbeModule();
        Tamber::GlobalFactory<Znt::ZntEffect>::getInstance()->registerCreator(
            "@TestDeparting",
            [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntEffect* {
                return new DepartingEffect(owner, name);
            },
            nullptr);
        DepartingEffect::departed.clear();
    }
};

} // namespace

TEST_F(InstrumentContainerTest, AddingAnEffectUnderATakenUidReplacesItInPlaceAndRenamesTheOldOneBeforeItGoes)
{
    ASSERT_NE(instrument->addEffect("@TestDeparting", "Comp"), nullptr);
    ASSERT_NE(instrument->addEffect(gainId, "Other"), nullptr);
    // "Comp" is taken, so the new effect moves into the first slot and "Other" stays second. The
    // old effect loses the uid and is destroyed within this call, so a pointer to it would dangle
    // afterwards.
    Znt::ZntPlugin* replacement = instrument->addEffect(gainId, "Comp");

    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(uidsOf(instrument->getEffects()), (std::vector<std::string>{"Comp", "Other"}));
    EXPECT_EQ(instrument->findModule({}, "Comp"), replacement);
    ASSERT_EQ(DepartingEffect::departed.size(), 1u);
    EXPECT_NE(DepartingEffect::departed.front(), "Comp") << "the replaced module was given a fresh uid";
    EXPECT_EQ(replacement->getProcessingLevel(), 1) << "instrument-level modules run once for the whole instrument";
}

TEST_F(InstrumentContainerTest, EachKindLandsInItsOwnRackAndOscillatorsAreRefused)
{
    // The instrument has no oscillator rack of its own, so the call returns null and files
    // nothing.
    EXPECT_EQ(instrument->addOscillator(Znt::Testing::sineId, "Osc"), nullptr);
    ASSERT_NE(instrument->addModulator(constantId, "Mod"), nullptr);
    ASSERT_NE(instrument->addMidiPlayer(midiPlayerId, "Player"), nullptr);
    ASSERT_NE(instrument->addUtility(utilityId, "Util"), nullptr);
    // A path without a creator gives null too, and the effect rack stays empty, as its size shows
    // below.
    EXPECT_EQ(instrument->addEffect("@NotAModule", "Nothing"), nullptr);

    EXPECT_EQ(uidsOf(instrument->getModulators()), std::vector<std::string>{"Mod"});
    EXPECT_EQ(uidsOf(instrument->getMidiPlayers()), std::vector<std::string>{"Player"});
    EXPECT_EQ(uidsOf(instrument->getUtilities()), std::vector<std::string>{"Util"});
    EXPECT_EQ(instrument->getEffects().size(), 0u);
    for (const char* uid : {"Mod", "Player", "Util"})
    {
        Znt::ZntPlugin* module = instrument->findModule({}, uid);
        ASSERT_NE(module, nullptr) << uid;
        EXPECT_EQ(module->getProcessingLevel(), 1) << uid;
        // A null layer marks a module that belongs to the instrument itself.
        EXPECT_EQ(module->getLayer(), nullptr) << uid;
        EXPECT_NE(module->peekVoiceManager(), nullptr) << uid << " has voices";
    }
}

TEST_F(InstrumentContainerTest, AnEmptyNameNeverReplacesAModuleWhoseStateLeftItWithAnEmptyUid)
{
    picojson::value state = parse(R"({"a":[{"path":"@TestProbe","uid":""}]})");
    // Loading through the rack keeps the uid as the state gives it, even an empty one; addEffect
    // below draws a new one instead. Were the empty name looked up like any other, it would match
    // this module and replace it.
    ASSERT_TRUE(instrument->getEffects().setState(state));
    ASSERT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{""});

    Znt::ZntPlugin* added = instrument->addEffect(gainId, "");

    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->getUID().empty()) << "an empty name draws a fresh unique uid";
    EXPECT_EQ(instrument->getEffects().size(), 2u) << "the module with the empty uid is still there";
}

TEST_F(InstrumentContainerTest, ClearEmptiesEveryRackTheLayerStackAndTheBusList)
{
    instrument->addEffect(busId, "Bus1");
    instrument->addEffect(gainId, "Gain");
    instrument->addModulator(constantId, "Mod");
    instrument->addMidiPlayer(midiPlayerId, "Player");
    instrument->addUtility(utilityId, "Util");
    Znt::ZntLayer* layer = makeSoundingLayer("Layer1");
    // Soloing the layer gives clear a solo pointer and a solo count to reset besides the racks; a
    // pointer left behind would name a destroyed layer.
    layer->setParameter(Znt::ZntLayer::Solo, 1.0f);
    // A bus stands in the effect rack and in the bus list as well, while the gain next to it
    // counts only as an effect. Clear has to empty both.
    ASSERT_EQ(instrument->getNumBuses(), 1u);
    ASSERT_EQ(instrument->getSoloLayer(), layer);

    instrument->clear(false);

    EXPECT_EQ(instrument->getEffects().size(), 0u);
    EXPECT_EQ(instrument->getModulators().size(), 0u);
    EXPECT_EQ(instrument->getMidiPlayers().size(), 0u);
    EXPECT_EQ(instrument->getUtilities().size(), 0u);
    EXPECT_EQ(instrument->getLayers().size(), 0u);
    EXPECT_EQ(instrument->getNumBuses(), 0u);
    EXPECT_EQ(instrument->getSoloLayer(), nullptr);
    EXPECT_EQ(instrument->getSoloedCount(), 0);
    EXPECT_EQ(instrument->getRegistry()->size(), 1u) << "only the instrument is left registered";
}

TEST_F(InstrumentContainerTest, RegisteringOneNameThreeTimesAppendsOneUnderscorePerCollision)
{
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
    {
        // A fresh string each round, because add takes the name by reference and writes back the
        // one it registered. The third "N" finds "N" and "N_" taken and becomes "N__". The null
        // module still occupies its name.
        std::string name = "N";
        instrument->getRegistry()->add(name, nullptr);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"N", "N_", "N__"}));
}

TEST_F(InstrumentContainerTest, ASavedElementWithClonesYieldsTheElementAndItsIndexedCopies)
{
    // numClones counts the copies without the source, so 2 yields three modules. The copies go on
    // from the source's suffix: "Comp[1]" is followed by "Comp[2]" and "Comp[3]".
    picojson::value state = parse(R"({"a":[{"path":"@TestProbe","uid":"Comp[1]","numClones":2,
                                            "inner":{"mainEnv":"Env","uid":"Comp[1].x"}}]})");
    ASSERT_TRUE(instrument->getEffects().setState(state));

    EXPECT_EQ(uidsOf(instrument->getEffects()), (std::vector<std::string>{"Comp[1]", "Comp[2]", "Comp[3]"}));
    std::vector<ProbeModule*> probes;
    // The cast holds because each element of this rack was made from the "@TestProbe" path.
    instrument->getEffects().forEach(
        [&](Znt::ZntEffect* module) { probes.push_back(static_cast<ProbeModule*>(module)); });
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0]->lastState.get<picojson::object>().count("clonedFrom_"), 0u) << "the source is no clone";
    for (std::size_t i : {1u, 2u})
    {
        const picojson::value& received = probes[i]->lastState;
        // The underscore keeps this key apart from the saved "clonedFrom", at which
        // ZntLayer::readLayerState returns without building anything. A copy marked with the plain
        // key would stay empty there.
        EXPECT_EQ(received.get("clonedFrom_").get<std::string>(), "Comp[1]");
        EXPECT_EQ(received.get("cloneIndex_").get<std::int64_t>(), static_cast<std::int64_t>(i));
        EXPECT_TRUE(received.get("editorCollapsed").get<bool>());
        // The suffix is one ahead of the clone index, as the source holds [1]. For i = 2 it is
        // "[3]", so "Env" arrives as "Env[3]" and "Comp[1].x" as "Comp[3].x": uids nested in the
        // state are renamed along with the module's own.
        const std::string suffix = "[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(received.get("inner").get("mainEnv").get<std::string>(), "Env" + suffix)
            << "a mainEnv without a suffix gains one, and the next clone rewrites it";
        EXPECT_EQ(received.get("inner").get("uid").get<std::string>(), "Comp" + suffix + ".x");
    }
}

TEST_F(InstrumentContainerTest, DuplicatingASealedEffectGivesAnUnsealedCopyWithTheSourcesValuesAndANewUid)
{
    Znt::ZntPlugin* source = instrument->addEffect(gainId, "Gain");
    source->setParameter(3, 0.25f);
    source->setSealed(true);

    // Source and copy are registered in the same instrument, so the copy cannot keep the uid. Its
    // values come over, but the seal does not.
    Znt::ZntPlugin* copy = instrument->duplicateModule(source);

    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getUID(), source->getUID());
    EXPECT_FALSE(copy->isSealed());
    EXPECT_FLOAT_EQ(copy->getParameter(3), 0.25f);
    EXPECT_EQ(instrument->getEffects().size(), 2u);
}

TEST_F(InstrumentContainerTest, DuplicatingNothingOrAModuleOfAnotherKindChangesNothing)
{
    EXPECT_EQ(instrument->duplicateModule(nullptr), nullptr);
    // Made straight from the oscillator factory: it has the instrument as its context but stands
    // in none of its racks, so duplicateModule has no place to put a copy.
    Znt::Testing::Owned<Znt::ZntOsc> loose(Tamber::GlobalPluginFactory<Znt::ZntOsc>::getInstance()->createPlugin(
        Znt::Testing::sineId, instrument.get(), "Loose"));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(instrument->duplicateModule(loose.get()), nullptr);
    EXPECT_EQ(instrument->getLayers().size(), 0u);
    EXPECT_EQ(instrument->getEffects().size(), 0u);
}

TEST_F(InstrumentContainerTest, RemovingAModulatorDetachesItFromTheModulatorRackOnly)
{
    instrument->addEffect(gainId, "Gain");
    Znt::ZntPlugin* modulator = instrument->addModulator(constantId, "Mod");

    instrument->removeModule("Mod");

    EXPECT_EQ(instrument->getModulators().size(), 0u);
    EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Gain"});
    // removeModule only detached the modulator, so the pointer is still valid and the test has to
    // destroy it.
    modulator->destroy();

    // An unknown uid is ignored.
    instrument->removeModule("Nobody");
    EXPECT_EQ(instrument->getEffects().size(), 1u);
}

TEST_F(InstrumentContainerTest, ANewRateReachesEveryModuleButTheSameRatePassesNothingOn)
{
    ProbeModule* probe = static_cast<ProbeModule*>(instrument->addEffect("@TestProbe", "Probe"));
    // The length of the first voice's call log, or 0 while that voice does not exist, so that it
    // can be read at each stage.
    auto calls = [&] { return probe->activeVoice(0) != nullptr ? probe->activeVoice(0)->calls.size() : 0u; };
    const std::size_t before = calls();

    instrument->setSampleRate(48000.0f);
    const std::size_t afterFirst = calls();
    // The rate is already 48000, so the instrument stops here; passing it on would make each voice
    // apply its parameters again.
    instrument->setSampleRate(48000.0f);

    EXPECT_GT(afterFirst, before) << "the module's voices re-applied their parameters";
    EXPECT_EQ(calls(), afterFirst);
}

TEST_F(InstrumentContainerTest, ARemovalRequestForALayerReachesEveryModuleListener)
{
    instrument->makePrimary(true);
    Znt::ZntLayer* layer = makeSoundingLayer("L");
    layer->addEffect(gainId, "L.gain");
    std::vector<std::string> removed;
    auto watcher = hub.moduleRemoved.subscribe([&](const std::string& uid) { removed.push_back(uid); });
    // Subscribed after the instrument, so it runs when the layer has already gone. The "late "
    // prefix tells its entries from those of moduleRemoved, which go into the same list.
    auto late = hub.removeModuleRequested.subscribe([&](const std::string& uid) { removed.push_back("late " + uid); });

    hub.removeModuleRequested.fire("L");

    EXPECT_EQ(instrument->getLayers().size(), 0u);
    EXPECT_EQ(instrument->findModule({}, "L.gain"), nullptr);
    // The layer's own modules are requested from inside the outer request; the
    // listener after the instrument still hears about the layer itself.
    EXPECT_NE(std::find(removed.begin(), removed.end(), "late L"), removed.end());
    // "L.oscGlobalParameters" is the layer's hidden oscillator module; it is announced like the
    // modules that were added to the layer.
    for (const char* uid : {"L", "L.sine", "L.gain", "L.oscGlobalParameters"})
        EXPECT_NE(std::find(removed.begin(), removed.end(), uid), removed.end()) << uid;
    instrument->makePrimary(false);
}
