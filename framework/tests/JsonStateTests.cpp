/*
 * Drives the JSON state code from end to end: values are written, optionally compressed, parsed
 * back under limits and handed to an object that records what reached it. The tests of state texts
 * share StateRecorder, whose two counters tell apart a text applied, a text refused as a parse
 * error and one refused without such a report. Later tests push nesting, memory and number ranges
 * past their limits and check that a refusal leaves a null output, the earlier state or the
 * default. Where memory is measured, the input is built first and the counter created after it, so
 * that only the call under test is counted.
 */
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonObject.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/NestedJson.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using Tamber::JsonValueSerializer;
using Tamber::Serializable;

picojson::value parseJson(const std::string& text)
{
    // Calls picojson directly, so the expected values do not pass through Tamber::parseJson, whose
    // limits are tested below.
    picojson::value v;
    const auto error = picojson::parse(v, text);
    EXPECT_EQ(error, "") << text;
    return v;
}

picojson::value number(double d)
{
    return picojson::value(d);
}

// A serializable that keeps whatever state it was given, and counts parse errors.
class StateRecorder : public Serializable
{
public:
    using Serializable::setState;

    // Merges held into the caller's object instead of replacing it, so both have to be objects.
    // ASSERT_TRUE returns from this function at once when out is of another kind, before its
    // members are touched.
    void getState(picojson::value& out) override
    {
        ASSERT_TRUE(out.is<picojson::object>());
        for (const auto& [k, v] : held.get<picojson::object>())
            out.get<picojson::object>()[k] = v;
    }
    // Receives the value once it is parsed. Declaring this overload would hide the base class's
    // text overload, which the using declaration above brings back. The copy and the count come
    // before the kind is judged, so applied also counts a value that is then refused for not being
    // an object.
    bool setState(picojson::value& in) override
    {
        held = in;
        ++applied;
        return in.is<picojson::object>();
    }
    void onParseError(const std::string&) override { ++parseErrors; }

    // Starts as an empty object, so a state can be asked of a recorder that was never given one.
    picojson::value held{picojson::object{}};
    int applied = 0;
    int parseErrors = 0;
};

TEST(JsonValueSerializer, WritesObjectsOneMemberPerLineAndArraysOnOneLine)
{
    picojson::object o;
    // "b" goes in first but is written second, because a picojson object is a std::map ordered by
    // key.
    o["b"] = number(2);
    o["a"] = picojson::value(picojson::array{number(1.5), picojson::value("a/b")});
    EXPECT_EQ(JsonValueSerializer::toString(picojson::value(o)), "{\n\t\"a\":[1.5,\"a\\/b\"],\n\t\"b\":2.0\n}");
}

TEST(JsonValueSerializer, IndentsByObjectDepthOnly)
{
    // Two objects enclose "y", so it gets two tabs although an array lies between them. An empty
    // object still writes the newline after its opening brace and the one before its closing
    // brace, which leaves an empty line inside.
    const auto value = parseJson(R"({"x":[{"y":{}}],"z":{"w":1}})");
    EXPECT_EQ(JsonValueSerializer::toString(value),
              "{\n\t\"x\":[{\n\t\t\"y\":{\n\n\t\t}\n\t}],\n\t\"z\":{\n\t\t\"w\":1\n\t}\n}");
    EXPECT_EQ(JsonValueSerializer::toString(picojson::value(picojson::object{})), "{\n\n}");
    EXPECT_EQ(JsonValueSerializer::toString(parseJson("[]")), "[]");
}

