// The pool of generated parameter names: the numbered forms, and texts that stay put
// while descriptors point at them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/patch/parameters/StringPool.h"

using Fenn::Q7M::StringPool;

TEST(StringPoolTest, NumberedFormsJoinTheirPartsWithoutSeparators)
{
    StringPool pool;
    struct Case
    {
        const char* made;
        const char* expected;
        const char* why;
    };
    // All texts are made before the first one is compared, so the early pointers must also survive
    // the later additions.
    const Case cases[] = {
        {pool.addNumbered("Ratio", 1), "Ratio1", "an operator number right after the name"},
        {pool.addNumbered("Macro ", 3), "Macro 3", "a blank only where the prefix has one"},
        {pool.addNumbered("Mix1-", 2), "Mix1-2", "digits in the prefix stay"},
        {pool.addNumbered("Env", 0), "Env0", "zero is written, not dropped"},
        {pool.addNumbered("Env", 10), "Env10", "no leading zero, no width"},
        {pool.addNumbered("", 18446744073709551615ull), "18446744073709551615", "the whole unsigned 64-bit range"},
        {pool.addNumberedPair("FM", 2, 4), "FM24", "two numbers side by side"},
        {pool.addNumberedPair("FM", 12, 0), "FM120", "the second number is not padded"},
        {pool.addNumberedWithSuffix("LFO", 1, " Speed"), "LFO1 Speed", "suffix after the number"},
        {pool.add(""), "", "an empty text is a text"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.made, c.expected) << c.why;
    // One text was added per case, so the sizes match only if the empty text counts as well.
    EXPECT_EQ(pool.size(), std::size(cases));
}

TEST(StringPoolTest, TextsNeverMoveWhileThePoolGrows)
{
    StringPool pool;
    // Holds bare pointers, as a descriptor does. The texts are short on purpose of the check: a
    // string that keeps short text inside itself would change its address when the list around it
    // grows.
    std::vector<const char*> early;
    for (std::uint64_t i = 0; i < 8; ++i)
        early.push_back(pool.addNumbered("Step ", i));
    // Enough more texts that the list holding them reallocates many times over.
    for (std::uint64_t i = 0; i < 5000; ++i)
        pool.addNumberedWithSuffix("Row", i, " Level");
    // Compares the content read through the old pointers with texts built anew, so memory that was
    // reused for another text would be noticed too.
    for (std::uint64_t i = 0; i < early.size(); ++i)
        EXPECT_EQ(std::string(early[i]), "Step " + std::to_string(i))
            << "the descriptor's pointer still reads its text";
}

TEST(StringPoolTest, TheSameTextTwiceIsTwoCopiesAndClearEmptiesThePool)
{
    StringPool pool;
    const std::string source = "Cutoff";
    // Equal texts are not shared: two calls give two addresses, and neither is the caller's, so
    // the source string may change or go without touching them.
    const char* first = pool.add(source);
    const char* second = pool.add(source);
    EXPECT_NE(first, second);
    EXPECT_NE(first, source.c_str()) << "the pool keeps its own copy";
    EXPECT_STREQ(first, "Cutoff");
    EXPECT_STREQ(second, "Cutoff");
    // Ends the life of both texts above, so first and second are not read after this line. The
    // pool itself stays usable and takes new texts.
    pool.clear();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_STREQ(pool.addNumbered("Note ", 1), "Note 1") << "a cleared pool is built again";
}
