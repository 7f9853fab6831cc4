#pragma once

#include <cmath>

#include <utility>

#include "dsplib/core/kxParameterTypeFloat.h"

namespace Fenn::Q7M {

/** min + (max - min) × x². Example: ("%.0f", "ms", 0, 250). */
class kxParameterTypeSquared : public kxParameterTypeFloat
{
public:
    kxParameterTypeSquared(const char* format, const char* unit, float min, float max);

    float normalisedToValue(float value) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

    /** The normalised value of a plain value, without parsing. */
    float valueToNormalised(float v) const;
};

/** Bipolar squared: with y = 2x - 1, sign(y) × y² × max. Example: ("%+.2f", "semi", -12, 12). */
class kxParameterTypeBiSquared : public kxParameterTypeFloat
{
public:
    kxParameterTypeBiSquared(const char* format, const char* unit, float min, float max);

    float normalisedToValue(float value) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;
};

/** min + (max - min) × x^exponent. Example: ("%.3f", "Hz", 0, 50, 4). */
class kxParameterTypePower : public kxParameterTypeFloat
{
public:
    kxParameterTypePower(const char* format, const char* unit, float min, float max, float exponent);

    float normalisedToValue(float value) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

protected:
    float exponent;
};

/** Powers of an integer base with an integer exponent from minExponent to maxExponent:
    base 2 over 5..12 gives 32, 64, ... 4096. */
class kxParameterTypePot : public kxParameterTypeFloat
{
public:
    kxParameterTypePot(std::int32_t base, std::int32_t minExponent, std::int32_t maxExponent, const char* unit,
                       const char* format);

    float normalisedToValue(float value) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

    float valueToNormalised(float v) const;

protected:
    std::int32_t base;
    float logBase;
};

/**
    Exponential min × (max / min)^x (0 < min). Without a format the text picks an SI
    prefix ("2.50 kHz", "12.5 ms") and typed texts may carry one ("4k7", "1.5k", "0,5 k").
    Example: kxParameterTypeExp("Hz", nullptr, 20, 20000).
*/
class kxParameterTypeExp : public kxParameterTypeFloat
{
public:
    kxParameterTypeExp(const char* unit, const char* format, float min, float max);

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    void getUnitText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

    float valueToNormalised(float v) const;

protected:
    float logRatio;
};

/** min + scale × (e^(curvature × x) - 1) + linear × x: curvature 0 is linear. An absent
    format becomes "%.2f". */
class kxParameterTypeVariableExp : public kxParameterTypeFloat
{
public:
    kxParameterTypeVariableExp(const char* unit, const char* format, float min, float max, float curvature);

    /** Recomputes scale, linear part and curvature as the constructor does. */
    void setCurvature(float curvature);

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

protected:
    /** The normalised value whose exponent position (curvature × x) is t / curvature. */
    virtual float exponentPositionToNormalised(float position) const { return position; }

    float scale = 0.0f;
    float linear = 0.0f;
    float curvature = 0.0f;
};

/** As kxParameterTypeVariableExp with the exponential term taken of x^power. */
class kxParameterTypeVariableExpPower : public kxParameterTypeVariableExp
{
public:
    kxParameterTypeVariableExpPower(const char* unit, const char* format, float min, float max, float curvature,
                                    float power);

    float normalisedToValue(float value) const override;

protected:
    float exponentPositionToNormalised(float position) const override { return std::pow(position, invPower); }

    float power;
    float invPower;
};

/**
    Times in seconds, shown in "ms" below 0.995 s and in "s" above. With min <= 0 the
    curve starts at zero: linear up to max / 1000 at x = 0.02, exponential to max.
    Example: kxParameterTypeSec(0, 10).
*/
class kxParameterTypeSec : public kxParameterTypeFloat
{
public:
    kxParameterTypeSec(float min, float max);

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    void getUnitText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

protected:
    float logRatio;
    float slope;
};

/**
    Decibels: 20 × log10(x²) + max, so x = 1 is max and x = 0.5 is max - 12.04 dB;
    below min the text is offText. Example: ("%+.1f", "dB", -100, 12, "-Inf").
*/
class kxParameterTypedB : public kxParameterTypeFloat
{
public:
    kxParameterTypedB(const char* format, const char* unit, float min, float max, const char* offText);

    float normalisedToValue(float value) const override;
    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

    float valueToNormalised(float v) const;

protected:
    const char* offText;
};

/**
    Decibels whose normalised value is the linear gain itself: 20 × log10(x) + max, so
    x = 1 is max and x = 0.5 is max - 6.02 dB. A send level stores the gain it applies.
    Example: ("%+.1f", "dB", -100, 0, "-Inf"), where "-6" reads as 0.501.
*/
class kxParameterTypeLin_dB : public kxParameterTypedB
{
public:
    kxParameterTypeLin_dB(const char* format, const char* unit, float min, float max, const char* offText);

    float normalisedToValue(float value) const override;
    float textToNormalised(const char* text, float current) const override;

    /** The gain of a level in decibels: 0 below min, 1 at max and above. */
    float valueToNormalised(float v) const;
};

/** One measured point of a kxParameterTypeCustomMeasurements curve. */
struct kxMeasurement
{
    float x; ///< normalised position, 0..1, rising from point to point
    float y; ///< plain value there
};

/**
    A curve through measured points (sorted by x): the first point's value at or below its
    x, straight lines between neighbours (the segment ending at the first point whose x is
    at least the value), the last point's value beyond. min and max are the first and last
    values. The points are not copied: they must outlive the type (static tables do).
    Example: kxParameterTypeCustomMeasurements("s", "%.2f", times, 12).
*/
class kxParameterTypeCustomMeasurements : public kxParameterTypeFloat
{
public:
    kxParameterTypeCustomMeasurements(const char* unit, const char* format, const kxMeasurement* points,
                                      std::int32_t count);

    float normalisedToValue(float value) const override;
    /** A typed value goes back along the curve (the first segment that reaches it). */
    float textToNormalised(const char* text, float current) const override;

private:
    const kxMeasurement* points;
    std::int32_t count;
};

/**
    A costly curve replaced by 101 points (x = 0, 0.01, ... 1) and linear interpolation
    between them; every other operation is T's. Example:
    kxParameterInterpolated<kxParameterTypeExp>("Hz", nullptr, 20, 1000).
*/
template <class T>
class kxParameterInterpolated : public T
{
public:
    template <typename... Args>
    explicit kxParameterInterpolated(Args&&... args) : T(std::forward<Args>(args)...)
    {
        for (int i = 0; i <= 100; ++i)
            table[i] = T::normalisedToValue(static_cast<float>(i) * 0.01f);
        table[101] = table[100];
    }

    float normalisedToValue(float value) const override
    {
        // Values outside 0..1 are held at the ends rather than read past the table.
        float p = 100.0f * value;
        if (!(p >= 0.0f))
            p = 0.0f;
        if (p > 100.0f)
            p = 100.0f;
        const int i = static_cast<int>(p);
        return table[i] + (table[i + 1] - table[i]) * (p - static_cast<float>(i));
    }

private:
    float table[102];
};

} // namespace Fenn::Q7M
