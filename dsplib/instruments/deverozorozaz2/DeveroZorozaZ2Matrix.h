#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The instrument side of DeveroZorozaZ2's two twenty-slot modulation matrices and its
    four controller routes: what each slot's rows say (source, depth, destination, control
    source, control amount, on and group switches), the curve type a slot's source and
    destination choose, and the curve functions the voices apply every control tick.
    Voices read it; only setParameter (on the audio thread) writes it, bumping a counter
    that tells voices to recompute which slots are active.
*/
class DeveroZorozaZ2Matrix
{
public:
    static constexpr std::int32_t numSlots = 40;
    static constexpr std::int32_t slotsPerMatrix = 20;
    static constexpr std::int32_t numSources = 33;
    static constexpr std::int32_t numDestinations = 69;
    /** Rows of one matrix: three group switches, then six blocks of twenty. */
    static constexpr std::int32_t rowsPerMatrix = 123;

    /** Sources, in the order of the source menus. */
    enum Source : std::int32_t
    {
        None = 0,
        Macro1,
        Env1 = 5,
        SlopeEnv = 8,
        SpikeEnv,
        LFO1,
        LFO2,
        ModLFO1,
        ModLFO2,
        Random1,
        Random2,
        Velo,
        Key,
        Gate,
        NoteAlt,
        Wheel,
        AT,
        Expr,
        PolyPres,
        SoftPed,
        PitchBend,
        PitchBendAbs,
        CC65,
        SeqCtrl1,
        SeqCtrl2,
        SeqNote,
        SeqVel,
        SeqGate
    };

    /** Destinations, in the order of the destination menus (the ones the rules name). */
    enum Destination : std::int32_t
    {
        DstNone = 0,
        Amp,
        Pan,
        Pitch,
        UnisonDetune,
        UnisonSpread,
        UnisonDelay,
        Cutoff,
        Cutoff1,
        Cutoff2,
        Filt1Env,
        Filt2Env,
        Reso1,
        Reso2,
        SvfMode,
        SvfBpx,
        Filt1Click,
        LFO1Rate,
        LFO2Rate,
        ModLFO1Rate,
        ModLFO2Rate,
        Rand1Rate,
        Rand2Rate,
        Osc1Pitch,
        Osc1P1,
        Osc2Pitch = 30,
        Osc2P1,
        O2FM = 37,
        Osc1Mix,
        Sub1Mix,
        RingMix,
        NoiseMix,
        Osc2Mix,
        Sub2Mix,
        FiltFdbkMix,
        Osc1Pan,
        Sub1Pan,
        RingPan,
        NoisePan,
        Osc2Pan,
        Sub2Pan,
        FiltFdbkPan,
        FiltFdbkHP,
        Filt1Mix,
        Filt2Mix,
        Filt1Pan,
        Filt2Pan,
        PostMix,
        Env1Att,
        Env1Dec,
        Env1Rel,
        Env2Att,
        Env2Dec,
        Env2Rel,
        Env3Att,
        Env3Dec,
        Env3Rel,
        Env1Del,
        Env3Del
    };

    /** Controller route indices (17). */
    enum Route : std::int32_t
    {
        RouteVolume = 0,
        RoutePan,
        RouteOff,
        RouteVibrato,
        RouteTremolo,
        RouteCutoff1,
        RouteCutoff2,
        RouteCutoff1Lfo,
        RouteCutoff2Lfo,
        RouteMacro1,
        RouteMacro1Lfo = 13,
        NumRoutes = 17
    };

    struct Slot
    {
        std::int32_t source = 0;
        std::int32_t destination = 0;
        float depth = 0.0f;
        std::int32_t controlSource = 0;
        std::int32_t controlMode = 0;
        float controlAmount = 0.0f;
        std::int32_t curve = 0;
        bool on = false;
    };

    /** One controller route's switch, index and depth. */
    struct RouteSetting
    {
        bool on = false;
        std::int32_t index = RouteOff;
        float depth = 0.0f;
    };

    /** The curve function: v the destination's value, e the depth, c the source value. */
    static float modulationCurve(float v, float e, float c, std::int32_t type) noexcept;
    /** The curve a slot of matrix (0, 1) takes for source s and destination t. */
    static std::int32_t curveType(std::int32_t matrix, std::int32_t s, std::int32_t t, bool electric1,
                                  bool electric2) noexcept;
    /** A depth knob v (0..1) as the slot depth: (2v - 1) to the power 2.5, keeping the sign. */
    static float depthOf(float v) noexcept;
    /** The polarity mode of a control source (menu item n). */
    static std::int32_t controlModeOf(std::int32_t n) noexcept { return n >= 1 && n <= 4 ? 2 : (n > 12 ? 1 : 0); }

    /**
        One matrix row (offset 0..122 within matrix 0 or 1) with its normalised value and
        menu item; electric1/2 say whether an oscillator plays "Electric" now.
    */
    void setRow(std::int32_t matrix, std::int32_t offset, float v, std::int32_t item, bool electric1,
                bool electric2) noexcept;
    /** Chooses every slot's curve again (an oscillator changed to or from "Electric"). */
    void refreshCurves(bool electric1, bool electric2) noexcept;

    /** Whether slot s (0..39) is active now. */
    bool isActive(std::int32_t s) const noexcept;

    const Slot& slot(std::int32_t s) const noexcept { return slots[static_cast<std::size_t>(s)]; }
    std::uint32_t changeCount() const noexcept { return changes; }
    bool groupOn(std::int32_t g) const noexcept { return groups[static_cast<std::size_t>(g)]; }

    /** Wheel, channel pressure, MPE pressure and MPE CC routes. */
    std::array<RouteSetting, 4> routes{};

private:
    std::array<Slot, numSlots> slots{};
    std::array<bool, 6> groups{{true, true, true, true, true, true}};
    std::uint32_t changes = 1;
};

} // namespace Fenn::Q7M
