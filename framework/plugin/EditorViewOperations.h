#pragma once

namespace VSTGUI {
class CView;
class CViewContainer;
} // namespace VSTGUI

namespace Tamber {

// What processing objects need from the UI toolkit to place their editor views:
// the toolkit installs these once at start-up. Without them (tools, tests without
// an editor) a view is kept but never attached to anything.
struct EditorViewOperations
{
    /** The container a view is attached to, or null. */
    VSTGUI::CViewContainer* (*parentOf)(VSTGUI::CView* view) = nullptr;
    /** Detaches a view from its container; release also drops the container's reference. */
    void (*removeFromParent)(VSTGUI::CViewContainer* parent, VSTGUI::CView* view, bool release) = nullptr;
    /** Attaches a view to a container; answers whether the container took it. */
    bool (*addToContainer)(VSTGUI::CViewContainer* container, VSTGUI::CView* view) = nullptr;
};

/** Installs the toolkit's operations (UI thread, before any editor opens). */
void setEditorViewOperations(const EditorViewOperations& operations) noexcept;

/** The installed operations; every entry may be null. */
const EditorViewOperations& editorViewOperations() noexcept;

} // namespace Tamber
