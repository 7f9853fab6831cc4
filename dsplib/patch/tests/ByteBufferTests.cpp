// Byte order, data blocks and the byte buffer that the file writers and the patch state share.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "dsplib/patch/bytes/Q7ByteBuffer.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/bytes/Q7DataBlock.h"

using namespace Fenn::Q7M;

namespace {

// Uses a new buffer for each value, so no text follows on another. The string is built from data
// and size, which means that a wrong count would show up as well as a wrong character.
std::string floatText(std::int32_t precision, float value)
{
    Q7ByteBuffer b;
    EXPECT_TRUE(b.appendFloatText(precision, value));
    return std::string(b.getData(), static_cast<std::size_t>(b.getSize()));
}

} // namespace

TEST(Q7ByteBufferTest, FloatTextsDoNotDependOnTheCLocale)
{
    struct Case
    {
        std::int32_t precision;
        float value;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {3, 0.0f, "0.000e+00", "zero lies below 0.001: exponent form"},
        {3, 1.5f, "1.5", "trailing zeros go"},
        {2, 1e9f, "1.00e+09", "above 1e8: exponent form keeps its zeros"},
        {0, 100.0f, "100", "no point, no zeros dropped"},
        {3, 3.0f, "3.0", "one digit stays behind the point"},
        {3, 2.5f, "2.5", "2.500 loses two zeros"},
        {3, -0.25f, "-0.25", "sign kept"},
        {3, 0.0005f, "5.000e-04", "small magnitudes in exponent form"},
    };
    // The machine's own locale may use a decimal comma: the texts must not change.
    setlocale(LC_NUMERIC, "");
    for (const Case& c : cases)
        EXPECT_EQ(floatText(c.precision, c.value), c.text) << c.why;
    // The locale belongs to the whole process, so it is set back for the tests that run after this
    // one. A failed EXPECT does not leave the function, so this line is still reached.
    setlocale(LC_NUMERIC, "C");
}

TEST(Q7ByteBufferTest, AppendedTextsAreTerminatedButNotCounted)
{
    Q7ByteBuffer b;
    // A length of zero asks the buffer to measure the text itself.
    ASSERT_TRUE(b.append("ab", 0));
    EXPECT_EQ(b.getSize(), 2);
    EXPECT_STREQ(b.text(), "ab");
    ASSERT_TRUE(b.appendIntText(-42));
    EXPECT_STREQ(b.text(), "ab-42");
    std::int32_t size = 0;
    // The text passes to the caller and the buffer starts over empty, so what was detached stays
    // valid on its own.
    auto detached = b.detach(&size);
    EXPECT_EQ(size, 5);
    EXPECT_STREQ(detached.get(), "ab-42");
    EXPECT_EQ(b.getSize(), 0);
    EXPECT_EQ(b.text(), nullptr) << "a detached buffer holds nothing";
}

TEST(Q7ByteBufferTest, SwappedValuesAreStoredInTheOtherOrderAndReadBack)
{
    Q7ByteBuffer b;
    b.setSwapBytes(true);
    ASSERT_TRUE(b.appendInt32(1));
    ASSERT_TRUE(b.appendInt16(0x0102));
    ASSERT_TRUE(b.appendFloat(1.5f));
    // These six bytes cover the two integers, stored with the highest byte first. The float is
    // checked by reading it back, and the cursor then stands at 4 + 2 + 4 = 10.
    const std::uint8_t expected[] = {0, 0, 0, 1, 1, 2};
    EXPECT_EQ(std::memcmp(b.getData(), expected, sizeof expected), 0);
    std::int32_t cursor = 0;
    EXPECT_EQ(b.readInt32(cursor), 1);
    EXPECT_EQ(b.readInt16(cursor), 0x0102);
    EXPECT_EQ(b.readFloat(cursor), 1.5f);
    EXPECT_EQ(cursor, 10);

    const std::int16_t items[] = {0x0102, 0x0304};
    Q7ByteBuffer c;
    c.setSwapBytes(true);
    // Swapping happens within each item. Reversing the four bytes as one run would give 3, 4, 1, 2
    // instead.
    ASSERT_TRUE(c.appendItems(items, 2, 2));
    const std::uint8_t swapped[] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(c.getData(), swapped, 4), 0) << "each item reversed on its own";
}

