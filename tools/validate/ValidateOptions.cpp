/*
 * Turns the command line into ValidateOptions and writes the help text. Arguments are read from
 * left to right, and the first wrong one ends the reading with an error; an empty error means that
 * all were accepted. Both the parser and the help take the check names from allChecks() and add
 * the scan-and-open check themselves, so a check added to that list is accepted and shown without
 * a change here.
 */
#include "tools/validate/ValidateOptions.h"

#include "tools/validate/ScanAndOpenCheck.h"

#include <charconv>

namespace Validate {

namespace {

// A whole number of at least least, the whole text; false for anything else.
bool readCount(const std::string& text, long long least, long long& value)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // "12x" stops at the x and is refused, though value then holds 12. Empty text, a leading space
    // or plus sign, and a number too large for long long fail as well.
    return error == std::errc() && at == end && value >= least;
}

bool readSeconds(const std::string& text, double& value)
{
    try
    {
        std::size_t used = 0;
        value = std::stod(text, &used);
        // "1.5s" uses 3 of its 4 characters and is refused; a NaN fails the comparisons. The value
        // is written before this test, so "601" leaves 601 behind along with the false.
        return used == text.size() && value > 0.0 && value <= 600.0;
    }
    catch (...)
    {
        // stod throws when the text holds no number or one outside the range of double.
        return false;
    }
}

} // namespace

ParsedValidateOptions parseValidateOptions(const std::vector<std::string>& arguments)
{
    ParsedValidateOptions parsed;
    ValidateOptions& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h")
        {
            // Reading goes on after the flag, so a wrong argument later on still gives an error.
            options.help = true;
            continue;
        }
        // Every option but help takes a value, so a name in last place is an error, worded by
        // whether the name is known.
        if (i + 1 >= arguments.size())
        {
            parsed.error = name == "--plugin" || name == "--data" || name == "--preset" || name == "--check" ||
                                   name == "--rounds" || name == "--seed" || name == "--seconds" ||
                                   name == "--instances"
                               ? name + " needs a value"
                               : "unknown option " + name;
            return parsed;
        }
        // The value is consumed whatever it looks like: "--preset --help" asks for a preset called
        // "--help".
        const std::string& value = arguments[++i];
        // Wider than the fields it ends in, so limits are tested before the cast: seed 4294967295
        // fits, 4294967296 is refused.
        long long count = 0;
        if (name == "--plugin")
            options.bundle = value;
        else if (name == "--data")
            options.dataFolder = value;
        else if (name == "--preset")
            options.presets.push_back(value);
        else if (name == "--check")
        {
            // Compared separately because this check runs on paths rather than on a loaded product
            // and preset, and so is not in allChecks().
            bool known = value == scanAndOpenCheckName;
            for (const Check& check : allChecks())
                known = known || value == check.name;
            if (!known)
            {
                parsed.error = "unknown check \"" + value + "\" (--help lists them)";
                return parsed;
            }
            options.checks.push_back(value);
        }
        else if (name == "--rounds" && readCount(value, 1, count) && count <= 1000)
            options.rounds = static_cast<int>(count);
        else if (name == "--seed" && readCount(value, 0, count) && count <= 0xffffffffLL)
            options.check.seed = static_cast<std::uint32_t>(count);
        else if (name == "--instances" && readCount(value, 1, count) && count <= 64)
            options.check.instances = static_cast<int>(count);
        else if (name == "--seconds" && readSeconds(value, options.check.seconds))
            continue;
        else if (name == "--rounds" || name == "--seed" || name == "--instances" || name == "--seconds")
        {
            // Reached when a numeric option's own branch refused its value: "--rounds 0",
            // "--rounds 1001" and "--rounds ten" all end here.
            parsed.error = "the value of " + name + " is out of range: " + value;
            return parsed;
        }
        else
        {
            parsed.error = "unknown option " + name;
            return parsed;
        }
    }
    return parsed;
}

std::string validateHelpText()
{
    // The defaults are written out as text, so a changed default in the option structs must be
    // changed here too.
    std::string text =
        "vantor-validate: does to the Vantor FX bundle what hosts do, preset by preset, and reports what broke.\n"
        "\n"
        "  --plugin <bundle>     the Vantor FX.vst3 folder (default: the one in ~/.vst3)\n"
        "  --data <folder>       the data folder holding data.zntz (default: the product's data folder)\n"
        "  --preset <name>       a preset of the archive; repeatable (default: every preset)\n"
        "  --check <name>        one check; repeatable (default: every check)\n"
        "  --rounds <n>          runs of each check per preset, with seeds seed, seed + 1 ... (default 3)\n"
        "  --seed <n>            the first seed of block sizes, values and damaged states (default 1)\n"
        "  --seconds <s>         audio each instance plays per run (default 1)\n"
        "  --instances <n>       instances alive at once in the many-instances check (default 4)\n"
        "\n"
        "Checks:\n";
    for (const Check& check : allChecks())
        text += "  " + std::string(check.name) + "\n";
    text += "  " + std::string(scanAndOpenCheckName) +
            " (once, not per preset: the bundle scanned, an instance made, played, its state and editor used,\n"
            "    with the data folder as it is, even without a usable archive)\n";
    text +=
        "\nExit status: 0 when every check passed, 1 when one found a fault or the bundle did not load, 2 for a "
        "wrong command line.\n";
    return text;
}

} // namespace Validate
