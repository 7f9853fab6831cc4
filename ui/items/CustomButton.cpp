#include "ui/items/CustomButton.h"

namespace Tamber {

CustomButton::CustomButton(const std::string& className, int32_t parameterIndex)
    : GenericCustomButton<CustomButtonView>(className, parameterIndex,
                                            NamedObject<&CustomClassName>::getInt("numFrames", 1))
{
}

} // namespace Tamber
