#include "tools/render/PluginHost.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace Render {

namespace {

// Standard error diverted into a temporary file until finish: a file, not a pipe, so
// that a plug-in saying much never blocks on a reader that waits for it to return.
class DivertedStandardError
{
public:
    DivertedStandardError()
    {
        std::cerr.flush();
        std::fflush(stderr);
        file = std::tmpfile();
        if (file == nullptr)
            return;
        saved = ::dup(STDERR_FILENO);
        if (saved < 0 || ::dup2(::fileno(file), STDERR_FILENO) < 0)
        {
            if (saved >= 0)
                ::close(saved);
            saved = -1;
            std::fclose(file);
            file = nullptr;
        }
    }

    ~DivertedStandardError() { finish(); }

    DivertedStandardError(const DivertedStandardError&) = delete;
    DivertedStandardError& operator=(const DivertedStandardError&) = delete;

    /** Puts standard error back and answers what was written to it meanwhile (its first megabyte). */
    std::string finish()
    {
        if (file == nullptr)
            return {};
        std::cerr.flush();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        constexpr std::size_t kept = 1 << 20;
        for (std::size_t read = 0; text.size() < kept && (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, std::min(read, kept - text.size()));
        std::fclose(file);
        file = nullptr;
        return text;
    }

private:
    std::FILE* file = nullptr;
    int saved = -1;
};

} // namespace

// A playing transport in 4/4 whose position and tempo the renderer sets per block.
class PluginHost::Transport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying(true);
        position.setBpm(tempo);
        position.setTimeSignature(TimeSignature{4, 4});
        position.setTimeInSamples(samplePosition);
        position.setTimeInSeconds(static_cast<double>(samplePosition) / sampleRate);
        position.setPpqPosition(quarterNotes);
        position.setPpqPositionOfLastBarStart(4.0 * std::floor(quarterNotes / 4.0));
        return position;
    }

    double sampleRate = 48000.0;
    juce::int64 samplePosition = 0;
    double quarterNotes = 0.0;
    double tempo = 120.0;
};

PluginHost::PluginHost() : transport(std::make_unique<Transport>()) {}

PluginHost::~PluginHost()
{
    close();
}

bool PluginHost::load(const std::string& bundlePath, double sampleRate, int blockSize, std::string& error)
{
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(bundlePath));
    if (!bundle.exists())
    {
        error = "the plug-in bundle is missing: " + bundle.getFullPathName().toStdString() +
                " (build and install it, or name it with --plugin)";
        return false;
    }
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    const juce::PluginDescription* vantor = nullptr;
    for (const auto* type : types)
        if (type->name == "Vantor FX")
            vantor = type;
    if (vantor == nullptr)
    {
        error = bundle.getFullPathName().toStdString() + " is no Vantor FX bundle (no \"Vantor FX\" plug-in in it)";
        return false;
    }

    juce::String problem;
    instance = format.createInstanceFromDescription(*vantor, sampleRate, blockSize, problem);
    if (instance == nullptr)
    {
        error = "the plug-in in " + bundle.getFullPathName().toStdString() + " could not be created" +
                (problem.isEmpty() ? std::string() : ": " + problem.toStdString());
        return false;
    }
    const auto stereo = juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(stereo);
    layout.outputBuses.add(stereo);
    if (!instance->setBusesLayout(layout))
    {
        error = "the plug-in in " + bundle.getFullPathName().toStdString() + " does not take stereo in and out";
        instance.reset();
        return false;
    }
    transport->sampleRate = sampleRate;
    instance->setPlayHead(transport.get());
    instance->setNonRealtime(true);
    instance->prepareToPlay(sampleRate, blockSize);
    return true;
}

void PluginHost::setState(const juce::MemoryBlock& state)
{
    assert(instance != nullptr);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

std::string PluginHost::setStateAndListen(const juce::MemoryBlock& state)
{
    DivertedStandardError diverted;
    setState(state);
    return diverted.finish();
}

juce::MemoryBlock PluginHost::state() const
{
    assert(instance != nullptr);
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    return saved;
}

juce::AudioProcessorParameter* PluginHost::parameterFor(const Automation::Lane& lane) const
{
    assert(instance != nullptr);
    const auto& parameters = instance->getParameters();
    if (lane.parameterIndex >= 0)
        return lane.parameterIndex < parameters.size() ? parameters[lane.parameterIndex] : nullptr;
    for (auto* parameter : parameters)
        if (parameter->getName(1024) == juce::String(lane.parameterName))
            return parameter;
    return nullptr;
}

juce::StringArray PluginHost::parameterNames() const
{
    juce::StringArray names;
    if (instance != nullptr)
        for (auto* parameter : instance->getParameters())
            names.add(parameter->getName(1024));
    return names;
}

void PluginHost::setTransport(juce::int64 samplePosition, double quarterNotes, double tempo) noexcept
{
    transport->samplePosition = samplePosition;
    transport->quarterNotes = quarterNotes;
    transport->tempo = tempo;
}

void PluginHost::process(juce::AudioBuffer<float>& block)
{
    assert(instance != nullptr);
    assert(block.getNumChannels() == 2);
    noMidi.clear();
    instance->processBlock(block, noMidi);
}

void PluginHost::close()
{
    if (instance == nullptr)
        return;
    instance->releaseResources();
    instance.reset();
}

} // namespace Render
