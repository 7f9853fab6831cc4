// The state the renderer hands the plug-in: the engine's text inside the hosting
// instance's bank block inside JUCE's VST3 host state, as a host would hand it over.
#include "framework/json/ZlibStream.h"
#include "host/adapter/FxbBlock.h"
#include "tests/support/EngineStateIn.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/HostState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using Render::HostState;
using TestSupport::engineStateIn;

namespace {

std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** A host state as JUCE's hosting writes one, with this text as its component state. */
std::string hostStateOfText(const std::string& componentText)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(componentText);
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    return bytesOf(hostState);
}

/** The bank around an engine text, changed by change. */
template <typename Change>
juce::MemoryBlock bankChanged(const std::string& engineState, Change change)
{
    juce::MemoryBlock bank = HostState::bankForEngineState(engineState);
    change(bank);
    return bank;
}

/** Writes a big-endian 32-bit field of a bank. */
void putInt(juce::MemoryBlock& bank, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bank[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

} // namespace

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
        {"huge.zntp", start + "{\"hostValueBits\": [1, -1e400]}}",
         "the state is no valid JSON: syntax error at line 1, column 55 near \"-1e400]}}\": a number beyond the range "
         "of a double",
         "a number past a double's range: picojson throws, with no place of its own"},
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

// A host state is checked before the plug-in gets it: JUCE's reader passes over a base64
// character outside the alphabet (every later bit moves) and the plug-in, given a bank it
// cannot read or another plug-in's, would play on with its "Init". Each is refused with
// why; an engine text inside that does not parse is told as in a preset file.
TEST(HostStateTest, AHostStateWhoseBankCannotBeReadOrIsAnotherPlugInsIsRefusedWithWhy)
{
    TestSupport::TemporaryFolder folder;
    const std::string engineState = R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {}})";
    const std::string goodText = HostState::bankForEngineState(engineState).toBase64Encoding().toStdString();
    const std::size_t dot = goodText.find('.');
    std::string flipped = goodText;
    flipped[dot + 40] = '\x0e';
    // Bits past the last byte exist when the bytes do not fill the last character.
    ASSERT_NE(HostState::bankForEngineState(engineState).getSize() * 8 % 6, 0u);
    std::string strayBits = goodText;
    strayBits.back() = '+';
    const std::string deep =
        R"({"path": "@ZntInstrument", "x": )" + std::string(1000, '[') + std::string(1000, ']') + "}";
    const std::string huge = R"({"path": "@ZntInstrument", "hostValueBits": [1e400]})";
    const juce::MemoryBlock whole = HostState::bankForEngineState(engineState);
    const struct
    {
        const char* file;
        std::string content;
        std::string expected;
        const char* reason;
    } cases[] = {
        {"flipped.state", hostStateOfText(flipped),
         "the host state is damaged: its component state holds a character outside the base64 alphabet (byte 0x0e, "
         "character 40",
         "a bit flipped in the base64 text: a character JUCE would pass over"},
        {"padded.state", hostStateOfText(goodText + "=="), "the host state is damaged: its component state announces",
         "padding JUCE's base64 does not have"},
        {"cut-text.state", hostStateOfText(goodText.substr(0, goodText.size() / 2)),
         "the host state is damaged: its component state announces", "the text cut in half"},
        {"no-count.state", hostStateOfText(goodText.substr(dot + 1)),
         "the host state is damaged: its component state does not start with its byte count", "no byte count"},
        {"stray-bits.state", hostStateOfText(strayBits),
         "the host state is damaged: its component state's last base64 character sets bits past its last byte",
         "bits past the end"},
        {"empty.state", hostStateOfText("0."), "the host state is damaged: its bank is empty", "an empty block"},
        {"juce-data.state",
         bytesOf(HostState::forComponentState(bankChanged(engineState,
                                                          [](auto& bank) {
                                                              const std::string tail =
                                                                  std::string("\xff\xff\0\0\0\0\0\0", 8) +
                                                                  "JUCEPrivateData";
                                                              bank.append(tail.data(), tail.size());
                                                          }))),
         "the host state is damaged: the data JUCE keeps after its bank claims 65535 bytes",
         "JUCE's data after the bank claiming more than there is"},
        {"header.state", bytesOf(HostState::forComponentState(juce::MemoryBlock(whole.getData(), 100))),
         "the host state is damaged: its bank is cut short: 100 bytes, fewer than the 160", "a bank cut in its header"},
        {"cut.state", bytesOf(HostState::forComponentState(juce::MemoryBlock(whole.getData(), whole.getSize() - 10))),
         "the host state is damaged: its bank's chunk claims", "a bank cut in its chunk"},
        {"magic.state",
         bytesOf(HostState::forComponentState(bankChanged(engineState, [](auto& bank) { bank[0] = 'X'; }))),
         "the host state is damaged: its bank does not start as a bank does (\"CcnK\"): \"XcnK\"", "\"XcnK\""},
        {"zero.state",
         bytesOf(HostState::forComponentState(bankChanged(engineState, [](auto& bank) { putInt(bank, 156, 0); }))),
         "the host state is damaged: its bank's chunk claims 0 bytes", "a chunk size of 0"},
        {"largest.state",
         bytesOf(HostState::forComponentState(
             bankChanged(engineState, [](auto& bank) { putInt(bank, 156, 0x7fffffffu); }))),
         "the host state is damaged: its bank's chunk claims 2147483647 bytes", "a chunk size of 2^31-1"},
        {"count.state",
         bytesOf(HostState::forComponentState(bankChanged(
             engineState, [&](auto& bank) { putInt(bank, 156, static_cast<std::uint32_t>(engineState.size() - 1)); }))),
         "the host state is damaged: its bank's chunk claims", "a byte count one short"},
        {"program.state",
         bytesOf(HostState::forComponentState(bankChanged(
             engineState,
             [](auto& bank) { putInt(bank, 8, static_cast<std::uint32_t>(juce::Fxb::programChunkMagic)); }))),
         "the host state is damaged: its bank is of the kind \"FPCh\"", "a program where the bank belongs"},
        {"other.state",
         bytesOf(HostState::forComponentState(bankChanged(
             engineState,
             [](auto& bank) { putInt(bank, 16, static_cast<std::uint32_t>(vstFourCharCode('A', 'B', 'C', 'D'))); }))),
         "the host state is not made for Vantor FX: its bank is another plug-in's (id \"ABCD\"; Vantor FX's is "
         "\"VNTQ\")",
         "another plug-in's bank"},
        {"deep.state", bytesOf(HostState::forEngineState(*Tamber::Zlib::compress(deep))),
         "the state is too deeply nested (more than 100 levels) at line 1, column 132",
         "1,000 arrays deep inside the bank: the reason a preset file gets"},
        {"huge.state", bytesOf(HostState::forEngineState(huge)),
         "the state is no valid JSON: syntax error at line 1, column 46 near \"1e400]}\": a number beyond the range "
         "of a double",
         "a number past a double inside the bank"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.content);
        ASSERT_TRUE(HostState::isHostState(juce::MemoryBlock(c.content.data(), c.content.size()))) << c.reason;
        juce::MemoryBlock state;
        std::string error;
        EXPECT_FALSE(HostState::fromFile(folder.file(c.file), state, error)) << c.reason;
        EXPECT_NE(error.find(folder.file(c.file) + ": " + c.expected), std::string::npos) << c.reason << ": " << error;
    }
    // As the renderer writes one, and as the bundle saves one: JUCE's VST3 wrapper keeps data
    // of its own after the bank, which it takes off before the plug-in sees the bank.
    const std::string juceData = std::string(8, '\0') + "xy" + std::string("\x02\0\0\0\0\0\0\0", 8) + "JUCEPrivateData";
    juce::MemoryBlock saved = whole;
    saved.append(juceData.data(), juceData.size());
    for (const auto& [file, content] : {std::pair{"good.state", hostStateOfText(goodText)},
                                        std::pair{"saved.state", bytesOf(HostState::forComponentState(saved))}})
    {
        folder.write(file, content);
        juce::MemoryBlock state;
        std::string error;
        EXPECT_TRUE(HostState::fromFile(folder.file(file), state, error)) << file << ": " << error;
        EXPECT_EQ(engineStateIn(state), engineState) << file;
    }
}

