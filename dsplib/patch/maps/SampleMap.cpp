/*
 * Keeps the regions of a map in a singly linked, sorted list and searches it from the front. Each
 * region owns the next, and lastRegion points at the tail so that input already in order is
 * appended without a walk.
 */
#include "dsplib/patch/maps/SampleMap.h"

#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M {

// Left to the members, destruction would recurse once per region and a long list could exhaust the
// stack. The loop detaches each successor before its owner is deleted, so every nested destructor
// finds next empty.
SampleMapRegion::~SampleMapRegion()
{
    if (holdsReference && sample)
        sample->release();
    // The list behind is unlinked one region at a time.
    for (std::unique_ptr<SampleMapRegion> rest = std::move(next); rest;)
        rest = std::move(rest->next);
}

SampleMap::SampleMap(const char* path_, std::unique_ptr<std::uint8_t[]> data_, std::int32_t dataBytes_)
    : Q7ContentItem(path_, std::move(data_), dataBytes_)
{
}

SampleMap::~SampleMap() = default;

// Where ranges overlap, the earlier region in list order wins: a region over keys 0 to 127 hides a
// later one for key 60 alone if its velocities match too.
const SampleMapRegion* SampleMap::findRegion(std::int32_t key, std::int32_t velocity) const noexcept
{
    for (const SampleMapRegion* r = regions.get(); r; r = r->next.get())
        if (r->contains(key, velocity))
            return r;
    return nullptr;
}

void SampleMap::addRegion(std::unique_ptr<SampleMapRegion> region) noexcept
{
    if (!region)
        return;
    // The raw pointer is kept because region is empty once it has been moved into the list.
    SampleMapRegion* added = region.get();
    // Files list their regions mostly in order: appending is then one step.
    if (lastRegion == nullptr || lastRegion->order() <= region->order())
    {
        if (lastRegion)
            lastRegion->next = std::move(region);
        else
            regions = std::move(region);
        lastRegion = added;
        return;
    }
    // This point is reached only when the last region has a higher order, so the search stops
    // before the end and lastRegion stays right. Passing equal orders keeps file order among them.
    std::unique_ptr<SampleMapRegion>* slot = &regions;
    while (*slot && (*slot)->order() <= added->order())
        slot = &(*slot)->next;
    // The tail must move behind the new region first; overwriting *slot before that would destroy
    // it.
    region->next = std::move(*slot);
    *slot = std::move(region);
}

std::string SampleMap::getMapFolder() const
{
    // "kits/a.sfz" gives "kits/". A path without a separator gives an empty folder, so sample
    // names are then used as they are.
    const std::string p = getPath() ? getPath() : "";
    const std::size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

} // namespace Fenn::Q7M
