#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/** What an AutoTuneVoice knows about the period it asks about, beyond its frequency. */
struct AutoTuneTracking
{
    float rangeMaximumLag = 0.0f;    ///< the range's longest period, in quarter-rate samples
    float currentMinimumLag = 0.0f;  ///< the search's lower bound, just updated
    float boundsRate = 0.0f;         ///< how fast the bounds follow the voice (0.02)
    float previousMaximumLag = 0.0f; ///< the search's upper bound before this step
    float periodSamples = 0.0f;      ///< the period in samples
    float sampleRate = 0.0f;
};

/**
    The owner of AutoTuneVoices: tells each voice, once per analysed period, the
    frequency to sing that period at. Called on the audio thread from the voice's
    process.
*/
class AutoTuneVoiceUser
{
public:
    virtual ~AutoTuneVoiceUser() = default;

    /**
        voiced: whether the period was a confident pitch; frequency: the detected one
        (with the voice's vibrato), -1 when unvoiced; periodMs: the period's length in
        milliseconds, the time since the previous call. Answers the frequency to sing;
        for an unvoiced period the answer is ignored (the voice plays it unshifted),
        but the call lets the owner reset itself.
    */
    virtual float targetFrequency(std::int32_t channel, bool voiced, float frequency, float periodMs,
                                  const AutoTuneTracking& tracking) noexcept = 0;
};

} // namespace Fenn::Q7M
