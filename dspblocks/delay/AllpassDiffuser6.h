#pragma once

#include <cstdint>
#include <vector>

namespace Fenn::Q7M {

/**
    Six Schroeder allpass stages in series sharing one circular write index: a
    diffuser that smears an input in time and keeps its energy. The reverb engines
    own several; setLength allocates (never on the audio thread), process runs per
    sample on it.
*/
class AllpassDiffuser6
{
public:
    static constexpr int numStages = 6;

    /** Sizes the six lines to n (n + 1 floats each, reallocated only when that changes),
        clears them, and holds the stage delays inside the new length. */
    void setLength(std::int32_t n);

    /** The six lines sized to the current length again (allocating only when needed), cleared. */
    void reset();

    /** Zeroes the six lines and the write index. */
    void clear() noexcept;

    /** Stage delay = trunc(x) + 1 samples (1 for a negative x), at most length - 1. */
    void setDelay(int stage, float x) noexcept;
    /** Stage gain. */
    void setGain(int stage, float g) noexcept { gains[stage] = g; }

    void setDelay0(float x) noexcept { setDelay(0, x); }
    void setDelay1(float x) noexcept { setDelay(1, x); }
    void setDelay2(float x) noexcept { setDelay(2, x); }
    void setDelay3(float x) noexcept { setDelay(3, x); }
    void setDelay4(float x) noexcept { setDelay(4, x); }
    void setDelay5(float x) noexcept { setDelay(5, x); }
    void setGain0(float g) noexcept { setGain(0, g); }
    void setGain1(float g) noexcept { setGain(1, g); }
    void setGain2(float g) noexcept { setGain(2, g); }
    void setGain3(float g) noexcept { setGain(3, g); }
    void setGain4(float g) noexcept { setGain(4, g); }
    void setGain5(float g) noexcept { setGain(5, g); }

    /** One sample through the six stages; the third stage's output is kept (thirdOutput).
        Without lines (no setLength yet) the input passes unchanged. */
    float process(float x) noexcept
    {
        if (length <= 0)
            return x;
        float u = x + inputBias;
        for (int k = 0; k < numStages; ++k)
        {
            float* line = lines[k].data();
            std::int32_t read = writeIndex + delays[k];
            if (read > lengthMinusOne)
                read -= length;
            const float y = line[read] - gains[k] * u;
            line[writeIndex] = gains[k] * y + u;
            u = y;
            if (k == 2)
                third = y;
        }
        writeIndex = writeIndex == 0 ? lengthMinusOne : writeIndex - 1;
        return u;
    }

    float thirdOutput() const noexcept { return third; }
    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getDelay(int stage) const noexcept { return delays[stage]; }

private:
    float gains[numStages] = {};
    std::int32_t delays[numStages] = {1, 1, 1, 1, 1, 1};
    float third = 0.0f;
    float inputBias = 1e-18f;
    std::vector<float> lines[numStages];
    std::int32_t length = 0;
    std::int32_t lengthMinusOne = -1;
    std::int32_t writeIndex = 0;
};

} // namespace Fenn::Q7M
