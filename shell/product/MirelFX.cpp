#include "shell/product/MirelFX.h"

#include "shell/product/EngineEntry.h"
#include "shell/product/ProductDisplayTexts.h"
#include "platform/DataFolder.h"
#include "ui/scripted/EngineEditor.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Znt {

MirelFX::MirelFX(audioMasterCallback host) : EngineVstWrapper(host, Platform::defaultDataFolder(), archiveName)
{
    setVersion(versionText);
    // The scripted editor: the described size times the UI scale, painted from the data
    // folder's skin, showing the UI the expansions' scripts build. An editor that cannot
    // be made leaves the engine without one.
    try
    {
        setEditor(new EngineEditor(this, this, &getAlertLog()));
    }
    catch (...)
    {
    }
}

std::string MirelFX::getParameterDisplayText(int32_t index)
{
    // The product's words belong to its parameter list, whose switches and choices stand at
    // fixed indices; a shorter list (the demo's fourteen) has other parameters there, and a
    // gain or a rate shown as "ON" or "4 Pole" would be wrong: they keep the engine's text.
    if (getNumParams() > ProductDisplayTexts::highestIndex)
        if (std::optional<std::string> own = ProductDisplayTexts::textOf(index, getParameter(index)))
            return std::move(*own);
    return EngineVst::getParameterDisplayText(index);
}

namespace {

// The product engine as the entry hands it out: with the host framework's GUI
// guard (when the bundle installed one), released before the engine goes.
class WrappedPlugin final : public MirelFX
{
public:
    explicit WrappedPlugin(audioMasterCallback host) : MirelFX(host), guiGuard(EngineEntry::makeGuiGuard()) {}
    ~WrappedPlugin() override { guiGuard.reset(); }

private:
    std::shared_ptr<void> guiGuard;
};

} // namespace

AEffect* entryPoint_detailsFromJsonFiles(audioMasterCallback host)
{
    auto* plugin = new WrappedPlugin(host);
    return plugin->getAeffect();
}

AudioEffect* createEngineInstance(audioMasterCallback host)
{
    return new MirelFX(host);
}

} // namespace Znt
