// What the product engine plays is what it saves, over every whole state the tests hold:
// the demo product's presets, the state files of the test fixtures, the states the
// renderer's tests write, layers that count clones and parameter documents. Each is
// loaded, played and saved; the save loaded into a fresh engine, played and saved again:
// both saves the same, both sounds the same to the bit.

#include "shell/tests/EngineRoundTrip.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace EngineTests;

// A file that cannot be opened leaves the stream failed, so both iterators compare equal and the
// result is an empty string with no error raised. A caller that must tell a missing file from a
// state has to check for that, as the loop over the fixture files does. Binary mode keeps the
// bytes as stored.
std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo product, packed from its sources, under round trips.
class EngineRoundTripTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A fatal failure in SetUp makes Google Test skip the test body, so no round trip runs
        // over a product whose data was not packed.
        ASSERT_TRUE(ProjectFixtures::pack(VANTOR_DEMO_DATA, product.folder.file("data.zntz")));
    }

    // Only the folder's path is carried into the check. Its engines read whatever data.zntz holds
    // when they are made, so the product has to be packed before a state is tried.
    TestSupport::StateRoundTrip roundTrip() const { return roundTripsOver(product.path()); }

    /** The demo product packed again with members added to its description (a JSON object's text). */
    void packDemoDescribing(const std::string& members) const
    {
        const std::filesystem::path copy = product.folder.path() / "demo";
        // The copy starts from nothing on each call: std::filesystem::copy with only the recursive
        // option reports an error when a file is already there, and members added for an earlier
        // case must not carry over into the next. The demo's own sources are only read.
        std::filesystem::remove_all(copy);
        std::filesystem::copy(VANTOR_DEMO_DATA, copy, std::filesystem::copy_options::recursive);
        picojson::value description;
        picojson::value added;
        ASSERT_EQ(Tamber::parseJson(description, fileText(copy / "pluginDescription.json")), "");
        ASSERT_EQ(Tamber::parseJson(added, members), "");
        // A member is replaced whole, not merged with one of the same name: adding
        // "overrideSettings" discards whatever the description held under it. An added "{}"
        // changes no member.
        for (const auto& [key, value] : added.get<picojson::object>())
            description.get<picojson::object>()[key] = value;
        product.folder.write("demo/pluginDescription.json", description.serialize());
        ASSERT_TRUE(ProjectFixtures::pack(copy.string(), product.folder.file("data.zntz")));
    }
};

// The name goes without folder or extension: "Init" reads presets/Init.zntp. A name that no preset
// has gives empty text, not a failure.
std::string demoPreset(const std::string& name)
{
    return fileText(std::filesystem::path(VANTOR_DEMO_DATA) / "presets" / (name + ".zntp"));
}

} // namespace