// Which bank is the product's is one question, asked by the hosting instance and by the
// renderer alike (juce::ownerOf): the product's id, which the description the bundle
// carries gives, or the one an instance without its data saved under before it knew its
// product's ("NoEf"), and a byte count of 0 or of the bytes after it.
TEST(HostStateTest, ABankIsTheProductsAsTheHostingInstanceJudgesIt)
{
    TestSupport::TemporaryFolder folder;
    ASSERT_EQ(HostState::productId(), vstFourCharCode('V', 'N', 'T', 'Q')) << "the demo product's description";
    const std::string engineState = R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {}})";
    const auto idAndCount = [&](std::int32_t id, std::int64_t count) {
        juce::MemoryBlock bank = HostState::bankForEngineState(engineState);
        putInt(bank, 16, static_cast<std::uint32_t>(id));
        putInt(bank, 4, static_cast<std::uint32_t>(count < 0 ? bank.getSize() - 8 : count));
        return bank;
    };
    const std::int32_t product = HostState::productId();
    const std::int32_t withoutData = vstFourCharCode('N', 'o', 'E', 'f');
    const struct
    {
        juce::MemoryBlock bank;
        const char* expected; ///< null: read
        const char* reason;
    } cases[] = {
        {idAndCount(product, 0), nullptr, "as the renderer and the bundle write it"},
        {idAndCount(withoutData, 0), nullptr, "saved by an instance without its data before it knew its product's"},
        {idAndCount(product, -1), nullptr, "a byte count a host filled in: the bytes after it"},
        {idAndCount(withoutData, -1), nullptr, "the same, without the data"},
        {idAndCount(vstFourCharCode('A', 'B', 'C', 'D'), 0), "another plug-in's (id \"ABCD\"", "another plug-in's id"},
        {idAndCount(product, 7), "its bank's byte count, 7, is not the", "a byte count that is not the block's"},
        {idAndCount(withoutData, 7), "its bank's byte count, 7, is not the", "the same, without the data"},
    };
    for (const auto& c : cases)
    {
        const juce::FxbBlockReader reader(c.bank.getData(), c.bank.getSize());
        EXPECT_EQ(juce::ownerOf(reader, product) == juce::BlockOwner::product, c.expected == nullptr) << c.reason;
        folder.write("bank.state", bytesOf(HostState::forComponentState(c.bank)));
        juce::MemoryBlock state;
        std::string error;
        EXPECT_EQ(HostState::fromFile(folder.file("bank.state"), state, error), c.expected == nullptr)
            << c.reason << ": " << error;
        if (c.expected != nullptr)
        {
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
        }
        else
        {
            EXPECT_EQ(engineStateIn(state), engineState) << c.reason;
        }
    }
}

