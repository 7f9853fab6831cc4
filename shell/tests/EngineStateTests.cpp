// State chunks, presets by name and the preset-changed handler of the engine.

#include "shell/tests/EngineRoundTrip.h"

#include "framework/config/Configuration.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/ZlibStream.h"
#include "modules/effects/delay/ZntDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <thread>

namespace {

using namespace EngineTests;

const std::string placeholder = Tamber::VstPlugin::placeholderState;

// The program name is what tells these states apart after loading, so tests give each state a name
// of its own and ask the instrument for it.
std::string stateWithProgram(const std::string& name)
{
    return presetWithGain(name);
}

// The host values of a state text, as it holds them.
std::vector<std::int64_t> hostValueBits(const std::string& text)
{
    // A text that cannot be parsed, or whose member is missing or no array, gives an empty list.
    // An element that is no integer becomes -1 instead of being skipped, so that the positions
    // still match the parameter indices.
    std::vector<std::int64_t> bits;
    picojson::value state;
    std::string error;
    if (!Tamber::Serializable::parseStateText(text, state, error) ||
        !Tamber::jsonContainsArray(state, Znt::EngineVst::hostValuesKey))
        return bits;
    for (const picojson::value& element :
         state.get<picojson::object>().at(Znt::EngineVst::hostValuesKey).get<picojson::array>())
        bits.push_back(element.is<std::int64_t>() ? element.get<std::int64_t>() : -1);
    return bits;
}

float hostValue(const std::string& text, int index)
{
    // The cast keeps the low 32 bits, so a value marked above them reads as the same float as an
    // unmarked one: 0.25 is the pattern 0x3E800000 either way. An index past the list makes at()
    // throw, which fails the test instead of reading a stray value.
    const auto bits = static_cast<std::uint32_t>(hostValueBits(text).at(static_cast<std::size_t>(index)));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A float's bit pattern fits in 32 bits, so a number above 0xffffffff carries something more than
// the float: the mark of a value the host is to get back. The -1 standing for an element of
// another kind does not count as marked.
bool instrumentHasMarkedValues(const std::string& text)
{
    for (const std::int64_t bits : hostValueBits(text))
        if (bits > 0xffffffffLL)
            return true;
    return false;
}

// A state text without its host values, to compare the rest.
std::string withoutHostValues(const std::string& text)
{
    // The result is written anew by the serializer, so spacing and number format may differ from
    // the input. Compare it only with another result of this function, not with a raw state text.
    // A text that does not parse to an object comes back unchanged.
    picojson::value state;
    std::string error;
    if (!Tamber::Serializable::parseStateText(text, state, error) || !state.is<picojson::object>())
        return text;
    state.get<picojson::object>().erase(Znt::EngineVst::hostValuesKey);
    return Tamber::Serializable::toJsonText(state, false);
}

TEST_F(EngineFixture, AChunkBeforeAnyInstrumentOrStateIsThePlaceholderWithTheHostsValues)
{
    // The placeholder is what it always was, with the values the host set beside it: the
    // host's data, given back as it set it.
    const auto expectPlaceholder = [this](const std::vector<float>& expected) {
        const std::string saved = chunk();
        EXPECT_EQ(withoutHostValues(saved), withoutHostValues(placeholder));
        const std::vector<std::int64_t> bits = hostValueBits(saved);
        // The sizes must agree before the loop, which indexes the expected values by position and
        // reads each saved one through at().
        ASSERT_EQ(bits.size(), expected.size());
        for (std::size_t i = 0; i < bits.size(); ++i)
        {
            EXPECT_GT(bits[i], 0xffffffffLL) << "parameter " << i << " is the host's to give back";
            EXPECT_EQ(hostValue(saved, static_cast<int>(i)), expected[i]) << "parameter " << i;
        }
    };
    // The length pins the placeholder's text: a change to it shows up here even when both sides of
    // the comparisons above would change together.
    EXPECT_EQ(placeholder.size(), 69u);
    makeEngine(false);
    SCOPED_TRACE("no instrument yet");
    expectPlaceholder({0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    record->setParameter(record, ToneParameter, 0.25f);
    // The write lands at index 2, Tone's place, and the other four stay at 0. It is kept although
    // there is no instrument yet to pass it on to.
    expectPlaceholder({0.0f, 0.0f, 0.25f, 0.0f, 0.0f});
    closeEngine();

    // This time the instrument exists but has been given no state, so the chunk must come out as
    // it did without one. The check on hasState below proves that the case is really set up.
    makeEngine(true, false);
    ASSERT_NE(instrument(), nullptr);
    EXPECT_FALSE(instrument()->hasState());
    SCOPED_TRACE("a fresh instrument has no state of its own to save");
    expectPlaceholder({0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(EngineFixture, ThePlaceholderAndTextsUnderThreeBytesLoadTheInitialTemplate)
{
    makeEngine();
    // The texts have 69, 0, 2 and 1 bytes. Only the first is recognised by what it says; the
    // others are too short to be a state.
    for (const std::string& text : {placeholder, std::string(), std::string("{}"), std::string("x")})
    {
        // A new engine is already named "Init", so without this rename a chunk that was ignored
        // would look the same as one that loaded the template.
        instrument()->setProgramName("changed");
        // The empty text goes in as a host may hand it over: a size of zero and a null pointer.
        if (text.empty())
            dispatch(record, effSetChunk, 0, 0, nullptr);
        else
            setChunk(text);
        EXPECT_EQ(instrument()->getProgramName(), "Init") << '"' << text << '"';
    }
}

TEST_F(EngineFixture, AChunkRoundTripsThroughTheInstrument)
{
    makeEngine();
    instrument()->setProgramName("Saved");
    const std::string saved = chunk();
    // Being different from the placeholder shows that the save holds the instrument itself, which
    // the two loads below depend on.
    ASSERT_NE(saved, placeholder);

    setChunk(stateWithProgram("Other"));
    EXPECT_EQ(instrument()->getProgramName(), "Other");
    setChunk(saved);
    EXPECT_EQ(instrument()->getProgramName(), "Saved");
    EXPECT_NE(engine->getModule("Gain"), nullptr);
}

TEST_F(EngineFixture, AChunkRoundTripBringsBackTheHostParametersAndTheirModules)
{
    makeEngine();
    record->setParameter(record, MixParameter, 0.2f);
    record->setParameter(record, ToneParameter, 0.3f);
    // Level drives the same gain as Mix but was not written, so what the host reads for it can
    // differ from what the gain holds. That reading is what has to come back.
    const float levelWhenSaved = engine->getParameter(LevelParameter);
    const std::string saved = chunk();

    // All three are moved away from the saved values, or a load that restored nothing could pass.
    // Mix and Level share the gain and the last write wins, so it stands at 0.9 before the load
    // and must return to 0.2.
    record->setParameter(record, MixParameter, 0.7f);
    record->setParameter(record, LevelParameter, 0.9f);
    record->setParameter(record, ToneParameter, 0.8f);
    ASSERT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.9f);
    setChunk(saved);
    EXPECT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.2f) << "the module's value came back";
    EXPECT_EQ(engine->getParameter(MixParameter), 0.2f) << "the host value came back";
    EXPECT_EQ(engine->getParameter(ToneParameter), 0.3f) << "so did one that no module holds";
    EXPECT_EQ(engine->getParameter(LevelParameter), levelWhenSaved)
        << "and one on the same target as the host read it when it saved, not as the module holds it";
}

std::int64_t bitsOf(float value)
{
    // Going through an unsigned 32-bit number keeps the sign bit from spreading into the upper
    // half: -0.5 gives 0xBF000000, that is 3204448256, and not a negative number. The result is
    // the unmarked form of a host value.
    std::uint32_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof pattern);
    return static_cast<std::int64_t>(pattern);
}

// Takes any JSON value, not only whole states: the damage cases below use it for lists of layers
// and for single modules.
picojson::value parsedState(const std::string& text)
{
    picojson::value state;
    EXPECT_EQ(Tamber::parseJson(state, text), "");
    return state;
}

TEST_F(EngineFixture, AChunkKeepsEveryHostValueExactlyAsTheBitPatternOfItsFloat)
{
    makeEngine();
    // Small values that the writer's eight decimals would round, and Level after Mix on
    // the same gain: each comes back as the host read it.
    const float values[NumFixtureParameters] = {0.2f, 1.2345678e-5f, 0.0123456789f, 0.75f, 0.25f};
    // The order of writes matters: Level comes after Mix, so the gain ends at Level's 0.75 while
    // Mix still reads 0.2 for the host.
    for (int i = 0; i < NumFixtureParameters; ++i)
        record->setParameter(record, i, values[i]);
    const std::string saved = chunk();

    const picojson::value state = parsedState(saved);
    ASSERT_TRUE(Tamber::jsonContainsArray(state, Znt::EngineVst::hostValuesKey)) << saved;
    const auto& bits = state.get<picojson::object>().at(Znt::EngineVst::hostValuesKey).get<picojson::array>();
    ASSERT_EQ(bits.size(), static_cast<std::size_t>(NumFixtureParameters));
    // Equality with the bare pattern also shows that the engine adds no mark above 32 bits when an
    // instrument with a state saves its values.
    for (int i = 0; i < NumFixtureParameters; ++i)
        EXPECT_EQ(bits[static_cast<std::size_t>(i)].get<std::int64_t>(), bitsOf(values[i])) << "parameter " << i;

    // 0.45 is none of the saved values, so each parameter has to be restored for the loop below to
    // pass.
    for (int i = 0; i < NumFixtureParameters; ++i)
        record->setParameter(record, i, 0.45f);
    setChunk(saved);
    // The comparison is exact, not approximate: the values travel as bit patterns, so 1.2345678e-5
    // must return without any rounding. The gain's own value travels as a module parameter and is
    // compared approximately.
    for (int i = 0; i < NumFixtureParameters; ++i)
        EXPECT_EQ(engine->getParameter(i), values[i]) << "parameter " << i;
    EXPECT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.75f) << "the module holds its own value";
    EXPECT_EQ(chunk(), saved) << "the restored state saves as it was saved";
}

TEST_F(EngineFixture, HostValuesAStateDoesNotGiveAsFloatsAreReadBackFromItsModules)
{
    // Mix drives the gain; Tone lives in no module, so without its own value it is at
    // its default (0), as every state before the host values were kept loads.
    makeEngine();
    record->setParameter(record, MixParameter, 0.2f);
    record->setParameter(record, ToneParameter, 0.3f);
    const picojson::value saved = parsedState(chunk());
    const picojson::array& bits =
        saved.get<picojson::object>().at(Znt::EngineVst::hostValuesKey).get<picojson::array>();

    // Works on a copy of the saved list and changes Tone's entry alone, so Mix keeps its valid
    // pattern and shows that one bad element does not spoil the rest.
    const auto withTone = [&](picojson::value element) {
        picojson::array changed = bits;
        changed[ToneParameter] = std::move(element);
        return picojson::value(changed);
    };
    // Keeps the first count values. With ToneParameter as the count the list ends just before
    // Tone, so Tone is the first one the state does not give.
    const auto only = [&](std::size_t count) {
        return picojson::value(picojson::array(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(count)));
    };
    struct Case
    {
        const char* reason;
        std::optional<picojson::value> member; // none: the member is left out
        float tone;
    };
    // Two kinds of bad value are kept apart. What is no finite float counts as not given, and Tone
    // falls to its default of 0. A finite float outside 0 to 1 is taken and brought to the nearer
    // end: 1.5 becomes 1 and -0.5 becomes 0. Surplus values are ignored, so Tone keeps its 0.3.
    const Case cases[] = {
        {"a state saved before the host values were kept", std::nullopt, 0.0f},
        {"the member is no array", picojson::value(std::int64_t{5}), 0.0f},
        {"a text", withTone(picojson::value("0.3")), 0.0f},
        {"a real number", withTone(picojson::value(0.3)), 0.0f},
        {"a negative number", withTone(picojson::value(std::int64_t{-1})), 0.0f},
        {"more than 32 bits", withTone(picojson::value(std::int64_t{1} << 32)), 0.0f},
        {"not a number", withTone(picojson::value(bitsOf(std::nanf("")))), 0.0f},
        {"infinity", withTone(picojson::value(bitsOf(INFINITY))), 0.0f},
        {"above the host's range, its top", withTone(picojson::value(bitsOf(1.5f))), 1.0f},
        {"below the host's range, its bottom", withTone(picojson::value(bitsOf(-0.5f))), 0.0f},
        {"fewer values than parameters", only(ToneParameter), 0.0f},
        {"more values than parameters",
         [&] {
             picojson::array longer = bits;
             longer.emplace_back(bitsOf(0.9f));
             return picojson::value(longer);
         }(),
         0.3f},
    };
    const TestSupport::StateRoundTrip roundTrip = roundTripsOver(product.path());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        picojson::value state = saved;
        auto& members = state.get<picojson::object>();
        // The saved member is removed first, so that a case without one really tests its absence
        // and the others replace it.
        members.erase(Znt::EngineVst::hostValuesKey);
        if (c.member)
            members[Znt::EngineVst::hostValuesKey] = *c.member;
        // The round trip plays on engines of its own, so the fixture's engine is still to be given
        // the state. Moving Mix and Tone to 0.7 and 0.8 before that makes a value left over from
        // earlier differ from each expected result.
        EXPECT_TRUE(roundTrip.playsWhatItSaves(Tamber::Serializable::toJsonText(state, false)));
        record->setParameter(record, MixParameter, 0.7f);
        record->setParameter(record, ToneParameter, 0.8f);
        setChunk(Tamber::Serializable::toJsonText(state, false));
        EXPECT_EQ(engine->getParameter(ToneParameter), c.tone);
        EXPECT_FLOAT_EQ(engine->getParameter(MixParameter), 0.2f) << "Mix, given or read back from its gain";
        EXPECT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.2f);
    }
}

namespace {

// The demo product's presets, as files hold them.
std::vector<std::pair<std::string, std::string>> demoPresetTexts()
{
    // Each pair holds the file name, extension included, and the file's bytes. Sorting goes by the
    // name first, which gives a fixed order where the directory iterator gives none.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_DEMO_DATA) + "/presets"))
        if (entry.path().extension() == ".zntp")
        {
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(entry.path().filename().string(),
                               std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        }
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

TEST_F(EngineFixture, DamageAnywhereInADemoChainStateIsNamedAndWhatTheEngineWritesNamesNothing)
{
    makeEngine();
    const std::vector<std::pair<std::string, std::string>> presets = demoPresetTexts();
    ASSERT_EQ(presets.size(), 31u);
    picojson::value demoChain;
    for (const auto& [file, text] : presets)
    {
        if (file == "Demo Chain.zntp")
            demoChain = parsedState(text);
    }
    // Without a file of that exact name the value would still be null, and the edits below would
    // reach into members that are not there.
    ASSERT_TRUE(demoChain.is<picojson::object>());

    // Places in "Demo Chain": its effects (Compressor, EQ, Delay, Reverb, Output), its
    // modulators (the delay's LFO, the mix macro) and their links.
    using Object = picojson::object;
    // Gives a reference into the state passed in, so a change through it edits that state in
    // place. The index counts from 0: effect 2 is the delay, effect 4 the output. The chain must
    // already hold that many effects.
    const auto effect = [](Object& state, std::size_t i) -> Object& {
        return state["fxs"].get<Object>()["a"].get<picojson::array>()[i].get<Object>();
    };
    const auto modulator = [](Object& state, std::size_t i) -> Object& {
        return state["mods"].get<picojson::array>()[i].get<Object>();
    };
    // Both indices count from 0 while the engine's messages count entries from 1: link(o, 0, 1) is
    // what a message calls entry 2 of "links" of the module "Delay LFO".
    const auto link = [&](Object& state, std::size_t i, std::size_t j) -> Object& {
        return modulator(state, i)["links"].get<picojson::array>()[j].get<Object>();
    };
    const picojson::value text{std::string("abc")};
    // A case edits one copy of the state and gives the part of the message it must cause. The
    // changes hold the helpers above by reference, so the list can only be used while those are in
    // scope.
    const struct
    {
        const char* damage;
        std::function<void(Object&)> change;
        std::string named; ///< a part of what the engine names; empty: nothing
    } cases[] = {
        {"the LFO's first link to a parameter \"abc\"", [&](Object& o) { link(o, 0, 0)["p"] = text; },
         R"("p" of entry 1 of "links" of the module "Delay LFO" (a number expected))"},
        {"the LFO's second link to no parameter", [&](Object& o) { link(o, 0, 1).erase("p"); },
         R"("p" of entry 2 of "links" of the module "Delay LFO" (missing))"},
        {"a link of an amount \"abc\"", [&](Object& o) { link(o, 0, 0)["k"] = text; },
         R"("k" of entry 1 of "links" of the module "Delay LFO" (a number expected))"},
        {"a link without its polarity", [&](Object& o) { link(o, 0, 0).erase("t"); },
         R"("t" of entry 1 of "links" of the module "Delay LFO" (missing))"},
        {"the macro's link without its range top", [&](Object& o) { link(o, 1, 0).erase("M"); },
         R"("M" of entry 1 of "links" of the module "Mix Macro" (missing))"},
        {"the macro's link switched by a text", [&](Object& o) { link(o, 1, 1)["e"] = text; },
         R"("e" of entry 2 of "links" of the module "Mix Macro" (a switch expected))"},
        {"the macro's link to a target of another kind",
         [&](Object& o) { link(o, 1, 1)["uid"] = picojson::value(std::int64_t{3}); },
         R"("uid" of entry 2 of "links" of the module "Mix Macro" (a string expected))"},
        {"a link to a module that is not there", [&](Object& o) { link(o, 0, 0)["uid"] = picojson::value("Delya"); },
         R"(entry 1 of "links" of the module "Delay LFO" (no module has the uid "Delya"))"},
        {"the delay's own uid damaged", [&](Object& o) { effect(o, 2)["uid"] = picojson::value("Delya"); },
         R"(entry 1 of "links" of the module "Mix Macro" (no module has the uid "Delay"))"},
        {"the reverb marked as a clone, its parameters an object",
         [&](Object& o) {
             // The mark as a clone must not hide the damage: wrong parameters in a marked module
             // are still named, under the module's own uid.
             effect(o, 3)["clonedFrom_"] = picojson::value("X");
             effect(o, 3)["parameters"] = picojson::value(Object{{"a", picojson::value(1.0)}});
         },
         R"("parameters" of the module "Reverb" (an array expected))"},
        {"the reverb copied twice, its parameters an object",
         [&](Object& o) {
             // The module is built more than once from this one entry, and the message is still
             // expected to speak of the original "Reverb".
             effect(o, 3)["numClones"] = picojson::value(std::int64_t{2});
             effect(o, 3)["parameters"] = picojson::value(Object{{"a", picojson::value(1.0)}});
         },
         R"("parameters" of the module "Reverb" (an array expected))"},
        {"a setting of another kind",
         [&](Object& o) {
             // The whole settings object is replaced, so the one member in it is the only thing
             // that can be named. Here the name is right and the kind is wrong; the next case has
             // a usable number under a misspelled name.
             effect(o, 2)["pluginSettings"] = picojson::value(Object{{"maxDelayTime", text}});
         },
         R"("maxDelayTime" in the settings of the module "Delay" (a number expected))"},
        {"a setting no module has",
         [&](Object& o) {
             effect(o, 2)["pluginSettings"] = picojson::value(Object{{"maxDelayTim", picojson::value(900.0)}});
         },
         R"("maxDelayTim" in the settings of the module "Delay" (a member it does not have))"},
        {"a member no module has", [&](Object& o) { effect(o, 1)["parameterz"] = picojson::value(picojson::array{}); },
         R"("parameterz" of the module "EQ" (a member it does not have))"},
        {"the LFO's mode of another kind", [&](Object& o) { modulator(o, 0)["o"] = text; },
         R"("o" of the module "Delay LFO" (a number expected))"},
        {"a layer's setting of another kind",
         [&](Object& o) {
             o["layers"] = parsedState(R"([{"path":"@ZntLayer","uid":"L","pluginSettings":{"dbMode":"on"}}])");
         },
         R"("dbMode" in the settings of the module "L" (a switch expected))"},
        {"a saved layer clone no layer makes",
         [&](Object& o) {
             // The entry for "L" counts no clones, so nothing takes up the saved "L[2]". The same
             // pair with a "numClones" of 1 in the entry would be a normal saved layer.
             o["layers"] = parsedState(R"([{"path":"@ZntLayer","uid":"L"},{"clonedFrom":"L","uid":"L[2]"}])");
         },
         R"(the clone "L[2]" of "L" (no such copy was made))"},
        // A module named by its uid, by another member than a link's target, that is not there.
        {"a sidechain gain whose source is not there",
         [&](Object& o) {
             // The module is appended, so the effects of the chain keep their positions and the
             // links of the modulators still find their targets.
             o["fxs"].get<Object>()["a"].get<picojson::array>().push_back(
                 parsedState(R"({"path":"@SidechainGain","uid":"Ducked","sidechainUid":"Nowhere"})"));
         },
         R"("sidechainUid" of the module "Ducked" (no module has the uid "Nowhere"))"},
        {"a bus send to a bus that is not there",
         [&](Object& o) {
             o["fxs"].get<Object>()["a"].get<picojson::array>().push_back(
                 parsedState(R"({"path":"@BusSend","uid":"Send","bus":"Nowhere"})"));
         },
         R"("bus" of the module "Send" (no module has the uid "Nowhere"))"},
        {"a panel preset control of a module that is not there",
         [&](Object& o) {
             // This reference is held by a utility, neither an effect nor a modulator, and a
             // missing target is to be named there as well.
             o["utilities"] = parsedState(R"([{"path":"lppres","uid":"Presets","targetPlugin":"Nowhere"}])");
         },
         R"("targetPlugin" of the module "Presets" (no module has the uid "Nowhere"))"},
        // What names nothing of what it reaches: a parameter, an output, a polarity.
        {"the LFO's first link to a parameter the delay does not have",
         [&](Object& o) { link(o, 0, 0)["p"] = picojson::value(std::int64_t{999}); },
         R"("p" of entry 1 of "links" of the module "Delay LFO" (no parameter of the module "Delay" has the index 999))"},
        {"the macro's link to the parameter -1",
         [&](Object& o) { link(o, 1, 0)["p"] = picojson::value(std::int64_t{-1}); },
         R"("p" of entry 1 of "links" of the module "Mix Macro" (no parameter of the module "Delay" has the index -1))"},
        {"a link of no polarity", [&](Object& o) { link(o, 0, 1)["t"] = picojson::value(std::int64_t{99}); },
         R"("t" of entry 2 of "links" of the module "Delay LFO" (no polarity has the index 99))"},
        {"a link from an output the LFO does not have",
         [&](Object& o) { link(o, 0, 0)["s"] = picojson::value(std::int64_t{99}); },
         R"("s" of entry 1 of "links" of the module "Delay LFO" (no output of the module "Delay LFO" has the index 99))"},
        {"a link from the output -3", [&](Object& o) { link(o, 1, 1)["s"] = picojson::value(std::int64_t{-3}); },
         R"("s" of entry 2 of "links" of the module "Mix Macro" (no output of the module "Mix Macro" has the index -3))"},
        // Modules where older layouts put them, and one in the list of another kind.
        {"a gain among the modulators",
         [&](Object& o) {
             // The module itself is sound and its path is known; only the list it stands in is
             // wrong. The message gives its real kind, so the text depends on the path as well as
             // the uid.
             o["mods"].get<picojson::array>().push_back(parsedState(R"({"path":"@Gain","uid":"Stray"})"));
         },
         R"(the module "Stray" in the wrong list (@Gain is an effect, not a modulator))"},
        {"an older state's FX bus holding a gain whose parameters are an object",
         [&](Object& o) {
             // The gain sits in a member of its own beside "fxs". Being named shows that the
             // engine reads this older place and checks the modules in it like the others.
             o["fxBuses"] = parsedState(R"([{"a":[{"path":"@Gain","uid":"InBus","parameters":{"a":1}}]}])");
         },
         R"("parameters" of the module "InBus" (an array expected))"},
        {"an older layer's per-voice gain whose settings are a text",
         [&](Object& o) {
             // "filters" may be a plain array, as here, or an object holding one as "a". The case
             // further down with an empty object has neither and is named for that.
             o["layers"] = parsedState(
                 R"([{"path":"@ZntLayer","uid":"L","filters":[{"path":"@Gain","uid":"F","pluginSettings":"abc"}]}])");
         },
         R"("pluginSettings" of the module "F" (an object expected))"},
        {"an older layer's global LFO linked to a module that is not there",
         [&](Object& o) {
             // The link is complete in itself, so the missing target is the only thing to name. It
             // shows that links are followed for modulators found in an older layer's list too.
             o["layers"] = parsedState(R"([{"path":"@ZntLayer","uid":"L","gmods":[{"path":"lLFX","uid":"LL",)"
                                       R"("links":[{"uid":"Nowhere","p":3,"k":0.5,"t":0,"M":1.0,"e":true}]}]}])");
         },
         R"(entry 1 of "links" of the module "LL" (no module has the uid "Nowhere"))"},
        {"an older layer's per-voice effects of the wrong kind",
         [&](Object& o) { o["layers"] = parsedState(R"([{"path":"@ZntLayer","uid":"L","filters":{}}])"); },
         R"("filters" of the module "L" (an array, or an object holding one as "a", expected))"},
        {"a layer's group filter whose source is not there",
         [&](Object& o) {
             // Compare the later case with "Delay LFO" as the source: there the uid belongs to a
             // module, though not a layer group, and nothing is named. What counts as damage here
             // is that no module has the uid at all.
             o["layers"] =
                 parsedState(R"([{"path":"@ZntLayer","uid":"L","midiPlayers":[{"path":"@MidiLayerGroupFilter",)"
                             R"("uid":"F","layerGroupSource":"Nowhere","filterValue":"E"}]}])");
         },
         R"("layerGroupSource" of the module "F" (no module has the uid "Nowhere"))"},
        {"a layer whose main envelope is not there",
         [&](Object& o) { o["layers"] = parsedState(R"([{"path":"@ZntLayer","uid":"L","mainEnv":"Nowhere"}])"); },
         R"("mainEnv" of the module "L" (no module has the uid "Nowhere"))"},
        // What is no damage: a number taken into its range, members left out, the older
        // and the other forms the engine reads.
        {"a parameter far above its range",
         [&](Object& o) { effect(o, 4)["parameters"].get<picojson::array>()[5] = picojson::value(7.5); }, ""},
        {"a link leaving out its source output and range bottom",
         [&](Object& o) {
             // A link may leave out "s" and "m", whereas the cases above show that one without
             // "p", "t" or "M" is named. The two sets have to stay apart, or valid older states
             // would be reported.
             link(o, 0, 0).erase("s");
             link(o, 0, 0).erase("m");
         },
         ""},
        {"a module leaving out its parameters", [&](Object& o) { effect(o, 1).erase("parameters"); }, ""},
        {"the effects as a bare list", [&](Object& o) { o["fxs"] = picojson::value(o["fxs"].get<Object>()["a"]); }, ""},
        {"the reverb copied twice", [&](Object& o) { effect(o, 3)["numClones"] = picojson::value(std::int64_t{2}); },
         ""},
        {"a layer copied once",
         [&](Object& o) { o["layers"] = parsedState(R"([{"path":"@ZntLayer","uid":"L","numClones":1}])"); }, ""},
        {"a layer's group filter whose source is a module that is none",
         [&](Object& o) {
             o["layers"] =
                 parsedState(R"([{"path":"@ZntLayer","uid":"L","midiPlayers":[{"path":"@MidiLayerGroupFilter",)"
                             R"("uid":"F","layerGroupSource":"Delay LFO","filterValue":"E"}]}])");
         },
         ""},
        {"a link to the delay's last parameter, from the LFO's one output, of the last polarity",
         [&](Object& o) {
             // These are the upper limits next to the refused 999 and 99 above. Indices start at
             // 0, so the last parameter is NumParameters - 1, and a check that was off by one
             // would name this link.
             link(o, 0, 0)["p"] = picojson::value(std::int64_t{Znt::ZntDelay::NumParameters - 1});
             link(o, 0, 0)["s"] = picojson::value(std::int64_t{0});
             link(o, 0, 0)["t"] = picojson::value(std::int64_t{5});
         },
         ""},
    };
    const TestSupport::StateRoundTrip roundTrip = roundTripsOver(product.path());
    for (const auto& c : cases)
    {
        // Each case damages a fresh copy. Changing demoChain itself would pile the damage of one
        // case on the next and make the messages overlap.
        picojson::value state = demoChain;
        c.change(state.get<Object>());
        // What the engine plays of it, damaged or not, is what it saves.
        EXPECT_TRUE(roundTrip.playsWhatItSaves(Tamber::Serializable::toJsonText(state, false))) << c.damage;
        // The round trip used other engines. The fixture's own engine now takes the same text,
        // because the message is read from its instrument.
        setChunk(Tamber::Serializable::toJsonText(state, false));
        const std::string leftOut = instrument()->getLeftOut();
        if (c.named.empty())
            EXPECT_EQ(leftOut, "") << c.damage;
        else
        {
            // Searching backwards from position 0 can only match at the very start, so this asks
            // whether the message begins with that sentence.
            EXPECT_EQ(leftOut.rfind("This preset has members that this plugin version could not take: ", 0), 0u)
                << c.damage << ": " << leftOut;
            // Only a part is looked for because one change can have several effects. Renaming the
            // delay, for example, leaves the links of both the LFO and the macro without a target,
            // and the case names just the macro's.
            EXPECT_NE(leftOut.find(c.named), std::string::npos) << c.damage << ": " << leftOut;
        }
        // What the engine writes of itself once it took the state names nothing.
        const std::string written = chunk();
        // The engine saves what it took, not the text it was given, so the damaged members are
        // gone from the save and loading it has nothing left to report. This would fail if the
        // save carried a member the engine itself cannot read.
        setChunk(written);
        EXPECT_EQ(instrument()->getLeftOut(), "") << c.damage << ", written by the engine: " << written;
    }

    // Undamaged presets are the counterpart of the cases above: they must load without a message,
    // both as their files hold them and as the engine writes them again.
    for (const auto& [file, text] : presets)
    {
        setChunk(text);
        EXPECT_EQ(instrument()->getLeftOut(), "") << file;
        setChunk(chunk());
        EXPECT_EQ(instrument()->getLeftOut(), "") << file << ", written by the engine";
    }
}

TEST_F(EngineFixture, AStateWithTextAfterItsValueIsRefusedNamingWhereTheTextStarts)
{
    makeEngine();
    std::string demoChain;
    for (const auto& [file, text] : demoPresetTexts())
        if (file == "Demo Chain.zntp")
            demoChain = text;
    ASSERT_FALSE(demoChain.empty());
    // The undamaged preset is loaded first, so that there is a known sound which the refused text
    // must leave in place.
    setChunk(demoChain);
    ASSERT_EQ(instrument()->getProgramName(), "Demo Chain");

    // A brace after its "programName" closes the document there: what follows is no part of it.
    std::string brace = demoChain;
    const std::size_t name = brace.find(R"("Demo Chain",)");
    ASSERT_NE(name, std::string::npos);
    // The searched text and its replacement both have 13 characters, so the positions behind them
    // do not move. The comma turns into the closing brace, and the rest of the preset becomes text
    // after the document.
    brace.replace(name, 13, "\"Demo Chain\"}");
    // Blanks and line ends after the brace are no damage; the first other character is. The
    // position found counts from 0 and the message from 1, hence the one added below.
    const std::size_t after = brace.find_first_not_of(" \n", name + 13);
    for (const bool compressed : {false, true})
    {
        const std::size_t alertsBefore = alerts.count();
        // The compressed form must give the same position as the plain one: it counts characters
        // of the text that was packed, not bytes of the stream.
        setChunk(compressed ? *Tamber::Zlib::compress(brace) : brace);
        // Asserted, not just expected, because the next line takes the last alert, which must
        // exist and belong to this load.
        ASSERT_EQ(alerts.count(), alertsBefore + 1) << compressed;
        EXPECT_EQ(alerts.alerts().back().message, "This preset is damaged: text after the value at character " +
                                                      std::to_string(after + 1) + ". It was not loaded.")
            << compressed;
        EXPECT_EQ(instrument()->getProgramName(), "Demo Chain") << "the sound stays as it was";
        // The damaged text ends before its effects. Still having the five of the preset shows that
        // no part of the shortened document was applied.
        EXPECT_EQ(instrument()->getEffects().size(), 5u);
    }
}

// A compressed state is its stream and nothing after it: a word, zero bytes, the stream
// again or a second stream ("Init") after its end is damage, refused as a state with text
// after its value is, naming where the bytes start; a compressed state the plug-in saved
// loads again.
TEST_F(EngineFixture, ACompressedStateWithBytesAfterItsStreamIsRefusedNamingWhereTheyStart)
{
    // The argument is spliced into the description's text, hence its leading comma. The product
    // has to be packed again before the engine is made, or it would open the earlier description.
    product.folder.write("src/pluginDescription.json", productDescription(R"(,"useCompression":true)"));
    product.pack();
    makeEngine();
    const std::string stream = *Tamber::Zlib::compress(stateWithProgram("Saved"));
    setChunk(stream);
    ASSERT_EQ(instrument()->getProgramName(), "Saved");
    const std::string saved = chunk();
    // The usual zlib stream begins with the byte 0x78, which is the letter x. A plain JSON state
    // would begin with a brace.
    ASSERT_EQ(saved.front(), 'x') << "the product saves its states compressed";

    const std::string init = *Tamber::Zlib::compress(presetWithGain("Init"));
    const struct
    {
        std::string after;
        const char* what;
    } cases[] = {
        {"junk", "a word"},
        {std::string(4, '\0'), "zero bytes"},
        {stream, "the same stream again"},
        {init, "a second stream holding \"Init\""},
    };
    for (const auto& c : cases)
        for (const bool fromHostThread : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) +
                         (fromHostThread ? ", set from a host thread" : ", set on the UI thread"));
            const std::size_t alertsBefore = alerts.count();
            const std::string text = stream + c.after;
            if (fromHostThread)
            {
                // Off the UI thread the state is only handed over; the tick then applies it. The
                // join must come first, so that the text is waiting by then, and the refusal is
                // looked for only after the tick.
                std::thread([&] { setChunk(text); }).join();
                tickFace();
            }
            else
                setChunk(text);
            ASSERT_EQ(alerts.count(), alertsBefore + 1);
            EXPECT_EQ(alerts.alerts().back().message,
                      "This preset is damaged: bytes after the compressed stream at byte " +
                          std::to_string(stream.size() + 1) + ". It was not loaded.");
            EXPECT_EQ(instrument()->getProgramName(), "Saved") << "the sound stays as it was";
            EXPECT_EQ(chunk(), saved) << "and so does what the host saves";
        }

    // What the plug-in saved, given back to it and to a new instance.
    setChunk(presetWithGain("Other"));
    ASSERT_EQ(instrument()->getProgramName(), "Other");
    for (const bool fresh : {false, true})
    {
        // The first pass gives the save back to the running instance, the second to a new one that
        // has never seen it. The alerts are counted only after the new engine exists.
        if (fresh)
            makeEngine();
        const std::size_t alertsBefore = alerts.count();
        setChunk(saved);
        EXPECT_EQ(alerts.count(), alertsBefore) << fresh;
        EXPECT_EQ(instrument()->getProgramName(), "Saved") << fresh;
        EXPECT_EQ(chunk(), saved) << fresh;
    }
}

TEST_F(EngineFixture, AStateThatIsRefusedLeavesTheHostValuesAlone)
{
    makeEngine();
    record->setParameter(record, ToneParameter, 0.3f);
    picojson::value state = parsedState(chunk());
    // The changed root path makes this the state of some other engine. Its Tone of 0.3 must not
    // arrive either: a refusal that came after the host values were applied would leave 0.3 where
    // 0.8 is expected.
    state.get<picojson::object>()["path"] = picojson::value("@SomethingElse");
    record->setParameter(record, ToneParameter, 0.8f);
    setChunk(Tamber::Serializable::toJsonText(state, false));
    EXPECT_EQ(engine->getParameter(ToneParameter), 0.8f);
    EXPECT_NE(engine->getModule("Gain"), nullptr) << "the state that plays stays";
}

// A product that takes only the template version of its own presets ("0", as they have
// none), holding a state of a later version that it declines: the same sound in a
// template this build cannot read, saved with Mix at 0.2 and Tone at 0.3. The engine
// itself plays on with Mix at 0.7 and Tone at 0.8.
class DeclinedStateFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The description has to be written and packed before the engine is made. From then on a
        // state with "templateVersion" of "2" is outside the accepted list, while the engine's own
        // saves, which carry none, are taken.
        product.folder.write("src/pluginDescription.json",
                             productDescription(R"(,"compatibleTemplateVersions":["0"])"));
        product.pack();
        makeEngine();
        record->setParameter(record, MixParameter, 0.2f);
        record->setParameter(record, ToneParameter, 0.3f);
        picojson::value state = parsedState(chunk());
        // The later state is an ordinary save with two members changed. Removing "templateVersion"
        // again is therefore enough to make it loadable, which later tests use.
        state.get<picojson::object>()["templateVersion"] = picojson::value("2");
        state.get<picojson::object>()["programName"] = picojson::value("Later");
        later = Tamber::Serializable::toJsonText(state, false);
        record->setParameter(record, MixParameter, 0.7f);
        record->setParameter(record, ToneParameter, 0.8f);
        // Saved after Mix and Tone were moved, so own holds 0.7 and 0.8 where later holds 0.2 and
        // 0.3. Tests load it to put the engine back and to end the keeping of a declined state.
        own = chunk();
    }

