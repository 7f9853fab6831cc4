#pragma once

#include "engine/project/filesystem/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Znt {

// Decodes the audio of one sample file into interleaved floats of full scale 1.
// WavReader and FlacReader are the two kinds; open() picks one by the file's first
// bytes, so a ".znts" file (the format sample files of expansions use) is read as
// whatever it holds. Readers are used on the UI thread or the sample-loader thread,
// never on the audio thread: they read files and allocate.
class SampleFileReader
{
public:
    virtual ~SampleFileReader() = default;

    /**
     * A reader for the file at path in files: "RIFF" at its start gives a WavReader,
     * "fLaC" a FlacReader. Null when the file is missing, of another kind, or its
     * header is damaged or over the limits of SampleMetaData.
     */
    static std::unique_ptr<SampleFileReader> open(const FileSystem& files, const std::string& path);

    /** True while the reader has a file positioned in its audio. */
    virtual bool isOpen() const = 0;

    virtual std::int32_t getNumChannels() const = 0;
    virtual std::int32_t getBitsPerSample() const = 0;
    virtual double getSampleRate() const = 0;
    /** Frames of audio the header announces. */
    virtual std::int64_t getNumFrames() const = 0;
    /** The MIDI note the file says the sample sounds at; -1 when it says nothing. */
    virtual std::int32_t getRootNote() const { return -1; }

    /**
     * Reads up to frames interleaved frames from the current position into buffer
     * (room for frames × channels floats). Answers the frames read: fewer at the
     * end of the audio, 0 at its end, on damage, or without a file.
     */
    virtual long readFrames(float* buffer, int frames) = 0;

    /** True once the reader met damage (a short or undecodable file). */
    virtual bool hasFailed() const = 0;
};

} // namespace Znt
