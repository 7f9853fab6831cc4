#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace Tamber {

// One peak level per channel of an audio stream: measured block by block on the
// audio thread, read by meter displays on the UI thread. A display may see the
// level of the previous or the current block; levels are single float stores.
class VuMeterProcessor
{
public:
    explicit VuMeterProcessor(int channels);
    virtual ~VuMeterProcessor() = default;

    /** Changes the channel count; new channels read 0 and every channel starts over. */
    void setNumChannels(int channels);

    /** Number of metered channels. */
    int getNumChannels() const noexcept { return numChannels; }

    /**
     * Measures frames samples of every channel from firstFrame (audio thread) and
     * answers the levels. Measures nothing while disabled; null channels are skipped.
     */
    const std::vector<float>& process(float** channels, int firstFrame, int frames) noexcept;

    /** Every channel starts from 0 at the next block; zero also clears the levels now. */
    void resetLevels(bool zero) noexcept;

    /** Switches measuring on or off; off also clears the levels. */
    void setEnabled(bool enabled) noexcept;

    /** True while measuring. */
    bool isEnabled() const noexcept { return enabled.load(std::memory_order_relaxed); }

    /** The linear level of a channel; 0 outside the channels. */
    float getLinearLevel(int channel) const noexcept;

    /**
     * A display read a channel (UI thread): its next block starts from silence, so a
     * display sees the peak since its last read. Channels share the mask's 64 bits:
     * the channel's bit is channel mod 64.
     */
    void markChannelRead(std::uint64_t channel) noexcept
    {
        resetMask.fetch_or(std::uint64_t{1} << (channel % 64), std::memory_order_relaxed);
    }

    /** The channels read since the last block started them over, one bit each. */
    std::uint64_t getReadMask() const noexcept { return resetMask.load(std::memory_order_relaxed); }

protected:
    /** The bits of the first count channels (all bits from 64 channels on). */
    static uint64_t channelBits(int count) noexcept;

    void zeroLevels() noexcept;

    std::vector<float> levels;
    int numChannels = 0;
    bool decay = true;
    std::atomic<uint64_t> resetMask{0};
    std::atomic<bool> enabled{false};
};

} // namespace Tamber
