/*
 * Holds decoded audio in one owned data block and rewrites that block for a new depth, channel
 * count, rate or length. The fields frames, channels and bitDepth describe the block together with
 * its byte count, so the conversions check them against getDataBytes first and leave the sample
 * alone on a mismatch. Those that change the size fill a new zeroed block from the old one, hand
 * it over with setData and then update the fields. Resampling, cutting and mixing stereo down need
 * floats, so convertToFloat has to come before them for 16-bit data.
 */
#include "dsplib/patch/samples/Sample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/samples/PitchAnalysis.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/wav/PcmConversion.h"
#include "dsplib/patch/wav/WavWriter.h"

namespace Fenn::Q7M {

namespace {

/** Floats the data of a sample may hold at most: their bytes fit the item's count. */
constexpr std::int64_t maxFloats = std::numeric_limits<std::int32_t>::max() / 4;
/** The largest ratio of new rate to old rate resample accepts (8 kHz to 2 MHz). */
constexpr float maxResampleRatio = 256.0f;

// The block comes back zeroed, and convertToFloat leans on that: it never writes its extra frame,
// which stays silent. count must not be negative.
std::unique_ptr<std::uint8_t[]> newFloats(std::int64_t count)
{
    return std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(count) * sizeof(float));
}

} // namespace

std::int32_t saturatingInt(double value) noexcept
{
    // NaN fails both comparisons below and would reach the cast, where its conversion to an
    // integer is undefined.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

Sample::Sample(const char* path_, std::unique_ptr<std::uint8_t[]> data_, std::int32_t dataBytes_)
    : SampleMap(path_, std::move(data_), dataBytes_)
{
    isSample = true;
    // The region refers back to this object by address, so the link holds only while the sample
    // stays where it was constructed.
    region.sample = this;
}

Sample::~Sample() = default;

const SampleMapRegion* Sample::findRegion(std::int32_t, std::int32_t) const noexcept
{
    return &region;
}

void Sample::describe(std::unique_ptr<char[]>& text) const
{
    char line[160];
    // The seconds include the frames left out by a maximum length, the count in brackets does not:
    // 44100 frames held and 44100 left out at 44100 Hz give "2.0 sec (44100 frames)".
    std::size_t n =
        kxFormat(line, sizeof line, "%d bit, %d channel, %d Hz, %.1f sec (%d frames)", fileBitDepth, channels,
                 saturatingInt(sampleRate + 0.5), (static_cast<double>(frames) + truncatedFrames) / sampleRate, frames);
    if (tempo > 0.0f)
        kxFormat(line + n, sizeof line - n, ", %.1f bpm", tempo);
    text = kxCopyText(line);
}

Sample::Metadata* Sample::findMetadata(std::uint32_t kind) const noexcept
{
    for (Metadata* item = metadata.get(); item; item = item->getNext())
        if (item->getKind() == kind)
            return item;
    return nullptr;
}

void Sample::addMetadata(std::uint32_t tag, std::int32_t size, const void* payload, bool swap)
{
    if (payload == nullptr || size < 0)
        return;
    if (tag == kxFourCC("PitA"))
    {
        if (findMetadata(tag))
            return;
        // The new track takes over the whole existing list as its successor and becomes the head.
        // If it holds no data, releaseNext gives the list back before the track is destroyed;
        // otherwise the older items would go with it.
        auto track = std::make_unique<PitchAnalysis>(payload, size, swap, std::move(metadata), frames);
        if (track->hasData())
            metadata = std::move(track);
        else
            metadata = track->releaseNext();
    }
    else if (tag == kxFourCC("B3ta"))
    {
        // A tempo already set wins over the stored one, and the payload must hold the four bytes
        // copied below.
        if (tempo != 0.0f || size < 4)
            return;
        std::uint32_t bits = 0;
        std::memcpy(&bits, payload, 4);
        if (swap)
            swapValue32(bits);
        tempo = std::bit_cast<float>(bits);
    }
}

void Sample::convertToFloat()
{
    const std::int64_t values = std::int64_t{frames} * channels;
    if (values < 0 || (bitDepth != 16 && bitDepth != 24) || getData() == nullptr)
        return;
    const std::int64_t bytesPerValue = bitDepth / 8;
    if (values * bytesPerValue > getDataBytes() || (std::int64_t{frames} + 1) * channels > maxFloats)
        return;
    // Three stereo frames give 6 values but 8 floats (32 bytes); frames stays 3, so the silent
    // frame lies behind the counted ones.
    const std::int64_t total = (std::int64_t{frames} + 1) * channels;
    auto floats = newFloats(total);
    auto* out = reinterpret_cast<float*>(floats.get());
    for (std::int64_t i = 0; i < values;)
    {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(values - i, 1 << 20));
        if (bitDepth == 16)
            int16ToFloat(out + i, int16Data() + i, n, 1);
        else
            int24ToFloat(out + i, getData() + 3 * i, n, true, 1);
        i += n;
    }
    setData(std::move(floats), static_cast<std::int32_t>(total * 4));
    bitDepth = 32;
}

