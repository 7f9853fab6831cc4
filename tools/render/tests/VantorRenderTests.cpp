// The vantor-render program as a user meets it: the built bundle, the demo product
// packed from data/demo, command lines, exit codes, messages and the files written.
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"
#include "platform/DataFolder.h"
#include "tests/support/NestedJson.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/HostState.h"
#include "tools/render/FrequencyLevels.h"
#include "tools/render/PluginHost.h"
#include "tools/render/tests/HostileAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

using namespace Render;
using TestSupport::ProgramRun;

namespace {

// "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> "Vantor FX.vst3"
const std::string bundle =
    std::filesystem::path(VANTOR_FX_BUNDLE_BINARY).parent_path().parent_path().parent_path().string();

// The data folder of every test: the demo product packed once with the project's packer.
class DemoData
{
public:
    // The function-local static packs the demo product on the first call and returns the same path
    // on later ones. The default argument of render() calls this, so whichever test renders first
    // in a process pays for the packing.
    static const std::string& folder()
    {
        static DemoData data;
        return data.path;
    }

private:
    // Runs once, before the first path is handed out. The check is an EXPECT because GoogleTest's
    // fatal assertions cannot be used in a constructor. If the packer fails, path is still set and
    // the tests that need the archive fail in their turn.
    DemoData()
    {
        // The folder must be there first, since the archive's path lies inside it.
        std::filesystem::create_directories(temporary.file("data"));
        const ProgramRun packed =
            TestSupport::runProgram(VANTOR_PACK_PROGRAM, {"pack", VANTOR_DEMO_DATA, temporary.file("data/data.zntz")});
        EXPECT_EQ(packed.exitCode, 0) << packed.output;
        path = temporary.file("data");
    }

    // Owned by the static object, so the packed archive stays available until the process ends and
    // all tests share it. Nothing may write into it: tests that need another archive build one in
    // their own folder.
    TestSupport::TemporaryFolder temporary;
    std::string path;
};

// GoogleTest makes a new fixture object for each test, so each has a folder of its own. Names such
// as "out.wav" can be used again from test to test without one seeing the files of another.
class VantorRenderTest : public ::testing::Test
{
protected:
    /**
     * Runs vantor-render on the built bundle and the demo data, with these arguments after
     * those two; killed after limitSeconds when above 0 (a run that could hang).
     */
    ProgramRun render(std::vector<std::string> arguments, const std::string& dataFolder = DemoData::folder(),
                      int limitSeconds = 0)
    {
        // The two pairs go in front, so {"--preset", "Init"} becomes --plugin, the bundle, --data,
        // the folder, --preset, Init. The vector is taken by value, which leaves the caller's list
        // as it was. Tests that need another plug-in path call runProgram() themselves.
        arguments.insert(arguments.begin(), {"--plugin", bundle, "--data", dataFolder});
        return TestSupport::runProgram(VANTOR_RENDER_PROGRAM, arguments, limitSeconds);
    }

    /** The output file read back; an empty buffer when it cannot be read. */
    Audio readOutput(const std::string& file)
    {
        Audio audio;
        std::string error;
        // An EXPECT, because a fatal assertion returns without a value and cannot stand in a
        // function that returns Audio. A failed read is reported here and the caller goes on with
        // what it got.
        EXPECT_TRUE(readAudioFile(folder.file(file), audio, error)) << error;
        return audio;
    }

    /** Writes a stereo WAV file of sines (frequency, amplitude) summed, seconds long at 48 kHz. */
    std::string writeSines(const std::string& file, std::vector<std::pair<double, float>> sines, double seconds)
    {
        Audio audio;
        audio.sampleRate = 48000.0;
        // The length is cut to whole frames: 0.25 s gives 12,000 of them. Both channels get the
        // same signal.
        audio.samples.setSize(2, static_cast<int>(seconds * audio.sampleRate));
        // setSize() leaves the new samples undefined unless asked to clear them, and the loop
        // below adds to what is there, so the buffer has to start at zero.
        audio.samples.clear();
        for (const auto& [frequency, amplitude] : sines)
            for (int i = 0; i < audio.samples.getNumSamples(); ++i)
            {
                // The phase is computed in double from the frame index, not summed step by step,
                // so no rounding error builds up over the file. At 1000 Hz a period is 48 frames
                // and the first crest falls on i = 12. The 48000.0 must stay equal to the sample
                // rate set above.
                const auto value =
                    amplitude *
                    static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / 48000.0));
                // Adding lets several tones share the buffer. Their amplitudes add up too: callers
                // keep the sum below 1, as in 0.25 + 0.25 = 0.5.
                audio.samples.addSample(0, i, value);
                audio.samples.addSample(1, i, value);
            }
        std::string error;
        // The path is returned whether or not the write succeeded, so a failure shows here first
        // and then again in the run that reads the file.
        EXPECT_TRUE(writeWavFile(folder.file(file), audio, error)) << error;
        return folder.file(file);
    }

    TestSupport::TemporaryFolder folder;
};

// The largest absolute sample of all channels within the range. The range must lie inside the
// buffer: callers check the length first or choose a range that the render's length covers.
float peakOf(const Audio& audio, int start, int length)
{
    return audio.samples.getMagnitude(start, length);
}

/** Lowers the size of any file a program started meanwhile may write, as a full disk would stop it. */
class FileSizeLimit
{
public:
    // A child process inherits its parent's resource limits, which is how the limit reaches the
    // renderer. It also holds for this process while the object lives, so keep the object's scope
    // around the run alone. A write past the limit raises SIGXFSZ, or fails with EFBIG where that
    // signal is ignored.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before);
        // Starts from the present limits so that the hard limit keeps its value. Only the soft
        // limit goes down: an ordinary process may raise that again up to the hard limit, while a
        // lowered hard limit could not be taken back.
        rlimit lowered = before;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Puts the soft limit back, also when a test leaves the scope early.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before); }

private:
    rlimit before{};
};

} // namespace

