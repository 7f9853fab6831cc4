/*
 * Checks how a bridged module's two clearing options are assigned, saved, restored and merged, and
 * what they do when the transport starts or stops. Options go in as JSON text, either through
 * setState or inside the "pluginSettings" member of a saved state, and are read back through the
 * module's two getters or as parsed JSON. What reaches the library is seen through the recorded
 * call list. The tests empty that list right before the step they examine, because starting a
 * voice records a stream update of its own.
 */
#include "BridgeFixture.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"

#include <string>

using namespace BridgeTests;
using Znt::ZntPlugin;

namespace {

// A parse error is reported without ending the test, so the caller goes on with whatever the value
// holds. Comparing parsed values instead of texts keeps key order and spacing from mattering.
picojson::value json(const std::string& text)
{
    picojson::value value;
    const std::string error = Tamber::parseJson(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

/** The module's settings text, read back as JSON. */
picojson::value settingsOf(ZntPlugin& module)
{
    return json(module.getSettings()->getStateString(false));
}

constexpr const char* bothOff = R"({"clearOnTransportStart":false,"clearOnTransportStop":false})";

// The module's saved state with "pluginSettings" replaced by settings, or removed when it is empty.
std::string stateWithSettings(ZntPlugin& module, const std::string& settings)
{
    // The value has to be an object from the start: a default picojson value is null, and
    // get<picojson::object>() below needs an object.
    picojson::value state{picojson::object{}};
    module.writeState(state, true);
    picojson::object& object = state.get<picojson::object>();
    if (settings.empty())
        object.erase("pluginSettings");
    else
        object["pluginSettings"] = json(settings);
    return Tamber::JsonValueSerializer::toString(state);
}

} // namespace

TEST_F(BridgeTest, ANewEffectClearsOnNoTransportChange)
{
    auto module = make<RecordingModule>();
    play(*module);
    EXPECT_EQ(settingsOf(*module), json(bothOff));
    // play() has already caused one stream update by starting the voice, so the list is emptied to
    // leave only what the transport calls add.
    calls().clear();
    module->transportStarted();
    module->transportStopped();
    EXPECT_TRUE(callsOf(Call::StreamUpdate).empty());
}

TEST_F(BridgeTest, ClearOnStartPreparesTheLibraryObjectOncePerVoiceAtAStartOnly)
{
    auto module = make<RecordingModule>();
    play(*module);
    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"clearOnTransportStart":true})")));
    calls().clear();
    module->transportStopped();
    EXPECT_TRUE(callsOf(Call::StreamUpdate).empty()) << "a stop does not clear";
    module->transportStarted();
    const auto updates = callsOf(Call::StreamUpdate);
    ASSERT_EQ(updates.size(), 1u) << "one voice, one update";
    EXPECT_EQ(updates[0].stream, &module->getStreamInfo());
    EXPECT_EQ(updates[0].tempo, 120.0) << "the stream is the same as before";

    // Were the level per voice, every voice of the pool would prepare the one library object again.
    Owned<LevelProbe> probe(new LevelProbe(instrument.get(), "Probe"));
    // The level is forced before the rebuild because a voice manager takes its size from the level
    // it finds when it is created.
    probe->start();
    probe->forceLevel(0);
    probe->rebuildVoices(false, false);
    ASSERT_TRUE(probe->getSettings()->setState(std::string(R"({"clearOnTransportStart":true})")));
    calls().clear();
    probe->transportStarted();
    // play() is not called on the probe, yet the count is the full pool size: clearing goes over
    // the pool, not over the sounding voices.
    EXPECT_EQ(callsOf(Call::StreamUpdate).size(), static_cast<std::size_t>(probe->getVoicePoolSize()));
}

