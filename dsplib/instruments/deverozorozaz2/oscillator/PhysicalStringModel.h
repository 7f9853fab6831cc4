#pragma once

#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/oscillator/BlampTriangle.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/WaveguideString.h"

namespace Fenn::Q7M {

/**
    Oscillator model "Physical": a plucked-and-bowed string. A burst (full gain for one
    note period, then falling by 0.98 a sample) and a sustained drive, each a filtered mix
    of a band-limited triangle and noise, excite a WaveguideString. Control values update
    on a tick every 8 samples. Named apart from the sample-excited plucked-string
    instrument. Plain value; the voice's audio thread owns it.
*/
class PhysicalStringModel
{
public:
    void init(float sampleRate) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    float render(float frequency) noexcept;

    /** The burst's gain of the last render. */
    float burstGain() const noexcept { return gain; }
    const WaveguideString& string() const noexcept { return loop; }

private:
    struct Filter
    {
        float k = 1.0f, h = 1.0f, s1 = 0.0f, s2 = 0.0f;
        float process(float in, float g) noexcept;
    };

    float rate = 48000.0f;
    std::int32_t tick = 1;
    float stiffness = 0.0f, stiffnessTarget = 0.0f;
    float rateFactor = 1.0f, rateFactorTarget = 1.0f, increment = 0.01f;
    float burstCutoff = 2.0f;
    float burstNoise = 0.0f, driveTriangle = 0.0f, driveNoise = 0.0f;
    std::int32_t burstLeft = 0;
    float gain = 0.0f;
    BlampTriangle exciter;
    Filter burst, drive;
    float g = 0.0f;
    bool recompute = true;
    float glide = 0.0f;
    WaveguideString loop;
};

} // namespace Fenn::Q7M
