/*
 * Works out the gains that re-pan the five main channels of a 5.1 signal. Host values reach
 * applyParameter, which offers them to the base first and stores the rest without computing gains.
 * Whenever the base refreshes its matrix it calls computeTargets, which turns the stored values
 * and the current rotation into targets, worked out in ring order and written in buffer order. The
 * base then glides to them and renders the audio.
 */
#include "dsplib/effects/utility/SurroundPan.h"

#include <utility>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using namespace SurroundRing;

// Binding a reference reads nothing from the type object, so it does not matter which file's
// statics are constructed first. The table below takes its addresses through these references, so
// they must stay above it.
const kxParameterType& surroundPanPercentType = SurroundPanner::percentType();
const kxParameterType& surroundPanBiPercentType = SurroundPanner::biPercentType();
const kxParameterType& surroundPanRearOrderType = SurroundPanner::rearOrderType();
const kxParameterType& surroundPanLfeType = SurroundPanner::lfeLevelType();
const kxParameterType& surroundPanAutoType = SurroundPanner::autoType();
const kxParameterType& surroundPanOnOffType = SurroundPanner::onOffType();
const kxParameterType& surroundPanRateType = SurroundPanner::freeRateType();

// Rows must keep the order of the Parameter enum, because the base picks the Rate row as
// table[layout.rate].
const kxParameterInfo surroundParameters[SurroundPan::NumParameters] = {
    {"LRCmix", "LRC Mix", &surroundPanPercentType, nullptr, 0, 0, 1.0f, 0},
    {"FrontDivergence", "Front Divergence", &surroundPanPercentType, nullptr, 1, 0, 1.0f, 0},
    {"RearDivergence", "Rear Divergence", &surroundPanPercentType, nullptr, 2, 0, 1.0f, 0},
    {"FrontRearDivergence", "Front-Rear Divergence", &surroundPanPercentType, nullptr, 3, 0, 1.0f, 0},
    {"Center", "Center Level", &surroundPanPercentType, nullptr, 4, 0, 1.0f, 0},
    {"MasterDivergence", "Master Divergence", &surroundPanPercentType, nullptr, 5, 0, 1.0f, 0},
    {"RearOrder", "Rear Channel Order", &surroundPanRearOrderType, nullptr, 6, 0, 0.0f, 0},
    {"LFELevel", "LFE Level", &surroundPanLfeType, nullptr, 7, 0, 0.0f, 0},
    {"Rotate", "Rotate", &surroundPanBiPercentType, nullptr, 8, 0, 0.5f, 0},
    {"Auto", "Auto", &surroundPanAutoType, nullptr, 9, 0, 0.0f, 0},
    {"Sync", "Sync", &surroundPanOnOffType, nullptr, 10, 0, 0.0f, 0},
    {"Rate", "Rate", &surroundPanRateType, nullptr, 11, 0, 0.5f, 0},
};

// The matrix pans all five inputs, so the straight pass of C, Ls and Rs is off; with it on they
// would be added twice.
constexpr SurroundPanner::Layout surroundLayout{5,
                                                false,
                                                SurroundPan::RearOrder,
                                                SurroundPan::LFELevel,
                                                SurroundPan::Rotate,
                                                SurroundPan::Auto,
                                                SurroundPan::Sync,
                                                SurroundPan::Rate,
                                                SurroundPan::NumParameters};

/** The ring speaker of each matrix input (L, R, Ls, Rs, C). */
constexpr Speaker speakerOfInput[SurroundPanner::maxInputs] = {L, R, Ls, Rs, C};

} // namespace

SurroundPan::SurroundPan(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SurroundPanner(parent_, info, surroundLayout, surroundParameters)
{
}

SurroundPan::~SurroundPan() = default;

void SurroundPan::applyParameter(std::int64_t index, float value)
{
    if (applySharedParameter(index, value))
        return;
    switch (index)
    {
    case LRCmix: lrcMix = value; break;
    case FrontDivergence: frontDivergence = value; break;
    case RearDivergence: rearDivergence = value; break;
    case FrontRearDivergence: frontRearDivergence = value; break;
    case Center: centre = 100.0f * value; break;
    case MasterDivergence: masterDivergence = value; break;
    default: break;
    }
}

void SurroundPan::computeTargets(Matrix& targets, float rotation) const noexcept
{
    // turn[j] weights a move of j speakers round the ring. A rotation of 0.1 gives 0.7078 for both
    // j = 0 and j = 1, so a sound at L is shared by L and C.
    const Gains turn = ringPan(rotation, 1.0f);
    for (std::int32_t input = 0; input < maxInputs; ++input)
    {
        const Speaker own = speakerOfInput[input];
        Gains v{};
        if (own == L || own == R)
        {
            // At lrcMix 0 the own speaker gets panLaw(1) = 0 and the centre panLaw(0.6667), about
            // 0.5; at lrcMix 1 they get 1 and 0.
            v[static_cast<std::size_t>(own)] = panLaw(1.0f - lrcMix);
            v[C] = panLaw(1.0f - (1.0f - lrcMix) * 0.333332f);
        }
        else
        {
            v[static_cast<std::size_t>(own)] = 1.0f;
        }

        // The mean is taken before the loop overwrites the gains, and the sum of the three is
        // kept: 1, 0, 0 at divergence 0.5 becomes 0.667, 0.167, 0.167.
        const float frontMean = (v[L] + v[C] + v[R]) / 3.0f;
        for (const Speaker s : {L, C, R})
            v[s] = frontDivergence * v[s] + (1.0f - frontDivergence) * frontMean;
        const float rearMean = (v[Ls] + v[Rs]) * 0.5f;
        for (const Speaker s : {Ls, Rs})
            v[s] = rearDivergence * v[s] + (1.0f - rearDivergence) * rearMean;
        // keep and give add up to 1: a divergence of 0.5 leaves 0.75 in place and sends 0.25 to
        // the other end of the same side. C takes no part.
        const float keep = (1.0f + frontRearDivergence) * 0.5f;
        const float give = (1.0f - frontRearDivergence) * 0.5f;
        const float l = v[L], ls = v[Ls], r = v[R], rs = v[Rs];
        v[L] = keep * l + give * ls;
        v[Ls] = keep * ls + give * l;
        v[R] = keep * r + give * rs;
        v[Rs] = keep * rs + give * r;

        // The whole image turns: what sits at speaker i moves to i + j with the ring pan's weight j.
        Gains rotated{};
        for (std::size_t i = 0; i < NumSpeakers; ++i)
            for (std::size_t j = 0; j < NumSpeakers; ++j)
                rotated[(i + j) % NumSpeakers] += v[i] * turn[j];

        // Must follow the rotation, since the centre level acts on whatever has landed on the
        // centre speaker, not on the C input.
        applyCentreLevel(rotated, centre);
        diverge(rotated, masterDivergence, 0.2f);
        if (rearSwapped)
            std::swap(rotated[Ls], rotated[Rs]);
        for (std::int32_t s = 0; s < NumSpeakers; ++s)
            targets[input][channelOf[s]] = rotated[static_cast<std::size_t>(s)];
    }
}

} // namespace Fenn::Q7M
