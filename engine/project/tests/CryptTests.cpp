#include "engine/project/crypt/Base64.h"
#include "engine/project/crypt/Crypt.h"
#include "framework/singletons/Executionner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

std::string everyByteValue(int repetitions)
{
    std::string bytes;
    for (int r = 0; r < repetitions; ++r)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes;
}

TEST(Crypt, UnscramblingUndoesScramblingForEveryByteValueAcrossTheIndexWrap)
{
    // Three runs of all 256 values: 768 bytes, so the index added to each byte wraps twice.
    const std::string original = everyByteValue(3);
    const Znt::Crypt crypt("secret key");
    std::string text = original;
    crypt.scramble(text);
    EXPECT_NE(text, original);
    crypt.unscramble(text);
    EXPECT_EQ(text, original);

    for (int pass = 0; pass < 3; ++pass)
        crypt.scramble(text);
    for (int pass = 0; pass < 3; ++pass)
        crypt.unscramble(text);
    EXPECT_EQ(text, original) << "three passes each way";
}

TEST(Crypt, ScrambledTextIsNotTheTextAndRepeatsDoNotShow)
{
    const Znt::Crypt crypt("abcd");
    std::string text(8, 'A');
    crypt.scramble(text);
    EXPECT_NE(text[0], text[1]) << "the same byte at two positions must scramble to different bytes";
    EXPECT_EQ(text.find("AAAA"), std::string::npos);
}

TEST(Crypt, OnlyTheFirstFourKeyCharactersBuildTheTable)
{
    const std::string original = everyByteValue(1);
    std::string a = original;
    std::string b = original;
    std::string c = original;
    Znt::Crypt("keyAxxxx").scramble(a);
    Znt::Crypt("keyAyy").scramble(b);
    Znt::Crypt("keyB").scramble(c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(Crypt, EveryKeyBuildsAPermutationEvenAnEmptyOrShortOne)
{
    // The same byte at all 256 positions meets every table entry once, so the
    // scrambled text holds every byte value exactly when the table is a permutation.
    for (const char* key : {"", "k", "\xff\x80", "Vantor"})
    {
        const Znt::Crypt crypt(key);
        std::string text(256, 'Q');
        crypt.scramble(text);
        std::string sorted = text;
        std::sort(sorted.begin(), sorted.end(),
                  [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
        EXPECT_EQ(sorted, everyByteValue(1)) << "key \"" << key << "\"";
        crypt.unscramble(text);
        EXPECT_EQ(text, std::string(256, 'Q'));
    }
}

TEST(Crypt, Base64FormRoundTripsOnlyWithTheSameKey)
{
    const std::string original = "{\"name\":\"preset\"}\n" + everyByteValue(1);
    const Znt::Crypt crypt("Vantor");
    const std::string carried = crypt.scrambleToBase64(original);
    EXPECT_EQ(carried.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string::npos);
    EXPECT_EQ(crypt.unscrambleFromBase64(carried), original);
    EXPECT_NE(Znt::Crypt("Other").unscrambleFromBase64(carried), original);
}

TEST(Base64, EncodedLengthIsCeilingOfEightNOverSixWithoutPadding)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"M", "TQ"},
        {"Ma", "TWE"},
        {"Man", "TWFu"},
        {"Mans", "TWFucw"},
        {std::string("\0\0\0", 3), "AAAA"},
        {"\xff\xff", "//8"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Znt::base64Encode(c.bytes.data(), c.bytes.size()), c.text) << c.text;
        EXPECT_EQ(Znt::base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecodingSkipsPaddingLineBreaksAndForeignCharacters)
{
    const std::string expected = "Many hands make light work.";
    const std::string plain = Znt::base64Encode(expected.data(), expected.size());
    EXPECT_EQ(Znt::base64Decode("TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu"), expected);
    EXPECT_EQ(Znt::base64Decode("TWFueSBo\r\nYW5kcyBt\nYWtlIGxp Z2h0IHdv\tcmsu===="), expected);
    EXPECT_EQ(Znt::base64Decode("TQ=="), "M");
    EXPECT_EQ(Znt::base64Decode("T*Q!"), "M");
    EXPECT_EQ(plain, "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu");
}

TEST(Base64, RandomBytesRoundTrip)
{
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 70; ++length)
    {
        std::string bytes(length, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random() & 0xff);
        const std::string text = Znt::base64Encode(bytes.data(), bytes.size());
        EXPECT_EQ(text.size(), (length * 8 + 5) / 6);
        EXPECT_EQ(Znt::base64Decode(text), bytes);
    }
}

TEST(GlobalCrypt, StringTableHoldsTheEngineStrings)
{
    const char* expected[] = {"/", ".json", "\")", "%d", "@ZnInstrument", "TemplatePreset"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Znt::GlobalCrypt::getString(i), expected[i]) << i;
    EXPECT_EQ(Znt::GlobalCrypt::getString(6), "");
    EXPECT_EQ(Znt::GlobalCrypt::getString(-1), "");
}

TEST(GlobalCrypt, SingletonIsCreatedOnceAndDeletedByTheTeardownRegistry)
{
    Znt::GlobalCrypt* first = Znt::GlobalCrypt::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Znt::GlobalCrypt::getInstance(), first);

    std::string text = "preset text";
    first->scramble(text);
    std::string again = "preset text";
    Znt::GlobalCrypt().scramble(again);
    EXPECT_EQ(text, again) << "every process uses the same fixed key word";

    Tamber::IExecutionner::executeAll(first);
    EXPECT_EQ(Tamber::Singleton<Znt::GlobalCrypt>::getInstanceIfExists(), nullptr);
}

} // namespace
