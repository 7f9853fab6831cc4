/*
 * Checks how the host saves an engine's state as bank and program blocks and how it loads such
 * blocks back. The tests build blocks byte by byte with their own builder, independently of the
 * host's writer, then compare them with saved output or feed them to the loader and look at what
 * the recording engine received. An engine with effFlagsProgramChunks hands over one opaque chunk,
 * while one without it is saved as program names and parameter values. SetUp prepares a chunk
 * engine with a single program, and tests that need another kind change it before create(). One
 * group of cases covers the conversion of foreign bytes to valid text, on which program names
 * depend.
 */
#include "host/tests/HostTestSupport.h"

#include "host/adapter/BoundedText.h"
#include "host/adapter/FxbBlock.h"

#include <gmock/gmock.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace HostTest {
namespace {

using testing::ElementsAre;

// Builds bank and program blocks field by field, in the format's big-endian order or,
// for a block from a machine of the other byte order, wholly byte-reversed.
class Block
{
public:
    // The flag affects magics, integers and floats. Names, zeros and raw chunk bytes have no byte
    // order and are written the same either way.
    explicit Block(bool reversed = false) : reversed(reversed) {}

    Block& magic(const char* code)
    {
        // A reversed magic is spelled backwards: "CcnK" becomes "KncC", which is how a reader can
        // recognise the other byte order.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(code[reversed ? 3 - i : i]));
        return *this;
    }

    // Taking 64 bits lets sizes and negative counts through one function; -1 becomes FF FF FF FF.
    // The value 5 is written as 00 00 00 05, or as 05 00 00 00 when reversed.
    Block& int32(int64_t value)
    {
        const auto v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (reversed ? 8 * i : 24 - 8 * i)));
        return *this;
    }

    Block& real(float value)
    {
        uint32_t pattern = 0;
        // Copies the bit pattern, so NaN and infinities reach the block unchanged and the float
        // follows the same byte order as an integer: 0.5 is 0x3F000000, written 3F 00 00 00.
        std::memcpy(&pattern, &value, 4);
        return int32(pattern);
    }

    Block& zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }

    // Fills the fixed 28-byte name field. The text must not exceed 28 bytes, because the unsigned
    // subtraction would wrap to a huge count; exactly 28 bytes leave a field without a closing
    // zero.
    Block& name(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return zeros(28 - text.size());
    }

    Block& raw(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }

    /** The seven header fields. */
    Block& header(const char* kind, int64_t count, int64_t version = 1)
    {
        // Seven fields of four bytes make 28: magic, byte count, kind, format version, plug-in id,
        // plug-in version and count. The byte count stays 0, which the loader accepts, so blocks
        // can be built without knowing their final size. "Test" is the id of the fixture's engine.
        return magic("CcnK").int32(0).magic(kind).int32(version).magic("Test").int32(1).int32(count);
    }

    Block& append(const Block& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }

    // Meant for cutting; a size above the current one would pad with zeros instead.
    Block& truncate(size_t size)
    {
        bytes.resize(size);
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    bool reversed;
};

// The head is 28 header bytes, 128 reserved bytes and a 4-byte chunk size, 160 in all, with the
// chunk directly behind it.
Block bankChunk(const std::string& chunk, bool reversed = false)
{
    return Block(reversed).header("FBCh", 1).zeros(128).int32(static_cast<int64_t>(chunk.size())).raw(chunk);
}

// Takes 56 bytes for header and name plus 4 for each value, so three values give 68. The count
// always matches the list; damaged counts are built by hand from header().
Block programBlock(const std::string& name, std::vector<float> values)
{
    Block block;
    block.header("FxCk", static_cast<int64_t>(values.size())).name(name);
    for (float value : values)
        block.real(value);
    return block;
}

class HostStateTest : public HostAdapterTest
{
protected:
    void SetUp() override
    {
        engine.effect.flags |= effFlagsProgramChunks;
        engine.effect.numPrograms = 1;
        engine.programNames = {"Init"};
        // A non-zero answer tells the host that names can be read by index, without switching
        // programs. Erasing it forces the walk over the programs.
        engine.answers[effGetProgramNameIndexed] = 1;
    }

    std::string chunkOf(const RecordingEngine& recorder) const
    {
        // Built from iterators, so zero bytes inside a chunk are kept and compared too.
        return std::string(recorder.chunk.begin(), recorder.chunk.end());
    }
};

