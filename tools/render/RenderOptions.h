#pragma once

#include <string>
#include <vector>

namespace Render {

/** The generated test signals the renderer offers instead of an input file. */
enum class SignalKind
{
    Sweep, // a sine sweeping from 20 Hz to 20 kHz on a logarithmic scale
    Noise, // bursts of white noise with silences between them
    Drums  // a drum-like pattern: low thumps, noisy snaps and short ticks on the tempo's grid
};

// What one run of vantor-render is asked to do: every command-line option, with its
// default applied.
struct RenderOptions
{
    std::string preset;    ///< a preset of the data archive, by name; empty: the initial preset
    std::string stateFile; ///< a saved engine state applied instead of a preset
    std::string inputFile; ///< an audio file to process; empty: the generated signal
    SignalKind signal = SignalKind::Sweep;
    double duration = 6.0;     ///< seconds of generated signal
    double tail = 2.0;         ///< seconds rendered after the input ends (with endWhenQuiet: at most)
    bool endWhenQuiet = false; ///< the tail ends once the output has stayed below quietLevel for quietSeconds
    std::string outputFile = "out/render.wav";
    std::string pictureFile; ///< empty: the output's name with ".png"
    bool writePicture = true;
    double sampleRate = 0.0; ///< 0: the input file's rate, else 48000
    int blockSize = 512;
    double tempo = 120.0; ///< beats per minute, unless the automation gives a tempo
    std::string automationFile;
    std::string dataFolder;      ///< empty: the product's data folder
    std::string pluginPath;      ///< empty: the installed bundle in ~/.vst3
    bool quiet = false;          ///< no progress bar
    bool listPresets = false;    ///< list the archive's presets instead of rendering
    bool listParameters = false; ///< list the plug-in's parameters instead of rendering
    bool help = false;

    /** The picture's path: pictureFile, or the output's path with ".png" in place of its extension. */
    std::string picturePath() const;
};

/** The level below which a tail that ends when quiet counts the output as quiet: -90 dBFS. */
inline constexpr double quietLevel = 3.1622776601683795e-5;

/** How long the output must stay below quietLevel for such a tail to end. */
inline constexpr double quietSeconds = 0.5;

/** A parsed command line: the options, or what is wrong with the line. */
struct ParsedOptions
{
    RenderOptions options;
    std::string error; ///< empty when the line was understood
};

/** Reads the arguments after the program name. */
ParsedOptions parseOptions(const std::vector<std::string>& arguments);

/** The text of --help: every option the parser accepts, with its default. */
std::string helpText();

/** The name of every option the parser accepts ("--preset", ...), in help order. */
std::vector<std::string> optionNames();

/** The signal kind named "sweep", "noise" or "drums"; false for any other name. */
bool signalKindNamed(const std::string& name, SignalKind& kind);

} // namespace Render
