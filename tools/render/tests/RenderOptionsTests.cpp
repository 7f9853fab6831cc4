// The command line and the automation file: what a user types, and what they are
// told when it is wrong.
#include "tools/render/Automation.h"
#include "tools/render/RenderOptions.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

using namespace Render;

namespace {

// One command line that must be refused. The arguments come as parseOptions takes them, with the
// option first and no program name. Only a piece of the message is compared, so the words around
// it may change without touching the table, and the reason is printed only when a row fails.
struct BadLine
{
    std::vector<std::string> arguments;
    const char* expected; ///< a piece of the message
    const char* reason;
};

} // namespace

TEST(RenderOptionsTest, EveryWrongCommandLineIsRefusedWithAMessageThatNamesTheOption)
{
    // Each row breaks one rule. 64.5 lies inside 1 to 8192, so only its fraction can refuse it.
    // "nan" needs a row of its own because it compares false with both ends of a range, so a test
    // of "below the least or above the most" lets it through. In the last three rows each option
    // is fine alone, and only the pair is wrong.
    const BadLine cases[] = {
        {{"--presets", "x"}, "unknown option '--presets'", "a misspelt option"},
        {{"--preset"}, "--preset needs NAME", "an option without its argument"},
        {{"--preset", ""}, "--preset needs a non-empty value", "an empty name"},
        {{"--block-size", "0"}, "--block-size needs a whole number from 1 to 8192", "no samples per block"},
        {{"--block-size", "64.5"}, "not '64.5'", "a block size is whole"},
        {{"--sample-rate", "22050"}, "--sample-rate needs a number from 44100", "the engine is silent below 44.1 kHz"},
        {{"--sample-rate", "nan"}, "--sample-rate", "not a number"},
        {{"--tempo", "0"}, "--tempo needs a number from 20 to 999", "no tempo"},
        {{"--duration", "-1"}, "--duration", "a negative length"},
        {{"--signal", "pink"}, "needs sweep, noise or drums, not 'pink'", "an unknown test signal"},
        {{"--preset", "A", "--state", "s.zntp"}, "give one of them", "two sounds at once"},
        {{"--input", "in.wav", "--signal", "noise"}, "give one of them", "two inputs at once"},
        {{"--png", "p.png", "--no-png"}, "contradict", "a picture wanted and refused"},
    };
    for (const BadLine& c : cases)
    {
        const ParsedOptions parsed = parseOptions(c.arguments);
        // A line that was accepted leaves the error without the expected piece, so this one check
        // covers both a missing refusal and a wrong message.
        EXPECT_NE(parsed.error.find(c.expected), std::string::npos) << c.reason << ": " << parsed.error;
    }
}

TEST(RenderOptionsTest, AFullCommandLineSetsEveryChoice)
{
    // Each option is followed by its value except --quiet, which takes none. A parser that
    // consumed a value for it would run off the end of the list here.
    const ParsedOptions parsed = parseOptions(
        {"--preset", "Low Pass", "--signal",     "drums",  "--duration",    "3.5",   "--tail",       "0",
         "--output", "o/x.wav",  "--png",        "p.png",  "--sample-rate", "96000", "--block-size", "64",
         "--tempo",  "90",       "--automation", "a.json", "--data",        "d",     "--plugin",     "b.vst3",
         "--quiet"});
    // Stops at a refused line, since the choices below would then fail one by one and hide the
    // message that explains them.
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    const RenderOptions& o = parsed.options;
    EXPECT_EQ(o.preset, "Low Pass");
    EXPECT_EQ(o.signal, SignalKind::Drums);
    EXPECT_DOUBLE_EQ(o.duration, 3.5);
    // Zero is a valid tail, unlike a tempo or a block size of 0.
    EXPECT_DOUBLE_EQ(o.tail, 0.0);
    EXPECT_EQ(o.outputFile, "o/x.wav");
    // The name derived from the output would be "o/x.png", so "p.png" shows that --png wins over
    // it.
    EXPECT_EQ(o.picturePath(), "p.png");
    EXPECT_DOUBLE_EQ(o.sampleRate, 96000.0);
    EXPECT_EQ(o.blockSize, 64);
    EXPECT_DOUBLE_EQ(o.tempo, 90.0);
    EXPECT_EQ(o.automationFile, "a.json");
    EXPECT_EQ(o.dataFolder, "d");
    EXPECT_EQ(o.pluginPath, "b.vst3");
    EXPECT_TRUE(o.quiet);
}

TEST(RenderOptionsTest, ThePictureIsNamedAfterTheOutputUnlessGiven)
{
    // The last two rows are those a plain cut at the last dot gets wrong: "out.d/render" would
    // become "out.png" and "out/.hidden" would become "out/.png".
    const struct
    {
        const char* output;
        const char* picture;
        const char* reason;
    } cases[] = {
        {"out/demo.wav", "out/demo.png", "the extension is replaced"},
        {"demo", "demo.png", "a name without extension gets one"},
        {"out.d/render", "out.d/render.png", "a dot in a folder name is no extension"},
        {"out/.hidden", "out/.hidden.png", "a leading dot is no extension"},
    };
    for (const auto& c : cases)
    {
        RenderOptions options;
        options.outputFile = c.output;
        EXPECT_EQ(options.picturePath(), c.picture) << c.reason;
    }
}

