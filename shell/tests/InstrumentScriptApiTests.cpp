// What product scripts reach of the instrument, its layers, its modulators and
// their links, and what happens to script objects whose native object goes.

#include "shell/tests/EngineTestSupport.h"

#include "engine/modules/testing/TestModules.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <filesystem>

namespace {

using namespace EngineTests;
using Platform::Script::Completion;

// An instrument with a layer, a modulator and two effects, and the test kit's
// modules registered besides the product's.
class InstrumentScriptTest : public EngineFixture
{
protected:
    // The order matters: the base marks the UI thread before an engine is made, and the test
    // modules are registered before the chunk is loaded. A failed ASSERT here keeps the test body
    // from running, while TearDown still closes the engine.
    void SetUp() override
    {
        EngineFixture::SetUp();
        makeEngine();
        Znt::Testing::registerTestModules();
        // The uids the tests rely on come from this state: layer Lead, modulator Wobble, and the
        // effects Gain and Delay in the instrument's own chain. A test that adds another Delay
        // therefore meets a taken name.
        ASSERT_EQ(setChunk(R"({"path":"@ZntInstrument","uid":"@ZnInstrument","programName":"Busy",)"
                           R"("layers":[{"path":"@ZntLayer","uid":"Lead"}],"mods":[{"path":"lLFX","uid":"Wobble"}],)"
                           R"("fxs":{"a":[{"path":"@Gain","uid":"Gain"},{"path":"@Gain","uid":"Delay"}]}})"),
                  0);
        ASSERT_NE(engine->getModule("Wobble"), nullptr);
    }

