#pragma once

#include "platform/gui/CDrawContext.h"
#include "ui/toolkit/named/VectorBox.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace Tamber {

// A vector box of the skin class Name with a text: the box is painted under the
// text (or over it), the text in the foreground colour of the current variant, with
// its font, placed by the variant's text record. A box whose value is exactly 1 is
// selected and uses the "selected" looks.
template <const char* const* Name>
class TextVectorBox : public VectorBox<Name>
{
public:
    using Skin = NamedObject<Name>;
    template <const char* const* Variant>
    using LookProperties = typename VectorBox<Name>::template Properties<Variant>;

    // What a text record holds.
    class PropertiesBase
    {
    public:
        virtual ~PropertiesBase() = default;

        /** Horizontal placement of the text. */
        VSTGUI::CHoriTxtAlign align = VSTGUI::kCenterText;
        /** Offset of the text rectangle's left and top edges. */
        VSTGUI::CPoint textPosition;
        /** Inset of the text rectangle from the left and right edges. */
        int32_t horizontalPadding = 0;
    };

    // The text record of a variant, with the variant rule of the look records.
    template <const char* const* Variant>
    class Properties : public PropertiesBase
    {
    public:
        Properties()
        {
            this->align = Skin::getVariantTextAlignment("align", *Variant, VSTGUI::kCenterText);
            this->textPosition = Skin::getVariantPoint("textPosition", *Variant, VSTGUI::CPoint());
            this->horizontalPadding = Skin::getVariantInt("horizontalPadding", *Variant, 0);
        }
    };

    TextVectorBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag)
        : VectorBox<Name>(size, listener, tag)
    {
        VSTGUI::CControl::setValue(0.0f);
        text_ = Skin::getString("text", std::string());
    }

    const char* getClassName() const override { return className().c_str(); }
    bool isTypeOf(const char* name) const override { return className() == name || VectorBox<Name>::isTypeOf(name); }

    void draw(VSTGUI::CDrawContext* context) override
    {
        if (drawsBoxBeforeText())
            AbstractVectorBox::draw(context);
        if (!text_.empty())
        {
            const char* variant = getVariant();
            context->setFont(getFont(variant));
            const AbstractVectorBox::IProperties* look = this->getCurrentProperties();
            VSTGUI::CColor color = look != nullptr ? look->foregroundColor : VSTGUI::kTransparentCColor;
            if (color != VSTGUI::kTransparentCColor)
                color.alpha = textOpacity_;
            adjustTextColor(color);
            context->setFontColor(color);
            std::string text = text_;
            adjustText(text);
            VSTGUI::CRect textRect = this->getViewSize();
            getTextRect(textRect);
            VSTGUI::CRect savedClip;
            if (clipsText())
            {
                context->getClipRect(savedClip);
                VSTGUI::CRect clip(textRect);
                clip.bound(savedClip);
                context->setClipRect(clip);
            }
            context->drawString(text, textRect, getTextAlignment(variant), true);
            afterTextDrawn(context, textRect);
            if (strikesThrough())
                strikeThrough(context, textRect);
            if (clipsText())
                context->setClipRect(savedClip);
        }
        if (!drawsBoxBeforeText())
            AbstractVectorBox::draw(context);
        this->setDirty(false);
    }

    /** "selected.hover" or "selected" when selectable and the value is exactly 1, else the hover rule. */
    const char* getVariant() const override
    {
        if (isSelectable() && this->getValue() == 1.0f)
            return this->isHovered() ? VARIANT_SELECTED_HOVER : VARIANT_SELECTED;
        return AbstractVectorBox::getVariant();
    }

    /** The look records of the four variants. */
    const AbstractVectorBox::IProperties* getProperties(const char* variant) const override
    {
        if (variant == VARIANT_SELECTED)
            return Singleton<LookProperties<&VARIANT_SELECTED>>::getInstance();
        if (variant == VARIANT_SELECTED_HOVER)
            return Singleton<LookProperties<&VARIANT_SELECTED_HOVER>>::getInstance();
        return VectorBox<Name>::getProperties(variant);
    }

    /** Null counts as the empty text. */
    virtual void setText(const char* text) { setText(std::string(text != nullptr ? text : "")); }
    virtual void setText(const std::string& text)
    {
        text_ = text;
        this->setDirty(true);
    }
    /** True paints the box under the text, false over it. */
    virtual bool drawsBoxBeforeText() const { return true; }
    virtual bool strikesThrough() const { return false; }
    virtual bool clipsText() const { return false; }
    virtual void adjustTextColor(VSTGUI::CColor& color) { (void)color; }
    /** Changes the copy of the text painted this time. */
    virtual void adjustText(std::string& text) { (void)text; }
    /** Moves the left and top edges by the text position and insets left and right by the padding. */
    virtual void getTextRect(VSTGUI::CRect& rect) const
    {
        const PropertiesBase* text = getTextProperties(getVariant());
        rect.left += text->textPosition.x + text->horizontalPadding;
        rect.top += text->textPosition.y;
        rect.right -= text->horizontalPadding;
    }
    virtual void afterTextDrawn(VSTGUI::CDrawContext* context, const VSTGUI::CRect& textRect)
    {
        (void)context;
        (void)textRect;
    }
    virtual bool isSelectable() const { return true; }
    /** The text record of one of the four variants; any other name gives the "default" record. */
    virtual const PropertiesBase* getTextProperties(const char* variant) const
    {
        if (variant == VARIANT_HOVER)
            return Singleton<Properties<&VARIANT_HOVER>>::getInstance();
        if (variant == VARIANT_SELECTED)
            return Singleton<Properties<&VARIANT_SELECTED>>::getInstance();
        if (variant == VARIANT_SELECTED_HOVER)
            return Singleton<Properties<&VARIANT_SELECTED_HOVER>>::getInstance();
        return Singleton<Properties<&VARIANT_NONE>>::getInstance();
    }
    /** The font of the variant's look record. */
    virtual VSTGUI::CFontDesc* getFont(const char* variant) const
    {
        const AbstractVectorBox::IProperties* look = getProperties(variant);
        return look != nullptr ? look->font.get() : nullptr;
    }
    virtual VSTGUI::CHoriTxtAlign getTextAlignment(const char* variant) const
    {
        return getTextProperties(variant)->align;
    }

    const std::string& getText() const noexcept { return text_; }
    /** Replaces the alpha of every visible text colour. */
    void setTextOpacity(uint8_t opacity)
    {
        textOpacity_ = opacity;
        this->setDirty(true);
    }
    uint8_t getTextOpacity() const noexcept { return textOpacity_; }

    using Skin::getFont;
    using Skin::getTextAlignment;

private:
    static const std::string& className()
    {
        static const std::string name = std::string("TextVectorBox<") + *Name + ">";
        return name;
    }

    void strikeThrough(VSTGUI::CDrawContext* context, const VSTGUI::CRect& textRect)
    {
        const VSTGUI::CCoord width = context->getStringWidth(text_);
        const VSTGUI::CRect& view = this->getViewSize();
        const auto inset = static_cast<int32_t>(std::trunc((view.right - view.left - width) * 0.5) - 4.0);
        const auto y = static_cast<int32_t>(std::trunc((textRect.top + textRect.bottom) * 0.5));
        context->setLineWidth(2.0);
        context->setDrawMode(VSTGUI::kAntiAliasing);
        context->setFrameColor(context->getFontColor());
        context->drawLine(VSTGUI::CPoint(textRect.left + inset, y), VSTGUI::CPoint(textRect.right - inset, y));
    }

    std::string text_;
    uint8_t textOpacity_ = 255;
};

} // namespace Tamber
