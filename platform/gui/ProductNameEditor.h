#pragma once

#include "platform/gui/AEffGUIEditor.h"

#include <string>

namespace Platform::Gui {

// The engine's editor until the toolkit's editor exists: a frame of fixed size that
// shows the effect's product name (effGetProductString, else its effect name) in the
// sans face on a dark background.
class ProductNameEditor final : public VSTGUI::AEffGUIEditor
{
public:
    static constexpr int defaultWidth = 480;
    static constexpr int defaultHeight = 240;

    explicit ProductNameEditor(AudioEffect* effect, int width = defaultWidth, int height = defaultHeight);

    /** Opens the frame inside the host's window; false when no window could be made. */
    bool open(void* parentWindow) override;

    /** The effect's product name, else its effect name, else empty. */
    std::string productName() const;

    /** The frame the editor shows for name, not opened (the caller holds its one reference). */
    static VSTGUI::CFrame* createFrame(const std::string& name, int width, int height,
                                       VSTGUI::VSTGUIEditorInterface* editor);
};

} // namespace Platform::Gui
