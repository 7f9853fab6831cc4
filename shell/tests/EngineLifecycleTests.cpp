// The engine's entry, start-up, loading, closing and teardown.

#include "shell/tests/EngineRoundTrip.h"

#include "engine/modules/registry/PluginFactory.h"
#include "engine/project/loading/ZntProject.h"
#include "shell/product/EngineEntry.h"
#include "shell/product/MirelFX.h"
#include "shell/product/ProductDisplayTexts.h"
#include "platform/DataFolder.h"
#include "platform/vst2/VendorRequests.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace EngineTests;

// Points the product's data folder at a test folder for the length of a scope.
class DataFolderScope
{
public:
    explicit DataFolderScope(const std::string& folder)
    {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(Platform::dataFolderEnvironmentVariable))
            previous = old;
        setenv(Platform::dataFolderEnvironmentVariable, folder.c_str(), 1);
    }
    ~DataFolderScope()
    {
        // An empty previous means there was no value to put back, so the variable is removed and
        // not set to an empty text.
        if (previous.empty())
            unsetenv(Platform::dataFolderEnvironmentVariable);
        else
            setenv(Platform::dataFolderEnvironmentVariable, previous.c_str(), 1);
    }
    // A copy would put the old value back a second time, possibly in the middle of another scope.
    DataFolderScope(const DataFolderScope&) = delete;
    DataFolderScope& operator=(const DataFolderScope&) = delete;

private:
    std::string previous;
};

// Gives 0 for an engine without an instrument, so a caller can count loads without checking for
// one first.
int presetLoadsOf(Znt::EngineVst& engine)
{
    return static_cast<int>(engine.getInstrument() != nullptr ? engine.getInstrument()->getStateLoadCounter() : 0);
}

TEST_F(EngineFixture, TheMainEntryReturnsAnEffectThatLoadsTheArchiveOnceWhenOpened)
{
    // The entry point takes no folder, so the environment variable has to lead it to the test's
    // product. The scope is declared first and so outlives the effect.
    const DataFolderScope scope(product.path());
    AEffect* effect = Znt::entryPoint_detailsFromJsonFiles(&EngineHost::callback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numParams, NumFixtureParameters);
    EXPECT_EQ(effect->uniqueID, vstFourCharCode('V', 'N', 'T', 'Q'));

    // The host only holds the C record; the C++ engine behind it is reached through the record to
    // check what a host cannot see.
    auto* loaded = dynamic_cast<Znt::EngineVst*>(AudioEffect::fromAeffect(effect));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getInstrument(), nullptr) << "nothing loads before the host opens the effect";
    EXPECT_EQ(loaded->getVersion(), Znt::MirelFX::versionText);

    dispatch(effect, effOpen);
    Znt::ZntInstrument* instrument = loaded->getInstrument();
    ASSERT_NE(instrument, nullptr);
    EXPECT_TRUE(instrument->isPrimary());
    EXPECT_TRUE(instrument->hasState()) << "the initial template";
    EXPECT_EQ(instrument->getProgramName(), "Init");
    EXPECT_EQ(presetLoadsOf(*loaded), 1);
    EXPECT_NE(loaded->getModule("Gain"), nullptr) << "the template's modules came from the module registry";
    EXPECT_EQ(loaded->getNumHostValues(), static_cast<std::size_t>(NumFixtureParameters));

    // Only the top of "scripts/" runs, and only its ".js" files.
    EXPECT_EQ(loaded->runScript("startRuns"), "1");
    // ASSERT and not EXPECT, because the next line reads the first alert and would be out of range
    // if there were none.
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].message, "scripts ran");

    // The instrument pointer, the scripts' run counter and the load counter are all compared with
    // their values after the first open, so a reload would show in at least one of them.
    dispatch(effect, effOpen);
    EXPECT_EQ(loaded->getInstrument(), instrument) << "a second open loads nothing";
    EXPECT_EQ(loaded->runScript("startRuns"), "1");
    EXPECT_EQ(presetLoadsOf(*loaded), 1);

    // The close ends the engine's life, so loaded and instrument must not be used after it. The
    // count of registered singletons is global and can still be asked.
    dispatch(effect, effClose);
    EXPECT_EQ(Tamber::IExecutionner::registeredCount(), 0u) << "the last engine tore the singletons down";
}

namespace {

/** The fixture's parameters and spare ones after them up to index last, packed as the product's. */
template <class Product>
void packParametersUpTo(Product& product, int last)
{
    std::string parameters = fixtureParameters;
    // Takes off the closing bracket of the JSON array so that more entries can follow; the bracket
    // goes back on when the file is written. With last at 8, the five fixture parameters are
    // followed by Spare5 to Spare8, nine in all. With last below 5 nothing is added.
    parameters.pop_back();
    for (int index = NumFixtureParameters; index <= last; ++index)
        parameters += R"(,{"id":"Spare)" + std::to_string(index) + R"(","n":"Spare"})";
    product.folder.write("src/parameters.json", parameters + "]");
    // The engine loads the packed archive, so a changed source file has no effect until this runs.
    product.pack();
}

} // namespace