namespace {

/** A host state's binary XML of this text, as JUCE's reader takes it ("VC2!", the byte count, the text). */
std::string binaryXml(const std::string& text)
{
    std::string bytes = "VC2!";
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xff));
    return bytes + text + '\0';
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

} // namespace

// JUCE's XML parser recurses per element and per entity: a host state that names an
// entity of its own or nests deep took the renderer down (its stack gone, SIGSEGV). Such
// a text is refused before that parser sees it, with the reason a preset file nested too
// deep gets; the form a host writes passes.
TEST(HostStateTest, AHostStateThatDeclaresOrNamesEntitiesOrNestsDeeperThanItsFormIsRefusedBeforeItIsParsed)
{
    TestSupport::TemporaryFolder folder;
    const std::string engineState = R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {}})";
    const std::string component = HostState::bankForEngineState(engineState).toBase64Encoding().toStdString();
    const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const auto state = [&](const std::string& before, const std::string& inside, const std::string& text,
                           const std::string& after = "") {
        return binaryXml(header + before + "<VST3PluginState>" + inside + "<IComponent>" + text + "</IComponent>" +
                         after + "</VST3PluginState>");
    };
    const std::string entityLoop = R"(<!DOCTYPE VST3PluginState [<!ENTITY s "x&s;">]>)";
    const struct
    {
        const char* file;
        std::string content;
        std::string expected; ///< empty: taken
        const char* reason;
    } cases[] = {
        {"entity-loop.state", state(entityLoop, "", component + "&s;"),
         "the host state declares a document type at line 1, column 39, which no host state holds",
         "an entity defined by itself: JUCE expanded it for ever"},
        {"lower-case.state", state("<!doctype VST3PluginState>", "", component), "declares a document type",
         "a document type in lower case"},
        {"entity.state", state("", "<!ENTITY s \"x\">", component), "declares an entity",
         "an entity declared outside a document type"},
        {"unknown-entity.state", state("", "", component + "&s;"), "refers to an entity at line 1, column ",
         "an entity no host writes"},
        {"quote-entity.state", state("", "<a x=\"&#x\" />", component), "refers to an entity",
         "a character reference cut short, which JUCE reads past its quote"},
        {"deep.state", state("", repeated("<a>", 30000), component),
         "the host state is too deeply nested (more than 3 levels) at line 1, column 62",
         "30,000 elements before the component: JUCE recursed until its stack was gone"},
        {"fourth.state", state("", "<a><b>", component), "too deeply nested (more than 3 levels)",
         "one element more than the form's three levels"},
        {"comment-closes.state", state("", repeated("<a <!--/-->>", 30000), component), "too deeply nested",
         "a tag that seems to close itself inside a comment JUCE passes over"},
        {"quoted-closes.state", state("", repeated("<a x='/>'>", 30000), component), "too deeply nested",
         "a tag that seems to close itself inside a quoted value"},
        {"siblings.state", state("", repeated("<a/>", 30000) + repeated("<b></b>", 100), component), "",
         "thousands of elements side by side are not nested"},
        {"both.state", state("<!-- saved -->", "", component, "<IEditController>" + component + "</IEditController>"),
         "", "a component and a controller state, with a comment: the form a host writes"},
        {"third-level.state", state("", "<a/><b><c/></b>", component), "", "three levels"},
        {"entities.state", state("", "<a x=\"&amp;&lt;&gt;&quot;&apos;&#60;&#x3C;\"/>", component), "",
         "the predefined entities and character references"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.content);
        juce::MemoryBlock state;
        std::string error;
        const bool taken = HostState::fromFile(folder.file(c.file), state, error);
        EXPECT_EQ(taken, c.expected.empty()) << c.reason << ": " << error;
        if (!c.expected.empty())
        {
            EXPECT_EQ(error.rfind(folder.file(c.file) + ": the host state ", 0), 0u) << c.reason << ": " << error;
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
        }
        EXPECT_EQ(HostState::isHostState(juce::MemoryBlock(c.content.data(), c.content.size())), c.expected.empty())
            << c.reason;
        const juce::MemoryBlock block = HostState::blockIn(juce::MemoryBlock(c.content.data(), c.content.size()));
        EXPECT_EQ(block.getSize() > 0, c.expected.empty()) << c.reason << ": the block inside is read the same way";
    }
}

