/*
 * Tests one layer at a time: its parameters and settings, the lists its modules are sorted into,
 * the hidden module for global oscillator values, and what happens when modules are renamed,
 * copied, sealed or removed. The fixture adds an empty layer "A", each test puts a few small test
 * modules into it or edits its settings, and then reads back lists, costs, display strings or
 * values. Where a parameter drives a setting or the modulation processor, dispatchParameterChanges
 * carries the new value over, so it is called before the result is read. Listeners on the hub
 * record which events arrive and in which order.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/instrument/layer/LayerGlobalOscParameters.h"
#include "engine/instrument/layer/ZntLayerModulationProcessor.h"
#include "engine/modules/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;
using Znt::Testing::constantId;
using Znt::Testing::echoId;
using Znt::Testing::envelopeId;
using Znt::Testing::gainId;
using Znt::Testing::midiPlayerId;
using Znt::Testing::sineId;
using Znt::Testing::utilityId;

namespace {

class LayerTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the next line already uses the instrument.
        InstrumentFixture::SetUp();
        layer = instrument->addLayer("A");
    }

    // This is a reference into the layer, so a test's writes change the layer's own settings.
    ZntLayer::LayerSettings& settings() { return layer->getLayerSettings(); }

    ZntLayer* layer = nullptr;
};

} // namespace

TEST_F(LayerTest, ANewLayerHasItsSixteenParametersTheHiddenModuleAndNothingElse)
{
    EXPECT_EQ(layer->getInstanceName(), "Layer");
    EXPECT_EQ(layer->getPath(), "@ZntLayer");
    EXPECT_EQ(layer->getPluginName(), "ZntLayer");
    ASSERT_EQ(layer->getNumParameters(), 16);
    // Bypass starts at 1, the value of a layer that plays: low values bypass it. Pan starts at
    // 0.5, the middle of its range, as it is the one bipolar parameter.
    const float defaults[16] = {1.0f, 0, 0, 1.0f, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const char* names[16] = {"Bypass", "Tempo sync", "Fadein", "Level",         "Pan",    "Solo",
                             "Unused", "Unused",     "Unused", "Unused",        "Unused", "Unused",
                             "Unused", "Unused",     "Unused", "Exclusive Zone"};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(layer->getParameter(i), defaults[i]) << i;
        EXPECT_EQ(layer->getParameterName(i), names[i]) << i;
        EXPECT_EQ(layer->isParameterBipolar(i), i == ZntLayer::Pan) << i;
    }
    ASSERT_NE(layer->getGlobalOscParameters(), nullptr);
    EXPECT_EQ(layer->getGlobalOscParameters()->getUID(), "A.oscGlobalParameters");
    EXPECT_EQ(layer->getGlobalOscParameters()->getNumParameters(), 11);
    EXPECT_EQ(layer->getOscillators().size(), 0u);
    EXPECT_EQ(layer->getAllEffects().size(), 0u);
    EXPECT_EQ(layer->getAllModulators().size(), 0u);
    // With no module added, the whole global cost is that of the hidden module.
    EXPECT_FLOAT_EQ(layer->getGlobalCpuCost(), layer->getGlobalOscParameters()->getGlobalCpuCost());
    EXPECT_FLOAT_EQ(layer->getCpuCostPerVoice(), 0.0f);
    EXPECT_EQ(layer->getParameterDisplay(0, 1.0f), "100 %") << "a layer shows Bypass as a percentage";
}

TEST_F(LayerTest, ReadingAnEmptyObjectGivesTheDefaultsWithTheOlderTuneRange)
{
    picojson::value empty{picojson::object{}};
    ZntLayer::LayerSettings read;
    // Reading an empty object makes every key fall back, so the result can be compared with a
    // freshly constructed object.
    read.setState(empty);
    ZntLayer::LayerSettings fresh;

    EXPECT_TRUE(fresh.fineTuneRange50) << "a new layer tunes over ±50 cents";
    EXPECT_FALSE(read.fineTuneRange50) << "a saved layer without the key tuned over ±100 cents";
    picojson::value freshState{picojson::object{}};
    picojson::value readState{picojson::object{}};
    fresh.getState(freshState);
    read.getState(readState);
    // The one key that is meant to differ is taken out of both objects. The remaining 31 are then
    // compared as one string, which works because a picojson object keeps its keys sorted.
    freshState.get<picojson::object>().erase("fineTuneRange50");
    readState.get<picojson::object>().erase("fineTuneRange50");
    EXPECT_EQ(freshState.serialize(), readState.serialize()) << "every other key takes its default";
    EXPECT_EQ(freshState.get<picojson::object>().size(), 31u);

    EXPECT_EQ(read.polyphony, 16);
    EXPECT_EQ(read.maxExclusiveZones, 64);
    EXPECT_EQ(read.autoTriggerNoteNum, -1);
    EXPECT_FLOAT_EQ(read.levelDezipperTimeMs, 10.0f);
    EXPECT_FLOAT_EQ(read.dbMin, -96.0f);
    // The rate is the inverse of a time in milliseconds, so 3 ms gives 1/3.
    EXPECT_FLOAT_EQ(read.stealVoiceFadeOutRate, 1.0f / 3.0f);

    // The inverse of 0 has no finite value, so this time is a case of its own and has to give the
    // rate 0.
    picojson::value zero = picojson::value(picojson::object{{"noEnvFadeoutTimeMs", picojson::value(0.0)}});
    read.setState(zero);
    EXPECT_FLOAT_EQ(read.noEnvFadeoutRate, 0.0f) << "a time of 0 means no fade";
}

TEST_F(LayerTest, SettingsSurviveAWriteAndARead)
{
    ZntLayer::LayerSettings& written = settings();
    // Polyphony and the auto-trigger note are moved off their defaults of 16 and -1. If setState
    // failed to read such a key, the second write would give the default and the two strings would
    // differ.
    written.polyphony = 3;
    written.trueLegato = true;
    written.fineTuneRange50 = false;
    written.stealVoiceFadeOutTimeMs = 7.5f;
    written.autoTriggerNoteNum = 60;
    picojson::value state{picojson::object{}};
    written.getState(state);

    ZntLayer::LayerSettings read;
    read.setState(state);
    picojson::value again{picojson::object{}};
    read.getState(again);
    EXPECT_EQ(again.serialize(), state.serialize());
}

TEST_F(LayerTest, RenamingTheLayerRenamesItsHiddenModuleAndTellsTheListenersTwice)
{
    Znt::ZntPlugin* hidden = layer->getGlobalOscParameters();
    std::vector<std::pair<std::string, std::string>> renames;
    auto listener = hub.uidChanged.subscribe(
        [&](const std::string& oldUid, const std::string& newUid) { renames.emplace_back(oldUid, newUid); });

    ASSERT_TRUE(layer->setUid("B"));

    EXPECT_EQ(layer->getUID(), "B");
    EXPECT_EQ(hidden->getUID(), "B.oscGlobalParameters");
    // Finding the module by its new uid and no longer by the old one shows that the instrument's
    // lookup followed the rename, not just the module's own string.
    EXPECT_EQ(instrument->findModule({}, "B.oscGlobalParameters"), hidden);
    EXPECT_EQ(instrument->findModule({}, "A.oscGlobalParameters"), nullptr);
    EXPECT_EQ(renames, (std::vector<std::pair<std::string, std::string>>{
                           {"A.oscGlobalParameters", "B.oscGlobalParameters"}, {"A", "B"}}))
        << "the hidden module's rename runs inside the layer's and the outer event still reaches the listener";

    Znt::ZntPlugin* gain = layer->addEffect(gainId, "G");
    ASSERT_TRUE(gain->setUid("H"));
    EXPECT_EQ(hidden->getUID(), "B.oscGlobalParameters") << "renaming another module leaves it alone";
}

TEST_F(LayerTest, EffectsLandInTheRackOfTheirLevelAndAreListedInTheView)
{
    ModuleTests::registerProbeModule();
    Znt::ZntPlugin* global = layer->addEffect(gainId, "Global"); // levels 0 to 2: default 1
    // This effect reaches the voice list straight from addEffect, without a call to
    // setProcessingLevel. The gain starts at level 1, which is the list before the level stage.
    Tamber::GlobalFactory<Znt::ZntEffect>::getInstance()->registerCreator(
        "@TestVoiceOnly",
        [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntEffect* {
            return new ModuleTests::ProbeModule(owner, name, ModuleTests::probeInfo(0x8));
        },
        nullptr);
    Znt::ZntPlugin* perVoice = layer->addEffect("@TestVoiceOnly", "PerVoice");
    ASSERT_NE(global, nullptr);
    ASSERT_NE(perVoice, nullptr);

    EXPECT_EQ(uidsOf(layer->getPreLevelEffects()), std::vector<std::string>{"Global"});
    EXPECT_EQ(uidsOf(layer->getVoiceEffects()), std::vector<std::string>{"PerVoice"});
    EXPECT_EQ(uidsOf(layer->getAllEffects()), (std::vector<std::string>{"Global", "PerVoice"}));

    // Level 2 is the list after the level stage. The new level is set first, and reorderEffects
    // then sorts the effects by it.
    global->setProcessingLevel(2);
    layer->reorderEffects(true);
    EXPECT_EQ(uidsOf(layer->getPostLevelEffects()), std::vector<std::string>{"Global"});
    EXPECT_EQ(layer->getPreLevelEffects().size(), 0u);
}

TEST_F(LayerTest, AResetOfTheLayerClearsEveryModuleItHolds)
{
    // The engine clears a layer by its resetAllVoices (after a bad block, on the audio
    // thread): an echo among the layer's effects, at each level, forgets what it took.
    // Each of the echo's voices is played one frame: silence in gives what it keeps.
    const auto playEveryVoice = [](Znt::ZntPlugin& echo, float input) {
        int voices = 0;
        bool finite = true;
        echo.forEachActiveVoice([&](Znt::ZntPlugin::ZntVoice& voice) {
            float in[2] = {input, input};
            float out[2] = {};
            float* inputs[2] = {&in[0], &in[1]};
            float* outputs[2] = {&out[0], &out[1]};
            voice.render(inputs, outputs, 0, 1);
            finite = finite && std::isfinite(out[0]) && std::isfinite(out[1]);
            ++voices;
        });
        return std::pair{voices, finite};
    };
    for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}})
    {
        SCOPED_TRACE(static_cast<int>(level));
        // Every round builds a new instrument, so the layer has to be added and its pointer taken
        // anew; the one from the round before is not used again.
        makeInstrument();
        layer = instrument->addLayer("A");
        ASSERT_NE(layer->addOscillator(sineId, "A.sine"), nullptr);
        Znt::ZntPlugin* echo = layer->addEffect(echoId, "A.echo");
        ASSERT_NE(echo, nullptr);
        echo->setProcessingLevel(level);
        layer->reorderEffects(true);
        // The note and the short render come first because forEachActiveVoice visits only voices
        // that are playing.
        layer->noteOn(0, 69, 100);
        renderLayer(*layer, 4);
        const auto [voices, finiteIn] = playEveryVoice(*echo, std::numeric_limits<float>::quiet_NaN());
        // Without this check the test could pass on nothing: with no active voice, the flag for
        // finite output stays true.
        ASSERT_GT(voices, 0) << "the echo plays";
        EXPECT_FALSE(finiteIn);
        EXPECT_FALSE(playEveryVoice(*echo, 0.0f).second) << "the echo keeps the NaN";

        layer->resetAllVoices();
        EXPECT_TRUE(playEveryVoice(*echo, 0.0f).second) << "the reset reached the echo";
    }
}

TEST_F(LayerTest, TheFirstEnvelopeBecomesTheLayerEnvelopeAndASecondLeavesItInPlace)
{
    std::vector<Znt::ZntModulator*> announced;
    auto listener = hub.layerEnvelopeChanged.subscribe([&](ZntLayer* changed, Znt::ZntModulator* envelope) {
        EXPECT_EQ(changed, layer);
        announced.push_back(envelope);
    });
    layer->addModulator(constantId, "Lfo");
    EXPECT_EQ(layer->getLayerEnvelope(), nullptr) << "only envelopes qualify";

    // The envelope modules are listed as voice modulators and the constant one as a global
    // modulator, and the first envelope is taken as the layer's own.
    auto* first = static_cast<Znt::ZntModulator*>(layer->addModulator(envelopeId, "Env1"));
    layer->addModulator(envelopeId, "Env2");

    EXPECT_EQ(layer->getLayerEnvelope(), first);
    // This is checked before the removal below: up to here there is one event, for Env1, and
    // adding Env2 raised none.
    EXPECT_EQ(announced, std::vector<Znt::ZntModulator*>{first});
    EXPECT_EQ(uidsOf(layer->getVoiceModulators()), (std::vector<std::string>{"Env1", "Env2"}));
    EXPECT_EQ(uidsOf(layer->getGlobalModulators()), std::vector<std::string>{"Lfo"});

    layer->removeChildPlugin(first);
    // Env2 is still in the layer but does not move up. After its envelope is removed the layer has
    // none, so users of getLayerEnvelope must expect null.
    EXPECT_EQ(layer->getLayerEnvelope(), nullptr);
    EXPECT_EQ(uidsOf(layer->getAllModulators()), (std::vector<std::string>{"Lfo", "Env2"}));
    // removeChildPlugin only unlinks the module, which leaves destroying it to the caller.
    first->destroy();
}

TEST_F(LayerTest, RemovingAModuleTheLayerDoesNotHoldChangesNothing)
{
    layer->addOscillator(sineId, "Sine");
    const float cost = layer->getCpuCostPerVoice();
    // The module comes straight from the factory with the same instrument as its owner, so it is
    // of a kind the layer takes but sits in none of its lists.
    Znt::Testing::Owned<Znt::ZntEffect> stranger(
        Tamber::GlobalPluginFactory<Znt::ZntEffect>::getInstance()->createPlugin(gainId, instrument.get(), "Stranger"));

    layer->removeChildPlugin(stranger.get());

    EXPECT_EQ(layer->getOscillators().size(), 1u);
    EXPECT_FLOAT_EQ(layer->getCpuCostPerVoice(), cost);
}

TEST_F(LayerTest, DuplicatingASealedModuleGivesAnUnsealedCopyAndAUtilityCannotBeCopied)
{
    Znt::ZntPlugin* oscillator = layer->addOscillator(sineId, "Sine");
    // The value is set before sealing and turns up in the copy, so duplicate carries parameter
    // values over but not the sealed state. The copy also needs a uid of its own, as uids are what
    // modules are looked up by.
    oscillator->setParameter(3, 0.3f);
    oscillator->setSealed(true);

    Znt::ZntPlugin* copy = oscillator->duplicate();

    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getUID(), "Sine");
    EXPECT_FALSE(copy->isSealed());
    EXPECT_FLOAT_EQ(copy->getParameter(3), 0.3f);
    EXPECT_EQ(layer->getOscillators().size(), 2u);
    EXPECT_EQ(copy->getLayer(), static_cast<Znt::LayerContext*>(layer));

    Znt::Testing::Owned<Znt::ZntUtility> utility(
        Tamber::GlobalPluginFactory<Znt::ZntUtility>::getInstance()->createPlugin(utilityId, instrument.get(), "U"));
    // A layer takes no utilities, neither as a copy nor by path. Both calls answer with nullptr,
    // which callers have to check.
    EXPECT_EQ(layer->duplicateChildModule(utility.get()), nullptr);
    EXPECT_EQ(layer->addUtility(utilityId, "U2"), nullptr);
}

TEST_F(LayerTest, SealingTheLayerSealsItsModulesButTheVoiceModulatorsAndTheHiddenModule)
{
    Znt::ZntPlugin* oscillator = layer->addOscillator(sineId, "Sine");
    Znt::ZntPlugin* effect = layer->addEffect(gainId, "Gain");
    // The envelope is a voice modulator and the constant module a global one, so the pair covers
    // both kinds: sealing the layer reaches the global one and passes over the other.
    Znt::ZntPlugin* envelope = layer->addModulator(envelopeId, "Env");
    Znt::ZntPlugin* lfo = layer->addModulator(constantId, "Lfo");
    Znt::ZntPlugin* player = layer->addMidiPlayer(midiPlayerId, "Player");

    layer->setSealed(true);

    EXPECT_TRUE(layer->isSealed());
    EXPECT_TRUE(oscillator->isSealed());
    EXPECT_TRUE(effect->isSealed());
    EXPECT_TRUE(lfo->isSealed());
    EXPECT_TRUE(player->isSealed());
    EXPECT_FALSE(envelope->isSealed());
    EXPECT_FALSE(layer->getGlobalOscParameters()->isSealed());
}

TEST_F(LayerTest, RemovingEveryModuleRequestsEachUidOnceAfterTheyAreGone)
{
    layer->addOscillator(sineId, "Sine");
    layer->addEffect(gainId, "Gain");
    layer->addModulator(envelopeId, "Env");
    layer->addModulator(constantId, "Lfo");
    layer->addMidiPlayer(midiPlayerId, "Player");
    std::vector<std::string> requested;
    auto listener = hub.removeModuleRequested.subscribe([&](const std::string& uid) {
        EXPECT_EQ(instrument->findModule({}, uid), nullptr) << uid << " is gone before anyone hears of it";
        requested.push_back(uid);
    });

    layer->removeAllPlugins(true);

    // The hidden module is announced like the others and comes last. After this call the layer has
    // no hidden module, so getGlobalOscParameters gives null.
    EXPECT_EQ(requested, (std::vector<std::string>{"Sine", "Gain", "Env", "Lfo", "Player", "A.oscGlobalParameters"}));
    EXPECT_EQ(layer->getAllEffects().size(), 0u);
    EXPECT_EQ(layer->getAllModulators().size(), 0u);
    EXPECT_EQ(layer->getGlobalOscParameters(), nullptr);
}

TEST_F(LayerTest, TheExclusiveZoneParameterSpansTheZonesOfTheSettings)
{
    settings().useParameterForExclusiveZone = true;
    // With the default of 64 zones the parameter covers zones 0 to 63, so 1.0 shows 63. Zone 0
    // means no zone and shows as "None".
    EXPECT_EQ(layer->getParameterDisplay(ZntLayer::ExclusiveZone, 1.0f), "63");
    EXPECT_EQ(layer->getParameterDisplay(ZntLayer::ExclusiveZone, 0.0f), "None");

    layer->setParameter(ZntLayer::ExclusiveZone, 1.0f);
    // The zone in the settings is read only after this call has passed the parameter on.
    layer->dispatchParameterChanges();
    EXPECT_EQ(layer->getExclusiveZone(), 63);
}

TEST_F(LayerTest, PolyphonyAndLegatoParametersDriveTheSettingsWhenAskedTo)
{
    project.maxPolyphony = 8;
    settings().useParametersForPolyAndTrueLegato = true;
    struct Case
    {
        float value;
        std::int64_t polyphony;
    } cases[] = {{0.0f, 1}, {1.0f, 8}, {0.5f, 5}};
    for (const Case& c : cases)
    {
        layer->setParameter(ZntLayer::PolyphonyParameter, c.value);
        layer->dispatchParameterChanges();
        EXPECT_EQ(settings().polyphony, c.polyphony) << c.value;
    }
    // The 5 comes from the last case. It is the requested number, which the voice manager takes
    // over separately from the settings.
    EXPECT_EQ(managerOf(*layer).getRequestedPolyphony(), 5u) << "the UI thread passed the change on";

    // The parameter works as a switch: 0.6 turns legato on.
    layer->setParameter(ZntLayer::TrueLegatoParameter, 0.6f);
    layer->dispatchParameterChanges();
    EXPECT_TRUE(settings().trueLegato);

    // Now the other direction: the settings are edited directly and applySettings sets the
    // parameters from them. Three voices out of eight give (3 - 1) / (8 - 1) = 2/7, the inverse of
    // the mapping above.
    settings().polyphony = 3;
    settings().trueLegato = false;
    layer->applySettings();
    EXPECT_FLOAT_EQ(layer->getParameter(ZntLayer::TrueLegatoParameter), 0.0f) << "the settings write back";
    EXPECT_FLOAT_EQ(layer->getParameter(ZntLayer::PolyphonyParameter), 2.0f / 7.0f);
}

TEST_F(LayerTest, TheTotalCostIsThePolyphonyTimesThePerVoiceCostPlusTheGlobalCost)
{
    layer->addOscillator(sineId, "Sine");
    layer->addEffect(gainId, "Global");
    settings().polyphony = 16;
    // Both parts must be above zero, or the sum below could hold as 0 = 0.
    EXPECT_GT(layer->getCpuCostPerVoice(), 0.0f);
    EXPECT_GT(layer->getGlobalCpuCost(), 0.0f);
    EXPECT_FLOAT_EQ(layer->getTotalCpuCost(), 16.0f * layer->getCpuCostPerVoice() + layer->getGlobalCpuCost());
}

TEST_F(LayerTest, TheHiddenModuleShowsTuneInCentsOfTheLayersRange)
{
    ZntLayer::LayerGlobalOscParameters* hidden = layer->getGlobalOscParameters();
    // The middle of the parameter is no detune, and the distance from it is scaled by the range:
    // (0.75 - 0.5) * 2 * 50 = 25 cents. With ±100 the same value gives 50, and the display follows
    // the setting at once.
    EXPECT_EQ(hidden->getParameterDisplay(Znt::ZntOsc::Tune, 0.75f), "25");
    EXPECT_EQ(hidden->getParameterDisplay(Znt::ZntOsc::Tune, 0.5f), "0");
    settings().fineTuneRange50 = false;
    EXPECT_EQ(hidden->getParameterDisplay(Znt::ZntOsc::Tune, 0.75f), "50");
    EXPECT_EQ(hidden->getPath(), "@LayerGlobalOscParameters");
    EXPECT_EQ(hidden->getPluginName(), "GlobalOsc");
}

TEST_F(LayerTest, ModulatingBypassSwitchesTheLayerOnlyWhenItCrossesTheMiddle)
{
    ZntLayer::ZntLayerModulationProcessor& processor = layer->getModulationProcessor();
    // A value up to and including 0.5 bypasses the layer and anything above it lets the layer
    // play, so 0.5 is still bypassed and 0.51 is not.
    processor.setModulation(Znt::ZntPlugin::Bypass, 0.5f);
    EXPECT_TRUE(layer->isBypassed());
    processor.setModulation(Znt::ZntPlugin::Bypass, 0.2f);
    EXPECT_TRUE(layer->isBypassed());
    processor.setModulation(Znt::ZntPlugin::Bypass, 0.51f);
    EXPECT_FALSE(layer->isBypassed());
    EXPECT_TRUE(processor.isParameterBipolar(ZntLayer::Pan));
    EXPECT_FALSE(processor.isParameterBipolar(ZntLayer::Level));

    layer->setParameter(ZntLayer::Level, 0.25f);
    // getLevel reads the value held by the modulation processor, which this call hands the new
    // parameter to.
    layer->dispatchParameterChanges();
    EXPECT_FLOAT_EQ(layer->getLevel(), 0.25f) << "an unmodulated parameter reaches the processor as it is";
}

TEST_F(LayerTest, GlobalPitchQueriesFollowTheHiddenModulesVoice)
{
    layer->addOscillator(sineId, "Sine");
    // With this setting on, the pitch is made whole before it is returned.
    settings().quantizeGlobalTranspose = true;
    struct Case
    {
        float value;
        float semitones;
        const char* reason;
    } cases[] = {
        {0.5f, 0.0f, "centre"},
        {0.52f, 0.0f, "0.48 made whole"},
        {0.55f, 1.0f, "1.2 made whole"},
        {1.0f, 12.0f, "the top of the range"},
    };
    layer->noteOn(0, 60, 100);
    Znt::LayerVoice* voice = activeVoices(*layer).back();
    ASSERT_NE(voice->getGlobalOscVoice(), nullptr);
    // Modulation reaches the voice's values between the parameter's whole steps.
    for (const Case& c : cases)
    {
        voice->getGlobalOscVoice()->setModulation(Znt::ZntOsc::Pitch, c.value);
        EXPECT_FLOAT_EQ(voice->getPitchSemitones(), c.semitones) << c.reason;
    }
    layer->stopAllVoicesNow();
    // A voice built by hand was never started by a note and has no voice of the hidden module to
    // ask, so the queries have to answer 0 by themselves.
    Znt::LayerVoice unplayed(layer);
    EXPECT_FLOAT_EQ(unplayed.getPitchSemitones(), 0.0f) << "without the hidden module's voice the value is neutral";
    EXPECT_FLOAT_EQ(unplayed.getTune(), 0.0f);
}
