#pragma once

#include "dspblocks/filters/CascadeFilter.h"

namespace Fenn::Q7M {

/**
    The heart of the diode clipper: turns a stereo signal into a square wave per
    channel. The polarity follows a slowly averaged, sample-and-held copy of the signal
    (so it flips once per half cycle of the fundamental), the amplitude follows the
    signal's envelope. Without oversampling each frame is exactly +-envelope, so the
    square changes sign only on frame boundaries; with it, two points per frame pass a
    low-pass stage at twice the rate, which rounds the edges and reduces aliasing.

    Owned by value by its effect; set up off the audio thread, processed on it.
*/
class DiodeSquare
{
public:
    DiodeSquare() noexcept { setSampleRate(44100.0f); }

    DiodeSquare(const DiodeSquare&) = delete;
    DiodeSquare& operator=(const DiodeSquare&) = delete;

    /** Clears every state and sets the hold, average and low-pass stage for the rate. */
    void setSampleRate(float sampleRate) noexcept;
    /** 0..1: from a slow envelope (seconds) to one that follows every cycle. */
    void setEnvelopeSpeed(float normalised) noexcept;
    void setOversampling(bool on) noexcept { oversampling = on; }
    /** The envelopes fall to rest (1e-8) and the control values restart, as after silence. */
    void rest() noexcept;

    /** One frame: left and right hold the high-passed input and receive the square. */
    void process(float& left, float& right) noexcept;
    /** process on each frame of left[0..n) and right[0..n), bit for bit, with the states
        held in registers over the block. */
    void processBlock(float* left, float* right, int n) noexcept;
    /** Averages that have decayed below 1e-8 are set to 0 (once per block). */
    void flushAverages() noexcept;

    float envelope(int channel) const noexcept { return channels[channel].envelope; }

private:
    struct Channel
    {
        float envelope = 1e-8f;
        float held = 0.0f;
        float average = 0.0f;
        float lastControl = 0.0f;
    };

    /** A channel and its section of the stage as plain floats: the block form's copies. */
    struct Lane : Channel
    {
        float inputMemory;
        float s1;
        float s2;
        float out;
    };

    // Inline in both forms: called, the block form's states would go through memory.
    [[gnu::always_inline]] inline bool holdTick(int& countdown, float& hold, float& period) const noexcept;
    template <class States>
    [[gnu::always_inline]] inline float square(Channel& channel, States& section, float e, bool update) const noexcept;
    [[gnu::always_inline]] inline Lane laneOf(int channel) const noexcept;
    [[gnu::always_inline]] inline void keep(const Lane& lane, int channel) noexcept;

    float rate = 44100.0f;
    float envelopeCoefficient = 0.0f;
    float averageCoefficient = 0.0f;
    int updateInterval = 1;
    int updateCountdown = 1;
    float holdCountdown = 0.5f;
    float holdPeriod = 1.0f;
    float holdPeriodLog = 0.0f;
    float holdPeriodLimit = 1.0f;
    bool oversampling = true;
    Channel channels[2];
    CascadeFilter stage; // section 0 left, section 1 right, at twice the rate
};

} // namespace Fenn::Q7M
