#pragma once

namespace Fenn::Q7M {

/**
    Splits a signal into two outputs about 90 degrees apart over most of the band,
    for single-sideband frequency shifting: two chains of six second-order allpass
    sections on the input modulated by a repeating sign pattern. The owner reads
    inPhase and quadrature after each process call and alternates the tiny offset
    between -1e-10 and +1e-10 from block to block to keep the sections out of the
    denormal range.
*/
class HilbertTransformer
{
public:
    static constexpr int numSections = 6;
    static constexpr float chainACoefficients[numSections] = {0.06383595f, 0.42210123f, 0.73875016f,
                                                              0.89827627f, 0.96340972f, 0.98931813f};
    static constexpr float chainBCoefficients[numSections] = {0.22562177f, 0.60083312f, 0.83503032f,
                                                              0.93838328f, 0.97909510f, 0.99672395f};

    /** Cleared, as reset leaves it. */
    HilbertTransformer() noexcept = default;

    /** Clears every history and output; pattern (1, -1, -1, 1), offset 0. */
    void reset() noexcept;

    /** One input sample; updates both outputs. */
    void process(float x) noexcept;

    /** Chain A's output. */
    float inPhase() const noexcept { return outputA_; }
    /** Chain B's output, one sample later. */
    float quadrature() const noexcept { return outputB_; }

    float offset() const noexcept { return offset_; }
    void setOffset(float offset) noexcept { offset_ = offset; }

private:
    float input_[2] = {};               // the modulated input one and two samples back
    float chainA_[numSections][2] = {}; // each section's output one and two samples back
    float chainB_[numSections][2] = {};
    float pattern_[4] = {1.0f, -1.0f, -1.0f, 1.0f};
    float outputA_ = 0.0f;
    float outputB_ = 0.0f;
    float lastChainB_ = 0.0f;
    float offset_ = 0.0f;
};

} // namespace Fenn::Q7M
