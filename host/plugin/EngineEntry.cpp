// The engine the bundle hosts: the engine shell's product engine, linked in.

#include "host/plugin/EngineEntry.h"

#include "host/plugin/JuceTimerDriver.h"
#include "host/plugin/ProductData.h"
#include "shell/product/EngineEntry.h"
#include "shell/product/MirelFX.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Znt {

VstMainEntry engineMainEntry() noexcept
{
    EngineEntry::setGuiGuardMaker([] { return std::make_shared<juce::ScopedJuceInitialiser_GUI>(); });
    Platform::setTimerDriverFactory([] { return std::make_unique<JuceTimerDriver>(); });
    static const EngineEntry::BuiltInProduct product{ProductData::descriptionText(), ProductData::parametersText()};
    if (!product.parametersText.empty())
        EngineEntry::setBuiltInProduct(&product);
    return &entryPoint_detailsFromJsonFiles;
}

} // namespace Znt
