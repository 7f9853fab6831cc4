/*
 * Hands out the parameter types through function-local statics, so each getter returns the same
 * object on every call and a descriptor can keep its address. C++ builds each one once, even when
 * several threads make the first call together.
 */
#include "dsplib/instruments/shared/CloneParameterTypes.h"

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M::CloneParameterTypes {

const kxParameterType& onOff()
{
    static const kxParameterTypeOnOff type;
    return type;
}

const kxParameterType& integer0to12()
{
    static const kxParameterTypeInt type("%d", nullptr, 0, 12, 1);
    return type;
}

const kxParameterType& biSquared7()
{
    static const kxParameterTypeBiSquared type("%+.2f", "semi", -7.0f, 7.0f);
    return type;
}

const kxParameterType& biSquared12()
{
    static const kxParameterTypeBiSquared type("%+.2f", "semi", -12.0f, 12.0f);
    return type;
}

const kxParameterType& boostDecibels()
{
    static const kxParameterTypeFloat type("%.1f", "dB", 0.0f, 48.0f);
    return type;
}

const kxParameterType& levelDecibels()
{
    static const kxParameterTypedB type("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
    return type;
}

} // namespace Fenn::Q7M::CloneParameterTypes
