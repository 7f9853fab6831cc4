// vantor-validate: a validation host for the Vantor FX bundle. It loads the bundle
// through JUCE's VST3 hosting as a host does and runs the checks of ValidationChecks
// over every preset, several rounds each: the long sweep beside the short runs of the
// test suite.

#include "platform/DataFolder.h"
#include "tools/validate/ScanAndOpenCheck.h"
#include "tools/validate/ValidateOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>

namespace {

// Swallows whatever is logged through JUCE, so that the console carries only the result lines and
// errors this program writes itself.
class QuietLogger final : public juce::Logger
{
    void logMessage(const juce::String&) override {}
};

// An empty list selects every check; otherwise the name must match an entry exactly, case
// included.
bool wanted(const std::vector<std::string>& chosen, const std::string& name)
{
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
}

// Returns the exit code: 0 when no run failed, 1 when one did, the product did not load or a
// preset is unknown. main keeps 2 for a bad command line.
int validate(const Validate::ValidateOptions& options)
{
    const std::string bundle = options.bundle.empty() ? juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                                            .getChildFile(".vst3/Vantor FX.vst3")
                                                            .getFullPathName()
                                                            .toStdString()
                                                      : options.bundle;
    const std::string data = options.dataFolder.empty() ? Platform::defaultDataFolder() : options.dataFolder;
    int failed = 0;
    int runs = 0;
    // The data folder as it is: this check needs no usable archive, the others do.
    if (wanted(options.checks, Validate::scanAndOpenCheckName))
    {
        // Runs once with the seed as given, whatever the presets and rounds, and before the
        // product is loaded below.
        const Validate::Findings findings = Validate::checkScanAndOpen(bundle, data, options.check);
        ++runs;
        std::cout << (findings.empty() ? "ok      " : "FAILED  ") << Validate::scanAndOpenCheckName << ", " << data
                  << std::endl;
        for (const std::string& finding : findings)
            std::cout << "        " << finding << std::endl;
        // Counts failed runs, not findings: a run with three findings adds 1.
        failed += findings.empty() ? 0 : 1;
        // Here the check was wanted, so a list of one entry names just this check, and the load
        // below is skipped. An empty list has size 0 and goes on.
        if (options.checks.size() == 1)
        {
            std::cout << runs - failed << " of " << runs << " runs passed" << std::endl;
            return failed == 0 ? 0 : 1;
        }
    }
    Validate::ProductUnderTest product;
    std::string error;
    if (!product.load(bundle, data, error))
    {
        std::cerr << "vantor-validate: " << error << std::endl;
        return 1;
    }
    std::vector<std::string> presets = options.presets.empty() ? product.presets() : options.presets;
    // Names are compared before the sweep starts, so a mistyped one ends the program here instead
    // of part way through the presets.
    for (const std::string& preset : presets)
        if (std::find(product.presets().begin(), product.presets().end(), preset) == product.presets().end())
        {
            std::cerr << "vantor-validate: the archive has no preset \"" << preset << "\"" << std::endl;
            return 1;
        }

    for (const Validate::Check& check : Validate::allChecks())
    {
        if (!wanted(options.checks, check.name))
            continue;
        for (const std::string& preset : presets)
            for (int round = 0; round < options.rounds; ++round)
            {
                Validate::CheckOptions run = options.check;
                // Base seed 5 with three rounds gives 5, 6 and 7, the same for each check and
                // preset. Round 0 adds nothing, so a printed seed passed as the base is used again
                // in the first round.
                run.seed = options.check.seed + static_cast<std::uint32_t>(round);
                const Validate::Findings findings = check.run(product, preset, run);
                ++runs;
                // std::endl flushes, so each result shows as soon as its run ends.
                std::cout << (findings.empty() ? "ok      " : "FAILED  ") << check.name << ", \"" << preset
                          << "\", seed " << run.seed << std::endl;
                for (const std::string& finding : findings)
                    std::cout << "        " << finding << std::endl;
                failed += findings.empty() ? 0 : 1;
            }
    }
    std::cout << runs - failed << " of " << runs << " runs passed" << std::endl;
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const Validate::ParsedValidateOptions parsed =
        Validate::parseValidateOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
    {
        std::cerr << "vantor-validate: " << parsed.error << std::endl;
        return 2;
    }
    // Tested after the error, so a command line that fails to parse returns 2 even if it also asks
    // for help.
    if (parsed.options.help)
    {
        std::cout << Validate::validateHelpText();
        return 0;
    }
    // This thread becomes JUCE's message thread, as a host's main thread is.
    const juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger logger;
    juce::Logger::setCurrentLogger(&logger);
    // The product lives inside this call, so it is destroyed while JUCE is still initialised.
    const int result = validate(parsed.options);
    // JUCE keeps only a pointer to the logger and does not own it, so it must be cleared before
    // the local object goes out of scope.
    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
