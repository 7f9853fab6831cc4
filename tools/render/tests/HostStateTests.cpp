// The state the renderer hands the plug-in: the engine's text inside the hosting
// instance's bank block inside JUCE's VST3 host state, as a host would hand it over.
#include "framework/json/ZlibStream.h"
#include "tests/support/EngineStateIn.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/HostState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using Render::HostState;
using TestSupport::engineStateIn;

TEST(HostStateTest, AnEngineStateTravelsWholeInsideABankBlockOfAHostState)
{
    const std::string engineState = R"({"internalPresetPath":"<MAIN>/Low Pass.zntp"})";
    const juce::MemoryBlock hostState = HostState::forEngineState(engineState);
    EXPECT_TRUE(HostState::isHostState(hostState));
    EXPECT_EQ(engineStateIn(hostState), engineState);
}

TEST(HostStateTest, ASavedStateFileIsReadInEveryFormItComesIn)
{
    TestSupport::TemporaryFolder folder;
    const std::string preset = R"({"path":"@ZntInstrument","uid":"Instrument","fxs":{"a":[]}})";
    folder.write("preset.zntp", preset);
    folder.write("compressed.zntp", *Tamber::Zlib::compress(preset));
    folder.write("reference.json", R"({"internalPresetPath":"Init.zntp"})");
    const juce::MemoryBlock host = HostState::forEngineState(preset);
    folder.write("host.state", std::string(static_cast<const char*>(host.getData()), host.getSize()));

    const struct
    {
        const char* file;
        std::string engineState;
        const char* reason;
    } cases[] = {
        {"preset.zntp", preset, "a preset file is an engine state"},
        {"compressed.zntp", *Tamber::Zlib::compress(preset), "the engine inflates a compressed state itself"},
        {"reference.json", R"({"internalPresetPath":"Init.zntp"})", "a reference to a preset of the data"},
        {"host.state", preset, "a host state passes as it is"},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock state;
        std::string error;
        ASSERT_TRUE(HostState::fromFile(folder.file(c.file), state, error)) << c.reason << ": " << error;
        EXPECT_EQ(engineStateIn(state), c.engineState) << c.reason;
    }
}

TEST(HostStateTest, AFileThatIsNoStateIsRefusedByName)
{
    TestSupport::TemporaryFolder folder;
    const struct
    {
        const char* file;
        const char* content; ///< null: no file
        const char* expected;
        const char* reason;
    } cases[] = {
        {"missing.zntp", nullptr, "saved state not found", "nothing there"},
        {"text.zntp", "hello", "is no saved state of Vantor FX", "not JSON"},
        {"other.zntp", R"({"path":"@Gain","uid":"g"})", "is no saved state of Vantor FX",
         "a module, not the instrument"},
        {"array.zntp", "[1,2]", "is no saved state of Vantor FX", "JSON of another shape"},
        {"broken.zntp", "x\x01\x02garbage", "is no saved state of Vantor FX", "a stream that does not inflate"},
    };
    for (const auto& c : cases)
    {
        if (c.content != nullptr)
            folder.write(c.file, c.content);
        juce::MemoryBlock state;
        std::string error;
        EXPECT_FALSE(HostState::fromFile(folder.file(c.file), state, error)) << c.reason;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
        EXPECT_NE(error.find(folder.file(c.file)), std::string::npos) << c.reason << ": the file is named";
    }
}

// A state meant as one that does not parse: where it breaks, in a line, never the rest of
// the file (a text of one line, picojson's message quoted whole).
TEST(HostStateTest, AStateThatDoesNotParseIsNamedWithWhereItBreaksInAShortMessage)
{
    TestSupport::TemporaryFolder folder;
    const std::string start = R"({"path": "@ZntInstrument", "x": )";
    const std::string deep = start + std::string(1000, '[') + std::string(1000, ']') + "}";
    const struct
    {
        const char* file;
        std::string content;
        std::string expected;
        const char* reason;
    } cases[] = {
        {"deep.zntp", deep, "the state is too deeply nested (more than 100 levels) at line 1, column 132",
         "1,000 arrays deep, the 100th the one too many"},
        {"deep-compressed.zntp", *Tamber::Zlib::compress(deep), "the state is too deeply nested (more than 100 levels)",
         "the same compressed"},
        {"commas.zntp", start + "[1,," + std::string(200000, ']') + "}",
         "the state is no valid JSON: syntax error at line 1, column 36 near \",]]]]]]]]]]]]]]]]]]]]]]]...\"",
         "200 KB of one line after the error"},
        {"lines.zntp", "{\n  \"path\": \"@ZntInstrument\",\n  \"fxs\": {\"a\": [}\n}",
         "the state is no valid JSON: syntax error at line 3, column 17 near \"}\"", "an error on the third line"},
        {"cut.zntp", start + "[1, 2",
         "the state is no valid JSON: the text ends before its value does (line 1, column 38)", "a file cut short"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.content);
        juce::MemoryBlock state;
        std::string error;
        EXPECT_FALSE(HostState::fromFile(folder.file(c.file), state, error)) << c.reason;
        EXPECT_NE(error.find(folder.file(c.file) + ": " + c.expected), std::string::npos) << c.reason << ": " << error;
        EXPECT_LT(error.size(), folder.file(c.file).size() + 160) << c.reason << ": " << error.substr(0, 400);
    }
}
