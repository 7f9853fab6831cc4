#pragma once

#include <cstdint>

#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/effects/delay/ClearRequest.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    A stereo echo with a coloured feedback path: every repeat passes a damping low-pass,
    a resonant peak and a soft limiter, so high feedback sings and saturates instead of
    running away. With the left/right ratio centred it is a ping-pong delay whose echoes
    change sides; off centre the sides have their own times and the longer one feeds
    both. A MIDI all-sound-off (controller 120, first channel) or data key 11 empties
    the line at the next block.

    Line, crossfaded time changes and write gain are the echo line's (StereoEchoLine);
    wet, dry, feedback and width glide block by block.
*/
class FinalDelay : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Time = 0,       ///< 0.5..2000 ms, or a note division with Sync on
        Sync,           ///< time in note divisions of the host tempo
        Ratio,          ///< centred: ping-pong; off centre: two times, the longer feeding both
        Feedback,       ///< 0..100 %; the limiter keeps the top stable
        FdbkFilterFreq, ///< damping of every repeat, 1..20 kHz
        FdbkFilterReso, ///< resonant peak in the feedback, up to +12 dB
        FdbkResoFreq,   ///< where the peak sits, 100 Hz..10 kHz
        LowCut,         ///< 20..1000 Hz on the echo's output
        Width,          ///< stereo width of the echo
        Mix,            ///< dry and wet both full at the centre
        NumParameters
    };

    static constexpr float maxDelaySeconds = 4.0f;

    /**
        A time whose value 1 + (max - 1) x² ms is shown and used halved: h = value / 2, so
        0.5 ms at x = 0 (shown "1"), in "s" from 999.5 ms. Typing a shown value gives it back.
        The final delay's goes to 2000 ms, the valve delay's to 6000 ms.
    */
    class ParameterInfoDelayTime : public kxParameterTypeSquared
    {
    public:
        explicit ParameterInfoDelayTime(float maxMilliseconds);
        /** h in milliseconds. */
        float halvedValue(float value) const { return 0.5f * normalisedToValue(value); }
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
        float textToNormalised(const char* text, float current) const override;
    };

    FinalDelay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~FinalDelay() override;

    /** Key 11 (the integer): empties the line at the next block and answers true; other keys false. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Controller 120 on the first channel empties the line at the next block; every message is taken. */
    bool midiEvent(const void* event) override;

    /** With full true the effect restarts as from a new stream (setStreamInfo with the one it
        has); with false nothing happens. Its own operation: kxDSP's slot holds setMute. */
    void reset(bool full);

    /** The delays in samples of the taps requested: left and right reads (ping-pong: the
        right line and the left line one sample sooner). */
    std::int32_t leftReadSamples() const noexcept { return echo.targetLeft / 2; }
    std::int32_t rightReadSamples() const noexcept { return (echo.targetRight + 1) / 2; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void updateTimes() noexcept;
    void updateWetFactors() noexcept;
    void designPeak(bool reset) noexcept;

    template <bool Crossfading, bool Centred>
    void run(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, float fadeStep,
             float writeGainStep) noexcept;

    StereoEchoLine echo;
    ClearRequest clearRequest;

    std::int32_t logicalLeft = 0; ///< offL = 2 nL and offR = 2 nR - 1 before the ping-pong layout
    std::int32_t logicalRight = -1;
    bool offCentre = false;

    float feedback = 0.0f;     ///< f, the stored value
    float resonance = 1.0f;    ///< A2 = 3 r² + 1
    float compensation = 1.0f; ///< (1 / A2)^0.75
    float resonanceHz = 1000.0f;

    BlockGlide wet;
    BlockGlide dry;
    BlockGlide feedbackGain;
    BlockGlide width;
    float wetLeft = 1.0f;
    float wetRight = 1.0f;

    float dampCoefficient = 1.0f;
    float dampLeft = 0.0f;
    float dampRight = 0.0f;
    float lowCutCoefficient = 0.0f;
    float lowLeft = 0.0f;
    float lowRight = 0.0f;

    /** The peak with its glide and states open to run, so that run keeps both channels in one register pair. */
    struct PeakSection : SmoothedBiquad
    {
        Coefficients& current() noexcept { return current_; }
        const Coefficients& target() const noexcept { return target_; }
        float glide() const noexcept { return glide_; }
        void takeStates(float& l1, float& l2, float& r1, float& r2) const noexcept
        {
            l1 = leftZ1_;
            l2 = leftZ2_;
            r1 = rightZ1_;
            r2 = rightZ2_;
        }
        /** The states back, and the last intermediate value (the right one's) as the section leaves it. */
        void putStates(float l1, float l2, float r1, float r2) noexcept
        {
            leftZ1_ = l1;
            leftZ2_ = l2;
            rightZ1_ = r1;
            rightZ2_ = r2;
            intermediate_ = r1;
        }
    };

    PeakSection peak;

    float limiterLevel = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
};

} // namespace Fenn::Q7M