// A byte-order mark before a state's text: the engine reads no such state, and says
// nothing of why. The renderer names it, in the same words whatever form the state came in.
TEST(HostStateTest, AStateThatStartsWithAByteOrderMarkIsRefusedWithOneReasonInEveryForm)
{
    TestSupport::TemporaryFolder folder;
    const std::string marked = "\xEF\xBB\xBF" + std::string(R"({"path": "@ZntInstrument", "uid": "Instrument"})");
    const struct
    {
        const char* file;
        std::string content;
        const char* reason;
    } cases[] = {
        {"marked.zntp", marked, "a preset file"},
        {"compressed.zntp", *Tamber::Zlib::compress(marked), "a compressed preset file"},
        {"marked.state", bytesOf(HostState::forEngineState(marked)), "a host state"},
        {"compressed.state", bytesOf(HostState::forEngineState(*Tamber::Zlib::compress(marked))),
         "a host state of a compressed text"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.content);
        juce::MemoryBlock state;
        std::string error;
        EXPECT_FALSE(HostState::fromFile(folder.file(c.file), state, error)) << c.reason;
        EXPECT_EQ(error, folder.file(c.file) +
                             ": the state starts with a byte-order mark (the bytes EF BB BF), which the engine does "
                             "not read")
            << c.reason;
    }
}
