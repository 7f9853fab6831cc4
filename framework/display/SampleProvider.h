#pragma once

#include <cstdint>
#include <functional>

namespace Tamber {

// A curve that an editor display reads point by point: a module's response, an
// LFO's shape, a folder's transfer curve. The display owns it and hands it the
// module's data version on every idle tick; the provider recomputes its points
// only when that version moved. Made, read and destroyed on the UI thread.
class SampleProvider
{
public:
    /** Called with the provider after its data changed. */
    using ChangeCallback = std::function<void(SampleProvider&)>;

    SampleProvider() = default;
    virtual ~SampleProvider() = default;

    SampleProvider(const SampleProvider&) = delete;
    SampleProvider& operator=(const SampleProvider&) = delete;

    /** Number of points of the curve. */
    virtual std::uint64_t getNumSamples() = 0;

    /** Point index of the curve. */
    virtual float getSample(std::uint64_t index) = 0;

    // The vertical range of the points, which tells a display where its axis starts.
    enum ValueKind
    {
        ZeroToOne = 0,      // 0..1: levels, unipolar curves
        MinusOneToZero = 1, // -1..0
        MinusOneToOne = 2   // -1..1: waves and bipolar curves (the default)
    };

    /** The range the points lie in. */
    virtual int getValueKind() { return MinusOneToOne; }

    /** Linear interpolation between the points around x. */
    virtual float getInterpolatedSample(double x);

    // Which values getPeak compares.
    enum PeakSelection
    {
        PositivePeaks = 0,   // the largest value above 0 (the upper envelope)
        NegativePeaks = 1,   // the most negative value (the lower envelope)
        LargestMagnitude = 2 // the value of largest magnitude, sign kept (the default)
    };

    /**
     * The value that stands for a window of count samples from first: the signed
     * sample of largest weight under the peak selection, the earlier one on a tie,
     * 0 when every value weighs 0; samples past the end count as 0. A window shorter
     * than one sample compares the sample at first with the interpolated value count
     * further on and answers the heavier, the interpolated one on a tie.
     */
    virtual float getPeak(std::uint64_t first, float count);

    /** Writes a value where the provider takes writes (a display's own script-fed curve); nothing by default. */
    virtual void setSample(int channel, std::uint64_t index, float value)
    {
        (void)channel;
        (void)index;
        (void)value;
    }
    /** Moves a ring of points on by one and answers the slot that is now the newest; 0 by default. */
    virtual int shiftSamples() { return 0; }

    /** Stores the peak selection (a PeakSelection). */
    virtual void selectPeaks(int selection) { peakSelection_ = selection; }
    int getPeakSelection() const noexcept { return peakSelection_; }

    /** Before a curve is read from its start; providers that generate their points in order restart here. */
    virtual void restart() {}
    /** After a curve was read. */
    virtual void finish() {}
    /** Channels of interleaved points (1 for a curve). */
    virtual int getNumChannels() { return 1; }
    /** Picks the channel that later reads show. */
    virtual void setChannel(int channel) { (void)channel; }
    virtual int getCurrentChannel() { return 0; }

    /** Takes a data version: when it differs from the stored one, stores it, recomputes and answers true. */
    virtual bool updateDataVersion(std::int32_t version);

    /** Recomputes the points; the base tells the change callback. */
    virtual void onDataChanged();

    void setChangeCallback(ChangeCallback callback) { changeCallback_ = std::move(callback); }

    /** The data version the points belong to; 0 before the first computation. */
    std::int32_t getDataVersion() const noexcept { return dataVersion_; }

protected:
    /** Stores a version without recomputing (a provider that computed at creation). */
    void setDataVersion(std::int32_t version) noexcept { dataVersion_ = version; }

private:
    ChangeCallback changeCallback_;
    std::int32_t peakSelection_ = LargestMagnitude;
    std::int32_t dataVersion_ = 0;
};

} // namespace Tamber
