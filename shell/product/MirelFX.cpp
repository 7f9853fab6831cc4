#include "shell/product/MirelFX.h"

#include "shell/product/EngineEntry.h"
#include "shell/product/ProductDisplayTexts.h"
#include "platform/DataFolder.h"
#include "ui/scripted/EngineEditor.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

void MirelFX::getParameterDisplay(int32_t index, char* text)
{
    if (text == nullptr)
        return;
    const std::optional<std::string> own = ProductDisplayTexts::textOf(index, getParameter(index));
    if (!own)
    {
        EngineVst::getParameterDisplay(index, text);
        return;
    }
    const std::size_t length = std::min<std::size_t>(own->size(), kVstMaxParamStrLen - 1);
    std::memcpy(text, own->data(), length);
    text[length] = 0;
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
