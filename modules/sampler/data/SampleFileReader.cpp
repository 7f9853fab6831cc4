/*
 * Chooses a reader from a file's first four bytes and returns it only if it opened successfully.
 */
#include "modules/sampler/data/SampleFileReader.h"

#include "modules/sampler/data/FlacReader.h"
#include "modules/sampler/data/WavReader.h"

#include <cstring>

namespace Znt {

std::unique_ptr<SampleFileReader> SampleFileReader::open(const FileSystem& files, const std::string& path)
{
    // The probe's handle is released at the end of this scope, before the chosen reader opens the
    // path itself. A file shorter than four bytes gives null.
    char magic[4] = {};
    {
        auto probe = files.openFile(path, FileSystem::modeRead | FileSystem::modeBinary);
        if (probe == nullptr || probe->read(magic, 1, 4) != 4)
            return nullptr;
    }
    std::unique_ptr<SampleFileReader> reader;
    if (std::memcmp(magic, "RIFF", 4) == 0)
        reader = std::make_unique<WavReader>(files, path);
    else if (std::memcmp(magic, "fLaC", 4) == 0)
        reader = std::make_unique<FlacReader>(files, path);
    // Covers both an unrecognised signature and a reader whose constructor could not accept the
    // file.
    if (reader == nullptr || !reader->isOpen())
        return nullptr;
    return reader;
}

} // namespace Znt