TEST_F(EngineFixture, TheProductEnginesTextsReachTheEditorWholeAndTheHostCutToTheVst2Length)
{
    // The product's whole list, with one of its two-choice parameters at index 27.
    packParametersUpTo(product, Znt::ProductDisplayTexts::highestIndex);
    const DataFolderScope scope(product.path());
    AEffect* effect = Znt::entryPoint_detailsFromJsonFiles(&EngineHost::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effOpen);
    auto* loaded = dynamic_cast<Znt::EngineVst*>(AudioEffect::fromAeffect(effect));
    ASSERT_NE(loaded, nullptr);
    // The index of a spare parameter in the packed list: it drives no module, so its text can only
    // come from the product's own words.
    constexpr int twoChoices = 27;
    effect->setParameter(effect, MixParameter, 0.05f);
    effect->setParameter(effect, twoChoices, 1.0f);

    struct Case
    {
        int index;
        std::string whole;
        const char* why;
    };
    // Built after the two parameters are set, because the expected text for Mix is read from the
    // engine at this point and depends on the value.
    const Case cases[] = {
        {MixParameter, loaded->getDisplayText(MixParameter, -1.0f), "the engine's text of its module"},
        {twoChoices, "Drive Shaper", "the product's word"},
    };
    for (const Case& c : cases)
    {
        // Guards the test itself: a text that already fits would pass the check below without
        // being cut at all.
        ASSERT_GT(c.whole.size(), std::size_t{kVstMaxParamStrLen - 1}) << c.why << ": longer than the host's copy";
        EXPECT_EQ(loaded->getUiParameterDisplay(c.index), c.whole) << c.why;
        // Much larger than the VST2 length and filled with zeros, so a text that was not cut shows
        // as a longer string and does not overrun the array.
        char text[64] = {};
        dispatch(effect, effGetParamDisplay, c.index, 0, text);
        // One character of the VST2 length goes to the terminating zero. With a length of 8,
        // "Drive Shaper" reaches the host as "Drive S".
        EXPECT_EQ(std::string(text), c.whole.substr(0, kVstMaxParamStrLen - 1)) << c.why;
    }
    dispatch(effect, effClose);
}

TEST_F(EngineFixture, AParameterListShorterThanTheProductsKeepsTheEnginesTextsWhereTheProductHasWords)
{
    // The demo's fourteen parameters hold a gain at 3 and rates at 7 and 8, where the
    // product's list holds switches and a pole count.
    packParametersUpTo(product, 8);
    const DataFolderScope scope(product.path());
    AEffect* effect = Znt::entryPoint_detailsFromJsonFiles(&EngineHost::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effOpen);
    auto* loaded = dynamic_cast<Znt::EngineVst*>(AudioEffect::fromAeffect(effect));
    ASSERT_NE(loaded, nullptr);
    // Both checks are needed: the first ties the shown text to the engine's own, the second makes
    // sure that this is not itself one of the product's words.
    for (const int index : {3, 7, 8})
    {
        effect->setParameter(effect, index, 1.0f);
        const std::string shown = loaded->getUiParameterDisplay(index);
        EXPECT_EQ(shown, loaded->getDisplayText(index, -1.0f)) << index << ": the engine's own text";
        for (const char* word : {"ON", "OFF", "2 Pole", "4 Pole"})
            EXPECT_NE(shown, word) << index;
    }
    dispatch(effect, effClose);
}

