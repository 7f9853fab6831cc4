/*
 * Implements parameters that move in whole steps: plain integers, on/off, numbers with an off
 * position, notes and named items. A position becomes an index through normalisedToIndex, and the
 * index becomes text; parsing finds an index, usually holds it in range with clampIndex, and
 * returns through indexToNormalised. The valid indices are firstIndex to firstIndex + numSteps
 * inclusive, so there is one more value than there are steps. Note types share one octave offset
 * across all instances, while each string type owns a private copy of its item texts.
 */
#include "dsplib/core/kxParameterTypeInt.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

namespace {

// Atomic so that one thread may change it while others format or parse notes. Relaxed order is
// enough because no other data is published with it. At 3, note 60 is shown in octave 3.
std::atomic<std::int32_t> noteOctaveOffset{3};

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

char lowerCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// --- kxParameterTypeInt

kxParameterTypeInt::kxParameterTypeInt(const char* format_, const char* unit_, std::int32_t firstIndex_,
                                       std::int32_t numSteps_, std::int32_t coarseStep_)
    : kxParameterType(format_, unit_, firstIndex_, numSteps_), coarseStep(coarseStep_)
{
}

// Works in 64 bits so that firstIndex + numSteps, or an index computed from typed text, cannot
// overflow before it is limited. The inner max keeps the upper bound from falling below the lower
// one, which std::clamp does not allow.
std::int32_t kxParameterTypeInt::clampIndex(std::int64_t index) const
{
    const std::int64_t last = static_cast<std::int64_t>(firstIndex) + numSteps;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(index, firstIndex, std::max<std::int64_t>(last, firstIndex)));
}

void kxParameterTypeInt::valueToText(float value, char* text, std::size_t size) const
{
    // The index is passed as an integer, so format needs "%d" or a similar conversion, not a
    // floating-point one.
    kxFormat(text, size, format, normalisedToIndex(value));
    removeSignOfZero(text);
}

float kxParameterTypeInt::textToNormalised(const char* text, float current) const
{
    // Starts from the current index, which stays in force if the scan stores nothing.
    std::int32_t i = normalisedToIndex(current);
    kxScanInt(text, &i);
    return indexToNormalised(clampIndex(i));
}

float kxParameterTypeInt::stepValue(float value, std::int32_t ticks, std::int32_t mode) const
{
    const std::int64_t step = mode == 2 ? coarseStep : 1;
    // The product of ticks and step is formed in 64 bits, so a large tick count cannot wrap round.
    // With range 0..10, index 9 and 5 ticks of a coarse step 10, the sum is 59 and is then held at
    // 11, one past the end.
    const std::int64_t i =
        static_cast<std::int64_t>(normalisedToIndex(value)) + static_cast<std::int64_t>(ticks) * step;
    // Beyond the ends indexToNormalised holds the result at 0 or 1.
    const std::int64_t held = std::clamp<std::int64_t>(i, static_cast<std::int64_t>(firstIndex) - 1,
                                                       static_cast<std::int64_t>(firstIndex) + numSteps + 1);
    return indexToNormalised(static_cast<std::int32_t>(held));
}

std::int32_t kxParameterTypeInt::getTypeCode() const
{
    return kxCodeInt;
}

// --- kxParameterTypeOnOff

kxParameterTypeOnOff::kxParameterTypeOnOff() : kxParameterTypeInt("%d", nullptr, 0, 1, 1) {}

void kxParameterTypeOnOff::valueToText(float value, char* text, std::size_t size) const
{
    // Exactly 0.5 still counts as Off.
    kxCopyTextInto(text, size, value > 0.5f ? "On" : "Off");
}

// Looks for an "n" or a digit from 1 to 9 anywhere in the text: "On" and "10" switch on, "Off" and
// "0" do not. Null or empty text is off, and the current value plays no part.
float kxParameterTypeOnOff::textToNormalised(const char* text, float) const
{
    if (!text)
        return 0.0f;
    for (const char* p = text; *p; ++p)
        if (*p == 'N' || *p == 'n' || (*p >= '1' && *p <= '9'))
            return 1.0f;
    return 0.0f;
}

std::int32_t kxParameterTypeOnOff::getTypeCode() const
{
    return kxCodeOnOff;
}

// --- kxParameterTypeOff123

