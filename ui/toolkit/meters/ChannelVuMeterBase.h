#pragma once

#include "engine/face/vu/VuMetersUpdater.h"

#include <cstdint>

namespace Tamber {

class VuMeterProvider;

// The base of the editor's level displays: ties one display to one channel of a
// level provider and follows it on every tick of the process-wide meters updater
// (with which it registers as it is made). While it holds a provider it counts as
// one of the provider's users, so the plug-in measures levels only while some
// display shows them; after each read it marks the channel read, so the provider's
// next block starts that channel from silence and the display sees the peak since
// its last read. Concrete displays keep the shown value and apply their own
// smoothing and peak hold in showLevel.
//
// Threads: the UI thread; the provider's levels and read marks are the only state
// shared with the audio thread, through its relaxed atomics.
class ChannelVuMeterBase : public VuMetersUpdater::Client
{
public:
    /** A display of a provider's channel (the read mark uses channel mod 64); none yet. */
    explicit ChannelVuMeterBase(std::uint64_t channel);
    /** Releases the provider; the updater forgets the display. */
    ~ChannelVuMeterBase() override;

    /** The updater's tick. */
    void update() override { refresh(); }

    /** Shows the channel's level (0 without a provider) and marks the channel read. */
    virtual void refresh();
    /** The displayed value. */
    virtual float getValue() const = 0;
    virtual void setValue(float value) = 0;
    /** A new level to show: smoothing and peak hold are the display's. */
    virtual void showLevel(float level) = 0;
    /** Lets a display with a held peak drop it; nothing in the base. */
    virtual void resetPeak(float level) { (void)level; }

    /** Releases the old provider, shows 0, then holds (and uses) the new one, which may be none. */
    void setProvider(VuMeterProvider* provider);
    VuMeterProvider* getProvider() const noexcept { return provider_; }
    /** Shows the provider's held peak of the channel times the gain and marks the channel read. */
    void refreshPeak();

    /** The provider's raw (linear) level of the channel at the last refresh. */
    float getRawLevel() const noexcept { return rawLevel_; }
    /** Multiplies the peaks shown by refreshPeak. */
    void setGain(float gain) noexcept { gain_ = gain; }
    float getGain() const noexcept { return gain_; }
    std::uint64_t getChannel() const noexcept { return channel_; }
    /** The channel read from the next tick on. */
    void setChannel(std::uint64_t channel) noexcept { channel_ = channel; }

    // The names the scripted meters use for the same things.
    void setLevel(float level) { showLevel(level); }
    void setScale(float scale) noexcept { setGain(scale); }
    float getScale() const noexcept { return getGain(); }

private:
    /** The provider's channel index, or -1 when the channel is beyond any provider's. */
    int providerChannel() const noexcept;

    float rawLevel_ = 0.0f;
    float gain_ = 1.0f;
    std::uint64_t channel_ = 0;
    VuMeterProvider* provider_ = nullptr;
};

} // namespace Tamber
