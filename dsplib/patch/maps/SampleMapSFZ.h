#pragma once

#include "dsplib/patch/maps/SampleMap.h"

namespace Fenn::Q7M {

/**
    A sample map read from an SFZ text: "<region>" and "<group>" headers with the
    opcodes key, lokey, hikey, lovel, hivel, pitch_keycenter, transpose, tune, volume,
    pitch_keytrack and sample; other opcodes and headers are passed over. Samples are
    loaded through the manager from the map's folder; a sample path that is absolute or
    climbs out of that folder ("..") is refused and its region left out.
*/
class SampleMapSFZ : public SampleMap
{
public:
    /** Parses size bytes of text (the bytes are freed afterwards). */
    SampleMapSFZ(const char* path, std::unique_ptr<std::uint8_t[]> data, std::int32_t size, Q7ContentManager* manager);
    ~SampleMapSFZ() override;

    /** The value of a note opcode ("c#4", "db4", "61", "a-1"); stores the characters read. */
    static std::int32_t readNote(const char* text, std::int64_t available, std::int64_t* consumed) noexcept;
    /** The value of a decimal opcode ("-12.5"); stores the characters read. */
    static float readDecimal(const char* text, std::int64_t available, std::int64_t* consumed) noexcept;
};

} // namespace Fenn::Q7M
