#pragma once

#include "engine/face/tests/VstPluginTestHost.h"
#include "ui/toolkit/editor/VstEditor.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <string>

namespace ToolkitTest {

/** The description of the editor tests' effect: an 800 x 600 editor, at least 400 x 300. */
inline constexpr const char* editorDescription =
    R"({"name":"Test","vstid":"Tst1","numInputs":2,"numOutputs":2,"editorWidth":800,"editorHeight":600,)"
    R"("editorMinWidth":400,"editorMinHeight":300})";

// An effect of the VST face tests with the toolkit's editor installed, its data
// folder (with the skin under "skin/") and its UI scale chosen by config.json.
class EditorTest : public VstTest::VstFixture
{
protected:
    EditorTest() { resetSkin(); }
    ~EditorTest() override
    {
        closeEffect();
        resetSkin();
    }

    /** Writes a file of the data folder's skin. */
    void writeSkin(const std::string& relative, const std::string& bytes) const
    {
        folder.write("skin/" + relative, bytes);
    }

    /** Opens the effect at a UI scale with editor (made by make, or a plain VstEditor) installed. */
    template <class Editor = Tamber::VstEditor>
    Editor* openWithEditor(float scale = 1.0f, const std::string& description = editorDescription)
    {
        folder.write("config.json", R"({"scaling":")" + std::to_string(scale) + R"(","scalingFolder":""})");
        VstTest::EffectSetup setup;
        setup.description = description;
        open(setup);
        auto* editor = new Editor(face());
        face()->installEditor(editor);
        return editor;
    }

    /** The rectangle the host is told (effEditGetRect). */
    VSTGUI::CRect hostRect() const
    {
        ERect* rect = nullptr;
        VstTest::dispatch(effect, effEditGetRect, 0, 0, &rect);
        return rect != nullptr ? VSTGUI::CRect(rect->left, rect->top, rect->right, rect->bottom) : VSTGUI::CRect();
    }
};

} // namespace ToolkitTest