TEST_F(EngineFixture, ADescriptionWithoutANameLeavesTheEngineEmpty)
{
    // The description is otherwise usable, with an id and channel counts, so the missing name is
    // the only reason for the engine to stay empty.
    product.folder.write("src/pluginDescription.json", R"({"vstid":"VNTQ","numInputs":2,"numOutputs":2})");
    product.pack();
    Znt::EngineVst& empty = makeEngine();
    EXPECT_EQ(empty.getInstrument(), nullptr);
    EXPECT_EQ(empty.getProject(), nullptr);

    // The query passes the variable by reference for a subscriber to fill in. It starts as null
    // and stays so when nobody answers.
    Znt::ZntProject* answered = nullptr;
    empty.getPluginEvents()->queryProject.fire(answered);
    EXPECT_EQ(answered, nullptr) << "the engine did not subscribe";

    // Two channels of two frames in one array, starting at 1 so that the zero checked below must
    // have been written by the engine. An engine without an instrument still has to clear its
    // output.
    float silence[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float* channels[2] = {silence, silence + 2};
    record->processReplacing(record, channels, channels, 2);
    EXPECT_EQ(silence[0], 0.0f);
    // Position 0 means that the chunk starts with the host values; the placeholder's own members
    // come after them.
    EXPECT_EQ(chunk().find("{\"hostValueBits\":["), 0u) << chunk();
    EXPECT_NE(chunk().find(R"("isDummy":true, "unused":"----)"), std::string::npos)
        << "the placeholder with its values";
}

// An engine of a plug-in built with the fixture's product: the parameter list it was built
// with (the fixture's, with a default for Drive) and the product's id.
class BuiltInProductTest : public EngineFixture
{
protected:
    // The built-in product has to be in place before a test makes its engine, since the engine
    // takes its parameter list from it. Only the address is handed over, so builtIn must stay
    // alive, which it does as a member of the fixture.
    void SetUp() override
    {
        EngineFixture::SetUp();
        Znt::EngineEntry::setBuiltInProduct(&builtIn);
    }

    // Cleared after the base teardown and before this object and its builtIn go away, so that no
    // later test finds a pointer to a destroyed product.
    void TearDown() override
    {
        EngineFixture::TearDown();
        Znt::EngineEntry::setBuiltInProduct(nullptr);
    }

    /** What the engine announces to a host: each parameter's name and whether it may be automated. */
    std::vector<std::pair<std::string, bool>> announced() const
    {
        std::vector<std::pair<std::string, bool>> list;
        for (int32_t index = 0; index < record->numParams; ++index)
        {
            // Cleared for each parameter, so a name the engine did not write shows as empty and
            // not as the one before it.
            char name[64] = {};
            dispatch(record, effGetParamName, index, 0, name);
            list.emplace_back(name, dispatch(record, effCanBeAutomated, index) != 0);
        }
        return list;
    }

    /** The default a host resets each parameter to, as it asks for it. */
    std::vector<float> announcedDefaults() const
    {
        std::vector<float> defaults;
        for (int32_t index = 0; index < record->numParams; ++index)
        {
            Platform::VendorRequests::ParameterDefaultRequest request;
            request.index = index;
            // A request without an answer is recorded as -1, which lies outside the range of
            // parameter values and so cannot match an expected default.
            if (dispatch(record, effVendorSpecific, Platform::VendorRequests::requestCode,
                         Platform::VendorRequests::parameterDefaultSelector,
                         &request) != Platform::VendorRequests::answerCode)
                request.defaultValue = -1.0f;
            defaults.push_back(request.defaultValue);
        }
        return defaults;
    }

    /** The host's values of every parameter. */
    std::vector<float> hostValues() const
    {
        std::vector<float> read;
        for (int32_t index = 0; index < record->numParams; ++index)
            read.push_back(record->getParameter(record, index));
        return read;
    }

    /** A new engine over a folder, opened. */
    void makeEngineIn(const std::string& folder)
    {
        // The engine before it is closed first, since its pointer is about to be overwritten. The
        // new one belongs to the fixture and loads its data only on effOpen.
        closeEngine();
        engine = new TestEngine(folder);
        record = engine->getAeffect();
        dispatch(record, effOpen);
    }

    // Must stay above builtIn together with parameters: members are initialised in the order of
    // their declaration, and builtIn is made from these two.
    const std::string description = productDescription();
    // Only Drive declares a default. Mix and Level both drive the gain module but declare none, so
    // what the engine announces for them shows whether the list or the module decides.
    const std::string parameters =
        R"([{"id":"Mix","n":"Mix","m":{"t":"Gain","p":5}},{"id":"Drive","n":"Drive","d":0.25},{"id":"Tone","n":"Tone"},)"
        R"({"id":"Level","n":"Level","m":{"t":"Gain","p":5}},{"id":"Hit","n":"Hit","fl":1,"tr":true}])";
    const Znt::EngineEntry::BuiltInProduct builtIn{description, parameters};
    const std::vector<std::pair<std::string, bool>> builtInList = {{"Mix", true},
                                                                   {"Drive", true},
                                                                   {"Tone", true},
                                                                   {"Level", true},
                                                                   {"Hit", true}};
};

TEST_F(BuiltInProductTest, WithoutItsDataTheEngineAnnouncesTheParametersItWasBuiltWithAndKeepsWhatTheHostWrites)
{
    const TestSupport::TemporaryFolder empty;
    TestSupport::TemporaryFolder cut;
    const std::string archive = product.folder.read("data.zntz");
    // Half of a real archive: the file exists and begins as it should but cannot be loaded, which
    // is a different path from a missing file.
    cut.write("data.zntz", archive.substr(0, archive.size() / 2));
    struct Row
    {
        const char* data;
        std::string folder;
    };
    const Row rows[] = {{"no data", empty.path().string()}, {"an archive cut short", cut.path().string()}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.data);
        closeEngine();
        engine = new TestEngine(row.folder);
        record = engine->getAeffect();
        dispatch(record, effOpen);
        EXPECT_EQ(engine->getInstrument(), nullptr) << "nothing to play";
        // The list comes from the built-in product alone here, since neither folder has data to
        // read one from.
        EXPECT_EQ(announced(), builtInList);
        EXPECT_EQ(record->uniqueID, vstFourCharCode('V', 'N', 'T', 'Q')) << "its banks are the product's";

        Platform::VendorRequests::ParameterDefaultRequest request;
        request.index = DriveParameter;
        ASSERT_EQ(dispatch(record, effVendorSpecific, Platform::VendorRequests::requestCode,
                           Platform::VendorRequests::parameterDefaultSelector, &request),
                  Platform::VendorRequests::answerCode);
        EXPECT_EQ(request.defaultValue, 0.25f) << "the list's own default";

        for (int32_t index = 0; index < NumFixtureParameters; ++index)
            record->setParameter(record, index, 0.1f * static_cast<float>(index + 1));
        // A value that is not a number does not leave the earlier write in place: Drive held 0.2
        // from the loop above and reads back as its default, 0.25. The other parameters keep 0.1,
        // 0.3, 0.4 and 0.5.
        record->setParameter(record, DriveParameter, std::nanf(""));
        for (int32_t index = 0; index < NumFixtureParameters; ++index)
            EXPECT_FLOAT_EQ(record->getParameter(record, index),
                            index == DriveParameter ? 0.25f : 0.1f * static_cast<float>(index + 1))
                << index;
        float silence[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float* channels[2] = {silence, silence + 2};
        record->processReplacing(record, channels, channels, 2);
        EXPECT_EQ(silence[0], 0.0f);
    }
}

TEST_F(BuiltInProductTest, EveryFieldAHostSeesIsTheSameWithItsDataWithoutItAndWithDataOfTheSameList)
{
    // Mix drives the gain module, whose own default is 0.5, and declares none: a host resets
    // it to 0 wherever the data is, or is not. The count of programs is the bundle's too.
    const TestSupport::TemporaryFolder empty;
    TestSupport::TemporaryFolder cut;
    const std::string archive = product.folder.read("data.zntz");
    cut.write("data.zntz", archive.substr(0, archive.size() / 2));
    // The same ids, names and automation flags as the built-in list, but with other defaults and
    // eight programs. Neither of those may reach the host.
    ProductFolder sameList(productDescription(R"(,"numPrograms":8)"));
    sameList.folder.write("src/parameters.json",
                          R"([{"id":"Mix","n":"Mix","d":0.9,"m":{"t":"Gain","p":5}},{"id":"Drive","n":"Drive"},)"
                          R"({"id":"Tone","n":"Tone","d":0.5},{"id":"Level","n":"Level","m":{"t":"Gain","p":5}},)"
                          R"({"id":"Hit","n":"Hit","fl":1,"tr":true}])");
    sameList.pack();
    struct Row
    {
        const char* data;
        std::string folder;
        // Whether the folder's data can be loaded, and so whether the engine is expected to have
        // an instrument.
        bool plays;
    };
    const Row rows[] = {{"the data", product.path(), true},
                        {"no data", empty.path().string(), false},
                        {"an archive cut short", cut.path().string(), false},
                        {"data of the same list with other defaults and eight programs", sameList.path(), true}};
    // The built-in list's defaults, with 0 where it declares none. For the last row this means
    // that the data's 0.9 for Mix and 0.5 for Tone are not announced, and that Drive keeps 0.25
    // though the data gives it no default.
    const std::vector<float> defaults = {0.0f, 0.25f, 0.0f, 0.0f, 0.0f};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.data);
        makeEngineIn(row.folder);
        EXPECT_EQ(engine->getInstrument() != nullptr, row.plays);
        EXPECT_EQ(announced(), builtInList);
        EXPECT_EQ(announcedDefaults(), defaults);
        // The last row's data asks for eight programs, yet the host sees one in every row.
        EXPECT_EQ(record->numPrograms, 1);
        EXPECT_EQ(record->uniqueID, vstFourCharCode('V', 'N', 'T', 'Q'));
        // Only the rows without data are held to the defaults here; an engine that plays has
        // loaded a state, which may bring values of its own.
        if (!row.plays)
        {
            EXPECT_EQ(hostValues(), defaults) << "a fresh instance starts where it says";
        }
    }
}

