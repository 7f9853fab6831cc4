/*
 * Switches one row to another waveform by rewriting its lane of shape, waveIndex and phase, which
 * the next step() reads.
 */
#include "dspblocks/oscillators/MiniCloneOscillators.h"

namespace Fenn::Q7M {

const MiniCloneOscillators::Lanes& MiniCloneOscillators::setWaveform(int row, unsigned type) noexcept
{
    const std::size_t lane = static_cast<std::size_t>(row) & 3u;
    if (type >= numTypes)
        return phase;
    const std::int32_t old = waveIndex[lane];
    std::int32_t index = static_cast<std::int32_t>(type);
    switch (type)
    {
    case 2: shape.set(lane, baseOffset[lane] + 0.75f); break;
    case 5: shape.set(lane, baseOffset[lane] + 0.485f); break;
    case 6:
        shape.set(lane, baseOffset[lane] + 0.285f);
        index = Pulse;
        break;
    case 7:
        shape.set(lane, baseOffset[lane] + 0.165f);
        index = Pulse;
        break;
    // Types 0, 1, 3 and 4 leave the row's shape as the earlier choice set it.
    default: break;
    }
    waveIndex[lane] = index;
    const float oldOffset = phaseOffsetOf(old);
    const float newOffset = phaseOffsetOf(index);
    if (newOffset != oldOffset)
    {
        // From pulse to falling saw at phase 0.9: 0.9 + 0.25 = 1.15, wrapped to 0.15; switching
        // back gives -0.1, wrapped to 0.9.
        float moved = phase[lane] + newOffset - oldOffset;
        if (moved >= 1.0f)
            moved -= 1.0f;
        else if (moved < 0.0f)
            moved += 1.0f;
        phase.set(lane, moved);
    }
    return phase;
}

} // namespace Fenn::Q7M
