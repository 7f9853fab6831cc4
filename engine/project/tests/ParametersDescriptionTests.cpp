/*
 * Checks two implementations of one parameter description against each other: one reads
 * parameters.json from a folder when constructed, the other is given the text through setState().
 * loadBoth() builds both from the same text and returns them through their common base, so the
 * shared tests run the same checks on each and name the failing one. The remaining tests cover
 * where they differ. The JSON form keeps its previous list when a text is refused and can be
 * edited, while the folder form ends up with no parameters after a failure.
 */
#include "engine/project/description/EngineParameters.h"
#include "engine/project/description/JsonParametersDescription.h"
#include "framework/json/ZlibStream.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using Tamber::JsonParametersDescription;
using Tamber::ParametersDescription;
using Znt::EngineParameters;

// The bits of "fl" declare property kinds. 6 is 2 + 4 and gives kinds 0 and 1, 1 gives kind 4, and
// 31 has all five bits set and gives kinds 0 to 4. The last entry writes 6.0, which is read as a
// floating-point number and not as an integer, so it declares nothing.
constexpr const char* parameterList = R"([
    {"n":"Plain"},
    {"n":"Min/max and float steps","fl":6},
    {"n":"Everything","fl":31},
    {"n":"Switch","fl":1,"cba":false},
    {"n":"Float flags","fl":6.0}
])";

struct Loaded
{
    const char* how;
    std::unique_ptr<ParametersDescription> description;
};

// The same file read by both implementations must answer alike.
std::vector<Loaded> loadBoth(const std::string& text, const TestSupport::TemporaryFolder& data)
{
    // The file has to exist before EngineParameters is constructed, because the constructor reads
    // it.
    data.write("parameters.json", text);
    std::vector<Loaded> loaded;
    loaded.push_back({"engine parameters", std::make_unique<EngineParameters>(data.path().string())});
    auto json = std::make_unique<JsonParametersDescription>();
    EXPECT_TRUE(json->setState(text));
    loaded.push_back({"JSON description", std::move(json)});
    return loaded;
}

// Probes from -1 up to and including numPropertyKinds, one step beyond each end, so a kind out of
// range that was answered with true would turn up in the set and fail the comparison.
std::set<std::int32_t> kindsOf(const ParametersDescription& description, std::int32_t index)
{
    std::set<std::int32_t> kinds;
    for (std::int32_t kind = -1; kind <= ParametersDescription::numPropertyKinds; ++kind)
        if (description.hasProperty(index, kind))
            kinds.insert(kind);
    return kinds;
}

TEST(ParametersDescription, FlagsDeclareTheirPropertyKindsInBothForms)
{
    TestSupport::RecordingAlertSink alerts;
    TestSupport::TemporaryFolder data;
    for (const auto& [how, d] : loadBoth(parameterList, data))
    {
        ASSERT_EQ(d->getNumParameters(), 5) << how;
        EXPECT_EQ(kindsOf(*d, 0), (std::set<std::int32_t>{})) << how;
        EXPECT_EQ(kindsOf(*d, 1), (std::set<std::int32_t>{0, 1})) << how;
        EXPECT_EQ(kindsOf(*d, 2), (std::set<std::int32_t>{0, 1, 2, 3, 4})) << how;
        EXPECT_EQ(kindsOf(*d, 3), (std::set<std::int32_t>{4})) << how;
        EXPECT_EQ(kindsOf(*d, 4), (std::set<std::int32_t>{})) << how;

        EXPECT_EQ(d->getParameterName(1), "Min/max and float steps") << how;
        EXPECT_TRUE(d->isAutomatable(0)) << how;
        EXPECT_FALSE(d->isAutomatable(3)) << how;

        for (const std::int32_t outside : {-1, 5, 1000})
        {
            EXPECT_EQ(d->getParameterName(outside), "") << how << " " << outside;
            EXPECT_FALSE(d->isAutomatable(outside)) << how << " " << outside;
            EXPECT_FALSE(d->hasProperty(outside, 0)) << how << " " << outside;
        }
    }
    EXPECT_EQ(alerts.count(), 0u);
}