TEST_F(BridgeTest, RestoringTakesTheSavedSettingsMergedWithTheProductsOverride)
{
    struct Case
    {
        const char* saved;     // "pluginSettings" of the state; empty: none
        const char* overrides; // "overrideSettings" member for the module; empty: none
        bool clearsOnStart;
        bool clearsOnStop;
        const char* why;
    };
    // In the third row the saved state says start off and stop on, and the override names only
    // start. Start therefore comes from the override and stop from the saved state, and both end
    // up on.
    const Case cases[] = {
        {R"({"clearOnTransportStop":true})", "", false, true, "a missing key is false, whatever it was"},
        {"", "", false, false, "no settings and no override: both reset"},
        {R"({"clearOnTransportStart":false,"clearOnTransportStop":true})", R"({"clearOnTransportStart":true})", true,
         true, "the override's members replace the saved ones"},
        {"", R"({"clearOnTransportStart":true})", true, false, "the override alone"},
        {R"({"clearOnTransportStop":"yes"})", "", false, false, "a value that is no boolean counts as missing"},
        {"5", "", false, false, "settings that are no object change nothing but the reset"},
        {R"({"clearOnTransportStop":true})", "null", false, true, "a null override counts as none"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A row without an override passes a null value instead of skipping the call, since the
        // project outlives the loop pass and would still hold the override of the row before.
        project.setOverride(recordingInfo().id,
                            std::string(c.overrides).empty() ? picojson::value() : json(c.overrides));
        // The other module kind gets an override that turns stop on. A lookup under the wrong id
        // would show in the rows that expect stop to be off.
        project.setOverride(idlingInfo().id, json(R"({"clearOnTransportStop":true})"));
        auto module = make<RecordingModule>();
        // Both options are turned on first, so an expected false proves that restoring reset the
        // option and did not just find it at its default.
        ASSERT_TRUE(module->getSettings()->setState(
            std::string(R"({"clearOnTransportStart":true,"clearOnTransportStop":true})")));
        ASSERT_TRUE(module->setStateFromString(stateWithSettings(*module, c.saved)));
        EXPECT_EQ(module->clearOnTransportStart(), c.clearsOnStart);
        EXPECT_EQ(module->clearOnTransportStop(), c.clearsOnStop);
    }
}

TEST_F(BridgeTest, SettingsTravelWithTheStateAsTwoBooleans)
{
    auto first = make<RecordingModule>("First");
    auto second = make<RecordingModule>("Second");
    ASSERT_TRUE(first->getSettings()->setState(std::string(R"({"clearOnTransportStop":true})")));

    picojson::value state{picojson::object{}};
    first->writeState(state, true);
    const picojson::value& saved = state.get("pluginSettings");
    ASSERT_TRUE(saved.is<picojson::object>());
    // One key was assigned but two are saved, so a restored state does not depend on which keys a
    // script happened to write.
    EXPECT_EQ(saved.get<picojson::object>().size(), 2u);
    EXPECT_TRUE(saved.get("clearOnTransportStop").is<bool>());
    EXPECT_TRUE(saved.get("clearOnTransportStart").is<bool>());
    EXPECT_FALSE(state.contains("panelVersion")) << "a bridged effect's version is 0";

    ASSERT_TRUE(second->setStateFromString(Tamber::JsonValueSerializer::toString(state)));
    EXPECT_EQ(settingsOf(*second), json(R"({"clearOnTransportStart":false,"clearOnTransportStop":true})"));
    EXPECT_TRUE(second->clearOnTransportStop());
}

TEST_F(BridgeTest, ATextThatDoesNotParseLeavesTheSettingsAsTheyWere)
{
    auto module = make<RecordingModule>();
    ZntPlugin::Settings& settings = *module->getSettings();
    ASSERT_TRUE(settings.setState(std::string(R"({"clearOnTransportStart":true})")));
    // Both texts are refused while start is on and stop is off. A refusal that reset the settings
    // would turn start off, and one that applied the half-read key could turn stop on.
    EXPECT_FALSE(settings.setState(std::string("{\"clearOnTransportStop\":")));
    EXPECT_FALSE(settings.setState(std::string()));
    EXPECT_TRUE(module->clearOnTransportStart());
    EXPECT_FALSE(module->clearOnTransportStop());
    ASSERT_TRUE(settings.setState(std::string(R"({"clearOnTransportStop":true})")));
    EXPECT_FALSE(module->clearOnTransportStart()) << "an assigned text is the whole settings";
    EXPECT_TRUE(module->clearOnTransportStop());
}