TEST_F(EngineRoundTripTest, EveryStateTheTestsHoldPlaysWhatItSaves)
{
    struct Case
    {
        std::string name;
        std::string state;
    };
    std::vector<Case> cases;

    // The demo product's presets.
    std::vector<std::filesystem::path> presets;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VANTOR_DEMO_DATA) / "presets"))
        if (entry.path().extension() == ".zntp")
            presets.push_back(entry.path());
    // A directory iterator gives its entries in no fixed order. Sorting makes failures come in the
    // same order on each run and machine.
    std::sort(presets.begin(), presets.end());
    // The exact count catches a preset lost from the folder, which would otherwise shrink the test
    // without a word. Adding a demo preset means changing this number and the same one in the
    // engine's state tests.
    ASSERT_EQ(presets.size(), 31u);
    for (const std::filesystem::path& preset : presets)
        cases.push_back({preset.filename().string(), fileText(preset)});

    // The state files of the fixtures, each showing a fault once found from outside.
    const std::filesystem::path shellStates = VANTOR_SHELL_TEST_STATES;
    const std::filesystem::path hostStates = VANTOR_HOST_TEST_STATES;
    const std::pair<std::filesystem::path, const char*> files[] = {
        {shellStates / "mr_inf_fb1_grains.zntp", "a granular reverb at full feedback"},
        {shellStates / "rv_StereoReverb_v1.zntp", "a reverb with every parameter at its top"},
        {shellStates / "state-reverb-parameters-an-object.zntp", "a module whose parameters are no list"},
        {shellStates / "state-number-1e400.zntp", "host values holding a number beyond a double"},
        {shellStates / "state-100-matrix-reverbs-587B.zntp", "a state the memory bound refuses"},
        {shellStates / "state-40-slowdowns-and-a-delay-of-negative-length.zntp", "a delay of a negative length"},
        {shellStates / "state-a-brace-after-programName-renders-Init.zntp", "text after the document"},
        {hostStates / "demo-chain-and-a-gain-of-maxGain-1e9.zntp", "a gain whose output is no number"},
        {shellStates / "state-lfo-link-parameter-abc.zntp", "a link whose parameter is a text"},
        {shellStates / "state-lfo-link-to-a-parameter-the-delay-does-not-have.zntp",
         "a link to a parameter its target does not have"},
        {shellStates / "state-layer-settings-numClones-3-one-layer-becomes-four-after-save.zntp",
         "a layer whose settings, not its entry, count clones"},
        {shellStates / "paramdoc-output-maxGain-24-not-heard-until-saved-and-reopened.zntp",
         "a parameter document setting the output gain's range"},
    };
    for (const auto& [file, shows] : files)
    {
        cases.push_back({file.filename().string() + ": " + shows, fileText(file)});
        // An unreadable file comes back as empty text. Without this check the case would try an
        // empty state and could pass while its fixture was never read.
        ASSERT_FALSE(cases.back().state.empty()) << file;
    }

    // The states the renderer's tests write, as its engine is handed them.
    const auto replaced = [](std::string text, const std::string& part, const std::string& by) {
        // Only the first occurrence is replaced. When the part is not found the test fails but
        // goes on with the text unchanged: a demo preset edited so that the searched text no
        // longer appears is reported here, instead of the case silently trying an undamaged
        // preset.
        const std::size_t at = text.find(part);
        EXPECT_NE(at, std::string::npos) << part;
        return at == std::string::npos ? text : text.replace(at, part.size(), by);
    };
    // The text stops inside the open object, after a comma. What is appended must give the next
    // member and the closing brace, as the "fxs" cases below do.
    const std::string lowPass = R"({"path": "@ZntInstrument", "uid": "Instrument", "programName": "Low Pass", )";
    std::string gains;
    for (int i = 0; i < 30; ++i)
        gains += std::string(i == 0 ? "" : ", ") + R"({"path": "@Gain", "uid": "G)" + std::to_string(i) +
                 R"(", "parameters": ["-", "-", "-", "-", "-", 1.0]})";
    // Where "hostValueBits" is put in front of a preset, substr(1) drops the preset's own opening
    // brace, so the member joins the same object instead of wrapping it: "{...}" becomes
    // "{"hostValueBits": 7,...}". The last case is valid JSON text whose 200 nested arrays are
    // there only for their depth.
    const Case written[] = {
        {"a member of another kind", R"({"path": "@ZntInstrument", "internalPresetPath": 5})"},
        {"a document without a uid", R"({"path": "@ZntInstrument", "tags": [], "fxs": {"a": [{"path": "@Mono", )"
                                     R"("uid": "M"}]}})"},
        {"a module this build does not have", replaced(demoPreset("Demo Chain"), "\"@Delay\"", "\"@NoSuchDelay\"")},
        {"the initial template naming a module this build does not have",
         replaced(demoPreset("Init"), "\"@Gain\"", "\"@NoSuchModule\"")},
        {"a module marked as a clone, its parameters an object",
         replaced(demoPreset("Demo Chain"), R"("parameters": ["-", "-", "-", 1.0, "-", 0.8, 0.55])",
                  R"("clonedFrom_": "X", "parameters": {"a": 1})")},
        {"effects that are a number", lowPass + R"("fxs": 5})"},
        {"a module identifier that is a number",
         lowPass + R"("fxs": {"a": [{"path": 7, "uid": "Filter"}, {"path": "@Gain", "uid": "Output"}]}})"},
        {"host values that are a text", "{\"hostValueBits\": \"abc\"," + demoPreset("Low Pass").substr(1)},
        {"host values that are an object", "{\"hostValueBits\": {}," + demoPreset("Low Pass").substr(1)},
        {"host values that are a number", "{\"hostValueBits\": 7," + demoPreset("Low Pass").substr(1)},
        {"thirty gains at their top",
         R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {"a": [)" + gains + "]}}"},
        {"layers nested past the reader's depth",
         R"({"path": "@ZntInstrument", "layers": )" + std::string(200, '[') + std::string(200, ']') + "}"},
    };
    cases.insert(cases.end(), std::begin(written), std::end(written));

    // One check serves all cases because the product is packed once and does not change here. A
    // failing state is reported by its name and the remaining ones are still tried.
    const TestSupport::StateRoundTrip check = roundTrip();
    for (const Case& c : cases)
        EXPECT_TRUE(check.playsWhatItSaves(c.state)) << c.name;
}

