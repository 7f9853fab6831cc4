#include "ui/toolkit/editor/VstEditor.h"

#include "engine/face/vst/VstPlugin.h"
#include "framework/json/JsonMembers.h"
#include "platform/gui/CControl.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>
#include <filesystem>

namespace Tamber {

using namespace VSTGUI;

namespace {

/** A stored editor size within what a VST2 editor rectangle holds. */
int sizeOf(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, 32767));
}

} // namespace

VstEditor::VstEditor(VstPlugin* plugin) : AEffGUIEditor(plugin), plugin_(plugin)
{
    GuiProperties::installScaleReceiver();
    if (LocalEvents* events = plugin_ != nullptr ? plugin_->getEvents() : nullptr)
        busySubscription_ = events->stateTransfer.subscribe([this](bool& busy) {
            // The instrument may write or read its state on any thread; the cursor is the UI thread's.
            if (LocalEvents* hub = plugin_->getEvents())
                hub->postToUiThread(&VstEditor::showBusy, plugin_, busy ? plugin_ : nullptr);
        });
    if (plugin_ != nullptr)
    {
        std::string dataFolder = plugin_->getDataFilePath({});
        if (!dataFolder.empty() && dataFolder.back() != '/')
            dataFolder.push_back('/');
        std::error_code error;
        if (!dataFolder.empty())
        {
            GuiProperties::allowBitmapFolder(dataFolder);
            if (std::filesystem::exists(dataFolder + "skin", error))
                GuiProperties::setSkinFolder(dataFolder + "skin");
        }
    }
    resetSize();
}

VstEditor::~VstEditor()
{
    suspended_ = true;
    if (isOpen())
        close();
    busySubscription_.unsubscribe();
}

void VstEditor::resetSize()
{
    const PluginDescription* description = plugin_ != nullptr ? plugin_->getPluginDescription() : nullptr;
    if (description == nullptr)
        return;
    const float scale = GuiProperties::getScale();
    setRect(static_cast<int>(static_cast<float>(description->getEditorWidth()) * scale),
            static_cast<int>(static_cast<float>(description->getEditorHeight()) * scale));
    minimumWidth_ = description->getEditorMinWidth();
    minimumHeight_ = description->getEditorMinHeight();
}

CFrame* VstEditor::createFrame(const CRect& rect, VstPlugin* plugin)
{
    return new VstEditorFrame(rect, plugin);
}

bool VstEditor::open(void* parentWindow)
{
    if (frame_ != nullptr)
        return false;
    AEffEditor::open(parentWindow);
    const CRect rect(0.0, 0.0, rect_.right - rect_.left, rect_.bottom - rect_.top);
    CFrame* frame = createFrame(rect, plugin_);
    if (frame == nullptr)
    {
        close();
        return false;
    }
    frame->setEditor(this);
    // A frame whose window cannot be made shows nothing: the editor is not open.
    if (!frame->open(parentWindow))
    {
        frame->close();
        close();
        return false;
    }
    frame_ = frame;
    suspended_ = false;
    return true;
}

void VstEditor::close()
{
    if (isOpen())
    {
        AEffEditor::close();
        if (CFrame* frame = std::exchange(frame_, nullptr))
        {
            // Every stacked modal view goes, from the top, before the frame is released.
            while (frame->getModalView() != nullptr)
                frame->setModalView(nullptr);
            frame->close();
        }
        resetSize();
    }
    suspended_ = true;
}

void VstEditor::idle()
{
    AEffGUIEditor::idle();
    if (!sizeChanged_)
        return;
    sizeChanged_ = false;
    const int width = rect_.right - rect_.left;
    const int height = rect_.bottom - rect_.top;
    if (auto* frame = dynamic_cast<VstEditorFrame*>(frame_))
    {
        frame->applySize(width, height);
        frame->invalid();
    }
    if (plugin_ != nullptr)
        plugin_->sizeWindow(width, height);
}

void VstEditor::valueChanged(CControl* control)
{
    if (plugin_ != nullptr && control != nullptr && control->getTag() >= 0)
        plugin_->setParameterAutomated(control->getTag(), control->getValue());
}

bool VstEditor::beforeSizeChange(const CRect& newSize, const CRect&)
{
    char sizeWindow[] = "sizeWindow";
    if (plugin_ != nullptr && plugin_->canHostDo(sizeWindow) == 1)
        plugin_->sizeWindow(static_cast<int32_t>(newSize.getWidth()), static_cast<int32_t>(newSize.getHeight()));
    return true;
}

void VstEditor::requestSize(int width, int height)
{
    setRect(width, height);
    sizeChanged_ = true;
}

ConstraintLayoutStrategy* VstEditor::getLayoutStrategy() const
{
    auto* frame = dynamic_cast<VstEditorFrame*>(frame_);
    return frame != nullptr ? &frame->getStrategy() : nullptr;
}

void VstEditor::saveState(picojson::value& state)
{
    if (!state.is<picojson::object>())
        state = picojson::value(picojson::object());
    if (LocalEvents* events = plugin_ != nullptr ? plugin_->getEvents() : nullptr)
        events->writeEditorState.fire(state);
    if (!state.is<picojson::object>())
        state = picojson::value(picojson::object());
    auto& object = state.get<picojson::object>();
    object["editorWidth"] = picojson::value(static_cast<std::int64_t>(rect_.right));
    object["editorHeight"] = picojson::value(static_cast<std::int64_t>(rect_.bottom));
}

void VstEditor::restoreState(picojson::value& state)
{
    if (LocalEvents* events = plugin_ != nullptr ? plugin_->getEvents() : nullptr)
        events->readEditorState.fire(state);
    if (Json::member(state, "editorWidth") == nullptr)
        return;
    const int width = sizeOf(Json::integerOr(state, "editorWidth", 0));
    const int height = sizeOf(Json::integerOr(state, "editorHeight", 0));
    if (frame_ != nullptr)
        frame_->setViewSize(CRect(0.0, 0.0, width, height), false);
}

void VstEditor::showBusy(void* plugin, void* busy)
{
    auto* editor = dynamic_cast<VstEditor*>(static_cast<VstPlugin*>(plugin)->getEditor());
    if (editor == nullptr || !editor->isOpen() || editor->frame_ == nullptr)
        return;
    editor->frame_->setCursor(kCursorDefault);
    if (busy != nullptr)
        editor->frame_->setCursor(kCursorWait);
}

} // namespace Tamber
