#pragma once

#include <vector>

/**
 * What a module print keeps of one render: both channels of every frame and, for a
 * modulator, its outputs after every control block. Empty when the module made none.
 */
struct PrintRender
{
    /** Frames of a block of the render. */
    int blockSize = 0;
    /** Control blocks of a block, and the modulation outputs read after each. */
    int ticksPerBlock = 0;
    int outputs = 0;
    std::vector<float> left, right;
    /** The outputs control block after control block, `outputs` values each. */
    std::vector<float> modulation;

    bool empty() const noexcept { return left.empty(); }
    int blocks() const noexcept { return blockSize > 0 ? static_cast<int>(left.size()) / blockSize : 0; }

    /**
     * The samples in the order of a recording file: for each block the outputs of its
     * control blocks, then its frames, left and right interleaved.
     */
    std::vector<float> recording() const;
    /** Whether two renders hold the same values to the bit (NaN payloads included). */
    bool sameBits(const PrintRender& other) const noexcept;
};
