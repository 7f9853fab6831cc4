#pragma once

#include "dsplib/effects/kit/PatchContent.h"

namespace Fenn::Q7M {

/**
    The patch layer's answer to effects that load content: the file comes through the
    content manager of the patch the effect's parent belongs to (Q7Patch::getPatch,
    getContentManager, content::load with registration and a full read), and the region
    from the item as a sample map (a sample is a map of one region over every key).
*/
class Q7PatchContent final : public PatchContent
{
public:
    Q7ContentItem* loadSampleRegion(kxDSP_Parent* parent, const char* path, std::int32_t key, std::int32_t velocity,
                                    PatchSampleRegion& region) override;
    void release(Q7ContentItem* item) noexcept override;

    /** Installs the process's one instance as the effects' patch content. */
    static void installShared() noexcept;
};

} // namespace Fenn::Q7M
