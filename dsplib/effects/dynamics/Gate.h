#pragma once

#include <cstdint>

#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A stereo gate with hold and a bipolar range: +100 % closes fully below the threshold,
    0 % changes nothing and -100 % turns it around, muting while the key is loud (a
    ducker). The key may be band-limited by a low-pass and a high-pass ("In"), and
    "Listen" outputs that key instead of the gated signal to tune it by ear.

    Publishes a three-state status for a display (key 9): 2 when the key crossed the
    threshold in the last block, 1 while a hold is set, 0 otherwise.

    Threads: as every library effect; the status may be read while process runs.
*/
class Gate : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Thresh = 0, ///< -60..0 dB: the key level that opens the gate
        Attack,     ///< 10 us .. 1 s to open (the bottom is instant)
        Hold,       ///< 1 ms .. 10 s open after the key falls below the threshold
        Release,    ///< 1 ms .. 10 s to close
        Range,      ///< -100 % (mutes while loud) .. 0 % (no effect) .. +100 % (closes fully)
        Highpass,   ///< 20 Hz .. 20 kHz: the key filter's lower edge
        Lowpass,    ///< 20 Hz .. 20 kHz: the key filter's upper edge (the top is off)
        KeyFilter,  ///< Out (plain key), In (filtered key), Listen (hear the filtered key)
        NumParameters
    };

    /** Key of the status in getData. */
    static constexpr std::uint32_t statusKey = 9;

    Gate(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Clears the key filters, re-applies the parameters and closes the gate (gain 0). */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Key 9: the status as a 32-bit integer. */
    void* getData(std::uint32_t key, std::size_t* size) override;

private:
    void applyParameter(std::int64_t index, float value) override;

    enum KeyMode : std::int32_t
    {
        KeyOut = 0,
        KeyIn,
        KeyListen
    };

    /** The filtered key of one channel: the two-state low-pass, then the splitter's high band. */
    float filteredKey(float x, float& s1, float& s2, BandSplitter& splitter) const noexcept;
    void restartKeyFilters() noexcept;

    float gain = 0.0f;      ///< g
    float threshold = 0.0f; ///< linear
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    BlockSmoothedValue openGain;
    BlockSmoothedValue closedGain;
    std::int32_t holdLength = 0; ///< samples
    std::int32_t holdCounter = 0;
    std::int32_t status = 0;
    std::int32_t keyMode = KeyOut;
    float lowpassCoefficient = 1.0f; ///< N; 1 leaves the key unfiltered
    float lowLeft1 = 0.0f, lowLeft2 = 0.0f, lowRight1 = 0.0f, lowRight2 = 0.0f;
    float highpassCorner = 0.0f; ///< fraction of Nyquist
    float appliedCorner = -1.0f; ///< the corner the splitters have; -1 when they need one
    BandSplitter splitterLeft, splitterRight;
};

} // namespace Fenn::Q7M