TEST_F(VantorRenderTest, HelpListsEveryOptionAndExitsWithSuccess)
{
    // Started without render(), so neither a plug-in nor a data folder is named: the help has to
    // come without them.
    const ProgramRun help = TestSupport::runProgram(VANTOR_RENDER_PROGRAM, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.output;
    // The two spaces in front tie each name to the indented option list. A mention inside a
    // sentence, after a single space, does not count.
    for (const char* option :
         {"--preset", "--state", "--input", "--signal", "--duration", "--tail", "--output", "--png", "--no-png",
          "--sample-rate", "--block-size", "--tempo", "--automation", "--data", "--plugin", "--quiet", "--help"})
        EXPECT_NE(help.output.find(std::string("  ") + option), std::string::npos) << option;
}

TEST_F(VantorRenderTest, ABadCommandLineExitsWithTwoAndSaysWhy)
{
    const ProgramRun run = TestSupport::runProgram(VANTOR_RENDER_PROGRAM, {"--block-size", "none"});
    // Exit code 2 stands for a command line that cannot be understood. The tests below expect 1
    // where the command line is valid but the run fails, so scripts can tell the two apart.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--block-size needs a whole number"), std::string::npos) << run.output;
}

// Works in three stages: damaged files and archives are made first, then a table pairs each with
// the text its message must hold, then one loop runs them all under the same checks. A new case
// needs its file above and its row in the table. Each row should carry a single fault, or the
// message may name another one.
TEST_F(VantorRenderTest, EveryMissingOrBrokenFileIsNamedAndNothingIsWritten)
{
    using RenderTestSupport::wavHeaderClaiming;
    // Takes the size along with the pointer, because a host state is binary data and a plain C
    // string would end at its first zero byte.
    const auto bytesOf = [](const juce::MemoryBlock& block) {
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    };
    // The data size agrees with what follows: 4,052 bytes are 1,013 frames of two 16-bit channels.
    // That leaves the sample rate as the one thing to refuse.
    folder.write("fast.wav", wavHeaderClaiming(2, 2147483647u, 16, 4052) + std::string(4052, '\0'));
    // One frame of 2,881 16-bit channels takes 5,762 bytes, so 4 * 2,881 = 11,524 bytes are
    // exactly two frames and the channel count alone is out of range.
    folder.write("wide.wav", wavHeaderClaiming(2881, 48000, 16, 4 * 2881) + std::string(4 * 2881, '\0'));
    // The header is 44 bytes, so the whole file would be 192,044. The first 2,000 keep the header
    // and 1,956 bytes of samples, while the header goes on claiming 192,000.
    folder.write("cut.wav", (wavHeaderClaiming(2, 48000, 16, 192000) + std::string(192000, '\x01')).substr(0, 2000));
    // States that pass for engine states and that the engine refuses, keeping its sound.
    folder.write("wrong-type.json", R"({"path": "@ZntInstrument", "internalPresetPath": 5})");
    // The nesting is wrapped as a host state, so it has to be caught after the wrapper has been
    // read, not by the wrapper's own reader.
    folder.write("deep.state", bytesOf(HostState::forEngineState(R"({"path": "@ZntInstrument", "nest": )" +
                                                                 TestSupport::nestedJson(200) + "}")));
    folder.write("unknown.state", bytesOf(HostState::forEngineState(R"({"path": "@NoSuchModule"})")));
    // A document the engine would refuse only after rebuilding its racks (it has no uid).
    folder.write("no-uid.zntp",
                 R"({"path": "@ZntInstrument", "tags": [], "fxs": {"a": [{"path": "@Mono", "uid": "M"}]}})");
    // Demo presets with one module key this build does not have.
    const auto demoPresetWith = [](const std::string& preset, const std::string& key, const std::string& unknown) {
        // Swaps one module key in the text of a demo preset and leaves all else as it is, so the
        // preset stays valid JSON and differs from a good one in that key alone. The first
        // occurrence is the one replaced.
        std::string text =
            juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/" + preset).loadFileAsString().toStdString();
        // Searching with the quotes finds the whole key and not a longer one that begins alike.
        // The replacement starts at at + 1, behind the opening quote, so "@Delay" becomes
        // "@NoSuchDelay" with both quotes kept.
        const std::size_t at = text.find("\"" + key + "\"");
        EXPECT_NE(at, std::string::npos) << preset << " names " << key;
        // Without this guard npos + 1 would wrap to 0 and the new key would overwrite the start of
        // the preset. The EXPECT above reports the miss, and the unchanged text goes on.
        return at == std::string::npos ? text : text.replace(at + 1, key.size(), unknown);
    };
    folder.write("unknown-module.zntp", demoPresetWith("Demo Chain.zntp", "@Delay", "@NoSuchDelay"));
    // "Demo Chain" with one damage inside a link, in a module marked as a clone, or text after its end.
    const auto demoChainWith = [](const std::string& part, const std::string& damaged) {
        // Unlike demoPresetWith, this replaces the given text exactly, punctuation and spaces
        // included. Reformatting "Demo Chain.zntp" or changing its values therefore breaks these
        // cases, and the EXPECT names the part no longer found.
        std::string text =
            juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/Demo Chain.zntp").loadFileAsString().toStdString();
        const std::size_t at = text.find(part);
        EXPECT_NE(at, std::string::npos) << "Demo Chain holds " << part;
        // replace() throws std::out_of_range when it is given npos, which would end the test
        // before any case has run.
        return at == std::string::npos ? text : text.replace(at, part.size(), damaged);
    };
    folder.write("link-abc.zntp", demoChainWith(R"("p": 7,)", R"("p": "abc",)"));
    // The same damage once as a plain preset file and once inside a host state: the two are read
    // by different routes and must end in the same answer.
    folder.write("link-abc.state", bytesOf(HostState::forEngineState(demoChainWith(R"("p": 7,)", R"("p": "abc",)"))));
    // Its LFO's link to a parameter the delay does not have, and one of no polarity.
    folder.write("link-999.zntp", demoChainWith(R"("p": 7,)", R"("p": 999,)"));
    folder.write("link-999.state", bytesOf(HostState::forEngineState(demoChainWith(R"("p": 7,)", R"("p": 999,)"))));
    // The first "t": 0 of the chain is changed. Links count their polarity by index, and 99 is
    // beyond the ones the engine knows.
    folder.write("polarity-99.zntp", demoChainWith(R"("t": 0,)", R"("t": 99,)"));
    // Two changes at once: the member that marks a clone is added, and the parameter array becomes
    // an object. The message must still name the parameters of "Reverb", so the mark must not let
    // the module past the check.
    folder.write("clone.zntp", demoChainWith(R"("parameters": ["-", "-", "-", 1.0, "-", 0.8, 0.55])",
                                             R"("clonedFrom_": "X", "parameters": {"a": 1})"));
    // The comma after the program name becomes a closing brace. The object ends there and the rest
    // of the preset turns into text after the value. The position 87 in the expected message
    // counts from the start of the file, so a change to the preset's text ahead of that point
    // moves it.
    folder.write("brace.zntp", demoChainWith(R"("Demo Chain",)", R"("Demo Chain"})"));
    folder.write("brace.state",
                 bytesOf(HostState::forEngineState(demoChainWith(R"("Demo Chain",)", R"("Demo Chain"})"))));
    // "Low Pass" with members of a kind the engine cannot take: it loads the rest and names them.
    const std::string lowPass = R"({"path": "@ZntInstrument", "uid": "Instrument", "programName": "Low Pass", )";
    // lowPass is an object left open after a comma, so each use has to add at least one member and
    // close the brace.
    folder.write("fxs-number.zntp", lowPass + R"("fxs": 5})");
    // The filter has a number where its module key belongs, and a sound "@Gain" follows it. The
    // module is named in the message by its "uid", since its "path" cannot serve.
    folder.write("path-number.zntp",
                 lowPass + R"("fxs": {"a": [{"path": 7, "uid": "Filter"}, {"path": "@Gain", "uid": "Output"}]}})");
    // The demo's "Low Pass" with host values of a kind the engine cannot take.
    const std::string lowPassPreset =
        juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/Low Pass.zntp").loadFileAsString().toStdString();
    // substr(1) drops the preset's own opening brace, so the new member comes first:
    // {"hostValueBits": 7, and then the preset's members. This needs a preset whose very first
    // character is the brace. The three rows cover a text, an object and a number where an array
    // belongs.
    for (const auto& [file, bits] : {std::pair{"bits-text.zntp", R"("abc")"}, std::pair{"bits-object.zntp", "{}"},
                                     std::pair{"bits-number.zntp", "7"}})
        folder.write(file, "{\"hostValueBits\": " + std::string(bits) + "," + lowPassPreset.substr(1));
    // A compressed state larger than the engine parses (8 MB of zeros in 8 KB, 64 MiB of slots).
    std::string zeros(2 * (Tamber::maxJsonTreeBytes / sizeof(picojson::value) + 1) - 1, ',');
    // The text starts as commas, and the even positions become zeros: for a length of 3 that gives
    // 0,0. The length is odd, so it begins and ends with a zero and no comma is left over. There
    // is one zero more than fits into maxJsonTreeBytes at the size of a picojson::value.
    for (std::size_t i = 0; i < zeros.size(); i += 2)
        zeros[i] = '0';
    // The limit is on the memory of the parsed values, which neither the small compressed file nor
    // the text length shows. The rest of the state is ordinary, so the number of values is all
    // that can be refused.
    folder.write("too-many-values.zntp", *Tamber::Zlib::compress(lowPass + R"("tags": [)" + zeros + "]}"));
    // Thirty gains at their +6 dB: finite, and 180 dB above the input.
    std::string gains;
    // The first gain gets no comma before it. Thirty times 6 dB is a factor of about a thousand
    // million, far from the largest float: the samples stay finite and the run must be stopped by
    // the level check at +100 dBFS, not by the check for non-finite samples.
    for (int i = 0; i < 30; ++i)
        gains += std::string(i == 0 ? "" : ", ") + R"({"path": "@Gain", "uid": "G)" + std::to_string(i) +
                 R"(", "parameters": ["-", "-", "-", "-", "-", 1.0]})";
    folder.write("gains.zntp", R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {"a": [)" + gains + "]}}");
    // Forty slowdowns, more than a state's modules may take, beside a delay of negative length.
    std::string slowdowns;
    // Each entry begins with a comma because the delay stands before them in the list. Forty
    // slowdowns and the delay make the 41 modules of the expected message, so a change to this
    // count has to be made there too.
    for (int i = 0; i < 40; ++i)
        slowdowns += R"(, {"path": "@Slowdown", "uid": "S)" + std::to_string(i) + "\"}";
    // The negative length must not be set off against the memory of the other modules: with the
    // delay in the sum, the state still has to be found too large.
    folder.write("negative-delay.zntp", R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": [{"path": "@Delay", )"
                                        R"("uid": "D", "pluginSettings": {"maxDelayTime": -1e30}})" +
                                            slowdowns + "]}");
    // A host state with one character of its base64 text out of the alphabet.
    std::string flipped = bytesOf(HostState::forEngineState(lowPass + "\"fxs\": {}}"));
    // The tag is 12 characters long, so the changed character lies 18 into the base64 text. A
    // control character can never belong to the base64 alphabet, whatever stood there before.
    flipped[flipped.find("<IComponent>") + 30] = '\x0e';
    folder.write("flipped.state", flipped);
    // A data folder whose archive holds a preset the engine refuses, and one naming a module it lacks.
    std::filesystem::create_directories(folder.file("refusing/data"));
    // Works on a copy, so the demo data other tests read stay as they are. The
    // create_directories() above must come first, because copy() makes the target folder but not
    // the parents it lacks.
    std::filesystem::copy(VANTOR_DEMO_DATA, folder.file("refusing/source"), std::filesystem::copy_options::recursive);
    folder.write("refusing/source/presets/Broken.zntp",
                 R"({"path": "@ZntInstrument", "layers": )" + TestSupport::nestedJson(200, false) + "}");
    // "Init" is copied under another file name with its "@Gain" renamed. The archive then holds
    // one preset refused outright and one taken only in part.
    folder.write("refusing/source/presets/Unknown.zntp", demoPresetWith("Init.zntp", "@Gain", "@NoSuchModule"));
    const ProgramRun packed = TestSupport::runProgram(
        VANTOR_PACK_PROGRAM, {"pack", folder.file("refusing/source"), folder.file("refusing/data/data.zntz")});
    // The packer accepts both presets, so their faults come to light at the render. An ASSERT,
    // since without this archive the rows that use it would fail for the lack of a data folder
    // instead.
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    // The demo product with a parameter list of its own: not the list the plug-in was built with.
    std::filesystem::create_directories(folder.file("other-list/data"));
    std::filesystem::copy(VANTOR_DEMO_DATA, folder.file("other-list/source"), std::filesystem::copy_options::recursive);
    // A single parameter "Gain" stands where the demo's list begins with "Mix". The lists part at
    // index 0 already, and that is the index the message must give.
    folder.write("other-list/source/parameters.json", R"([{"id":"Gain","n":"Gain","m":{"t":"Output","p":5}}])");
    const ProgramRun packedOther = TestSupport::runProgram(
        VANTOR_PACK_PROGRAM, {"pack", folder.file("other-list/source"), folder.file("other-list/data/data.zntz")});
    ASSERT_EQ(packedOther.exitCode, 0) << packedOther.output;
    folder.write("empty/readme.txt", "no archive here");
    // A file of the right name in the right place, but with a thousand equal bytes for content.
    // The folder "empty" above covers the archive that is not there at all.
    folder.write("corrupt/data.zntz", std::string(1000, '\x7f'));
    // A regular file used as if it were a folder: the output path "not-a-folder/out.wav" asks for
    // a folder that cannot be made while this name is taken.
    folder.write("not-a-folder", "x");
    folder.write("automation.json",
                 R"({"parameters": [{"parameter": "No Such Parameter", "points": [{"time": 0, "value": 0.5}]}]})");
    // Shared by the lanes below and valid in itself, so that the repeated parameter or the NUL in
    // the name is the only thing wrong with these files.
    const std::string point = R"("points": [{"time": 0, "value": 0.5}])";
    // Two lanes naming one parameter would leave open which one moves it. The next file does the
    // same by two routes, name and index, so lanes have to be compared by the parameter found and
    // not by how it is written.
    folder.write("twice.json", R"({"parameters": [{"parameter": "Output", )" + point +
                                   R"(}, {"parameter": "Output", )" + point + "}]}");
    // The demo product's first parameter, as a host lists them, is its "Mix".
    folder.write("name-and-index.json",
                 R"({"parameters": [{"parameter": "Mix", )" + point + R"(}, {"parameter": 0, )" + point + "}]}");
    // The object is complete and valid; what follows it makes the file wrong. A parser that stops
    // at the closing brace would take it.
    folder.write("trailing.json", R"({"tempo": 100} xyz)");
    folder.write("nul.json", R"({"parameters": [{"parameter": "Output\u0000", )" + point + "}]}");
    // The 456 bytes whose chunk layout held JUCE's WAV reader in a loop for ever.
    folder.write("loop.wav",
                 RenderTestSupport::wavFileOf(
                     RenderTestSupport::riffChunk("fmt ", RenderTestSupport::wavFormat(1, 2, 48000, 16, 4)) +
                         RenderTestSupport::riffChunk("data", std::string(400, '\0')) + "LIST" +
                         RenderTestSupport::littleEndian(1000, 4) + "adtl",
                     1448));
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        // The folder given as --data for this row. Rows about the archive itself name a damaged or
        // altered folder, and the others use the shared demo data.
        std::string dataFolder;
        std::string named;     ///< what the message must name
        // Left out by the rows that have nothing more to look for; an empty text skips the check.
        // Besides module keys it carries the detail of a message, such as the entry of "links"
        // that was not taken.
        std::string keys = {}; ///< module keys the engine must name as well
    } cases[] = {
        {"a data folder without data.zntz", {}, folder.file("empty"), folder.file("empty/data.zntz")},
        {"a corrupt data.zntz", {}, folder.file("corrupt"), folder.file("corrupt/data.zntz")},
        {"data whose parameter list is not the plug-in's",
         {},
         folder.file("other-list/data"),
         R"(is not the one this plug-in was made with: at index 0 the data has "Gain" ("Gain") where the plug-in )"
         R"(has "Mix" ("Mix"))"},
        {"an unknown preset", {"--preset", "No Such Preset"}, DemoData::folder(), "\"No Such Preset\""},
        {"a missing input file",
         {"--input", folder.file("missing.wav")},
         DemoData::folder(),
         folder.file("missing.wav")},
        {"an output folder that cannot be made",
         {"--output", folder.file("not-a-folder/out.wav")},
         DemoData::folder(),
         folder.file("not-a-folder/out.wav")},
        {"a missing saved state",
         {"--state", folder.file("missing.zntp")},
         DemoData::folder(),
         folder.file("missing.zntp")},
        {"a missing automation file",
         {"--automation", folder.file("missing.json")},
         DemoData::folder(),
         folder.file("missing.json")},
        {"automation of a parameter the plug-in lacks",
         {"--automation", folder.file("automation.json")},
         DemoData::folder(),
         "\"No Such Parameter\""},
        {"an input at 2,147,483,647 Hz",
         {"--input", folder.file("fast.wav")},
         DemoData::folder(),
         folder.file("fast.wav")},
        {"an input of 2,881 16-bit channels",
         {"--input", folder.file("wide.wav")},
         DemoData::folder(),
         folder.file("wide.wav")},
        {"an input cut to 2,000 of its 192,044 bytes",
         {"--input", folder.file("cut.wav")},
         DemoData::folder(),
         folder.file("cut.wav")},
        {"an input whose LIST chunk claims to run past its end",
         {"--input", folder.file("loop.wav")},
         DemoData::folder(),
         folder.file("loop.wav")},
        {"two lanes of one parameter",
         {"--automation", folder.file("twice.json")},
         DemoData::folder(),
         "lanes 1 and 2 both move the parameter \"Output\""},
        {"one parameter by its name and by its index",
         {"--automation", folder.file("name-and-index.json")},
         DemoData::folder(),
         "lanes 1 and 2 both move the parameter \"Mix\""},
        {"automation with text after its object",
         {"--automation", folder.file("trailing.json")},
         DemoData::folder(),
         folder.file("trailing.json") + ": not valid JSON: text after the value"},
        {"a parameter's name with a NUL in it",
         {"--automation", folder.file("nul.json")},
         DemoData::folder(),
         folder.file("nul.json") + ": lane 1: the parameter's name holds a NUL"},
        {"a state with a member of the wrong type",
         {"--state", folder.file("wrong-type.json")},
         DemoData::folder(),
         folder.file("wrong-type.json")},
        {"a host state nested too deep",
         {"--state", folder.file("deep.state")},
         DemoData::folder(),
         folder.file("deep.state")},
        {"a host state of an unknown module",
         {"--state", folder.file("unknown.state")},
         DemoData::folder(),
         folder.file("unknown.state")},
        {"a preset the engine refuses", {"--preset", "Broken"}, folder.file("refusing/data"), "\"Broken\""},
        {"a state the engine would refuse after rebuilding its racks",
         {"--state", folder.file("no-uid.zntp")},
         DemoData::folder(),
         folder.file("no-uid.zntp")},
        {"a saved state naming a module the plug-in lacks",
         {"--state", folder.file("unknown-module.zntp")},
         DemoData::folder(),
         folder.file("unknown-module.zntp"),
         "@NoSuchDelay"},
        {"a preset naming a module the plug-in lacks",
         {"--preset", "Unknown"},
         folder.file("refusing/data"),
         "\"Unknown\"",
         "@NoSuchModule"},
        {"a saved state whose LFO links to the parameter \"abc\"",
         {"--state", folder.file("link-abc.zntp")},
         DemoData::folder(),
         folder.file("link-abc.zntp") + " only in part",
         R"("p" of entry 1 of "links" of the module "Delay LFO" (a number expected))"},
        {"a host state whose LFO links to the parameter \"abc\"",
         {"--state", folder.file("link-abc.state")},
         DemoData::folder(),
         folder.file("link-abc.state") + " only in part",
         R"("p" of entry 1 of "links" of the module "Delay LFO" (a number expected))"},
        {"a saved state whose LFO links to a parameter the delay does not have",
         {"--state", folder.file("link-999.zntp")},
         DemoData::folder(),
         folder.file("link-999.zntp") + " only in part",
         R"("p" of entry 1 of "links" of the module "Delay LFO" (no parameter of the module "Delay" has the index 999))"},
        {"a host state whose LFO links to a parameter the delay does not have",
         {"--state", folder.file("link-999.state")},
         DemoData::folder(),
         folder.file("link-999.state") + " only in part",
         R"((no parameter of the module "Delay" has the index 999))"},
        {"a saved state with a link of no polarity",
         {"--state", folder.file("polarity-99.zntp")},
         DemoData::folder(),
         folder.file("polarity-99.zntp") + " only in part",
         R"((no polarity has the index 99))"},
        {"a saved state whose reverb, marked as a clone, has its parameters in an object",
         {"--state", folder.file("clone.zntp")},
         DemoData::folder(),
         folder.file("clone.zntp") + " only in part",
         R"("parameters" of the module "Reverb" (an array expected))"},
        {"a saved state with a brace after its program name",
         {"--state", folder.file("brace.zntp")},
         DemoData::folder(),
         folder.file("brace.zntp"),
         "text after the value at character 87"},
        {"a host state with a brace after its program name",
         {"--state", folder.file("brace.state")},
         DemoData::folder(),
         folder.file("brace.state"),
         "text after the value at character 87"},
        {"a saved state whose effects are a number",
         {"--state", folder.file("fxs-number.zntp")},
         DemoData::folder(),
         folder.file("fxs-number.zntp"),
         "could not take: \"fxs\""},
        {"a saved state whose filter's identifier is a number",
         {"--state", folder.file("path-number.zntp")},
         DemoData::folder(),
         folder.file("path-number.zntp"),
         "\"path\" of the module \"Filter\""},
        {"a saved state larger than the engine takes",
         {"--state", folder.file("too-many-values.zntp")},
         DemoData::folder(),
         folder.file("too-many-values.zntp"),
         "more than 64 MiB of memory"},
        {"host values that are a text",
         {"--state", folder.file("bits-text.zntp")},
         DemoData::folder(),
         folder.file("bits-text.zntp"),
         "only in part: This preset has members that this plugin version could not "
         "take: \"hostValueBits\" (an array expected)"},
        {"host values that are an object",
         {"--state", folder.file("bits-object.zntp")},
         DemoData::folder(),
         folder.file("bits-object.zntp"),
         "could not take: \"hostValueBits\" (an array expected)"},
        {"host values that are a number",
         {"--state", folder.file("bits-number.zntp")},
         DemoData::folder(),
         folder.file("bits-number.zntp"),
         "could not take: \"hostValueBits\" (an array expected)"},
        {"a delay of negative length beside modules that take more than a state may",
         {"--state", folder.file("negative-delay.zntp")},
         DemoData::folder(),
         "its 41 modules would take more than 256 MiB of memory"},
        {"an output far beyond full scale, though finite",
         {"--state", folder.file("gains.zntp")},
         DemoData::folder(),
         "beyond +100 dBFS"},
        {"a host state whose base64 text is damaged",
         {"--state", folder.file("flipped.state")},
         DemoData::folder(),
         folder.file("flipped.state") + ": the host state is damaged: its component state holds a character outside "
                                        "the base64 alphabet"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        // The row about a folder that cannot be made brings its own --output. All the others get
        // the usual one here, so the check that no file was written has a fixed place to look.
        if (std::find(arguments.begin(), arguments.end(), "--output") == arguments.end())
            arguments.insert(arguments.end(), {"--output", folder.file("out.wav")});
        // Half a second without a tail keeps a run short should its fault go unnoticed, and the
        // long table quick.
        arguments.insert(arguments.end(), {"--duration", "0.5", "--tail", "0"});
        // A reader caught in a loop once held the run for ever.
        const ProgramRun run = render(arguments, c.dataFolder, 120);
        // A run that hangs is told apart from one that fails: the limit of 120 seconds ends it and
        // timedOut is set.
        EXPECT_FALSE(run.timedOut) << c.name << ": it hangs";
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.output;
        // If the prefix is missing, the search for a second one starts at npos + 1, which is 0,
        // and finds nothing as well. So the lack of a message is reported here and not by the
        // check of the count below.
        EXPECT_NE(run.output.find("vantor-render: "), std::string::npos) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << c.name << ": " << run.output;
        // One message: the engine's alert, where it has one, inside it and not on a line of its own.
        EXPECT_EQ(run.output.find("vantor-render: ", run.output.find("vantor-render: ") + 1), std::string::npos)
            << c.name << ": " << run.output;
        // rfind("[", 0) can match at position 0 alone, which makes it a test of how the output
        // begins. The second half covers all later lines, so together they rule out a line that
        // starts with a bracket.
        EXPECT_TRUE(run.output.rfind("[", 0) != 0 && run.output.find("\n[") == std::string::npos)
            << c.name << ": " << run.output;
        if (!c.keys.empty())
        {
            EXPECT_NE(run.output.find(c.keys), std::string::npos) << c.name << ": the engine names the module";
        }
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav"))) << c.name << ": no file passes for a render";
        // Clears the way for the next row: a file left by one case would otherwise be held against
        // those after it.
        std::filesystem::remove(folder.file("out.wav"));
    }
}

