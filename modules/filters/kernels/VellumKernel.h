#pragma once

#include "modules/filters/kernels/VellumKernelBase.h"

#include <cstdint>

namespace Znt::Filter {

// The kernels whose frame routine is step<Tap> alone: withTap picks it once per block.
template <class Kernel>
class VellumKernel : public VellumKernelBase
{
public:
    /** Calls f with the frame routine of the tap (chosen once); false, and nothing called, for a tap outside the table.
     */
    template <class F>
    bool withTap(std::int64_t tap, F&& f)
    {
        return visitTap<Kernel::numTaps>(tap, [&](auto t) {
            f([this](StereoLanes x) { return static_cast<Kernel*>(this)->template step<decltype(t)::value>(x); });
        });
    }
};

} // namespace Znt::Filter
