#pragma once

#include "ui/scripted/CustomPluginUiListener.h"
#include "ui/toolkit/scrolling/ScrollingContainer.h"

#include <string>

namespace Tamber {
class VstEditor;
}

namespace Znt {

class FrontEndEngine;

inline constexpr char frontEndEditorClassText[] = "frontEndEditor";
/** The skin class of the front-end editor. */
inline constexpr const char* frontEndEditorClassName = frontEndEditorClassText;

// The view the engine's editor shows: a skinned scroll view (class "frontEndEditor",
// no scrollbars) that builds the scripted UI when it is attached and tears it down
// when it is removed. It owns the listener through which the UI's controls reach the
// engine.
//
// Threads: the UI thread only.
class FrontEndEditor : public Tamber::ScrollingContainer<&frontEndEditorClassName>
{
public:
    explicit FrontEndEditor(FrontEndEngine* engine);
    /** A script object of the editor is cut loose first. */
    ~FrontEndEditor() override;

    /**
     * A new UI root for engine: "window" bound (with "hasJavascriptSupport"), the "ui"
     * skin data of the user expansion and of every expansion loaded, then built (the
     * scripts and entryScript). Added to editor when one is given; null without a project.
     */
    static VSTGUI::CView* createPluginUI(FrontEndEngine* engine, VSTGUI::CViewContainer* editor,
                                         VSTGUI::CControlListener* listener, const std::string& entryScript);

    /** Builds the UI, takes its size and, in a standalone host of the platform, adds the device settings button. */
    bool attached(VSTGUI::CView* parent) override;
    /** The UI and the settings button go ("whenClosed"), then "window" is unbound. */
    bool removed(VSTGUI::CView* parent) override;

    VSTGUI::CView* getUiView() const noexcept { return uiView_; }

private:
    CustomPluginUiListener listener_;
    VSTGUI::CView* uiView_ = nullptr;
    /** The device settings button of a standalone host, while attached. */
    VSTGUI::CView* settingsButton_ = nullptr;
    FrontEndEngine* engine_;
};

} // namespace Znt
