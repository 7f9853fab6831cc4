#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/** An owned float array with its size; sized off the audio thread, read and written on it. */
class FloatBuffer
{
public:
    FloatBuffer() noexcept = default;

    /** Makes the array size floats long (all 0); keeps the array when the size is the same. */
    void resize(std::int32_t size);
    /** Zeroes every float. */
    void clear() noexcept;

    float* data() noexcept { return values.get(); }
    const float* data() const noexcept { return values.get(); }
    std::int32_t size() const noexcept { return count; }

private:
    std::unique_ptr<float[]> values;
    std::int32_t count = 0;
};

} // namespace Fenn::Q7M
