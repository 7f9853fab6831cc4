/*
 * Compares a print with the digest in its own file and rewrites that file on request. Nothing is
 * cached between calls: check reads the file each time, so it sees a digest written just before.
 * An unreadable digest affects its own print and no other.
 */
#include "tests/prints/DigestFolder.h"

#include "tests/prints/PrintDigest.h"

#include <cstddef>
#include <fstream>
#include <iterator>

namespace {

// Differences listed in a report at most; the count says how many more there are.
constexpr std::size_t listedDifferences = 8;

// Nine differences give eight lines and "(1 more)"; an empty list gives an empty string.
std::string reportOf(const std::vector<std::string>& differences)
{
    std::string report;
    for (std::size_t i = 0; i < differences.size() && i < listedDifferences; ++i)
        report += (i == 0 ? "" : "\n") + differences[i];
    if (differences.size() > listedDifferences)
        report += "\n(" + std::to_string(differences.size() - listedDifferences) + " more)";
    return report;
}

} // namespace

// An identifier "a.b" gives "<folder>/a_b.txt"; check and write both come through here, so they
// agree on the file.
std::string DigestFolder::pathOf(const std::string& id) const
{
    return folder + "/" + ModulePrints::fileStem(id) + ".txt";
}

DigestFolder::Check DigestFolder::check(const ModulePrints::Print& print) const
{
    const std::string path = pathOf(print.id);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {Check::Missing, "no digest " + path + "; record it with `vantor-module-prints digest --write " + folder +
                                    " --only " + print.id + "` and commit it"};
    // Binary mode and a whole-file read keep the bytes as they stand, since the Same outcome needs
    // the text to match exactly, line ends included.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto recorded = PrintDigest::parse(text, error);
    if (!recorded)
        return {Check::Differs, "the digest " + path + " cannot be read: " + error};

    const PrintRender first = print.render();
    if (first.empty())
        return {Check::Differs, "it renders nothing: its module or instrument was not made"};
    const PrintDigest digest = PrintDigest::of(first);
    if (digest.text(print.id) == text)
        return {Check::Same, {}};
    // A print whose renders vary but stay within the tolerance ends as Within, without a second
    // render.
    const auto differences = digest.differencesFrom(*recorded, PrintDigest::soundTolerance);
    if (differences.empty())
        return {Check::Within, {}};
    if (!first.sameBits(print.render()))
        return {Check::Unstable, "two renders in one run differ; against the digest:\n" + reportOf(differences)};
    return {Check::Differs, reportOf(differences) + "\n(a change meant to alter this sound rewrites " + path +
                                " with `vantor-module-prints digest --write " + folder + " --only " + print.id + "`)"};
}

bool DigestFolder::write(const ModulePrints::Print& print, bool& stable, std::string& error) const
{
    const PrintRender render = print.render();
    if (render.empty())
    {
        error = print.id + " renders nothing: its module or instrument was not made";
        return false;
    }
    // Renders again to compare bits, but the digest comes from the first render.
    stable = render.sameBits(print.render());
    // The old file is not read, so one that no longer parses is simply replaced. The folder must
    // exist already: opening the temporary file does not create it.
    return ModulePrints::writeFile(pathOf(print.id), PrintDigest::of(render).text(print.id), error);
}
