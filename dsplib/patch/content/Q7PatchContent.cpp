/*
 * Finds the sample that answers one key and velocity in a file loaded through the patch's content
 * manager. loadSampleRegion fills region with pointers to the sample's data and returns the item
 * with a reference. The caller keeps that item while it uses the pointers and then hands it to
 * release.
 */
#include "dsplib/patch/content/Q7PatchContent.h"

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M {

Q7ContentItem* Q7PatchContent::loadSampleRegion(kxDSP_Parent* parent, const char* path, std::int32_t key,
                                                std::int32_t velocity, PatchSampleRegion& region)
{
    region = {};
    Q7Patch* patch = Q7Patch::getPatch(parent);
    if (patch == nullptr || path == nullptr)
        return nullptr;
    Q7ContentItem* item = content::load(patch->getContentManager(), path, true, false);
    // A null item, an item of another kind and a map without a matching region all end as a null
    // sample, so one test below covers them.
    const auto* map = dynamic_cast<const SampleMap*>(item);
    const SampleMapRegion* found = map ? map->findRegion(key, velocity) : nullptr;
    const Sample* sample = found ? found->sample : nullptr;
    if (sample == nullptr || sample->getData() == nullptr || (sample->bitDepth != 16 && sample->bitDepth != 32))
    {
        if (item != nullptr)
            item->release();
        return nullptr;
    }
    // Only one of the two pointers is set; the clearing at the top leaves the other at its
    // default.
    if (sample->bitDepth == 32)
        region.floatData = sample->floatData();
    else
        region.int16Data = sample->int16Data();
    region.channels = sample->channels;
    region.frames = sample->frames;
    region.loopLength = sample->loopLength;
    return item;
}

void Q7PatchContent::release(Q7ContentItem* item) noexcept
{
    if (item != nullptr)
        item->release();
}

void Q7PatchContent::installShared() noexcept
{
    static Q7PatchContent shared;
    PatchContent::install(&shared);
}

} // namespace Fenn::Q7M