TEST_F(BuiltInProductTest, WithoutItsDataAnInstanceSavesWhatTheHostSetAndGivesItBackWithOrWithoutTheData)
{
    const TestSupport::TemporaryFolder empty;
    makeEngineIn(empty.path().string());
    ASSERT_EQ(engine->getInstrument(), nullptr);
    // Apart from Hit, each value differs from its parameter's default, so reading the list back
    // cannot be mistaken for a fresh start.
    const std::vector<float> set = {0.1f, 0.2f, 0.3f, 0.4f, 0.0f};
    for (int32_t index = 0; index < NumFixtureParameters; ++index)
        record->setParameter(record, index, set[static_cast<std::size_t>(index)]);
    const std::string saved = chunk();
    // Read after the chunk was taken, so it also shows that saving leaves the values alone.
    EXPECT_EQ(hostValues(), set);

    // Restored into the live instance (an undo, an A/B compare), on the UI thread or another.
    for (const bool fromHostThread : {false, true})
    {
        SCOPED_TRACE(fromHostThread ? "restored from a host thread" : "restored on the UI thread");
        // Moves Mix from 0.1 to 0.9 so that each restore has something to undo; without this the
        // second pass would start with the right values already.
        record->setParameter(record, MixParameter, 0.9f);
        if (fromHostThread)
            std::thread([&] { setChunk(saved); }).join();
        else
            setChunk(saved);
        // Checked before and after the tick: the host must read the restored values at once, and
        // the UI thread's later work must not change them.
        EXPECT_EQ(hostValues(), set) << "the host reads back what it restored";
        tickFace();
        EXPECT_EQ(hostValues(), set);
        EXPECT_EQ(chunk(), saved);
    }

    // A fresh instance without the data, and its own save.
    makeEngineIn(empty.path().string());
    // Shows that nothing carried over from the instance before, so the values found after the
    // restore come from the chunk.
    EXPECT_EQ(hostValues(), std::vector<float>({0.0f, 0.25f, 0.0f, 0.0f, 0.0f}));
    setChunk(saved);
    EXPECT_EQ(hostValues(), set);
    EXPECT_EQ(chunk(), saved) << "saved again as it came";

    // An instance with the data plays them.
    makeEngineIn(product.path());
    ASSERT_NE(engine->getInstrument(), nullptr);
    // The chunk was saved without an instrument and so holds the host's values but no preset of
    // one. This engine therefore keeps its default program and takes the parameters from the
    // chunk.
    setChunk(saved);
    EXPECT_EQ(hostValues(), set);
    EXPECT_EQ(engine->getInstrument()->getProgramName(), "Init") << "the default state";
    EXPECT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.4f)
        << "the gain takes the value of Level, the later of the two that drive it";
}

