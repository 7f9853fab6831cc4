/*
 * Turns the program's arguments into a RenderOptions and writes the help text, both from one table
 * of options. parseOptions looks up each option in the table, takes the next argument as its value
 * when the entry names one, and lets the entry's function check and store it. Those functions
 * answer an empty string for success, and the first other answer ends the parse. Choices that
 * exclude each other are compared only once the whole line is read. helpText and optionNames walk
 * the same table, so a new entry reaches them and the parser together.
 */
#include "tools/render/RenderOptions.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>

namespace Render {

namespace {

// The engine writes silence below 44.1 kHz: a lower rate would only give a silent file.
constexpr double lowestSampleRate = 44100.0;
constexpr double highestSampleRate = 192000.0;
constexpr int largestBlockSize = 8192;
// An hour of generated signal is already more than any demonstration needs.
constexpr double longestDuration = 3600.0;
constexpr double longestTail = 60.0;

// from_chars has to consume the whole text: "6s" stops at the s and is refused, as are an empty
// text, a leading space and a plus sign. It does read "inf" and "nan", which isfinite turns down
// before a caller compares the value with its range.
bool readNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// "512.5" is refused because reading stops at the point, and a number too large for an int because
// from_chars reports it as out of range.
bool readInteger(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// One command-line option: its name, the name of its argument (empty for a switch),
// its help line and what it does with its argument; the answer is an error text.
struct Option
{
    const char* name;
    const char* argument;
    const char* help;
    std::function<std::string(RenderOptions&, const std::string&)> apply;
};

// The returned function keeps only the pointer to the member and works on whichever RenderOptions
// it is handed. It refuses an empty value because an empty member means that the option was not
// given, as picturePath and the conflict checks read it.
std::function<std::string(RenderOptions&, const std::string&)> text(std::string RenderOptions::*member)
{
    return [member](RenderOptions& options, const std::string& value) {
        if (value.empty())
            return std::string("needs a non-empty value");
        options.*member = value;
        return std::string();
    };
}

std::function<std::string(RenderOptions&, const std::string&)> number(double RenderOptions::*member, double lowest,
                                                                      double highest, const char* unit)
{
    // Captures by copy, because the function is kept in the static table long after the arguments
    // of this call are gone.
    return [=](RenderOptions& options, const std::string& value) {
        double parsed = 0.0;
        // Both bounds are allowed: a tail of 0 or 60 passes, 60.5 does not. The member is written
        // only after this check, so a refused value leaves it as it was.
        if (!readNumber(value, parsed) || parsed < lowest || parsed > highest)
        {
            std::ostringstream message;
            message << "needs a number from " << lowest << " to " << highest << " " << unit << ", not '" << value
                    << "'";
            return message.str();
        }
        options.*member = parsed;
        return std::string();
    };
}

const std::vector<Option>& options()
{
    // Built on the first call and unchanged afterwards, so the pointers optionNamed hands out stay
    // valid. The order here is the order of the help.
    static const std::vector<Option> table = {
        {"--preset", "NAME", "preset of the data archive, by name (default: the archive's initial preset)",
         text(&RenderOptions::preset)},
        {"--state", "FILE", "the sound to load instead of a preset: a .zntp preset file or a state saved by a host",
         text(&RenderOptions::stateFile)},
        {"--input", "FILE", "audio file to process (WAV, AIFF, FLAC or Ogg Vorbis) instead of a generated signal",
         text(&RenderOptions::inputFile)},
        {"--signal", "KIND", "generated test signal: sweep (default), noise (bursts) or drums (impulses on the beat)",
         [](RenderOptions& options, const std::string& value) {
             return signalKindNamed(value, options.signal) ? std::string()
                                                           : "needs sweep, noise or drums, not '" + value + "'";
         }},
        {"--duration", "SECONDS", "length of the generated signal (default 6)",
         number(&RenderOptions::duration, 0.1, longestDuration, "seconds")},
        {"--tail", "SECONDS", "silence rendered after the input, for delay and reverb tails (default 2)",
         number(&RenderOptions::tail, 0.0, longestTail, "seconds")},
        {"--end-when-quiet", "",
         "end the tail once the output has stayed below -90 dBFS for 0.5 s (--tail is then its longest)",
         [](RenderOptions& options, const std::string&) {
             options.endWhenQuiet = true;
             return std::string();
         }},
        {"--output", "FILE", "output WAV file, 32-bit float stereo (default out/render.wav)",
         text(&RenderOptions::outputFile)},
        {"--png", "FILE",
         "picture of the input and output waveforms and spectra (default: the output's name with .png)",
         text(&RenderOptions::pictureFile)},
        {"--no-png", "", "write no picture",
         [](RenderOptions& options, const std::string&) {
             options.writePicture = false;
             return std::string();
         }},
        {"--sample-rate", "HZ",
         "sample rate of the render (default: the input file's rate, 48000 for a generated signal and for an input "
         "below 44100 Hz, which is resampled: the engine is silent below 44.1 kHz)",
         number(&RenderOptions::sampleRate, lowestSampleRate, highestSampleRate, "Hz")},
        {"--block-size", "SAMPLES", "samples per processed block (default 512)",
         [](RenderOptions& options, const std::string& value) {
             int parsed = 0;
             if (!readInteger(value, parsed) || parsed < 1 || parsed > largestBlockSize)
                 return "needs a whole number from 1 to " + std::to_string(largestBlockSize) + ", not '" + value + "'";
             options.blockSize = parsed;
             return std::string();
         }},
        {"--tempo", "BPM", "host tempo in beats per minute (default 120; the automation file may change it)",
         number(&RenderOptions::tempo, 20.0, 999.0, "beats per minute")},
        {"--automation", "FILE", "JSON file with tempo and parameter automation (see below)",
         text(&RenderOptions::automationFile)},
        {"--data", "FOLDER", "data folder holding data.zntz (default: the installed product's data folder)",
         text(&RenderOptions::dataFolder)},
        {"--plugin", "PATH", "the VST3 bundle to load (default: ~/.vst3/Vantor FX.vst3)",
         text(&RenderOptions::pluginPath)},
        {"--quiet", "", "print no progress bar (one is drawn for a render of 10 s or more, on a terminal only)",
         [](RenderOptions& options, const std::string&) {
             options.quiet = true;
             return std::string();
         }},
        {"--list-presets", "", "list the presets of the data archive and exit",
         [](RenderOptions& options, const std::string&) {
             options.listPresets = true;
             return std::string();
         }},
        {"--list-parameters", "", "list the plug-in's parameters, by index and name, and exit",
         [](RenderOptions& options, const std::string&) {
             options.listParameters = true;
             return std::string();
         }},
        {"--help", "", "print this text",
         [](RenderOptions& options, const std::string&) {
             options.help = true;
             return std::string();
         }},
    };
    return table;
}

// Names have to match exactly: "--tempo=120" finds nothing, since a value is an argument of its
// own.
const Option* optionNamed(const std::string& name)
{
    for (const Option& option : options())
        if (name == option.name)
            return &option;
    return nullptr;
}

} // namespace

std::string RenderOptions::picturePath() const
{
    if (!pictureFile.empty())
        return pictureFile;
    // A dot starts an extension only when it lies past the last slash and not directly after it.
    // "out/render.wav" has its slash at 3 and its dot at 10 and becomes "out/render.png"; the dot
    // of "out.d/render" comes before the slash, so the result is "out.d/render.png"; "out/.take"
    // becomes "out/.take.png".
    const std::size_t slash = outputFile.find_last_of('/');
    const std::size_t dot = outputFile.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? outputFile.substr(0, dot) : outputFile) + ".png";
}

// Writes kind only for a name it knows, so the --signal entry can hand it the option itself and
// lose nothing on a wrong name.
bool signalKindNamed(const std::string& name, SignalKind& kind)
{
    if (name == "sweep")
        kind = SignalKind::Sweep;
    else if (name == "noise")
        kind = SignalKind::Noise;
    else if (name == "drums")
        kind = SignalKind::Drums;
    else
        return false;
    return true;
}

ParsedOptions parseOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    // options.signal holds Sweep by default, so its value cannot tell whether --signal was given;
    // even "--signal sweep" has to clash with --input.
    bool signalGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const Option* option = optionNamed(arguments[i]);
        if (option == nullptr)
        {
            parsed.error = "unknown option '" + arguments[i] + "' (--help lists them)";
            return parsed;
        }
        std::string value;
        if (*option->argument != '\0')
        {
            if (i + 1 == arguments.size())
            {
                parsed.error = std::string(option->name) + " needs " + option->argument;
                return parsed;
            }
            // Steps over the value so that the loop does not look it up as an option. It is taken
            // as it stands: in "--preset --quiet" the preset's name is "--quiet".
            value = arguments[++i];
        }
        signalGiven = signalGiven || std::string(option->name) == "--signal";
        // Options are applied as they come, so one given twice keeps its last value, and after an
        // error the options hold what was read before it.
        if (std::string problem = option->apply(parsed.options, value); !problem.empty())
        {
            parsed.error = std::string(option->name) + " " + problem;
            return parsed;
        }
    }
    // Checked after the loop, so the order of the options on the line does not matter. Only the
    // first clash found is reported, and --help does not skip these checks.
    const RenderOptions& options = parsed.options;
    if (!options.preset.empty() && !options.stateFile.empty())
        parsed.error = "--preset and --state both choose the sound: give one of them";
    else if (!options.inputFile.empty() && signalGiven)
        parsed.error = "--input and --signal both choose the input: give one of them";
    else if (!options.writePicture && !options.pictureFile.empty())
        parsed.error = "--png and --no-png contradict each other";
    else if (options.listPresets && options.listParameters)
        parsed.error = "--list-presets and --list-parameters: give one of them";
    return parsed;
}