    /** The later state handed over as a host does, on its UI thread or on another thread. */
    void giveLater(bool fromHostThread)
    {
        if (!fromHostThread)
        {
            setChunk(later);
            return;
        }
        // The thread is joined before the tick, so the state is waiting when the tick takes it up.
        // A test sees the same situation after either way of handing it over.
        std::thread([&] { setChunk(later); }).join();
        tickFace();
    }

    // Compared whole with what the engine saves, since a declined state must come back as it was
    // given. It must not be written anew in between.
    std::string later;
    std::string own;
};

TEST_F(DeclinedStateFixture, AStateTheEngineDeclinesIsGivenBackAsItCameWithTheHostValuesItBrings)
{
    for (const bool fromHostThread : {false, true})
    {
        SCOPED_TRACE(fromHostThread ? "set from a host thread" : "set on the UI thread");
        const std::size_t alertsBefore = alerts.count();
        giveLater(fromHostThread);
        ASSERT_EQ(alerts.count(), alertsBefore + 1) << "the engine's reason, told once";
        EXPECT_EQ(alerts.alerts().back().message, "This preset is not compatible with this plugin version");
        EXPECT_EQ(instrument()->getProgramName(), "Init") << "the engine plays on as it was";
        // What the host reads and what is played part ways here: the gain stays at Mix's 0.7 from
        // before, while the host reads the 0.2 of the declined state a few lines below.
        EXPECT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.7f);
        EXPECT_EQ(chunk(), later) << "the host gets back what it gave";
        EXPECT_EQ(engine->getParameter(MixParameter), 0.2f) << "and reads the values it saved";
        EXPECT_EQ(engine->getParameter(ToneParameter), 0.3f);
        processBlock();
        tickFace();
        EXPECT_EQ(chunk(), later) << "playing changes nothing";
        // Besides being checked, this load drops the declined state, so that the second pass
        // starts from the same engine as the first.
        setChunk(own);
        EXPECT_EQ(chunk(), own) << "a state the engine takes replaces it";
        EXPECT_EQ(engine->getParameter(ToneParameter), 0.8f);
    }
}

