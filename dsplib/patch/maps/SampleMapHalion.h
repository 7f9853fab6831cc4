#pragma once

#include "dsplib/patch/maps/SampleMap.h"

namespace Fenn::Q7M {

/**
    A sample map read from a HALion program (".fxp"): its "HaSm" sample entries with key
    and velocity ranges, root key, tune and gain. Samples are looked for in the map's
    folder and its "samples/" folder under the last two parts of the stored path, then
    under its file name. Every field is read only where the entry and the file hold it.
*/
class SampleMapHalion : public SampleMap
{
public:
    SampleMapHalion(const char* path, std::unique_ptr<std::uint8_t[]> data, std::int32_t size,
                    Q7ContentManager* manager);
    ~SampleMapHalion() override;

    /** Writes the region count, each region's numbers and each region's sample data to
        path, for inspection; false when the file cannot be written. */
    bool writeDiagnosticImage(const char* path) const;

private:
    void readEntry(const std::uint8_t* payload, std::int64_t size, Q7ContentManager* manager);
};

} // namespace Fenn::Q7M
