#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxParameterTypeCurves.h"

namespace Fenn::Q7M {

/**
    The library's stereo echo: one interleaved stereo line of four seconds read by a
    left and a right tap. The two times come from one delay time (free, or a note
    division locked to the tempo) and a left/right ratio; the echo recirculates
    through a high cut and a low cut, in one of three routings (Mono, Stereo, Cross).

    Every parameter change is heard as a 1/32 s crossfade between the old and the new
    read positions while the gains glide to their new values, so the echo never
    clicks and never bends in pitch. Reads are at whole samples.
*/
class Delay : public Q7Effect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0,  ///< Mono (one line for both sides), Stereo, or Cross (ping-pong)
        Sync,      ///< time in note divisions of the host tempo
        Time,      ///< 1..4000 ms, or a note division with Sync on
        Feedback,  ///< 0..100 %
        Ratio,     ///< left/right time balance; the longer side keeps the full time
        Width,     ///< stereo width of the echo
        LowCut,    ///< 20..1000 Hz in the feedback path
        HighCut,   ///< 1..20 kHz in the feedback path; open at the top
        Mix,       ///< dry/wet
        NumParameters
    };

    enum Routing : std::int32_t
    {
        MonoRouting = 0,
        StereoRouting = 1,
        CrossRouting = 2
    };

    static constexpr float maxDelaySeconds = 4.0f;

    /** Delay time shown in "ms" below 999.5 ms and in "s" from there: 1 + 3999 x² ms. */
    class kxParameterTypeDelayTime : public kxParameterTypeSquared
    {
    public:
        kxParameterTypeDelayTime();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    /** Length in beats (quarter notes) of the note division that Time selects with Sync
        on: "16" 0.25, "8T" 1/3, ... "4" 1, ... "8/4" 8. */
    static double divisionBeats(float normalisedTime) noexcept;

    Delay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Delay() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void setParameter(std::int64_t index, float value) override;
    bool hasDynamicDescriptor(std::int64_t index) override;

    /** Time's descriptor carries this instance's type: the note divisions with Sync on. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The delay in samples of the left and right taps being faded to (or in use). */
    std::int32_t targetLeftSamples() const noexcept { return targetLeft / 2; }
    std::int32_t targetRightSamples() const noexcept { return (targetRight + 1) / 2; }

private:
    struct Gains
    {
        float wet = 0.0f;
        float dry = 1.0f;
        float feedbackLeft = 0.0f;
        float feedbackRight = 0.0f;
        float width = 0.0f;
    };

    void updateTimes() noexcept;
    void applyFeedback() noexcept;

    /** The line value `offsetFloats` floats behind the write index, wrapped. */
    float read(std::int32_t offsetFloats) const noexcept
    {
        std::int32_t index = writeIndex - offsetFloats;
        if (index < 0)
            index += lineLength;
        return line[static_cast<std::size_t>(index)];
    }

    template <bool Crossfading, bool MonoRecirculation>
    void run(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, float fadeStep,
             const Gains& steps, float writeGainStep) noexcept;

    std::unique_ptr<float[]> line;
    std::int32_t lineLength = 0;  ///< floats allocated (two per frame)
    std::int32_t writeIndex = 0;  ///< even

    std::int32_t targetLeft = 0;  ///< read offsets in floats: 2 nL and 2 nR - 1
    std::int32_t targetRight = -1;
    std::int32_t oldLeft = 0;
    std::int32_t oldRight = -1;
    std::int32_t newLeft = 0;
    std::int32_t newRight = -1;

    std::int32_t changeCounter = 0;
    std::int32_t takenCounter = 0;
    float fade = 0.0f;  ///< crossfade position, 0 idle, rising to 1

    Gains target;
    Gains current;
    float cross = 0.0f;

    float lowCutCoefficient = 0.0f;
    float highCutCoefficient = 1.0f;  ///< 1 leaves the high cut open
    float highLeft = 0.0f;
    float highRight = 0.0f;
    float lowLeft = 0.0f;
    float lowRight = 0.0f;

    float writeGain = 0.0f;  ///< fades the line's input in after a reset

    std::int32_t mode = StereoRouting;
    bool sync = true;

    kxParameterInfo timeInfo;  ///< this instance's descriptor of Time
};

} // namespace Fenn::Q7M
