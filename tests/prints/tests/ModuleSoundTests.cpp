#include "tests/prints/DigestFolder.h"
#include "tests/prints/ModulePrints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

// The sound check: every module the table builds and every library instrument sounds as
// its committed digest (digests/, beside the tool), within the digests' tolerance. A
// change meant to alter a sound rewrites that digest in the same commit
// (vantor-module-prints digest --write tests/prints/digests --only ID).

namespace ModulePrints {

// A case names its print by its identifier in gtest's messages.
void PrintTo(const Print& print, std::ostream* out)
{
    *out << print.id;
}

} // namespace ModulePrints

namespace {

const char* const digestFolder = VANTOR_PRINT_DIGESTS;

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
    const DigestFolder::Check check = DigestFolder(digestFolder).check(GetParam());
    switch (check.outcome)
    {
        case DigestFolder::Check::Same:
        case DigestFolder::Check::Within: break;
        case DigestFolder::Check::Unstable: GTEST_SKIP() << GetParam().id << " is unstable: " << check.report;
        case DigestFolder::Check::Missing:
        case DigestFolder::Check::Differs:
            FAIL() << GetParam().id << ": " << check.report << "\n(vantor-module-prints: " VANTOR_PRINTS_PROGRAM ")";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModuleAndInstrument, ModuleSoundTest, ::testing::ValuesIn(ModulePrints::allPrints()),
                         caseName);

// A digest left behind by a module renamed or removed would hold nothing to account.
TEST(ModuleSound, EveryDigestBelongsToAModuleOrInstrument)
{
    std::set<std::string> expected;
    const DigestFolder folder(digestFolder);
    for (const ModulePrints::Print& print : ModulePrints::allPrints())
        expected.insert(std::filesystem::path(folder.pathOf(print.id)).filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(digestFolder))
        EXPECT_TRUE(expected.count(entry.path().filename().string()) == 1)
            << entry.path() << " is the digest of no module or instrument the build makes";
}
