#pragma once

#include <cstdint>

#include "dsplib/effects/delay/ClearRequest.h"
#include "dsplib/effects/delay/FinalDelay.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dsplib/effects/delay/StereoEchoPath.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    A long stereo echo (a 12 s line) with a ping-pong switch, tempo sync, a low cut and a
    high cut in the feedback and a dry/wet mix; clean, without saturation. Ping-Pong on:
    a mono line read by the right tap at the set time and the left tap at twice it, so
    the echoes alternate right, left, right. Off: the sides feed each other crosswise,
    each repeat changing sides at the set time. A MIDI all-sound-off or data key 8
    empties the line at the next block.

    Built from the echo line and path of Delay; the time is shown halved like the final
    delay's.
*/
class ValveDelay : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0, ///< Ping-Pong on or off
        Sync,     ///< time in note divisions of the host tempo
        Time,     ///< 0.5..6000 ms, or a note division with Sync on
        Feedback, ///< 0..100 %, a loop gain of at most 0.98
        LowCut,   ///< 20..1000 Hz in the feedback, shown in %
        HighCut,  ///< 1..20 kHz in the feedback, shown in %; open at the top
        Mix,      ///< dry/wet
        NumParameters
    };

    static constexpr float maxDelaySeconds = 12.0f;

    using ParameterInfoDelayTime = FinalDelay::ParameterInfoDelayTime;

    ValveDelay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ValveDelay() override;

    /** Key 8 (the integer): empties the line at the next block and answers true; other keys false. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Controller 120 on the first channel empties the line at the next block and clears the
        filters and the tail; every message is taken. */
    bool midiEvent(const void* event) override;

    /** The delays in samples of the left and right reads requested. */
    std::int32_t leftReadSamples() const noexcept { return echo.targetLeft / 2; }
    std::int32_t rightReadSamples() const noexcept { return (echo.targetRight + 1) / 2; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void updateTimes() noexcept;

    StereoEchoLine echo;
    StereoEchoPath path; ///< spread: the cross term
    ClearRequest clearRequest;
    bool pingPong = true;
};

} // namespace Fenn::Q7M
