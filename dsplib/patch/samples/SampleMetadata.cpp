#include "dsplib/patch/samples/SampleMetadata.h"

namespace Fenn::Q7M {

SampleMetadata::SampleMetadata(std::uint32_t kind_, std::unique_ptr<SampleMetadata> next_) noexcept
    : kind(kind_), next(std::move(next_))
{
}

SampleMetadata::~SampleMetadata()
{
    // One item at a time: a long list destroyed through its owning links would recurse
    // once per item.
    std::unique_ptr<SampleMetadata> rest = std::move(next);
    while (rest)
        rest = rest->releaseNext();
}

const void* SampleMetadata::getData(std::int32_t* kind_, std::int32_t* size) const
{
    if (kind_)
        *kind_ = static_cast<std::int32_t>(kind);
    if (size)
        *size = 0;
    return nullptr;
}

} // namespace Fenn::Q7M