TEST_F(DeclinedStateFixture, TheKeptStateStandsUntilTheInstanceChanges)
{
    struct Case
    {
        const char* next;
        std::function<void()> act;
        // Whether the declined state is still what the host gets back after the step, perhaps with
        // host values changed, or whether the engine's own state has taken its place.
        bool stillKept;
    };
    // The dividing line is who acts. Host writes, playing and refused texts leave the kept state
    // standing. A change made in the editor, or a state or preset that is really loaded, ends it.
    // So the same move of Tone to 0.5 has opposite results: record->setParameter is the host's
    // automation, setParameterAutomated the editor's.
    const Case cases[] = {
        {"the same host value written again", [this] { record->setParameter(record, ToneParameter, 0.3f); }, true},
        {"blocks played",
         [this] {
             processBlock();
             processBlock();
         },
         true},
        {"a text that is no state (refused)", [this] { setChunk("not a saved state {\"path\": ["); }, true},
        {"a JSON array (refused)", [this] { setChunk("[1, 2, 3]"); }, true},
        {"another engine's state (refused)",
         [this] {
             picojson::value state = parsedState(own);
             state.get<picojson::object>()["path"] = picojson::value("@SomethingElse");
             setChunk(Tamber::Serializable::toJsonText(state, false));
         },
         true},
        {"a host value moved (its automation)", [this] { record->setParameter(record, ToneParameter, 0.5f); }, true},
        {"a value moved in the editor", [this] { engine->setParameterAutomated(ToneParameter, 0.5f); }, false},
        {"a state the engine takes", [this] { setChunk(stateWithProgram("Other")); }, false},
        {"a preset loaded from inside",
         [this] { engine->loadPreset("Folder/Lead.zntp", engine->getProject()->getMainExpansion(), false); }, false},
        {"the placeholder", [this] { setChunk(placeholder); }, false},
        {"a module edited in the editor",
         [this] { engine->getModule("Gain")->setParameter(Znt::ZntEffect::DryWet, 0.1f); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.next);
        giveLater(false);
        ASSERT_EQ(chunk(), later);
        c.act();
        if (c.stillKept)
        {
            // No step that keeps the state writes to Mix, so it must still read 0.2. The texts are
            // compared without host values because the automation step does change Tone's.
            EXPECT_EQ(engine->getParameter(MixParameter), 0.2f);
            EXPECT_EQ(withoutHostValues(chunk()), withoutHostValues(later));
        }
        else
        {
            EXPECT_NE(chunk(), later);
            EXPECT_NE(engine->getParameter(MixParameter), 0.2f) << "the host reads the engine's own values again";
        }
        // Each case begins again from the engine's own state. For the cases that kept the later
        // one this also drops it.
        setChunk(own);
    }
}

TEST_F(DeclinedStateFixture, AHostsWritesToAKeptStateChangeThoseValuesAloneAndReachTheModulesOnceItLoads)
{
    for (const bool fromHostThread : {false, true})
    {
        SCOPED_TRACE(fromHostThread ? "written from a host thread" : "written on the UI thread");
        giveLater(false);
        // Joining at once makes the writes from the host thread come in the order of the calls, so
        // both passes expect the same final values.
        const auto write = [&](int index, float value) {
            if (fromHostThread)
                std::thread([&] { record->setParameter(record, index, value); }).join();
            else
                record->setParameter(record, index, value);
        };
        // An automation lane's first blocks, and a host writing back what it showed with six decimals.
        write(MixParameter, 0.45f);
        // The second write replaces the first: 0.4 is what is read and saved, and 0.45 must not
        // show up again.
        write(MixParameter, 0.4f);
        write(ToneParameter, 0.300001f);
        EXPECT_FLOAT_EQ(engine->getParameter(MixParameter), 0.4f) << "the host reads what it wrote";
        EXPECT_FLOAT_EQ(engine->getParameter(ToneParameter), 0.300001f);
        EXPECT_FLOAT_EQ(engine->getParameter(LevelParameter), hostValue(later, LevelParameter))
            << "and every other value as the state gave it";
        EXPECT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.7f)
            << "the engine plays on as it was";

        const std::string saved = chunk();
        EXPECT_EQ(withoutHostValues(saved), withoutHostValues(later)) << "the rest of the state as it came";
        EXPECT_EQ(chunk(), saved) << "a second save gives the same";
        // These three were not written, so even their saved numbers must match the ones that came
        // in, including any bits above the float's 32.
        for (const int index : {DriveParameter, LevelParameter, HitParameter})
            EXPECT_EQ(hostValueBits(saved)[static_cast<std::size_t>(index)],
                      hostValueBits(later)[static_cast<std::size_t>(index)])
                << "parameter " << index << " as given";

        // With data that takes the state, it sounds as the host left it.
        picojson::value loadable = parsedState(saved);
        // Without the version the same text is acceptable, and the host's writes go in along with
        // it.
        loadable.get<picojson::object>().erase("templateVersion");
        setChunk(Tamber::Serializable::toJsonText(loadable, false));
        EXPECT_EQ(instrument()->getProgramName(), "Later");
        EXPECT_FLOAT_EQ(engine->getParameter(MixParameter), 0.4f);
        EXPECT_FLOAT_EQ(engine->getParameter(ToneParameter), 0.300001f);
        // The gain's own parameter in this state is still 0.2, since only the host values were
        // changed. Reading 0.4 shows that the write was passed on to the module at the load,
        // unlike ordinary saved host values, which leave the module's value alone.
        EXPECT_NEAR(engine->getModule("Gain")->getParameter(gainParameter), 0.4f, 1e-6)
            << "the module Mix drives took the host's write";
        EXPECT_FALSE(instrumentHasMarkedValues(chunk())) << "the engine saves plain values again";
        setChunk(own);
    }
}

