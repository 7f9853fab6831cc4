#pragma once

#include <cstdint>
#include <vector>

namespace Tamber {

// Multichannel float scratch of one block: all channels in one zeroed allocation,
// each starting on a 16-float boundary, resized only when the block size changes.
// Per channel it records how many leading samples are known to be zero, so users
// that clear a channel every block skip the work when it is still clean.
class IBlockSizeBuffers
{
public:
    IBlockSizeBuffers(int channels, uint32_t blockSize);
    virtual ~IBlockSizeBuffers() = default;

    /** Resizes for a new block size and zeroes everything; nothing when the size is unchanged. */
    void setBlockSize(uint32_t blockSize);

    int getNumChannels() const noexcept { return numChannels; }
    uint32_t getBlockSize() const noexcept { return blockSize; }

    /** The channel pointers, in the float** form renderers take. */
    float** getChannels() noexcept { return pointers.data(); }

    /** One channel's samples (block size of them). */
    float* getChannel(int channel) noexcept { return pointers[static_cast<std::size_t>(channel)]; }

    /** Leading samples of a channel known to be zero. */
    uint32_t getZeroLength(int channel) const noexcept { return lengths[static_cast<std::size_t>(channel)]; }

    /** Records how many leading samples of a channel are zero (0 after writing into it). */
    void setZeroLength(int channel, uint32_t length) noexcept
    {
        lengths[static_cast<std::size_t>(channel)] = length < blockSize ? length : blockSize;
    }

    /** Zeroes a channel over the whole block unless it is known to be zero already. */
    void clearChannel(int channel) noexcept { clearChannel(channel, blockSize); }

    /** Zeroes the first frames samples of a channel (at most the block) unless they are known to be zero. */
    void clearChannel(int channel, uint32_t frames) noexcept;

    /** Floats between the starts of two channels: the block size rounded up to 16. */
    static uint32_t strideFor(uint32_t blockSize) noexcept { return (blockSize + 15u) & ~15u; }

private:
    void point();

    int numChannels;
    std::vector<float> data;
    std::vector<float*> pointers;
    std::vector<uint32_t> lengths;
    uint32_t blockSize = 0;
};

} // namespace Tamber
