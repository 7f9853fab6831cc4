#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/patch/samples/SampleMetadata.h"
#include "dsplib/patch/maps/SampleMap.h"

namespace Fenn::Q7M {

/**
    A decoded audio sample as shared content: interleaved frames of 16-bit integers
    (bitDepth 16) or 32-bit floats (bitDepth 32) in host order, with the loop, pitch,
    tempo and slices read from its file and a list of analysis items ("PitA"). A map of
    one region over every key and velocity.

    Filled by one SampleFile::read on the loading thread, then read-only (audio threads
    read it while the content manager keeps it alive) apart from the explicit
    conversions, which replace the data block on the loading thread.
*/
class Sample : public SampleMap
{
public:
    /** Base of the analysis items a sample carries. */
    using Metadata = SampleMetadata;

    /** One slice: its first frame and its position in beats. */
    struct Slice
    {
        std::int32_t framePosition;
        float beat;
    };

    /** An empty sample of path (the defaults until a SampleFile reads it). */
    explicit Sample(const char* path, std::unique_ptr<std::uint8_t[]> data = nullptr, std::int32_t dataBytes = 0);
    ~Sample() override;

    /** The built-in region, whatever key and velocity. */
    const SampleMapRegion* findRegion(std::int32_t key, std::int32_t velocity) const noexcept override;

    /** "16 bit, 2 channel, 44100 Hz, 2.0 sec (88200 frames)", with ", 120.0 bpm" when
        there is a tempo. */
    void describe(std::unique_ptr<char[]>& text) const;

    /** The first analysis item of kind, or absent. */
    Metadata* findMetadata(std::uint32_t kind) const noexcept;

    /**
        Attaches a stored analysis item: "PitA" (unless one exists) becomes a pitch
        track when its size fits the frames; "B3ta" sets the tempo when there is none
        (byte-reversed when swap). Other tags are ignored.
    */
    void addMetadata(std::uint32_t tag, std::int32_t size, const void* payload, bool swap);

    /** 16- and packed big-endian 24-bit data become floats (one silent frame added
        behind); bitDepth 32. Other depths stay. */
    void convertToFloat();

    /** True for one channel; float stereo becomes its mid (L + R) / 2. */
    bool toMono();

    /** Float data to newRate by linear interpolation; true when it was resampled. A rate
        more than 256 times the sample's is refused. */
    bool resample(float newRate);

    /** Float data longer than maxSeconds are cut to it, faded out over fadeSeconds. */
    void truncateWithFade(float maxSeconds, float fadeSeconds);

    /**
        Writes the sample as a WAVE file: floats as floats (or as dithered 24-bit with
        floatAs24), 16-bit as 16-bit; with its tempo as an "acid" chunk. keepPath makes
        path the sample's path. False when the file cannot be made or the data not
        written.
    */
    bool saveAsWav(const char* path, bool keepPath, bool floatAs24);

    /** Frames of float data (bitDepth 32) or of 16-bit data (16) as typed views. */
    const float* floatData() const noexcept { return reinterpret_cast<const float*>(getData()); }
    const std::int16_t* int16Data() const noexcept { return reinterpret_cast<const std::int16_t*>(getData()); }

    /** Replaces the slices by count + 1 zeroed entries (none for count <= 0). */
    void setSliceCount(std::int32_t count);
    Slice* getSlices() noexcept { return slices.get(); }
    const Slice* getSlices() const noexcept { return slices.get(); }

    /** Holds a copy of a "Kxvd" chunk (absent clears it). */
    void setKxvdChunk(std::unique_ptr<std::uint8_t[]> chunk, std::int32_t size) noexcept;
    const std::uint8_t* getKxvdChunk(std::int32_t* size) const noexcept;

    float sampleRate = 44100.0f;
    std::int32_t channels = 0;
    std::int32_t frames = 0;  ///< frames held
    std::int8_t bitDepth = 0; ///< 16 or 32 once loaded; negative while reading: little-endian data in a big-endian file
    std::uint8_t fileBitDepth = 0;    ///< bits per sample as stored in the file
    std::int32_t truncatedFrames = 0; ///< frames left out by a maximum length
    std::int32_t loopEnd = 0;         ///< frame behind the loop
    std::int32_t loopLength = 0;      ///< the loop starts at loopEnd - loopLength; 0: no loop
    float loopFraction = 0.0f;        ///< fraction of a frame added to the loop end
    std::int32_t reservedValue = 0;
    std::int32_t rootKey = 60; ///< MIDI note of the recorded pitch
    float fineTune = 0.0f;     ///< semitones added to rootKey
    float tempo = 0.0f;        ///< beats per minute; 0 when the file gives none
    std::int32_t sliceCount = 0;
    std::int32_t minf = 0;              ///< 1 when the file holds a "minf" chunk
    std::unique_ptr<Metadata> metadata; ///< head of the analysis items

private:
    std::unique_ptr<Slice[]> slices;
    std::unique_ptr<std::uint8_t[]> kxvdChunk;
    std::int32_t kxvdBytes = 0;
    SampleMapRegion region;
};

/** The whole part of value, held to the 32-bit range (NaN gives 0). */
std::int32_t saturatingInt(double value) noexcept;

} // namespace Fenn::Q7M
