#include "ui/items/CustomButtonProperties.h"

#include "framework/singletons/Executionner.h"
#include "ui/scripted/CustomPanelItem.h"

#include <map>
#include <memory>
#include <string>

namespace Tamber {

namespace {

// One look per class and variant, kept until the teardown registry runs.
struct ButtonLooks
{
    std::map<std::string, std::unique_ptr<CustomButtonProperties>> looks;
};

} // namespace

CustomButtonProperties::CustomButtonProperties(const CustomPanelItem& item, const char* variant)
    : backgroundBitmap(item.getVariantBitmap("backgroundBitmap", nullptr, variant))
{
}

CustomButtonProperties& CustomButtonProperties::of(const CustomPanelItem& item, const char* variant)
{
    auto& entry = Singleton<ButtonLooks>::getInstance()->looks[item.getClassName() + variant];
    if (!entry)
        entry = std::make_unique<CustomButtonProperties>(item, variant);
    return *entry;
}

} // namespace Tamber