TEST_F(BuiltInProductTest, DataWhoseParameterListIsAnotherIsToldOnceAndNotUsed)
{
    struct Row
    {
        const char* list;
        std::string parameters;
        // Whether the engine is expected to accept the data and have an instrument.
        bool used;
        const char* firstDifference; // as the message names it
    };
    // Parameters are compared by position on id, name and whether they may be automated. The first
    // row changes the targets, drops the default of Drive and the flags of Hit, and is still used.
    // In the swapped row both index 1 and index 2 differ, but the message names only the first.
    const Row rows[] = {
        {"the same parameters driving other targets",
         R"([{"id":"Mix","n":"Mix"},{"id":"Drive","n":"Drive","m":{"t":"Gain","p":5}},{"id":"Tone","n":"Tone"},)"
         R"({"id":"Level","n":"Level"},{"id":"Hit","n":"Hit"}])",
         true, ""},
        {"one parameter fewer",
         R"([{"id":"Mix","n":"Mix"},{"id":"Drive","n":"Drive"},{"id":"Tone","n":"Tone"},)"
         R"({"id":"Level","n":"Level"}])",
         false, R"(at index 4 the data has no parameter where the plug-in has "Hit" ("Hit"))"},
        {"one parameter more",
         R"([{"id":"Mix","n":"Mix"},{"id":"Drive","n":"Drive"},{"id":"Tone","n":"Tone"},)"
         R"({"id":"Level","n":"Level"},{"id":"Hit","n":"Hit"},{"id":"Extra","n":"Extra"}])",
         false, R"(at index 5 the data has "Extra" ("Extra") where the plug-in has no parameter)"},
        {"a parameter renamed",
         R"([{"id":"Mix","n":"Mix"},{"id":"Drive","n":"Drive"},{"id":"Tone","n":"Colour"},)"
         R"({"id":"Level","n":"Level"},{"id":"Hit","n":"Hit"}])",
         false, R"(at index 2 the data has "Tone" ("Colour") where the plug-in has "Tone" ("Tone"))"},
        {"a parameter of another id",
         R"([{"id":"Mix","n":"Mix"},{"id":"Drive","n":"Drive"},{"id":"Tint","n":"Tone"},)"
         R"({"id":"Level","n":"Level"},{"id":"Hit","n":"Hit"}])",
         false, R"(at index 2 the data has "Tint" ("Tone") where the plug-in has "Tone" ("Tone"))"},
        {"two parameters swapped",
         R"([{"id":"Mix","n":"Mix"},{"id":"Tone","n":"Tone"},{"id":"Drive","n":"Drive"},)"
         R"({"id":"Level","n":"Level"},{"id":"Hit","n":"Hit"}])",
         false, R"(at index 1 the data has "Tone" ("Tone") where the plug-in has "Drive" ("Drive"))"},
        {"a parameter kept from automation",
         R"([{"id":"Mix","n":"Mix"},{"id":"Drive","n":"Drive"},{"id":"Tone","n":"Tone","cba":false},)"
         R"({"id":"Level","n":"Level"},{"id":"Hit","n":"Hit"}])",
         false, R"(at index 2 the data has "Tone" ("Tone", not automatable) where the plug-in has "Tone" ("Tone"))"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.list);
        product.folder.write("src/parameters.json", row.parameters);
        product.pack();
        // The alert sink keeps the messages from earlier rows, so only those added from this count
        // on belong to the engine of this row.
        const std::size_t alertsBefore = alerts.count();
        makeEngine();
        // Holds for every row: even when the data is turned down, the host still sees the list the
        // plug-in was built with.
        EXPECT_EQ(announced(), builtInList);
        EXPECT_EQ(engine->getInstrument() != nullptr, row.used);
        // The fixture's start-up script says "scripts ran" where the data is used.
        std::vector<std::string> told;
        // Picks out the refusals by a phrase of their text, since other alerts may arrive while
        // the engine starts.
        for (std::size_t i = alertsBefore; i < alerts.count(); ++i)
            if (alerts.alerts()[i].message.find("not used") != std::string::npos)
                told.push_back(alerts.alerts()[i].message);
        if (row.used)
        {
            EXPECT_TRUE(told.empty());
            continue;
        }
        // Has to stop the test on failure, as front() on an empty list would be undefined.
        ASSERT_EQ(told.size(), 1u) << "told once";
        EXPECT_NE(told.front().find(product.path()), std::string::npos) << "naming the archive";
        EXPECT_NE(told.front().find(row.firstDifference), std::string::npos) << told.front();
    }
}

