#pragma once

#include <cstdint>
#include <vector>

#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    Four Schroeder allpass stages in series for a stereo pair, both channels in the two
    lanes of one register (their lines interleaved, left and right of a frame side by
    side): the diffuser that thickens a reverb's onset while keeping its energy. The
    stages' gains alternate in sign, so their colourations do not add up.

    prepare allocates (never on the audio thread); process runs per frame on it.
*/
class StereoAllpassChain
{
public:
    static constexpr int numStages = 4;
    using Pair = VSimd<float, 2>;

    /** Lines for the stage delays given in seconds at the rate; cleared. */
    void prepare(const float (&seconds)[numStages], float sampleRate);
    /** The stages' gain (0: a plain delay of the stages' sum, towards 0.7: a dense smear). */
    void setGain(float g) noexcept { gain = g; }
    void clear() noexcept;

    /** One frame through the four stages. Without lines the frame passes unchanged. */
    Pair process(Pair x) noexcept
    {
        if (lineFrames == 0)
            return x;
        Pair u = x;
        for (int k = 0; k < numStages; ++k)
        {
            const Pair g(k % 2 == 0 ? gain : -gain);
            float* line = lines[k].data();
            std::int32_t read = writeIndex - delays[k];
            if (read < 0)
                read += lineFrames;
            const Pair delayed = Pair::loadPair(line + 2 * read);
            const Pair y = delayed - g * u;
            (g * y + u).storePair(line + 2 * writeIndex);
            u = y;
        }
        writeIndex = writeIndex + 1 == lineFrames ? 0 : writeIndex + 1;
        return u;
    }

private:
    std::vector<float> lines[numStages];
    std::int32_t delays[numStages] = {1, 1, 1, 1};
    std::int32_t lineFrames = 0;
    std::int32_t writeIndex = 0;
    float gain = 0.0f;
};

} // namespace Fenn::Q7M
