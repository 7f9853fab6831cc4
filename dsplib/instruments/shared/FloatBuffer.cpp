/*
 * Allocates only when the size changes, so an equal size keeps data() pointers valid; negative
 * sizes count as 0, which holds no array.
 */
#include "dsplib/instruments/shared/FloatBuffer.h"

#include <algorithm>

namespace Fenn::Q7M {

void FloatBuffer::resize(std::int32_t size)
{
    size = std::max(size, 0);
    if (size != count) {
        values = size > 0 ? std::make_unique<float[]>(static_cast<std::size_t>(size)) : nullptr;
        count = size;
    }
    clear();
}

void FloatBuffer::clear() noexcept
{
    if (values)
        std::fill(values.get(), values.get() + count, 0.0f);
}

} // namespace Fenn::Q7M
