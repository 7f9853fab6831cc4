#pragma once

#include "dsplib/core/kxParameterType.h"

namespace Fenn::Q7M {

/**
    Linear type: plain value min + (max - min) × x, shown with its printf format (a
    text that reads as a signed zero loses its sign when min < 0), parsed back with
    "%f" and clamped to min..max. Base of the curved and display types.
    Example: kxParameterTypeFloat("%.1f", "dB", -40, 0).
*/
class kxParameterTypeFloat : public kxParameterType
{
public:
    kxParameterTypeFloat(const char* format, const char* unit, float min, float max);

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    float normalisedToValue(float value) const override;
    std::int32_t getTypeCode() const override;

    /** (v - min) / (max - min), without clamping. */
    float valueToNormalised(float v) const;

    float getMin() const { return min; } ///< plain value at 0
    float getMax() const { return max; } ///< plain value at 1

protected:
    float min;
    float max;
};

/**
    Pan position: format holds the side letters (left, centre, right: "LCR") and max
    the display scale. 0.5 shows "<C>", 0 "L 100" and 1 "R 100" for a scale of 200.
*/
class kxParameterTypePan : public kxParameterTypeFloat
{
public:
    explicit kxParameterTypePan(const char* letters = "LCR", float scale = 200.0f);

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

private:
    char letter(int which) const;
};

/** Linear percent, "%.0f" "%" over 0..100 unless given otherwise. */
class kxParameterTypePercent : public kxParameterTypeFloat
{
public:
    kxParameterTypePercent(const char* format = "%.0f", const char* unit = "%", float min = 0.0f, float max = 100.0f);
    std::int32_t getTypeCode() const override;

    /** The shared 0..100 instance. */
    static const kxParameterTypePercent& shared();
};

/** Linear bipolar percent, "%+.0f" "%" over -100..100 unless given otherwise. */
class kxParameterTypeBiPercent : public kxParameterTypeFloat
{
public:
    kxParameterTypeBiPercent(const char* format = "%+.0f", const char* unit = "%", float min = -100.0f,
                             float max = 100.0f);
    std::int32_t getTypeCode() const override;

    /** The shared -100..100 instance. */
    static const kxParameterTypeBiPercent& shared();
};

/** Linear cut/boost in decibels, "%+.1f" "dB" over -range..range. */
class kxParameterTypeCutBoost : public kxParameterTypeFloat
{
public:
    explicit kxParameterTypeCutBoost(float range, const char* format = "%+.1f", const char* unit = "dB");
    std::int32_t getTypeCode() const override;
};

} // namespace Fenn::Q7M