TEST(JsonValueSerializer, FormatsNumbersInTheSystemsForm)
{
    struct Case
    {
        picojson::value value;
        const char* text;
        const char* why;
    };
    // The doubles follow from eight fixed decimals whose trailing zeros are dropped down to one
    // digit: 1e-9 is 0.00000000 and ends as 0.0, while 100 is 100.00000000 and ends as 100.0, so
    // trimming must not go past the point.
    const Case cases[] = {
        {number(1), "1.0", "one digit is kept after the point"},
        {number(0.5), "0.5", "trailing zeros trimmed"},
        {number(100), "100.0", "zeros before the point stay"},
        {number(1.0 / 3.0), "0.33333333", "eight decimals"},
        {number(-2.25), "-2.25", "negative"},
        {number(1e-9), "0.0", "below the eighth decimal"},
        {picojson::value(int64_t{7}), "7", "integers keep their kind"},
        {picojson::value(int64_t{-9000000000}), "-9000000000", "64-bit integers"},
        {number(7), "7.0", "a double seven is not an integer"},
        {picojson::value(true), "true", "boolean"},
        {picojson::value(), "null", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonValueSerializer::toString(c.value), c.text) << c.why;

    // picojson refuses to hold non-finite numbers; the writer and jsonNumber never emit them.
    for (const double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    {
        // The raw double goes straight to formatDouble, as building a picojson value from it would
        // throw. For the same reason jsonNumber has to replace the number before it constructs a
        // value.
        EXPECT_EQ(JsonValueSerializer::formatDouble(bad), "0.0");
        EXPECT_EQ(JsonValueSerializer::toString(Tamber::jsonNumber(bad)), "0.0");
    }
}

TEST(JsonValueSerializer, WritesHugeNumbersWhole)
{
    // Without an exponent the number needs all its digits, so a buffer sized for ordinary values
    // would lose the end. The checks look at the length, both ends and the value parsed back.
    const auto text = JsonValueSerializer::formatDouble(1e300);
    EXPECT_EQ(text.size(), 301u + 2u); // 301 digits, ".0"
    EXPECT_EQ(text.substr(0, 1), "1");
    EXPECT_EQ(text.substr(text.size() - 2), ".0");
    picojson::value back;
    EXPECT_EQ(picojson::parse(back, text), "");
    EXPECT_DOUBLE_EQ(back.get<double>(), 1e300);
}

TEST(JsonValueSerializer, DoesNotDependOnTheCLocale)
{
    // A null locale only asks for the current name. The returned text may be overwritten by the
    // next setlocale call, so it is copied before the loop tries other locales.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    bool switched = false;
    // Systems name the same locale differently; the first name that is accepted ends the search.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            switched = true;
            break;
        }
    EXPECT_EQ(JsonValueSerializer::formatDouble(1.5), "1.5");
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // check before this line is an EXPECT, which lets the restore run even when it fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // scripts/install-deps provides de_DE.UTF-8; without it this test would prove nothing.
    EXPECT_TRUE(switched) << "no comma-decimal locale installed (run scripts/install-deps)";
}

TEST(JsonValueSerializer, EscapesControlBytesAndKeepsUtf8)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // DEL, 0x7f, is escaped although JSON allows it raw. Where char is signed, the two UTF-8 bytes
    // of the last case are negative, so a plain comparison with the space character would take
    // them for control bytes; they have to pass through unchanged.
    const Case cases[] = {
        {std::string("\x01", 1), "\"\\u0001\""}, {"\x7f", "\"\\u007f\""},      {"\x1f", "\"\\u001f\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},   {"q\"s\\", "\"q\\\"s\\\\\""}, {"\xc3\xa9", "\"\xc3\xa9\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonValueSerializer::toString(picojson::value(c.in)), c.out);
}

TEST(JsonValueSerializer, FileFormWritesTheSameCharacters)
{
    const auto value = parseJson(R"({"a":{"b":[1,2.5,{"c":"d"}]},"e":null})");
    std::ostringstream stream;
    JsonValueSerializer::write(value, stream);
    EXPECT_EQ(stream.str(), JsonValueSerializer::toString(value));
}

TEST(SerializableState, CompressedTextBeginsWithTheZlibHeaderAndRestoresTheSameState)
{
    StateRecorder source;
    source.held = parseJson(R"({"name":"Lead","gain":0.75,"steps":[1,2,3]})");
    const auto compressed = source.getStateString(true);
    ASSERT_GE(compressed.size(), 2u);
    // 0x78 is the letter x, with which no JSON value begins, so the first byte can tell the two
    // forms apart. The second byte varies with the compression level; zlib writes 0x01 for its
    // lowest ones.
    EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0x01);

    StateRecorder plain, packed;
    EXPECT_TRUE(plain.setState(source.getStateString(false)));
    EXPECT_TRUE(packed.setState(compressed));
    EXPECT_EQ(plain.held, packed.held);
    EXPECT_EQ(packed.held, source.held);
}

TEST(SerializableState, ShortOrBrokenTextsAreRefused)
{
    struct Case
    {
        std::string text;
        int parseErrors;
        const char* why;
    };
    // The count separates two ways to fail: 1 means that the text was reported as a parse error, 0
    // that it was turned away without one. Among texts beginning with x the length matters: two
    // bytes still go to the JSON parser, while the twelve of "xyz not zlib" are taken for a
    // stream.
    const Case cases[] = {
        {"", 0, "empty text"},
        {"x", 1, "one byte is parsed as JSON, not inflated"},
        {"xy", 1, "two bytes are parsed as JSON, not inflated"},
        {"xyz not zlib", 0, "a longer text beginning with x is a stream that does not inflate"},
        {"{\"a\":", 1, "a JSON syntax error"},
        {"{\"a\":1e999}", 1, "a number no double can hold is an error, not an exception"},
    };
    for (const auto& c : cases)
    {
        StateRecorder r;
        EXPECT_FALSE(r.setState(c.text)) << c.why;
        EXPECT_EQ(r.parseErrors, c.parseErrors) << c.why;
        EXPECT_EQ(r.applied, 0) << c.why;
    }
}

TEST(SerializableState, AStateTextWithMoreThanWhiteSpaceAfterItsValueIsRefusedNamingWhereItStarts)
{
    const std::string state = R"({"path":"@ZntInstrument","uid":"Instrument"})";
    struct Case
    {
        std::string text;
        std::size_t after; // where the text after the value starts, counted from 1; 0: the text is taken
        const char* why;
    };
    // state is 44 characters long. With " and more" behind it the 45th is white space and skipped,
    // so the error names 46, which is size() + 2; a brace directly behind it is named as 45. The
    // document that closes early has 28 characters and a newline as its 29th, hence 30.
    const Case cases[] = {
        {state + " and more", state.size() + 2, "words"},
        {state + state, state.size() + 1, "the document twice"},
        {state + "\n{\"path\":\"@ZntInstrument\"}", state.size() + 2, "a second object"},
        {state + "}", state.size() + 1, "a stray brace"},
        {state + std::string("\0\x01\xff", 3), state.size() + 1, "binary bytes"},
        {R"({"programName":"Demo Chain"}
"patchFormatVersion": 1})",
         30, "a brace that closes the document early"},
        {state + " \t\r\n \n", 0, "white space after the value"},
        {"  \n" + state, 0, "white space before it"},
    };
    for (const Case& c : cases)
        for (const bool compressed : {false, true})
        {
            // Both forms expect the same number, so for a compressed text the position counts in
            // the inflated characters, not in the stream's bytes.
            const std::string text = compressed ? *Tamber::Zlib::compress(c.text) : c.text;
            picojson::value parsed;
            std::string error;
            StateRecorder recorder;
            if (c.after == 0)
            {
                EXPECT_TRUE(Serializable::parseStateText(text, parsed, error)) << c.why << ": " << error;
                EXPECT_TRUE(recorder.setState(text)) << c.why;
                continue;
            }
            EXPECT_FALSE(Serializable::parseStateText(text, parsed, error)) << c.why << ", compressed " << compressed;
            EXPECT_EQ(error, "text after the value at character " + std::to_string(c.after))
                << c.why << ", compressed " << compressed;
            EXPECT_TRUE(parsed.is<picojson::null>()) << c.why << ": nothing of it is kept";
            EXPECT_FALSE(recorder.setState(text)) << c.why << ", compressed " << compressed;
            EXPECT_EQ(recorder.applied, 0) << c.why;
            EXPECT_EQ(recorder.parseErrors, 1) << c.why << ": the refusal is the parser's";
        }

    // A state file is one document too.
    TestSupport::TemporaryFolder folder;
    const std::string path = folder.file("state.json");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path, std::ios::binary) << state << "}";
    StateRecorder fromFile;
    EXPECT_FALSE(fromFile.loadFromFile(path));
    EXPECT_EQ(fromFile.applied, 0);
}

