/*
 * Keeps the digests of many prints in memory as text, keyed by print identifier, and compares or
 * replaces them one at a time. The constructor splits the file at its heading lines; a malformed
 * file sets damage, which makes both check and write refuse before they render. check goes from
 * the cheapest test to the dearest: equal text, then differences within tolerance, then a second
 * render.
 */
#include "tests/prints/DigestFile.h"

#include "tests/prints/PrintDigest.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Differences listed in a report at most; the count says how many more there are.
constexpr std::size_t listedDifferences = 8;

// With 11 differences the report has 8 lines and then "(3 more)"; with 8 or fewer there is no last
// line, so the unsigned subtraction never goes below zero.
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

DigestFile::DigestFile(std::string path) : file(std::move(path))
{
    // A file that cannot be opened leaves damage empty, so check answers Missing and write can
    // start the file.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    std::istringstream text(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    // Points into the map while further digests are added; std::map does not move its elements on
    // insertion, so it stays valid. The heading line is appended too, because the stored text must
    // equal PrintDigest::text, heading included.
    std::string* current = nullptr;
    int number = 0;
    for (std::string line; std::getline(text, line);)
    {
        ++number;
        if (const auto id = PrintDigest::printOfHeading(line))
        {
            if (digests.count(*id) != 0)
            {
                damage = "line " + std::to_string(number) + ": a second digest of " + *id;
                return;
            }
            current = &digests[*id];
        }
        else if (current == nullptr)
        {
            damage = "line " + std::to_string(number) + ": text before the first digest's heading";
            return;
        }
        *current += line + "\n";
    }
}

DigestFile::Check DigestFile::check(const ModulePrints::Print& print) const
{
    if (!damage.empty())
        return {Check::Differs, "the digest file " + file + " cannot be read: " + damage};
    const auto found = digests.find(print.id);
    if (found == digests.end())
        return {Check::Missing, "no digest of " + print.id + " in " + file +
                                    "; record it with `vantor-module-prints digest --write " + file + " --only " +
                                    print.id + "` and commit it"};
    const std::string& text = found->second;
    std::string error;
    const auto recorded = PrintDigest::parse(text, error);
    if (!recorded)
        return {Check::Differs, "the digest of " + print.id + " in " + file + " cannot be read: " + error};

    const PrintRender first = print.render();
    if (first.empty())
        return {Check::Differs, "it renders nothing: its module or instrument was not made"};
    const PrintDigest digest = PrintDigest::of(first);
    if (digest.text(print.id) == text)
        return {Check::Same, {}};
    // Reached when the texts differ, so small numeric changes can still pass as Within. The second
    // render below is made only when the tolerance is exceeded.
    const auto differences = digest.differencesFrom(*recorded, PrintDigest::soundTolerance);
    if (differences.empty())
        return {Check::Within, {}};
    if (!first.sameBits(print.render()))
        return {Check::Unstable, "two renders in one run differ; against the digest:\n" + reportOf(differences)};
    return {Check::Differs, reportOf(differences) + "\n(a change meant to alter this sound rewrites its digest with " +
                                "`vantor-module-prints digest --write " + file + " --only " + print.id + "`)"};
}

bool DigestFile::write(const ModulePrints::Print& print, bool& stable, std::string& error)
{
    // Reading stopped at the damaged line, so digests holds just the part before it, and writing
    // that back would drop the rest.
    if (!damage.empty())
    {
        error = "the digest file " + file + " cannot be read, so it is not written over: " + damage;
        return false;
    }
    const PrintRender render = print.render();
    if (render.empty())
    {
        error = print.id + " renders nothing: its module or instrument was not made";
        return false;
    }
    // An unstable print is still recorded, from its first render; stable only tells the caller. It
    // is left untouched when the render is empty.
    stable = render.sameBits(print.render());
    digests[print.id] = PrintDigest::of(render).text(print.id);
    std::string whole;
    // The map iterates in identifier order, so the file's layout does not depend on the order in
    // which prints were recorded.
    for (const auto& [id, text] : digests)
        whole += text;
    return ModulePrints::writeFile(file, whole, error);
}

std::vector<std::string> DigestFile::ids() const
{
    std::vector<std::string> held;
    for (const auto& [id, text] : digests)
        held.push_back(id);
    return held;
}
