// vantor-module-prints: the module prints (tests/prints/ModulePrints.h), recorded whole
// to compare a change with the tree before it, or in brief as the committed digests the
// sound check of the tests holds every module and instrument to.
//
//   vantor-module-prints record <folder> [--only ID]       every sample, one file per print
//   vantor-module-prints compare <folder> [--tolerance T] [--only ID]
//                                                          renders again and compares
//   vantor-module-prints digest --write <file> [--only ID]     writes the digests
//   vantor-module-prints digest --check <file> [--only ID]     the sound check's comparison
//
// A print whose two renders in one run differ (it draws on other randomness) is reported
// as "unstable" and is not held to the tolerance.

#include "tests/prints/DigestFile.h"
#include "tests/prints/ModulePrints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

// One file per print, named from its identifier made fit for a file name: "@Compressor" becomes
// "_Compressor.f32" in the folder.
std::string recordingPath(const std::string& folder, const std::string& id)
{
    return folder + "/" + ModulePrints::fileStem(id) + ".f32";
}

// The sizes are compared first because std::equal is given no end for b. Comparing bytes makes a
// NaN equal to an identical NaN and keeps 0.0 apart from -0.0.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; });
}

// The largest difference; NaN against NaN counts as none, NaN against a number as infinite.
double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Renders of different lengths have no sample-by-sample difference; infinity puts them outside
    // any finite tolerance.
    if (a.size() != b.size())
        return INFINITY;
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // NaN has to be handled before the maximum: std::max(largest, NaN) returns largest, so a
        // sample that turned into NaN would otherwise go unnoticed.
        if (std::isnan(a[i]) || std::isnan(b[i]))
        {
            if (std::isnan(a[i]) != std::isnan(b[i]))
                return INFINITY;
            continue;
        }
        // Subtracted as doubles, so the difference is not rounded to a float. An infinity against
        // a finite number gives infinity.
        largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
    }
    return largest;
}

// Returns 2 for a command line that cannot be understood, apart from the 1 that stands for a
// failed run.
int usage()
{
    std::fprintf(stderr,
                 "usage: vantor-module-prints record <folder> [--only ID]\n"
                 "       vantor-module-prints compare <folder> [--tolerance T] [--only ID]\n"
                 "       vantor-module-prints digest --write <file> [--only ID]\n"
                 "       vantor-module-prints digest --check <file> [--only ID]\n");
    return 2;
}

