#pragma once

#include "tools/render/DataArchive.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Validate {

// The Vantor FX bundle and a data folder, as a host meets them: the bundle is found
// through JUCE's VST3 hosting and its instances are made from its one description;
// every instance reads the data folder's archive. Presets of the archive are handed
// to an instance the way a host restores a project, through its state.
//
// Threads: load, create and presetState on JUCE's message thread (the host's UI
// thread); the instances made may then process on any one thread at a time.
class ProductUnderTest
{
public:
    /**
     * Finds the bundle (the ".vst3" folder) and opens the archive of the data folder,
     * which every instance made afterwards reads; false with a message naming the file
     * that is missing or wrong.
     */
    bool load(const std::string& bundlePath, const std::string& dataFolder, std::string& error);

    /** A new instance with stereo in and out, prepared for the rate and largest block; null when none could be made. */
    std::unique_ptr<juce::AudioPluginInstance> create(double sampleRate, int maximumBlockSize) const;

    /**
     * A new instance as create() makes one that reads another data folder (which the
     * caller keeps while the instance lives) in place of the product's.
     */
    std::unique_ptr<juce::AudioPluginInstance> createReading(const std::string& dataFolder, double sampleRate,
                                                             int maximumBlockSize) const;

    /** The archive's file. */
    const std::string& archivePath() const noexcept { return archive.path(); }

    /** The product's id (its description's "vstid"), which its expansions carry too. */
    const std::string& productId() const noexcept { return vstId; }

    /** The host state that makes an instance load a preset of the archive by name. */
    juce::MemoryBlock presetState(const std::string& preset) const;

    /** The presets of the archive, sorted by name. */
    const std::vector<std::string>& presets() const noexcept { return archive.presetNames(); }

    /** The engine's parameters, as many as the archive's "parameters.json" lists; the host's own follow them. */
    int engineParameterCount() const noexcept { return static_cast<int>(parameters.size()); }

    /**
     * For each engine parameter, its default when no module of the preset takes it (a
     * value no state can hold), else none. Parameters that drive others count as taken.
     */
    std::vector<std::optional<float>> defaultsOfParametersNoModuleTakes(const std::string& preset) const;

private:
    // What the archive's parameter list says of one parameter.
    struct ParameterTargets
    {
        std::vector<std::string> modules;
        bool drivesOthers = false;
        float defaultValue = 0.0f;
    };

    mutable juce::VST3PluginFormat format;
    std::unique_ptr<juce::PluginDescription> description;
    Render::DataArchive archive;
    std::vector<ParameterTargets> parameters;
    std::string dataFolderPath;
    std::string vstId;
};

} // namespace Validate