TEST_F(DeclinedStateFixture, AValueTheHostWroteToAKeptStateIsHeardFromTheFirstFrameOnceItLoads)
{
    // Mix drives the gain, which glides over 50 ms to every new value it is given: once the
    // state loads, the value the host wrote is where it starts, as for the same state saved
    // with the value in it.
    const auto render = [this](const std::string& state) {
        // The state is loaded before processing is switched on, and processing is switched off
        // again after the blocks, so both renders go through the same steps. Sixteen blocks of 256
        // are 4096 frames, about 93 ms at 44.1 kHz, which is longer than the glide.
        setChunk(state);
        dispatch(record, effMainsChanged, 0, 1);
        std::vector<float> heard;
        std::vector<float> inLeft(256, 0.5f);
        std::vector<float> inRight(256, 0.5f);
        std::vector<float> outLeft(256);
        std::vector<float> outRight(256);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        for (int block = 0; block < 16; ++block)
        {
            record->processReplacing(record, inputs, outputs, 256);
            heard.insert(heard.end(), outLeft.begin(), outLeft.end());
        }
        dispatch(record, effMainsChanged, 0, 0);
        return heard;
    };
    giveLater(false);
    // The kept state holds Mix at 0.2, also in its gain. Were the write applied as a normal change
    // after loading, the gain would start at 0.2 and glide to 0.9, and the first frames would
    // differ from the plain state's.
    record->setParameter(record, MixParameter, 0.9f);
    picojson::value written = parsedState(chunk());
    written.get<picojson::object>().erase("templateVersion");
    const std::string withTheWrite = Tamber::Serializable::toJsonText(written, false);
    const std::vector<float> fromTheWrite = render(withTheWrite);
    ASSERT_FLOAT_EQ(engine->getModule("Gain")->getParameter(gainParameter), 0.9f);
    // This save comes from the engine after it took the write: the gain itself now holds 0.9 and
    // the host values are unmarked. That makes it the reference for the same sound without any
    // write to carry over.
    const std::string plainly = chunk();
    ASSERT_FALSE(instrumentHasMarkedValues(plainly));
    // Puts the engine back to its own state with Mix at 0.7, so that the second render does not
    // start from a gain already at 0.9.
    setChunk(own);
    const std::vector<float> fromThePlainState = render(plainly);
    ASSERT_EQ(fromTheWrite.size(), fromThePlainState.size());
    // The samples must be equal to the bit. Stopping at the first difference gives the frame where
    // the two part and avoids thousands of further failures.
    for (std::size_t frame = 0; frame < fromTheWrite.size(); ++frame)
        ASSERT_EQ(fromTheWrite[frame], fromThePlainState[frame]) << "frame " << frame;
}

