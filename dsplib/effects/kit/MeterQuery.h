#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

/**
    getData's answer for a meter, asked key by key in the effect's own order: only the first
    meter whose key matches is read (a read moves its hold), into the effect's own float so
    the pointer outlives the call.

        return MeterQuery(key, meterValue).peaks(peaks).on(kxFourCC("rmet"), [&] { return meter.read(); }).answer(size);
*/
class MeterQuery
{
public:
    MeterQuery(std::uint32_t key, float& value) noexcept : key(key), value(value) {}

    /** The four peaks ('imtl', 'imtr', 'omtl', 'omtr'). */
    template <class Hold>
    MeterQuery& peaks(StereoPeaksOf<Hold>& stereo) noexcept
    {
        if (!found)
            if (Hold* peak = stereo.find(key))
                take(peak->read());
        return *this;
    }

    /** The meter that read() reads, under its code. */
    template <class Read>
    MeterQuery& on(std::uint32_t code, Read read) noexcept
    {
        if (!found && key == code)
            take(read());
        return *this;
    }

    /** The float handed out (size 4), or none (size 0) when no meter had the key. */
    void* answer(std::size_t* size) const noexcept { return meterAnswer(found ? &value : nullptr, size); }

private:
    void take(float reading) noexcept
    {
        value = reading;
        found = true;
    }

    std::uint32_t key;
    float& value;
    bool found = false;
};

} // namespace Fenn::Q7M
