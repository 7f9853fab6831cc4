#pragma once

#include "platform/gui/VSTGUIEditorInterface.h"
#include "platform/vst2/AEffEditor.h"

namespace VSTGUI {

class CFrame;

// The VST2 editor of an effect drawn with these views: it answers the host's editor
// rectangle, keeps the frame a subclass opens in the host's window, passes the host's
// idle to the frame, turns the frame's edit gestures into the effect's beginEdit and
// endEdit, and asks the host (audioMasterSizeWindow) before the frame changes size.
//
// Threads: the host's UI thread.
class AEffGUIEditor : public AEffEditor, public VSTGUIEditorInterface
{
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    /** Closes a frame still open. */
    ~AEffGUIEditor() override;

    /** Points rect at the editor's rectangle; always true. */
    bool getRect(ERect** rect) override;
    /** Remembers the host's window; subclasses open their frame in it first. */
    bool open(void* parentWindow) override;
    /** Closes and releases the frame. */
    void close() override;
    /** The host's idle: the frame's idle views run. */
    void idle() override;

    CFrame* getFrame() const override { return frame_; }
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    /** The host is asked to resize its window; a host that cannot is not in the way. */
    bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) override;

protected:
    /** Sets the rectangle effEditGetRect answers. */
    void setRect(int width, int height) noexcept;

    ERect rect_{};
    CFrame* frame_ = nullptr;
};

} // namespace VSTGUI