TEST_F(HostStateTest, ASavedBankWrapsTheEngineChunkAndLoadsBackAsTheSameChunk)
{
    const std::string state = "{\"engine\":\"state\"}";
    engine.chunk.assign(state.begin(), state.end());
    auto instance = create();
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);

    const std::vector<uint8_t> expected = bankChunk(state).bytes;
    // Asserted first, so that a wrong size stops the test before the two byte vectors are
    // compared.
    ASSERT_EQ(saved.getSize(), 160 + state.size());
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(saved.getData()),
                                   static_cast<const uint8_t*>(saved.getData()) + saved.getSize()),
              expected);
    EXPECT_EQ(engine.callsOf(effGetChunk).back().index, 0) << "a bank asks for the bank chunk";

    // A second engine starts without the first one's chunk, so the state found in it at the end
    // can only have come through the saved block.
    RecordingEngine second;
    second.effect.flags |= effFlagsProgramChunks;
    auto restored = hostFor(second);
    second.clearCalls();
    restored->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));

    const auto setChunk = second.callsOf(effSetChunk);
    ASSERT_EQ(setChunk.size(), 1u);
    EXPECT_EQ(setChunk[0].index, 0);
    // effSetChunk carries the byte count in its value argument and 0 in its index for a bank,
    // matching the index used for effGetChunk above.
    EXPECT_EQ(setChunk[0].value, static_cast<intptr_t>(state.size()));
    EXPECT_EQ(chunkOf(second), state);
}

TEST_F(HostStateTest, BlocksThatCannotBeTrustedAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* reason;
        Block block;
        bool accepted;
        bool changesState;
    };
    const std::string chunk = "chunk";
    // A bank chunk header with nothing behind it: long enough to be recognised, too short to hold
    // the chunk size.
    const auto header28 = Block().header("FBCh", 1);
    // The chunk must fill the block exactly: of its 5 bytes, a size of 4 leaves one over and 100
    // reaches past the end. The byte count may be 0 or the size without the first two fields, 160
    // + 5 - 8 = 157; 7 is neither. Adding the 160-byte head to 0x7FFFFFFF in 32-bit arithmetic
    // would overflow. In the last FxBk cut, 156 bytes are the bank head, 68 the complete first
    // program and 60 the second with one float of three, so the whole bank has to be checked
    // before its first program is applied.
    const Case cases[] = {
        {"27 bytes hold no header", Block().header("FBCh", 1).truncate(27), false, false},
        {"a 28-byte bank chunk is shorter than its 160-byte head", header28, false, false},
        {"an empty bank chunk holds no state", Block().header("FBCh", 1).zeros(128).int32(0), false, false},
        {"a chunk size short of the data: bytes after it", Block().header("FBCh", 1).zeros(128).int32(4).raw(chunk),
         false, false},
        {"another plug-in's id",
         Block().magic("CcnK").int32(0).magic("FBCh").int32(1).magic("ABCD").int32(1).int32(1).zeros(128).int32(5).raw(
             chunk),
         false, false},
        {"the id of the product's engine without its data",
         Block().magic("CcnK").int32(0).magic("FBCh").int32(1).magic("NoEf").int32(1).int32(1).zeros(128).int32(5).raw(
             chunk),
         true, true},
        {"a byte count that is not the block's",
         Block().magic("CcnK").int32(7).magic("FBCh").int32(1).magic("Test").int32(1).int32(1).zeros(128).int32(5).raw(
             chunk),
         false, false},
        {"the byte count of the whole block after it",
         Block()
             .magic("CcnK")
             .int32(160 + 5 - 8)
             .magic("FBCh")
             .int32(1)
             .magic("Test")
             .int32(1)
             .int32(1)
             .zeros(128)
             .int32(5)
             .raw(chunk),
         true, true},
        {"an empty program chunk holds no state", Block().header("FPCh", 1).name("Init").int32(0), false, false},
        {"format version 2 is newer than this host", Block().header("FBCh", 1, 2).zeros(128).int32(5).raw(chunk), false,
         false},
        {"format version 0 is read", Block().header("FBCh", 1, 0).zeros(128).int32(5).raw(chunk), true, true},
        {"a chunk size beyond the data", Block().header("FBCh", 1).zeros(128).int32(100).raw(chunk), false, false},
        {"a chunk size near 2^31 does not wrap", Block().header("FBCh", 1).zeros(128).int32(0x7FFFFFFF).raw(chunk),
         false, false},
        {"an unknown chunk magic", Block().magic("XXXX").int32(0).magic("FBCh").zeros(200), false, false},
        {"an unknown kind", Block().header("FZZZ", 1).zeros(200), false, false},
        {"a block of the other byte order is read in its own order", bankChunk(chunk, true), true, true},
        {"mixed byte orders are garbage", Block().magic("CcnK").int32(0).magic("hCBF").int32(1).zeros(200), false,
         false},
        {"a program chunk cut short", Block().header("FPCh", 1).name("Init").int32(50).raw(chunk), false, false},
        {"a program list longer than its data", Block().header("FxCk", 1000).name("Init").real(0.5f), false, false},
        {"a program list with a negative count", Block().header("FxCk", -1).name("Init"), false, false},
        {"a bank whose last program is cut short",
         Block()
             .header("FxBk", 2)
             .zeros(128)
             .append(programBlock("A", {0.1f, 0.2f, 0.3f}))
             .append(programBlock("B", {0.4f, 0.5f, 0.6f}))
             .truncate(156 + 68 + 60),
         false, false},
        {"a bank with a negative program count", Block().header("FxBk", -1).zeros(128).append(programBlock("A", {})),
         false, false},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        RecordingEngine local;
        local.effect.flags |= effFlagsProgramChunks;
        local.effect.numPrograms = 2;
        local.programNames = {"Init", "Other"};
        local.answers[effGetProgramNameIndexed] = 1;
        auto instance = hostFor(local);
        // Building the host already talks to the engine. Both the call list and the counter start
        // again here, so whatever they show afterwards was caused by the load.
        local.clearCalls();
        local.setParameterCalls = 0;

        EXPECT_EQ(instance->loadFromFXBFile(c.block.bytes.data(), c.block.bytes.size()), c.accepted);
        // The four ways a load can alter the engine: a chunk, a program switch, a new name or a
        // parameter. A refused block must use none of them, since a half-applied state would be
        // worse than the old one.
        const bool changed = !local.callsOf(effSetChunk).empty() || !local.callsOf(effSetProgram).empty() ||
                             !local.callsOf(effSetProgramName).empty() || local.setParameterCalls != 0;
        EXPECT_EQ(changed, c.changesState);
        if (c.changesState)
        {
            // The blocks accepted in this table all carry the same chunk, so one comparison serves
            // for each of them, including the byte-reversed one.
            EXPECT_EQ(chunkOf(local), chunk);
        }
    }
}

