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
    std::optional<std::string> own = ProductDisplayTexts::textOf(index, getParameter(index));
    return own ? std::move(*own) : EngineVst::getParameterDisplayText(index);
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
