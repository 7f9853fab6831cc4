#pragma once

#include "ui/scripted/CustomPanelItemControl.h"
#include "ui/toolkit/text/TextEditVectorBox.h"

#include <string>

namespace Tamber {

/** The text box view under the scripted text box. */
using CustomTextBoxView = TextEditVectorBox<&CustomClassName>;

// The scripted text box ("TextBox"): a skinned box of the item's class showing one line
// of text, bound to a parameter like any control (its value picks the frame of the
// background strip and, with "useSelectedVariant", the "selected" looks). "editText"
// lays a text field over it: every change of the field becomes the box's text and
// reaches "whenKeyPressed" (which may rewrite it), Return calls "whenTextEntered".
// Base of the parameter displayer and the drop-down menu.
//
// Threads: the UI thread only.
class CustomEditableVectorBox : public CustomPanelItemControl<CustomTextBoxView>
{
public:
    // The look of one class and variant. Colours and the font of other variants fall
    // back to the plain key; the rest read only key.variant, with the table defaults.
    struct CustomProperties : AbstractVectorBox::IProperties
    {
        CustomProperties(const CustomPanelItem& item, const char* variant);

        /** Characters cut off the end of the text before drawing. */
        int32_t rightTrim = 0;
        /** Frames of the background strip (below 1 reads as 1). */
        int32_t numFrames = 1;
    };

    // The text placement of one class, always read with the plain keys.
    struct CustomTextProperties : CustomTextBoxView::PropertiesBase
    {
        explicit CustomTextProperties(const CustomPanelItem& item);

        /** Value 1 shows the "selected" looks. */
        bool useSelectedVariant = false;
    };

    /** A text box of skin class className on parameter index (-1: none), laid out from "CustomClass" until init. */
    CustomEditableVectorBox(const std::string& className, int32_t parameterIndex);

    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** The script's variant; else "selected" ("selected.hover") at value 1 when enabled; else the hover rule. */
    const char* getVariant() const override;
    const IProperties* getProperties(const char* variant) const override;
    const PropertiesBase* getTextProperties(const char* variant) const override;
    /** The look record of the class for variant (one per class and variant, kept for the process). */
    const CustomProperties& getCustomProperties(const char* variant) const;
    /** The text record of the class. */
    const CustomTextProperties& getCustomTextProperties() const;
    /** "useSelectedVariant" of the class. */
    virtual bool useSelectedVariant() const;
    bool isSelectable() const override { return useSelectedVariant(); }

    /** The frame of the background strip that the value picks: (0, frame × view height). */
    VSTGUI::CPoint getBitmapOffset() const override;
    /** The drawn text without its last "rightTrim" characters (a trim longer than the text keeps it). */
    void adjustText(std::string& text) override;

    /** "editorBackgroundColor", "editorForegroundColor" and "editorFont" of the class. */
    void setupEditor(MyTextEdit* editor) override;
    /** The field's text becomes the box's, "whenKeyPressed" runs; true when the script changed the text. */
    bool filterText(std::string& text) override;
    /** Committed: the text becomes the box's and "whenTextEntered" runs; otherwise nothing. */
    void textEntered(const std::string& text, bool committed) override;

    /** The click reaches the script; then the field opens when clicks open it. Always handled. */
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    /** Script "editText": the field over the box with the current text (nothing outside a window). */
    void editText() { openEditor(this, getText()); }
    /** Width of text in the font of the current variant, rounded to whole pixels. */
    int32_t getStringWidth(const std::string& text) const;

protected:
    bool isHoveredNow() const override { return hovered_; }

    // Off for text boxes: only "editText" opens the field. The drop-down sets it.
    bool clickOpensEditor_ = false;
};

} // namespace Tamber
