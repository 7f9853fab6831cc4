#pragma once

// Small sample files made by the tests themselves: WAV files written byte by byte and
// FLAC files written by libFLAC's encoder, from the same integer samples.

#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SampleFixtures {

inline void putLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void putChunk(std::string& out, const char* id, const std::string& body)
{
    out.append(id, 4);
    putLe(out, static_cast<std::uint32_t>(body.size()), 4);
    out += body;
    if (body.size() % 2 != 0)
        out.push_back('\0');
}

struct WavOptions
{
    int channels = 2;
    int bits = 16;
    std::uint32_t rate = 44100;
    int rootNote = -1; // adds a "smpl" chunk after the data when set
    bool junkBeforeFormat = false;
    int formatTag = 1; // 1 PCM, 3 float
};

// Samples are interleaved integers of full scale 2^(bits-1) (8-bit given signed, stored unsigned).
inline std::string makeWav(const std::vector<std::int32_t>& samples, const WavOptions& options)
{
    std::string format;
    putLe(format, static_cast<std::uint32_t>(options.formatTag), 2);
    putLe(format, static_cast<std::uint32_t>(options.channels), 2);
    putLe(format, options.rate, 4);
    const int bytes = options.bits / 8;
    putLe(format, options.rate * static_cast<std::uint32_t>(options.channels * bytes), 4);
    putLe(format, static_cast<std::uint32_t>(options.channels * bytes), 2);
    putLe(format, static_cast<std::uint32_t>(options.bits), 2);

    std::string data;
    for (const std::int32_t sample : samples)
    {
        if (options.bits == 8)
            putLe(data, static_cast<std::uint32_t>(sample + 128), 1);
        else
            putLe(data, static_cast<std::uint32_t>(sample), bytes);
    }

    std::string body = "WAVE";
    if (options.junkBeforeFormat)
        putChunk(body, "JUNK", std::string(5, 'j'));
    putChunk(body, "fmt ", format);
    putChunk(body, "data", data);
    if (options.rootNote >= 0)
    {
        std::string smpl;
        putLe(smpl, 0, 4);
        putLe(smpl, 0, 4);
        putLe(smpl, 22675, 4);
        putLe(smpl, static_cast<std::uint32_t>(options.rootNote), 4);
        putLe(smpl, 0, 4);
        putLe(smpl, 0, 4);
        putLe(smpl, 0, 4);
        putLe(smpl, 0, 4);
        putLe(smpl, 0, 4);
        putChunk(body, "smpl", smpl);
    }
    std::string file = "RIFF";
    putLe(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

// Writes a FLAC file with libFLAC's encoder; false when the encoder refuses.
inline bool writeFlac(const std::string& path, const std::vector<std::int32_t>& samples, int channels, int bits,
                      std::uint32_t rate = 44100)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        return false;
    const auto frames = static_cast<std::uint32_t>(samples.size() / static_cast<std::size_t>(channels));
    bool ok = FLAC__stream_encoder_set_channels(encoder, static_cast<unsigned>(channels)) &&
              FLAC__stream_encoder_set_bits_per_sample(encoder, static_cast<unsigned>(bits)) &&
              FLAC__stream_encoder_set_sample_rate(encoder, rate) &&
              FLAC__stream_encoder_set_total_samples_estimate(encoder, frames) &&
              FLAC__stream_encoder_set_blocksize(encoder, 1152);
    ok = ok &&
         FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_encoder_process_interleaved(encoder, samples.data(), frames);
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

// A deterministic stereo test signal: a ramp on the left, an alternating pattern on the right.
inline std::vector<std::int32_t> testSignal(int frames, int channels, int bits)
{
    const std::int32_t fullScale = 1 << (bits - 1);
    std::vector<std::int32_t> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            std::int32_t value =
                c == 0 ? (i * 37) % fullScale - fullScale / 2 : (i % 2 == 0 ? fullScale - 1 : -fullScale);
            samples.push_back(value);
        }
    return samples;
}

} // namespace SampleFixtures
