/*
 * Supplies neutral answers for a host that overrides nothing: blocks are refused, child messages
 * are dropped, and isDataReady says true even though getData then returns null with size 0.
 */
#include "dsplib/core/kxDSP_Parent.h"

namespace Fenn::Q7M {

bool kxDSP_Parent::setData(std::uint32_t, const void*, std::size_t)
{
    return false;
}

bool kxDSP_Parent::isDataReady(std::uint32_t)
{
    return true;
}

void* kxDSP_Parent::getData(std::uint32_t, std::size_t* size)
{
    if (size)
        *size = 0;
    return nullptr;
}

std::int64_t kxDSP_Parent::queryReserved()
{
    return 0;
}

void kxDSP_Parent::requestParameterChange(kxDSP*, std::int64_t, float) {}

void kxDSP_Parent::notifyFromChild(kxDSP*, std::int32_t, std::int64_t, const void*, std::size_t, float) {}

} // namespace Fenn::Q7M