    // Snippets run in order in the engine's one script context, so a variable or module made by
    // one is there for the next, and reordering the rows can break them. The value of a snippet's
    // last expression is compared as text: null reads "null", an empty string reads as nothing.
    void expectCases(std::initializer_list<std::array<const char*, 3>> cases)
    {
        for (const auto& [snippet, expected, reason] : cases)
        {
            const Platform::Script::Evaluation result = evaluate(snippet);
            EXPECT_EQ(result.completion, Completion::value) << snippet << ": " << result.text;
            EXPECT_EQ(result.text, expected) << snippet << ": " << reason;
        }
    }
};

TEST_F(InstrumentScriptTest, ModulesAreFoundByUidAndKind)
{
    run("var inst = plugin.instrument;");
    expectCases({
        {"inst.getEffect('Wobble')", "null", "a modulator is not an effect"},
        {"inst.getModule('Wobble').numLinks", "0", "found as a module, answering as a modulator"},
        {"inst.getModulator('Wobble').pluginKey", "lLFX", "modulator members and module members alike"},
        {"inst.getModule('Instrument')", "null", "the instrument is no module"},
        {"inst.getModule('@ZnInstrument')", "null", "under either name"},
        {"inst.getModule('Lead').uid", "Lead", "a layer is a module"},
        {"inst.getLayer('Gain')", "null", "an effect is not a layer"},
        {"inst.getModule('gain')", "null", "uids compare exactly"},
        {"inst.getParameterName(0)", "Mix", "the definition's own name"},
        {"inst.getParameterName(-1) + '|' + inst.getParameterName(inst.numParameters)", "|", "outside the list"},
        {"inst.getParameterGroup(-1)", "-1", "no such parameter"},
        {"inst.numParameters", "5", "the entries of the parameter list"},
        {"inst.currentPresetSourceProject", "", "a chunk names no source project"},
        {"JSON.stringify(plugin.findModules('*ay'))", R"(["Delay"])", "uids longer than the suffix ending in it"},
    });
    // Evaluated outside expectCases, which demands that a snippet completes with a value.
    // Assigning to the read-only count has to raise an error instead of being ignored.
    const auto readOnly = evaluate("inst.numParameters = 3");
    EXPECT_EQ(readOnly.completion, Completion::scriptError);
    EXPECT_NE(readOnly.text.find("Property does not have getter or setter."), std::string::npos);
}

// The rows build on each other. Delay comes from the loaded state, so the first add yields Delay_.
// Strings is free on its first add and taken on the second. The third argument of addEffect names
// the layer, and an empty one names none.
TEST_F(InstrumentScriptTest, AddedModulesTakeTheScriptsNameOrAFreeVariantOfIt)
{
    run("var inst = plugin.instrument;");
    expectCases({
        {"inst.addEffect('@Gain', 'Delay', '').uid", "Delay_", "the name is taken: one '_' appended"},
        {"inst.getModule('Delay').pluginKey", "@Gain", "the existing module stays"},
        {"inst.addEffect('@Gain', 'Echo', 'Lead').uid", "Echo", "into the named layer"},
        {"inst.getModule('Echo').getLayer().uid", "Lead", "the layer holds it"},
        {"inst.addEffect('@Gain', 'Lost', 'NoSuchLayer')", "null", "an unknown layer adds nothing"},
        {"inst.getModule('Lost')", "null", "nothing was added"},
        {"inst.addOscillator('@TestSine', 'Osc', '')", "null", "oscillators live only in layers"},
        {"inst.addModulator('@NoSuchModule', 'X', '')", "null", "an unknown key"},
        {"inst.addLayer('ignored', 'Strings').uid", "Strings", "a new layer"},
        {"inst.addLayer('ignored', 'Strings').uid", "Strings_", "a taken layer name"},
    });
}

TEST_F(InstrumentScriptTest, FindModulesListsSuffixMatchesInOrder)
{
    // Lead[2] is added before Amp[2], yet the expected list starts with Amp[2], so the result does
    // not follow the order of adding. Amp[3] is there as a uid that must not match.
    run("var inst = plugin.instrument; ['Lead[2]', 'Amp[2]', '[2]', 'Amp[3]'].forEach(function (name) {"
        "  inst.addEffect('@Gain', name, ''); });");
    EXPECT_EQ(run("JSON.stringify(plugin.findModules('*[2]'))"), R"(["Amp[2]","Lead[2]"])")
        << "'[2]' is no longer than the suffix";
    // Without the star the whole uid has to match, so Amp[2] and Lead[2] drop out although they
    // end the same way.
    EXPECT_EQ(run("JSON.stringify(plugin.findModules('[2]'))"), R"(["[2]"])");
    // No match gives an empty array, not null, so a script can loop over the result unchecked.
    EXPECT_EQ(run("JSON.stringify(plugin.findModules('Nothing'))"), "[]");
}

TEST_F(InstrumentScriptTest, SavedParameterValuesGoToACleanFileName)
{
    // The slash, the colon and the question mark are dropped from the name and the blank stays, so
    // 'A/B: mix?' becomes "AB mix" before "-params.zntp" is added. A slash left in would point
    // into a subfolder.
    run("plugin.programName = 'A/B: mix?'; plugin.instrument.saveParamsState();");
    const auto saved = std::filesystem::path(product.path()) / "presets" / "AB mix-params.zntp";
    ASSERT_TRUE(std::filesystem::is_regular_file(saved));
    const std::string text = product.folder.read("presets/AB mix-params.zntp");
    EXPECT_NE(text.find("\"params\""), std::string::npos) << text;
}

// Each of the setting rows writes and then reads back in one snippet, so the text compared is the
// value the layer kept: 1000 becomes 64, 0 and -5 become 1, and a zone of -1 becomes 0.
TEST_F(InstrumentScriptTest, LayerSettingsAreClampedAsScriptsWriteThem)
{
    run("var layer = plugin.getLayer('Lead');");
    expectCases({
        {"layer.polyphony = 1000; layer.polyphony", "64", "the project's maximum"},
        {"layer.polyphony = 0; layer.polyphony", "1", "at least one voice"},
        {"layer.polyphony = -5; layer.polyphony", "1", "at least one voice"},
        {"layer.exclusiveZone = -1; layer.exclusiveZone", "0", "negative is no zone"},
        {"layer.exclusiveZone = 3; layer.exclusiveZone", "3", "a zone"},
        {"layer.enabled = false; layer.enabled", "false", "switched off"},
        {"layer.layerEnvelope", "null", "a new layer has no envelope"},
        {"layer.getModuleByName('nobody')", "null", "no module of that instance name"},
        {"layer.uid + layer.getParameterName(0)", "LeadBypass", "module members answer too"},
    });
    // Looks at the native layer as well, which shows that the script's enabled = false reached it.
    // The cast relies on the uid Lead belonging to a layer.
    EXPECT_TRUE(static_cast<Znt::ZntLayer*>(engine->getModule("Lead"))->isOff());
}

// The first row declares u and the later rows use it. The strict comparison in the last row holds
// only if getUtility hands back the very script object that addUtility returned.
TEST_F(InstrumentScriptTest, AUtilityObjectAnswersNoModuleMembers)
{
    expectCases({
        {"var u = plugin.instrument.addUtility('@TestUtility', 'Tool'); u !== null", "true", "a utility was added"},
        {"typeof u.uid", "undefined", "its class is not linked below the module class"},
        {"plugin.instrument.getUtility('Tool') === u", "true", "the same object for the same utility"},
    });
}

TEST_F(InstrumentScriptTest, AScriptLinksAModulatorToAParameterAndRemovesTheLink)
{
    Znt::ZntInstrument& in = *instrument();
    // Taken before any link exists, as the mark to compare with while the link is there and after
    // its removal.
    const std::size_t freeBefore = in.getLinkPool().numFree();
    // The native parameter index is written into the script as a number, so both sides mean the
    // same parameter of Gain.
    run("var mod = plugin.getModulator('Wobble'); var gainParameter = " + std::to_string(gainParameter) + ";");
    expectCases({
        {"mod.createLink(0, 'Gain', gainParameter)", "1", "the link count afterwards"},
        {"mod.createLink(0, 'NoSuchModule', gainParameter)", "-1", "no such module"},
        {"mod.getLinkTarget(0) + ':' + (mod.getLinkTargetParameter(0) === gainParameter)", "Gain:true",
         "the link's target"},
        {"mod.setLinkRange(0, 0.25, 0.75); mod.getLinkMin(0) + '-' + mod.getLinkMax(0)", "0.25-0.75", "the new range"},
        {"typeof mod.getOutputName(0)", "string", "the output's name"},
        {"mod.getLinkTarget(7)", "", "no such link"},
    });
    // The pool has to be read while the link still exists, which is why the removal is a separate
    // step below. Only a drop is asked for, not a certain number of connections.
    EXPECT_LT(in.getLinkPool().numFree(), freeBefore) << "the global effect's link took a connection";

    expectCases({{"mod.removeLink(0); mod.numLinks", "0", "removed"}});
    EXPECT_EQ(in.getLinkPool().numFree(), freeBefore) << "the connection went back to the pool";
}

TEST_F(InstrumentScriptTest, ObjectsOfRemovedModulesAndLayersAreCutLoose)
{
    // The script takes hold of both objects before their modules are removed. Looking them up
    // afterwards would give nothing to test.
    run("var gain = plugin.getModule('Gain'); var lead = plugin.getLayer('Lead');"
        "plugin.removeModule('Gain'); plugin.removeModule('Lead');");
    // Both modules must really be gone first, or the snippets below would be asking objects that
    // are still alive.
    ASSERT_EQ(engine->getModule("Gain"), nullptr);
    ASSERT_EQ(engine->getModule("Lead"), nullptr);
    // Covers a method call and two property reads, one of a layer's own setting and one of the uid
    // it shares with modules. Each has to end in a script error, as there is no native object left
    // to answer.
    for (const char* snippet : {"gain.getParameter(0)", "lead.polyphony", "lead.uid"})
    {
        const auto late = evaluate(snippet);
        EXPECT_EQ(late.completion, Completion::scriptError) << snippet;
        EXPECT_NE(late.text.find("Invalid native object for 'this'"), std::string::npos)
            << snippet << ": " << late.text;
    }
}

TEST_F(InstrumentScriptTest, ChainsFindTheirChildrenByInstanceName)
{
    // The chain variable from the first row serves the other two. A lookup without a match answers
    // null and raises no error, and typeof asks for the member without calling it.
    expectCases({
        {"var chain = plugin.instrument.addEffect('@ParallelChain', 'Chain', ''); chain.uid", "Chain", "a chain"},
        {"chain.getModuleByName('nobody')", "null", "no child of that name"},
        {"typeof chain.getParameter", "function", "the chain answers the module members"},
    });
}

} // namespace
