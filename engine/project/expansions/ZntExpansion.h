#pragma once

#include "engine/project/expansions/IAbstractDataSource.h"
#include "engine/project/filesystem/FileSystem.h"
#include "framework/json/Serializable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Znt {

class ZntProject;

// One body of content the project loads: the product's main archive, a further
// content pack (archive or folder), or the user's own content folder. It opens its
// file system, reads its description from "contentDescription.json" and its module
// requirements from "panelVersions.json", lists its presets (".zntp" under
// "presets"), multisamples (".zntm" under "multisamples") and samples (".znts" under
// "samples"), offers the sample lists to the user interface, saves presets into
// itself and resolves sample paths. Created, listed and used on the UI thread.
class ZntExpansion
{
public:
    // What "contentDescription.json" says of the content. A key of the wrong type
    // counts as missing.
    class ContentDescription : public Tamber::Serializable
    {
    public:
        /** "expansionID"; the "vstid" read with it when missing. */
        std::string expansionId;
        /** "name"; "Factory" when missing. */
        std::string name;
        /** "vendor". */
        std::string vendor;
        /** "vstid": the product the content belongs to. */
        std::string vstId;
        /** "masterKey". */
        std::int32_t masterKey = 0;
        /** False when "panelVersions" names a module that is not installed in a high enough version. */
        bool playable = true;
        /** "hidden". */
        bool hidden = false;

        /** Writes "name", "vendor", "vstid", "expansionID", "hidden" and "masterKey". */
        void getState(picojson::value& out) override;

        /**
         * A value with an object member "panelVersions" sets playable from the
         * module check and nothing else; any other value sets every field, with the
         * defaults for missing keys. Answers true.
         */
        bool setState(picojson::value& in) override;
        using Tamber::Serializable::setState;
    };

    // The lists of an expansion as user-interface list sources. Each builds its list
    // on first use.
    class IProjectDataSource : public Tamber::IAbstractTextDataSource
    {
    public:
        explicit IProjectDataSource(ZntExpansion* owner) : expansion(owner) {}

    protected:
        ZntExpansion* expansion;
    };

    class SamplesDataSource : public IProjectDataSource
    {
    public:
        using IProjectDataSource::IProjectDataSource;
        int getNumItems() override;
        std::string getItemText(int index) override;
    };

    class MultiSamplesDataSource : public IProjectDataSource
    {
    public:
        using IProjectDataSource::IProjectDataSource;
        int getNumItems() override;
        std::string getItemText(int index) override;
    };

    /** Folder of sample files inside an expansion. */
    static constexpr const char* samplesFolder = "samples/";
    /** Folder of multisample files inside an expansion. */
    static constexpr const char* multisamplesFolder = "multisamples/";
    /** Identifier of the user-content expansion. */
    static constexpr const char* userExpansionId = "HOME";

    /**
     * Loads the expansion at path for project (which may be null in tools): lists
     * its presets and reads its description; the project's user folder becomes the
     * "User Content" expansion "HOME" whatever it holds.
     */
    ZntExpansion(ZntProject* project, const std::string& path);
    ~ZntExpansion();

    ZntExpansion(const ZntExpansion&) = delete;
    ZntExpansion& operator=(const ZntExpansion&) = delete;

    /**
     * Reopens the file system and rebuilds the asked lists (each emptied first);
     * announces new sample and multisample counts to the list sources' observers.
     * When the path does not open, the lists stay empty.
     */
    void refreshContent(bool presets, bool multisamples, bool samples);

    /**
     * Saves a preset as "presets/" + name + ".zntp". name must be a bare file name:
     * one with '/', '\' or "..", or an empty one, is refused. With askBeforeOverwrite
     * an existing file is only replaced when the user agrees. False when refused,
     * cancelled or not written (then a "Zentra Engine" box says so).
     */
    bool writeFile(const std::string& name, const std::string& text, bool askBeforeOverwrite);

    /** path when the file system has it, else "samples/" + path. */
    std::string resolvePath(const std::string& path) const;

    /** The file system; null when the path did not open. */
    FileSystem* getFileSystem() const noexcept { return fileSystem.get(); }
    const ContentDescription& getDescription() const noexcept { return description; }
    const std::string& getPath() const noexcept { return path; }
    ZntProject* getProject() const noexcept { return project; }

    const std::vector<std::string>& getPresets() const noexcept { return presets; }
    const std::vector<std::string>& getMultisamples() const noexcept { return multisamples; }
    /** The sample list, built on first use. */
    const std::vector<std::string>& getSamples();

    SamplesDataSource& getSamplesSource() noexcept { return *samplesSource; }
    MultiSamplesDataSource& getMultiSamplesSource() noexcept { return *multisamplesSource; }

    // What scripts see of the expansion (its script class).

    const std::string& getName() const noexcept { return description.name; }
    const std::string& getId() const noexcept { return description.expansionId; }
    bool isPlayable() const noexcept { return description.playable; }
    bool isHidden() const noexcept { return description.hidden; }
    int getNumMultisamples() const noexcept { return static_cast<int>(multisamples.size()); }
    /** The multisample path; nothing when index is out of range. */
    std::optional<std::string> getMultisample(int index) const;
    int getNumSamples();
    /** The sample path; nothing when index is negative or not below the count. */
    std::optional<std::string> getSample(int index);
    int getNumPresets() const noexcept { return static_cast<int>(presets.size()); }
    /** The preset path; nothing when index is out of range. */
    std::optional<std::string> getPreset(int index) const;
    /** Asks the engine to load the preset at index; nothing when out of range. */
    void loadPreset(int index);
    /** The whole file as text; empty when it is missing or there is no file system. */
    std::string readFile(const std::string& file) const;
    /** Reads the file and, when it is not empty, asks the engine to evaluate it as a script. */
    void importFile(const std::string& file);

private:
    ContentDescription description;
    std::string path;
    ZntProject* project;
    std::unique_ptr<FileSystem> fileSystem;
    std::unique_ptr<SamplesDataSource> samplesSource;
    std::unique_ptr<MultiSamplesDataSource> multisamplesSource;
    std::vector<std::string> presets;
    std::vector<std::string> multisamples;
    std::vector<std::string> samples;
    bool multisamplesListed = false;
    bool samplesListed = false;
};

} // namespace Znt
