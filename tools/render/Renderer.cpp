#include "tools/render/Renderer.h"

#include "platform/DataFolder.h"
#include "tools/render/AlertCapture.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/Automation.h"
#include "tools/render/DataArchive.h"
#include "tools/render/HostState.h"
#include "tools/render/OutputFile.h"
#include "tools/render/PluginHost.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderPicture.h"
#include "tools/render/TestSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>

#include <unistd.h>

namespace Render {

namespace {

// The engine writes silence below this rate: an input slower than it is rendered at the default.
constexpr double lowestEngineRate = 44100.0;
constexpr double defaultSampleRate = 48000.0;

const char* signalName(SignalKind kind)
{
    switch (kind)
    {
    case SignalKind::Sweep: return "sine sweep";
    case SignalKind::Noise: return "noise bursts";
    case SignalKind::Drums: return "drum pattern";
    }
    return "";
}

/** The bundle the options name, or the one hosts find in the user's folder. */
std::string bundlePathOf(const RenderOptions& options)
{
    if (!options.pluginPath.empty())
        return options.pluginPath;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.vst3/Vantor FX.vst3";
}

/** The data folder the options name, or the product's. */
std::string dataFolderOf(const RenderOptions& options)
{
    return absolutePath(options.dataFolder.empty() ? Platform::defaultDataFolder() : options.dataFolder);
}

std::string joined(const juce::StringArray& names)
{
    return names.isEmpty() ? std::string("none") : names.joinIntoString(", ").toStdString();
}

// The plug-in's parameters as a host lists them: the engine's own, and the 2,080 "MIDI CC"
// ones (16 channels of 130 controllers) that JUCE's VST3 wrapper adds for a plug-in that
// takes MIDI, which are told as one range rather than named one by one.
struct ParameterList
{
    explicit ParameterList(const juce::StringArray& names)
    {
        for (int index = 0; index < names.size(); ++index)
        {
            if (!names[index].startsWith("MIDI CC "))
            {
                own.emplace_back(index, names[index].toStdString());
                continue;
            }
            if (midiControllers++ == 0)
                firstMidi = {index, names[index].toStdString()};
            lastMidi = {index, names[index].toStdString()};
        }
    }

    /** The engine's names, then the range of the MIDI CC parameters, as one line. */
    std::string describe() const
    {
        juce::StringArray names;
        for (const auto& [index, name] : own)
            names.add(name);
        return joined(names) + (midiControllers == 0 ? std::string() : "; and " + midiRange());
    }

    /** "2080 "MIDI CC" parameters, indices 15 to 2094 ("MIDI CC 0|0" to "MIDI CC 15|129")". */
    std::string midiRange() const
    {
        return std::to_string(midiControllers) + " \"MIDI CC\" parameters, indices " + std::to_string(firstMidi.first) +
               " to " + std::to_string(lastMidi.first) + " (\"" + firstMidi.second + "\" to \"" + lastMidi.second +
               "\")";
    }

