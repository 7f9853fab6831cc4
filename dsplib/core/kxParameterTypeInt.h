#pragma once

#include <memory>

#include "dsplib/core/kxParameterType.h"

namespace Fenn::Q7M {

/**
    Stepped integer firstIndex .. firstIndex + numSteps, shown with its format ("%d",
    "%+d"; a signed zero loses its sign) and stepped by whole indices (coarseStep in
    coarse mode). Example: kxParameterTypeInt("%+d", "semi", -12, 24, 12).
*/
class kxParameterTypeInt : public kxParameterType
{
public:
    kxParameterTypeInt(const char* format, const char* unit, std::int32_t firstIndex, std::int32_t numSteps,
                       std::int32_t coarseStep);

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    float stepValue(float value, std::int32_t ticks, std::int32_t mode) const override;
    std::int32_t getTypeCode() const override;

protected:
    std::int32_t clampIndex(std::int64_t index) const;

    std::int32_t coarseStep;
};

/** Switch: "On" above 0.5, else "Off"; a typed text holding "n" or a digit 1..9 is on. */
class kxParameterTypeOnOff : public kxParameterTypeInt
{
public:
    kxParameterTypeOnOff();

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;
};

/** Off or a number: the first index shows the text kept in format ("Off", "Any",
    "OMNI", "Patch"), the others their number. */
class kxParameterTypeOff123 : public kxParameterTypeInt
{
public:
    kxParameterTypeOff123(const char* offText, std::int32_t firstIndex, std::int32_t numSteps);

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;
};

/**
    MIDI note shown as name and octave ("%s%d": note 60 is "C3" at the default octave
    offset 3, note 0 "C-2"); parses "C#3", "Db3", "a-1" or a plain note number.
*/
class kxParameterTypeNote : public kxParameterTypeInt
{
public:
    explicit kxParameterTypeNote(std::int32_t firstIndex = 0, std::int32_t numSteps = 127, const char* format = "%s%d");

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    std::int32_t getTypeCode() const override;

    /** The process-wide octave offset (3 at start): the octave shown for note 60.
        A configuration call, made before processing. 0 shows plain note numbers. */
    static void setOctaveOffset(std::int32_t offset);
    static std::int32_t getOctaveOffset();
};

/**
    Menu of items from a text "A|B|C" (empty pieces are items). With steps -1 the step
    count is the item count - 1. Typed texts pick the best-matching item, ignoring case
    and blanks. Example: kxParameterTypeString("Tri|Sine", -1).
*/
class kxParameterTypeString : public kxParameterTypeInt
{
public:
    kxParameterTypeString(const char* items, std::int32_t steps);
    ~kxParameterTypeString() override;

    /** Replaces the items; an absent text or steps 0 leaves no items and keeps numSteps. */
    void setItems(const char* items, std::int32_t steps);

    void valueToText(float value, char* text, std::size_t size) const override;
    float textToNormalised(const char* text, float current) const override;
    const char* const* getStringList(std::int32_t* count) const override;
    std::int32_t getTypeCode() const override;

private:
    std::unique_ptr<char[]> itemText;
    std::unique_ptr<const char*[]> items;
    std::int32_t count = 0;
};

} // namespace Fenn::Q7M
