#pragma once

#include "ui/toolkit/editor/VstEditor.h"

#include <cstdint>

namespace Platform {
class AlertLog;
}

namespace Znt {

class FrontEndEngine;

// The engine's VST2 editor: the toolkit's editor that, every time it opens in a host
// window, places a new front-end editor (the scripted UI) in its frame. What the
// engine told without a window (its log: a missing or damaged data archive, the errors
// of the scripts that build the UI, which run while it opens) shows in a band at the
// frame's bottom, with what the instance says while it holds (its notices: a refused
// state, rate or block size, a block passed as silence, a rate below 44.1 kHz), which
// the band follows at every idle; an engine without data gets a frame of the
// placeholder's size for it.
//
// Threads: the UI thread only.
class EngineEditor : public Tamber::VstEditor
{
public:
    /** The size of the editor of an engine without data. */
    static constexpr int noDataWidth = 480;
    static constexpr int noDataHeight = 240;

    /** The editor of plugin, whose engine face is engine; log, when given, holds what the engine told without a window.
     */
    EngineEditor(Tamber::VstPlugin* plugin, FrontEndEngine* engine, Platform::AlertLog* log = nullptr);

    /** The frame first; when it opened, a new front-end editor in it, then the log's band. */
    bool open(void* parentWindow) override;
    /** The toolkit's idle, then the band follows the instance's notices. */
    void idle() override;
    /** The frame's edit gestures reach the host once; the scripts heard of them from the UI's listener. */
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

private:
    /** Without data the description's size is a default too small for a message. */
    void sizeForNoData();
    /** The band again, when the notices changed since it was made (or force). */
    void showBand(bool force);

    FrontEndEngine* engine_;
    Platform::AlertLog* log_;
    VSTGUI::CView* band_ = nullptr;
    std::uint64_t bandGeneration_ = 0;
};

} // namespace Znt
