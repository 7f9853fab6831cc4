#pragma once

#include "ui/toolkit/editor/VstEditor.h"

namespace Znt {

class FrontEndEngine;

// The engine's VST2 editor: the toolkit's editor that, every time it opens in a host
// window, places a new front-end editor (the scripted UI) in its frame.
//
// Threads: the UI thread only.
class EngineEditor : public Tamber::VstEditor
{
public:
    /** The editor of plugin, whose engine face is engine. */
    EngineEditor(Tamber::VstPlugin* plugin, FrontEndEngine* engine);

    /** The frame first; when it opened, a new front-end editor in it. */
    bool open(void* parentWindow) override;
    /** The frame's edit gestures reach the host once; the scripts heard of them from the UI's listener. */
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

private:
    FrontEndEngine* engine_;
};

} // namespace Znt
