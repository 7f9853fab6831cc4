// The state the renderer hands the plug-in: the engine's text inside the hosting
// instance's bank block inside JUCE's VST3 host state, as a host would hand it over.
#include "framework/json/ZlibStream.h"
#include "host/adapter/FxbBlock.h"
#include "tests/support/EngineStateIn.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/HostState.h"
#include "tools/render/tests/HeapPeak.h"
#include "tools/render/tests/Watchdog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using Render::HostState;
using TestSupport::engineStateIn;

namespace {

// Copies the block into a string by pointer and length, so that the zero bytes in a bank or in
// binary XML are kept. Built from the pointer alone, the string would end at the first zero byte
// and the state file written from it would be cut short.
std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** A host state as JUCE's hosting writes one, with this text as its component state (and this as its controller's). */
std::string hostStateOfText(const std::string& componentText, const char* controllerText = nullptr)
{
    // The root and child names are the ones the reader accepts, so a state built here is refused
    // only for what its texts hold. A case that needs another shape of XML goes through binaryXml
    // instead.
    juce::XmlElement state("VST3PluginState");
    // JUCE escapes the text as it writes the XML: a '<' in it becomes an entity and a control
    // character such as 0x0e a character reference. The document therefore stays well formed and
    // the odd character shows up only once the reader has decoded the element's text.
    state.createNewChildElement("IComponent")->addTextElement(componentText);
    // A null controller text leaves the element out altogether, which differs from an element with
    // empty text. Component text alone is a form that fromFile accepts.
    if (controllerText != nullptr)
        state.createNewChildElement("IEditController")->addTextElement(controllerText);
    juce::MemoryBlock hostState;
    // Puts JUCE's binary frame around the XML: four magic bytes, the text's length as a
    // little-endian 32-bit number, the text and a closing zero byte. The later tests build or
    // patch the same frame by hand.
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    return bytesOf(hostState);
}

/** The bank around an engine text, changed by change. */
template <typename Change>
juce::MemoryBlock bankChanged(const std::string& engineState, Change change)
{
    // Starts from a well-formed bank, so that the single field or tail the caller changes is the
    // only thing wrong with it and the expected reason cannot come from elsewhere.
    juce::MemoryBlock bank = HostState::bankForEngineState(engineState);
    // The change gets the block by reference and may write into it or append to it. Since the
    // parameter is a template, a lambda taking auto& fits without a conversion.
    change(bank);
    return bank;
}