    std::vector<std::pair<int, std::string>> own;
    int midiControllers = 0;
    std::pair<int, std::string> firstMidi;
    std::pair<int, std::string> lastMidi;
};

std::string decibelText(float peak)
{
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    if (peak > 0.0f)
        text << 20.0 * std::log10(peak) << " dBFS";
    else
        text << "silent";
    return text.str();
}

// A peak above +100 dBFS (100,000 times full scale) is no sound but an overflow: a chain
// of sixteen gains at their +6 dB on the noise bursts stays under it (+84 dBFS), and every
// preset made to be heard plays far below (the demo's within 6 dB of their input).
constexpr float absurdPeak = 1.0e5f;

/** The first sample of the block's two channels above absurdPeak, frame by frame; frame -1 when none is. */
struct AbsurdSample
{
    int frame = -1;
    int channel = 0;
    float value = 0.0f;
};

AbsurdSample firstAbsurd(const juce::AudioBuffer<float>& block, int frames) noexcept
{
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (const float value = std::abs(block.getSample(channel, i)); value > absurdPeak)
                return {i, channel, value};
    return {};
}

// What the render is to play and with which sound, once every file has been checked.
// The input is read block by block while the render runs.
struct Job
{
    std::unique_ptr<AudioFileReader> file;
    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<SignalGenerator> generator;
    AudioSource input;
    std::int64_t inputLength = 0;
    double sampleRate = 0.0;
    std::string inputName;
    Automation automation;
    juce::MemoryBlock state;
    std::string soundName;
    std::string soundFile; ///< where the sound comes from, for messages
    std::string dataFolder;
};

// How the plug-in took the job's state.
enum class StateTaken
{
    whole,
    refused, ///< it kept the sound it had
    inPart,  ///< it left something out, and said what
    unknown, ///< the plug-in cannot say what it left out
};

/**
 * Applies the job's state to the plug-in; what it left out, the engine's own word on it,
 * goes to leftOut. Whether the engine took the state is its word too: one it refuses it
 * keeps to give back to a host that saves, so the plug-in's saved state does not tell. The
 * alerts the engine writes to standard error meanwhile (it has no display) go to told, for
 * the run to tell once; they decide nothing, and every other text written there passes on
 * as it is: other threads and libraries write there too.
 */
StateTaken applyState(PluginHost& plugin, const Job& job, std::string& leftOut, std::vector<AlertCapture::Alert>& told)
{
    AlertCapture alerts;
    plugin.setState(job.state);
    told = alerts.finish();
    PluginHost::StateOutcome outcome;
    if (!plugin.lastStateOutcome(outcome))
        return StateTaken::unknown;
    leftOut = outcome.leftOut;
    return outcome.refused ? StateTaken::refused : leftOut.empty() ? StateTaken::whole : StateTaken::inPart;
}

bool prepare(const RenderOptions& options, Job& job, std::string& error)
{
    if (!options.automationFile.empty() && !job.automation.load(options.automationFile, error))
        return false;

    if (!options.inputFile.empty())
    {
        job.file = std::make_unique<AudioFileReader>();
        if (!job.file->open(options.inputFile, error))
            return false;
        const double fileRate = job.file->sampleRate();
        job.sampleRate = options.sampleRate > 0.0       ? options.sampleRate
                         : fileRate >= lowestEngineRate ? fileRate
                                                        : defaultSampleRate;
        AudioFileReader* file = job.file.get();
        job.input = [file](juce::AudioBuffer<float>& block, int frames, std::string& problem) {
            return file->read(block, frames, problem);
        };
        job.inputLength = file->length();
        if (fileRate != job.sampleRate)
        {
            job.resampler = std::make_unique<Resampler>(job.input, file->length(), fileRate, job.sampleRate);
            Resampler* resampler = job.resampler.get();
            job.input = [resampler](juce::AudioBuffer<float>& block, int frames, std::string& problem) {
                return resampler->read(block, frames, problem);
            };
            job.inputLength = resampler->length();
        }
        job.inputName = juce::File(juce::String(options.inputFile)).getFileName().toStdString();
    }
    else
    {
        job.sampleRate = options.sampleRate > 0.0 ? options.sampleRate : defaultSampleRate;
        job.generator = std::make_unique<SignalGenerator>(options.signal, job.sampleRate, options.duration,
                                                          job.automation.tempoAt(0.0, options.tempo));
        SignalGenerator* generator = job.generator.get();
        job.input = [generator](juce::AudioBuffer<float>& block, int frames, std::string&) {
            generator->next(block, frames);
            return true;
        };
        job.inputLength = generator->length();
        job.inputName = signalName(options.signal);
    }

    if (!options.stateFile.empty())
    {
        if (!HostState::fromFile(options.stateFile, job.state, error))
            return false;
        job.soundName = "state " + juce::File(juce::String(options.stateFile)).getFileName().toStdString();
        job.soundFile = "the saved state " + options.stateFile;
    }

    job.dataFolder = dataFolderOf(options);
    DataArchive archive;
    if (!archive.open(job.dataFolder, error))
        return false;
    if (options.stateFile.empty())
    {
        const std::string preset =
            options.preset.empty() ? archive.initialPreset() : archive.findPreset(options.preset);
        if (preset.empty())
        {
            juce::StringArray names;
            for (const std::string& name : archive.presetNames())
                names.add(name);
            error = options.preset.empty() ? archive.path() + " holds no preset"
                                           : "unknown preset \"" + options.preset + "\" in " + archive.path() +
                                                 " (its presets: " + joined(names) + ")";
            return false;
        }
        job.state = HostState::forEngineState(archive.presetReference(preset));
        job.soundName = "preset \"" + preset + "\"";
        job.soundFile = "the preset \"" + preset + "\" of " + archive.path();
    }

    // No output may be a file the run reads or loads, nor the other output: it would be gone
    // before it was read, and a plug-in or program written over stops working for every host
    // and user of it.
    std::vector<std::pair<std::string, std::string>> outputs{{"audio output", options.outputFile}};
    if (options.writePicture)
        outputs.emplace_back("picture", options.picturePath());
    const auto reads = [](const std::string& what, const std::string& path) {
        return Tools::ReadFile{"the " + what + " " + path, path.empty() ? path : absolutePath(path),
                               "which the render reads"};
    };
    const std::string bundle = absolutePath(bundlePathOf(options));
    return checkOutputs(outputs,
                        {reads("input file", options.inputFile),
                         reads("saved state", options.stateFile),
                         reads("automation file", options.automationFile),
                         reads("data archive", archive.path()),
                         {"the plug-in's library " + PluginHost::libraryOf(bundle), PluginHost::libraryOf(bundle),
                          "which the render loads"},
                         {"the plug-in's bundle " + bundle, bundle, "which the render loads", true},
                         Tools::thisProgram("vantor-render")},
                        error);
}

int listPresets(const RenderOptions& options, std::ostream& out, std::ostream& errors)
{
    DataArchive archive;
    std::string error;
    if (!archive.open(dataFolderOf(options), error))
    {
        errors << "vantor-render: " << error << std::endl;
        return Renderer::failed;
    }
    out << "Presets of " << archive.path() << " (--preset takes a name):\n";
    for (const std::string& name : archive.presetNames())
        out << name << (name == archive.initialPreset() ? " (the initial preset)" : "") << "\n";
    out.flush();
    return Renderer::done;
}

int listParameters(const RenderOptions& options, std::ostream& out, std::ostream& errors)
{
    std::string error;
    const std::string dataFolder = dataFolderOf(options);
    DataArchive archive;
    PluginHost plugin;
    if (archive.open(dataFolder, error))
    {
        ::setenv(Platform::dataFolderEnvironmentVariable, dataFolder.c_str(), 1);
        if (plugin.load(bundlePathOf(options), options.sampleRate > 0.0 ? options.sampleRate : defaultSampleRate,
                        options.blockSize, error))
            error.clear();
    }
    if (!error.empty())
    {
        errors << "vantor-render: " << error << std::endl;
        return Renderer::failed;
    }
    const ParameterList parameters(plugin.parameterNames());
    out << "Parameters of Vantor FX (an automation lane names one by its name or its index):\n";
    for (const auto& [index, name] : parameters.own)
    {
        std::string number = std::to_string(index);
        out << std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') << number << "  " << name << "\n";
    }
    if (parameters.midiControllers > 0)
        out << "and " << parameters.midiRange()
            << ": the MIDI controllers of 16 channels, which a VST3 plug-in that takes MIDI has as parameters\n";
    out.flush();
    plugin.close();
    return Renderer::done;
}

} // namespace

int Renderer::run(const RenderOptions& options, std::ostream& out, std::ostream& errors)
{
    const auto fail = [&errors](const std::string& message) {
        errors << "vantor-render: " << message << std::endl;
        return failed;
    };

    std::string error;
    if (options.listPresets)
        return listPresets(options, out, errors);
    if (options.listParameters)
        return listParameters(options, out, errors);

    Job job;
    if (!prepare(options, job, error))
        return fail(error);
    const double sampleRate = job.sampleRate;

    // The engine finds its data through the product's data-folder setting, read when it is created.
    ::setenv(Platform::dataFolderEnvironmentVariable, job.dataFolder.c_str(), 1);
    PluginHost plugin;
    // What the plug-in tells as it is made is about its data (missing, damaged, of another
    // parameter list): held, to be the reason where the state is then refused.
    std::vector<AlertCapture::Alert> toldAtLoad;
    {
        AlertCapture alerts;
        const bool loaded = plugin.load(bundlePathOf(options), sampleRate, options.blockSize, error);
        toldAtLoad = alerts.finish();
        if (!loaded)
        {
            for (const AlertCapture::Alert& alert : toldAtLoad)
                errors << alert.line() << "\n";
            return fail(error);
        }
    }
    std::string leftOut;
    std::vector<AlertCapture::Alert> told;
    const StateTaken taken = applyState(plugin, job, leftOut, told);
    std::string dataWords;
    for (const AlertCapture::Alert& alert : toldAtLoad)
    {
        if (taken == StateTaken::refused)
            dataWords += (dataWords.empty() ? "" : " ") + alert.message;
        else
            errors << alert.line() << "\n";
    }
    if (taken == StateTaken::refused && !dataWords.empty())
        return fail("the plug-in could not use its data, so it played nothing of " + job.soundFile + ": " + dataWords);
    // The engine's alerts that the message below says are not told again.
    std::string engineWords;
    for (const AlertCapture::Alert& alert : told)
    {
        if (taken == StateTaken::refused)
            engineWords += (engineWords.empty() ? "" : " ") + alert.message;
        else if (taken != StateTaken::inPart || leftOut.find(alert.message) == std::string::npos)
            errors << alert.line() << "\n";
    }
    switch (taken)
    {
    case StateTaken::whole: break;
    case StateTaken::refused:
        return fail("the plug-in refused " + job.soundFile +
                    (engineWords.empty() ? " (damaged, or not made for this product) and kept the sound it had"
                                         : " and kept the sound it had: " + engineWords));
    case StateTaken::inPart: return fail("the plug-in took " + job.soundFile + " only in part: " + leftOut);
    case StateTaken::unknown:
        return fail("the plug-in cannot say whether it took " + job.soundFile +
                    " whole (a bundle older than this renderer? build and install it again)");
    }

    std::vector<juce::AudioProcessorParameter*> automated;
    for (const Automation::Lane& lane : job.automation.lanes())
    {
        juce::AudioProcessorParameter* parameter = plugin.parameterFor(lane);
        if (parameter == nullptr)
            return fail(options.automationFile + ": the plug-in has no " + lane.describe() + " (its parameters: " +
                        ParameterList(plugin.parameterNames()).describe() + "; --list-parameters lists them)");
        // Two lanes of one parameter would fight block by block, the last one winning.
        if (const auto other = std::find(automated.begin(), automated.end(), parameter); other != automated.end())
            return fail(options.automationFile + ": lanes " + std::to_string(other - automated.begin() + 1) + " and " +
                        std::to_string(automated.size() + 1) + " both move the parameter \"" +
                        parameter->getName(1024).toStdString() + "\"");
        automated.push_back(parameter);
    }

    // Lengths in frames are 64-bit throughout: an hour at the highest rate is past what an int holds.
    const std::int64_t inputLength = job.inputLength;
    const std::int64_t length = inputLength + static_cast<std::int64_t>(std::llround(options.tail * sampleRate));
    // A tail that ends when quiet ends quietFrames after the last frame at or above the
    // quiet level, once the input is over: frame by frame, so at any block size alike.
    const auto quietFrames = static_cast<std::int64_t>(std::llround(quietSeconds * sampleRate));
    std::int64_t lastLoud = -1;
    std::int64_t rendered = length;
    WavFileWriter output;
    if (!output.open(options.outputFile, sampleRate, error))
        return fail(error);
    std::unique_ptr<RenderPicture> picture;
    if (options.writePicture)
        picture = std::make_unique<RenderPicture>(length, sampleRate);
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;

    // One block at a time from the input through the plug-in into the file and the picture:
    // what the render holds does not grow with its length.
    juce::AudioBuffer<float> block(2, options.blockSize);
    // What the plug-in says while it plays and as it is released is about the render (blocks
    // it passed as silence in place of no sound): held from here, to be told as the render
    // ends, while the progress goes to standard error as it was.
    const int terminalCopy = ::dup(STDERR_FILENO);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> terminal(
        terminalCopy >= 0 ? ::fdopen(terminalCopy, "w") : nullptr, &std::fclose);
    if (terminalCopy >= 0 && terminal == nullptr)
        ::close(terminalCopy);
    ProgressBar progress(length, sampleRate, !options.quiet, terminal != nullptr ? terminal.get() : stderr);
    AlertCapture saidDuringRender;
    double quarterNotes = 0.0;
    for (std::int64_t position = 0; position < length; position += options.blockSize)
    {
        const int frames = static_cast<int>(std::min<std::int64_t>(options.blockSize, length - position));
        const double time = static_cast<double>(position) / sampleRate;
        const double tempo = job.automation.tempoAt(time, options.tempo);
        for (std::size_t lane = 0; lane < automated.size(); ++lane)
            automated[lane]->setValue(static_cast<float>(job.automation.lanes()[lane].valueAt(time)));
        plugin.setTransport(position, quarterNotes, tempo);

        block.setSize(2, frames, false, false, true);
        block.clear();
        const int fromInput = static_cast<int>(std::clamp<std::int64_t>(inputLength - position, 0, frames));
        if (fromInput > 0)
        {
            if (!job.input(block, fromInput, error))
                return fail(error);
            inputPeak = std::max(inputPeak, block.getMagnitude(0, fromInput));
            if (picture != nullptr)
                picture->addInput(block, fromInput);
        }
        plugin.process(block);
        // A NaN or an infinity is no sound: the render stops at the first one, and no file passes for it.
        if (const NonFinite found = firstNonFinite(block, frames); found.frame >= 0)
            return fail("the plug-in's output is " + found.describe(position) + " (" + job.soundName +
                        "): the render is stopped and nothing is written");
        if (const AbsurdSample found = firstAbsurd(block, frames); found.frame >= 0)
            return fail("the plug-in's output reaches +" + decibelText(found.value) + " at frame " +
                        std::to_string(position + found.frame) + ", channel " + std::to_string(found.channel + 1) +
                        (found.channel == 0 ? " (left)" : " (right)") + " (" + job.soundName +
                        "), beyond +100 dBFS, where no sound is: the render is stopped and nothing is written");
        int kept = frames;
        if (options.endWhenQuiet)
        {
            for (int i = 0; i < frames; ++i)
                if (std::max(std::abs(block.getSample(0, i)), std::abs(block.getSample(1, i))) >= quietLevel)
                    lastLoud = position + i;
            const std::int64_t quietEnd = std::max(inputLength, lastLoud + 1 + quietFrames);
            if (quietEnd <= position + frames)
            {
                kept = static_cast<int>(quietEnd - position);
                rendered = quietEnd;
            }
        }
        if (!output.write(block, kept, error))
            return fail(error);
        outputPeak = std::max(outputPeak, block.getMagnitude(0, kept));
        if (picture != nullptr)
            picture->addOutput(block, kept);

        quarterNotes += frames / sampleRate * tempo / 60.0;
        progress.update(position + kept);
        if (rendered < length)
            break;
    }
    progress.finish();
    {
        // Such a render is not the sound, and is not written.
        plugin.close();
        std::string said;
        for (const AlertCapture::Alert& alert : saidDuringRender.finish())
            said += (said.empty() ? "" : " ") + alert.message;
        if (!said.empty())
            return fail("the plug-in said, as the render ended: " + said + " (" + job.soundName +
                        "): nothing is written");
    }
    if (picture != nullptr && rendered < length)
        picture->endAt(rendered);

    // Silence out of a sound in means the engine did not run (its data, or its preset, failed).
    if (outputPeak == 0.0f && inputPeak > 0.0f)
        return fail(
            "the output is silent although the input is not: the engine did not process "
            "(its messages above may tell why); nothing is written");

    // Both files complete before either takes its name: a disk that fills at the picture
    // leaves the earlier files as they were.
    if (!output.complete(error))
        return fail(error);
    OutputFile pictureFile;
    if (picture != nullptr)
    {
        const std::string title = "Vantor FX: " + job.soundName + "  |  input: " + job.inputName + "  |  " +
                                  std::to_string(static_cast<int>(sampleRate)) + " Hz";
        if (!pictureFile.open(options.picturePath(), error) ||
            !RenderPicture::writePng(picture->draw(title), pictureFile, options.picturePath(), error) ||
            !pictureFile.settle(error))
            return fail(error);
    }
    {
        // A signal between the two renames would leave the new audio beside the earlier picture.
        const OutputFile::HeldSignals held;
        if (!output.commit(error) || (picture != nullptr && !pictureFile.commit(error)))
            return fail(error);
    }

    out << "Rendered " << job.soundName << " of Vantor FX: " << job.inputName << ", "
        << static_cast<double>(inputLength) / sampleRate << " s + "
        << static_cast<double>(rendered - inputLength) / sampleRate << " s tail"
        << (rendered < length ? " (quiet from there on)" : "") << " at " << sampleRate << " Hz in blocks of "
        << options.blockSize << "\n";
    out << "  audio:   " << absolutePath(options.outputFile) << " (peak " << decibelText(outputPeak) << ")\n";
    if (picture != nullptr)
        out << "  picture: " << absolutePath(options.picturePath()) << "\n";
    out.flush();
    return done;
}

} // namespace Render