TEST_F(DeclinedStateFixture, AStateWhoseModulesWouldTakeTooMuchMemoryIsRefusedAndKeptForTheHost)
{
    // A few hundred kilobytes that list ten thousand modules: what they would take is
    // refused before anything is built, and the state is the host's to get back.
    picojson::value state = parsedState(own);
    picojson::array modules;
    for (int i = 0; i < 10000; ++i)
    {
        picojson::object gain;
        gain["path"] = picojson::value("@Gain");
        gain["uid"] = picojson::value("Gain " + std::to_string(i));
        modules.emplace_back(std::move(gain));
    }
    picojson::object chain;
    chain["a"] = picojson::value(std::move(modules));
    // The new chain replaces the one that was there, so a module with the plain uid "Gain" can
    // only come from the engine's present sound. That is what the checks after the refusal tell
    // apart.
    state.get<picojson::object>()["fxs"] = picojson::value(std::move(chain));
    const std::string large = Tamber::Serializable::toJsonText(state, true);
    // The text itself is small, below 512 KiB, so the refusal cannot be put down to its length; it
    // has to come from the modules it lists.
    ASSERT_LT(large.size(), 512u * 1024u);

    const std::size_t alertsBefore = alerts.count();
    setChunk(large);
    ASSERT_EQ(alerts.count(), alertsBefore + 1) << "the engine's reason, told once";
    EXPECT_NE(alerts.alerts().back().message.find("too large"), std::string::npos);
    EXPECT_TRUE(engine->refusedLastHostState());
    EXPECT_EQ(instrument()->getProgramName(), "Init") << "the engine plays on as it was";
    EXPECT_NE(engine->getModule("Gain"), nullptr);
    // The first listed module would be the first to appear if the engine built as it read and gave
    // up midway.
    EXPECT_EQ(engine->getModule("Gain 0"), nullptr) << "nothing of it was built";
    EXPECT_EQ(chunk(), large) << "the host gets back what it gave";
    setChunk(own);
    EXPECT_EQ(chunk(), own);
}

