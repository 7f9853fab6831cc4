/*
 * Lays all channels out in one allocation, rebuilds the channel pointers with it, and uses the
 * zero length of each channel to limit repeated clears to samples that may have been written.
 */
#include "framework/plugin/IBlockSizeBuffers.h"

#include <algorithm>

namespace Tamber {

IBlockSizeBuffers::IBlockSizeBuffers(int channels, uint32_t size)
    : numChannels(channels > 0 ? channels : 0), pointers(static_cast<std::size_t>(numChannels), nullptr),
      lengths(static_cast<std::size_t>(numChannels), 0)
{
    if (size != 0)
    {
        blockSize = size;
        point();
    }
}

void IBlockSizeBuffers::setBlockSize(uint32_t size)
{
    if (size == blockSize)
        return;
    blockSize = size;
    point();
}

void IBlockSizeBuffers::point()
{
    const std::size_t stride = strideFor(blockSize);
    // assign may move the storage, so channel pointers fetched before a size change are stale
    // afterwards.
    data.assign(stride * static_cast<std::size_t>(numChannels), 0.0f);
    for (std::size_t c = 0; c < pointers.size(); ++c)
    {
        pointers[c] = blockSize != 0 ? data.data() + c * stride : nullptr;
        lengths[c] = blockSize;
    }
}

void IBlockSizeBuffers::clearChannel(int channel, uint32_t frames) noexcept
{
    if (channel < 0 || channel >= numChannels)
        return;
    const auto c = static_cast<std::size_t>(channel);
    const uint32_t end = std::min(frames, blockSize);
    if (lengths[c] >= end)
        return;
    // With 16 samples known to be zero and 64 asked for, only samples 16 … 63 are written.
    std::fill(pointers[c] + lengths[c], pointers[c] + end, 0.0f);
    lengths[c] = end;
}

} // namespace Tamber
