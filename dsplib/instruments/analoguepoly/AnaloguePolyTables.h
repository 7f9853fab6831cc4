#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The tables every AnaloguePoly shares: e^x for x in [-20, 20) in steps of 0.001 (the
    audio-rate modulation reads it instead of calling exp) and the 501-value "Pump" LFO
    curve, with the beat lengths of the synced LFO divisions (the delays' finer ones).
    build runs once per process under std::call_once, so instances constructed on
    several threads at once never see a half-filled table; readers call it (the
    constructor does) before reading.
*/
struct AnaloguePolyTables
{
    static constexpr std::int32_t exponentialSize = 40000;
    static constexpr std::int32_t pumpSize = 501;
    static constexpr std::int32_t divisionCount = 20;

    /** Fills the shared tables once; later calls return at once. */
    static void build();
    /** e^m by linear interpolation; m is held within [-20, 20). */
    static float exponential(float m) noexcept;
    /** The Pump curve at a phase -1..1. */
    static float pump(float phase) noexcept;
    /** Beats of synced division i (0 "8/4" .. 19 "1/32"). */
    static float beats(std::int32_t i) noexcept;
};

} // namespace Fenn::Q7M
