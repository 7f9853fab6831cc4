#pragma once

#include "dsplib/core/kxParameterTypes.h"

/**
    The parameter types most effects use unchanged: 0..100 %, -100..100 % and on/off.
    One object each for the whole library, so that the sources of a unity batch do not
    each define their own under the same name; an effect takes them into its anonymous
    namespace with a using-declaration.
*/
namespace Fenn::Q7M::EffectParameterTypes {

inline const kxParameterTypePercent percentType;
inline const kxParameterTypeBiPercent biPercentType;
inline const kxParameterTypeOnOff onOffType;

} // namespace Fenn::Q7M::EffectParameterTypes
