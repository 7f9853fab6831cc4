#include "ui/items/CustomKickButton.h"

namespace Tamber {

CustomKickButton::CustomKickButton(const std::string& className, int32_t parameterIndex)
    : GenericCustomButton<CustomKickButtonView>(className, parameterIndex, 2)
{
}

} // namespace Tamber
