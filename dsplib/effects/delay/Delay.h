#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/effects/delay/StereoEchoLine.h"
#include "dsplib/effects/delay/StereoEchoPath.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    The library's stereo echo: one interleaved stereo line of four seconds read by a
    left and a right tap. The two times come from one delay time (free, or a note
    division locked to the tempo) and a left/right ratio; the echo recirculates
    through a high cut and a low cut, in one of three routings (Mono, Stereo, Cross).

    Every parameter change is heard as a 1/32 s crossfade between the old and the new
    read positions while the gains glide to their new values, so the echo never
    clicks and never bends in pitch. Reads are at whole samples.

    The dynamic delay is this echo with an envelope follower on the input that scales
    the wet level and the feedback; it derives from this class with its own table.
*/
class Delay : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0, ///< Mono (one line for both sides), Stereo, or Cross (ping-pong)
        Sync,     ///< time in note divisions of the host tempo
        Time,     ///< 1..4000 ms, or a note division with Sync on
        Feedback, ///< 0..100 %
        Ratio,    ///< left/right time balance; the longer side keeps the full time
        Width,    ///< stereo width of the echo
        LowCut,   ///< 20..1000 Hz in the feedback path
        HighCut,  ///< 1..20 kHz in the feedback path; open at the top
        Mix,      ///< dry/wet
        NumParameters
    };

    enum Routing : std::int32_t
    {
        MonoRouting = 0,
        StereoRouting = 1,
        CrossRouting = 2
    };

    static constexpr float maxDelaySeconds = 4.0f;

    /** Delay time shown in "ms" below 999.5 ms (with the given format, "%.0f" unless the
        owner shows tenths) and in "s" from there: 1 + 3999 x² ms. */
    class kxParameterTypeDelayTime : public kxParameterTypeSquared
    {
    public:
        explicit kxParameterTypeDelayTime(const char* millisecondFormat = "%.0f");
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    Delay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Delay() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool hasDynamicDescriptor(std::int64_t index) override;

    /** Time's descriptor carries this instance's type: the note divisions with Sync on. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The delay in samples of the left and right taps being faded to (or in use). */
    std::int32_t targetLeftSamples() const noexcept { return echo.targetLeft / 2; }
    std::int32_t targetRightSamples() const noexcept { return (echo.targetRight + 1) / 2; }

protected:
    /**
        An input follower with an instant attack and two release stages, whose level
        turns the wet level and the feedback down (ducking) or up. Depths and bases are
        the owner's mapping; the factors are held to 0..1.
    */
    struct InputEnvelope
    {
        float first = 0.0f;  ///< e1: instant attack, release by k
        float second = 0.0f; ///< e2: e1 smoothed once more by k
        float k = 0.0f;      ///< release coefficient
        float feedbackDepth = 0.0f;
        float feedbackBase = 1.0f;
        float wetDepth = 0.0f;
        float wetBase = 1.0f;

        /** Follows one frame; writes the wet and feedback factors. */
        void follow(float left, float right, float& wetFactor, float& feedbackFactor) noexcept;
        void clear() noexcept { first = second = 0.0f; }
    };

    /**
        The echo with another table: Mode to HighCut at this class's indices, the dry/wet
        mix at mixIndex; the table's other entries are the deriving effect's.
        announcesTimeType: a Sync change tells the listener that Time's descriptor changed.
        enveloped: the input envelope scales the wet level and the feedback.
    */
    Delay(kxDSP_Parent* parent, kxStreamInfo* info, const kxParameterInfo* table, std::int64_t count,
          std::int64_t mixIndex, bool announcesTimeType, bool enveloped);

    /** Every change, heard as a crossfade, then what the parameter drives. */
    void applyParameter(std::int64_t index, float value) override;

    InputEnvelope envelope;

private:
    using Gains = StereoEchoLine::Gains;

    void updateTimes() noexcept;
    void applyFeedback() noexcept;

    template <bool Crossfading>
    void runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, float fadeStep,
                  const Gains& steps, float writeGainStep) noexcept;

    StereoEchoLine echo;
    StereoEchoPath path; ///< spread: the width term, 0 at full width

    std::int32_t mode = StereoRouting;
    bool sync = true;

    const std::int64_t mixIndex;
    const bool announcesTimeType;
    const bool enveloped;

    SwitchedDescriptor timeInfo; ///< this instance's descriptor of Time
};

} // namespace Fenn::Q7M
