#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    One analysis item attached to a sample (a pitch track, ...), keyed by a four-character
    kind. A sample holds its items as a singly linked list: each item owns the items
    behind it, so destroying the head destroys the list. Built and read off the audio
    thread; a finished list is read-only.
*/
class SampleMetadata
{
public:
    /** An item of kind that owns next (which may be absent). */
    SampleMetadata(std::uint32_t kind, std::unique_ptr<SampleMetadata> next) noexcept;
    virtual ~SampleMetadata();

    SampleMetadata(const SampleMetadata&) = delete;
    SampleMetadata& operator=(const SampleMetadata&) = delete;

    /** The stored payload: writes the kind and the size in bytes (each when given) and
        answers the bytes; here size 0 and no payload. */
    virtual const void* getData(std::int32_t* kind, std::int32_t* size) const;

    std::uint32_t getKind() const noexcept { return kind; }
    SampleMetadata* getNext() const noexcept { return next.get(); }
    /** Hands the rest of the list over to the caller. */
    std::unique_ptr<SampleMetadata> releaseNext() noexcept { return std::move(next); }

private:
    std::uint32_t kind;
    std::unique_ptr<SampleMetadata> next;
};

} // namespace Fenn::Q7M
