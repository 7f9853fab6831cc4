#pragma once

#include <cstdint>

namespace Fenn::Q7M {

class kxParameterType;
class kxStreamInfo;

/**
    The shared settings of one breakpoint modulator (LFO, step sequence or looping
    envelope) of the library's instruments: a shape of up to 33 (position, level) points
    with a loop, a free or tempo-synced rate, on/off, ramped or stepped playback, the
    retrigger mode, delay, fade-in and three randomisations. Each voice plays it through
    a Modulator; every change bumps the change counter, which voices compare.

    The point record is kept in its stored byte form (getStepData / setStepData): an
    8-byte header and 8 bytes per point. Set from the owner's parameter, stream and
    state code; advancePhase runs once per block on the audio thread. No allocation.
*/
class ModulatorParams
{
public:
    /** Parameter indices of setParameter, in the owner's order. */
    enum Parameter : std::int32_t
    {
        On = 0,          ///< the modulator runs (its output is 0 when off)
        Mode = 1,        ///< "Ramp|Step": glide between points or hold each level
        Sync = 2,        ///< rate in note divisions of the tempo
        Rate = 3,        ///< 0.01 .. 20 Hz, or "8/4" .. "16" when synced
        Trig = 4,        ///< "Off|1st|On": how a new voice picks its start phase
        Delay = 5,       ///< 0 .. 10 s before the modulator starts
        Fade = 6,        ///< 0 .. 10 s fade-in after the delay
        RandomRate = 7,  ///< per-voice random spread of the rate
        RandomDepth = 8, ///< per-voice random reduction of the depth
        RandomStart = 9, ///< per-voice random start phase
    };

    /** Retrigger modes of Trig. */
    enum Retrigger : std::int32_t
    {
        RetriggerOff = 0,   ///< voices join the running phase
        RetriggerFirst = 1, ///< the first voice of a phrase restarts the phase
        RetriggerOn = 2,    ///< every voice starts at phase 0
    };

    struct Point
    {
        float x; ///< position in the cycle, 0..1, non-decreasing
        float y; ///< level, -1..1
    };

    static constexpr int capacity = 33;

    /** The stored form, byte for byte (floats in the writer's byte order). */
    struct PointRecord
    {
        std::uint8_t version;
        std::uint8_t byteOrder; ///< nonzero: the floats are in the reverse byte order
        std::uint8_t capacity;
        std::int8_t count;
        std::int8_t loopStart;
        std::int8_t loopEnd;
        std::uint8_t steps; ///< steps a random start phase is quantised to
        std::uint8_t reserved;
        Point points[ModulatorParams::capacity];
    };

    /** A shape of the "Shape" menu: three preset values for the owner (stepped, 0, a
        random start phase) and the shape's record. */
    struct ShapePreset
    {
        float values[3];
        PointRecord record;
    };

    static constexpr int numShapePresets = 12;

    /** Default triangle, not synced, rate 0.5, no delay and no fade. */
    ModulatorParams() noexcept;
    virtual ~ModulatorParams() = default;

    /** The control clock (ticks per second) and the stream; restarts the free phase
        and re-applies the rate for the new clock. */
    void setStreamInfo(const kxStreamInfo* info, float controlRate) noexcept;

    /** Stores one parameter from its normalised value; bumps the change counter. */
    void setParameter(std::int32_t index, float x) noexcept;

    /** With kxTempoChanged and sync on, the rate follows the stream's tempo. */
    void tempoChanged(std::uint64_t flags) noexcept;

    /** Once per block: the synced phase from the song position in beats, the free phase
        by the previous block's advance, and the advance for this block of n samples. */
    void advancePhase(std::int64_t n, double songPositionBeats) noexcept;

    /** The type to show for Rate: the division menu when synced, else hertz. */
    const kxParameterType* getRateType() const noexcept;

    /** Loads a stored point record of length bytes; anything but a version 1 record of at
        least two points resets the default. Bumps the change counter. */
    void setStepData(const void* data, std::int32_t length) noexcept;

    /** The point record and its stored size, 8 x count + 8 bytes. */
    const PointRecord* getStepData(std::int32_t* size) const noexcept;

    /** Preset index of the shape menu, or null outside 0..11. */
    static const ShapePreset* shapePreset(std::int32_t index) noexcept;

    // The library's parameter types of the modulator block, built once at start-up.
    static const kxParameterType& modeType();       ///< "Ramp|Step"
    static const kxParameterType& freeRateType();   ///< "Hz" 0.01 .. 20
    static const kxParameterType& syncedRateType(); ///< "8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16"
    static const kxParameterType& timeType();       ///< delay and fade, "s" 0 .. 10
    static const kxParameterType& retriggerType();  ///< "Off|1st|On"
    static const kxParameterType& shapeType();      ///< the 12 shape presets

    /** Cycles per beat of each synced-rate menu item. */
    static const double divisions[16];

    std::int32_t changeCounter = 1;
    float ratio = 1.0f; ///< control rate / sample rate
    float controlRate = 0.0f;
    float invControlRate = 0.0f;
    float invSampleRate = 0.0f;
    PointRecord points;
    std::uint8_t on = 0;
    std::uint8_t stepped = 0;
    std::uint8_t synced = 0;
    float rate = 0.5f; ///< the normalised Rate
    float delayTicks = 0.0f;
    float fadeStep = 1.0f; ///< per tick; 1 fades in at once
    float rateSpread = 0.0f;
    float depthSpread = 0.0f;
    float phaseSpread = 0.0f;
    std::int32_t retriggerMode = RetriggerOff;
    const kxStreamInfo* streamInfo = nullptr;
    double freePhase = 0.0;
    double freePhaseStep = 0.0;
    double ratePerTick = 0.0;
    double ratePerSample = 0.0;
    double syncedPhase = 0.0;
    double division = 1.0;

private:
    void applyRate() noexcept;
    double tempo() const noexcept;
    void resetPoints() noexcept;
};

} // namespace Fenn::Q7M
