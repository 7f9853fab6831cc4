#pragma once

// What the drum synthesizer's tests share: a content folder of their own (noise bands,
// cymbals, model presets and macro maps) in memory files, and a bench that plays the
// instrument in a patch.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/drumsynth/DrumSynth.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

namespace DrumTests {

using Fenn::Q7M::DrumSynth;

/** The content folder the tests give the instrument. */
inline const std::string folder = "/drums";

/** A value of a noise file: band (0..11, or -1 for the 100 Hz band and the cymbals), frame and channel. */
using Generator = std::function<std::int16_t(std::int32_t band, std::int32_t frame, std::int32_t channel)>;

/** Deterministic noise, louder for wider bands. */
inline std::int16_t noiseValue(std::int32_t band, std::int32_t frame, std::int32_t channel)
{
    std::uint32_t x =
        static_cast<std::uint32_t>(frame * 2 + channel) * 2654435761u + static_cast<std::uint32_t>(band + 7) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    const float scale = band < 0 ? 0.5f : 0.1f + 0.4f * static_cast<float>(band) / 11.0f;
    return static_cast<std::int16_t>((static_cast<float>(x & 0xFFFF) - 32768.0f) * scale);
}

/** A 16-bit stereo file of frames from a generator. */
inline std::string stereoFile(std::int32_t band, std::int32_t frames, const Generator& value)
{
    std::vector<std::int16_t> data(static_cast<std::size_t>(frames) * 2);
    for (std::int32_t f = 0; f < frames; ++f)
        for (std::int32_t c = 0; c < 2; ++c)
            data[static_cast<std::size_t>(f * 2 + c)] = value(band, f, c);
    return Fenn::Q7M::Testing::wav16(data, 44100, 2);
}

/** "Param n: value" lines of a preset, n counted from the kick's switch. */
inline std::string presetText(std::initializer_list<std::pair<std::int32_t, float>> values)
{
    std::string text;
    for (const auto& [index, value] : values)
    {
        char line[64];
        std::snprintf(line, sizeof line, "Param %d: %.6f\n", index - 17, static_cast<double>(value));
        text += line;
    }
    return text;
}

/** A noise file's name: name with a two-digit number. */
inline std::string numberedFile(const char* name, std::int32_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d.wav", name, n);
    return text;
}

/** Writes every noise band, the 100 Hz band and the cymbals (short recordings of frames frames) into files. */
inline void writeNoiseContent(Fenn::Q7M::Testing::MemoryFileSystem& files, std::int32_t frames = 4096,
                              const Generator& value = noiseValue)
{
    const std::string noises = folder + "/Noises/";
    std::vector<std::int16_t> rumble(static_cast<std::size_t>(frames));
    for (std::int32_t f = 0; f < frames; ++f)
        rumble[static_cast<std::size_t>(f)] = value(-1, f, 0);
    files.add(noises + "NoiseBand100Hz.wav", Fenn::Q7M::Testing::wav16(rumble));
    for (const char* set : {"NoiseBand", "OP", "RD"})
        for (std::int32_t b = 0; b < 12; ++b)
            files.add(noises + numberedFile(set, b), stereoFile(b, frames, value));
    for (std::int32_t c = 0; c < 7; ++c)
        files.add(noises + numberedFile("CY", c), stereoFile(-1, frames, value));
}

/** Writes a model's preset (and its macro map, when given) into files. */
inline void writeModel(Fenn::Q7M::Testing::MemoryFileSystem& files, const std::string& instrument,
                       const std::string& model, const std::string& preset, const std::string& map = std::string())
{
    files.add(folder + "/" + instrument + "/" + model + ".fdss", preset);
    if (!map.empty())
        files.add(folder + "/" + instrument + "/" + model + ".fdsm", map);
}

/**
    The instrument's files in memory: the noise content and presets written by the
    test. The memory files are the library's file opener while the folder lives.
*/
class ContentFolder
{
public:
    explicit ContentFolder(std::int32_t frames = 4096, const Generator& value = noiseValue)
    {
        writeNoiseContent(files, frames, value);
    }

    static std::string numbered(const char* name, std::int32_t n) { return numberedFile(name, n); }

    void model(const std::string& instrument, const std::string& model, const std::string& preset,
               const std::string& map = std::string())
    {
        writeModel(files, instrument, model, preset, map);
    }

    Fenn::Q7M::Testing::MemoryFileSystem files;
};

/** The noise content of a folder, loaded through a content manager of its own. */
struct LoadedContent
{
    explicit LoadedContent(const ContentFolder&)
        : content(Fenn::Q7M::DrumNoiseContent::load(&manager, (folder + "/Noises/").c_str()))
    {
    }

    Fenn::Q7M::Q7ContentManager manager;
    std::unique_ptr<Fenn::Q7M::DrumNoiseContent> content;
};

/** The drum synthesizer played in a patch, with a content folder. */
class DrumBench
{
public:
    explicit DrumBench(std::int32_t blockSize = 256)
        : bench("DrumSynth", InstrumentTests::benchFor(sizeof(DrumSynth::Voice), 16, blockSize))
    {
    }

    DrumSynth& drum() { return bench.as<DrumSynth>(); }

    /** Hands the instrument the content folder (which loads the noise content). */
    void useContent() { drum().setData(DrumSynth::ContentFolderKey, folder.c_str(), folder.size() + 1); }

    /** idle reads the requested model, the next block applies it. */
    void loadModel()
    {
        drum().idle();
        bench.render(16);
    }

    /** Sets a parameter as the host's automation does. */
    void set(std::int32_t index, float value) { drum().setParameter(index, value); }

    /** The record of a note on at a sample offset of the next block. */
    static Fenn::Q7M::Q7MidiRecord noteAt(std::int32_t key, std::int32_t velocity, std::int32_t offset)
    {
        auto r = TestSupport::Q7InstrumentBench::noteOnRecord(key, velocity);
        r.time = offset;
        return r;
    }

    std::int32_t voices() { return InstrumentTests::countVoices(drum()); }

    TestSupport::Q7InstrumentBench bench;
};

} // namespace DrumTests
