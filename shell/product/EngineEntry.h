#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace Znt {

// What the host framework keeps alive while an engine made by the main entry lives:
// the bundle installs a maker of its GUI guard (the framework's GUI subsystem is
// initialised by the first live engine and shut down with the last); headless
// programs install none.
namespace EngineEntry {

using GuiGuardMaker = std::function<std::shared_ptr<void>()>;

/** Installs the maker (an empty one: no guard). UI thread, before the first engine. */
void setGuiGuardMaker(GuiGuardMaker maker);

/** A new guard from the installed maker; null without one. */
std::shared_ptr<void> makeGuiGuard();

// What a plug-in knows of its product without the data: the description and the parameter
// list of the data it was built with. A host keys automation and saved values by parameter
// index, so every instance announces this list, whether its data is there or not; data
// whose list differs is not used.
struct BuiltInProduct
{
    std::string_view descriptionText; ///< "pluginDescription.json"
    std::string_view parametersText;  ///< "parameters.json"
};

/** Installs the product the engines made next announce (null: none, each announces its data's). Any thread. */
void setBuiltInProduct(const BuiltInProduct* product) noexcept;

/** The installed product; null without one. Any thread. */
const BuiltInProduct* builtInProduct() noexcept;

} // namespace EngineEntry
} // namespace Znt
