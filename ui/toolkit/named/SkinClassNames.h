#pragma once

namespace Tamber {

// Names of skin variants and skin classes. Controls compare variant names by identity:
// a variant is always one of the four pointers below, never a copy of its text. Each
// pointer points at one inline array, so every translation unit sees the same address.

inline constexpr char variantNoneText[] = "default";
inline constexpr char variantHoverText[] = "hover";
inline constexpr char variantSelectedText[] = "selected";
inline constexpr char variantSelectedHoverText[] = "selected.hover";

/** The plain look: its keys have no suffix. */
inline constexpr const char* VARIANT_NONE = variantNoneText;
/** The look while the pointer is over a control. */
inline constexpr const char* VARIANT_HOVER = variantHoverText;
/** The look of a selected text box (value 1). */
inline constexpr const char* VARIANT_SELECTED = variantSelectedText;
/** The look of a selected text box under the pointer. */
inline constexpr const char* VARIANT_SELECTED_HOVER = variantSelectedHoverText;

inline constexpr char customClassText[] = "CustomClass";
inline constexpr char modalObscurerClassText[] = "ModalBackground";
inline constexpr char vstEditorFrameClassText[] = "Frame";

/** The skin class of the scripted UI's items (they read their own classes through their records). */
inline constexpr const char* CustomClassName = customClassText;
/** The skin class of the dimming view behind modal views. */
inline constexpr const char* ModalObscurerClassName = modalObscurerClassText;
/** The skin class of the editor's frame (its "background"). */
inline constexpr const char* VstEditorFrameClassName = vstEditorFrameClassText;

} // namespace Tamber

inline constexpr char dragBoxClassText[] = "DragBox";
/** The skin class of the floating label of drags inside the editor. */
inline constexpr const char* DragBoxName = dragBoxClassText;
