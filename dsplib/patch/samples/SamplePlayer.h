#pragma once

#include <cstdint>

namespace Fenn::Q7M {

class Sample;

/**
    The playback cursor of the DSPs that play samples (drum synth, physical model,
    sampler): where in the sample, how fast, the loop, and the first frame's values.
    With ownsSample it holds a reference to the sample while playing.

    Runs on the audio thread: nothing here allocates, locks or frees (a reference
    dropped by stop is freed later by the sample's content manager).
*/
struct SamplePlayer
{
    /**
        Starts sample at semitones (factor: 1 / output rate, or a further ratio). False,
        nothing changed and no reference taken, for an absent or empty sample or data
        that are neither 16-bit nor float.
    */
    bool start(Sample* sample, float semitones, float factor) noexcept;

    /** increment = 2^(semitones / 12) x the sample's rate x factor. */
    void setPitch(float semitones, float factor) noexcept;

    /** Loops the sample's loop, or the whole sample when it has none; off plays once. */
    void setLooping(bool on) noexcept;

    /** Called when position has passed end: steps back by the loop (true), or stops in
        place without a loop (false). */
    bool advanceLoop() noexcept;

    /** Drops the sample (releasing an owned one) and stops advancing. */
    void stop() noexcept;

    /**
        The next output frame: the cursor moves on by scaledIncrement frames and the
        frame is read between its two neighbours by linear interpolation (a one-channel
        sample feeds both outputs). At the end of a sample without loop the player
        stops (advanceLoop) and this and every later call write 0 and answer false.
    */
    bool nextFrame(float& left, float& right) noexcept;

    Sample* sample = nullptr;
    std::int32_t position = 0;    ///< current frame; -1 after start
    std::int32_t end = 0;         ///< the loop's end, or the sample's frames without a loop
    std::int32_t loopLength = 0;  ///< frames stepped back at end; 0 plays once
    float level = 0.0f;           ///< 1 while playing, 0 after the end
    float increment = 0.0f;       ///< frames per output sample
    float rateFactor = 1.0f;      ///< multiplier set by the owner
    float scaledIncrement = 0.0f; ///< increment x rateFactor
    float invEnd = 1.0f;          ///< 1 / end (1 when end is 0)
    float current0 = 0.0f;
    float next0 = 0.0f;
    float current1 = 0.0f;
    float next1 = 0.0f;
    bool ownsSample = false;
    float fraction = 0.0f; ///< position between the current and the next frame, 0..1
};

} // namespace Fenn::Q7M
