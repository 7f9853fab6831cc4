#pragma once

#include <cstdint>
#include <string>

namespace Znt {

class FileSystem;
class ZntExpansion;
class ZntProject;

// The description of one sample: how many channels and frames it has, its rate,
// the note it was recorded at and the file its audio comes from. One object per
// resolved sample name lives in the process-wide SampleMetaDataRegistry, shared by
// every sampler and waveform display that plays or shows that sample; the decoded
// audio itself is an InMemorySampleData keyed by this description.
//
// Fields are written while the description is read (before it is shared) or by the
// UI thread; the audio thread only reads them.
class SampleMetaData
{
public:
    /** How the audio of the sample is stored. */
    enum class Format
    {
        unknown,
        wav,
        flac
    };

    SampleMetaData() = default;

    /** An empty description registered under name. */
    explicit SampleMetaData(std::string name);

    /**
     * Reads the description of the sample file at path in files: the file's first
     * bytes decide its kind ("RIFF" a WAV file, "fLaC" a FLAC stream), whatever its
     * extension. The audio-file path becomes path. False, with the description
     * unchanged, when the file is missing, of another kind or damaged.
     */
    bool readFromFile(const FileSystem& files, const std::string& path);

    /** The project expansion whose name is the description's expansion name; null when none. */
    ZntExpansion* findExpansion(ZntProject* project) const;

    /** The registry key: the resolved sample name. */
    const std::string& getName() const noexcept { return name; }

    std::int32_t getNumChannels() const noexcept { return numChannels; }
    std::int64_t getNumFrames() const noexcept { return numFrames; }
    double getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getBitsPerSample() const noexcept { return bitsPerSample; }
    /** The MIDI note the sample sounds at unshifted (60 unless the file or a user says otherwise). */
    std::int32_t getRootNote() const noexcept { return rootNote; }
    /** The factor waveform displays divide values by; 0 means none. */
    float getScale() const noexcept { return scale; }
    /** The path of the audio file inside its expansion's file system. */
    const std::string& getAudioFilePath() const noexcept { return audioFilePath; }
    /** The name of the expansion the sample belongs to. */
    const std::string& getExpansionName() const noexcept { return expansionName; }
    Format getFormat() const noexcept { return format; }

    void setNumChannels(std::int32_t value);
    void setNumFrames(std::int64_t value);
    void setSampleRate(double value);
    void setBitsPerSample(std::int32_t value);
    void setRootNote(std::int32_t value);
    void setScale(float value);
    void setAudioFilePath(const std::string& value);
    void setExpansionName(const std::string& value);
    void setFormat(Format value);

    /** True once any setter ran since the flag was last cleared. */
    bool hasChanged() const noexcept { return changed; }
    void clearChanged() noexcept { changed = false; }

    /** Most channels a sample may have. */
    static constexpr std::int32_t maxChannels = 32;
    /** Most sample values (channels × frames) a sample may hold: a larger header is damage, not a sample. */
    static constexpr std::int64_t maxSampleValues = std::int64_t{1} << 28;

private:
    std::string name;
    std::int32_t numChannels = 0;
    std::int64_t numFrames = 0;
    double sampleRate = 44100.0;
    std::int32_t bitsPerSample = 0;
    std::int32_t rootNote = 60;
    float scale = 0.0f;
    std::string audioFilePath;
    std::string expansionName;
    Format format = Format::unknown;
    bool changed = false;
};

} // namespace Znt
