/*
 * Implements a scripted text box with skinned looks, in-place editing and script callbacks. Skin
 * values are read on first use into shared records, keyed by class name and, for the looks, by
 * variant, so boxes of one class use the same record. Text from the editor is stored in the box
 * before the script is called, which lets the script read it and replace it. Mouse events reach
 * the script before the box acts on them.
 */
#include "ui/items/CustomEditableVectorBox.h"

#include "framework/singletons/Executionner.h"
#include "platform/gui/FontRegistry.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>
#include <map>
#include <memory>

namespace Tamber {

using namespace VSTGUI;

namespace {

// The looks per class and variant and the text records per class, kept until the teardown registry runs.
struct TextBoxLooks
{
    // The records are held by pointer so that a fresh map entry starts as null, which is how the
    // lookups below recognise first use.
    std::map<std::string, std::unique_ptr<CustomEditableVectorBox::CustomProperties>> looks;
    std::map<std::string, std::unique_ptr<CustomEditableVectorBox::CustomTextProperties>> texts;
};

TextBoxLooks& textBoxLooks()
{
    return *Singleton<TextBoxLooks>::getInstance();
}

CFontDesc* defaultFont()
{
    return GuiProperties::getInstance()->createFont(GuiProperties::defaultFontSpecification);
}

} // namespace

CustomEditableVectorBox::CustomProperties::CustomProperties(const CustomPanelItem& item, const char* variant)
{
    backgroundBitmap = item.getVariantBitmap("backgroundBitmap", nullptr, variant);
    borderColor = item.getVariantColor("borderColor", variant);
    backgroundColor = item.getVariantColor("backgroundColor", variant);
    // Kept as a double, so a width of 1 at a scale of 1.5 stays 1.5.
    borderWidth = static_cast<double>(GuiProperties::getScale()) * item.getVariantInt("borderWidth", 1, variant);
    radius = CustomPanelItem::scaledSize(item.getVariantInt("radius", 0, variant));
    // Falls back to the border colour, so it must be read after borderColor.
    foregroundColor = item.getVariantColor("foregroundColor", borderColor, variant);
    font = item.getVariantFont("font", variant);
    rightTrim = item.getVariantInt("rightTrim", 0, variant);
    // A strip of no frames would divide by nothing: it reads as one frame.
    numFrames = std::max(1, item.getVariantInt("numFrames", 1, variant));
}

// These values are read without a variant, so hovering or selecting does not move the text.
CustomEditableVectorBox::CustomTextProperties::CustomTextProperties(const CustomPanelItem& item)
{
    align = GuiProperties::parseTextAlignment(item.getString("align", "center"));
    textPosition = item.getPoint("textPosition", CPoint(0, 0));
    horizontalPadding = CustomPanelItem::scaledSize(item.getInt("horizontalPadding", 0));
    useSelectedVariant = item.getBool("useSelectedVariant", false);
}

// The base is given -1; the real index waits in parameterIndex_ until init sets it as the tag.
CustomEditableVectorBox::CustomEditableVectorBox(const std::string& className, int32_t parameterIndex)
    : CustomPanelItemControl<CustomTextBoxView>(NamedObject<&CustomClassName>::getRect(), nullptr, -1)
{
    className_ = className;
    parameterIndex_ = parameterIndex;
}

CView* CustomEditableVectorBox::init(const picojson::value& json, const std::string& text, const std::string& className,
                                     CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    // One rectangle sets both the view and its mouse area, which keeps the clickable part in line
    // with the visible one.
    const CRect rect = getRect();
    setViewSize(rect, true);
    setMouseableArea(rect);
    setHasHover(getBool("hasHover", true));
    setTag(parameterIndex_);
    // Text that is already present wins over the skin's "text", which is just a default.
    if (getText().empty())
        setText(getString("text", std::string()));
    return this;
}

const char* CustomEditableVectorBox::getVariant() const
{
    // A variant set explicitly overrides both selection and hover.
    if (!variant_.empty())
        return variant_.c_str();
    // The comparison is exact, so 0.99 does not count as selected.
    if (useSelectedVariant() && getValue() == 1.0f)
        return hovered_ ? VARIANT_SELECTED_HOVER : VARIANT_SELECTED;
    return hovered_ ? VARIANT_HOVER : VARIANT_NONE;
}

const AbstractVectorBox::IProperties* CustomEditableVectorBox::getProperties(const char* variant) const
{
    return &getCustomProperties(variant);
}

const CustomTextBoxView::PropertiesBase* CustomEditableVectorBox::getTextProperties(const char*) const
{
    return &getCustomTextProperties();
}

// Builds the record from whichever box asks first and returns the stored one from then on, so
// later skin changes are not picked up. The reference stays valid while other records are added.
const CustomEditableVectorBox::CustomProperties& CustomEditableVectorBox::getCustomProperties(const char* variant) const
{
    auto& entry = textBoxLooks().looks[className_ + variant];
    if (!entry)
        entry = std::make_unique<CustomProperties>(*this, variant);
    return *entry;
}

const CustomEditableVectorBox::CustomTextProperties& CustomEditableVectorBox::getCustomTextProperties() const
{
    auto& entry = textBoxLooks().texts[className_];
    if (!entry)
        entry = std::make_unique<CustomTextProperties>(*this);
    return *entry;
}

bool CustomEditableVectorBox::useSelectedVariant() const
{
    return getCustomTextProperties().useSelectedVariant;
}

CPoint CustomEditableVectorBox::getBitmapOffset() const
{
    // The frame count comes from the plain variant even while hovered, so strips of the other
    // variants need the same layout.
    const CustomProperties& plain = getCustomProperties(VARIANT_NONE);
    if (plain.numFrames <= 1 || !plain.backgroundBitmap)
        return CPoint(0, 0);
    // Adding 0.5 before the cut rounds to the nearest frame. With 5 frames, 0.5 gives 2.5 and so
    // frame 2, and 1.0 gives frame 4, the last; at a view height of 20, frame 2 starts at 40.
    // Values from 0 to 1 stay inside the strip.
    const auto frame = static_cast<int32_t>(getValue() * static_cast<float>(plain.numFrames - 1) + 0.5f);
    return CPoint(0, frame * getViewSize().getHeight());
}

void CustomEditableVectorBox::adjustText(std::string& text)
{
    const int32_t trim = getCustomProperties(VARIANT_NONE).rightTrim;
    // Trimming 2 turns "100 %" into "100". A trim longer than the text leaves it whole, and the
    // count is in bytes, not characters.
    if (trim > 0 && static_cast<std::size_t>(trim) <= text.size())
        text.resize(text.size() - static_cast<std::size_t>(trim));
}

// Reads the skin on every call instead of going through the shared records.
void CustomEditableVectorBox::setupEditor(MyTextEdit* editor)
{
    editor->setBackColor(getColor("editorBackgroundColor", GuiProperties::missingColor));
    editor->setFontColor(getColor("editorForegroundColor", GuiProperties::missingColor));
    editor->setFont(getFont("editorFont", defaultFont()));
}

// Lets the script rewrite what is being typed. If it turns "a" into "A", the box's text no longer
// matches, so "A" is copied back and true reports the change; otherwise the result is false and
// the text is untouched.
bool CustomEditableVectorBox::filterText(std::string& text)
{
    setText(text);
    callScript("whenKeyPressed");
    if (getText() == text)
        return false;
    text = getText();
    return true;
}

void CustomEditableVectorBox::textEntered(const std::string& text, bool committed)
{
    // An edit that was not committed ends here, without a callback.
    if (!committed)
        return;
    setText(text);
    callScript("whenTextEntered");
}

CMouseEventResult CustomEditableVectorBox::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // The script hears of the click before the editor opens, so what it changes in its callback is
    // in place by then.
    dispatchClick(buttons, where);
    if (clickOpensEditor_)
        editText();
    return kMouseEventHandled;
}

CMouseEventResult CustomEditableVectorBox::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // Unlike the press, moves and releases are also passed to the base class, whose result is
    // returned.
    dispatchDrag(buttons, where);
    return CustomTextBoxView::onMouseMoved(where, buttons);
}

CMouseEventResult CustomEditableVectorBox::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    dispatchRelease(buttons, where);
    return CustomTextBoxView::onMouseUp(where, buttons);
}

int32_t CustomEditableVectorBox::getStringWidth(const std::string& text) const
{
    // Measures with the font of the current variant, so the width may differ between plain and
    // hovered looks. A missing font or empty text gives 0, and 41.6 is rounded to 42.
    const CFontDesc* font = getCustomProperties(getVariant()).font.get();
    if (font == nullptr || text.empty())
        return 0;
    return static_cast<int32_t>(Platform::Gui::FontRegistry::instance().stringWidth(*font, text) + 0.5);
}

} // namespace Tamber