TEST(Q7ByteBufferTest, ReadsNeverPassTheSize)
{
    Q7ByteBuffer b;
    b.append("x", 1);
    std::int32_t cursor = 0;
    EXPECT_EQ(b.readInt16(cursor), 0);
    EXPECT_EQ(cursor, 0) << "one byte left: nothing read, cursor kept";
    cursor = -3;
    EXPECT_EQ(b.readInt32(cursor), 0) << "a negative cursor reads nothing";
    char out[4] = {};
    cursor = 0;
    // Two bytes are asked for and one is there, so the read is refused as a whole. The cursor
    // stays at 0, which lets the next read still fetch that byte.
    EXPECT_FALSE(b.readItems(out, cursor, 2, 1));
    EXPECT_TRUE(b.readItems(out, cursor, 1, 1));
    EXPECT_EQ(out[0], 'x');
}

TEST(Q7ByteBufferTest, GrowsByHalfAgainWhatIsNeeded)
{
    Q7ByteBuffer b(4);
    EXPECT_EQ(b.getCapacity(), 4);
    // Six bytes are needed and half as much is added, giving 9. The text "hello" arrives at the
    // same figure because its terminator is reserved too, although it is not counted in the size.
    b.append("abcdef", 6);
    EXPECT_EQ(b.getCapacity(), 9);
    Q7ByteBuffer text("hello", 0);
    EXPECT_EQ(text.getSize(), 5);
    EXPECT_EQ(text.getCapacity(), 9);
    // Setting the size outright allocates just that amount, without the extra half.
    EXPECT_TRUE(b.setSize(20));
    EXPECT_EQ(b.getCapacity(), 20);
    EXPECT_EQ(std::memcmp(b.getData(), "abcdef", 6), 0) << "content kept";
}

TEST(ByteOrderTest, SwapsWordsAndValuesInPlace)
{
    std::uint8_t words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    swapWords32(words, std::int32_t{3});
    const std::uint8_t expected[12] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9};
    EXPECT_EQ(std::memcmp(words, expected, 12), 0) << "an odd count swaps the last word too";
    std::uint16_t v = 0x1234;
    EXPECT_EQ(swapValue16(v), 0x3412);
    std::uint32_t w = 0x11223344;
    EXPECT_EQ(swapValue32(w), 0x44332211u);
    swapBytes16(words, std::int32_t{0});
    EXPECT_EQ(words[0], 4) << "a count of zero changes nothing";
}

TEST(Q7DataBlockTest, CopiesTextsWithTheirTerminator)
{
    Q7DataBlock block;
    EXPECT_FALSE(block.set(nullptr, 4));
    // With a length of zero the text is measured and its terminator included, hence the size of 4
    // for three letters.
    ASSERT_TRUE(block.set("abc", 0));
    std::int32_t size = 0;
    EXPECT_STREQ(static_cast<const char*>(block.get(&size)), "abc");
    EXPECT_EQ(size, 4);

    std::unique_ptr<char[]> holder;
    // A single byte has room for the terminator and nothing else, so the holder stays empty. For
    // "ab" the length of 3 includes the terminator.
    setDataCopy(holder, "a", 1);
    EXPECT_EQ(holder, nullptr) << "a length below 2 stores nothing";
    setDataCopy(holder, "ab", 3);
    EXPECT_STREQ(holder.get(), "ab");
    std::int32_t textSize = 0;
    EXPECT_STREQ(getTextData("xyz", &textSize), "xyz");
    EXPECT_EQ(textSize, 4);
}
