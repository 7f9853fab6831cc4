// Arbitrary bytes read as a zip archive: the directory, case-insensitive look-ups,
// extraction with its size checks, seeks and reads must never crash.

#include "engine/project/filesystem/ZipFileSystem.h"
#include "fuzz/FuzzFileSystems.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzFileSystems::scratchPath("input.zip");
    FuzzFileSystems::writeInput(path, data, size);
    const Znt::ZipFileSystem zip(path, false);
    FuzzFileSystems::exercise(zip);
    return 0;
}
