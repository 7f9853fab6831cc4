#pragma once

#include <cstdint>

namespace Fenn::Q7M {

class kxDSP_Parent;
class Q7ContentItem;

/** One region of a sample of a patch's content, as an effect reads it. */
struct PatchSampleRegion
{
    const float* floatData = nullptr;        ///< interleaved frames, when the sample holds floats
    const std::int16_t* int16Data = nullptr; ///< interleaved frames, when it holds 16-bit values
    std::int32_t channels = 0;
    std::int64_t frames = 0;
    std::int64_t loopLength = 0; ///< 0 without a loop
};

/**
    What effects need of the patch they play in to reach its content. The patch, its
    content manager and the content items belong to the patch layer above the effects,
    so that layer implements this and installs it once (registerLibraryPatchDSPs),
    before any patch loads. Without an installed access, effects find no content, as
    outside a patch.

    Threads: load on the patch's loading thread (it reads files); release on any thread.
*/
class PatchContent
{
public:
    virtual ~PatchContent() = default;

    /**
        Loads path as shared content of the patch that parent belongs to (a registered,
        full load) and fills region with the region of key and velocity. Answers the item,
        holding one reference that keeps region's data alive; absent outside a patch,
        when the file does not load or when it has no sample for key and velocity.
    */
    virtual Q7ContentItem* loadSampleRegion(kxDSP_Parent* parent, const char* path, std::int32_t key,
                                            std::int32_t velocity, PatchSampleRegion& region) = 0;

    /** Drops the reference a load gave. */
    virtual void release(Q7ContentItem* item) noexcept = 0;

    /** Makes access the process's patch content (absent removes it). */
    static void install(PatchContent* access) noexcept;
    /** The installed access, or absent. */
    static PatchContent* installed() noexcept;
};

} // namespace Fenn::Q7M