TEST_F(EngineFixture, TheEngineAnswersTheHubOnceLoaded)
{
    Znt::EngineVst& loaded = makeEngine();
    Znt::ZntProject* answered = nullptr;
    // Queries are answered through a reference, so each variable starts as null or empty and a
    // subscriber that does nothing would be noticed.
    loaded.getPluginEvents()->queryProject.fire(answered);
    EXPECT_EQ(answered, loaded.getProject());

    Znt::ZntInstrument* primary = nullptr;
    loaded.getPluginEvents()->queryInstrument.fire(primary);
    EXPECT_EQ(primary, loaded.getInstrument());

    std::string pad;
    loaded.getPluginEvents()->padByNoteQuery.fire(60, pad);
    EXPECT_EQ(pad, "") << "nobody answers which pad plays a note";

    // The same string carries the script in and its result out, so "6*7" is replaced by "42".
    std::string text = "6*7";
    loaded.getPluginEvents()->evaluateScript.fire(text);
    EXPECT_EQ(text, "42");
}

TEST_F(EngineFixture, CloseDropsTheScriptsAndTheInstrumentStopsBeingPrimary)
{
    Znt::EngineVst& loaded = makeEngine();
    // Kept from before the close in order to ask the same object afterwards; it stays valid
    // because closing does not destroy it.
    Znt::ZntInstrument* instrument = loaded.getInstrument();
    ASSERT_NE(loaded.getContext(), nullptr);

    // The close the host sends before deleting, without the deletion.
    loaded.onClose();
    loaded.close();
    EXPECT_EQ(loaded.getContext(), nullptr);
    EXPECT_FALSE(instrument->isPrimary());
    EXPECT_EQ(loaded.getInstrument(), instrument) << "the objects stay until destruction";

    // The instrument still exists, so a null answer here means that a closed engine no longer
    // offers it as the primary one.
    Znt::ZntInstrument* primary = nullptr;
    loaded.getPluginEvents()->queryInstrument.fire(primary);
    EXPECT_EQ(primary, nullptr);
    // The answer is 0, where a chunk that an open engine takes is answered with 1.
    EXPECT_EQ(setChunk("{\"path\":\"@ZntInstrument\"}"), 0) << "a closed engine ignores chunks";
}

TEST_F(EngineFixture, ClosingAt48kHzFadesTheInstrumentOutOverOneSecond)
{
    // Set before the engine is made, so that it starts with the host at this rate.
    host.sampleRate = 48000;
    Znt::EngineVst& loaded = makeEngine();
    Znt::ZntInstrument* instrument = loaded.getInstrument();
    loaded.onClose();
    loaded.close();
    // The fade is counted in samples: one second at 48000 Hz is 48000 steps of -1/48000, which
    // together take the level from 1 to 0.
    EXPECT_EQ(instrument->getCloseFadeLength(), 48000);
    EXPECT_FLOAT_EQ(instrument->getCloseFadeStep(), -1.0f / 48000.0f);
}

