// Sample maps and tuning files from anywhere: SFZ texts, HALion programs, Scala and
// AnaMark files are read through the content manager within their bytes, and a map
// reaches no sample outside its own folder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/patch/tuning/Q7TuningTable.h"

// Loads the input under one of four file names and aborts when the resulting item breaks a rule; a
// refused load is a valid outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Fenn::Q7M;
    Testing::MemoryFileSystem files;
    const std::string sample = Testing::wav16({1, 2, 3, 4});
    // Two samples lie within the map's folder, so regions can resolve; the third lies above it and
    // must stay out of reach.
    files.add("/maps/a.wav", sample);
    files.add("/maps/samples/a.wav", sample);
    files.add("/outside.wav", sample);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static const char* const names[] = {"/maps/m.sfz", "/maps/m.fxp", "/maps/m.scl", "/maps/m.tun"};
    // The size picks the name and, through size % 8 below, a load argument, so each name meets
    // both values: 2 bytes give .scl with true, 6 bytes .scl with false.
    const char* name = names[size % 4];
    files.add(name, bytes);

    Q7ContentManager manager;
    Q7ContentItem* item = content::load(&manager, name, size % 8 < 4, false);
    if (item == nullptr)
        return 0;
    if (std::strcmp(name + std::strlen(name) - 4, ".scl") == 0 ||
        std::strcmp(name + std::strlen(name) - 4, ".tun") == 0)
    {
        Q7TuningTable table;
        // The size must match before the copy, which reads exactly sizeof table bytes from the
        // item.
        if (item->getDataBytes() != static_cast<std::int32_t>(sizeof table))
            std::abort();
        std::memcpy(&table, item->getData(), sizeof table);
        // memchr stays within the array while looking for the terminator.
        if (table.count < 0 || table.count > 127 || std::memchr(table.name, 0, sizeof table.name) == nullptr)
            std::abort();
        for (const float offset : table.offsets)
            if (!std::isfinite(offset))
                std::abort();
    }
    else
    {
        // The cast is unchecked and relies on the name: only .sfz and .fxp get here.
        const auto* map = static_cast<SampleMap*>(item);
        for (const SampleMapRegion* r = map->getRegions(); r; r = r->next.get())
            if (r->sample == nullptr || std::strcmp(r->sample->getPath(), "/outside.wav") == 0)
                std::abort();
        (void)map->findRegion(static_cast<std::int32_t>(size % 128), 64);
    }
    item->release();
    return 0;
}
