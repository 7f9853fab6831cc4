#pragma once

#include <cstdint>

#include "dsplib/core/kxDSP_Parent.h"

namespace Fenn::Q7M {

class kxParameterType;

/** Group values with a meaning of their own (other groups are section numbers 1..10). */
constexpr std::int32_t kxGroupButton = static_cast<std::int32_t>(kxFourCC("butn")); ///< momentary button
constexpr std::int32_t kxGroupText = static_cast<std::int32_t>(kxFourCC("text"));   ///< value is a text; no type

/**
    One entry of a DSP class's static descriptor table, shared by every instance:

        static const kxParameterInfo parameters[] = {
            // name    label   type          help     index group default flags
            {"Mix",    "Mix",  &percentType, nullptr, 0,    0,    0.5f,   0},
        };
*/
struct kxParameterInfo
{
    const char* name;            ///< identifier, unique in the DSP; what findParameter and saved states use
    const char* label;           ///< display name hosts show
    const kxParameterType* type; ///< shared mapping and formatting; absent for 'text' entries
    const char* help;            ///< optional help text
    std::int32_t index;          ///< the entry's own position in the table
    std::int32_t group;          ///< 0, a section number, kxGroupButton or kxGroupText
    float defaultValue;          ///< default normalised value, 0..1
    std::int32_t flags;          ///< bits 1 and 2; read by no core operation
};

} // namespace Fenn::Q7M