TEST_F(HostStateTest, AProgramChunkNamesTheCurrentProgramWithAtMost24Characters)
{
    auto instance = create();
    const auto load = [&](const std::string& name) {
        const Block block = Block().header("FPCh", 1).name(name).int32(5).raw("chunk");
        EXPECT_TRUE(instance->loadFromFXBFile(block.bytes.data(), block.bytes.size()));
    };

    // SetUp names the engine's one program "Init", so this load has no new name to send.
    load("Init");
    EXPECT_TRUE(engine.callsOf(effSetProgramName).empty()) << "the name is already the current one";

    // 26 characters fit the block's 28-byte field but exceed the 24 a VST2 program name may have.
    // The cut must happen on the way to the engine, both here and in changeProgramName below.
    load(std::string(26, 'x'));
    ASSERT_EQ(engine.callsOf(effSetProgramName).size(), 1u);
    EXPECT_EQ(engine.callsOf(effSetProgramName).front().text, std::string(24, 'x'));

    instance->changeProgramName(0, juce::String::repeatedString("n", 30));
    EXPECT_EQ(engine.callsOf(effSetProgramName).back().text, std::string(24, 'n'));
    EXPECT_EQ(engine.callsOf(effSetChunk).back().index, 1) << "a program block sets the program chunk";
}

// A name as its UTF-8 bytes, for the expectations below.
std::string utf8Of(const juce::String& text)
{
    return text.toStdString();
}

// U+FFFD, the Unicode replacement character, as its three UTF-8 bytes.
const std::string replacement = "\xEF\xBF\xBD";