bool Sample::toMono()
{
    if (channels == 1)
        return true;
    if (channels != 2 || bitDepth != 32 || getData() == nullptr || std::int64_t{frames} * 2 * 4 > getDataBytes())
        return false;
    auto* d = reinterpret_cast<float*>(getData());
    // Mixing in place works because index i is never ahead of the pair 2i and 2i + 1 still to be
    // read. The block keeps its stereo size; channels alone tells that half of it is now in use.
    for (std::int32_t i = 0; i < frames; ++i)
        d[i] = (d[2 * i] + d[2 * i + 1]) * 0.5f;
    channels = 1;
    return true;
}

bool Sample::resample(float newRate)
{
    // The negated comparisons also turn away NaN. An unchanged rate returns false too, so false
    // does not have to mean an error.
    if (bitDepth != 32 || !(newRate > 0.0f) || !std::isfinite(newRate) || newRate == sampleRate ||
        !(sampleRate > 0.0f) || channels <= 0 || getData() == nullptr ||
        std::int64_t{frames} * channels * 4 > getDataBytes())
        return false;
    // The added 1 covers the end position: 100 frames from 44100 to 22050 Hz give 51, and the last
    // one reads position 100, just past the input, as silence.
    const double n = static_cast<double>(frames) * newRate / sampleRate + 1.0;
    // A rate from a file can be anything: a ratio no real pair of rates has would turn a
    // small file into gigabytes.
    if (!(n * channels <= static_cast<double>(maxFloats)) || newRate > maxResampleRatio * sampleRate)
        return false;
    const auto count = static_cast<std::int32_t>(n);
    auto resampled = newFloats(std::int64_t{count} * channels);
    auto* out = reinterpret_cast<float*>(resampled.get());
    const float* in = floatData();
    const double step = static_cast<double>(sampleRate) / newRate;
    double p = 0.0;
    for (std::int32_t i = 0; i < count; ++i, p += step)
    {
        // Position 1.5 gives k = 1 and f = 0.5, an equal mix of frames 1 and 2.
        const auto k = static_cast<std::int64_t>(p);
        const auto f = static_cast<float>(p - static_cast<double>(k));
        for (std::int32_t c = 0; c < channels; ++c)
        {
            // Positions past the last frame read silence.
            float v = 0.0f;
            if (k < frames)
            {
                v = in[k * channels + c] * (1.0f - f);
                // The last frame has no successor, so its missing neighbour counts as zero.
                if (k + 1 < frames)
                    v += in[(k + 1) * channels + c] * f;
            }
            out[std::int64_t{i} * channels + c] = v;
        }
    }
    // in still points into the old block, so the replacement has to wait until the loop is done.
    // The check against maxFloats keeps this byte count within 32 bits.
    setData(std::move(resampled), count * channels * 4);
    frames = count;
    sampleRate = newRate;
    return true;
}