kxParameterTypeOff123::kxParameterTypeOff123(const char* offText, std::int32_t firstIndex_, std::int32_t numSteps_)
    : kxParameterTypeInt(offText, nullptr, firstIndex_, numSteps_, 1)
{
}

void kxParameterTypeOff123::valueToText(float value, char* text, std::size_t size) const
{
    const std::int32_t i = normalisedToIndex(value);
    // The lowest index is the off position. Its text is kept in format but copied rather than
    // formatted, so a percent sign in it would appear as written.
    if (i > firstIndex)
        kxFormat(text, size, "%d", i);
    else
        kxCopyTextInto(text, size, format);
}

float kxParameterTypeOff123::textToNormalised(const char* text, float) const
{
    // Text without a number, such as the off text itself, leaves 0. Where firstIndex is 0 or more,
    // clamping turns that into the off position.
    std::int32_t i = 0;
    kxScanInt(text, &i);
    return indexToNormalised(clampIndex(i));
}

std::int32_t kxParameterTypeOff123::getTypeCode() const
{
    return kxCodeOff123;
}

// --- kxParameterTypeNote

kxParameterTypeNote::kxParameterTypeNote(std::int32_t firstIndex_, std::int32_t numSteps_, const char* format_)
    : kxParameterTypeInt(format_, nullptr, firstIndex_, numSteps_, 10)
{
}

// Changes how every note type shows and reads octaves from now on; stored positions keep their
// note numbers.
void kxParameterTypeNote::setOctaveOffset(std::int32_t offset)
{
    noteOctaveOffset.store(offset, std::memory_order_relaxed);
}

std::int32_t kxParameterTypeNote::getOctaveOffset()
{
    return noteOctaveOffset.load(std::memory_order_relaxed);
}

void kxParameterTypeNote::valueToText(float value, char* text, std::size_t size) const
{
    const std::int32_t n = normalisedToIndex(value);
    const std::int32_t offset = getOctaveOffset();
    // Tested first because a negative n would index in front of kNoteNames.
    if (n < 0 || n >= 128)
        kxCopyTextInto(text, size, "-");
    else if (offset == 0)
        kxFormat(text, size, "%d", n);
    else
        kxFormat(text, size, format, kNoteNames[n % 12], offset + n / 12 - 5, n);
}

// Accepts a note name with an octave ("C#3") or a bare note number ("61"). A text starting with
// "-" goes to one end of the range, so a minus sign is not read as part of a number there.
float kxParameterTypeNote::textToNormalised(const char* text, float current) const
{
    static constexpr std::int32_t kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char* p = text ? text : "";
    while (kxIsSpace(*p))
        ++p;

    bool letter = false;
    std::int32_t semitone = -1;
    const char c = lowerCase(*p);
    if (c >= 'a' && c <= 'g')
    {
        letter = true;
        semitone = kSemitones[c - 'a'];
        ++p;
        // The note letter has already been taken, so a "b" here means flat: "Bb3" is B lowered by
        // one. Flats come back as sharps when shown, since kNoteNames has no flats.
        if (*p == 'b')
        {
            --semitone;
            ++p;
        }
        else if (*p == '#')
        {
            ++semitone;
            ++p;
        }
    }
    else if (*p == '-')
    {
        // "-" is the text of the end of the range beyond the notes.
        return firstIndex < 0 ? 0.0f : 1.0f;
    }

    std::int32_t number = 0;
    const bool hasNumber = kxScanInt(p, &number) != nullptr;
    if (letter && semitone >= 0 && hasNumber)
    {
        const std::int32_t offset = getOctaveOffset();
        // With offset 0 notes are shown as plain numbers, yet a typed name still needs a reference
        // octave; 3 makes "C3" note 60.
        const std::int64_t base = offset > 0 ? offset : 3;
        // For "C#3" with base 3 this is 1 + 12 × 0 + 60 = 61. The 64-bit arithmetic lets a huge
        // typed octave reach clampIndex without overflow.
        const std::int64_t note = semitone + 12 * (static_cast<std::int64_t>(number) - base) + 60;
        return indexToNormalised(clampIndex(note));
    }
    // A letter without an octave, such as "C", changes nothing.
    if (!hasNumber)
        return current;
    return indexToNormalised(clampIndex(number));
}