// A file the run reads that is no regular file is named for what it is, at once: a named
// pipe without a writer held the render for ever, and one with a writer looked empty.
TEST_F(VantorRenderTest, AnInputStateOrAutomationThatIsNoRegularFileIsNamedForWhatItIsAtOnce)
{
    // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does so
    // here. The renderer has to look at the kind of file before it opens it.
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    std::filesystem::create_directories(folder.file("folder"));
    // Three kinds of file, each given to the three options that read one. The input has a wording
    // of its own, while the saved state and the automation share theirs.
    const struct
    {
        const char* option;
        std::string file;
        std::string expected;
    } cases[] = {
        {"--input", folder.file("pipe"), "the input file is a named pipe (FIFO), not a regular file"},
        {"--state", folder.file("pipe"),
         "cannot read saved state " + folder.file("pipe") + ": it is a named pipe (FIFO)"},
        {"--automation", folder.file("pipe"),
         "cannot read automation file " + folder.file("pipe") + ": it is a named pipe"},
        {"--input", "/dev/null", "cannot read /dev/null: the input file is a character device, not a regular file"},
        {"--state", "/dev/null", "it is a character device"},
        {"--automation", "/dev/null", "it is a character device"},
        {"--input", folder.file("folder"), "the input file is a folder"},
        {"--state", folder.file("folder"), "it is a folder"},
        {"--automation", folder.file("folder"), "it is a folder"},
    };
    for (const auto& c : cases)
    {
        // The limit turns a wait on the pipe into a failed check instead of a test that never
        // ends.
        const ProgramRun run = render({c.option, c.file, "--output", folder.file("out.wav")}, DemoData::folder(), 60);
        const std::string reason = std::string(c.option) + " " + c.file;
        EXPECT_FALSE(run.timedOut) << reason << ": it waits";
        EXPECT_EQ(run.exitCode, 1) << reason << ": " << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << reason << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav"))) << reason;
    }
    // The pipe must outlast all the runs: being named as a reading source may neither remove it
    // nor put a file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(folder.file("pipe")));
}

