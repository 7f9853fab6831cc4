// Sample files from anywhere (a user's folder, a downloaded library) go through the
// library's chunk walker and sample reader: each must be read or refused, within its
// bytes, in whole-file and in block-by-block mode alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/samples/SampleFile.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Fenn::Q7M;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const int wholeFileMiB : {5, 0})
    {
        auto file = Testing::MemoryFileSystem::openBytes(bytes);
        Sample sample("fuzz.wav");
        SampleFile reader;
        const bool ok = reader.read(&sample, file.get(), wholeFileMiB, static_cast<std::int64_t>(size), size % 2 == 0,
                                    size % 3 == 0 ? 0.001f : 0.0f);
        if (!ok)
            continue;
        const std::int64_t bytesPerValue = sample.bitDepth == 16 ? 2 : 4;
        if (std::int64_t{sample.frames} * sample.channels * bytesPerValue > sample.getDataBytes() ||
            sample.loopEnd > sample.frames || sample.loopLength < 0 || sample.loopLength > sample.loopEnd)
            std::abort(); // a sample that claims more than it holds would be read past its end
        sample.convertToFloat();
        sample.toMono();
        sample.resample(sample.sampleRate * 0.5f + 1.0f);
        sample.truncateWithFade(0.01f, 0.005f);
    }
    return 0;
}
