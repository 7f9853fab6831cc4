#pragma once

#include "framework/events/ScopedCallbacksHolder.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/scripted/FrontEndEngine.h"
#include "ui/scripted/SampleDropTarget.h"

#include <string>

namespace Znt {

// The scripted UI root of one engine instance (script "window"): it works in the
// engine's script context, loads its skin data from the expansions' "ui" folders,
// runs the expansions' "ui/scripts/" and the entry call when built, names parameters
// by name as well as by index, follows the engine's parameter-display and preset
// events, tells the scripts when the editor closes ("whenClosed") and hands dropped
// folders and files to the item under the pointer.
//
// Threads: the UI thread only.
class ZntFrontEndPluginUI : public SampleDropTarget<Tamber::CustomPluginUI>, public picoevents::ScopedCallbacksHolder
{
public:
    /** A root for engine; listener hears the user's parameter changes; entryScript runs when built. */
    ZntFrontEndPluginUI(VSTGUI::CControlListener* listener, FrontEndEngine* engine, const std::string& entryScript);
    ~ZntFrontEndPluginUI() override;

    /** Merges the ".properties" files of folder (not "pc"), their ".png" bitmaps and the "fonts/" ".ttf" files. */
    void loadFromFileSystem(const FileSystem* fileSystem, const std::string& folder);

    /** The expansions' UI scripts and the entry call, then the size of the content and the base's binding. */
    Tamber::CustomPluginUI* build(const std::string& name, const picojson::value& json) override;
    /** An integer, or the name of a defined parameter; -1 otherwise. */
    int32_t getParameterIndex(const picojson::value& json) override;
    float getParameterDefaultValue(int32_t index) override;
    int32_t getNumParameters() override;

    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    /** Every drop on the UI is the root's: the item under the pointer hears of each path. */
    bool onDrop(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;

    void onDropFolder(const char* path) override;
    void onDropFile(const char* path) override;
    void onDropWavFile(const char* path) override;
    void onDropFlacFile(const char* path) override;

    FrontEndEngine* getEngine() const noexcept { return engine_; }
    Tamber::CustomPanelItem* getDropTarget() const noexcept { return dropTarget_; }

private:
    bool hasJavascriptSupport() const;
    void tellDropTarget(const char* method, const char* path);

    FrontEndEngine* engine_;
    Tamber::CustomPanelItem* dropTarget_ = nullptr;
    std::string entryScript_;
};

} // namespace Znt