// A stream is the whole text, as a JSON value is the whole document: bytes after its end
// (a word, zero bytes, the stream again, another stream) are no part of it and are told
// with where they start, in every nesting of streams.
TEST(SerializableState, AStateTextWithBytesAfterItsCompressedStreamIsRefusedNamingWhereTheyStart)
{
    const std::string state = R"({"path":"@ZntInstrument","uid":"Instrument"})";
    const std::string stream = *Tamber::Zlib::compress(state);
    const std::string init = *Tamber::Zlib::compress(R"({"path":"@ZntInstrument","programName":"Init"})");
    const std::string junk = stream + "junk";
    struct Case
    {
        std::string text;
        std::size_t after; // where the bytes after the stream start, counted from 1; 0: the text is taken
        const char* why;
    };
    // A position counts within the layer that holds the extra bytes. junk is stream.size() + 4
    // bytes long, so junk.size() - 3 is again stream.size() + 1, now counted in what the outer
    // stream inflates to. The zero bytes need the counted constructor, since a literal would end
    // at the first of them.
    const Case cases[] = {
        {junk, stream.size() + 1, "a word"},
        {stream + std::string(4, '\0'), stream.size() + 1, "zero bytes"},
        {stream + stream, stream.size() + 1, "the same stream again"},
        {stream + init, stream.size() + 1, "a second stream holding \"Init\""},
        {*Tamber::Zlib::compress(junk), junk.size() - 3, "inside a stream that holds one"},
        {*Tamber::Zlib::compress(stream), 0, "a stream inside a stream, whole"},
        {stream, 0, "the stream alone"},
    };
    for (const Case& c : cases)
    {
        picojson::value parsed;
        std::string error;
        StateRecorder recorder;
        if (c.after == 0)
        {
            EXPECT_TRUE(Serializable::parseStateText(c.text, parsed, error)) << c.why << ": " << error;
            EXPECT_TRUE(recorder.setState(c.text)) << c.why;
            continue;
        }
        EXPECT_FALSE(Serializable::parseStateText(c.text, parsed, error)) << c.why;
        EXPECT_EQ(error, "bytes after the compressed stream at byte " + std::to_string(c.after)) << c.why;
        EXPECT_TRUE(parsed.is<picojson::null>()) << c.why << ": nothing of it is kept";
        EXPECT_FALSE(recorder.setState(c.text)) << c.why;
        EXPECT_EQ(recorder.applied, 0) << c.why;
        // Bytes after a complete stream are reported as a parse error, unlike a stream that does
        // not inflate, which an earlier test expects to be refused with a count of 0.
        EXPECT_EQ(recorder.parseErrors, 1) << c.why << ": the refusal is the reader's";
    }
}

