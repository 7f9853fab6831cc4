#include "tests/prints/DigestFile.h"
#include "tests/prints/ModulePrints.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

// The sound check: every module the table builds and every library instrument sounds as
// its committed digest (digests.txt, beside the tool), within the digests' tolerance. A
// change meant to alter a sound rewrites that digest in the same commit
// (vantor-module-prints digest --write tests/prints/digests.txt --only ID).

namespace ModulePrints {

// A case names its print by its identifier in gtest's messages.
void PrintTo(const Print& print, std::ostream* out)
{
    *out << print.id;
}

} // namespace ModulePrints

namespace {

// Read once: every case checks its print against the same file.
const DigestFile& committedDigests()
{
    static const DigestFile digests(VANTOR_PRINT_DIGESTS);
    return digests;
}

class ModuleSoundTest : public ::testing::TestWithParam<ModulePrints::Print>
{
};

std::string caseName(const ::testing::TestParamInfo<ModulePrints::Print>& info)
{
    return ModulePrints::fileStem(info.param.id);
}

} // namespace

TEST_P(ModuleSoundTest, ItSoundsAsItsCommittedDigest)
{
    const DigestFile::Check check = committedDigests().check(GetParam());
    switch (check.outcome)
    {
    case DigestFile::Check::Same:
    case DigestFile::Check::Within: break;
    case DigestFile::Check::Unstable: GTEST_SKIP() << GetParam().id << " is unstable: " << check.report;
    case DigestFile::Check::Missing:
    case DigestFile::Check::Differs:
        FAIL() << GetParam().id << ": " << check.report << "\n(vantor-module-prints: " VANTOR_PRINTS_PROGRAM ")";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModuleAndInstrument, ModuleSoundTest, ::testing::ValuesIn(ModulePrints::allPrints()),
                         caseName);

// A digest left behind by a module renamed or removed would hold nothing to account.
TEST(ModuleSound, EveryDigestBelongsToAModuleOrInstrument)
{
    std::set<std::string> expected;
    for (const ModulePrints::Print& print : ModulePrints::allPrints())
        expected.insert(print.id);
    for (const std::string& id : committedDigests().ids())
        EXPECT_TRUE(expected.count(id) == 1)
            << id << " in " << VANTOR_PRINT_DIGESTS << " is the digest of no module or instrument the build makes";
}
