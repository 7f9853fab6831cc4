#pragma once

#include <string>

#include "dsplib/patch/content/Q7ContentItem.h"
#include "dsplib/patch/maps/SampleMapRegion.h"

namespace Fenn::Q7M {

/**
    Content that tells an instrument which sample to play for a key and a velocity. A
    map built from a file keeps its regions ordered by lowest key, then lowest velocity
    (file order among equals), and holds one reference to each region's sample. Built
    on the loading thread, read-only afterwards (audio threads may call findRegion).
*/
class SampleMap : public Q7ContentItem
{
public:
    SampleMap(const char* path, std::unique_ptr<std::uint8_t[]> data, std::int32_t dataBytes);
    ~SampleMap() override;

    /** The first region that holds key and velocity, or absent. */
    virtual const SampleMapRegion* findRegion(std::int32_t key, std::int32_t velocity) const noexcept;

    bool hasRegions() const noexcept { return regions != nullptr; }
    const SampleMapRegion* getRegions() const noexcept { return regions.get(); }

protected:
    /** Links region behind every region whose order is equal or lower. */
    void addRegion(std::unique_ptr<SampleMapRegion> region) noexcept;

    /** The folder of the map's path, its last "/" or "\" included. */
    std::string getMapFolder() const;

private:
    std::unique_ptr<SampleMapRegion> regions;
    SampleMapRegion* lastRegion = nullptr;
};

} // namespace Fenn::Q7M