TEST_F(EngineFixture, TwoInstancesKeepTheirOwnStateAndTheLastOneTearsDown)
{
    Znt::EngineVst& first = makeEngine();
    AEffect* firstRecord = record;
    // The fixture keeps track of one engine only. Clearing both pointers before the second is made
    // leaves the first in the test's hands, which is why it is closed through firstRecord further
    // down.
    record = nullptr;
    engine = nullptr;
    Znt::EngineVst& second = makeEngine();

    // Different values in the same parameter, so storage shared between the instances would make
    // one of the two reads below fail.
    first.setParameter(DriveParameter, 0.25f);
    second.setParameter(DriveParameter, 0.75f);
    EXPECT_EQ(first.getParameter(DriveParameter), 0.25f);
    EXPECT_EQ(second.getParameter(DriveParameter), 0.75f);
    first.runScript("var mine = 'first'");
    EXPECT_EQ(second.runScript("typeof mine"), "undefined") << "each instance has its own script context";
    first.getInstrument()->setProgramName("First");
    EXPECT_EQ(second.getInstrument()->getProgramName(), "Init");

    // The reference first must not be used after this line. The second engine is then asked to run
    // a script, which would fail if the first had taken the shared singletons with it.
    dispatch(firstRecord, effClose);
    EXPECT_GT(Tamber::IExecutionner::registeredCount(), 0u) << "the second engine still uses the singletons";
    EXPECT_EQ(second.runScript("1+1"), "2");
    closeEngine();
    EXPECT_EQ(Tamber::IExecutionner::registeredCount(), 0u);
}

TEST_F(EngineFixture, TheDataFolderRequestWritesOnlyWhatTheBufferHolds)
{
    using namespace Platform::VendorRequests;
    makeEngine();
    const std::string folder = product.path() + "/";

    char buffer[defaultBufferBytes];
    // Filled with a letter so that the string compared below ends in the right place only if the
    // engine wrote the terminating zero itself.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, dataFolderSelector, buffer), answerCode);
    EXPECT_EQ(std::string(buffer), folder);

    struct Case
    {
        int32_t index;
        intptr_t selector;
        float size;
        intptr_t answer;
        const char* why;
    };
    // The last two rows mark the boundary. A folder of 20 characters takes 21 bytes with its zero:
    // a size of 20 is turned down and 21 is answered. The size travels as a float, in the
    // dispatcher's last argument.
    const Case cases[] = {
        {requestCode, vstFourCharCode('z', 'n', 't', '1'), 0.0f, 0, "another selector is not the engine's"},
        {vstFourCharCode('n', 'o', 'p', 'e'), dataFolderSelector, 0.0f, 0, "another request code"},
        {requestCode, dataFolderSelector, static_cast<float>(folder.size()), 0, "no room for the terminating zero"},
        {requestCode, dataFolderSelector, static_cast<float>(folder.size() + 1), answerCode, "exactly enough room"},
    };
    for (const Case& c : cases)
    {
        // A few bytes longer than the size the request names, so a write slightly past that size
        // stays inside the vector.
        std::vector<char> room(folder.size() + 8, 'x');
        EXPECT_EQ(dispatch(record, effVendorSpecific, c.index, c.selector, room.data(), c.size), c.answer) << c.why;
        if (c.answer == 0)
            EXPECT_EQ(room[0], 'x') << c.why << ": nothing written";
        else
            EXPECT_EQ(std::string(room.data()), folder) << c.why;
    }
}

TEST_F(EngineFixture, TheParameterDefaultRequestAnswersTheDefinitionsDefault)
{
    using namespace Platform::VendorRequests;
    makeEngine();
    const float gainDefault = engine->getModule("Gain")->getParameterDefaultValue(gainParameter);
    // If the gain's default were 0, a request that the engine left at zero would look like a right
    // answer for Mix.
    ASSERT_GT(gainDefault, 0.0f) << "a default that tells itself from the empty answer";
    for (int index = 0; index < NumFixtureParameters; ++index)
    {
        ParameterDefaultRequest request;
        request.index = index;
        // Starts at a value no default has, so an answer code without a written value would be
        // caught.
        request.defaultValue = -1.0f;
        EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, parameterDefaultSelector, &request), answerCode);
        EXPECT_EQ(request.defaultValue, engine->getParameterDefaultValue(index)) << "parameter " << index;
    }
    ParameterDefaultRequest mix;
    mix.index = MixParameter;
    dispatch(record, effVendorSpecific, requestCode, parameterDefaultSelector, &mix);
    EXPECT_EQ(mix.defaultValue, gainDefault) << "Mix drives the gain: its default is the gain's";

    // One index below the first parameter and one just past the last, the two nearest that must be
    // turned down.
    for (const int outside : {-1, static_cast<int>(NumFixtureParameters)})
    {
        ParameterDefaultRequest request;
        request.index = outside;
        request.defaultValue = -1.0f;
        EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, parameterDefaultSelector, &request), 0) << outside;
        EXPECT_EQ(request.defaultValue, -1.0f) << outside << ": nothing written";
    }
    // A request without a struct to fill is answered with 0, like an index out of range.
    EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, parameterDefaultSelector, nullptr), 0);
}

