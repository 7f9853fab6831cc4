#pragma once

#include <cstdint>

namespace Fenn::Q7M::FM6 {

/**
    The 32-slot modulation matrix of FM6: each slot takes a source value, shapes it,
    maps it into its range and adds to (or scales) one target parameter's modulation.
    Evaluated into a modAdd/modMul pair per voice and once for the instrument.
*/
class FM6Matrix
{
public:
    static constexpr std::int32_t numSlots = 32;
    static constexpr std::int32_t numSources = 36;
    static constexpr std::int32_t numTargets = 222;
    /** The first target a partial evaluation leaves alone (ramps, glide, sample layer). */
    static constexpr std::int32_t partialLimit = 208;

    enum Source : std::int32_t
    {
        None = 0,
        ModWheel = 1,
        ChannelPressure = 8,
        PolyAftertouch = 9,
        PitchBend = 10,
        Env1 = 11,
        Ramp1 = 17,
        Macro1 = 19,
        Lfo1 = 27,
        Note = 29,
        Velocity1 = 30,
        Random1 = 32,
        NoteCount1 = 34
    };
    enum Polarity : std::int32_t
    {
        Bipolar = 0,
        Unipolar = 1,
        BipolarScaled = 2,
        UnipolarReverse = 3
    };

    struct Slot
    {
        std::int32_t source = 0;
        std::int64_t target = 0;
        std::int32_t polarity = Bipolar;
        float rangeMin = 0.0f;
        float rangeMax = 1.0f;
        bool enabled = true;
        std::int32_t shaper = 0;
        float shapingAmount = 1.0f;
    };

    Slot slots[numSlots];

    /** A shaper menu item applied to x in 0..1. */
    static float shape(std::int32_t shaper, float x) noexcept;

    /** Whether a source is known before a voice's modulators run. */
    static bool isNoteStartSource(std::int32_t source) noexcept
    {
        return (source >= 1 && source <= 10) || (source >= 29 && source <= 35);
    }

    /**
        One evaluation: resets the pair (all targets when full, else those below 208 and
        217, 218), then applies the slots in order. displayInputs, when given, records each
        slot's shaped input.
    */
    void evaluate(const float* sources, const float* amounts, float* modAdd, float* modMul, bool full,
                  bool noteStartOnly, float* displayInputs) const noexcept;
};

} // namespace Fenn::Q7M::FM6
