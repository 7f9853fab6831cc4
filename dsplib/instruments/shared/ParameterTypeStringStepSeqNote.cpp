/*
 * Builds the step-note menu as one "|"-joined string and hands it to the string type's
 * constructor.
 */
#include "dsplib/instruments/shared/ParameterTypeStringStepSeqNote.h"

namespace Fenn::Q7M {

std::string ParameterTypeStringStepSeqNote::buildItems()
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::string items;
    // Large enough for the whole text, so appending does not reallocate.
    items.reserve(640);
    for (int n = 0; n < 128; ++n)
    {
        if (n > 0)
            items += '|';
        // Note 61 gives names[1] and octave 5, "C#5".
        items += names[n % 12];
        items += std::to_string(n / 12);
    }
    // Appended after 128 notes, these land on tieItem and noneItem.
    items += "|Tie|None";
    return items;
}

ParameterTypeStringStepSeqNote::ParameterTypeStringStepSeqNote() : kxParameterTypeString(buildItems().c_str(), -1) {}

ParameterTypeStringStepSeqNote::~ParameterTypeStringStepSeqNote() = default;

} // namespace Fenn::Q7M
