#pragma once

#include <cmath>
#include <vector>

#include "dsplib/effects/modulation/ConvolutionLeslie.h"

namespace TestSupport {

/**
    A row of count short impulses of length samples each, as a rotating cabinet's
    sample file holds them: decaying tones whose phase turns from one impulse to the
    next, so that every rotor position sounds a little different.
*/
inline std::vector<float> rotatingImpulses(int count, int length)
{
    std::vector<float> samples(static_cast<std::size_t>(count) * static_cast<std::size_t>(length));
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < length; ++k)
            samples[static_cast<std::size_t>(i * length + k)] =
                0.7f * std::exp(-static_cast<float>(k) / 10.0f) *
                std::cos(0.3f * static_cast<float>(k) + 0.785f * static_cast<float>(i));
    return samples;
}

/** The convolution speaker with eight impulses of 64 samples handed in, as a patch's
    content would give them; hosts construct it like any effect. */
class ConvolutionLeslieWithImpulses : public Fenn::Q7M::ConvolutionLeslie
{
public:
    ConvolutionLeslieWithImpulses(Fenn::Q7M::kxDSP_Parent* parent, Fenn::Q7M::kxStreamInfo* info)
        : ConvolutionLeslie(parent, info), samples(rotatingImpulses(8, 64))
    {
        setImpulses({samples.data(), static_cast<std::int64_t>(samples.size()), 64});
    }

private:
    std::vector<float> samples;
};

} // namespace TestSupport
