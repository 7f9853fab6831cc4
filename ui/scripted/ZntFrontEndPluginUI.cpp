#include "ui/scripted/ZntFrontEndPluginUI.h"

#include "engine/modules/context/PluginEvents.h"
#include "engine/project/description/PluginDescription.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "ui/toolkit/skin/GuiProperties.h"
#include "ui/toolkit/skin/PropertiesLoader.h"

#include <vector>

namespace Znt {

using namespace VSTGUI;

namespace {

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file name a skin may name: inside its folder, so no absolute path, no ".."
// component and no backslash (which another platform would take for a separator).
bool staysInside(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// The files of folder (no subfolders), as the file system lists them.
std::vector<std::string> filesIn(const FileSystem& fileSystem, const std::string& folder)
{
    std::vector<std::string> names;
    fileSystem.enumerate([&names](const std::string& name) { names.push_back(name); }, folder, 0);
    return names;
}

// The deepest visible, mouse-enabled view at where (in container's parent's
// coordinates); a container with no child there is the answer itself.
CView* deepestAt(const CViewContainer& container, const CPoint& where)
{
    CView* child = container.getViewAt(where, false, true);
    auto* inner = dynamic_cast<CViewContainer*>(child);
    if (inner == nullptr)
        return child;
    const CPoint local = CPoint(where).offset(-container.getViewSize().left, -container.getViewSize().top);
    CView* deeper = deepestAt(*inner, local);
    return deeper != nullptr ? deeper : inner;
}

} // namespace

ZntFrontEndPluginUI::ZntFrontEndPluginUI(CControlListener* listener, FrontEndEngine* engine,
                                         const std::string& entryScript)
    : SampleDropTarget<Tamber::CustomPluginUI>(listener, engine,
                                               engine != nullptr ? &engine->getFrontEndTimer() : nullptr),
      engine_(engine), entryScript_(entryScript)
{
    if (engine_ == nullptr)
        return;
    setScriptContext(engine_->getFrontEndContext());
    if (PluginEvents* hub = engine_->getFrontEndEvents())
    {
        subscribe(hub->parameterDisplayChanged, [this](int index, float value) { setControlsValue(index, value); });
        subscribe(hub->presetChanged, [this] {
            if (duk_context* ctx = getScriptContext())
                Platform::Script::collectGarbage(ctx);
            engine_->runFrontEndScript("if (window && window.notifyEvent) window.notifyEvent('whenPresetChanged')");
            refreshControls();
        });
    }
}

ZntFrontEndPluginUI::~ZntFrontEndPluginUI()
{
    unsubscribeAll();
}

bool ZntFrontEndPluginUI::hasJavascriptSupport() const
{
    ZntProject* project = engine_ != nullptr ? engine_->getFrontEndProject() : nullptr;
    Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    return description != nullptr && description->hasJavascriptSupport();
}

void ZntFrontEndPluginUI::loadFromFileSystem(const FileSystem* fileSystem, const std::string& folder)
{
    becomeOwnRoot();
    if (fileSystem == nullptr)
        return;
    Tamber::GuiProperties* store = Tamber::GuiProperties::getInstance();
    const std::string prefix = Tamber::GuiProperties::getBitmapFolderPrefix();
    for (const std::string& name : filesIn(*fileSystem, folder))
    {
        if (!endsWith(name, ".properties"))
            continue;
        const std::string stem = name.substr(0, name.size() - std::string(".properties").size());
        if (!acceptPropertiesFile(stem))
            continue;
        Tamber::PropertiesLoader properties;
        properties.loadString(fileSystem->readFile(folder + "/" + name));
        for (const auto& [key, value] : properties.getEntries())
        {
            // Bitmaps are read only from inside the expansion's folder.
            if (!endsWith(value, ".png") || !staysInside(value))
                continue;
            const std::string bytes = fileSystem->readFile(folder + "/" + prefix + value);
            if (!bytes.empty())
                store->addBitmapData(value, bytes.data(), bytes.size());
        }
        store->addProperties(properties);
    }
    for (const std::string& name : filesIn(*fileSystem, folder + "/fonts"))
        if (endsWith(name, ".ttf"))
            store->registerFontData(name.substr(0, name.size() - 4), fileSystem->readFile(folder + "/fonts/" + name));
}

Tamber::CustomPluginUI* ZntFrontEndPluginUI::build(const std::string& name, const picojson::value& json)
{
    const bool scripts = hasJavascriptSupport();
    if (scripts)
        if (ZntProject* project = engine_->getFrontEndProject())
            for (const auto& expansion : project->getExpansions())
                if (expansion != nullptr && expansion->getFileSystem() != nullptr)
                    engine_->runFrontEndScripts(*expansion->getFileSystem(), "ui/scripts/");
    strategy_.setEnabled(false);
    if (scripts)
        engine_->runFrontEndScript(entryScript_);
    sizeToFit();
    return CustomPluginUI::build(name, json);
}

int32_t ZntFrontEndPluginUI::getParameterIndex(const picojson::value& json)
{
    if (!json.is<picojson::object>())
        return -1;
    const auto& object = json.get<picojson::object>();
    const auto found = object.find("parameter");
    if (found == object.end())
        return -1;
    if (found->second.is<int64_t>())
        return static_cast<int32_t>(found->second.get<int64_t>());
    if (found->second.is<std::string>())
    {
        ZntProject* project = engine_ != nullptr ? engine_->getFrontEndProject() : nullptr;
        return project != nullptr
                   ? project->getParametersDefinition().getParameterIndex(found->second.get<std::string>())
                   : -1;
    }
    return -1;
}

float ZntFrontEndPluginUI::getParameterDefaultValue(int32_t index)
{
    return engine_ != nullptr ? engine_->getFrontEndParameterDefault(index) : 0.0f;
}

int32_t ZntFrontEndPluginUI::getNumParameters()
{
    return engine_ != nullptr ? engine_->getUiNumParameters() : 0;
}

bool ZntFrontEndPluginUI::attached(CView* parent)
{
    dropTarget_ = nullptr;
    refreshControls();
    return SampleDropTarget<Tamber::CustomPluginUI>::attached(parent);
}

bool ZntFrontEndPluginUI::removed(CView* parent)
{
    if (duk_context* ctx = getScriptContext())
        Platform::Script::callMethod<void>(ctx, static_cast<Tamber::CustomPluginUI*>(this), "whenClosed");
    if (engine_ != nullptr)
        engine_->runFrontEndScript("whenClosed()");
    if (duk_context* ctx = getScriptContext())
        Platform::Script::collectGarbage(ctx);
    return SampleDropTarget<Tamber::CustomPluginUI>::removed(parent);
}

bool ZntFrontEndPluginUI::onDrop(IDataPackage* drag, const CPoint& where)
{
    CView* view = deepestAt(*this, where);
    dropTarget_ = dynamic_cast<Tamber::CustomPanelItem*>(view);
    return dropData(drag, where);
}

void ZntFrontEndPluginUI::tellDropTarget(const char* method, const char* path)
{
    if (dropTarget_ == nullptr || getScriptContext() == nullptr)
        return;
    dropTarget_->callScript(method, std::string(path));
}

void ZntFrontEndPluginUI::onDropFolder(const char* path)
{
    tellDropTarget("whenDropFolder", path);
}

void ZntFrontEndPluginUI::onDropFile(const char* path)
{
    tellDropTarget("whenDropFile", path);
}

void ZntFrontEndPluginUI::onDropWavFile(const char* path)
{
    tellDropTarget("whenDropSampleFile", path);
}

void ZntFrontEndPluginUI::onDropFlacFile(const char* path)
{
    tellDropTarget("whenDropSampleFile", path);
}

} // namespace Znt
