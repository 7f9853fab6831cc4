/*
 * Decodes a FLAC file into interleaved float frames, on demand, through libFLAC's stream
 * callbacks. The constructor opens and measures the file, starts the decoder and reads the
 * metadata, which gives the channel count and length that later steps rely on. After that,
 * readFrames drives the decoder one step at a time; the write callback converts each block and
 * appends it to pending, and readFrames copies from there and advances readPosition. Errors meet
 * in the shared failed flag, which callbacks, constructor and readFrames all set, and which makes
 * further reads return 0.
 */
#include "modules/sampler/data/FlacReader.h"

#include "modules/sampler/data/SampleMetaData.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Znt {

namespace {

// Handles seek with 32-bit offsets.
constexpr std::int64_t maxFileSize = 0x7FFFFFFF;

// The decoder is kept as an untyped pointer; it is set from FLAC__stream_decoder_new, which is
// what makes this cast valid.
FLAC__StreamDecoder* asDecoder(void* decoder)
{
    return static_cast<FLAC__StreamDecoder*>(decoder);
}

} // namespace

// libFLAC calls plain functions with the reader as client data. None of them lets a
// C++ exception escape into the decoder's C frames.
struct FlacReader::Callbacks
{
    // On entry bytes holds the buffer's capacity, on return the number of bytes read. A read that
    // yields nothing counts as the end of the stream; if frames are still missing then, readFrames
    // marks the reader as failed.
    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* client) noexcept
    {
        auto& reader = *static_cast<FlacReader*>(client);
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        *bytes = reader.handle->read(buffer, 1, *bytes);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) noexcept
    {
        auto& reader = *static_cast<FlacReader*>(client);
        // The comparison comes before the narrowing cast: fileSize is at most maxFileSize, so an
        // offset that passes fits in 32 bits. An offset equal to the size is accepted.
        if (offset > static_cast<FLAC__uint64>(reader.fileSize) ||
            !reader.handle->seek(static_cast<std::int32_t>(offset), SEEK_SET))
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) noexcept
    {
        auto& reader = *static_cast<FlacReader*>(client);
        const std::int64_t position = reader.handle->tell();
        if (position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = static_cast<FLAC__uint64>(position);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* size, void* client) noexcept
    {
        *size = static_cast<FLAC__uint64>(static_cast<FlacReader*>(client)->fileSize);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof(const FLAC__StreamDecoder*, void* client) noexcept
    {
        return static_cast<FlacReader*>(client)->handle->eof() ? 1 : 0;
    }

    // Called from within readFrames's decoding step with one block, one array per channel. It
    // interleaves the samples into pending, so stereo becomes L0 R0 L1 R1.
    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client) noexcept
    {
        auto& reader = *static_cast<FlacReader*>(client);
        const auto channels = static_cast<std::int32_t>(frame->header.channels);
        const auto bits = static_cast<int>(frame->header.bits_per_sample);
        // The channel count must match the header's, since readFrames uses numChannels to turn
        // values into frames. The range of bits keeps the scale exponent below meaningful.
        if (!reader.haveStreamInfo || channels != reader.numChannels || bits < 1 || bits > 32)
        {
            reader.failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // A stream may not deliver more than it announced: the buffer it fills was sized by the count.
        const std::int64_t room = reader.totalFrames - reader.framesDelivered;
        // With 10000 frames announced and blocks of 4096, the third block adds 1808 frames; a
        // further one would add none.
        const std::int64_t frames = std::min<std::int64_t>(frame->header.blocksize, room);
        // Full scale maps to -1: at 16 bits the scale is 1/32768, so -32768 becomes -1.0 and 16384
        // becomes 0.5. The depth is taken from the frame itself.
        const float scale = static_cast<float>(std::ldexp(1.0, -(bits - 1)));
        try
        {
            // Storage is reused only once everything in it has been read; otherwise the unread
            // values stay in place and the new ones go behind them.
            if (reader.readPosition == reader.pending.size())
            {
                reader.pending.clear();
                reader.readPosition = 0;
            }
            const std::size_t start = reader.pending.size();
            reader.pending.resize(start + static_cast<std::size_t>(frames * channels));
            float* out = reader.pending.data() + start;
            for (std::int64_t i = 0; i < frames; ++i)
                for (std::int32_t c = 0; c < channels; ++c)
                    *out++ = static_cast<float>(buffer[c][i]) * scale;
        }
        catch (...)
        {
            reader.failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // Counted only after the conversion succeeded, because readFrames compares this with
        // totalFrames to detect a cut-off stream.
        reader.framesDelivered += frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // Runs while the constructor processes the metadata. STREAMINFO counts samples per channel, so
    // total_samples is already a number of frames; 0 means unknown, and the constructor rejects
    // it.
    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client) noexcept
    {
        auto& reader = *static_cast<FlacReader*>(client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const auto& info = block->data.stream_info;
        reader.numChannels = static_cast<std::int32_t>(info.channels);
        reader.bitsPerSample = static_cast<std::int32_t>(info.bits_per_sample);
        reader.sampleRate = info.sample_rate;
        reader.totalFrames = static_cast<std::int64_t>(info.total_samples);
        reader.haveStreamInfo = true;
    }

    // libFLAC may be able to resynchronise after such an error, but here one is enough to end
    // reading.
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) noexcept
    {
        static_cast<FlacReader*>(client)->failed = true;
    }
};

// Reports problems through failed instead of throwing itself. The handle and fileSize must be set
// before the decoder starts, because its callbacks use them.
FlacReader::FlacReader(const FileSystem& files, const std::string& path)
{
    handle = files.openFile(path, FileSystem::modeRead | FileSystem::modeBinary);
    if (handle == nullptr || !handle->seek(0, SEEK_END))
    {
        failed = true;
        return;
    }
    fileSize = handle->tell();
    handle->rewind();
    // A FLAC file opens with a four-byte marker, so nothing of this size can hold audio. The lower
    // bound also catches a negative result from tell.
    if (fileSize <= 4 || fileSize > maxFileSize)
    {
        failed = true;
        return;
    }
    FLAC__StreamDecoder* flac = FLAC__stream_decoder_new();
    if (flac == nullptr)
    {
        failed = true;
        return;
    }
    decoder = flac;
    // The decoder keeps this pointer as its client data, so the reader must stay at the same
    // address while the decoder exists. Metadata is processed only if initialisation succeeded.
    if (FLAC__stream_decoder_init_stream(flac, &Callbacks::read, &Callbacks::seek, &Callbacks::tell, &Callbacks::length,
                                         &Callbacks::eof, &Callbacks::write, &Callbacks::metadata, &Callbacks::error,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(flac))
        failed = true;
    // The product cannot overflow: FLAC stores the total in 36 bits, and the channel count has
    // been checked by then.
    const bool withinLimits = numChannels > 0 && numChannels <= SampleMetaData::maxChannels && totalFrames > 0 &&
                              totalFrames * numChannels <= SampleMetaData::maxSampleValues && sampleRate > 0.0;
    if (!haveStreamInfo || !withinLimits)
        failed = true;
    // Without a decoder, readFrames returns 0 at once, so a rejected file never reaches the
    // division by numChannels.
    if (failed)
        close();
}

FlacReader::~FlacReader()
{
    // The handle is still alive here, as members are destroyed after the destructor's body.
    close();
}

void FlacReader::close()
{
    // Clearing the pointer makes a second call harmless, as when the constructor has already
    // closed a rejected file.
    if (decoder != nullptr)
    {
        FLAC__stream_decoder_delete(asDecoder(decoder));
        decoder = nullptr;
    }
}

// Fills buffer, which must have room for frames * numChannels floats, and returns the number of
// frames written. Fewer than asked means the end or a failure; frames decoded before a failure are
// still handed out by the call that meets it.
long FlacReader::readFrames(float* buffer, int frames)
{
    if (decoder == nullptr || buffer == nullptr || frames <= 0 || failed)
        return 0;
    const auto wantedValues = static_cast<std::size_t>(frames) * static_cast<std::size_t>(numChannels);
    // One step may deliver a whole block: a request for 1000 stereo frames needs 2000 values, and
    // a block of 4096 frames brings 8192, leaving 6192 for later calls. Callbacks can set failed
    // during a step, so it is tested each round.
    while (pending.size() - readPosition < wantedValues && !ended && !failed)
    {
        if (!FLAC__stream_decoder_process_single(asDecoder(decoder)))
        {
            failed = true;
            break;
        }
        // Reaching the end is not an error to process_single, so the state has to be asked for
        // separately.
        if (FLAC__stream_decoder_get_state(asDecoder(decoder)) == FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            ended = true;
            // A stream that stops before the count its header announced was cut off.
            if (framesDelivered < totalFrames)
                failed = true;
        }
    }
    const std::size_t available = std::min(pending.size() - readPosition, wantedValues);
    // Rounding down to whole frames keeps the channels of one frame from being split between two
    // calls.
    const std::size_t whole = available - available % static_cast<std::size_t>(numChannels);
    std::copy_n(pending.begin() + static_cast<std::ptrdiff_t>(readPosition), whole, buffer);
    readPosition += whole;
    return static_cast<long>(whole / static_cast<std::size_t>(numChannels));
}

} // namespace Znt
