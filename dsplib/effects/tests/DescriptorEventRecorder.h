#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxObserver.h"

namespace TestSupport {

/** An observer that notes the indices of descriptor-changed events (kind 3). The DSP
    owns it once attached; the indices live in a vector the test keeps. */
class DescriptorEventRecorder : public Fenn::Q7M::kxObserver
{
public:
    explicit DescriptorEventRecorder(std::vector<std::int64_t>& indices) : indices_(indices) {}

    /** Attaches a new recorder to dsp. */
    static void attach(Fenn::Q7M::kxDSP& dsp, std::vector<std::int64_t>& indices)
    {
        dsp.setListener(new DescriptorEventRecorder(indices));
    }

    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float) override
    {
        if (kind == Fenn::Q7M::kxEventDescriptorChanged)
            indices_.push_back(index);
    }

private:
    std::vector<std::int64_t>& indices_;
};

} // namespace TestSupport
