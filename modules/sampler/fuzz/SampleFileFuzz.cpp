// Reads arbitrary bytes as a sample file (as a ".znts" file is read: by its content)
// and decodes it into in-memory sample data: a damaged or cut-off WAV or FLAC file
// must be an error, never a crash, an endless loop or an oversized allocation.
#include "engine/project/filesystem/FileSystem.h"
#include "modules/sampler/data/InMemorySampleData.h"
#include "modules/sampler/data/SampleMetaData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("vantor-sample-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    static const std::unique_ptr<Znt::FileSystem> files = Znt::FileSystem::open(folder.string(), false);
    {
        std::ofstream out(folder / "input.znts", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto description = std::make_shared<Znt::SampleMetaData>("input");
    if (description->readFromFile(*files, "input.znts"))
    {
        const auto sample = Znt::InMemorySampleData::get(description, files.get(), 0, nullptr);
        if (sample != nullptr && sample->isLoaded())
            (void)sample->getChannelData(0)[0];
    }
    return 0;
}
