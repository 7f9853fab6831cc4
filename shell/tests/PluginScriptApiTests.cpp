// What product scripts reach through the global "plugin": parameters, presets,
// configuration, modules, MIDI to the host, other instances and file systems.

#include "shell/tests/EngineTestSupport.h"

#include "engine/project/filesystem/FileSystem.h"

#include <filesystem>

namespace {

using namespace EngineTests;
using Platform::Script::Completion;

// One row of the table below. The completion kind decides how text is used: a value must equal it
// in full, while an error only has to contain it, so error rows quote just the stable part of the
// message.
struct SnippetCase
{
    const char* snippet;
    Completion completion;
    const char* text; // the completion text, or a part of the error text
    // Printed with a failure and not compared with anything, so rewording it cannot change a
    // result.
    const char* reason;
};

// The rows share one engine and run from top to bottom, so a row starts from what earlier rows
// left behind. When the oversampling row sets -3, the engine still holds the 9 of the row before.
// For that reason the rows that set something read it back within the same snippet.
TEST_F(EngineFixture, PluginMembersAnswerAsTheirTableSays)
{
    makeEngine();
    // The second argument of runOnAllInstances chooses whether the calling instance takes part: 0
    // leaves it out, 1 puts it first and 2 last. With a single instance 1 and 2 give the same
    // list. Results come back as text, so 6*7 shows up as the quoted "42" and not as a number.
    const SnippetCase cases[] = {
        {"plugin.getRemoteFile('https://example.com/update.json')", Completion::value, "", "nothing is ever fetched"},
        {"plugin.getParameter(-1)", Completion::value, "0", "below the list"},
        {"plugin.getParameter(5)", Completion::value, "0", "the parameter count is past the list"},
        {"plugin.getParameterNumSteps(5)", Completion::value, "-1", "no such parameter"},
        {"plugin.getParameterName(-1)", Completion::value, "", "a negative index has no name"},
        {"plugin.getParameterName(0)", Completion::value, "Mix", "the definition's own name"},
        {"plugin.isQuorvel", Completion::value, "false", "always false"},
        {"plugin.isQuorvel = true", Completion::scriptError, "Property does not have getter or setter.",
         "read-only property"},
        {"plugin.enableParameterAutomation(0, 1)", Completion::scriptError, "Argument 1: expected bool, got number",
         "numbers are not booleans"},
        {"plugin.enableParameterAutomation(0, false)", Completion::value, "undefined", "a boolean is taken"},
        {"plugin.runOnAllInstances('6*7', 0).length", Completion::value, "0", "no other instance runs it"},
        {"JSON.stringify(plugin.runOnAllInstances('6*7', 1))", Completion::value, R"(["42"])", "this instance first"},
        {"JSON.stringify(plugin.runOnAllInstances('6*7', 2))", Completion::value, R"(["42"])", "this instance last"},
        {"plugin.getConfigurationProperty('noSuchKey', 'fallback')", Completion::value, "fallback", "absent key"},
        {"plugin.setConfigurationProperty('colour', 'blue'); plugin.getConfigurationProperty('colour', '')",
         Completion::value, "blue", "read back before any write to the file"},
        {"plugin.getQuickSlotPresetName('nothingStored')", Completion::value, "", "an empty slot has no name"},
        {"plugin.getPluginDescriptionProperty('vendorName', '?')", Completion::value, "Lumenwave", "a description key"},
        {"plugin.getPluginDescriptionProperty('noSuchKey', 'fallback')", Completion::value, "fallback", "absent key"},
        {"plugin.programName", Completion::value, "Init", "the initial template's program"},
        {"plugin.instrument === plugin.instrument", Completion::value, "true", "one script object per native object"},
        {"plugin.oversampling = 9; plugin.oversampling", Completion::value, "4", "above 4 acts as 4"},
        {"plugin.oversampling = -3; plugin.oversampling", Completion::value, "0", "below 0 acts as 0"},
        {"plugin.numExpansions", Completion::value, "1", "the archive is the one expansion"},
        {"plugin.getExpansion(0).id", Completion::value, "MAIN", "the main expansion"},
        {"plugin.getExpansion(1)", Completion::value, "null", "out of range"},
        {"plugin.getModule('Gain').pluginKey", Completion::value, "@Gain", "the template's effect"},
        {"plugin.getModulator('Gain')", Completion::value, "null", "an effect is not a modulator"},
        {"plugin.getLayer('nothing')", Completion::value, "null", "no such layer"},
        {"plugin.stash = 'kept'; plugin.instrument.stash", Completion::value, "kept", "the instrument's stash"},
        {"plugin.tags = ['a', 'b']; JSON.stringify(plugin.tags)", Completion::value, R"(["a","b"])", "tags replaced"},
        {"plugin.bendRangeUp = 7; plugin.instrument.bendUp", Completion::value, "7", "the instrument's bend range"},
        {"plugin.createFilesystem('../../etc')", Completion::nativeException, "may not contain '..'",
         "no way out of the data folder"},
        {"plugin.createFilesystem('/etc')", Completion::nativeException, "outside the data folder",
         "an absolute path elsewhere"},
        {"plugin.destroyFilesystem(null)", Completion::value, "undefined", "null does nothing"},
        {"typeof plugin.createTimer", Completion::value, "function", "the owner class lies below the engine class"},
        {"plugin.installDirectory.slice(-1)", Completion::value, "/", "the data folder ends in a slash"},
    };
    // Non-fatal checks let the remaining rows run after one fails, and the snippet in the message
    // tells which row it was.
    for (const SnippetCase& row : cases)
    {
        const Platform::Script::Evaluation result = evaluate(row.snippet);
        EXPECT_EQ(result.completion, row.completion) << row.snippet << ": " << row.reason << " (" << result.text << ")";
        if (row.completion == Completion::value)
            EXPECT_EQ(result.text, row.text) << row.snippet << ": " << row.reason;
        else
            EXPECT_NE(result.text.find(row.text), std::string::npos) << row.snippet << ": " << result.text;
    }
    // Checked after the whole table, so a row that raised an alert of its own would push the count
    // past 1, even where its returned text was right.
    EXPECT_EQ(alerts.count(), 1u) << "only the start-up script's alert";
}

// The script's calls come before the block, and the host's messages are read after it, because a
// block is what carries them out.
TEST_F(EngineFixture, ANoteFromAScriptReachesTheHostWithSevenBitData)
{
    makeEngine();
    // In VST 2 this opcode with the value 1 switches processing on, which a host does before it
    // sends the first block.
    dispatch(record, effMainsChanged, 0, 1);
    run("plugin.sendNoteOn(0, 60, 200); plugin.sendMidiCC(1, 7, 100);");
    processBlock(64);
    const auto sent = host.midiSoFar();
    ASSERT_EQ(sent.size(), 2u);
    // 200 is 0xC8; its low seven bits are 0x48, which is 72. A MIDI data byte may not have its top
    // bit set, or it would read as a status byte.
    EXPECT_EQ(sent[0], (std::array<std::uint8_t, 3>{0x90, 60, 72})) << "a velocity of 200 keeps its low seven bits";
    // The status byte is 0xB0 plus the channel. Channel 1 in the script gives 0xB1, so scripts
    // count channels from 0, and the note above on channel 0 has the plain 0x90.
    EXPECT_EQ(sent[1], (std::array<std::uint8_t, 3>{0xB1, 7, 100}));
}

TEST_F(EngineFixture, WithoutMidiOutputAScriptsNoteGoesNowhere)
{
    // The fragment begins with a comma because it continues the members of a JSON object. It has
    // to be written and packed before the engine is made, as the engine works from the archive.
    product.folder.write("src/pluginDescription.json", productDescription(R"(,"hasMidiOut":false)"));
    product.pack();
    makeEngine();
    dispatch(record, effMainsChanged, 0, 1);
    run("plugin.sendNoteOn(0, 60, 100);");
    // The same switch-on and block as in the test above, so an empty list comes from the
    // description's setting and not from a block that was left out.
    processBlock(64);
    EXPECT_TRUE(host.midiSoFar().empty());
}

// Three instances live at once: two of the fixture's product and one with another name and vstid.
// The foreign one defines "who" as well, so code that wrongly reached it would add "other" to the
// lists.
TEST_F(EngineFixture, CodeRunsInEveryInstanceOfTheSameProductOnly)
{
    ProductFolder otherProduct(R"({"name":"Another Product","vstid":"ANPR","numInputs":2,"numOutputs":2})");
    auto* other = new TestEngine(otherProduct.path());
    dispatch(other->getAeffect(), effOpen);
    auto* twin = new TestEngine(product.path());
    dispatch(twin->getAeffect(), effOpen);
    makeEngine();
    // The fixture's own instance gets no "who". That is why the first call below guards with
    // typeof and answers "me", while the second, which leaves the caller out, can use the name
    // directly.
    twin->runScript("var who = 'twin';");
    other->runScript("var who = 'other';");

    EXPECT_EQ(run("JSON.stringify(plugin.runOnAllInstances('typeof who === \"undefined\" ? \"me\" : who', 1))"),
              R"(["me","twin"])");
    EXPECT_EQ(run("JSON.stringify(plugin.runOnAllInstances('who', 0))"), R"(["twin"])");

    // The two instances made by hand are also ended by hand. In VST 2 effClose ends an instance's
    // life, so no delete follows and neither pointer may be used afterwards.
    dispatch(twin->getAeffect(), effClose);
    dispatch(other->getAeffect(), effClose);
}

TEST_F(EngineFixture, ParameterNotificationsStartOffInEveryNewContext)
{
    makeEngine(false);
    // The same project is loaded twice, so whatever has changed after the second load comes from
    // loading itself and not from different project content.
    engine->loadProject(engine->getProjectPath());
    // The snippet sets a native flag and a plain script global together. The checks after the
    // reload can then tell that the flag was reset and that the context was replaced too.
    run("plugin.wantParametersNotifications = true; var mine = 1;");
    EXPECT_TRUE(engine->wantsParametersNotifications());
    engine->loadProject(engine->getProjectPath());
    EXPECT_EQ(run("plugin.wantParametersNotifications"), "false");
    EXPECT_EQ(run("typeof mine"), "undefined") << "the old scripts' globals are gone";
}

// File systems a script opens ------------------------------------------------------------------

TEST_F(EngineFixture, AScriptFileSystemReadsAndWritesInsideTheDataFolderOnly)
{
    makeEngine();
    // Declared with var, "files" becomes a global of the context, which is how the later snippets
    // of this test can still use it.
    EXPECT_EQ(run("var files = plugin.createFilesystem('Exports'); files.save('a.txt', 'hello'); files.load('a.txt')"),
              "hello");
    // Looks at the disk directly: reading back through the script alone would not show where the
    // file was put.
    EXPECT_TRUE(std::filesystem::is_regular_file(product.folder.file("Exports/a.txt")));
    EXPECT_EQ(run("JSON.stringify(files.enumerate('txt'))"), R"(["a.txt"])");
    EXPECT_EQ(engine->getNumScriptFileSystems(), 1u);

    // A symbolic link inside the data folder that leads out of it is no way out either.
    const TestSupport::TemporaryFolder outside;
    // The name "Escape" is relative and has no "..", so a check of the text alone would accept it.
    // It is refused only if the link is resolved before the result is compared with the data
    // folder.
    std::filesystem::create_directory_symlink(outside.path(), product.folder.file("Escape"));
    const auto escaped = evaluate("plugin.createFilesystem('Escape')");
    EXPECT_EQ(escaped.completion, Completion::nativeException);
    EXPECT_NE(escaped.text.find("outside the data folder"), std::string::npos) << escaped.text;
    // Still the one from "Exports": a refused call must not leave an entry behind.
    EXPECT_EQ(engine->getNumScriptFileSystems(), 1u);
}

TEST_F(EngineFixture, ADestroyedFileSystemIsNoLongerReachable)
{
    makeEngine();
    run("var files = plugin.createFilesystem('Exports'); plugin.destroyFilesystem(files);");
    EXPECT_EQ(engine->getNumScriptFileSystems(), 0u);
    // The script variable outlives the native object. The call must therefore end as a script
    // error about "this", not reach the destroyed file system.
    const auto late = evaluate("files.load('a.txt')");
    EXPECT_EQ(late.completion, Completion::scriptError);
    EXPECT_NE(late.text.find("Invalid native object for 'this'"), std::string::npos) << late.text;

    // The project's own file systems belong to the project.
    run("plugin.destroyFilesystem(plugin.project.userFilesystem);");
    // The type of the answer is enough here, since a destroyed file system would have raised an
    // error as above.
    EXPECT_EQ(run("typeof plugin.project.userFilesystem.load('none.txt')"), "string");
}

TEST_F(EngineFixture, ScriptFileSystemsGoWithTheContext)
{
    makeEngine();
    // Neither result is stored in a script variable, so the count of 2 shows what the engine
    // itself holds.
    run("plugin.createFilesystem('Exports'); plugin.createFilesystem('Imports');");
    EXPECT_EQ(engine->getNumScriptFileSystems(), 2u);
    engine->close();
    EXPECT_EQ(engine->getNumScriptFileSystems(), 0u);
}

TEST_F(EngineFixture, AProjectLoadLeavesALoadedInstrumentOnItsProject)
{
    makeEngine();
    // Kept to compare identity: an equal project in a new object would not do, because modules
    // already built refer to this one.
    Znt::ZntProject* built = engine->getProject();
    engine->loadProject(engine->getProjectPath());
    EXPECT_EQ(engine->getProject(), built) << "the instrument's modules read this project";
    // Restoring a state after the reload checks that the instrument can still be loaded and
    // renamed on the project it kept.
    setChunk(presetWithGain("After"));
    EXPECT_EQ(instrument()->getProgramName(), "After");
}

} // namespace