TEST_F(EngineFixture, ChunksSetOffTheUiThreadApplyOnlyTheLastOneAtTheNextTick)
{
    makeEngine();
    const std::string first = stateWithProgram("First");
    const std::string second = stateWithProgram("Second");
    intptr_t answers[2] = {};
    std::thread([&] {
        // On a host thread the answer is 1, for a state accepted but not yet applied. The answers
        // are stored and checked after the join, which also makes reading them from this thread
        // sound.
        answers[0] = setChunk(first);
        answers[1] = setChunk(second);
    }).join();
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 1);
    EXPECT_EQ(instrument()->getProgramName(), "Init") << "only published so far";
    EXPECT_EQ(chunk(), second) << "while it waits the host gets back what it set";

    const auto loads = instrument()->getStateLoadCounter();
    tickFace();
    EXPECT_EQ(instrument()->getProgramName(), "Second");
    // A single further load is the real proof: the name "Second" alone would also be seen if both
    // texts had been applied one after the other.
    EXPECT_EQ(instrument()->getStateLoadCounter(), loads + 1) << "the first text was replaced, never applied";
    EXPECT_GE(host.count(audioMasterUpdateDisplay), 1);
    EXPECT_NE(chunk(), second) << "once applied the chunk is the instrument's state again";
}