// Walks optionNames() to hold the help text and the parser to the same list, so an option added to
// the names but forgotten in either of the two fails here.
TEST(RenderOptionsTest, TheHelpTextListsEveryOptionTheParserTakes)
{
    const std::string help = helpText();
    for (const std::string& name : optionNames())
    {
        // The two spaces are the indent of an option's own entry; a mention in the middle of a
        // sentence has one space before it.
        EXPECT_NE(help.find("  " + name), std::string::npos) << name;
        // The name is given alone, so an option that needs a value is still refused. That is fine
        // here: only "unknown option" would mean that the parser does not take it.
        EXPECT_EQ(parseOptions({name}).error.find("unknown option"), std::string::npos) << name;
    }
    EXPECT_TRUE(parseOptions({"--help"}).options.help);
}

// The engine is silent below 44.1 kHz: a slower input is rendered at 48 kHz, and --help says so.
TEST(RenderOptionsTest, TheHelpSaysAtWhichRateASlowInputIsRendered)
{
    const std::string help = helpText();
    const std::size_t option = help.find("  --sample-rate HZ");
    // Must stop the test when the entry is missing, because substr below throws when it starts at
    // npos.
    ASSERT_NE(option, std::string::npos) << help;
    // The text as one line, however it is wrapped.
    std::string text;
    // The entry ends where the next option's line begins. If it is the last one, find gives npos,
    // and the huge length that results is cut by substr to the end of the text. Runs of spaces and
    // line ends become one space, so a phrase broken over two indented lines can still be found
    // whole.
    for (const char c : help.substr(option, help.find("\n  --", option + 1) - option))
        if (c != ' ' && c != '\n')
            text.push_back(c);
        else if (!text.empty() && text.back() != ' ')
            text.push_back(' ');
    for (const char* said :
         {"the input file's rate", "48000 for a generated signal and for an input", "below 44100 Hz", "resampled"})
        EXPECT_NE(text.find(said), std::string::npos) << said << ": " << text;
}

TEST(AutomationTest, LanesMoveInStraightLinesAndHoldOutsideTheirPoints)
{
    Automation automation;
    std::string error;
    // A lane names its parameter either by name ("Mix") or by index (4), and the lanes keep the
    // order of the file.
    ASSERT_TRUE(automation.parse(R"({"tempo": [{"time": 0, "bpm": 100}, {"time": 10, "bpm": 140}],
        "parameters": [{"parameter": "Mix", "points": [{"time": 1, "value": 0.2}, {"time": 3, "value": 0.6}]},
                       {"parameter": 4, "points": [{"time": 0, "value": 1}]}]})",
                                 error))
        << error;
    // Guards the two indexed accesses below.
    ASSERT_EQ(automation.lanes().size(), 2u);
    const Automation::Lane& mix = automation.lanes()[0];
    EXPECT_EQ(mix.parameterName, "Mix");
    EXPECT_DOUBLE_EQ(mix.valueAt(0.0), 0.2) << "held before the first point";
    // Halfway between the points at 1 s and 3 s: 0.2 + (0.6 - 0.2) * 0.5 = 0.4.
    EXPECT_NEAR(mix.valueAt(2.0), 0.4, 1e-12);
    EXPECT_DOUBLE_EQ(mix.valueAt(9.0), 0.6) << "held after the last point";
    EXPECT_EQ(automation.lanes()[1].parameterIndex, 4);
    EXPECT_NEAR(automation.tempoAt(5.0, 120.0), 120.0, 1e-12);
    EXPECT_TRUE(automation.hasTempo());

    Automation none;
    EXPECT_DOUBLE_EQ(none.tempoAt(3.0, 97.0), 97.0) << "without a tempo the render's own holds";
}

TEST(AutomationTest, AWrongFileIsRefusedWithWhatIsWrongInIt)
{
    const struct
    {
        const char* text;
        const char* expected;
        const char* reason;
    } cases[] = {
        {"{", "not valid JSON", "broken JSON"},
        {"[1]", "top level must be an object", "not an object"},
        {R"({"tempi": 120})", "unknown member \"tempi\"", "a misspelt member"},
        {R"({"tempo": 5})", "from 20 to 999", "a tempo nobody plays"},
        {R"({"tempo": [{"time": 2, "bpm": 100}, {"time": 1, "bpm": 120}]})", "must not go back", "times backwards"},
        {R"({"parameters": [{"parameter": "Mix", "points": [{"time": 0, "value": 1.5}]}]})", "from 0 to 1",
         "a value beyond the normalised range"},
        {R"({"parameters": [{"parameter": "Mix"}]})", "needs \"points\"", "a lane without points"},
        {R"({"parameters": [{"parameter": true, "points": [{"time": 0, "value": 1}]}]})", "name or its index",
         "a parameter that is neither"},
        {R"({"parameters": [{"parameter": "Mix", "points": [{"value": 1}]}]})", "\"time\" must be a number",
         "a point without a time"},
        {R"({"tempo": 120} xyz)", "text after the value at character 16", "text after the object"},
        {R"({"tempo": 120} {"tempo": 90})", "text after the value", "a second object"},
        {R"({"parameters": [{"parameter": "Mix\u0000", "points": [{"time": 0, "value": 1}]}]})",
         "lane 1: the parameter's name holds a NUL", "a NUL after a name, which the plug-in's names end at"},
    };
    for (const auto& c : cases)
    {
        Automation automation;
        std::string error;
        EXPECT_FALSE(automation.parse(c.text, error)) << c.reason;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
    }
}