// The std::string constructor repeats a single char, which is not enough for the three-byte
// replacement.
std::string repeated(const std::string& text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(BoundedText, BytesFromOutsideBecomeValidTextThatEndsWithinTheirField)
{
    struct Case
    {
        const char* reason;
        std::string bytes;
        size_t capacity;
        std::string expected;
    };
    // Bytes that can never form a character are replaced one by one, so a surrogate's three bytes
    // give three replacements. A valid beginning broken off by another character gives a single
    // one, and one cut by the zero or the field's end is dropped. Some literals are split because
    // a hex escape swallows following hex digits: "\x80b" would be one escape. Lengths are passed
    // explicitly where a zero lies inside the text.
    const Case cases[] = {
        {"plain text up to its zero", std::string("Init\0junk", 9), 9, "Init"},
        {"well-formed UTF-8 is kept", "Caf\xC3\xA9 \xE2\x82\xAC", 9, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"a field without a zero ends at its capacity", std::string(40, 'a'), 28, std::string(28, 'a')},
        {"control bytes and 0xff", "\x06\xFF\x06\xFF", 4, "\x06" + replacement + "\x06" + replacement},
        {"a lone continuation byte",
         "a\x80"
         "b",
         3, "a" + replacement + "b"},
        {"an overlong form", "\xC0\xAF", 2, replacement + replacement},
        {"a surrogate", "\xED\xA0\x80", 3, replacement + replacement + replacement},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4, repeated(replacement, 4)},
        {"a character broken off in the middle",
         "\xE2\x82"
         "a",
         3, replacement + "a"},
        {"a character the field's end cuts short is dropped", "abc\xE2\x82", 5, "abc"},
        {"a character the zero cuts short", std::string("ab\xC3\0", 4), 4, "ab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // The capacity and not the string's length bounds the read: in the case of 40 letters, 12
        // more follow the field and must not appear.
        const juce::String text = juce::textOfBoundedBytes(c.bytes.data(), c.capacity);
        EXPECT_EQ(utf8Of(text), c.expected);
        // The converted text is checked up to its own closing zero, so an invalid byte anywhere in
        // it fails the case.
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), std::numeric_limits<int>::max()));
    }
}

TEST_F(HostStateTest, ProgramNamesThatAreNotUtf8ReachTheEngineAsValidTextOfAtMost24Characters)
{
    // Names of sessions saved elsewhere: code-page bytes, control bytes, no zero in the field.
    struct Case
    {
        const char* reason;
        std::string field;
        std::string sent;
    };
    // The limit counts characters, not bytes: 28 bytes of 0xFF become 28 replacements, of which 24
    // are sent, 72 bytes in all. In "Caf\xE9 Noir" the byte 0xE9 opens a three-byte character that
    // the space breaks off, hence one replacement.
    const Case cases[] = {
        {"control bytes and 0xff fill the field", repeated("\x06\xFF", 14), repeated("\x06" + replacement, 12)},
        {"0xff fills the field", std::string(28, '\xFF'), repeated(replacement, 24)},
        {"a code-page name", "Caf\xE9 Noir", "Caf" + replacement + " Noir"},
        {"a character cut at the field's end", std::string(26, 'a') + "\xE2\x82", std::string(24, 'a')},
    };
    auto instance = create();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // Pads to the full 28 bytes. A case that already fills the field gets no padding and so
        // has no zero to stop at.
        const std::string field = c.field + std::string(28 - c.field.size(), '\0');
        const Block program = Block().header("FxCk", 1).raw(field).real(0.5f);
        const Block programChunk = Block().header("FPCh", 1).raw(field).int32(5).raw("chunk");
        // The same field goes through both kinds of program block, the list by way of
        // loadFromFXBFile and the chunk by way of setCurrentProgramStateInformation.
        for (const Block* block : {&program, &programChunk})
        {
            // The block before this one has renamed the program. Without the reset the names would
            // be equal, no effSetProgramName would be sent and the count of one below would fail.
            engine.programNames = {"Init"};
            engine.clearCalls();
            if (block == &program)
                EXPECT_TRUE(instance->loadFromFXBFile(block->bytes.data(), block->bytes.size()));
            else
                instance->setCurrentProgramStateInformation(block->bytes.data(), static_cast<int>(block->bytes.size()));
            const auto named = engine.callsOf(effSetProgramName);
            ASSERT_EQ(named.size(), 1u);
            EXPECT_EQ(named.front().text, c.sent);
        }
    }
}

TEST_F(HostStateTest, AProgramNameTheEngineAnswersIsReadAsValidTextWithinItsBuffer)
{
    auto instance = create();
    // The engine keeps whatever name a state gave it and cuts it to its own buffer,
    // which may split a character.
    engine.programNames = {"\xFFOld\xC3"};
    // The stray 0xFF is replaced, while the 0xC3 at the end is half a character and is dropped.
    EXPECT_EQ(utf8Of(instance->getProgramName(0)), replacement + "Old");
    juce::MemoryBlock program;
    instance->getCurrentProgramStateInformation(program);
    const juce::FxbBlockReader block(program.getData(), program.getSize());
    // The name is read back from the saved block, so the invalid bytes must not have found their
    // way into the file either.
    EXPECT_EQ(utf8Of(block.nameAt(juce::Fxb::nameOffset)), replacement + "Old");
}