TEST_F(EngineFixture, AChunkOnTheUiThreadOrTheDefaultStateDropsAWaitingOne)
{
    makeEngine();
    // The state is left waiting on purpose, with no tick after the join, so that the load on the
    // UI thread overtakes it.
    std::thread([&] { setChunk(stateWithProgram("Stale")); }).join();
    setChunk(stateWithProgram("Newer"));
    // Two ticks give a waiting state that was not dropped the chance to be applied, which would
    // bring the name "Stale" back.
    tickFace(2);
    EXPECT_EQ(instrument()->getProgramName(), "Newer") << "the older waiting state never comes back";

    std::thread([&] { setChunk(stateWithProgram("Stale")); }).join();
    engine->loadDefaultState();
    tickFace(2);
    EXPECT_EQ(instrument()->getProgramName(), "Init");
}

TEST_F(EngineFixture, APresetLoadedByNameIsNamedAfterItsFileAndAnnouncedOnce)
{
    makeEngine();
    // The script counts on its own, so the test sees separately that the native event and the
    // script's handler both ran exactly once.
    run("var changes = 0; plugin.whenPresetChanged = function () { ++changes; };");
    int before = 0;
    int changed = 0;
    std::string nameWhenChanged;
    auto beforeLoad = engine->getPluginEvents()->beforePresetLoad.subscribe([&] { ++before; });
    auto presetChanged = engine->getPluginEvents()->presetChanged.subscribe([&] {
        ++changed;
        // The name is taken inside the handler because looking after the call could not show
        // whether it was set before or after the announcement.
        nameWhenChanged = instrument()->getProgramName();
    });

    engine->loadPreset("Folder/Lead.zntp", engine->getProject()->getMainExpansion(), false);
    EXPECT_EQ(instrument()->getProgramName(), "Lead");
    EXPECT_EQ(before, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(nameWhenChanged, "Lead") << "listeners hear of it after it has its name";
    EXPECT_EQ(run("changes"), "1");
    EXPECT_FALSE(instrument()->isProcessingSuspended()) << "the script call paused processing only while it ran";
}

TEST_F(EngineFixture, AFailingPresetScriptLeavesProcessingRunning)
{
    makeEngine();
    // The handler throws during the load. The pause that goes with the call must be ended on this
    // path as well, or the instrument would stay silent from then on.
    run("plugin.whenPresetChanged = function () { throw new Error('no'); };");
    const std::size_t before = alerts.count();
    engine->loadPreset("Init.zntp", engine->getProject()->getMainExpansion(), false);
    EXPECT_FALSE(instrument()->isProcessingSuspended());
    EXPECT_EQ(alerts.count(), before) << "the optional callback fails silently";
}

TEST_F(EngineFixture, AQuickSlotKeepsTheProgramAndItsStateInTheConfiguration)
{
    makeEngine();
    Tamber::Configuration* configuration = engine->getConfiguration();
    ASSERT_NE(configuration, nullptr);
    instrument()->setProgramName("Quick");
    // One save writes two entries: the program's name under the slot's own key, and the state's
    // text under that key with ".state" added.
    engine->getPluginEvents()->quickSlotSave.fire("Slot A");
    EXPECT_EQ(configuration->getString("Slot A"), "Quick");
    EXPECT_NE(configuration->getString("Slot A.state").find("@ZntInstrument"), std::string::npos);

    // The rename makes the load visible. Afterwards the program bears the slot's name, "Slot A",
    // and not the "Quick" it was saved under.
    instrument()->setProgramName("Elsewhere");
    engine->getPluginEvents()->quickSlotLoad.fire("Slot A");
    EXPECT_EQ(instrument()->getProgramName(), "Slot A");
}

} // namespace