TEST_F(EngineRoundTripTest, ALayerSavesTheClonesItsEntryMadeAndNoOthers)
{
    // Five delays of 30 s: one layer of them fits the memory a state may take, four do not.
    std::string delays;
    for (int i = 0; i < 5; ++i)
        delays += std::string(i == 0 ? "" : ",") + R"({"path":"@Delay","uid":"Long)" + std::to_string(i) +
                  R"(","parameters":["-","-","-",0.0],"pluginSettings":{"maxDelayTime":30000}})";
    // The entry is spliced into the brackets of "layers" as it stands, so it may hold several
    // entries separated by commas, as the case with a saved clone does.
    const auto withLayer = [](const std::string& entry) {
        return R"({"path":"@ZntInstrument","uid":"Instrument","programName":"Layers","fxs":{"a":[{"path":"@Gain",)"
               R"("uid":"Output"}]},"layers":[)" +
               entry + "]}";
    };
    // The expected number is one layer plus the clones its own entry counts: "numClones" of 2 in
    // the entry makes 3 layers, whatever the settings say, and settings of 3 beside an entry
    // without a usable count make 1. A clone already saved in the list stands for one the entry
    // makes and adds none, so an entry counting 1 with its clone after it gives 2, not 3.
    const struct
    {
        const char* reason;
        std::string state;
        std::size_t layers;
    } cases[] = {
        {"the settings count clones, the entry none",
         withLayer(R"({"path":"@ZntLayer","uid":"L",)"
                   R"("pluginSettings":{"numClones":3}})"),
         1},
        {"the same, the layer holding five long delays",
         withLayer(R"({"path":"@ZntLayer","uid":"L","pluginSettings":{"numClones":3},"fxs":{"a":[)" + delays + "]}}"),
         1},
        {"the entry counts two, the settings five",
         withLayer(R"({"path":"@ZntLayer","uid":"L","numClones":2,"pluginSettings":{"numClones":5}})"), 3},
        {"the entry's count no number, the settings three",
         withLayer(R"({"path":"@ZntLayer","uid":"L","numClones":"abc","pluginSettings":{"numClones":3}})"), 1},
        {"the entry counts one, its saved clone after it",
         withLayer(R"({"path":"@ZntLayer","uid":"L","numClones":1,"pluginSettings":{"numClones":1}},)"
                   R"({"clonedFrom":"L","cloneIndex":1,"uid":"L[2]"})"),
         2},
    };
    const TestSupport::StateRoundTrip check = roundTrip();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        std::string saved;
        {
            // The inner block ends this engine, switched off and closed by its destructor, before
            // the second one opens. Only the saved text passes from one to the other.
            EngineRoundTrip engine(product.path());
            engine.load(c.state);
            EXPECT_FALSE(engine.getEngine().refusedLastHostState());
            EXPECT_EQ(engine.getEngine().getInstrument()->getLayers().size(), c.layers) << "as the entry makes them";
            saved = engine.save();
        }
        EngineRoundTrip again(product.path());
        again.load(saved);
        EXPECT_FALSE(again.getEngine().refusedLastHostState()) << "what the engine took it takes again";
        EXPECT_EQ(again.getEngine().getInstrument()->getLayers().size(), c.layers) << "and plays as many layers";
        // The counts above could agree while the layers sound different, so the same state also
        // goes through the comparison of sound and saved text.
        EXPECT_TRUE(check.playsWhatItSaves(c.state));
    }
}

