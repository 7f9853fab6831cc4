#pragma once

#include <cmath>

#include "dspblocks/filters/SectionDesign.h"

namespace Fenn::Q7M {

/**
    One second-order section shared by two channels: one coefficient set, a direct-form-I
    history per channel. Coefficients are written by the owner with the feedback terms
    stored as they are added, y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2 (the DJ filter
    designs them itself). A plain value type run per sample on its owner's audio thread.
*/
struct StereoBiquad
{
    /** The previous two inputs and outputs of one channel. */
    struct History
    {
        float x1 = 0.0f;
        float x2 = 0.0f;
        float y1 = 0.0f;
        float y2 = 0.0f;
    };

    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f; ///< added: y += a1 y1
    float a2 = 0.0f; ///< added: y += a2 y2
    History history[2];

    /** Takes a design's coefficients, the feedback terms turned to the added form. */
    void setDesign(const Tamber::Dsp::SectionDesign<float>& design) noexcept
    {
        const auto c = design.normalisedFeedbackAdded();
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    /** Zeroes both histories; the coefficients stay. */
    void clear() noexcept { history[0] = history[1] = History{}; }

    /** One sample of channel 0 or 1. A result that is not finite clears the channel's
        history: held in the feedback it would silence the channel for good. */
    float process(int channel, float x) noexcept
    {
        History& h = history[channel];
        const float y = b0 * x + b1 * h.x1 + b2 * h.x2 + a1 * h.y1 + a2 * h.y2;
        if (!std::isfinite(y)) [[unlikely]]
        {
            h = History{};
            return y;
        }
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
        return y;
    }
};

} // namespace Fenn::Q7M
