#pragma once

#include <algorithm>
#include <cstdint>

#include "dsplib/instruments/granular/GranularParameters.h"

namespace Fenn::Q7M::Granular {

/** One row of the modulation matrix as the instrument's parameters set it. */
struct MatrixRow
{
    std::int32_t source = SourceNone; ///< Source
    std::int32_t target = 0;          ///< parameter 0..71
    std::int32_t type = 0;            ///< 0 Positive, 1 Negative, 2 Bipolar, 3 Reversed
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::int32_t scale = 0; ///< 0 "x1", 1 "/10", 2 "/100"
    bool enabled = true;
};

/**
    A voice's modulation: the 16 source values, the 8 row amounts and the offsets the
    matrix adds to parameters 0..71. Threads: the rendering thread of its voice.
*/
class ModulationTargetHandler
{
public:
    /** The offset of parameter i (0 beyond the targets). */
    float offset(std::int32_t i) const noexcept { return i >= 0 && i < numTargets ? offsets[i] : 0.0f; }

    /** Rebuilds the offsets from the rows, the sources and the amounts; rows add up per target. */
    void evaluate(const MatrixRow* rows) noexcept
    {
        std::fill(std::begin(offsets), std::end(offsets), 0.0f);
        static constexpr float scales[3] = {1.0f, 0.1f, 0.01f};
        for (std::int32_t r = 0; r < numRows; ++r)
        {
            const MatrixRow& row = rows[r];
            if (!row.enabled || row.source <= SourceNone || row.source >= NumSources || row.target < 0 ||
                row.target >= numTargets)
                continue;
            const float f = row.minimum + (row.maximum - row.minimum) * sources[row.source];
            float v = f;
            switch (row.type)
            {
            case 1: v = -f; break;
            case 2: v = 2.0f * f - 1.0f; break;
            case 3: v = f - 1.0f; break;
            default: break;
            }
            offsets[row.target] += amounts[r] * scales[std::clamp(row.scale, 0, 2)] * v;
        }
    }

    float offsets[numTargets] = {};
    float sources[NumSources] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float amounts[numRows] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace Fenn::Q7M::Granular