// record and compare: every sample of each print.
int recordOrCompare(const std::vector<ModulePrints::Print>& prints, bool record, const std::string& folder,
                    double tolerance)
{
    // When comparing, every print counted in made ends in exactly one of same, within, unstable or
    // failed. When recording, only made and unstable move.
    int made = 0, same = 0, within = 0, unstable = 0, failed = 0;
    for (const ModulePrints::Print& print : prints)
    {
        const PrintRender render = print.render();
        // A print that renders nothing is passed over without a line of output and is not counted.
        if (render.empty())
            continue;
        ++made;
        const std::vector<float> first = render.recording();
        const std::string path = recordingPath(folder, print.id);
        if (record)
        {
            std::string error;
            // The recording is the floats' bytes as they lie in memory, with no header, so
            // comparing relies on the same float layout and byte order.
            const std::string bytes(reinterpret_cast<const char*>(first.data()), first.size() * sizeof(float));
            // The first file that cannot be written ends the run; the recordings written before it
            // stay in the folder.
            if (!ModulePrints::writeFile(path, bytes, error))
            {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            // The first render is already on disk; this second one only tells whether the print
            // repeats itself. An unstable print is still recorded and does not fail the run.
            const bool stable = render.sameBits(print.render());
            std::printf("%-32s %s\n", print.id.c_str(), stable ? "recorded" : "recorded (unstable)");
            unstable += stable ? 0 : 1;
            continue;
        }
        // A missing recording counts as failed, so a module added since the folder was recorded
        // makes the comparison return 1 until it is recorded too.
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            std::printf("%-32s no recording\n", print.id.c_str());
            ++failed;
            continue;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Copied into a vector of floats rather than read through a cast pointer, since the bytes
        // of a string need not be aligned for float.
        std::vector<float> recorded(bytes.size() / sizeof(float));
        std::memcpy(recorded.data(), bytes.data(), recorded.size() * sizeof(float));
        // The exact match is tried first, which spares an unchanged print both the search for the
        // largest difference and a second render.
        if (sameBits(first, recorded))
        {
            ++same;
            continue;
        }
        const double difference = largestDifference(first, recorded);
        // Only a render that moved needs the second one that tells whether it is stable.
        if (!render.sameBits(print.render()))
        {
            ++unstable;
            std::printf("%-32s unstable (largest difference %g)\n", print.id.c_str(), difference);
        }
        else if (difference <= tolerance)
        {
            ++within;
            std::printf("%-32s within tolerance (largest difference %g)\n", print.id.c_str(), difference);
        }
        else
        {
            ++failed;
            std::printf("%-32s DIFFERS (largest difference %g)\n", print.id.c_str(), difference);
        }
    }
    if (record)
        std::printf("%d modules recorded in %s (%d unstable)\n", made, folder.c_str(), unstable);
    else
        std::printf("%d modules: %d the same to the bit, %d within %g, %d unstable, %d differ or missing\n", made, same,
                    within, tolerance, unstable, failed);
    // Unstable prints do not affect the result. Recording leaves failed at 0, so it returns 0 once
    // every file is written.
    return failed == 0 ? 0 : 1;
}

// digest --write and --check: the committed digests.
int writeOrCheckDigests(const std::vector<ModulePrints::Print>& prints, bool write, const std::string& path)
{
    DigestFile digests(path);
    int count = 0, same = 0, within = 0, unstable = 0, failed = 0;
    for (const ModulePrints::Print& print : prints)
    {
        ++count;
        if (write)
        {
            bool stable = true;
            std::string error;
            // As with whole recordings, the first failure ends the run, and an unstable print is
            // written all the same and only marked as such.
            if (!digests.write(print, stable, error))
            {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            std::printf("%-32s %s\n", print.id.c_str(), stable ? "written" : "written (unstable)");
            unstable += stable ? 0 : 1;
            continue;
        }
        const DigestFile::Check check = digests.check(print);
        // The continue statements go on with the next print, so a print that passes prints
        // nothing; break leaves only the switch and falls through to the report below.
        switch (check.outcome)
        {
        case DigestFile::Check::Same: ++same; continue;
        case DigestFile::Check::Within: ++within; continue;
        case DigestFile::Check::Unstable: ++unstable; break;
        case DigestFile::Check::Missing:
        case DigestFile::Check::Differs: ++failed; break;
        }
        std::string report = "  " + check.report;
        // Indents each further line of the report. The search resumes at + 3, just past the line
        // break and the two spaces put in: in "a\nb" the break is at 1, the spaces go to 2 and 3,
        // and the search goes on at 4.
        for (std::size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 3))
            report.insert(at + 1, "  ");
        const char* verdict = check.outcome == DigestFile::Check::Unstable  ? "unstable"
                              : check.outcome == DigestFile::Check::Missing ? "NO DIGEST"
                                                                            : "DIFFERS";
        std::printf("%-32s %s\n%s\n", print.id.c_str(), verdict, report.c_str());
    }
    if (write)
        std::printf("%d digests written in %s (%d unstable)\n", count, path.c_str(), unstable);
    else
        std::printf("%d prints: %d as their digest, %d within its tolerance, %d unstable, %d differ or missing\n",
                    count, same, within, unstable, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Every command needs at least one argument after it, so argv[2] can be read below as a mode
    // or as the folder.
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    int next = 2;
    std::string mode;
    if (command == "digest")
    {
        mode = argv[next++];
        // The mode has been taken by now, so next is 3 and a fourth argument must be there to name
        // the file.
        if ((mode != "--write" && mode != "--check") || next >= argc)
            return usage();
    }
    else if (command != "record" && command != "compare")
        return usage();
    // A folder of whole prints, or the file of the committed digests.
    const std::string where = argv[next++];
    double tolerance = 1e-5;
    std::string only;
    // Options come as name and value pairs, hence the step of 2; a name without its value is
    // refused. A tolerance is accepted for compare alone, the one command that uses it here.
    for (int i = next; i < argc; i += 2)
    {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (option == "--tolerance" && command == "compare")
            tolerance = std::atof(argv[i + 1]);
        else if (option == "--only")
            only = argv[i + 1];
        else
            return usage();
    }
    // Passing an error code keeps create_directories from throwing on failure. The code itself is
    // not read: the folder test that follows reports a folder that could not be made.
    std::error_code failure;
    if (command == "record")
        std::filesystem::create_directories(where, failure);
    // Only record creates the folder, so a mistyped path given to compare stops here instead of
    // listing every print as having no recording.
    if (command != "digest" && !std::filesystem::is_directory(where))
    {
        std::fprintf(stderr, "no folder %s\n", where.c_str());
        return 1;
    }

    std::vector<ModulePrints::Print> prints = ModulePrints::allPrints();
    if (!only.empty())
    {
        // The identifier must match whole and in the same case; a part of a name selects nothing.
        std::erase_if(prints, [&](const ModulePrints::Print& print) { return print.id != only; });
        // Without this an unknown identifier would leave no prints to check, and a run over none
        // of them would return 0 as if it had passed.
        if (prints.empty())
        {
            std::fprintf(stderr, "no module or instrument %s\n", only.c_str());
            return 1;
        }
    }
    if (command == "digest")
        return writeOrCheckDigests(prints, mode == "--write", where);
    return recordOrCompare(prints, command == "record", where, tolerance);
}
