#pragma once

#include "dsplib/core/kxParameterInfo.h"

namespace Fenn::Q7M {

/**
    An effect's own copy of one entry of its static descriptor table, whose type a
    switch chooses: a rate that Sync turns into a tempo division, an offset that a menu
    turns from degrees into a ratio. getParameterInfo hands out the copy, so other
    instances of the effect keep their own choice.
*/
class SwitchedDescriptor
{
public:
    SwitchedDescriptor(const kxParameterInfo& entry, const kxParameterType& offType,
                       const kxParameterType& onType) noexcept
        : info(entry), offType(&offType), onType(&onType)
    {
    }

    /** The entry with the type of the switch's state. */
    const kxParameterInfo* get(bool on) noexcept
    {
        info.type = on ? onType : offType;
        return &info;
    }

private:
    kxParameterInfo info;
    const kxParameterType* offType;
    const kxParameterType* onType;
};

} // namespace Fenn::Q7M