std::string helpText()
{
    std::ostringstream help;
    help << "usage: vantor-render [options]\n\n"
            "Loads the Vantor FX VST3 bundle, renders an input file or a generated test signal through\n"
            "it and writes the result as a WAV file and a picture of both signals (PNG).\n\n"
            "options:\n";
    // Each option's text beside it, wrapped at a terminal's width under its own start.
    constexpr std::size_t indent = 26;
    constexpr std::size_t width = 100;
    for (const Option& option : options())
    {
        std::string line = std::string("  ") + option.name;
        if (*option.argument != '\0')
            line += std::string(" ") + option.argument;
        // "  --state FILE" is 14 characters long and gets 12 spaces; a name reaching the indent
        // would still get one, so the help never runs into it.
        line += std::string(line.size() < indent ? indent - line.size() : 1, ' ');
        std::istringstream words(option.help);
        bool first = true;
        for (std::string word; words >> word; first = false)
        {
            // The 1 is the space before the word: at 95 characters a word of four still fits and
            // one of five starts a new line. The first word stays beside the option's name
            // whatever its length, and the padding already separates it.
            if (!first && line.size() + 1 + word.size() > width)
            {
                help << line << "\n";
                line = std::string(indent, ' ') + word;
            }
            else
                line += (first ? "" : " ") + word;
        }
        // The loop writes a line only when the next word would overflow it, so the last one is
        // still waiting here.
        help << line << "\n";
    }
    help << "\nautomation file (--automation), times in seconds, values normalised from 0 to 1, linear\n"
            "between points and held before the first and after the last:\n"
            "  {\"tempo\": 120,   or   \"tempo\": [{\"time\": 0, \"bpm\": 100}, {\"time\": 8, \"bpm\": 140}],\n"
            "   \"parameters\": [{\"parameter\": \"Mix\", \"points\": [{\"time\": 0, \"value\": 0.2},\n"
            "                                                 {\"time\": 4, \"value\": 0.8}]}]}\n"
            "  A parameter is named as the plug-in names it, or given by its index (a whole number):\n"
            "  --list-parameters lists both.\n"
            "  Automated values are applied at the start of each block.\n"
            "\nexit status: 0 done, 1 a file or the plug-in failed (the message names it), 2 bad command line\n";
    return help.str();
}

std::vector<std::string> optionNames()
{
    std::vector<std::string> names;
    for (const Option& option : options())
        names.emplace_back(option.name);
    return names;
}

} // namespace Render