void Sample::truncateWithFade(float maxSeconds, float fadeSeconds)
{
    if (bitDepth != 32 || !(maxSeconds > 0.0f) || !(sampleRate > 0.0f) || channels <= 0 || getData() == nullptr ||
        std::int64_t{frames} * channels * 4 > getDataBytes() || !(frames / sampleRate > maxSeconds))
        return;
    const double rate = sampleRate;
    // The fade is held between zero and the whole kept length. With 2 seconds kept, a fade of 0.5
    // and 44100 Hz, fade is 22050, length 88201 and fadeStart 66150; the gain reaches 0 at frame
    // 88199 and the lower bound holds it there for the last frame.
    const std::int64_t fade = saturatingInt(std::max(0.0, std::min<double>(fadeSeconds, maxSeconds)) * rate);
    const std::int64_t length = saturatingInt(maxSeconds * rate + 1.0);
    const std::int64_t fadeStart = saturatingInt(maxSeconds * rate - static_cast<double>(fade));
    if (length * channels > maxFloats)
        return;
    auto cut = newFloats(length * channels);
    auto* out = reinterpret_cast<float*>(cut.get());
    const float* in = floatData();
    for (std::int64_t i = 0; i < length && i < frames; ++i)
    {
        float gain = 1.0f;
        if (i >= fadeStart && fade > 0)
            gain = std::max(0.0f, 1.0f - static_cast<float>(i - fadeStart + 1) / static_cast<float>(fade));
        for (std::int32_t c = 0; c < channels; ++c)
            out[i * channels + c] = in[i * channels + c] * gain;
    }
    setData(std::move(cut), static_cast<std::int32_t>(length * channels * 4));
    frames = static_cast<std::int32_t>(length);
}

bool Sample::saveAsWav(const char* targetPath, bool keepPath, bool floatAs24)
{
    if (keepPath)
        setPath(targetPath);
    const std::int32_t writtenDepth = bitDepth == 32 && floatAs24 ? 24 : bitDepth;
    WavWriter writer;
    writer.open(targetPath, saturatingInt(sampleRate + 0.5), writtenDepth, channels);
    if (!writer.isOpen())
        return false;
    const std::int64_t values = std::int64_t{channels} * frames;
    // Depths other than 16 and 32 match no writer below, so written stays false for them.
    const std::int64_t needed = values * (bitDepth == 16 ? 2 : 4);
    bool written = false;
    if (values >= 0 && values <= std::numeric_limits<std::int32_t>::max() && needed <= getDataBytes() &&
        (values == 0 || getData() != nullptr))
    {
        const auto n = static_cast<std::int32_t>(values);
        if (bitDepth == 32 && !floatAs24)
            written = writer.writeData32(getData(), n);
        else if (bitDepth == 32)
            written = writer.writeData24(floatData(), n);
        else if (bitDepth == 16)
            written = writer.writeData16(int16Data(), n);
    }
    // The tempo chunk follows only data that were written, and its own outcome does not enter the
    // result.
    if (written && tempo > 0.0f)
        writer.writeAcidChunk(tempo);
    writer.close();
    return written;
}

void Sample::setSliceCount(std::int32_t count)
{
    slices.reset();
    sliceCount = 0;
    if (count <= 0)
        return;
    // The entry behind the last slice marks the end of the sample; SampleFile::read fills it with
    // the frame count and the total beats.
    slices = std::make_unique<Slice[]>(static_cast<std::size_t>(count) + 1);
    sliceCount = count;
}

void Sample::setKxvdChunk(std::unique_ptr<std::uint8_t[]> chunk, std::int32_t size) noexcept
{
    kxvdChunk = std::move(chunk);
    // Without a chunk the size is forced to 0, so pointer and size cannot disagree.
    kxvdBytes = kxvdChunk ? size : 0;
}

const std::uint8_t* Sample::getKxvdChunk(std::int32_t* size) const noexcept
{
    if (size)
        *size = kxvdBytes;
    return kxvdChunk.get();
}

} // namespace Fenn::Q7M
