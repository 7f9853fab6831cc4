// Audio files a user gives the renderer as its input, from anywhere: each must be read
// or refused, within its bytes and in bounded time (a WAV file's chunk layout once held
// JUCE's reader in a loop for ever, an AIFF file's "INST" chunk had it allocate 3 GB),
// and what is read must be finite and no longer than the file announced when it was
// opened.
#include "tools/render/AudioFiles.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The reader opens its input by path: each input goes into this file.
const std::string& inputPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/vantor-fuzz-render-input-XXXXXX";
        const int descriptor = ::mkstemp(name);
        if (descriptor < 0)
            std::abort();
        ::close(descriptor);
        static std::string made = name;
        std::atexit([] { ::unlink(made.c_str()); });
        return made;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    Render::AudioFileReader reader;
    std::string error;
    if (!reader.open(inputPath(), error))
        return 0;
    if (reader.length() <= 0 || reader.length() > Render::longestInputSeconds * reader.sampleRate())
        std::abort(); // the checks at opening let through what they refuse
    constexpr int blockSize = 4096;
    juce::AudioBuffer<float> block(2, blockSize);
    for (std::int64_t done = 0; done < reader.length(); done += blockSize)
    {
        const auto frames = static_cast<int>(std::min<std::int64_t>(blockSize, reader.length() - done));
        if (!reader.read(block, frames, error))
            return 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite(block.getSample(channel, i)))
                    std::abort(); // the reader lets through a sample that is no number
    }
    return 0;
}
