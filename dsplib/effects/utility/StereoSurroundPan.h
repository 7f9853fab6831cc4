#pragma once

#include <cstdint>

#include "dsplib/effects/utility/SurroundPanner.h"

namespace Fenn::Q7M {

/**
    Places a stereo pair in a 5.1 field: its width, its left-right and front-rear
    position, how much of it the centre speaker takes, a divergence that spreads it
    over every speaker, and a send of the pair to the LFE. The surround inputs (C, Ls,
    Rs, LFE) pass through and are mixed with it. At its defaults each input is spread
    evenly between its front and its rear image.
*/
class StereoSurroundPan : public SurroundPanner
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        InputWidth = 0, ///< 0..100 %: how far apart the pair sits
        LeftRight,      ///< -100..+100 %: the pair's left-right position
        FrontRear,      ///< -100..+100 %: rear to front
        Center,         ///< 0..100 %: the centre speaker's share of what falls on it
        Divergence,     ///< 0..100 %: 0 spreads everything over every speaker
        RearOrder,      ///< "LR" or "RL"
        LFELevel,       ///< -100..+12 dB send of the pair to the LFE
        Rotate,         ///< -100..+100 % of a turn around the listener
        Auto,           ///< automatic turn: "Off", "Left", "Right"
        Sync,           ///< the turn follows the song position
        Rate,           ///< turns per second, or a tempo division when synced
        NumParameters
    };

    StereoSurroundPan(kxDSP_Parent* parent, kxStreamInfo* info);
    ~StereoSurroundPan() override;

protected:
    void computeTargets(Matrix& targets, float rotation) const noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;

    float width = 0.0f;      ///< percent
    float leftRight = 0.0f;  ///< percent, -100..100
    float frontRear = 0.0f;  ///< percent, -100..100
    float centre = 0.0f;     ///< percent
    float divergence = 0.0f; ///< 0..1
};

} // namespace Fenn::Q7M