TEST_F(HostStateTest, AChunkAboveTheLimitIsSavedAsAnEmptyChunk)
{
    constexpr size_t oneMiB = 1048576;
    auto instance = create();

    engine.chunk.assign(oneMiB, 'a');
    juce::MemoryBlock saved;
    // The last argument is the size limit in MiB. The comparison is inclusive: 1048576 bytes are
    // kept, one byte more is not.
    instance->saveToFXBFile(saved, true, 1);
    EXPECT_EQ(saved.getSize(), 160 + oneMiB) << "exactly at the limit is kept";

    engine.chunk.push_back('b');
    instance->saveToFXBFile(saved, true, 1);
    // The same MemoryBlock is used again, so a save must replace its contents. What remains is the
    // 160-byte head with a chunk size of 0.
    ASSERT_EQ(saved.getSize(), 160u);
    EXPECT_FALSE(instance->loadFromFXBFile(saved.getData(), saved.getSize()))
        << "an empty chunk is no state to restore";
}

TEST_F(HostStateTest, AnEngineWithoutChunksIsSavedAsParameterListsAndRestoredFromThem)
{
    engine.effect.flags &= ~effFlagsProgramChunks;
    engine.effect.numPrograms = 2;
    engine.programNames = {"First", "Second"};
    engine.parameters = {0.1f, 0.2f, 0.3f};
    auto instance = create();
    // Set to something other than 0 so that a walk which simply ends on the first program would be
    // noticed.
    engine.currentProgram = 1;

    juce::MemoryBlock bank;
    instance->getStateInformation(bank);
    // The recording engine has one set of values for all its programs, so both blocks carry the
    // same three. The 128 reserved bytes stay zero although program 1 is selected: the selection
    // is not stored in the block.
    const std::vector<uint8_t> expected = Block()
                                              .header("FxBk", 2)
                                              .zeros(128)
                                              .append(programBlock("First", {0.1f, 0.2f, 0.3f}))
                                              .append(programBlock("Second", {0.1f, 0.2f, 0.3f}))
                                              .bytes;
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(bank.getData()),
                                   static_cast<const uint8_t*>(bank.getData()) + bank.getSize()),
              expected);
    EXPECT_EQ(engine.currentProgram, 1) << "the walk over the programs ends where it began";

    juce::MemoryBlock program;
    instance->getCurrentProgramStateInformation(program);
    EXPECT_EQ(program.getSize(), 56u + 12u);

    // Values and names are spoiled first, so that finding the old ones afterwards proves they came
    // from the bank.
    engine.parameters = {0.9f, 0.9f, 0.9f};
    engine.programNames = {"x", "y"};
    EXPECT_TRUE(instance->loadFromFXBFile(bank.getData(), bank.getSize()));
    EXPECT_THAT(engine.programNames, ElementsAre("First", "Second"));
    EXPECT_THAT((std::vector<float>(engine.parameters.begin(), engine.parameters.begin() + 3)),
                ElementsAre(0.1f, 0.2f, 0.3f));
    // Names and values of both programs were written, yet the engine must be left on the program
    // it was using.
    EXPECT_EQ(engine.currentProgram, 1);
}

TEST_F(HostStateTest, AnEngineWithoutIndexedNamesHasItsProgramsWalkedOnceForTheirNames)
{
    engine.effect.numPrograms = 3;
    engine.programNames = {"Zero", "One", "Two"};
    // Without an answer to the indexed query, a name can only be read by making its program the
    // current one.
    engine.answers.erase(effGetProgramNameIndexed);
    auto instance = create();

    EXPECT_EQ(instance->getProgramName(2), "Two");
    EXPECT_EQ(instance->getProgramName(0), "Zero");
    // Reading names must not change the selected program, or listing them would change the sound.
    EXPECT_EQ(engine.currentProgram, 0);
}

TEST_F(HostStateTest, AProgramListReachesTheEngineAsNormalisedValuesWhateverItsFloatsHold)
{
    engine.effect.flags &= ~effFlagsProgramChunks;
    engine.effect.numParams = 6;
    // None of the expected results is 0.9, so a parameter the load skipped would show up.
    engine.parameters = {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
    auto instance = create();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Infinities clamp like other out-of-range values, but NaN needs its own check: each ordered
    // comparison with it is false, so a clamp made of comparisons could let it through.
    const Block block = programBlock("Damaged", {nan, 1.6f, -0.5f, infinity, -infinity, 0.3f});
    ASSERT_TRUE(instance->loadFromFXBFile(block.bytes.data(), block.bytes.size()));
    // NaN: the parameter's default, which a VST2 engine does not tell (0); the rest held to 0 … 1.
    EXPECT_THAT((std::vector<float>(engine.parameters.begin(), engine.parameters.begin() + 6)),
                ElementsAre(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.3f));
}

} // namespace
} // namespace HostTest