std::int32_t kxParameterTypeNote::getTypeCode() const
{
    return kxCodeNote;
}

// --- kxParameterTypeString

kxParameterTypeString::kxParameterTypeString(const char* itemList, std::int32_t steps)
    : kxParameterTypeInt("%d", nullptr, 0, 0, 1)
{
    setItems(itemList, steps);
}

kxParameterTypeString::~kxParameterTypeString() = default;

// Replaces the item list. The old storage is released before text is read, so text must not point
// into this object's own items, and pointers obtained earlier from getStringList become invalid.
void kxParameterTypeString::setItems(const char* text, std::int32_t steps)
{
    items.reset();
    itemText.reset();
    count = 0;
    if (!text || steps == 0)
        return;
    const std::size_t length = std::strlen(text);
    if (length > 0)
    {
        // One item more than there are bars: "Sine|Saw|Square" has two bars and three items, and a
        // negative steps argument then yields two steps.
        count = 1 + static_cast<std::int32_t>(std::count(text, text + length, '|'));
        itemText = std::make_unique<char[]>(length + 1);
        std::memcpy(itemText.get(), text, length + 1);
        items = std::make_unique<const char*[]>(static_cast<std::size_t>(count));
        std::int32_t k = 0;
        items[k++] = itemText.get();
        // Splits the copy in place: each bar becomes a terminator and the next item starts right
        // after it. All items therefore live in the one itemText buffer, and two bars in a row
        // give an empty item.
        for (std::size_t i = 0; i < length; ++i)
            if (itemText[i] == '|')
            {
                itemText[i] = '\0';
                items[k++] = itemText.get() + i + 1;
            }
    }
    // An empty item text gives no items and no steps, never a negative step count.
    numSteps = steps < 0 ? std::max(count - 1, 0) : steps;
}

void kxParameterTypeString::valueToText(float value, char* text, std::size_t size) const
{
    const std::int32_t i = normalisedToIndex(value);
    // An explicit step count may exceed the number of items; positions beyond the last item show
    // an empty text.
    kxCopyTextInto(text, size, (items && i >= 0 && i < count) ? items[i] : "");
}

// Picks the item that shares the longest beginning with the typed text, ignoring case and spaces.
// For "Saw|Sawtooth", typing "saw" scores 7 against 6 and picks the first; "sawt" scores 7 against
// 8 and picks the second.
float kxParameterTypeString::textToNormalised(const char* text, float current) const
{
    const char* typed = text ? text : "";
    while (kxIsSpace(*typed))
        ++typed;

    std::int32_t best = -1;
    std::int32_t bestScore = 0;
    for (std::int32_t k = 0; k < count; ++k)
    {
        const char* item = items[k];
        std::size_t t = 0;
        std::size_t m = 0;
        std::size_t consumed = 0;
        bool whole = false;
        for (;;)
        {
            while (kxIsSpace(typed[t]))
                ++t;
            while (kxIsSpace(item[m]))
                ++m;
            // Reaching the end of the item counts as a whole match even if typed text is left
            // over. An empty item thus scores 1 and takes any text that matches no other item.
            if (item[m] == '\0')
            {
                whole = true;
                break;
            }
            if (typed[t] == '\0' || lowerCase(typed[t]) != lowerCase(item[m]))
                break;
            ++t;
            ++m;
            consumed = t;
        }
        // Matched length counts double so that the bonus for a whole item only breaks ties. The
        // cap keeps the doubled length inside 32 bits.
        const std::int32_t score =
            static_cast<std::int32_t>(std::min<std::size_t>(consumed, 1u << 28)) * 2 + (whole ? 1 : 0);
        // A strict comparison, so the earlier of two equal items wins.
        if (score > bestScore)
        {
            bestScore = score;
            best = k;
        }
    }
    return bestScore > 0 ? indexToNormalised(best) : current;
}

// The list stays owned by this object and is valid until the next setItems or its destruction.
// Without items the result is null and the count 0.
const char* const* kxParameterTypeString::getStringList(std::int32_t* outCount) const
{
    if (outCount)
        *outCount = count;
    return items.get();
}

std::int32_t kxParameterTypeString::getTypeCode() const
{
    return kxCodeString;
}

} // namespace Fenn::Q7M