// A zlib stream of `size` zero bytes, made without holding them in memory.
std::string zeroBomb(std::size_t size)
{
    // The empty braces also null the allocator fields, which deflateInit reads; null makes zlib
    // use its own allocation functions.
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    // One block of 1 MiB is fed again and again, so the memory used for input does not grow with
    // size.
    static const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    std::size_t left = size;
    int flush = Z_NO_FLUSH;
    do
    {
        const std::size_t n = std::min(left, zeros.size());
        left -= n;
        // The last block has to carry Z_FINISH, which also ends the outer loop. For 1 GiB, left
        // reaches 0 with the 1024th block, so no empty round follows; a size of 0 finishes in the
        // first round and gives a valid empty stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // zlib declares its input pointer without const by default, but deflate only reads through
        // it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(n);
        // A completely filled buffer means that deflate may hold more output, so it is called
        // again until it leaves some room. Moving on earlier would overwrite next_in while input
        // is still waiting.
        do
        {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof(buffer);
            deflate(&z, flush);
            out.append(buffer, sizeof(buffer) - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

TEST(SerializableState, AnInflationBombIsRefusedWithoutAllocatingItsSize)
{
    const std::size_t bombSize = std::size_t{1} << 30;
    auto bomb = zeroBomb(bombSize);
    bomb[0] = 'x'; // 0x78 already; kept explicit: the compressed form is recognised by it
    // Deflate shrinks data by little more than a thousand to one, so 1 GiB of zeros ends near 1
    // MiB. The check makes sure that the input really is small beside what it inflates to.
    ASSERT_LT(bomb.size(), 2u << 20);

    StateRecorder r;
    // Created after the stream is built, so that making the input is not counted.
    TestSupport::AllocationCounter counter;
    EXPECT_FALSE(r.setState(bomb));
    // A quarter is 256 MiB, which leaves room for output that grows until it is refused but not
    // for the full gigabyte.
    EXPECT_LT(counter.bytes(), bombSize / 4);
    EXPECT_EQ(r.applied, 0);
    EXPECT_EQ(r.parseErrors, 0);
}

TEST(SerializableState, ATextThatInflatesToAnotherCompressedTextIsInflatedAgain)
{
    // Passing true already compresses the text, so what outer inflates to begins with x again.
    // setState therefore has to look at the form anew after each inflation.
    const auto inner = Serializable::toJsonText(parseJson(R"({"k":1})"), true);
    const auto outer = Tamber::Zlib::compress(inner);
    ASSERT_TRUE(outer.has_value());
    StateRecorder r;
    EXPECT_TRUE(r.setState(*outer));
    EXPECT_EQ(r.held, parseJson(R"({"k":1})"));
}

TEST(SerializableState, TheCallbackMayRewriteTheValueBeforeItIsApplied)
{
    StateRecorder r;
    // The callback changes the parsed value by reference, and the recorder copies what it is
    // handed afterwards, so finding "b" in held shows the order of the two.
    EXPECT_TRUE(r.setStateWithCallback(
        R"({"a":1})", [](picojson::value& v) { v.get<picojson::object>()["b"] = picojson::value("added"); }));
    EXPECT_EQ(r.held, parseJson(R"({"a":1,"b":"added"})"));
}

TEST(SerializableState, UpdateValueForKeysReachesNestedStringsOnly)
{
    auto root = parseJson(R"({"path":"top","list":[{"inner":{"deep":{"path":"deep"}}},{"path":5}],
                         "other":"path"})");
    // Both the key and the kind have to match: the number 5 under "path" stays, and so does the
    // string "path" under "other". The walk still goes through arrays and through objects under
    // other keys, which is how the deep member is reached.
    Serializable::updateValueForKeys(root, {"path"}, [](std::string& s) { s = "<" + s + ">"; });
    EXPECT_EQ(root, parseJson(R"({"path":"<top>","list":[{"inner":{"deep":{"path":"<deep>"}}},{"path":5}],
                            "other":"path"})"));
}

TEST(SerializableState, FilesRoundTripPlainAndCompressed)
{
    TestSupport::TemporaryFolder folder;
    StateRecorder source;
    source.held = parseJson(R"({"a":[1,2],"b":"c"})");
    for (const bool compressed : {false, true})
    {
        const auto path = folder.file(compressed ? "state.bin" : "state.json");
        ASSERT_TRUE(source.saveToFile(path, compressed));
        StateRecorder back;
        // The compressed form goes back as raw bytes through setState, the plain one through
        // loadFromFile, so both ways of restoring are used.
        if (compressed)
            EXPECT_TRUE(back.setState(folder.read("state.bin")));
        else
            EXPECT_TRUE(back.loadFromFile(path));
        EXPECT_EQ(back.held, source.held);
    }
    EXPECT_EQ(folder.read("state.json"), "{\n\t\"a\":[1,2],\n\t\"b\":\"c\"\n}");

    StateRecorder missing;
    EXPECT_FALSE(missing.loadFromFile(folder.file("nope.json")));
    EXPECT_FALSE(source.saveToFile(folder.file("no/such/folder/x.json"), false));
}

TEST(JsonObjectFiles, ReportsMissingFilesAndNonObjects)
{
    TestSupport::TemporaryFolder folder;
    Tamber::JsonObject object;
    EXPECT_FALSE(object.loadFromFile(folder.file("missing.json")));
    // picojson keeps one last error for the whole program, so the message has to be read right
    // after the load it belongs to.
    EXPECT_EQ(picojson::get_last_error(), "File not found");

    folder.write("array.json", "[1]");
    EXPECT_FALSE(object.loadFromFile(folder.file("array.json")));
    EXPECT_EQ(picojson::get_last_error(), "File is not a json object");

    folder.write("broken.json", "{\"a\":");
    EXPECT_FALSE(object.loadFromFile(folder.file("broken.json")));
    EXPECT_FALSE(picojson::get_last_error().empty());
}

TEST(JsonObjectFiles, TypedMembersKeepTheirKinds)
{
    TestSupport::TemporaryFolder folder;
    Tamber::JsonObject object;
    object.setInt("count", 3);
    object.setFloat("gain", 0.5f);
    object.setBool("on", true);
    ASSERT_TRUE(object.saveToFile(folder.file("o.json")));
    // 3 is written without a point and therefore comes back as an integer, which is how the kinds
    // survive the file.
    EXPECT_EQ(folder.read("o.json"), "{\n\t\"count\":3,\n\t\"gain\":0.5,\n\t\"on\":true\n}");

    Tamber::JsonObject back;
    ASSERT_TRUE(back.loadFromFile(folder.file("o.json")));
    EXPECT_EQ(back.getInt("count", 0), 3);
    EXPECT_FLOAT_EQ(back.getFloat("gain", 0), 0.5f);
    EXPECT_TRUE(back.getBool("on", false));
    EXPECT_EQ(back.getInt("absent", 42), 42);
    EXPECT_FLOAT_EQ(back.getFloat("count", 0), 3.0f) << "an integer member read as float";
    // 0.5 gives 0 and not the default 9, so a truncated double counts as a member that was read.
    EXPECT_EQ(back.getInt("gain", 9), 0) << "a double member read as int is truncated";
    EXPECT_FALSE(back.getBool("count", false)) << "another kind gives the default";
}

TEST(ZlibStream, TruncatedStreamsAreErrors)
{
    const auto stream = Tamber::Zlib::compress(std::string(10000, 'a'));
    ASSERT_TRUE(stream);
    // Half a stream can already yield output, so success has to depend on reaching the stream's
    // end and not on having produced bytes.
    EXPECT_FALSE(Tamber::Zlib::inflate(stream->substr(0, stream->size() / 2)));
    EXPECT_EQ(Tamber::Zlib::inflate(*stream), std::string(10000, 'a'));
    EXPECT_EQ(Tamber::Zlib::inflate(*stream, 10000), std::string(10000, 'a')) << "exactly at the cap";
    // One byte below the real size gives no result at all rather than a shortened one.
    EXPECT_FALSE(Tamber::Zlib::inflate(*stream, 9999));
}

TEST(ZlibStream, BytesAfterAStreamsEndAreRefusedAndWhereTheyStartIsTold)
{
    const auto stream = Tamber::Zlib::compress(std::string(10000, 'a'));
    ASSERT_TRUE(stream);
    // Zero is a value that no case here expects, so it would show if inflate left the position
    // unwritten.
    std::size_t after = 0;
    EXPECT_EQ(Tamber::Zlib::inflate(*stream, Tamber::Zlib::defaultInflateCap, &after), std::string(10000, 'a'));
    EXPECT_EQ(after, std::string::npos) << "a stream that is the whole text";
    for (const std::string& more : {std::string("x"), std::string(3, '\0'), *stream})
    {
        after = 0;
        EXPECT_FALSE(Tamber::Zlib::inflate(*stream + more, Tamber::Zlib::defaultInflateCap, &after)) << more.size();
        // This position is an offset counted from 0, while the messages of parseStateText count
        // from 1, so the same place is size() here and size() + 1 there.
        EXPECT_EQ(after, stream->size()) << more.size();
        after = 0;
        // The 10000 bytes fill the cap before the end of the stream is confirmed. The reader still
        // has to go on to that end, or it could not tell where the extra bytes start.
        EXPECT_FALSE(Tamber::Zlib::inflate(*stream + more, 10000, &after)) << "with the output exactly at the cap";
        EXPECT_EQ(after, stream->size()) << more.size();
    }
}

// Nesting ------------------------------------------------------------------------------------

using TestSupport::nestedJson;

TEST(JsonDepth, NestingUpToTheLimitParsesInBothForms)
{
    // The depths below are built around this number, so a changed limit stops the test here
    // instead of failing in each case.
    ASSERT_EQ(Tamber::maxJsonDepth, 100u);
    struct Case
    {
        std::string text;
        const char* why;
    };
    // Fifty objects around fifty arrays make 100 levels. In the last case the outer array is one
    // level and either branch adds 99, so each path is 100 deep although 199 containers are
    // opened.
    const Case cases[] = {
        {nestedJson(100, true), "objects"},
        {nestedJson(100, false), "arrays"},
        {nestedJson(50, true, nestedJson(50, false)), "objects holding arrays"},
        {"[" + nestedJson(99, true) + "," + nestedJson(99, false) + "]", "depth counts per branch, not in total"},
    };
    for (const auto& c : cases)
    {
        picojson::value fromText;
        EXPECT_EQ(Tamber::parseJson(fromText, c.text), "") << c.why;
        EXPECT_FALSE(fromText.is<picojson::null>()) << c.why;
        std::istringstream stream(c.text);
        picojson::value fromStream;
        EXPECT_TRUE(Tamber::parseJson(fromStream, stream)) << c.why;
        EXPECT_EQ(fromStream, fromText) << c.why;
    }
}

TEST(JsonDepth, DeeperNestingIsAParseErrorNotAStackOverflow)
{
    struct Case
    {
        std::string text;
        const char* why;
    };
    // The third case has 60 objects and 41 arrays, 101 levels together, though neither kind alone
    // passes the limit.
    const Case cases[] = {
        {nestedJson(101, true), "one object past the limit"},
        {nestedJson(101, false), "one array past the limit"},
        {nestedJson(60, true, nestedJson(41, false)), "objects and arrays share one budget"},
        {nestedJson(50000, true), "the 1.6 KB chunk that crashed a host"},
        {nestedJson(300000, true), "deeper still"},
        {nestedJson(300000, false), "arrays as deep"},
    };
    for (const auto& c : cases)
    {
        // Starts as an object, so a null afterwards shows that the failed parse reset it and did
        // not merely leave it alone.
        picojson::value out{picojson::object{}};
        EXPECT_NE(Tamber::parseJson(out, c.text), "") << c.why;
        EXPECT_TRUE(out.is<picojson::null>()) << c.why << ": nothing half-read is handed on";
        std::istringstream stream(c.text);
        EXPECT_FALSE(Tamber::parseJson(out, stream)) << c.why;
        // The stream form returns only true or false; its message is found in picojson's last
        // error.
        EXPECT_FALSE(picojson::get_last_error().empty()) << c.why;
    }
}

// The memory a parse builds -------------------------------------------------------------------

/** An array of count copies of element, one a line (a parse error quotes only the rest of its line). */
std::string arrayOf(const std::string& element, std::size_t count)
{
    std::string text = "[";
    // Each element brings at most two separator characters and the brackets add two, so appending
    // never has to move the text, even with a million elements.
    text.reserve((element.size() + 2) * count + 2);
    for (std::size_t i = 0; i < count; ++i)
        (text += i == 0 ? "" : ",\n") += element;
    return text + "]";
}

TEST(JsonTreeSize, AParseHoldsNoMoreThanItsBoundAndComesNearItForEveryShapeOfText)
{
    constexpr std::size_t bound = 256u << 10;
    struct Case
    {
        std::string element;
        const char* why;
    };
    const Case cases[] = {
        {'"' + std::string(28, 'a') + '"', "strings of 28 bytes: a slot, a string object and its buffer each"},
        {R"({")" + std::string(25, 'k') + R"(":0})",
         "objects of one 25-byte key: a map, a tree node, the key's buffer"},
        {"{}", "empty objects"},
        {"[]", "empty arrays"},
        {TestSupport::nestedJson(20, false), "nested arrays"},
        {TestSupport::nestedJson(20, true), "nested objects"},
        {"null", "values held in their array's slots alone"},
        {'"' + std::string(20000, 'x') + '"', "long strings, counted as they grow"},
        {R"({")" + std::string(5000, 'k') + R"(":[]})", "long keys"},
        {R"({"a":[1,2,3],"a":[4,5,6]})", "a key given twice"},
    };
    for (const Case& c : cases)
    {
        std::size_t largestPeak = 0;
        bool refused = false;
        // The count grows by an eighth plus one, as in 7, 8, 10, 12, so large counts come close to
        // the bound in few rounds while the one keeps small counts moving. An error of another
        // sort would end the loop too, and then fail the comparison of messages below.
        for (std::size_t count = 1; !refused; count += count / 8 + 1)
        {
            const std::string text = arrayOf(c.element, count);
            picojson::value out;
            TestSupport::AllocationCounter counter;
            const std::string error = Tamber::parseJson(out, text, bound);
            // Taken before the checks, whose messages could allocate memory of their own.
            const std::size_t peak = counter.peakBytes();
            refused = !error.empty();
            if (!refused)
            {
                EXPECT_LE(peak, bound) << c.why << ": " << count << " parsed";
                largestPeak = std::max(largestPeak, peak);
                continue;
            }
            EXPECT_EQ(error, Tamber::jsonTooLargeError(bound)) << c.why;
            EXPECT_TRUE(out.is<picojson::null>()) << c.why << ": nothing half-read is handed on";
            // What picojson holds beside the tree: a key being read, the error's line.
            EXPECT_LE(peak, bound + 4 * c.element.size() + 1024) << c.why << ": refused at " << count;
        }
        // A count that is far too cautious would pass the upper limit with ease, so the accepted
        // texts must also have used more than a third of the bound, some 85 of 256 KiB.
        EXPECT_GT(largestPeak, bound / 3) << c.why << ": the count is not far above what the tree takes";
    }
    // 262144 is a whole number of KiB and is told as 256 KiB; 3000 is not, so it stays in bytes.
    EXPECT_EQ(Tamber::jsonTooLargeError(bound), "the text would take more than 256 KiB of memory once read");
    EXPECT_EQ(Tamber::jsonTooLargeError(3000), "the text would take more than 3000 bytes of memory once read");
}

TEST(JsonTreeSize, ASmallTextThatWouldBuildMoreThanTheBoundIsRefusedAndAStateOfSeveralMegabytesIsNot)
{
    // The bound is 67108864 bytes. The million empty objects, at 80 bytes each, pass it by about
    // 13 million, while the other two cases stay well below; a different bound would need
    // different counts.
    ASSERT_EQ(Tamber::maxJsonTreeBytes, 64u << 20);
    struct Case
    {
        std::string text;
        bool parses;
        const char* why;
    };
    const Case cases[] = {
        // Each takes 80 bytes as a tree: 3 MB of text that would take 80 MB.
        {arrayOf("{}", 1000000), false, "a million empty objects"},
        {arrayOf('"' + std::string(28, 'a') + '"', 200000), true, "6 MB of strings take some 20 MB"},
        {arrayOf(R"({"gain":0.5,"mix":1,"on":true})", 40000), true, "1.3 MB of module settings take some 18 MB"},
    };
    for (const Case& c : cases)
    {
        picojson::value out;
        const std::string error = Tamber::parseJson(out, c.text);
        // The message is cut to 200 characters, as a parse error quotes text from the input.
        EXPECT_EQ(error.empty(), c.parses) << c.why << ": " << error.substr(0, 200);
        if (!c.parses)
        {
            EXPECT_EQ(error, "the text would take more than 64 MiB of memory once read") << c.why;
            EXPECT_TRUE(out.is<picojson::null>()) << c.why;
            std::istringstream stream(c.text);
            EXPECT_FALSE(Tamber::parseJson(out, stream)) << c.why << ": the stream form has the bound too";
        }
    }
}

TEST(JsonDepth, DeepStatesAreRefusedPlainCompressedAndFromFilesAndThePreviousStateStays)
{
    TestSupport::TemporaryFolder folder;
    const auto previous = parseJson(R"({"kept":true})");
    for (const std::size_t depth : {std::size_t{50000}, std::size_t{300000}})
    {
        const std::string plain = nestedJson(depth);
        const auto compressed = Tamber::Zlib::compress(plain);
        ASSERT_TRUE(compressed.has_value());
        if (depth == 50000)
        {
            EXPECT_LT(compressed->size(), 4096u) << "a chunk small enough for any host";
        }
        // &*compressed is the address of the string inside the optional, so both forms run through
        // the same checks without a copy.
        for (const std::string* text : {&plain, &*compressed})
        {
            SCOPED_TRACE(std::to_string(depth) + (text == &plain ? " plain" : " compressed"));
            StateRecorder r;
            // Set directly and not through setState, so applied stays 0 and any call that gets
            // through would show.
            r.held = previous;
            EXPECT_FALSE(r.setState(*text));
            EXPECT_EQ(r.applied, 0);
            // The compressed form inflates without trouble, and the depth is noticed only when its
            // JSON is parsed, so both forms report one parse error.
            EXPECT_EQ(r.parseErrors, 1);
            EXPECT_EQ(r.held, previous);

            folder.write("deep.json", *text);
            EXPECT_FALSE(r.loadFromFile(folder.file("deep.json")));
            EXPECT_EQ(r.held, previous);
        }

        Tamber::JsonObject object;
        // A member set beforehand shows that neither a failed parse nor a failed load clears the
        // object.
        object.setInt("kept", 1);
        EXPECT_FALSE(object.parse(plain));
        folder.write("deep.json", plain);
        EXPECT_FALSE(object.loadFromFile(folder.file("deep.json")));
        EXPECT_EQ(object.getInt("kept", 0), 1);
    }
}

// Numbers read into floats and integers ---------------------------------------------------

TEST(JsonMembers, NumbersBeyondAFloatCountAsMissing)
{
    const auto state = parseJson(R"({"huge":1e308,"hugeNegative":-1e308,"tiny":1e-400,"pastFloat":3.5e38,
        "nearFloatMax":3.0e38,"subnormal":1e-40,"integer":9000000000000000000,"text":"1","half":0.5})");
    struct Case
    {
        const char* key;
        bool read;
        float value;
        const char* why;
    };
    // The largest float is about 3.4028e38, so 3.0e38 fits and 3.5e38 does not. At the small end
    // nothing is refused: 1e-40 is above the smallest subnormal float, about 1.4e-45, and is kept,
    // while 1e-400 has become zero.
    const Case cases[] = {
        {"huge", false, -7.0f, "1e308 would become an infinite float"},
        {"hugeNegative", false, -7.0f, "and -1e308 a negative infinite one"},
        {"pastFloat", false, -7.0f, "just past the largest float"},
        {"tiny", true, 0.0f, "1e-400 is zero already as a double"},
        {"subnormal", true, 1e-40f, "a subnormal float is finite"},
        {"nearFloatMax", true, 3.0e38f, "large but within a float"},
        {"integer", true, 9e18f, "an integer of any size fits a float's range"},
        {"half", true, 0.5f, "an ordinary value"},
        {"text", false, -7.0f, "another kind"},
        {"absent", false, -7.0f, "no such member"},
    };
    for (const auto& c : cases)
    {
        // No member holds -7, so finding it afterwards proves that a refused read did not write to
        // the target.
        float target = -7.0f;
        EXPECT_EQ(Tamber::Json::readFloat(state, c.key, target), c.read) << c.why;
        EXPECT_EQ(target, c.value) << c.why;
        EXPECT_TRUE(std::isfinite(target)) << c.why;
    }
}

TEST(JsonMembers, DoublesBeyondA64BitIntegerCountAsMissing)
{
    const auto state = parseJson(R"({"huge":1e308,"past":9.3e18,"negative":-9.2e18,"truncated":-2.75,"integer":-5})");
    struct Case
    {
        const char* key;
        bool read;
        std::int64_t value;
        const char* why;
    };
    // 2^63 is about 9.223e18, so 9.3e18 is out of range and -9.2e18 within it. The range has to be
    // tested before the conversion, because C++ leaves the result undefined for a double that does
    // not fit. Truncating turns -2.75 into -2, where rounding down would give -3.
    const Case cases[] = {
        {"huge", false, 42, "no integer holds 1e308"},
        {"past", false, 42, "just past 2^63"},
        {"negative", true, -9200000000000000000, "within range"},
        {"truncated", true, -2, "a double is truncated toward zero"},
        {"integer", true, -5, "an integer member"},
    };
    for (const auto& c : cases)
    {
        std::int64_t target = 42;
        EXPECT_EQ(Tamber::Json::readInteger(state, c.key, target), c.read) << c.why;
        EXPECT_EQ(target, c.value) << c.why;
    }
}

TEST(JsonMembers, ConfigurationFloatsBeyondAFloatGiveTheDefault)
{
    Tamber::JsonObject object;
    ASSERT_TRUE(object.parse(R"({"a":1e308,"b":-1e308,"c":1e-400})"));
    EXPECT_EQ(object.getFloat("a", 0.25f), 0.25f);
    EXPECT_EQ(object.getFloat("b", 0.25f), 0.25f);
    // Zero is a finite value that was read, so it wins over the default of 0.25; only the two
    // numbers too large for a float fall back.
    EXPECT_EQ(object.getFloat("c", 0.25f), 0.0f);
}

} // namespace
