/*
 * Checks how a plug-in description answers from JSON and how it is loaded from a folder or a
 * packed archive. The first group builds descriptions straight from text and covers defaults,
 * fallbacks between keys and values of the wrong type. The second group writes real files into a
 * temporary folder, loads them and compares both the resulting values and the alerts raised. Many
 * cases rely on the default of two outputs: a different number in the input shows whether that
 * input was used.
 */
#include "engine/project/description/JsonPluginDescription.h"
#include "engine/project/description/ZentraPluginDescription.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/tests/FileSystemTestHelpers.h"
#include "framework/json/ZlibStream.h"
#include "platform/DataFolder.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using Tamber::JsonPluginDescription;
using Znt::ZentraPluginDescription;

TEST(PluginDescription, AnEmptyObjectAnswersEveryDefault)
{
    const JsonPluginDescription d("{}");
    struct IntCase
    {
        const char* getter;
        std::int64_t value;
        std::int64_t expected;
    };
    // Each getter is called while the table is built. The values are widened to 64 bits so that
    // getters of different integer types fit one column, and the name serves the failure message.
    const IntCase ints[] = {
        {"getNumOutputs", d.getNumOutputs(), 2},
        {"getNumInputs", d.getNumInputs(), 0},
        {"getNumPrograms", d.getNumPrograms(), 1},
        {"getPluginCategory", d.getPluginCategory(), 2},
        {"getEditorWidth", d.getEditorWidth(), 100},
        {"getEditorHeight", d.getEditorHeight(), 100},
        {"getEditorMinWidth", d.getEditorMinWidth(), 100},
        {"getEditorMinHeight", d.getEditorMinHeight(), 100},
        {"getModulatorsRate", d.getModulatorsRate(), 128},
        {"getControlRate", d.getControlRate(), 128},
        {"getPitchBendRangeUp", d.getPitchBendRangeUp(), 12},
        {"getPitchBendRangeDown", d.getPitchBendRangeDown(), 12},
        {"getVuMeterRefreshMs", d.getVuMeterRefreshMs(), 50},
        {"getVuMeterPeakHoldMs", d.getVuMeterPeakHoldMs(), 1000},
        {"getVendorVersion", d.getVendorVersion(), 1},
        {"getPatchFormatVersion", d.getPatchFormatVersion(), 1},
        {"getTailSize", d.getTailSize(), 0},
        {"getInitialDelay", d.getInitialDelay(), 0},
        {"getNumDecimators", d.getNumDecimators(), 0},
        {"getMidiNoteDisplayOffset", d.getMidiNoteDisplayOffset(), 0},
        {"getMaxCrossInstancesNotesCount", d.getMaxCrossInstancesNotesCount(), 128},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.value, c.expected) << c.getter;

    EXPECT_TRUE(d.isSynth());
    EXPECT_TRUE(d.hasMidiOut());
    EXPECT_FALSE(d.hasInputVu());
    EXPECT_FALSE(d.hasOutputVu());
    EXPECT_FALSE(d.getVuMeterDbMode());
    EXPECT_FALSE(d.hasJavascriptSupport());
    EXPECT_FALSE(d.useCompression());
    EXPECT_FALSE(d.wantsPanelPresetNotifications());
    EXPECT_FLOAT_EQ(d.getVuMeterDbMin(), -96.0f);
    EXPECT_FLOAT_EQ(d.getVuMeterDbMax(), 0.0f);
    EXPECT_FLOAT_EQ(d.getInputLevelScaling(), 1.0f);
    EXPECT_FLOAT_EQ(d.getOutputLevelScaling(), 1.0f);
    EXPECT_EQ(d.getVstId(), "");
    EXPECT_EQ(d.getName(), "");
    EXPECT_EQ(d.getInitialPreset(), "");
    EXPECT_TRUE(d.getVuMeters().empty());
    // A key that is absent comes back as a JSON null, so callers can ask for any key without
    // checking first.
    EXPECT_TRUE(d.getValue("anything").is<picojson::null>());
    EXPECT_EQ(d.getCanDoList(),
              (std::vector<std::string>{"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                                        "receiveVstTimeInfo", "conformsToWindowRules"}));
    // Indices count from zero while the generated names count from one: output 0 is "Out1" and
    // input 1 is "In2".
    EXPECT_EQ(d.getOutputName(0), "Out1");
    EXPECT_EQ(d.getInputName(1), "In2");
}

TEST(PluginDescription, ModulatorsRateWinsOverControlRateForBoth)
{
    struct Case
    {
        const char* json;
        std::int32_t expected;
    };
    // Both getters share one value: an integer modulatorsRate if there is one, otherwise
    // controlRate. In the last case 32.0 is written with a decimal point and so is parsed as a
    // double, not an integer. It counts as absent, and controlRate gives 64.
    for (const auto& c :
         {Case{R"({"controlRate":64})", 64}, Case{R"({"modulatorsRate":32,"controlRate":64})", 32},
          Case{R"({"modulatorsRate":32})", 32}, Case{R"({"modulatorsRate":32.0,"controlRate":64})", 64}})
    {
        const JsonPluginDescription d(c.json);
        EXPECT_EQ(d.getModulatorsRate(), c.expected) << c.json;
        EXPECT_EQ(d.getControlRate(), c.expected) << c.json;
    }
}

TEST(PluginDescription, MinimumEditorSizeFollowsTheEditorSize)
{
    // The minimum width has no key of its own and takes the 800 of editorWidth, not the general
    // default of 100. The minimum height has its own key, so 300 wins over 600.
    const JsonPluginDescription d(R"({"editorWidth":800,"editorHeight":600,"editorMinHeight":300})");
    EXPECT_EQ(d.getEditorMinWidth(), 800);
    EXPECT_EQ(d.getEditorMinHeight(), 300);
}

TEST(PluginDescription, PitchBendRangesFallBackAndTakeIntegersOnly)
{
    struct Case
    {
        const char* json;
        std::int32_t up;
        std::int32_t down;
    };
    // Each direction looks for its own integer key, then for an integer pitchBendRange, then takes
    // 12. In the first case up has its own 24 and down falls back to 2. In the third, 24.0 is not
    // an integer, so down also falls back to 2. In the last, 2.5 is no usable fallback: up ends at
    // 12 while down keeps its own 7.
    for (const auto& c :
         {Case{R"({"pitchBendRange":2,"pitchBendRangeUp":24})", 24, 2}, Case{R"({"pitchBendRangeUp":24.0})", 12, 12},
          Case{R"({"pitchBendRange":2,"pitchBendRangeDown":24.0})", 2, 2},
          Case{R"({"pitchBendRange":2.5,"pitchBendRangeDown":7})", 12, 7}})
    {
        const JsonPluginDescription d(c.json);
        EXPECT_EQ(d.getPitchBendRangeUp(), c.up) << c.json;
        EXPECT_EQ(d.getPitchBendRangeDown(), c.down) << c.json;
    }
    // A negative offset is valid as an integer, but the same number written as -12.0 is ignored
    // and gives the default 0.
    EXPECT_EQ(JsonPluginDescription(R"({"midiNoteDisplayOffset":-12})").getMidiNoteDisplayOffset(), -12);
    EXPECT_EQ(JsonPluginDescription(R"({"midiNoteDisplayOffset":-12.0})").getMidiNoteDisplayOffset(), 0);
}

TEST(PluginDescription, KeysOfAnotherKindCountAsAbsent)
{
    // Values are not converted between kinds: the text "4" is no integer and the number 1 is no
    // boolean. The float getters are wider and accept an integer such as -60 as well as 0.5.
    const JsonPluginDescription d(
        R"({"numOutputs":"4","isSynth":1,"name":7,"vuMeterDbMin":-60,"outputLevelScaling":0.5,"inputLevelScaling":"x"})");
    EXPECT_EQ(d.getNumOutputs(), 2);
    EXPECT_TRUE(d.isSynth());
    EXPECT_EQ(d.getName(), "");
    EXPECT_FLOAT_EQ(d.getVuMeterDbMin(), -60.0f);
    EXPECT_FLOAT_EQ(d.getOutputLevelScaling(), 0.5f);
    EXPECT_FLOAT_EQ(d.getInputLevelScaling(), 1.0f);
    // The generic getters take the fallback from the caller. A fallback of -1 shows that the text
    // was not read as 4, while getString finds the same key and returns it.
    EXPECT_EQ(d.getInteger("numOutputs", -1), -1);
    EXPECT_EQ(d.getString("numOutputs", "none"), "4");
    EXPECT_TRUE(d.getValue("numOutputs").is<std::string>());
}

TEST(PluginDescription, CanDoArrayReplacesTheWholeDefaultList)
{
    // An empty array is a valid answer and yields no entries; the built-in list returns only when
    // the key is not usable.
    EXPECT_TRUE(JsonPluginDescription(R"({"canDo":[]})").getCanDoList().empty());
    EXPECT_EQ(JsonPluginDescription(R"({"canDo":["bypass"]})").getCanDoList(), std::vector<std::string>{"bypass"});
}

TEST(PluginDescription, VuMeterEntriesTakeEmptyValuesForMissingKeys)
{
    // An entry with missing keys is kept, so the count stays three and positions match the array.
    // The channel 2.5 is not an integer and becomes 0.
    const JsonPluginDescription d(
        R"({"vuMeters":[{"name":"Main","target":"@Out","channel":1},{"name":"Side"},{"channel":2.5}]})");
    const auto meters = d.getVuMeters();
    ASSERT_EQ(meters.size(), 3u);
    EXPECT_EQ(meters[0].name, "Main");
    EXPECT_EQ(meters[0].target, "@Out");
    EXPECT_EQ(meters[0].channel, 1);
    EXPECT_EQ(meters[1].name, "Side");
    EXPECT_EQ(meters[1].target, "");
    EXPECT_EQ(meters[1].channel, 0);
    EXPECT_EQ(meters[2].channel, 0);
    // An object in place of the array gives no meters, even though it looks like a single valid
    // entry.
    EXPECT_TRUE(JsonPluginDescription(R"({"vuMeters":{"name":"Main"}})").getVuMeters().empty());
}

TEST(PluginDescription, OnlyAnObjectReplacesTheDescription)
{
    JsonPluginDescription d(R"({"name":"Vantor FX"})");
    // A parsed array, the text of an array and a text that does not parse are each refused, and
    // the name set before them survives.
    EXPECT_FALSE(d.setJson(picojson::value(picojson::array{})));
    EXPECT_FALSE(d.setState(std::string("[1,2]")));
    EXPECT_FALSE(d.setState(std::string("{broken")));
    EXPECT_EQ(d.getName(), "Vantor FX");

    picojson::object replacement;
    // The new object replaces the old one and is not merged into it. The name is missing from it,
    // so the getter returns to its empty default.
    replacement["vendorName"] = picojson::value("Lumenwave");
    EXPECT_TRUE(d.setJson(picojson::value(replacement)));
    EXPECT_EQ(d.getName(), "");
    EXPECT_EQ(d.getVendorName(), "Lumenwave");

    picojson::value out;
    d.getJson(out);
    EXPECT_EQ(out.get("vendorName").get<std::string>(), "Lumenwave");
    // 1e999 is beyond the range of a double. The constructor must still finish, and the getter
    // answers its default 0.
    EXPECT_EQ(JsonPluginDescription("{\"numInputs\":1e999}").getNumInputs(), 0);
}

TEST(PluginDescription, DataFolderIsTheConfiguredOneElseThePlatformDefault)
{
    JsonPluginDescription d;
    EXPECT_EQ(d.getDataFolder(), Platform::defaultDataFolder());
    d.setDataFolder("/opt/data");
    EXPECT_EQ(d.getDataFolder(), "/opt/data");
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// recorded alerts.
class DescriptionLoading : public ::testing::Test
{
protected:
    TestSupport::RecordingAlertSink alerts;
    TestSupport::TemporaryFolder data;
};

TEST_F(DescriptionLoading, OverlayReplacesOnlyItsOwnKeys)
{
    // editorWidth is in both files and takes the overlay's 800. The height and the name are in the
    // base file alone and must survive, and vendorName is added by the overlay.
    data.write("pluginDescription.json", R"({"name":"Vantor FX","editorWidth":640,"editorHeight":480})");
    data.write("pluginDescription.json.mac", R"({"editorWidth":800,"vendorName":"Lumenwave"})");

    ZentraPluginDescription d;
    ASSERT_TRUE(d.load(data.path().string()));
    EXPECT_EQ(d.getEditorWidth(), 800);
    EXPECT_EQ(d.getEditorHeight(), 480);
    EXPECT_EQ(d.getName(), "Vantor FX");
    EXPECT_EQ(d.getVendorName(), "Lumenwave");
    EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(DescriptionLoading, CompressedDescriptionIsInflated)
{
    // The compressed bytes are stored under the usual plain name, so the loader has to recognise
    // them by content and not by extension.
    data.write("pluginDescription.json", *Tamber::Zlib::compress(R"({"numInputs":2})"));
    const ZentraPluginDescription d(data.path().string());
    EXPECT_EQ(d.getNumInputs(), 2);
}

TEST_F(DescriptionLoading, EachFailureShowsOneMessageAndLeavesDefaults)
{
    struct Case
    {
        const char* why;
        // Writes the files of one case into its own folder and returns the path to load.
        std::function<std::string(const TestSupport::TemporaryFolder&)> prepare;
        std::optional<std::string> message; // none: loads without a message
        bool loaded;
    };
    // A missing or empty file makes the load fail with a message. A file that has content but
    // yields no object counts as loaded: there is no message, and the getters answer their
    // defaults.
    const Case cases[] = {
        {"no description file",
         [](const auto& folder) {
             // Another file is present, so the description is the one thing this folder lacks.
             folder.write("parameters.json", "[]");
             return folder.path().string();
         },
         std::string("pluginDescription.json: empty or missing"), false},
        {"an empty description file",
         [](const auto& folder) {
             folder.write("pluginDescription.json", "");
             return folder.path().string();
         },
         std::string("pluginDescription.json: empty or missing"), false},
        {"a description that does not parse",
         [](const auto& folder) {
             folder.write("pluginDescription.json", "{\"numOutputs\": 4,");
             return folder.path().string();
         },
         std::nullopt, true},
        {"a description that is not an object",
         [](const auto& folder) {
             // Neither the base file nor the overlay is an object, so the overlay cannot make up
             // for the base.
             folder.write("pluginDescription.json", "[1]");
             folder.write("pluginDescription.json.mac", "[2]");
             return folder.path().string();
         },
         std::nullopt, true},
    };
    for (const auto& c : cases)
    {
        // A sink for each case starts the count at zero, so an alert from one case cannot be
        // counted in the next.
        TestSupport::RecordingAlertSink sink;
        TestSupport::TemporaryFolder folder;
        ZentraPluginDescription d;
        EXPECT_EQ(d.load(c.prepare(folder)), c.loaded) << c.why;
        // The text cut off after "numOutputs": 4 must not leave its 4 behind; 2 is the default.
        EXPECT_EQ(d.getNumOutputs(), 2) << c.why;
        if (!c.message)
        {
            EXPECT_EQ(sink.count(), 0u) << c.why;
            continue;
        }
        ASSERT_EQ(sink.count(), 1u) << c.why;
        EXPECT_EQ(sink.alerts()[0].title, "Zentra Engine") << c.why;
        EXPECT_EQ(sink.alerts()[0].message, *c.message) << c.why;
    }
}

TEST_F(DescriptionLoading, MissingDataNamesItsAbsolutePath)
{
    ZentraPluginDescription d;
    // The description holds 6 before the load. Reading 2 afterwards proves that a failed load also
    // clears what was there, instead of keeping the earlier content.
    d.setJson(picojson::value(picojson::object{{"numOutputs", picojson::value(std::int64_t{6})}}));
    const std::string missing = data.file("nowhere/data.zntz");
    EXPECT_FALSE(d.load(missing));
    EXPECT_EQ(d.getNumOutputs(), 2);
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].message, "The data archive " + missing + " is missing") << "a file, not a folder";
}

TEST_F(DescriptionLoading, AnArchiveCutShortIsRefusedWholeAndSaysSo)
{
    // The description comes first, so the part before the cut holds all of it.
    const std::string archive = data.file("cut/data.zntz");
    std::filesystem::create_directories(data.path() / "cut");
    {
        // The block ends the container's life before the file is measured and shortened below, so
        // the cut is made on an archive nobody is still writing.
        Znt::VirtualFileSystem container(archive);
        ASSERT_TRUE(container.createContainer());
        // The value 6 differs from the default, so it would show up if the intact first entry were
        // used.
        FileSystemTesting::MemorySource described(R"({"numOutputs":6})");
        ASSERT_TRUE(container.addFile(described, ZentraPluginDescription::fileName, 0, nullptr));
        FileSystemTesting::MemorySource samples(std::string(4096, 'x'));
        ASSERT_TRUE(container.addFile(samples, "samples/long.bin", 0, nullptr));
    }
    std::filesystem::resize_file(archive, std::filesystem::file_size(archive) - 100);

    ZentraPluginDescription d;
    EXPECT_FALSE(d.load(archive));
    EXPECT_EQ(d.getNumOutputs(), 2) << "nothing of the damaged archive is used";
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].title, "Zentra Engine");
    EXPECT_EQ(alerts.alerts()[0].message, archive + " is damaged or truncated: some of its content could not be read");
}

} // namespace
