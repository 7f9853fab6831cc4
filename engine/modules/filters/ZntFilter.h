#pragma once

#include "engine/modules/effects/ZntEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// The kind base of filter effects: what they add to an effect is a response that
// the editor's response display can draw. The display keeps the change count it
// last drew and asks for a new impulse response when the count has moved.
class ZntFilter : public ZntEffect
{
public:
    using ZntEffect::ZntEffect;

    /** The base's parameter change; a parameter that shapes the response moves the change count. */
    void setParameter(int index, float value) override;

    /** Fills the whole buffer with the filter's impulse response at the module's own values. */
    virtual void computeImpulseResponse(std::vector<float>& buffer) = 0;
    /** Whether the parameter shapes the response. */
    virtual bool affectsResponse(int index) = 0;

    /** Name of the one response: the module's program name. */
    std::string getResponseName() { return getProgramName(); }
    /** A filter draws one response. */
    int getNumResponses() const noexcept { return 1; }

    /** Raised whenever the response may have changed (any thread); the display polls it. */
    std::int32_t getResponseChangeCount() const noexcept { return responseChangeCount.load(std::memory_order_relaxed); }

protected:
    std::atomic<std::int32_t> responseChangeCount{0};
};

} // namespace Znt
