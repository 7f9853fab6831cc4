#pragma once

#include "framework/singletons/Executionner.h"
#include "platform/gui/CBitmap.h"
#include "ui/toolkit/controls/AbstractBitmapBox.h"
#include "ui/toolkit/named/NamedObject.h"

#include <cstring>
#include <string>

namespace Tamber {

// A film-strip box of the skin class Name: its bitmap is the class's
// "backgroundBitmap" ("backgroundBitmap.hover" while hovered), its size one frame of
// it, its place the class's "position".
template <const char* const* Name>
class BitmapBox : public AbstractBitmapBox, public NamedObject<Name>
{
public:
    using Skin = NamedObject<Name>;

    // The bitmap of a variant, read once for the process.
    template <const char* const* Variant>
    class Properties
    {
    public:
        Properties() : backgroundBitmap(Skin::getVariantBitmap("backgroundBitmap", *Variant, nullptr)) {}
        virtual ~Properties() = default;

        VSTGUI::SharedPointer<VSTGUI::CBitmap> backgroundBitmap;
    };

    /** A box one frame of the bitmap in size (1 x 1 without one), moved to the class's "position". */
    BitmapBox(int32_t frameCount, VSTGUI::CControlListener* listener, int32_t tag)
        : AbstractBitmapBox(frameRect(frameCount), listener, tag)
    {
        const VSTGUI::CPoint position = Skin::getPoint("position", VSTGUI::CPoint());
        VSTGUI::CRect size = getViewSize();
        size.offset(position);
        setViewSize(size, false);
        updateFrames();
        hasHover_ = Skin::getBool("hasHover", true);
    }

    const char* getClassName() const override { return className().c_str(); }
    bool isTypeOf(const char* name) const override { return className() == name || CControl::isTypeOf(name); }

    VSTGUI::CBitmap* getBitmap() const override { return getVariantBitmap(getVariant()); }

    /** "hover" while hovered, else "default". */
    virtual const char* getVariant() const { return hovered_ ? VARIANT_HOVER : VARIANT_NONE; }
    /** The hover record's bitmap for "hover", else the default record's. */
    virtual VSTGUI::CBitmap* getVariantBitmap(const char* variant) const
    {
        if (variant == VARIANT_HOVER)
            return Singleton<Properties<&VARIANT_HOVER>>::getInstance()->backgroundBitmap.get();
        return Singleton<Properties<&VARIANT_NONE>>::getInstance()->backgroundBitmap.get();
    }

    using Skin::getVariantBitmap;

private:
    static VSTGUI::CRect frameRect(int32_t frameCount)
    {
        const VSTGUI::CBitmap* bitmap = Singleton<Properties<&VARIANT_NONE>>::getInstance()->backgroundBitmap.get();
        if (bitmap == nullptr || frameCount <= 0)
            return VSTGUI::CRect(0.0, 0.0, 1.0, 1.0);
        return VSTGUI::CRect(0.0, 0.0, bitmap->getWidth(), bitmap->getHeight() / frameCount);
    }

    static const std::string& className()
    {
        static const std::string name = std::string("BitmapBox<") + *Name + ">";
        return name;
    }
};

} // namespace Tamber
