#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/** The knee clipper's constants: the knee polynomial a y² + b y + c between kneeCentre ± kneeHalfWidth. */
struct KneeClipParams
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float drive = 1.0f;
    float outGain = 1.0f;
    float kneeCentre = 1.0f;
    float kneeHalfWidth = 0.0f;
};

/**
    Small stateless helpers of the DeveroZorozaZ2 voice, beside its filters: timed moves
    between two values, the reseeding of a four-stage state when the stage count changes,
    a hard clipper with a quadratic knee at twice the rate, the depth of a modulation and
    a bucket of a count. Any thread; no state of their own.
*/
namespace VoiceDspUtilities {

/** from + (to - from) × the shaped fraction elapsed / duration (1 when duration <= 0);
    curves 0..5 shape it unless linear, any other type stays linear. */
float transitionCurve(float elapsed, float from, float to, float duration, std::int32_t curveType,
                      bool linear) noexcept;

/** Reseeds both channels' stage states when the stage count goes from fromCount to toCount. */
void reseedStages(std::int32_t fromCount, std::int32_t toCount, float (&stateL)[4], float (&stateR)[4]) noexcept;

/** The clipper at the midpoint (previous + x) / 2 and at x, averaged; previous becomes x. */
float kneeClip2x(const KneeClipParams& p, float& previous, float x) noexcept;

/** A value under a modulator: kind 2 widens a magnitude keeping its sign, kind 1 takes a
    bipolar modulator, kind 0 (and others) scales by a unipolar one. */
float applyModulationDepth(std::int32_t kind, float value, float depth, float modulator) noexcept;

/** 0 below 5, 1 below 10, 2 below 20, 3 below 25, 4 below 30, else 5. */
std::int32_t rangeBucket(std::int32_t n) noexcept;

} // namespace VoiceDspUtilities

} // namespace Fenn::Q7M
