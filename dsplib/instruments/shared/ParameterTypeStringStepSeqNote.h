#pragma once

#include <string>

#include "dsplib/core/kxParameterTypeInt.h"

namespace Fenn::Q7M {

/**
    The menu of a step sequencer's step note: 130 items, "C0" .. "G10" for notes 0..127
    (octave n / 12, no offset), then "Tie" (128) and "None" (129); an item's index is the
    step's note value. The instruments build one object each, at first use.
*/
class ParameterTypeStringStepSeqNote : public kxParameterTypeString
{
public:
    /** Items of the menu, joined by "|". */
    static std::string buildItems();

    ParameterTypeStringStepSeqNote();
    ~ParameterTypeStringStepSeqNote() override;

    static constexpr std::int32_t tieItem = 128;
    static constexpr std::int32_t noneItem = 129;
    static constexpr std::int32_t numItems = 130;
};

} // namespace Fenn::Q7M