TEST(ParametersDescription, AnObjectWithPReadsLikeTheBareArray)
{
    TestSupport::RecordingAlertSink alerts;
    TestSupport::TemporaryFolder data;
    const std::string wrapped = std::string(R"({"c":{"version":3},"p":)") + parameterList + "}";
    for (const auto& [how, d] : loadBoth(wrapped, data))
    {
        ASSERT_EQ(d->getNumParameters(), 5) << how;
        EXPECT_EQ(d->getParameterName(2), "Everything") << how;
        EXPECT_EQ(kindsOf(*d, 1), (std::set<std::int32_t>{0, 1})) << how;
    }

    // The value under "c" is kept beside the list and can be read back. A bare array has no place
    // for it, so there the answer is a JSON null.
    JsonParametersDescription json;
    ASSERT_TRUE(json.setState(wrapped));
    EXPECT_EQ(json.getCValue().get("version").get<std::int64_t>(), 3);
    JsonParametersDescription bare;
    ASSERT_TRUE(bare.setState(std::string(parameterList)));
    EXPECT_TRUE(bare.getCValue().is<picojson::null>());
}

TEST(ParametersDescription, JsonFormRefusesWhatIsNoListAndIsNeverSaved)
{
    JsonParametersDescription json;
    ASSERT_TRUE(json.setState(std::string(parameterList)));
    // An object without "p", a number, a string and broken text are all refused. The same object
    // is used throughout, so the count of 5 after each shows that a refused text does not disturb
    // the list loaded before.
    for (const char* text : {R"({"q":[]})", "3", R"("p")", "{broken"})
    {
        EXPECT_FALSE(json.setState(std::string(text))) << text;
        EXPECT_EQ(json.getNumParameters(), 5) << text;
    }
    picojson::value state{picojson::object{}};
    json.getState(state);
    EXPECT_TRUE(state.get<picojson::object>().empty());
}

TEST(ParametersDescription, SetAutomatableWritesTheParameterObject)
{
    JsonParametersDescription json;
    ASSERT_TRUE(json.setState(std::string(parameterList)));
    json.setAutomatable(0, false);
    json.setAutomatable(3, true);
    // Index 5 is one past the end and -1 lies before the start; both calls are ignored.
    json.setAutomatable(5, false);
    json.setAutomatable(-1, false);
    EXPECT_FALSE(json.isAutomatable(0));
    EXPECT_TRUE(json.isAutomatable(3));
    // Parameter 0 had no "cba" in the text, so the setter has to add the key to the parameter
    // object itself and not just remember a flag.
    EXPECT_EQ(json.getParameterList().get(0).get("cba").get<bool>(), false);
}

TEST(ParametersDescription, CompressedParameterFileIsInflated)
{
    TestSupport::RecordingAlertSink alerts;
    TestSupport::TemporaryFolder data;
    // The compressed bytes are stored under the usual file name, so the loader must recognise them
    // by their content.
    data.write("parameters.json", *Tamber::Zlib::compress(parameterList));
    const EngineParameters parameters(data.path().string());
    EXPECT_EQ(parameters.getNumParameters(), 5);
    EXPECT_EQ(alerts.count(), 0u);
}

TEST(ParametersDescription, LoaderShowsOneMessagePerFailureAndKeepsNoParameters)
{
    TestSupport::TemporaryFolder data;
    data.write("pluginDescription.json", "{}");
    const std::string folder = data.path().string();
    const std::string missing = data.file("missing.zntz");
    struct Case
    {
        const char* why;
        std::string path;
        std::string text;
        std::string message;
    };
    // The first path is an existing folder that lacks the one file, the second does not exist at
    // all. Each has its own message, which names the path.
    const Case cases[] = {
        {"no parameters.json", folder, "", "parameters.json in " + folder + ": empty or missing"},
        {"no data at the path", missing, "", "File " + missing + " is missing"},
    };
    for (const auto& c : cases)
    {
        // A new sink for each case keeps the count at 1 for that failure alone.
        TestSupport::RecordingAlertSink alerts;
        const EngineParameters parameters(c.path);
        EXPECT_EQ(parameters.getNumParameters(), 0) << c.why;
        ASSERT_EQ(alerts.count(), 1u) << c.why;
        EXPECT_EQ(alerts.alerts()[0].title, "Zentra Engine") << c.why;
        EXPECT_EQ(alerts.alerts()[0].message, c.message) << c.why;
    }

    // Here the file exists but its content is unusable: text that breaks off, a "p" that is no
    // array, and a number too large for a double. These also leave no parameters but raise no
    // alert, unlike the missing files above.
    for (const char* text : {"[{\"n\":", "{\"p\":{}}", "[1e999]"})
    {
        TestSupport::RecordingAlertSink alerts;
        data.write("parameters.json", text);
        const EngineParameters parameters(folder);
        EXPECT_EQ(parameters.getNumParameters(), 0) << text;
        EXPECT_EQ(alerts.count(), 0u) << text;
    }
}

} // namespace
