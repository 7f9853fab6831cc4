#pragma once

#include "platform/PicoJson.h"
#include "ui/toolkit/menus/TreeStructureWithData.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Znt {

// The sample-rate selector without its view: six offered rates, those the current
// output device lacks shown disabled, and the settings member "sampleRate".
class SampleRateModel
{
public:
    /** The menu's rates in Hz, in menu order. */
    static constexpr std::array<int32_t, 6> offeredSampleRates = {44100, 48000, 88200, 96000, 176400, 192000};
    /** The rate of a document without an integer "sampleRate", and the fallback of a device that lacks the current one.
     */
    static constexpr int32_t fallbackSampleRate = 44100;

    explicit SampleRateModel(picojson::value* settings) : settings_(settings) {}

    /** "sampleRate" when it is an integer (its low 32 bits), else 44100. */
    int getCurrentSampleRate() const;
    /** The six rates, each preceded by the disabled prefix unless the device supports it; the rate as data. */
    void fillMenu(Tamber::TreeStructureWithData<int>& tree) const;
    /** The first entry holding the current rate, -1 for none. */
    int getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree) const;
    /** Makes rate the document's "sampleRate". */
    void choose(int rate);
    /**
     * The device's rates: the integers of a JSON array (other elements skipped; anything
     * but an array gives none). True when the current rate is not among them, so that
     * the selector must fall back to 44100.
     */
    bool setAvailableSampleRates(const picojson::value& rates);
    const std::vector<int64_t>& getAvailableSampleRates() const noexcept { return availableSampleRates_; }

private:
    bool isAvailable(int64_t rate) const;

    picojson::value* settings_;
    std::vector<int64_t> availableSampleRates_;
};

} // namespace Znt
