#pragma once

#include <cstdint>

#include "dsplib/effects/utility/SurroundPanner.h"

namespace Fenn::Q7M {

/**
    Re-pans a 5.1 signal: how much of L and R moves to the centre, front, rear and
    front-rear divergences that spread each group over its neighbours, the centre's
    share of what falls on the centre speaker, a master divergence towards every
    speaker alike, and a send of the front pair to the LFE. At its defaults it passes
    the five main channels unchanged.
*/
class SurroundPan : public SurroundPanner
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        LRCmix = 0,          ///< 0..100 %: 0 moves L and R into the centre
        FrontDivergence,     ///< 0..100 %: 0 spreads L, C and R evenly over the front
        RearDivergence,      ///< 0..100 %: 0 spreads Ls and Rs evenly over the rear
        FrontRearDivergence, ///< 0..100 %: 0 mixes each side's front and rear evenly
        Center,              ///< 0..100 %: the centre speaker's share of what falls on it
        MasterDivergence,    ///< 0..100 %: 0 sends every input to every speaker at 0.2
        RearOrder,           ///< "LR" or "RL"
        LFELevel,            ///< -100..+12 dB send of L and R to the LFE
        Rotate,              ///< -100..+100 % of a turn around the listener
        Auto,                ///< automatic turn: "Off", "Left", "Right"
        Sync,                ///< the turn follows the song position
        Rate,                ///< turns per second, or a tempo division when synced
        NumParameters
    };

    SurroundPan(kxDSP_Parent* parent, kxStreamInfo* info);
    ~SurroundPan() override;

protected:
    void computeTargets(Matrix& targets, float rotation) const noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;

    float lrcMix = 0.0f;
    float frontDivergence = 0.0f;
    float rearDivergence = 0.0f;
    float frontRearDivergence = 0.0f;
    float centre = 0.0f; ///< percent
    float masterDivergence = 0.0f;
};

} // namespace Fenn::Q7M