TEST_F(VantorRenderTest, AMissingBundleIsNamed)
{
    // Does not use render(), which would put the built bundle on the command line first. The data
    // folder is good, so the bundle is all that is missing.
    const ProgramRun run = TestSupport::runProgram(
        VANTOR_RENDER_PROGRAM,
        {"--plugin", folder.file("Nothing.vst3"), "--data", DemoData::folder(), "--output", folder.file("out.wav")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("the plug-in bundle is missing: " + folder.file("Nothing.vst3")), std::string::npos)
        << run.output;
}

TEST_F(VantorRenderTest, TheDemoPresetRendersToANonSilentWavAndAPicture)
{
    // The folder "out" does not exist yet and no --png is given. The run has to make the folder
    // and derive the picture's name from the audio's, demo.wav giving demo.png beside it.
    const ProgramRun run = render({"--preset", "Demo Chain", "--signal", "drums", "--duration", "2", "--tail", "1",
                                   "--output", folder.file("out/demo.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("audio:   " + folder.file("out/demo.wav")), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("picture: " + folder.file("out/demo.png")), std::string::npos) << run.output;

    const Audio output = readOutput("out/demo.wav");
    EXPECT_EQ(output.sampleRate, 48000.0);
    // Two seconds of signal and one of tail make 144,000 frames. The tail is written in full here,
    // as nothing asks for it to end early.
    EXPECT_EQ(output.samples.getNumSamples(), 3 * 48000);
    EXPECT_GT(peakOf(output, 0, output.samples.getNumSamples()), 0.01f);
    // When the file is missing or no picture, JUCE returns an invalid image whose width and height
    // are 0, so the two size checks also cover a failed load.
    const juce::Image picture = juce::ImageFileFormat::loadFrom(juce::File(folder.file("out/demo.png")));
    EXPECT_EQ(picture.getWidth(), 1600);
    EXPECT_EQ(picture.getHeight(), 1000);
}

TEST_F(VantorRenderTest, RenderingTheSameInputTwiceGivesTheSameBytes)
{
    // The two runs differ in the output name alone. The noise must therefore be the same sequence
    // in every run, and nothing such as the time or the name may find its way into the files.
    for (const char* file : {"first.wav", "second.wav"})
    {
        const ProgramRun run = render({"--preset", "Demo Chain", "--signal", "noise", "--duration", "1.5", "--tail",
                                       "0.5", "--output", folder.file(file), "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    const std::string first = folder.read("first.wav");
    // Two missing or empty files would also be equal. The run has 96,000 frames, and 384,000 bytes
    // are 4 for each, so a file above that has real content.
    EXPECT_GT(first.size(), 48000u * 8u);
    // EXPECT_TRUE on the comparison and not EXPECT_EQ, which on a failure would print both binary
    // files into the log.
    EXPECT_TRUE(first == folder.read("second.wav")) << "the WAV files differ";
    EXPECT_TRUE(folder.read("first.png") == folder.read("second.png")) << "the pictures differ";
}

// Presets whose every module processes sample by sample or on the engine's own
// control ticks, whatever the host's block size: their output must not depend on it.
// Not so, by design, the library effects that step their LFOs, drifts and parameter
// glides once per block they are given: Chorus, Ensemble, MultiChorus, Delay,
// FilterTapDelay, MultiTapDelay, TapeDelay, FinalDelay, DoubleVibrato and VolumeMods,
// and the Maximizer at its short look-ahead, which scans each block for its peaks;
// so the presets "Chorus Garden", "Echo Lab", "Tape Echoes", "Wobbles", "Spaces" and
// "Loud And Warm" are not in the table.
TEST_F(VantorRenderTest, BlockSizes64And1024GiveTheSameOutput)
{
    const struct
    {
        const char* preset;
        // Shown when a comparison fails, so the log tells at once which kinds of module the preset
        // exercises.
        const char* reason;
    } cases[] = {
        {"Init", "a gain"},
        {"Low Pass", "the driven low-pass"},
        {"Demo Chain", "dynamics, EQ, delay and reverb with an LFO and a macro on the control ticks"},
        {"Drive Stack", "shapers, a library filter and limiters"},
        {"Filter Sweep", "Butterworth and two-zero filters under an LFO"},
        {"Vowels", "formant, RC and two-pole filters under an LFO"},
        {"Master Bus", "a library compressor, balance, trim and limiters"},
        {"Flange And Phase", "library flangers and phasers"},
        {"Parallel Group", "an FX group and an effect bus"},
        {"Crossover Bands",
         "crossovers, a mid-side processor and sends into a bus from sub-blocks anywhere in the block"},
    };
    for (const auto& c : cases)
    {
        // Both files are written anew for each preset. The 72,000 frames are 1,125 blocks of 64,
        // but 70 blocks of 1,024 and 320 frames more, so the larger size does not divide the
        // render evenly.
        for (const char* blockSize : {"64", "1024"})
        {
            const ProgramRun run =
                render({"--preset", c.preset, "--signal", "sweep", "--duration", "1", "--tail", "0.5", "--block-size",
                        blockSize, "--no-png", "--output", folder.file(std::string("blocks") + blockSize + ".wav")});
            // Must stop the test: after a failed run the comparison would read the file of the
            // preset before and could pass on it.
            ASSERT_EQ(run.exitCode, 0) << c.preset << ": " << run.output;
        }
        const Audio small = readOutput("blocks64.wav");
        const Audio large = readOutput("blocks1024.wav");
        // The loop below reads the large-block file at indices that run up to the length of the
        // other, so unequal lengths may not get that far.
        ASSERT_EQ(small.samples.getNumSamples(), large.samples.getNumSamples());
        float largest = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < small.samples.getNumSamples(); ++i)
                largest = std::max(largest,
                                   std::abs(small.samples.getSample(channel, i) - large.samples.getSample(channel, i)));
        // The largest single difference counts, not an average, so one click at a block's edge is
        // enough to fail. The tolerance of 1e-6 is -120 dB against full scale: room for rounding,
        // but not for a control step that falls on another sample.
        EXPECT_LE(largest, 1e-6f) << c.preset << " (" << c.reason << ")";
    }
}

TEST_F(VantorRenderTest, ASavedStateRendersLikeThePresetItWasMadeFrom)
{
    // "Init" leaves the plug-in's state as it was when it loaded: taken all the same, not refused.
    for (const std::string name : {"Low Pass", "Init"})
    {
        // The source file of the same preset that the packed archive holds. One sound is thus
        // loaded by two routes, from a file through --state and by name through --preset.
        const std::string preset = std::string(VANTOR_DEMO_DATA) + "/presets/" + name + ".zntp";
        const ProgramRun state =
            render({"--state", preset, "--duration", "1", "--no-png", "--output", folder.file("state.wav")});
        ASSERT_EQ(state.exitCode, 0) << name << ": " << state.output;
        // Apart from the source of the sound, this line must carry the same options as the run
        // above it, or the byte comparison means nothing. The ASSERTs keep a failed run from
        // leaving the files of the previous name to be compared.
        ASSERT_EQ(
            render({"--preset", name, "--duration", "1", "--no-png", "--output", folder.file("preset.wav")}).exitCode,
            0);
        EXPECT_TRUE(folder.read("state.wav") == folder.read("preset.wav")) << name;
    }
}

// A host state as the plug-in saves it through JUCE's hosting (the renderer's own host):
// read by the renderer's reader, handed on as the very bytes JUCE's writer made of it,
// and rendered as the preset it was made from.
TEST_F(VantorRenderTest, AHostStateThePlugInSavedIsReadAsJuceWroteItAndRendersLikeItsPreset)
{
    const std::string lowPass =
        juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/Low Pass.zntp").loadFileAsString().toStdString();
    // Declared outside the block, because the saved bytes are needed after the plug-in and JUCE
    // have been shut down.
    juce::MemoryBlock saved;
    {
        // The order of these locals matters, as they are destroyed in reverse: the host goes
        // first, then the environment is put back, and JUCE shuts down last. A plug-in that
        // outlived JUCE's shutdown would be torn down without it.
        const juce::ScopedJuceInitialiser_GUI juce;
        // The plug-in runs inside this process here, with no --data to point it to the demo
        // product. It is told through the environment, which has to be set before load().
        const TestSupport::ScopedEnvironment data(Platform::dataFolderEnvironmentVariable, DemoData::folder().c_str());
        PluginHost host;
        std::string error;
        ASSERT_TRUE(host.load(bundle, 48000.0, 512, error)) << error;
        host.setState(HostState::forEngineState(lowPass));
        // Taken after the preset has been set, so these bytes have been through the plug-in and
        // JUCE's hosting and are not the text that went in.
        saved = host.state();
    }
    folder.write("saved.state", std::string(static_cast<const char*>(saved.getData()), saved.getSize()));
    juce::MemoryBlock state;
    std::string error;
    ASSERT_TRUE(HostState::fromFile(folder.file("saved.state"), state, error)) << error;
    // A loss or change on the way through the reader would show here. The renders below then prove
    // that the same bytes also give the same sound.
    EXPECT_TRUE(state == saved) << "what JUCE's writer makes of what was read is what JUCE's hosting saved";

    ASSERT_EQ(render({"--state", folder.file("saved.state"), "--duration", "1", "--no-png", "--output",
                      folder.file("state.wav")})
                  .exitCode,
              0);
    ASSERT_EQ(
        render({"--preset", "Low Pass", "--duration", "1", "--no-png", "--output", folder.file("preset.wav")}).exitCode,
        0);
    EXPECT_TRUE(folder.read("state.wav") == folder.read("preset.wav"));
}

TEST_F(VantorRenderTest, AutomationMovesAParameterDuringTheRender)
{
    // The bundle's level parameter: the demo product's output gain.
    const char* level = "Output";
    // The value stays at 0.5 for the first second, drops to 0.25 within 10 ms and stays there, as
    // no later point follows.
    folder.write("automation.json", std::string(R"({"tempo": 100, "parameters": [{"parameter": ")") + level +
                                        R"(", "points": [{"time": 0, "value": 0.5}, {"time": 1, "value": 0.5},
                                                         {"time": 1.01, "value": 0.25}]}]})");
    const std::string input = writeSines("in.wav", {{1000.0, 0.5f}}, 2.0);
    const ProgramRun run = render({"--preset", "Init", "--input", input, "--tail", "0", "--automation",
                                   folder.file("automation.json"), "--no-png", "--output", folder.file("out.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Audio output = readOutput("out.wav");
    // Measured from 0.5 s to 0.92 s, and below from 1.5 s to 1.92 s. Both ranges keep well away
    // from the step at 1 s, from the start and from the end of the 96,000 frames, so smoothing of
    // the gain does not reach them.
    const float before = peakOf(output, 24000, 20000);
    const float after = peakOf(output, 72000, 20000);
    // A value halved from 0.5 to 0.25 halves the level: 20 * log10(0.5) = -6.02 dB. Comparing the
    // two parts of one file leaves the gain's absolute level out of it.
    EXPECT_NEAR(20.0 * std::log10(after / before), -6.02, 0.5) << before << " then " << after;
}

// Standard error here is a pipe, as in a job's log: a bar redrawn in place would be one
// long line of frames there. On a terminal the bar is drawn (ProgressBarTest).
TEST_F(VantorRenderTest, ALongRenderDrawsNoProgressBarIntoALog)
{
    const ProgramRun run = render(
        {"--preset", "Init", "--duration", "11", "--tail", "0", "--no-png", "--output", folder.file("long.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Both signs of a bar are looked for: its text, and the carriage return that redraws a line in
    // place.
    EXPECT_EQ(run.output.find("rendering ["), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << run.output;
}

TEST_F(VantorRenderTest, TheLowPassPresetAttenuatesTenKilohertzByMoreThanTwentyDecibels)
{
    // Both tones go in at the same level, so the difference between their peaks at the output is
    // what the filter did. Their sum stays at 0.5, which leaves headroom.
    const std::string input = writeSines("tones.wav", {{100.0, 0.25f}, {10000.0, 0.25f}}, 2.0);
    const ProgramRun run = render(
        {"--preset", "Low Pass", "--input", input, "--tail", "0", "--no-png", "--output", folder.file("low.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Audio output = readOutput("low.wav");
    const Spectrum spectrum(output.samples, output.sampleRate);
    // A narrow band around each tone finds its peak even if the tone falls between two bins of the
    // spectrum, and keeps noise elsewhere out of the measurement.
    const double low = spectrum.peakDecibels(95.0, 105.0);
    const double high = spectrum.peakDecibels(9900.0, 10100.0);
    // 20 dB is a factor of ten in amplitude. The measure is relative, so a change of the preset's
    // overall gain does not disturb it.
    EXPECT_GT(low - high, 20.0) << "100 Hz at " << low << " dB, 10 kHz at " << high << " dB";
}

TEST_F(VantorRenderTest, EveryDemoPresetSoundsAndDiffersFromTheInput)
{
    const std::string input = writeSines("tone.wav", {{220.0, 0.3f}, {3000.0, 0.1f}}, 1.0);
    // Read back from the file and not taken from the sines, so that the dry side went through the
    // same writing and reading as the input the renderer gets.
    const Audio dry = [&] {
        Audio audio;
        std::string error;
        EXPECT_TRUE(readAudioFile(input, audio, error));
        return audio;
    }();
    // The presets come from the folder itself, so a new one is tested without a change here. One
    // that is meant to leave its input untouched has to join the exceptions below.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_DEMO_DATA) + "/presets"))
    {
        const std::string preset = entry.path().stem().string();
        const ProgramRun run = render(
            {"--preset", preset, "--input", input, "--tail", "0", "--no-png", "--output", folder.file("preset.wav")});
        ASSERT_EQ(run.exitCode, 0) << preset << ": " << run.output;
        // A preset can be rendered with exit code 0 and still have drawn a complaint from the
        // engine, so the output is searched for it as well.
        EXPECT_EQ(run.output.find("Zentra Engine"), std::string::npos)
            << preset << ": the engine complained: " << run.output;
        const Audio output = readOutput("preset.wav");
        EXPECT_GT(peakOf(output, 0, output.samples.getNumSamples()), 0.01f) << preset;
        // The synth layer plays MIDI notes only, and a render sends none: its input
        // passes unchanged, as Init's does.
        if (preset == "Init" || preset == "Synth Layer")
            continue;
        // The left channel alone is compared. With no tail the output has as many frames as the
        // input, which keeps the index within the dry file.
        float difference = 0.0f;
        for (int i = 0; i < output.samples.getNumSamples(); ++i)
            difference = std::max(difference, std::abs(output.samples.getSample(0, i) - dry.samples.getSample(0, i)));
        // The threshold is 0.01 of full scale, far above rounding, so the preset must change the
        // sound in earnest and not merely by a last bit.
        EXPECT_GT(difference, 0.01f) << preset << " leaves the input as it is";
    }
}

TEST_F(VantorRenderTest, TheRendererWritesOverNothingItReadsAndOverNoFileThatIsNotRegular)
{
    const std::string input = writeSines("in.wav", {{440.0, 0.25f}}, 0.25);
    folder.write(
        "state.zntp",
        juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/Low Pass.zntp").loadFileAsString().toStdString());
    folder.write("automation.json", R"({"tempo": 100})");
    ASSERT_EQ(::mkfifo(folder.file("pipe.wav").c_str(), 0600), 0);
    // Kept from before the runs and compared after all of them, since a list of names cannot show
    // that a file's content was replaced.
    const std::string inputBytes = folder.read("in.wav");
    const std::string stateBytes = folder.read("state.zntp");
    const std::string automationBytes = folder.read("automation.json");
    const struct
    {
        // One row spells its path with "./" in front, so comparing the texts of the two paths
        // would miss that they are one file.
        std::vector<std::string> arguments;
        const char* expected;
        const char* reason;
    } cases[] = {
        {{"--input", input, "--output", input}, "it is the input file", "the output over the input"},
        {{"--state", folder.file("state.zntp"), "--output", folder.file("state.zntp")},
         "it is the saved state",
         "the output over the saved state"},
        {{"--automation", folder.file("automation.json"), "--output", folder.file("./automation.json")},
         "it is the automation file",
         "the output over the automation, named otherwise"},
        {{"--input", input, "--output", folder.file("out.wav"), "--png", input},
         "it is the input file",
         "the picture over the input"},
        {{"--output", folder.file("out.wav"), "--png", folder.file("out.wav")},
         "it is the audio output",
         "the picture over the audio"},
        {{"--output", folder.file("pipe.wav")}, "no regular file", "a pipe, which was deleted and replaced"},
        {{"--output", folder.file("out.wav"), "--png", folder.file("pipe.wav")},
         "no regular file",
         "a pipe as the picture"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--duration", "0.25", "--tail", "0"});
        const ProgramRun run = render(arguments);
        EXPECT_EQ(run.exitCode, 1) << c.reason << ": " << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.reason << ": " << run.output;
        // In several rows the audio path is free and the picture alone is refused. "out.wav" must
        // be absent there too, so both outputs have to be checked before either is written.
        EXPECT_EQ(folder.names(), (std::set<std::string>{"in.wav", "state.zntp", "automation.json", "pipe.wav"}))
            << c.reason << ": nothing written";
        // The pipe must still be a pipe: a file renamed over it would carry the same name and pass
        // the check above.
        EXPECT_TRUE(std::filesystem::is_fifo(folder.file("pipe.wav"))) << c.reason;
    }
    EXPECT_TRUE(folder.read("in.wav") == inputBytes);
    EXPECT_TRUE(folder.read("state.zntp") == stateBytes);
    EXPECT_TRUE(folder.read("automation.json") == automationBytes);
}

// Every output against every file the run reads or loads, the plug-in and the program
// included: each is refused by name before anything is written. The program and the
// bundle's library run here as hard links in the temporary folder (copies where no link
// can be made), so that a run that did write over one would replace only that name.
TEST_F(VantorRenderTest, NoOutputIsWrittenOverAnyFileTheRunReadsOrLoads)
{
    namespace fs = std::filesystem;
    // Makes a file appear under a second path, with its folders. The overload with an error code
    // does not throw when the link fails, for instance across two file systems, and the copy takes
    // over.
    const auto place = [](const std::string& from, const std::string& to) {
        fs::create_directories(fs::path(to).parent_path());
        std::error_code linked;
        fs::create_hard_link(from, to, linked);
        if (linked)
            fs::copy_file(from, to);
    };
    const std::string program = folder.file("bin/vantor-render");
    place(VANTOR_RENDER_PROGRAM, program);
    const std::string ownBundle = folder.file("plug/Vantor FX.vst3");
    // The library has to sit at this depth inside the bundle, the layout the built bundle has, or
    // the plug-in would not be found in it.
    const std::string library = ownBundle + "/Contents/x86_64-linux/Vantor FX.so";
    place(VANTOR_FX_BUNDLE_BINARY, library);
    // The archive is placed too, since it is among the files under test and a run that did write
    // over the shared one would spoil the other tests.
    place(DemoData::folder() + "/data.zntz", folder.file("data/data.zntz"));
    const std::string input = writeSines("in.wav", {{440.0, 0.25f}}, 0.25);
    folder.write(
        "state.zntp",
        juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/Low Pass.zntp").loadFileAsString().toStdString());
    folder.write("automation.json", R"({"tempo": 100})");
    // Maps every path below the folder to its inode and size. A file replaced by renaming another
    // over it gets a new inode even at the same size, one cut short shows in the size, and
    // anything made or removed changes the set of paths.
    const auto snapshot = [&] {
        std::map<std::string, std::pair<std::uintmax_t, std::uintmax_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        {
            // lstat() describes the entry itself and does not follow a link to its target.
            struct stat status = {};
            ::lstat(entry.path().c_str(), &status);
            files[entry.path().string()] = {status.st_ino, static_cast<std::uintmax_t>(status.st_size)};
        }
        return files;
    };
    // Taken after the last file has been placed. Anything a test adds later would be held against
    // the first run.
    const auto before = snapshot();
    const struct
    {
        // The row inside the bundle names a file and a folder that do not exist: it is refused for
        // where it lies, and the snapshot also shows that the folder "new" was not made on the
        // way.
        std::string file;
        std::string expected;
    } reads[] = {
        {input, "it is the input file " + input + ", which the render reads"},
        {folder.file("state.zntp"), "it is the saved state"},
        {folder.file("automation.json"), "it is the automation file"},
        {folder.file("data/data.zntz"), "it is the data archive"},
        {library, "it is the plug-in's library " + library + ", which the render loads"},
        {ownBundle + "/Contents/new/render.wav", "it lies inside the plug-in's bundle " + ownBundle},
        {program, "it is the program vantor-render (" + program + "), which is running"},
    };
    for (const char* option : {"--output", "--png"})
        for (const auto& read : reads)
        {
            std::vector<std::string> arguments{"--plugin",     ownBundle,
                                               "--data",       folder.file("data"),
                                               "--input",      input,
                                               "--state",      folder.file("state.zntp"),
                                               "--automation", folder.file("automation.json"),
                                               "--tail",       "0",
                                               "--output",     folder.file("out.wav")};
            // The option under test goes last. For --output that makes a second one on the line,
            // and the message must name this later path. For --png the audio keeps its free path,
            // so the refusal is down to the picture.
            arguments.insert(arguments.end(), {option, read.file});
            // Starts the program placed in the folder and not the built one, so that the running
            // program and the path to be refused are the same file.
            const ProgramRun run = TestSupport::runProgram(program, arguments, 120);
            const std::string reason = std::string(option) + " " + read.file;
            EXPECT_EQ(run.exitCode, 1) << reason << ": " << run.output;
            EXPECT_NE(run.output.find("cannot write " + read.file + ": " + read.expected), std::string::npos)
                << reason << ": " << run.output;
            EXPECT_TRUE(snapshot() == before) << reason << ": nothing written, moved or made";
        }
}

TEST_F(VantorRenderTest, AnOutputThatWouldBeNoNumberIsSilencedByThePlugInNamedAndNotWritten)
{
    // Finite samples near the largest float: a gain above 1 makes them infinite, a filter NaN.
    Audio huge;
    // The crests reach 3.0e38, and the largest float is about 3.4e38: a gain of no more than 1.14
    // is enough to overflow. The test depends on a WAV file that keeps float samples as they are,
    // since a whole-number format would clip them at full scale.
    huge.sampleRate = 48000.0;
    huge.samples.setSize(2, 4800);
    for (int i = 0; i < huge.samples.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            huge.samples.setSample(channel, i, 3.0e38f * static_cast<float>(std::sin(0.1 * i)));
    std::string error;
    ASSERT_TRUE(writeWavFile(folder.file("huge.wav"), huge, error)) << error;
    // One point at time 0 holds the output gain at its top for the whole render, about twice the
    // input, which takes 3.0e38 past the range of a float.
    folder.write("louder.json", R"({"parameters": [{"parameter": "Output", "points": [{"time": 0, "value": 1}]}]})");
    // The plug-in hands its host no such sample: it passes silence in its place and says so,
    // and the render that is no longer the sound is not written.
    const struct
    {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--preset", "Init", "--automation", folder.file("louder.json")}, "the gain at its top: infinities"},
        {{"--preset", "Demo Chain"}, "the chain: NaNs"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(),
                         {"--input", folder.file("huge.wav"), "--tail", "0", "--output", folder.file("out.wav")});
        // Before the check, the picture of such a render was drawn for ever.
        const ProgramRun run = render(arguments, DemoData::folder(), 120);
        EXPECT_FALSE(run.timedOut) << c.reason << ": it hangs";
        EXPECT_EQ(run.exitCode, 1) << c.reason << ": " << run.output;
        // The plug-in's own report has to reach the user through the renderer's message, under its
        // prefix. A run that simply finished with silence in the file would hide that the sound
        // was lost.
        EXPECT_NE(run.output.find("vantor-render: the plug-in said, as the render ended: "), std::string::npos)
            << c.reason << ": " << run.output;
        EXPECT_NE(run.output.find("not a finite number"), std::string::npos) << c.reason << ": " << run.output;
        // No --png is given, so a picture would appear beside the audio. The two files made above
        // must be all there is, which covers the picture and any temporary file as well.
        EXPECT_EQ(folder.names(), (std::set<std::string>{"huge.wav", "louder.json"}))
            << c.reason << ": nothing written";
    }
}

TEST_F(VantorRenderTest, ADiskThatFillsLeavesTheEarlierFilesAsTheyWereAndNoPartOfTheNewOnes)
{
    const std::vector<std::string> arguments{"--preset", "Init", "--duration", "0.1",
                                             "--tail",   "0",    "--output",   folder.file("out.wav")};
    // The earlier render uses noise and the later ones a sweep. Lengths and therefore audio sizes
    // agree while the contents differ, so a file that was replaced after all cannot be taken for
    // the old one.
    std::vector<std::string> earlier = arguments;
    earlier.insert(earlier.end(), {"--signal", "noise"});
    ASSERT_EQ(render(earlier).exitCode, 0);
    const std::string audio = folder.read("out.wav");
    const std::string picture = folder.read("out.png");
    // What fits: the new audio (the same size as the earlier), but not its picture.
    const std::size_t between = audio.size() + 1024;
    // The first case works only while the limit lets the audio through and stops the picture. If
    // the picture ever became smaller than the audio plus 1 KiB, the disk would not fill and the
    // case would prove nothing.
    ASSERT_LT(between, picture.size()) << "the picture must be the larger file for this test";
    const struct
    {
        // 8,192 bytes stop the audio itself: 4,800 stereo frames take 19,200 bytes even at 16 bits
        // a sample. The larger limit lets the audio finish, so that a complete new file has to be
        // given up because of its picture.
        std::size_t limit;
        const char* reason;
    } cases[] = {
        {between, "the disk fills at the picture"},
        {8192, "the disk fills in the audio"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> sweep = arguments;
        sweep.insert(sweep.end(), {"--signal", "sweep"});
        ProgramRun run;
        {
            // The braces end the limit as soon as the run is over. It is gone before the checks,
            // which may write to a log themselves.
            const FileSizeLimit full(c.limit);
            run = render(sweep);
        }
        EXPECT_EQ(run.exitCode, 1) << c.reason << ": " << run.output;
        EXPECT_NE(run.output.find("(disk full?)"), std::string::npos) << c.reason << ": " << run.output;
        // Exactly the two earlier names: a temporary file that the failed write left behind would
        // show up here.
        EXPECT_EQ(folder.names(), (std::set<std::string>{"out.wav", "out.png"})) << c.reason;
        EXPECT_TRUE(folder.read("out.wav") == audio) << c.reason << ": the earlier audio stays";
        EXPECT_TRUE(folder.read("out.png") == picture) << c.reason << ": the earlier picture stays";
    }
}

// Libraries and other threads of the process write to standard error while a state loads
// (an audio back end, a font cache, a driver): what the plug-in took is the engine's own
// word, through the plug-in, and their text reaches standard error as it is.
TEST_F(VantorRenderTest, TextOnStandardErrorWhileTheStateLoadsDecidesNothingAndPassesThrough)
{
    // Fetched before the environment is changed below. When this is the first test to need the
    // data, the packer runs now and not with the chattering library loaded into it.
    const std::string data = DemoData::folder();
    folder.write(
        "low-pass.zntp",
        juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/Low Pass.zntp").loadFileAsString().toStdString());
    std::string unknown =
        juce::File(juce::String(VANTOR_DEMO_DATA) + "/presets/Demo Chain.zntp").loadFileAsString().toStdString();
    // The 6 is the length of @Delay, and + 1 steps over the opening quote, so both quotes stay.
    unknown.replace(unknown.find("\"@Delay\"") + 1, 6, "@NoSuchDelay");
    folder.write("unknown-module.zntp", unknown);
    // The preloaded library comes before AddressSanitizer's runtime among the libraries loaded.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    // Options that are already set are kept, and the new one is appended behind a colon, the
    // separator of that list. A build without the sanitizer ignores the variable.
    const std::string linkOrder = (sanitizerOptions != nullptr ? std::string(sanitizerOptions) + ":" : std::string()) +
                                  "verify_asan_link_order=0";
    const TestSupport::ScopedEnvironment order("ASAN_OPTIONS", linkOrder.c_str());
    // The dynamic loader reads LD_PRELOAD when a program starts, so it acts on the renderers
    // started below and not on this process, which is already running.
    const TestSupport::ScopedEnvironment chatter("LD_PRELOAD", VANTOR_STDERR_CHATTER);
    const struct
    {
        std::vector<std::string> sound;
        // Whether a state was taken whole decides the exit code. The same foreign text is present
        // in all the rows, so it can be neither what fails the third nor what the first two are
        // judged by.
        int exitCode;
        const char* expected;
        const char* reason;
    } cases[] = {
        {{"--preset", "Demo Chain"}, 0, "Rendered preset \"Demo Chain\"", "a preset taken whole"},
        {{"--state", folder.file("low-pass.zntp")}, 0, "Rendered state low-pass.zntp", "a saved state taken whole"},
        {{"--state", folder.file("unknown-module.zntp")},
         1,
         "only in part: This preset uses modules that this plugin version does not have: @NoSuchDelay",
         "a state taken in part"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = c.sound;
        arguments.insert(arguments.end(),
                         {"--duration", "0.5", "--tail", "0", "--no-png", "--output", folder.file("out.wav")});
        const ProgramRun run = render(arguments, data, 120);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.reason << ": " << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.reason << ": " << run.output;
        // The whole line up to its line break is required, so text that was swallowed, cut or
        // given a prefix fails.
        EXPECT_NE(run.output.find("chatter: a line of another library\n"), std::string::npos)
            << c.reason << ": the other text is passed on";
        std::filesystem::remove(folder.file("out.wav"));
    }
}

// A misspelt name is answered with the plug-in's own parameters, not with the 2,080
// "MIDI CC" parameters that JUCE's VST3 wrapper adds for a plug-in that takes MIDI.
TEST_F(VantorRenderTest, AParameterThePlugInLacksIsAnsweredWithItsOwnParametersInAFewLines)
{
    folder.write("misspelt.json", R"({"parameters": [{"parameter": "Mixx", "points": [{"time": 0, "value": 0.5}]}]})");
    const ProgramRun run = render({"--automation", folder.file("misspelt.json"), "--duration", "0.2", "--tail", "0",
                                   "--no-png", "--output", folder.file("out.wav")});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The text before the renderer's own message is cut off, so that the names and the length
    // below are judged on the message alone.
    const std::size_t message = run.output.find("vantor-render: ");
    ASSERT_NE(message, std::string::npos) << run.output;
    const std::string text = run.output.substr(message);
    for (const char* name : {"the plug-in has no parameter \"Mixx\"", "Mix, Comp Threshold", "Reverb Decay", "Output"})
        EXPECT_NE(text.find(name), std::string::npos) << name << ": " << text;
    // The wrapper's parameters are summed up as a number. It adds 130 controllers for each of the
    // 16 MIDI channels, and 16 * 130 = 2,080.
    EXPECT_NE(text.find("2080 \"MIDI CC\" parameters"), std::string::npos) << text;
    // Even the bare names of that many parameters would run to many thousands of characters, so
    // the limit fails as soon as they are listed one by one.
    EXPECT_LT(text.size(), 800u) << text;
}

// What a user types to see the names the other options take.
TEST_F(VantorRenderTest, TheArchivesPresetsAndThePlugInsParametersAreListed)
{
    const ProgramRun presets = render({"--list-presets"});
    ASSERT_EQ(presets.exitCode, 0) << presets.output;
    // The names come from the demo folder, so the list has to follow when a preset is added. The
    // line break in front demands that each name starts a line, and thus that something is printed
    // above the first.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_DEMO_DATA) + "/presets"))
        EXPECT_NE(presets.output.find("\n" + entry.path().stem().string()), std::string::npos)
            << entry.path().stem() << ": " << presets.output;
    EXPECT_NE(presets.output.find("Init (the initial preset)\n"), std::string::npos) << presets.output;

    const ProgramRun parameters = render({"--list-parameters"});
    ASSERT_EQ(parameters.exitCode, 0) << parameters.output;
    // The index is set right in four columns, with two spaces after it. It is the same number that
    // an automation file may give in place of a name, as with 0 for "Mix".
    for (const char* line : {"   0  Mix\n", "  10  Reverb Decay\n", "  13  Output\n"})
        EXPECT_NE(parameters.output.find(line), std::string::npos) << line << parameters.output;
    EXPECT_NE(parameters.output.find("2080 \"MIDI CC\" parameters"), std::string::npos) << parameters.output;
    EXPECT_LT(parameters.output.size(), 2000u) << parameters.output;
    // Listing ends the run: no sound is rendered, although no option says so.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav")));
}

// A tail that ends once the output has stayed below -90 dBFS for half a second, at the
// latest after --tail: a reverb's tail whole, and no minutes of silence after a dry sound.
TEST_F(VantorRenderTest, ATailThatEndsWhenQuietLastsUntilTheOutputHasStayedQuietForHalfASecond)
{
    const std::string input = writeSines("tone.wav", {{440.0, 0.5f}}, 1.0);
    // 10 to the power of -4.5, about 0.0000316 of full scale.
    const float quiet = std::pow(10.0f, -90.0f / 20.0f);
    const struct
    {
        std::vector<std::string> arguments;
        // False where the render must have its full length, either because the longest tail comes
        // first or because the switch is not given.
        bool endsEarly;
        const char* reason;
    } cases[] = {
        {{"--preset", "Init", "--input", input, "--tail", "10", "--end-when-quiet"},
         true,
         "a gain: quiet as soon as the input ends"},
        {{"--preset", "Demo Chain", "--input", input, "--tail", "20", "--end-when-quiet"},
         true,
         "a delay and a reverb: quiet seconds later"},
        {{"--preset", "Demo Chain", "--input", input, "--tail", "1.5", "--end-when-quiet"},
         false,
         "a reverb still sounding when the longest tail is reached"},
        {{"--preset", "Init", "--input", input, "--tail", "2"},
         false,
         "without the switch the tail is as long as given"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--no-png", "--output", folder.file("tail.wav")});
        const ProgramRun run = render(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.reason << ": " << run.output;
        const Audio output = readOutput("tail.wav");
        const int frames = output.samples.getNumSamples();
        // Reads the longest tail back from the row itself, as the argument after "--tail", so the
        // number need not be kept twice. Each row must therefore name a tail.
        const double longest =
            std::stod(arguments[std::find(arguments.begin(), arguments.end(), "--tail") - arguments.begin() + 1]);
        if (!c.endsEarly)
        {
            // One second of input and the whole tail: 1 + 1.5 seconds are 120,000 frames, and 1 +
            // 2 are 144,000. The count must be exact.
            EXPECT_EQ(frames, static_cast<int>((1.0 + longest) * 48000)) << c.reason;
            continue;
        }
        const int halfSecond = 24000;
        // The earliest possible end is half a second after the input, at 72,000 frames. It must
        // hold before going on, because the ranges below are counted back from the end of the
        // file.
        ASSERT_GE(frames, 48000 + halfSecond) << c.reason;
        // Strictly less than the longest tail allows, or the end would have come from the limit
        // and not from the quiet.
        EXPECT_LT(frames, static_cast<int>((1.0 + longest) * 48000)) << c.reason;
        EXPECT_LT(peakOf(output, frames - halfSecond, halfSecond), quiet)
            << c.reason << ": its last half second is quiet";
        // With the half second before it quiet and this one frame not, the render ended on the
        // first frame it could, and not merely at the end of some block. For "Init" that frame is
        // the last of the input, still near 0.029.
        EXPECT_GE(peakOf(output, frames - halfSecond - 1, 1), quiet) << c.reason << ": and the frame before it is not";
    }
}
