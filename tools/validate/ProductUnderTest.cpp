#include "tools/validate/ProductUnderTest.h"

#include "platform/DataFolder.h"
#include "tools/render/HostState.h"

#include <cstdlib>

namespace Validate {

bool ProductUnderTest::load(const std::string& bundlePath, const std::string& dataFolder, std::string& error)
{
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(bundlePath));
    if (!bundle.exists())
    {
        error = "the plug-in bundle is missing: " + bundle.getFullPathName().toStdString();
        return false;
    }
    const juce::File data(juce::File::getCurrentWorkingDirectory().getChildFile(dataFolder));
    if (!archive.open(data.getFullPathName().toStdString(), error))
        return false;

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    for (auto* type : types)
        if (type->name == "Vantor FX")
            description = std::make_unique<juce::PluginDescription>(*type);
    if (description == nullptr)
    {
        error = bundle.getFullPathName().toStdString() + " is no Vantor FX bundle (no \"Vantor FX\" plug-in in it)";
        return false;
    }
    // The engine reads its data folder when an instance is made.
    ::setenv(Platform::dataFolderEnvironmentVariable, data.getFullPathName().toRawUTF8(), 1);
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> ProductUnderTest::create(double sampleRate, int maximumBlockSize) const
{
    if (description == nullptr)
        return nullptr;
    juce::String problem;
    auto instance = format.createInstanceFromDescription(*description, sampleRate, maximumBlockSize, problem);
    if (instance == nullptr)
        return nullptr;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!instance->setBusesLayout(stereo))
        return nullptr;
    instance->prepareToPlay(sampleRate, maximumBlockSize);
    return instance;
}

juce::MemoryBlock ProductUnderTest::presetState(const std::string& preset) const
{
    return Render::HostState::forEngineState(archive.presetReference(preset));
}

} // namespace Validate
