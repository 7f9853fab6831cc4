#include "ui/scripted/CustomPluginUI.h"

#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "ui/scripted/CustomMouseObserver.h"
#include "ui/toolkit/files/FileSelector.h"
#include "ui/toolkit/panels/TabbedContainer.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>
#include <utility>

namespace Tamber {

using namespace VSTGUI;

namespace {

// A tabbed panel as the toolkit's tab list: the root names no item class.
using TabList = TabbedContainer<CViewContainer>;

// The root's teardown deletes its registered items itself: a tab list lets those go
// unreleased and releases the tabs that no root knows.
void leaveTabsToRoot(TabList& tabs)
{
    for (CView* tab : tabs.takeTabs())
    {
        auto* item = dynamic_cast<CustomPanelItem*>(tab);
        if (item == nullptr || item->getRoot() == nullptr)
            tab->forget();
    }
}

} // namespace

uint32_t CustomPluginUI::PanelItemDataPackage::getData(uint32_t, const void*& buffer, Type& type) const
{
    buffer = &item;
    type = kBinary;
    return 8;
}

CustomPluginUI::CustomPluginUI(CControlListener* outerListener, CustomPluginUIHost* host, MainTimer* mainTimer)
    : host_(host), mainTimer_(mainTimer), outerListener_(outerListener)
{
}

CustomPluginUI::~CustomPluginUI()
{
    // Observers outlive the root until the scripts forget them: they must not reach it.
    for (CustomMouseObserver* observer : std::exchange(mouseObservers_, {}))
        observer->leaveRoot();
    destroying_ = true;
    releaseCall_.release();
    releasePendingViews();
    removeAll(true);
    for (auto entry = registry_.begin(); entry != registry_.end(); ++entry)
        if (entry->second == this)
        {
            registry_.erase(entry);
            break;
        }
    // Containers still filed keep their children alive until their own turn: the
    // children are registered items too and are deleted once, from here.
    for (const auto& entry : registry_)
    {
        if (auto* container = dynamic_cast<CViewContainer*>(entry.second))
            container->removeAll(false);
        if (auto* tabs = dynamic_cast<TabList*>(entry.second))
            leaveTabsToRoot(*tabs);
    }
    while (!registry_.empty())
    {
        CustomPanelItem* item = registry_.begin()->second;
        const std::size_t before = registry_.size();
        delete item;
        // An item that did not leave the registry by itself is taken out here.
        if (registry_.size() == before && !registry_.empty() && registry_.begin()->second == item)
            registry_.erase(registry_.begin());
    }
    parameterMap_.clear();
    // A script that kept "window" finds no root behind it any more.
    if (scriptContext_ != nullptr)
        Platform::Script::invalidate(scriptContext_, static_cast<CustomPanelItem*>(this));
    root_ = nullptr;
}

void CustomPluginUI::load(const std::string& skinLocation)
{
    becomeOwnRoot();
    const std::string folder = GuiProperties::resolveSkinPath(skinLocation);
    if (folder.empty())
        return;
    GuiProperties* store = GuiProperties::getInstance();
    store->registerFonts(folder);
    store->mergeProperties(folder, false, [this](const std::string& stem) { return acceptPropertiesFile(stem); });
    build(folder, picojson::value());
}

CustomPluginUI* CustomPluginUI::build(const std::string& name, const picojson::value& json)
{
    if (json.is<picojson::object>())
    {
        const auto& object = json.get<picojson::object>();
        const auto found = object.find("class");
        const std::string className =
            found != object.end() && found->second.is<std::string>() ? found->second.get<std::string>() : std::string();
        CustomContainer::init(json, name, className, this);
    }
    for (const auto& entry : registry_)
    {
        CustomPanelItem* item = entry.second;
        if (item->getParameterIndex() < 0)
            continue;
        if (CControl* control = item->asControl())
        {
            control->setListener(this);
            fileControl(item->getParameterIndex(), control);
        }
    }
    initialRect_ = getViewSize();
    return this;
}

int32_t CustomPluginUI::getParameterIndex(const picojson::value& json)
{
    if (!json.is<picojson::object>())
        return -1;
    const auto& object = json.get<picojson::object>();
    const auto found = object.find("parameter");
    if (found == object.end() || !found->second.is<int64_t>())
        return -1;
    return static_cast<int32_t>(found->second.get<int64_t>());
}

float CustomPluginUI::getParameterDefaultValue(int32_t)
{
    return 0.0f;
}

void CustomPluginUI::refreshControls()
{
    const int32_t count = getNumParameters();
    for (int32_t index = 0; index < count; ++index)
        setControlsValue(index, getEngineValue(index));
}

int32_t CustomPluginUI::getNumParameters()
{
    return host_ != nullptr ? host_->getUiNumParameters() : 0;
}

bool CustomPluginUI::acceptPropertiesFile(const std::string& stem)
{
    return stem != "pc";
}

void CustomPluginUI::setViewSize(const CRect& rect, bool invalidate)
{
    CustomContainer::setViewSize(rect, invalidate);
    if (CFrame* frame = getFrame(); frame != nullptr && isAttached())
    {
        frame->setSize(rect.getWidth(), rect.getHeight());
        frame->setViewSize(rect, true);
    }
}

void CustomPluginUI::valueChanged(CControl* control)
{
    if (control == nullptr)
        return;
    if (outerListener_ != nullptr)
        outerListener_->valueChanged(control);
    const float value = control->getValue();
    const auto range = parameterMap_.equal_range(control->getTag());
    for (auto entry = range.first; entry != range.second; ++entry)
        if (entry->second != control)
            entry->second->setValue(value);
}

void CustomPluginUI::controlBeginEdit(CControl* control)
{
    if (outerListener_ != nullptr)
        outerListener_->controlBeginEdit(control);
}

void CustomPluginUI::controlEndEdit(CControl* control)
{
    if (outerListener_ != nullptr)
        outerListener_->controlEndEdit(control);
}

void CustomPluginUI::registerItem(const std::string& className, CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    registry_.emplace(className, item);
    CControl* control = item->asControl();
    if (control != nullptr)
        controls_[item] = control;
    if (item->getParameterIndex() == -1)
        return;
    if (control != nullptr)
    {
        control->setListener(this);
        control->setValue(getEngineValue(item->getParameterIndex()));
    }
}

void CustomPluginUI::unregisterItem(CustomPanelItem* item)
{
    if (item == nullptr)
        return;
    if (CControl* control = item->asControl())
        changeControlTag(control, item->getParameterIndex(), -1);
    // An item leaving from its destructor is no control any more: its remembered
    // control leaves every entry, so none outlives it.
    if (const auto known = controls_.find(item); known != controls_.end())
    {
        forgetControl(known->second);
        controls_.erase(known);
    }
    for (auto entry = registry_.begin(); entry != registry_.end(); ++entry)
        if (entry->second == item)
        {
            registry_.erase(entry);
            break;
        }
}

bool CustomPluginUI::removeItems(const std::string& className)
{
    return registry_.erase(className) > 0;
}

std::vector<std::string> CustomPluginUI::showFileSelector(const std::string& title, const std::string& initialPath,
                                                          int32_t style, const std::vector<std::string>& types,
                                                          bool multiple)
{
    // No dialog for a style that names none.
    if (style < FileSelector::openFile || style > FileSelector::chooseFolder)
        return {};
    std::vector<VstFileType> records;
    for (std::size_t pair = 0; pair + 1 < types.size(); pair += 2)
        records.push_back(FileSelector::makeFileType(types[pair + 1], types[pair]));
    std::vector<const VstFileType*> offered;
    for (const VstFileType& record : records)
        offered.push_back(&record);
    FileSelector selector(getFrame(), style, offered, multiple);
    if (!selector.run(title, initialPath))
        return {};
    return selector.getResults();
}

std::vector<CustomPanelItem*> CustomPluginUI::getControls(const std::string& className) const
{
    std::vector<CustomPanelItem*> items;
    const auto range = registry_.equal_range(className);
    for (auto entry = range.first; entry != range.second; ++entry)
        items.push_back(entry->second);
    return items;
}

std::vector<CControl*> CustomPluginUI::getParameterControls(int32_t index) const
{
    std::vector<CControl*> controls;
    const auto range = parameterMap_.equal_range(index);
    for (auto entry = range.first; entry != range.second; ++entry)
        controls.push_back(entry->second);
    return controls;
}

void CustomPluginUI::setControlsValue(int32_t index, float value)
{
    // A script callback may add or remove controls: walk a copy.
    for (CControl* control : getParameterControls(index))
    {
        control->setValue(value);
        auto* item = dynamic_cast<CustomPanelItem*>(control);
        if (item != nullptr && item->getWantAutomationNotifications())
            item->callScript("whenAutomated", value);
    }
}

void CustomPluginUI::fileControl(int32_t index, CControl* control)
{
    const auto range = parameterMap_.equal_range(index);
    if (std::none_of(range.first, range.second, [control](const auto& entry) { return entry.second == control; }))
        parameterMap_.emplace(index, control);
}

void CustomPluginUI::forgetControl(const CControl* control)
{
    for (auto entry = parameterMap_.begin(); entry != parameterMap_.end();)
        entry = entry->second == control ? parameterMap_.erase(entry) : std::next(entry);
}

void CustomPluginUI::changeControlTag(CControl* control, int32_t from, int32_t to)
{
    if (control == nullptr)
        return;
    if (from >= 0)
    {
        const auto range = parameterMap_.equal_range(from);
        for (auto entry = range.first; entry != range.second; ++entry)
            if (entry->second == control)
            {
                parameterMap_.erase(entry);
                break;
            }
    }
    if (to >= 0)
    {
        // One entry per control and index, so no entry outlives its control.
        fileControl(to, control);
        control->setValue(getEngineValue(to));
        control->setListener(this);
    }
}

void CustomPluginUI::releaseLater(CView* view)
{
    if (view == nullptr || view == static_cast<CView*>(this) ||
        std::find(pendingReleases_.begin(), pendingReleases_.end(), view) != pendingReleases_.end())
        return;
    // A tab leaves its panel's list (whose reference becomes the pending one), so the
    // list never holds a released view; any other view leaves its parent.
    bool wasTab = false;
    for (const auto& entry : registry_)
        if (auto* tabs = dynamic_cast<TabList*>(entry.second); tabs != nullptr && tabs->takeTab(view))
        {
            wasTab = true;
            break;
        }
    if (CViewContainer* parent = wasTab ? nullptr : findContainerOf(view))
    {
        // The parent's reference becomes the pending one.
        parent->removeView(view, false);
    }
    pendingReleases_.push_back(view);
    if (mainTimer_ != nullptr && !releaseCall_)
        releaseCall_ = mainTimer_->scheduleCall(
            [this](void*&) {
                releasePendingViews();
                return false;
            },
            0);
}

namespace {

CViewContainer* containerIn(const CViewContainer& container, const CView* view)
{
    for (int32_t i = 0; i < container.getNbViews(); ++i)
    {
        CView* child = container.getView(i);
        if (child == view)
            return const_cast<CViewContainer*>(&container);
        if (auto* inner = dynamic_cast<const CViewContainer*>(child))
            if (CViewContainer* found = containerIn(*inner, view))
                return found;
    }
    return nullptr;
}

} // namespace

CViewContainer* CustomPluginUI::findContainerOf(const CView* view) const
{
    if (view == nullptr)
        return nullptr;
    // Views learn their parent when attached; a root not shown yet is searched.
    if (auto* parent = dynamic_cast<CViewContainer*>(view->getParentView()))
        return parent;
    return containerIn(*this, view);
}

void CustomPluginUI::releasePendingViews()
{
    std::vector<CView*> views;
    views.swap(pendingReleases_);
    for (CView* view : views)
        view->forget();
}

float CustomPluginUI::getEngineValue(int32_t index) const
{
    return host_ != nullptr ? host_->getUiParameter(index) : 0.0f;
}

std::string CustomPluginUI::getParameterDisplay(int32_t index) const
{
    return host_ != nullptr ? host_->getUiParameterDisplay(index) : std::string();
}

void CustomPluginUI::addMouseObserver(CustomMouseObserver* observer)
{
    mouseObservers_.push_back(observer);
}

void CustomPluginUI::removeMouseObserver(CustomMouseObserver* observer)
{
    mouseObservers_.erase(std::remove(mouseObservers_.begin(), mouseObservers_.end(), observer), mouseObservers_.end());
}

bool CustomPluginUI::removed(CView* parent)
{
    // The frame may go before the scripts forget their observers.
    for (CustomMouseObserver* observer : mouseObservers_)
        observer->leaveFrame();
    return CustomContainer::removed(parent);
}

} // namespace Tamber
