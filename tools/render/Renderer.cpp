#include "tools/render/Renderer.h"

#include "platform/DataFolder.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/Automation.h"
#include "tools/render/DataArchive.h"
#include "tools/render/HostState.h"
#include "tools/render/PluginHost.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderPicture.h"
#include "tools/render/TestSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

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

std::string absolute(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)).getFullPathName().toStdString();
}

std::string defaultBundle()
{
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.vst3/Vantor FX.vst3";
}

std::string joined(const juce::StringArray& names)
{
    return names.isEmpty() ? std::string("none") : names.joinIntoString(", ").toStdString();
}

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

// What the render is to play and with which sound, once every file has been read.
struct Job
{
    Audio input;
    std::string inputName;
    Automation automation;
    juce::MemoryBlock state;
    std::string soundName;
    std::string dataFolder;
};

bool prepare(const RenderOptions& options, Job& job, std::string& error)
{
    if (!options.automationFile.empty() && !job.automation.load(options.automationFile, error))
        return false;

    if (!options.inputFile.empty())
    {
        Audio file;
        if (!readAudioFile(options.inputFile, file, error))
            return false;
        const double rate = options.sampleRate > 0.0           ? options.sampleRate
                            : file.sampleRate >= lowestEngineRate ? file.sampleRate
                                                                   : defaultSampleRate;
        job.input = resampled(file, rate);
        job.inputName = juce::File(juce::String(options.inputFile)).getFileName().toStdString();
    }
    else
    {
        job.input.sampleRate = options.sampleRate > 0.0 ? options.sampleRate : defaultSampleRate;
        job.input.samples = testSignal(options.signal, job.input.sampleRate, options.duration,
                                       job.automation.tempoAt(0.0, options.tempo));
        job.inputName = signalName(options.signal);
    }

    if (!options.stateFile.empty())
    {
        if (!HostState::fromFile(options.stateFile, job.state, error))
            return false;
        job.soundName = "state " + juce::File(juce::String(options.stateFile)).getFileName().toStdString();
    }

    job.dataFolder = absolute(options.dataFolder.empty() ? Platform::defaultDataFolder() : options.dataFolder);
    DataArchive archive;
    if (!archive.open(job.dataFolder, error))
        return false;
    if (options.stateFile.empty())
    {
        const std::string preset = options.preset.empty() ? archive.initialPreset() : archive.findPreset(options.preset);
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
    }

    if (!prepareOutputFolder(options.outputFile, error))
        return false;
    return !options.writePicture || prepareOutputFolder(options.picturePath(), error);
}

} // namespace

int Renderer::run(const RenderOptions& options, std::ostream& out, std::ostream& errors)
{
    const auto fail = [&errors](const std::string& message) {
        errors << "vantor-render: " << message << std::endl;
        return failed;
    };

    Job job;
    std::string error;
    if (!prepare(options, job, error))
        return fail(error);
    const double sampleRate = job.input.sampleRate;

    // The engine finds its data through the product's data-folder setting, read when it is created.
    ::setenv(Platform::dataFolderEnvironmentVariable, job.dataFolder.c_str(), 1);
    PluginHost plugin;
    if (!plugin.load(options.pluginPath.empty() ? defaultBundle() : options.pluginPath, sampleRate, options.blockSize,
                     error))
        return fail(error);
    plugin.setState(job.state);

    std::vector<juce::AudioProcessorParameter*> automated;
    for (const Automation::Lane& lane : job.automation.lanes())
    {
        juce::AudioProcessorParameter* parameter = plugin.parameterFor(lane);
        if (parameter == nullptr)
            return fail(options.automationFile + ": the plug-in has no " + lane.describe() +
                        " (its parameters: " + joined(plugin.parameterNames()) + ")");
        automated.push_back(parameter);
    }

    const int inputLength = job.input.samples.getNumSamples();
    const auto length = static_cast<std::int64_t>(inputLength) + static_cast<std::int64_t>(std::llround(options.tail * sampleRate));
    Audio output;
    output.sampleRate = sampleRate;
    output.samples.setSize(2, static_cast<int>(length));
    juce::AudioBuffer<float> block(2, options.blockSize);
    ProgressBar progress(length, sampleRate, !options.quiet);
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
        for (int channel = 0; channel < 2 && fromInput > 0; ++channel)
            block.copyFrom(channel, 0, job.input.samples, channel, static_cast<int>(position), fromInput);
        plugin.process(block);
        for (int channel = 0; channel < 2; ++channel)
            output.samples.copyFrom(channel, static_cast<int>(position), block, channel, 0, frames);

        quarterNotes += frames / sampleRate * tempo / 60.0;
        progress.update(position + frames);
    }
    progress.finish();
    plugin.close();

    if (!writeWavFile(options.outputFile, output, error))
        return fail(error);
    const float outputPeak = output.samples.getMagnitude(0, output.samples.getNumSamples());
    out << "Rendered " << job.soundName << " of Vantor FX: " << job.inputName << ", "
        << static_cast<double>(inputLength) / sampleRate << " s + " << options.tail << " s tail at " << sampleRate
        << " Hz in blocks of " << options.blockSize << "\n";
    out << "  audio:   " << absolute(options.outputFile) << " (peak " << decibelText(outputPeak) << ")\n";
    if (options.writePicture)
    {
        const std::string title = "Vantor FX: " + job.soundName + "  |  input: " + job.inputName + "  |  " +
                                  std::to_string(static_cast<int>(sampleRate)) + " Hz";
        const juce::Image picture = RenderPicture::draw(job.input.samples, output.samples, sampleRate, title);
        if (!RenderPicture::writePng(picture, options.picturePath(), error))
            return fail(error);
        out << "  picture: " << absolute(options.picturePath()) << "\n";
    }
    out.flush();

    // Silence out of a sound in means the engine did not run (its data, or its preset, failed).
    if (outputPeak == 0.0f && job.input.samples.getMagnitude(0, inputLength) > 0.0f)
        return fail("the output is silent although the input is not: the engine did not process "
                    "(its messages above may tell why)");
    return done;
}

} // namespace Render