TEST_F(EngineRoundTripTest, EveryParameterDocumentPlaysWhatItSaves)
{
    // The same fixture file serves two cases below: once with the plain demo and once with a
    // product that overrides the gain's settings.
    const std::string maxGain24 = fileText(std::filesystem::path(VANTOR_SHELL_TEST_STATES) /
                                           "paramdoc-output-maxGain-24-not-heard-until-saved-and-reopened.zntp");
    const std::string values = R"({"path":"@ZntInstrument","uid":"Instrument","params":[0.9,0.2,0.8,0.3,0.7,0.4]})";
    // "Nobody" is a uid that no module of the states below has. Its settings are there to show
    // that an entry without a target does not upset the round trip, while the entry for "Output"
    // stands beside it.
    const std::string valuesAndRange =
        R"({"path":"@ZntInstrument","uid":"Instrument","params":[0.9,0.2,0.8],)"
        R"("extraSettings":[{"uid":"Output","settings":{"maxGain":24}},{"uid":"Nobody","settings":{"maxGain":3}}]})";
    const std::string layerSettings = R"({"path":"@ZntInstrument","uid":"Instrument","params":[],)"
                                      R"("extraSettings":[{"uid":"L","settings":{"numClones":3,"polyphony":4}}]})";
    const std::string withLayer =
        R"({"path":"@ZntInstrument","uid":"Instrument","programName":"Layer","fxs":{"a":[{"path":"@Gain",)"
        R"("uid":"Output"}]},"layers":[{"path":"@ZntLayer","uid":"L"}]})";
    // A document carries values and settings but no modules, so what it does depends on the state
    // below it and on the product's description. Each case therefore names all three.
    const struct
    {
        const char* reason;
        std::string description; ///< members added to the demo's description
        std::string base;        ///< the state the document applies to (none: the initial template)
        std::string document;
    } cases[] = {
        {"the output gain's range on the initial template", "{}", "", maxGain24},
        {"host values over Demo Chain", "{}", demoPreset("Demo Chain"), values},
        {"host values and the output gain's range over Demo Chain, and a module that is not there", "{}",
         demoPreset("Demo Chain"), valuesAndRange},
        {"a layer's settings that count clones", "{}", withLayer, layerSettings},
        {"a delay's longest time lengthened, its lines grown", "{}", demoPreset("Demo Chain"),
         R"({"path":"@ZntInstrument","uid":"Instrument","params":[],)"
         R"("extraSettings":[{"uid":"Delay","settings":{"maxDelayTime":10000}}]})"},
        {"a product that saves parameter documents",
         R"({"savePresetsAsParameters":true,"saveSettingsForPanels":["Output"]})", "", valuesAndRange},
        {"a product whose gains take settings of its own over the saved ones",
         R"({"overrideSettings":{"@Gain":{"maxGain":12}}})", "", maxGain24},
        {"a product that loads its template before every document",
         R"({"reloadInitialTemplateWhenReceivingPreset":true})", demoPreset("Demo Chain"), valuesAndRange},
    };
    for (const auto& c : cases)
    {
        // Packing has to come before the check is made, and the check is made anew for each case,
        // because both the packed description and the base state change from one case to the next.
        packDemoDescribing(c.description);
        EXPECT_TRUE(roundTripsOver(product.path(), c.base).playsWhatItSaves(c.document)) << c.reason;
    }
}
