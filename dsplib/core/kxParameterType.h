#pragma once

#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

/** What getTypeCode answers; hosts branch on it (the bridge shows kxCodeOnOff as a toggle). */
enum kxParameterTypeCode : std::int32_t
{
    kxCodeBase = 0,
    kxCodeFloat = 1, ///< linear, and the display types built on it
    kxCodeSquared = 2,
    kxCodeBiSquared = 3,
    kxCodePower = 4,
    kxCodePot = 5,
    kxCodedB = 6,
    kxCodeCutBoost = 7,
    kxCodeExp = 8, ///< also the variable-curvature exponentials
    kxCodeSec = 9,
    kxCodeInt = 10,
    kxCodePercent = 11,
    kxCodeBiPercent = 12,
    kxCodePan = 13,
    kxCodeOnOff = 14,
    kxCodeOff123 = 15,
    kxCodeNote = 16,
    kxCodeString = 17,
};

/** A text buffer size that holds every text of the library's types. */
constexpr std::size_t kxParameterTextSize = 72;

/**
    How a parameter's normalised value (0..1) maps to a plain value, a text with its
    unit, a typed text back, and steps. Types are shared, usually static objects,
    read-only while in use; descriptors refer to them without owning them.

    Every text goes into a caller's buffer of `size` bytes: writes are cut to fit and
    always terminated (size 0 writes nothing). Formatting and parsing do not depend on
    the C locale. A typed text without a readable number (or reading "nan") keeps the
    current value where the type says so.
*/
class kxParameterType
{
public:
    kxParameterType(const char* format, const char* unit, std::int32_t firstIndex, std::int32_t numSteps);
    virtual ~kxParameterType();

    kxParameterType(const kxParameterType&) = delete;
    kxParameterType& operator=(const kxParameterType&) = delete;

    /** The text of the value, without unit. */
    virtual void valueToText(float value, char* text, std::size_t size) const = 0;

    /** The unit text (empty when there is none). */
    virtual void getUnitText(float value, char* text, std::size_t size) const;

    /** The value text, then one blank and the unit text — unless the value text is empty. */
    virtual void getDisplayText(float value, char* text, std::size_t size) const;

    /** The step index of a normalised value: min(numSteps, round(numSteps × value)) + firstIndex. */
    virtual std::int32_t normalisedToIndex(float value) const;

    /** The normalised value of a step index, held at 0 and 1 beyond the ends. */
    virtual float indexToNormalised(std::int32_t index) const;

    /** The normalised value a typed text stands for; current is the present value. */
    virtual float textToNormalised(const char* text, float current) const;

    /** The plain value (hertz, decibels, a step index...). */
    virtual float normalisedToValue(float value) const;

    /** Moves a value by ticks: fine steps of 0.005, coarse (mode 2) of 0.05; stepped types by indices. */
    virtual float stepValue(float value, std::int32_t ticks, std::int32_t mode) const;

    virtual std::int32_t getNumSteps() const;   ///< 0 for a continuous type
    virtual std::int32_t getFirstIndex() const; ///< step index of normalised 0

    /** Menu item texts and their count; absent and 0 for types without items. */
    virtual const char* const* getStringList(std::int32_t* count) const;

    virtual bool getFlag() const;
    virtual void setFlag(bool value);
    virtual float getLowEnd() const;  ///< normalised low end, 0
    virtual float getHighEnd() const; ///< normalised high end, 1
    virtual const char* getFormat() const;
    virtual const char* getUnit() const;
    virtual std::int32_t getTypeCode() const;

    // --- Other names hosts use for the normalised ends.
    float getLowerBound() const { return getLowEnd(); }
    float getUpperBound() const { return getHighEnd(); }
    float getMinimum() const { return getLowEnd(); }
    float getMaximum() const { return getHighEnd(); }

protected:
    /** Removes the sign of a number text that reads as zero: "-0.0" -> "0.0", "+0" -> "0". */
    static void removeSignOfZero(char* text) noexcept;

    /** Reads one number like "%f"; a text without one (or "nan") leaves value unchanged. */
    static bool scanNumber(const char* text, float* value) noexcept;

    /** Truncates toward zero into an int, saturating; NaN gives 0. */
    static std::int32_t truncate(double value) noexcept;

    /** Holds v inside lo..hi (lo when v is NaN). */
    static float limit(float v, float lo, float hi) noexcept;

    const char* format;      ///< printf format of the value text (some types keep another text here)
    const char* unit;        ///< unit text, may be absent
    std::int32_t firstIndex; ///< step index of normalised 0
    std::int32_t numSteps;   ///< steps between first and last index; 0 when continuous
    bool flag = true;        ///< a property with getter and setter; false for decibel types
};

} // namespace Fenn::Q7M