// A host tells a state refused, taken in part or taken whole by asking, not by reading
// the alert or comparing what it saves (a refused state is kept to be given back): the
// engine answers whether it refused the last host state, and the alert's text of what
// the last state it applied left out.
TEST_F(EngineFixture, TheLeftOutRequestAnswersWhatBecameOfTheLastState)
{
    using namespace Platform::VendorRequests;
    makeEngine();
    const TestSupport::RecordingAlertSink alerts;
    // Asks twice, as a host would: first without a buffer to learn the length, then with one that
    // has a byte more for the terminating zero. The buffer is filled with a letter, so a missing
    // zero would change the text that is compared.
    const auto outcome = [&] {
        LeftOutRequest request;
        EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, leftOutSelector, &request), answerCode);
        std::vector<char> text(static_cast<std::size_t>(request.length) + 1, 'x');
        request.text = text.data();
        request.capacity = static_cast<int32_t>(text.size());
        EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, leftOutSelector, &request), answerCode);
        return std::pair{request.refused != 0, std::string(text.data())};
    };
    // One module the build has and one it does not have, so the state is taken in part: it counts
    // as loaded, with a text about what was left out.
    const std::string unknown = R"({"path":"@ZntInstrument","uid":"@ZnInstrument","programName":"Unknown",)"
                                R"("fxs":{"a":[{"path":"@Gain","uid":"Gain"},{"path":"@NoSuchModule","uid":"N"}]}})";
    // Refused and left out are separate answers. A state taken in part is not refused but has a
    // text; a refused one has no text, because nothing of it was applied.
    const struct
    {
        std::string state;
        bool refused;
        std::string leftOut;
        const char* reason;
    } cases[] = {
        {presetWithGain("Whole"), false, "", "a state taken whole"},
        {unknown, false,
         "This preset uses modules that this plugin version does not have: @NoSuchModule. It was loaded "
         "without them.",
         "a module this build does not have"},
        {R"({"hostValueBits": "abc",)" + presetWithGain("Bits").substr(1), false,
         "This preset has members that this plugin version could not take: \"hostValueBits\" (an array expected). "
         "It was loaded without them.",
         "host values of the wrong kind"},
        {"{\"path\": [", true, "", "a text that does not parse: refused, and nothing left out"},
        {R"({"path":"@ZntInstrument","programName":"No uid"})", true, "", "a document the engine declines"},
    };
    const TestSupport::StateRoundTrip roundTrip = roundTripsOver(product.path());
    for (const auto& c : cases)
    {
        // Each case starts from a state that did leave something out. A case that expects an empty
        // text therefore also shows that the earlier text was cleared and not simply never
        // written.
        setChunk(unknown);
        setChunk(c.state);
        EXPECT_EQ(outcome(), std::pair(c.refused, c.leftOut)) << c.reason;
        EXPECT_TRUE(roundTrip.playsWhatItSaves(c.state)) << c.reason;
    }

    setChunk(unknown);
    char small[8];
    LeftOutRequest cut;
    cut.text = small;
    // Eight bytes leave room for seven characters and the terminating zero, which gives "This pr".
    // The length still tells the full size, so a host can see that the text was cut and ask again
    // with a larger buffer.
    cut.capacity = sizeof small;
    EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, leftOutSelector, &cut), answerCode);
    EXPECT_EQ(std::string(small), "This pr") << "cut to the buffer with its terminating zero";
    EXPECT_GT(cut.length, 8) << "the whole length is told";
    EXPECT_EQ(dispatch(record, effVendorSpecific, requestCode, leftOutSelector, nullptr), 0);
}

TEST(EngineProductTest, TheDataFolderEndsInASlashAndTheArchiveLiesInIt)
{
    // This test has no fixture, so it names the UI thread itself and takes that back at the end.
    Platform::UiThread::setCurrent();
    {
        // The sink comes before the engine so that it is there for alerts raised while the engine
        // is constructed. The inner scope ends the lives of both before the clean-up below.
        const TestSupport::RecordingAlertSink alerts;
        // The folder is given without a slash at its end, so the one expected below must have been
        // added by the engine.
        TestEngine engine("/nowhere/Vantor FX", false);
        EXPECT_EQ(engine.getDataFolder(), "/nowhere/Vantor FX/");
        EXPECT_EQ(engine.getProjectPath(), "/nowhere/Vantor FX/data.zntz");
        ASSERT_EQ(alerts.count(), 1u) << "a missing archive is one problem, reported once";
        EXPECT_EQ(alerts.alerts()[0].title, "Zentra Engine");
        EXPECT_EQ(alerts.alerts()[0].message, "The data archive /nowhere/Vantor FX/data.zntz is missing");
    }
    // Runs after the engine is gone and while this thread still counts as the UI thread; the reset
    // has to come last.
    Tamber::IExecutionner::executeAll(nullptr);
    Platform::UiThread::reset();
}

} // namespace
