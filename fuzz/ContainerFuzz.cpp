// Arbitrary bytes read as the own container (data.zntz): the index, every entry,
// seeks, element reads and whole-file inflation must never crash or misplace a read.

#include "fuzz/FuzzFileSystems.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzFileSystems::scratchPath("input.zntz");
    FuzzFileSystems::writeInput(path, data, size);
    const Znt::VirtualFileSystem container(path);
    FuzzFileSystems::exercise(container);
    return 0;
}
