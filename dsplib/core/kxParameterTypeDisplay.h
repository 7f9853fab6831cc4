#pragma once

#include "dsplib/core/kxParameterTypeFloat.h"

namespace Fenn::Q7M {

/**
    LFO rates around 1: linear below the centre, cubic above, so x = 0 is min, 0.5 is 1
    and 1 is max. Shown with "%.2f" below 9.95, else "%.1f". Example: ("Hz", 0.01, 10).
*/
class kxParameterTypeLfoRate : public kxParameterTypeFloat
{
public:
    kxParameterTypeLfoRate(const char* unit, float min, float max);

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;

private:
    float lowSlope;
    float highCurve;
};

/**
    LFO rate modifier: in free mode 2^(10 (x - 0.5)) shown in percent; otherwise one of
    21 ratios 1/32 .. 32 shown as "4 / 1" or "1 / 16". Parsed linearly over 0..1.
*/
class kxParameterTypeLFORateMod : public kxParameterTypeFloat
{
public:
    explicit kxParameterTypeLFORateMod(bool freeMode);

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;

private:
    std::int32_t ratioStep(float value) const;

    bool freeMode;
};

/** Fade control centred at 0.5: "20.00s fadein" above, "5.00s fadeout" below, "No Fade" between. */
class kxParameterTypeValveLFOFade : public kxParameterTypeFloat
{
public:
    kxParameterTypeValveLFOFade();

    void valueToText(float value, char* text, std::size_t size) const override;
};

/** Mix of two named styles: 0 shows A at 100 % and B at 0 %, 0.5 both at 100 %, 1 A at 0 %. */
class kxParameterTypeStyleMix : public kxParameterTypeFloat
{
public:
    kxParameterTypeStyleMix(const char* nameA, const char* nameB);

    void valueToText(float value, char* text, std::size_t size) const override;

private:
    const char* nameA;
    const char* nameB;
};

/** Filter quality 1 / (2 - 1.9 x): 0.50 at 0, 1.00 at 0.5263, 10.00 at 1. The plain
    value follows the same curve. */
class kxParameterTypeQ : public kxParameterTypeFloat
{
public:
    kxParameterTypeQ();

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;

    /** The quality of a normalised value, 1 / (2 - 1.9 x): what the text shows and parses,
        whatever a derived type maps the plain value to. */
    static float quality(float x) noexcept;
};

/** Left/right delay ratio: 0 shows "50:100", 0.5 "100:100", 1 "100:50"; parses "a:b". */
class kxParameterTypeDelayRatio : public kxParameterTypeFloat
{
public:
    kxParameterTypeDelayRatio();

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
};

} // namespace Fenn::Q7M