// Where the text breaks, in a line: never the rest of the file, which for a file of one
// line is all of it.
TEST(AutomationTest, AFileThatDoesNotParseIsNamedWhereItBreaksInAShortMessage)
{
    // 32 characters ending in a comma, so the first bracket appended to it, at column 33, stands
    // where a value has to come.
    const std::string lanes = R"({"tempo": 120, "parameters": [1,)";
    // The first row opens its arrays at column 16, so the 100th is at column 115; with the object
    // around them it is level 101. In the third row the quoted piece stops at the line's end and
    // leaves out the last brace. In the fourth the 1 is character 24 but byte 26, as the two
    // accented letters take two bytes each.
    const struct
    {
        std::string text;
        std::string expected;
        const char* reason;
    } cases[] = {
        {R"({"parameters": )" + std::string(1000, '[') + std::string(1000, ']') + "}",
         "its JSON is too deeply nested (more than 100 levels) at line 1, column 115",
         "1,000 arrays deep, the 100th the one too many"},
        {lanes + std::string(200000, ']') + "}",
         "not valid JSON: syntax error at line 1, column " + std::to_string(lanes.size() + 1) +
             " near \"]]]]]]]]]]]]]]]]]]]]]]]]...\"",
         "200 KB of one line after the error"},
        {"{\n  \"tempo\": 120,\n  \"parameters\": [}\n}",
         "not valid JSON: syntax error at line 3, column 18 near \"}\"", "an error on the third line"},
        {"{\"tempo\": \"f\u00fcnf\u00e9\", \"x\" 1}", "syntax error at line 1, column 24 near \"1}\"",
         "columns count characters, not bytes"},
    };
    for (const auto& c : cases)
    {
        Automation automation;
        std::string error;
        EXPECT_FALSE(automation.parse(c.text, error)) << c.reason;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error.substr(0, 400);
        // The bound holds for the 200 KB row too. The failure messages cut the error themselves,
        // so that a failing row does not flood the log.
        EXPECT_LT(error.size(), 120u) << c.reason << ": " << error.substr(0, 400);
    }
}

TEST(AutomationTest, ALongLaneGivesTheSameValuesForwardsBackwardsAndAtEveryPoint)
{
    // Points every 10 ms over 340 s, values a saw: what a render asks block by block, and what a
    // caller asks out of order.
    std::string points;
    // Times run from 0 to 339.99 s. The values climb from 0 to 0.99 within each second and fall
    // back to 0 over the next 10 ms.
    for (int i = 0; i < 34000; ++i)
        points += (i > 0 ? ", " : "") + std::string(R"({"time": )") + std::to_string(i * 0.01) + R"(, "value": )" +
                  std::to_string((i % 100) / 100.0) + "}";
    Automation automation;
    std::string error;
    ASSERT_TRUE(automation.parse(R"({"parameters": [{"parameter": "Mix", "points": [)" + points + "]}]}", error))
        << error;
    const Automation::Lane& lane = automation.lanes()[0];
    // Works out the value from the saw's formula instead of searching points, so it is independent
    // of the lane. For 1.004 s the step is 100.4, the neighbours are 0 and 0.01, and the value is
    // 0.004.
    const auto expected = [](double time) {
        const double step = time / 0.01;
        // The small addend keeps a time that sits on a point from being floored to the point
        // before it when the division lands just under a whole number.
        const auto left = static_cast<int>(std::floor(step + 1e-9));
        // Point 33999 is the last, with the value 0.99, which is held from there on.
        if (left >= 33999)
            return 0.99;
        const double a = (left % 100) / 100.0;
        const double b = ((left + 1) % 100) / 100.0;
        return a + (b - a) * (step - left);
    };
    // Runs up past the last point and then jumps back, so an answer that relied on the previous
    // question's place would show.
    for (const double time : {0.0, 0.005, 1.0, 1.004, 250.0, 339.98, 339.99, 400.0, 2.5, 0.0, 0.015, 100.0})
        EXPECT_NEAR(lane.valueAt(time), expected(time), 1e-6) << "at " << time;
    // Each step passes 37 points, so the lane must move over many points between two questions.
    // ASSERT stops at the first wrong value instead of reporting hundreds.
    for (double time = 0.0; time < 340.0; time += 0.37)
        ASSERT_NEAR(lane.valueAt(time), expected(time), 1e-6) << "forwards at " << time;
}
