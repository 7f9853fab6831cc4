/*
 * Finds the plug-in in its bundle, reads from the data folder's archive what the checks need to
 * know, and makes the instances they run on. load() comes first: create() gives null until a
 * description has been found, and the parameter list and product id are filled there too. An
 * instance learns its data folder from a process-wide environment variable, which load() sets and
 * createReading() changes around one creation. Questions about a preset are answered by reading
 * its JSON from the archive again on each call.
 */
#include "tools/validate/ProductUnderTest.h"

#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/parameters/ParametersReader.h"
#include "framework/json/Serializable.h"
#include "platform/DataFolder.h"
#include "tools/render/HostState.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace Validate {

namespace {

/** Every "uid" anywhere in a preset: the modules it holds, at any depth. */
void collectUids(const picojson::value& value, std::set<std::string>& uids)
{
    if (value.is<picojson::object>())
        for (const auto& [key, member] : value.get<picojson::object>())
        {
            // The walk also goes into the value of a "uid" key; a string ends it there, while an
            // object under that name is still searched.
            if (key == "uid" && member.is<std::string>())
                uids.insert(member.get<std::string>());
            collectUids(member, uids);
        }
    else if (value.is<picojson::array>())
        for (const picojson::value& element : value.get<picojson::array>())
            collectUids(element, uids);
}

picojson::value jsonFileOf(const std::string& archivePath, const std::string& file)
{
    // Stays picojson's null when the archive does not open, so callers test the type before
    // reading members; collectUids finds nothing in a null.
    picojson::value parsed;
    if (const auto files = Znt::FileSystem::open(archivePath, false))
        Tamber::parseJson(parsed, files->loadFile(file));
    return parsed;
}

} // namespace

bool ProductUnderTest::load(const std::string& bundlePath, const std::string& dataFolder, std::string& error)
{
    // getChildFile takes an absolute path as it is and resolves a relative one against the working
    // directory.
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
    // The description is copied because the array deletes its own when load() returns.
    for (auto* type : types)
        if (type->name == "Vantor FX")
            description = std::make_unique<juce::PluginDescription>(*type);
    if (description == nullptr)
    {
        error = bundle.getFullPathName().toStdString() + " is no Vantor FX bundle (no \"Vantor FX\" plug-in in it)";
        return false;
    }
    // Read as the engine reads it, to know which parameters a preset's modules take.
    parameters.clear();
    // Records are kept in file order: entry i here is matched with the instance's parameter i by
    // the checks.
    for (const Znt::ParameterRecord& record :
         Znt::ParametersReader::read(jsonFileOf(archive.path(), "parameters.json"), picojson::value()).records)
    {
        ParameterTargets targets;
        for (const Znt::ParameterTarget& target : record.targets)
            targets.modules.push_back(target.moduleName);
        targets.drivesOthers = !record.macroIndices.empty();
        // A negative default becomes 0, so -1 is kept as 0 and 0.3 stays 0.3.
        targets.defaultValue = std::max(record.defaultValue, 0.0f);
        parameters.push_back(std::move(targets));
    }

    // This local hides the member of the same name for the rest of the function. A missing "vstid"
    // reads as null, which is no string, and leaves vstId empty.
    const picojson::value description = jsonFileOf(archive.path(), "pluginDescription.json");
    vstId = description.is<picojson::object>() && description.get("vstid").is<std::string>()
                ? description.get("vstid").get<std::string>()
                : std::string();

    // The engine reads its data folder when an instance is made.
    dataFolderPath = data.getFullPathName().toStdString();
    ::setenv(Platform::dataFolderEnvironmentVariable, dataFolderPath.c_str(), 1);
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
    // The channel layout is settled before prepareToPlay; an instance that refuses stereo is
    // destroyed here and null returned.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!instance->setBusesLayout(stereo))
        return nullptr;
    instance->prepareToPlay(sampleRate, maximumBlockSize);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> ProductUnderTest::createReading(const std::string& dataFolder,
                                                                           double sampleRate,
                                                                           int maximumBlockSize) const
{
    ::setenv(Platform::dataFolderEnvironmentVariable, dataFolder.c_str(), 1);
    // The variable belongs to the whole process, so an instance made on another thread during this
    // call could read the wrong folder. The product's folder is put back even when create() gives
    // null.
    auto instance = create(sampleRate, maximumBlockSize);
    ::setenv(Platform::dataFolderEnvironmentVariable, dataFolderPath.c_str(), 1);
    return instance;
}

std::vector<std::optional<float>> ProductUnderTest::defaultsOfParametersNoModuleTakes(const std::string& preset) const
{
    std::set<std::string> uids;
    collectUids(jsonFileOf(archive.path(), "presets/" + preset + ".zntp"), uids);
    std::vector<std::optional<float>> defaults;
    for (const ParameterTargets& parameter : parameters)
    {
        // With modules "a" and "b" and a default of 0.25, a preset holding "b" gives none and one
        // holding only "c" gives 0.25. A parameter without modules counts as untaken unless it
        // drives others.
        const bool taken =
            parameter.drivesOthers || std::any_of(parameter.modules.begin(), parameter.modules.end(),
                                                  [&](const std::string& module) { return uids.count(module) != 0; });
        defaults.push_back(taken ? std::nullopt : std::optional<float>(parameter.defaultValue));
    }
    return defaults;
}

juce::MemoryBlock ProductUnderTest::presetState(const std::string& preset) const
{
    return Render::HostState::forEngineState(archive.presetReference(preset));
}

} // namespace Validate
