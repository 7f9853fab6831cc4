/*
 * Loads one VST3 bundle through JUCE, prepares it for stereo offline rendering and runs audio
 * blocks through it. A successful load comes first, since state, parameter lookup and processing
 * all need the instance it creates. For each block the caller sets the transport and then
 * processes; the plug-in reads that position back through the play head, which shares the values
 * by pointer. Closing releases the instance, and the destructor does so while the transport still
 * exists.
 */
#include "tools/render/PluginHost.h"

#include "host/adapter/IStateReport.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <sys/utsname.h>

#include <cassert>
#include <cmath>

namespace Render {

// A playing transport in 4/4 whose position and tempo the renderer sets per block.
class PluginHost::Transport final : public juce::AudioPlayHead
{
public:
    // Musical position is not worked out from samples and tempo: the caller supplies both and
    // keeps them in step. Only the seconds are derived, such as 96000 samples at 48000 Hz giving
    // 2.0.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying(true);
        position.setBpm(tempo);
        position.setTimeSignature(TimeSignature{4, 4});
        position.setTimeInSamples(samplePosition);
        position.setTimeInSeconds(static_cast<double>(samplePosition) / sampleRate);
        position.setPpqPosition(quarterNotes);
        // A 4/4 bar is four quarter notes long, so position 9.5 lies in the bar that starts at 4 *
        // floor(2.375) = 8.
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

// Builds the path by name alone, without looking whether the file is there: on an x86_64 machine
// "Foo.vst3" gives "Foo.vst3/Contents/x86_64-linux/Foo.so", made absolute against the working
// folder.
std::string PluginHost::libraryOf(const std::string& bundlePath)
{
    struct utsname system = {};
    const std::string machine = ::uname(&system) == 0 ? system.machine : "";
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(bundlePath)));
    return bundle.getChildFile("Contents")
        .getChildFile(juce::String(machine) + "-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so")
        .getFullPathName()
        .toStdString();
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
    // A bundle may describe several plug-ins; the one wanted is picked by its exact name.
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
    // The layout is settled before prepareToPlay, as JUCE expects buses to change only while the
    // processor is not prepared. A refusal drops the instance, so a failed load leaves none
    // behind.
    if (!instance->setBusesLayout(layout))
    {
        error = "the plug-in in " + bundle.getFullPathName().toStdString() + " does not take stereo in and out";
        instance.reset();
        return false;
    }
    transport->sampleRate = sampleRate;
    // The instance keeps a bare pointer to the transport, which must outlive it.
    instance->setPlayHead(transport.get());
    // Told before preparing, so that the plug-in can already set itself up for offline work there.
    instance->setNonRealtime(true);
    instance->prepareToPlay(sampleRate, blockSize);
    return true;
}

void PluginHost::setState(const juce::MemoryBlock& state)
{
    assert(instance != nullptr);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// False means that the plug-in gave no usable answer, not that it refused the state. The outcome
// counts only when this returns true, as it may have been written before the last check failed.
bool PluginHost::lastStateOutcome(StateOutcome& outcome) const
{
    assert(instance != nullptr);
    // The hosting instance in the bundle answers the report through the VST3 component
    // JUCE hosts: no text on standard error, another thread's or a library's, is taken
    // for the engine's word.
    struct Component final : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visited;
    instance->getExtensions(visited);
    void* found = nullptr;
    if (visited.component == nullptr ||
        visited.component->queryInterface(juce::IStateReport_iid, &found) != Steinberg::kResultOk || found == nullptr)
        return false;
    auto* report = static_cast<juce::IStateReport*>(found);
    const Steinberg::int32 refused = report->refusedLastState();
    // Asked without a buffer first, for the length alone; a negative number here or above means no
    // answer.
    const Steinberg::int32 length = report->getLeftOut(nullptr, 0);
    bool answered = refused >= 0 && length >= 0;
    if (answered)
    {
        // One byte more than the text, for its closing zero, which the resize below takes off
        // again. The second call must report the same length, or the text is not taken as an
        // answer.
        std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
        answered = report->getLeftOut(buffer.data(), static_cast<Steinberg::int32>(buffer.size())) == length;
        buffer.resize(static_cast<std::size_t>(length));
        outcome.refused = refused == 1;
        outcome.leftOut = std::move(buffer);
    }
    // A successful queryInterface hands over a reference, given back here whether or not the
    // answers were usable.
    report->release();
    return answered;
}

juce::MemoryBlock PluginHost::state() const
{
    assert(instance != nullptr);
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    return saved;
}

// An index of 0 or more decides alone: out of range it gives null, with no fallback to the name.
// Otherwise the first parameter of exactly that name is taken, or null when there is none.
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

// Unlike the lookups above it may be called with nothing loaded, and then gives an empty list.
juce::StringArray PluginHost::parameterNames() const
{
    juce::StringArray names;
    if (instance != nullptr)
        for (auto* parameter : instance->getParameters())
            names.add(parameter->getName(1024));
    return names;
}

// Call it before process: the values stay as they are until the next call and do not advance with
// the audio.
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
    // The plug-in may leave MIDI of its own in this buffer, which would otherwise come back to it
    // as input with the next block.
    noMidi.clear();
    instance->processBlock(block, noMidi);
}

// May be called repeatedly or with nothing loaded. Resources are released before the instance
// goes, the counterpart of prepareToPlay in load.
void PluginHost::close()
{
    if (instance == nullptr)
        return;
    instance->releaseResources();
    instance.reset();
}

} // namespace Render