/** Writes a big-endian 32-bit field of a bank. */
void putInt(juce::MemoryBlock& bank, std::size_t offset, std::uint32_t value)
{
    // The highest byte goes first: i = 0 shifts by 24, i = 3 by 0, so 7 is stored as 00 00 00 07
    // and 0x7fffffff as 7f ff ff ff. The four bytes from offset must already lie inside the bank,
    // as nothing here grows it. The tests write the byte count at 4, the kind at 8, the id at 16
    // and the chunk's size at 156.
    for (int i = 0; i < 4; ++i)
        bank[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

} // namespace

// The round trip the later tests lean on: forEngineState wraps a text, engineStateIn takes it out
// again, and the two must agree byte for byte. If this fails, failures further down that compare
// engine states say little of their own.
TEST(HostStateTest, AnEngineStateTravelsWholeInsideABankBlockOfAHostState)
{
    // A reference to a preset instead of a full state, with a space, a slash and angle brackets in
    // it. The brackets never meet the XML as such, because the bank travels in base64.
    const std::string engineState = R"({"internalPresetPath":"<MAIN>/Low Pass.zntp"})";
    const juce::MemoryBlock hostState = HostState::forEngineState(engineState);
    EXPECT_TRUE(HostState::isHostState(hostState));
    EXPECT_EQ(engineStateIn(hostState), engineState);
}

// Four kinds of file go through the one entry point, fromFile, which tells them apart by their
// content: plain JSON, the same deflated, a short reference and a finished host state. Three of
// them share the extension of a preset or JSON file, so the name gives no help with the host
// state's wrapping.
TEST(HostStateTest, ASavedStateFileIsReadInEveryFormItComesIn)
{
    TestSupport::TemporaryFolder folder;
    const std::string preset = R"({"path":"@ZntInstrument","uid":"Instrument","fxs":{"a":[]}})";
    folder.write("preset.zntp", preset);
    // The result of compress is dereferenced without a check, so the test relies on compression
    // succeeding for this short text.
    folder.write("compressed.zntp", *Tamber::Zlib::compress(preset));
    folder.write("reference.json", R"({"internalPresetPath":"Init.zntp"})");
    // Wrapped from the same preset as the first file, so reading host.state back must give the
    // preset and not a host state nested inside another one.
    const juce::MemoryBlock host = HostState::forEngineState(preset);
    folder.write("host.state", std::string(static_cast<const char*>(host.getData()), host.getSize()));

    const struct
    {
        const char* file;
        // What must be found inside the bank after reading. For the compressed file that is the
        // compressed bytes, not the JSON: the stream is passed on as it stands. For host.state it
        // is the plain preset that was wrapped.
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
        // State and error are fresh for each file, so neither a block nor a message left by the
        // case before can make this one pass.
        juce::MemoryBlock state;
        std::string error;
        // An assertion, not an expectation: after a refusal there is no state worth unpacking, and
        // the comparison below would only add a second, misleading failure.
        ASSERT_TRUE(HostState::fromFile(folder.file(c.file), state, error)) << c.reason << ": " << error;
        EXPECT_EQ(engineStateIn(state), c.engineState) << c.reason;
    }
}

// A refusal has two duties here, to say what is wrong and to name the file. Both are looked for in
// the same message, since a caller that renders many states has nothing else to go by.
TEST(HostStateTest, AFileThatIsNoStateIsRefusedByName)
{
    TestSupport::TemporaryFolder folder;
    const struct
    {
        const char* file;
        // The text is written as a C string, so a case cannot hold a zero byte. In broken.zntp the
        // first two bytes, 'x' (0x78) and 0x01, form a valid zlib header (0x7801 is 30721, a
        // multiple of 31), so the content looks like a stream and fails only when it is inflated.
        const char* content; ///< null: no file
        // A part of the message, not the whole: the path in front of it changes with the temporary
        // folder and is checked on its own.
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
        // Skipping the write is what makes the missing file missing; the folder is new for this
        // test, so no earlier run can have left one of that name.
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
    // This prefix is 32 characters long, which is where the expected columns come from. In
    // commas.zntp "[1,," fills columns 33 to 36, and the second comma is the error at 36; in
    // cut.zntp "[1, 2" ends at 37, so the text is missing from column 38 on.
    const std::string start = R"({"path": "@ZntInstrument", "x": )";
    // The brackets balance and the object is closed, so depth is the only thing wrong. The object
    // itself is level 1, the 99th array level 100 and the 100th array level 101, the first past
    // the limit: it stands at column 32 + 100 = 132.
    const std::string deep = start + std::string(1000, '[') + std::string(1000, ']') + "}";
    const struct
    {
        const char* file;
        std::string content;
        // Read as the text directly after the path and ": ". The compressed case leaves the
        // position out of its expectation, while the plain one pins it down to the column.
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
        // The path, the separator and the reason are searched as one string, so they must stand
        // side by side in that order; a reason that appears only somewhere later in a longer
        // message does not count.
        EXPECT_NE(error.find(folder.file(c.file) + ": " + c.expected), std::string::npos) << c.reason << ": " << error;
        // The allowance is counted on top of the path, whose length depends on the temporary
        // folder. It is what catches a message that quotes the rest of commas.zntp, some 200,000
        // characters on one line; the failure text is itself cut to 400 characters for the same
        // reason.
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
    // JUCE's base64 form is the byte count in decimal, a dot and then the characters, without
    // padding at the end. The damaged variants below alter either the count in front of the dot or
    // the characters behind it.
    const std::string goodText = HostState::bankForEngineState(engineState).toBase64Encoding().toStdString();
    // Marks the end of the count. Character n of the encoded data is at dot + n, counting from 1,
    // which is how the error messages count too.
    const std::size_t dot = goodText.find('.');
    std::string flipped = goodText;
    // Position dot + 40 is the 40th encoded character, the number the expected message gives. The
    // length stays the same, so the count in front still matches and only the alphabet check can
    // object.
    flipped[dot + 40] = '\x0e';
    // Bits past the last byte exist when the bytes do not fill the last character.
    ASSERT_NE(HostState::bankForEngineState(engineState).getSize() * 8 % 6, 0u);
    // A bank of 218 bytes, the 160-byte header and this 58-character text, is 1744 bits: 290 full
    // characters and 4 bits in the 291st. The '+' put there stands for 63 in JUCE's alphabet, six
    // set bits, so the two spare ones are set as well.
    std::string strayBits = goodText;
    strayBits.back() = '+';
    const std::string deep =
        R"({"path": "@ZntInstrument", "x": )" + std::string(1000, '[') + std::string(1000, ']') + "}";
    // The JSON is well formed and its exponent is the trouble: 1e400 lies beyond a double's
    // largest value, about 1.8e308. The number begins at column 46, after the 45 characters up to
    // and including the opening bracket.
    const std::string huge = R"({"path": "@ZntInstrument", "hostValueBits": [1e400]})";
    // The undamaged bank that the cut cases take a piece of: its first 100 bytes end inside the
    // 160-byte header, while dropping the last 10 bytes leaves the header whole and the chunk
    // shorter than the size it states.
    const juce::MemoryBlock whole = HostState::bankForEngineState(engineState);
    const struct
    {
        const char* file;
        // Three builders are used, by depth of the damage: hostStateOfText for faults in the
        // base64 text, forComponentState for a bank that is encoded correctly but wrong inside,
        // and forEngineState for a sound bank around an engine text that does not parse.
        std::string content;
        // Follows the path directly in the message. Where a number depends on the bank's length
        // the expectation stops before it, as in "its bank's chunk claims", so the engine text can
        // change without touching those entries.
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
        {"negative-count.state", hostStateOfText("-12.A"),
         "the host state is damaged: its component state does not start with its byte count",
         "a count of -12, which JUCE's decoder took for 2^64 - 12 bytes"},
        {"negative-controller.state", hostStateOfText(goodText, "-12.A"),
         "the host state is damaged: its controller state does not start with its byte count",
         "the same in the controller's text, which the plug-in's hosting decodes as leniently"},
        {"controller-entity.state", hostStateOfText(goodText, "1.<A"),
         "the host state is damaged: its controller state holds a character outside the base64 alphabet (byte 0x3c, "
         "character 1 of its 2)",
         "an entity in the controller's text, decoded before its base64 is"},
        {"stray-bits.state", hostStateOfText(strayBits),
         "the host state is damaged: its component state's last base64 character sets bits past its last byte",
         "bits past the end"},
        {"empty.state", hostStateOfText("0."), "the host state is damaged: its bank is empty", "an empty block"},
        {"juce-data.state",
         bytesOf(HostState::forComponentState(bankChanged(engineState,
                                                          [](auto& bank) {
                                                              // The first eight bytes are a little-endian 64-bit
                                                              // size, 0xffff = 65535, and the name after it marks
                                                              // the data as JUCE's. The length 8 has to be passed,
                                                              // because as a plain C string the literal would end
                                                              // after its two 0xff bytes and the size field would
                                                              // be missing.
                                                              const std::string tail =
                                                                  std::string("\xff\xff\0\0\0\0\0\0", 8) +
                                                                  "JUCEPrivateData";
                                                              // The marker has to be the very end of the block, so
                                                              // the string's length is used and no terminating
                                                              // zero is appended after it. The size is read from
                                                              // the eight bytes in front of the marker and points
                                                              // back past the start of what is there.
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
        // Checks that the outer XML is still recognised. The damage in this table sits deeper, in
        // the base64, the bank or the engine text, so the refusal that follows must come from
        // those inner checks and not from the file being taken for something else.
        ASSERT_TRUE(HostState::isHostState(juce::MemoryBlock(c.content.data(), c.content.size()))) << c.reason;
        juce::MemoryBlock state;
        std::string error;
        EXPECT_FALSE(HostState::fromFile(folder.file(c.file), state, error)) << c.reason;
        EXPECT_NE(error.find(folder.file(c.file) + ": " + c.expected), std::string::npos) << c.reason << ": " << error;
    }
    // The block inside is decoded as strictly: none for damaged base64.
    for (const std::string& text : {std::string("-12.A"), flipped, goodText + "==", strayBits})
    {
        // blockIn is called directly, without the file reader in front of it, since other callers
        // may use it alone. It has no error text to give, so an empty block is its way of
        // refusing; a partly decoded bank would have a size above 0.
        const std::string state = hostStateOfText(text);
        EXPECT_EQ(HostState::blockIn(juce::MemoryBlock(state.data(), state.size())).getSize(), 0u) << text;
    }
    // As the renderer writes one, and as the bundle saves one: JUCE's VST3 wrapper keeps data
    // of its own after the bank, which it takes off before the plug-in sees the bank.
    const std::string juceData = std::string(8, '\0') + "xy" + std::string("\x02\0\0\0\0\0\0\0", 8) + "JUCEPrivateData";
    // The appended data is eight zero bytes, the two bytes "xy", their size 2 as a little-endian
    // 64-bit number and the marker. The size covers "xy" alone and fits into what stands before
    // it, unlike the 65535 of the damaged case.
    juce::MemoryBlock saved = whole;
    saved.append(juceData.data(), juceData.size());
    for (const auto& [file, content] : {std::pair{"good.state", hostStateOfText(goodText)},
                                        std::pair{"saved.state", bytesOf(HostState::forComponentState(saved))}})
    {
        folder.write(file, content);
        juce::MemoryBlock state;
        std::string error;
        EXPECT_TRUE(HostState::fromFile(folder.file(file), state, error)) << file << ": " << error;
        // The text must come out the same with and without JUCE's data, so the bank's own chunk
        // size decides where the engine text ends and not the end of the block.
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
    // The cases below combine this id with others, so a build with another product's description
    // stops here with a clear reason instead of failing case by case.
    ASSERT_EQ(HostState::productId(), vstFourCharCode('V', 'N', 'T', 'Q')) << "the demo product's description";
    const std::string engineState = R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {}})";
    // Builds a new bank on each call and sets just two fields, the id at 16 and the byte count at
    // 4, so the cases cannot affect one another. The count is 64 bits wide to leave room for -1 as
    // a request beside the whole unsigned 32-bit range.
    const auto idAndCount = [&](std::int32_t id, std::int64_t count) {
        juce::MemoryBlock bank = HostState::bankForEngineState(engineState);
        putInt(bank, 16, static_cast<std::uint32_t>(id));
        // A negative count asks for the true one: the block without its first eight bytes, the
        // magic and the count field itself. For a bank of 218 bytes that is 210.
        putInt(bank, 4, static_cast<std::uint32_t>(count < 0 ? bank.getSize() - 8 : count));
        return bank;
    };
    const std::int32_t product = HostState::productId();
    // This id is accepted beside the product's own whichever byte count rule applies, so the cases
    // run through both ids with the counts 0, true and 7.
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
        // The bank is judged twice, first by the function the hosting instance uses and then
        // through a whole host state file. Both must agree with the table, so a change of the rule
        // in just one of the two places fails here.
        const juce::FxbBlockReader reader(c.bank.getData(), c.bank.getSize());
        // Only the verdict "product" is compared. The other values of BlockOwner count alike as
        // not the product's, whether the id or the byte count was the cause.
        EXPECT_EQ(juce::ownerOf(reader, product) == juce::BlockOwner::product, c.expected == nullptr) << c.reason;
        folder.write("bank.state", bytesOf(HostState::forComponentState(c.bank)));
        juce::MemoryBlock state;
        std::string error;
        EXPECT_EQ(HostState::fromFile(folder.file("bank.state"), state, error), c.expected == nullptr)
            << c.reason << ": " << error;
        // On a refusal the message must give the cause, since a wrong id and a wrong count are
        // told apart only there. An accepted bank has to deliver its engine text unchanged,
        // whichever id and count it carried.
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
    // A hand-made frame, for XML that JUCE's writer would not produce. The text is taken as it is,
    // without escaping, so it may hold zero bytes, bad UTF-8 or open elements.
    std::string bytes = "VC2!";
    // The lowest byte goes first, the reverse of putInt: a text of 300 bytes (0x12c) gets 2c 01 00
    // 00. The count covers the text alone.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xff));
    // The closing zero byte is not part of the count. It is added as a single character; written
    // as a string literal it would add nothing.
    return bytes + text + '\0';
}

/** A state file of a table: its name, its bytes, what reading it says (empty: it is taken) and why. */
struct StateFileCase
{
    const char* file;
    // Held as a std::string with its length, because several contents contain zero bytes in the
    // middle of the text and in the frame's count.
    std::string content;
    // An empty text doubles as the verdict "taken", so one table can hold refused and accepted
    // forms and the loop picks its checks by it.
    std::string expected;
    const char* reason;
};

/** Writes a state file and reads it as the renderer does: why it is refused, empty when it is taken (into taken). */
std::string refusalOf(TestSupport::TemporaryFolder& folder, const char* file, const std::string& content,
                      juce::MemoryBlock& taken)
{
    // The file is written first and then read through the same path a user's file takes. An empty
    // result means success, so the caller can look into taken only then; after a refusal its
    // content says nothing.
    folder.write(file, content);
    std::string error;
    return HostState::fromFile(folder.file(file), taken, error) ? std::string() : error;
}

// Makes the large inputs, for instance 30,000 times "<a>" for 90,000 bytes of elements that are
// never closed. With times at 0 the result is empty.
std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

} // namespace

// JUCE's XML parser recursed per element until its stack was gone, looped for ever on a
// processing instruction in a text, read past its buffer after a lead byte and took
// quadratic time over references in an attribute. A host state is read in the one form a
// host writes, by the renderer's own reader, and anything else is refused with what it is
// and where; the plug-in is handed only what JUCE's own writer makes of what was read.
TEST(HostStateTest, AHostStateIsReadInTheFormAHostWritesAndAnythingElseIsRefusedWithWhatAndWhere)
{
    TestSupport::TemporaryFolder folder;
    const std::string engineState = R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {}})";
    const std::string component = HostState::bankForEngineState(engineState).toBase64Encoding().toStdString();
    const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    // The four parts land before the root, inside it ahead of the component, in the component's
    // text and after the component. The columns in the table follow from that: the declaration
    // fills 1 to 38, so "before" starts at 39; with it empty, the 17-character root tag puts
    // "inside" at 56 and the 12-character component tag puts the text at 68.
    const auto state = [&](const std::string& before, const std::string& inside, const std::string& text,
                           const std::string& after = "") {
        return binaryXml(header + before + "<VST3PluginState>" + inside + "<IComponent>" + text + "</IComponent>" +
                         after + "</VST3PluginState>");
    };
    // Two inputs are kept as stored files and used byte for byte, frame included, so they do not
    // go through binaryXml. Their expected columns therefore belong to the stored bytes and not to
    // the layout of the lambda above.
    const auto fixture = [](const char* file) {
        juce::MemoryBlock bytes;
        juce::File(juce::String(VANTOR_RENDER_TEST_INPUTS) + "/" + file).loadFileAsData(bytes);
        return bytesOf(bytes);
    };
    // The entity's value refers to the entity again, so expanding it has no end. The reader must
    // stop at the document type itself, at column 39, before it gets as far as the reference in
    // the component's text.
    const std::string entityLoop = R"(<!DOCTYPE VST3PluginState [<!ENTITY s "x&s;">]>)";
    // None of these elements is closed. Placed before the component they fail as a foreign
    // element, placed inside its text as one level too many, and behind a bad byte or a comment
    // the earlier fault has to be the one reported.
    const std::string nested = repeated("<a>", 30000);
    // The opening tag is 17 characters long, which is why the cut-reference case splits this
    // string at 17: the broken reference lands at the very start of the controller's text.
    const std::string controller = "<IEditController>" + component + "</IEditController>";
    const std::string onlyText = "(only \"VST3PluginState\" holding \"IComponent\" and \"IEditController\")";
    // The component's text with its first character after the count written as a character reference.
    const std::size_t dot = component.find('.');
    // A 'C' after the dot, for example, becomes "&#67;". Decoded, the text equals the original, so
    // the bank inside must be read as if nothing had been changed; a base64 check made before
    // decoding would stop at the '&'.
    const std::string referred = component.substr(0, dot + 1) + "&#" +
                                 std::to_string(static_cast<int>(component[dot + 1])) + ";" + component.substr(dot + 2);
    // Wherever an entry holds several oddities, the expected one is the first in reading order.
    // The entries with an empty expectation at the end mark the limits from the other side: a
    // reader made stricter breaks those, one made more lenient breaks the rest.
    const StateFileCase cases[] = {
        {"entity-loop.state", state(entityLoop, "", component + "&s;"),
         "the host state declares a document type at line 1, column 39, which no host state holds",
         "an entity defined by itself: JUCE expanded it for ever"},
        {"lower-case.state", state("<!doctype VST3PluginState>", "", component), "declares a document type",
         "a document type in lower case"},
        {"entity.state", state("", "<!ENTITY s \"x\">", component), "declares an entity",
         "an entity declared outside a document type"},
        {"other-declaration.state", state("", "<!ELEMENT a ANY>", component),
         "the host state has a declaration at line 1, column 56, which no host state holds",
         "a declaration of another kind"},
        {"unknown-entity.state", state("", "", component + "&s;"), "refers to an entity at line 1, column ",
         "an entity no host writes"},
        {"cut-reference.state", state("", "", component, controller.substr(0, 17) + "&#x\"" + controller.substr(17)),
         "refers to an entity at line 1, column ", "a character reference cut short, which JUCE read past"},
        {"no-character.state", state("", "", component, "<IEditController>&#0;</IEditController>"),
         "the host state refers to no character at line 1, column ", "a character reference to no character"},
        {"quote-entity.state", state("", "<a x=\"&#x\" />", component), "has an element \"a\" at line 1, column 56",
         "an element no host writes, whose attribute holds a reference cut short that JUCE read past its quote"},
        {"deep.state", state("", nested, component),
         "the host state has an element \"a\" at line 1, column 56, which no host state holds " + onlyText,
         "30,000 elements before the component: JUCE recursed until its stack was gone"},
        {"fourth.state", state("", "<a><b>", component), "has an element \"a\" at line 1, column 56",
         "elements of no host state's form, a level deeper than it"},
        {"comment-closes.state", state("", repeated("<a <!--/-->>", 30000), component), "has an element \"a\"",
         "a tag that seems to close itself inside a comment JUCE passes over"},
        {"quoted-closes.state", state("", repeated("<a x='/>'>", 30000), component), "has an element \"a\"",
         "a tag that seems to close itself inside a quoted value"},
        {"siblings.state", state("", repeated("<a/>", 30000) + repeated("<b></b>", 100), component),
         "has an element \"a\" at line 1, column 56", "thousands of elements side by side, none of the form"},
        {"third-level.state", state("", "<a/><b><c/></b>", component), "has an element \"a\"",
         "elements of no host state's form, three levels deep"},
        {"in-the-text.state", state("", "", nested),
         "the host state is too deeply nested (more than 2 levels) at line 1, column 68",
         "30,000 elements inside the component's text, the form's innermost level"},
        {"after-lead-byte.state", state("", "", "\xff" + nested),
         "the host state is no valid UTF-8 at line 1, column 68 (byte 0xff)",
         "30,000 elements after a lead byte 0xff, which JUCE stepped over with the three bytes after it"},
        {"behind-a-zero-byte.state", state("", "", std::string(1, '\0') + nested),
         "the host state has a zero byte at line 1, column 68, which no host state holds",
         "30,000 elements behind a zero byte, where the text ended for the earlier check"},
        {"inside-a-comment.state", state("", "", "<!--" + nested + "-->"),
         "the host state has a comment at line 1, column 68, which no host state holds",
         "30,000 elements inside a comment"},
        {"inside-cdata.state", state("", "", "<![CDATA[" + nested + "]]>"),
         "the host state has a CDATA section at line 1, column 68, which no host state holds",
         "30,000 elements inside character data"},
        {"lead-byte-comment.state", state("", "", "\xff<!--" + nested + "-->"),
         "the host state is no valid UTF-8 at line 1, column 68 (byte 0xff)",
         "a comment the earlier check passed over, whose opening JUCE stepped over after a lead byte: SIGSEGV"},
        {"lead-byte-cdata.state", state("", "", "\xff<![CDATA[" + nested + "]]>"),
         "is no valid UTF-8 at line 1, column 68", "character data the same way"},
        {"lead-byte-zero.state", state("", "", "\xc3" + std::string(1, '\0') + nested),
         "is no valid UTF-8 at line 1, column 68 (byte 0xc3)",
         "a lead byte before a zero byte, which JUCE stepped over to the elements behind it: SIGSEGV"},
        {"processing-instruction.state", fixture("hoststate-processing-instruction-inside-component-hangs.state"),
         "the host state has a processing instruction at line 1, column 74, which no host state holds",
         "a processing instruction in the component's text, on which JUCE's reader looped for ever"},
        {"lead-byte-at-the-end.state", fixture("hoststate-utf8-lead-byte-before-the-end-reads-past-the-buffer.state"),
         "the host state is no valid UTF-8 at line 1, column 71 (byte 0xfc)",
         "a lead byte before the end, over whose terminating zero JUCE read past the block"},
        {"top-instruction.state", state("<?pi x?>", "", component),
         "the host state has a processing instruction at line 1, column 39", "a processing instruction at the top"},
        {"second-declaration.state", state("", header, component), "has a processing instruction at line 1, column 56",
         "a declaration after the start is a processing instruction"},
        {"declaration.state",
         binaryXml(R"(<?xml version="1.1" encoding="UTF-8"?>)" + std::string("<VST3PluginState/>")),
         "the host state has an XML declaration other than a host's (<?xml version=\"1.0\" encoding=\"UTF-8\"?>) at "
         "line 1, column 1",
         "a declaration of another version"},
        {"comment.state", state("<!-- saved -->", "", component, controller),
         "the host state has a comment at line 1, column 39, which no host state holds", "a comment before the root"},
        {"attributes.state",
         binaryXml(header + "<VST3PluginState x=\"" + repeated("&#65;", 1000000) + "\"><IComponent>" + component +
                   "</IComponent></VST3PluginState>"),
         "the host state has an attribute (\"x\") at line 1, column 56, which no host state holds",
         "a million character references in an attribute: quadratic time in JUCE's reader (55 s)"},
        {"attribute.state",
         binaryXml(header + "<VST3PluginState><IComponent a='1'>" + component + "</IComponent></VST3PluginState>"),
         "has an attribute (\"a\") at line 1, column 68", "an attribute of the component's element"},
        {"empty-elements.state", state("", repeated("<a/>", 15000000), component),
         "the host state has an element \"a\" at line 1, column 56",
         "15 million empty elements: a gigabyte as JUCE's tree"},
        {"text-outside.state", state("", "hello", component),
         "the host state has text outside its elements at line 1, column 56", "text beside the elements"},
        {"second-component.state", state("", "<IComponent>" + component + "</IComponent>", component),
         "the host state has a second \"IComponent\" element at line 1, column ", "the component's text twice"},
        {"other-root.state", binaryXml(header + "<PARAMS/>"),
         "the host state has an element \"PARAMS\" at line 1, column 39", "another plug-in's kind of XML"},
        {"no-component.state", binaryXml(header + "<VST3PluginState>" + controller + "</VST3PluginState>"),
         "the host state holds no component state (no \"IComponent\" element)", "a controller's text alone"},
        {"empty-root.state", binaryXml(header + "<VST3PluginState/>"), "holds no component state", "an empty root"},
        {"cut-short.state", binaryXml(header + "<VST3PluginState><IComponent>" + component),
         "the host state ends before its document does (line 1, column ", "a text that ends inside the component's"},
        {"other-end.state", state("", "", component + "</IEditController>"),
         "the host state closes an element it did not open (\"</IEditController>\") at line 1, column ",
         "an end tag of another element"},
        {"controller.state", state("", "", component, controller), "",
         "a component and a controller state: the form JUCE's hosting writes"},
        {"no-declaration.state",
         binaryXml("<VST3PluginState><IComponent>" + component + "</IComponent></VST3PluginState>"), "",
         "no declaration"},
        {"spaced.state",
         binaryXml(header + "\n\n<VST3PluginState>\n  <IComponent >" + component + "</IComponent >\n  " + controller +
                   "\n</VST3PluginState>\n"),
         "", "white space between the elements and before a tag's end, as JUCE writes with lines"},
        {"references.state", state("", "", referred, "<IEditController>" + referred + "</IEditController>"), "",
         "character references in the texts, decoded"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.content);
        juce::MemoryBlock state;
        std::string error;
        bool taken = false;
        // Created after the file is written and before it is read, so the contents of the table
        // and the writing are not charged to the reader; the count starts from what is held at
        // this point.
        const RenderTestSupport::HeapPeak heap;
        {
            // The inner block ends the watchdog as soon as the read returns, so it covers this one
            // file's reading and none of the checks after it. The result is kept in a variable
            // declared outside for that reason.
            const RenderTestSupport::Watchdog watchdog(std::string("reading ") + c.file);
            taken = HostState::fromFile(folder.file(c.file), state, error);
        }
        EXPECT_EQ(taken, c.expected.empty()) << c.reason << ": " << error;
        if (!c.expected.empty())
        {
            // Searching backwards from position 0 can match only at position 0, so this means
            // "starts with". It proves the refusal came from the host state's reader; a file taken
            // for a preset would get other words after its path.
            EXPECT_EQ(error.rfind(folder.file(c.file) + ": the host state ", 0), 0u) << c.reason << ": " << error;
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
        }
        else
        {
            EXPECT_EQ(engineStateIn(state), engineState) << c.reason;
        }
        // The file as it was read and the texts read from it, with a few small pieces besides:
        // JUCE's tree of 15 million elements took a gigabyte.
        if (RenderTestSupport::HeapPeak::available())
        {
            // The file's bytes and the texts taken from them may be held together, hence twice the
            // content, plus 1 MiB for small pieces. For the 15 million empty elements, 60 MB of
            // text, that allows about 121 MB. The checks above ran while heap was alive, so a
            // large temporary added there would count as well.
            EXPECT_LT(heap.bytes(), 2 * c.content.size() + (1u << 20)) << c.reason;
        }
        // For these files isHostState and the reading agree, because the faults lie in the frame
        // or the XML. That is unlike the damaged banks of the earlier test, which still count as
        // host states although they are refused.
        EXPECT_EQ(HostState::isHostState(juce::MemoryBlock(c.content.data(), c.content.size())), c.expected.empty())
            << c.reason;
        const juce::MemoryBlock block = HostState::blockIn(juce::MemoryBlock(c.content.data(), c.content.size()));
        // A block of size above 0 must come out exactly when the file is accepted. The entry
        // without an error text may not be more lenient than the one with it, or the same bytes
        // would be refused in one place and played in another.
        EXPECT_EQ(block.getSize() > 0, c.expected.empty()) << c.reason << ": the block inside is read the same way";
    }
}

// A state is one document at every level: a zlib stream with bytes after its end, a host
// state with more after its element or after its zero byte, or whose byte count ends its
// text early, played its first document unsaid. Each is refused naming what follows and
// where, as text after a JSON state's value is.
TEST(HostStateTest, AStateWithAnythingAfterItsEndIsRefusedNamingWhatFollowsAndWhere)
{
    TestSupport::TemporaryFolder folder;
    const std::string engineState = R"({"path": "@ZntInstrument", "uid": "Instrument", "fxs": {}})";
    const std::string stream = *Tamber::Zlib::compress(engineState);
    // A complete and valid second state, so the refusal cannot rest on the trailing bytes being
    // unreadable. The preset it names also differs from the first document's.
    const std::string init = *Tamber::Zlib::compress(R"({"internalPresetPath":"<MAIN>/Init.zntp"})");
    // Positions in the messages count from 1, so the first byte after a stream of n bytes is byte
    // n + 1. The same text is expected whether the stream is a file of its own or a bank's chunk.
    const std::string afterStream =
        "the state is damaged: bytes after the compressed stream at byte " + std::to_string(stream.size() + 1);
    // The wrapper's own output, used both as the base for the damaged variants and, at the end, as
    // the form that has to be accepted.
    const std::string good = bytesOf(HostState::forEngineState(engineState));
    const std::size_t textEnd = good.size() - 1; // where the zero byte after the text stands
    // Overwrites bytes 4 to 7, the little-endian count after the magic, and leaves the length of
    // the block alone. Any disagreement between count and content is therefore the count's doing.
    const auto withCount = [&](std::uint32_t count) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
        return bytes;
    };
    // Strips the frame: 8 bytes in front and the zero byte behind. A block of 109 bytes has its
    // zero at index 108 and gives a text of 100 bytes, so good.size() is always text.size() + 9.
    const std::string text = good.substr(8, textEnd - 8);
    // With " junk" the space after the document is passed over, so the fault is at text.size() +
    // 2; a second root follows directly, at text.size() + 1. For the short count the first byte
    // left over has index 8 + text.size() - 20, which counted from 1 is byte good.size() - 20.
    const StateFileCase cases[] = {
        {"junk.zntp", stream + "junk", afterStream, "a compressed state and a word"},
        {"zeros.zntp", stream + std::string(4, '\0'), afterStream, "zero bytes after the stream"},
        {"twice.zntp", stream + stream, afterStream, "the same stream again"},
        {"init-after.zntp", stream + init, afterStream, "a second stream holding \"Init\""},
        {"bank-junk.state", bytesOf(HostState::forEngineState(stream + "junk")), afterStream,
         "a bank chunk of a compressed state and a word"},
        {"bank-init-after.state", bytesOf(HostState::forEngineState(stream + init)), afterStream,
         "a bank chunk holding a second stream"},
        {"after-root.state", binaryXml(text + " junk"),
         "the host state has text after the value at line 1, column " + std::to_string(text.size() + 2),
         "a word after </VST3PluginState>"},
        {"second-root.state", binaryXml(text + text),
         "the host state has text after the value at line 1, column " + std::to_string(text.size() + 1),
         "the document twice in one text"},
        {"zero-then-nested.state", binaryXml(text + std::string(1, '\0') + repeated("<a>", 30000)),
         "the host state has text after the value at line 1, column " + std::to_string(text.size() + 1),
         "30,000 elements behind a zero byte after the document"},
        {"second-block.state", good + good,
         "the host state has bytes after its end at byte " + std::to_string(good.size() + 1) + " (a second host state)",
         "a second binary XML block after the zero byte"},
        {"zeros-after.state", good + std::string(4, '\0'),
         "the host state has bytes after its end at byte " + std::to_string(good.size() + 1),
         "zero bytes after the zero byte"},
        {"short-count.state", withCount(static_cast<std::uint32_t>(text.size() - 20)),
         "the host state claims " + std::to_string(text.size() - 20) + " bytes of text, fewer than it holds: byte " +
             std::to_string(good.size() - 20) + ", after them, is 0x",
         "a byte count that ends the text before </VST3PluginState>"},
        {"long-count.state", withCount(static_cast<std::uint32_t>(text.size() + 20)),
         "the host state is cut short: its byte count claims " + std::to_string(text.size() + 20) + " bytes of text",
         "a byte count that claims more than the block holds"},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock state;
        const std::string error = refusalOf(folder, c.file, c.content, state);
        // The message must begin with the path and this reason. A stricter match than a search, it
        // also rules out that some other fault is reported first and the trailing bytes only in
        // passing.
        EXPECT_EQ(error.rfind(folder.file(c.file) + ": " + c.expected, 0), 0u) << c.reason << ": " << error;
    }
    // What a host writes, and a block whose count takes in its zero byte, as JUCE reads it too.
    for (const auto& [file, content] :
         {std::pair{"good.state", good},
          std::pair{"counted-zero.state", withCount(static_cast<std::uint32_t>(text.size() + 1))}})
    {
        // With its zero byte counted in, the text is one byte longer than its document and ends in
        // a zero. The reader has to allow exactly that one, while a zero byte followed by more
        // text is refused in the table above.
        juce::MemoryBlock state;
        EXPECT_EQ(refusalOf(folder, file, content, state), "") << file;
        EXPECT_EQ(engineStateIn(state), engineState) << file;
    }
}

// A byte-order mark before a state's text: the engine reads no such state, and says
// nothing of why. The renderer names it, in the same words whatever form the state came in.
TEST(HostStateTest, AStateThatStartsWithAByteOrderMarkIsRefusedWithOneReasonInEveryForm)
{
    TestSupport::TemporaryFolder folder;
    // Apart from the three bytes in front the state is a readable one, so nothing else can cause
    // the refusal.
    const std::string marked = "\xEF\xBB\xBF" + std::string(R"({"path": "@ZntInstrument", "uid": "Instrument"})");
    const struct
    {
        const char* file;
        std::string content;
        // The four forms are two choices combined, plain or compressed and bare or inside a host
        // state. The mark is therefore found only after inflating in two of them and after
        // unwrapping in two.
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
        // The whole message is compared, not a part of it. Any hint of the form the state came in,
        // such as a prefix about the host state or the compression, would make the wording differ
        // and fail here.
        EXPECT_EQ(error, folder.file(c.file) +
                             ": the state starts with a byte-order mark (the bytes EF BB BF), which the engine does "
                             "not read")
            << c.reason;
    }
}
