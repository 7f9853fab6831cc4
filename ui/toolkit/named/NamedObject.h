#pragma once

#include "framework/singletons/Executionner.h"
#include "ui/toolkit/named/SkinClassNames.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <cstring>
#include <string>

namespace Tamber {

// Binds a class to a skin class (Name points at its name). Its getters read the key of
// the skin class; when the class names a "template" class, that class's value of the
// same key is the default (one level: the template's own template is not followed).
// Variant getters read key + "." + variant, with no fallback to the plain key; the
// variant "default" reads the plain key. Every getter makes the skin store when
// there is none.
template <const char* const* Name>
class NamedObject
{
public:
    /** The skin class's name. */
    static const char* getSkinClassName() noexcept { return *Name; }

    /** The class the skin names as this class's template; empty when none. */
    static std::string getTemplateClass() { return GuiProperties::getString(*Name, "template", std::string()); }

    /** key as read for variant: the plain key for "default", else key + "." + variant. */
    static std::string variantKey(const std::string& key, const char* variant)
    {
        return variant == nullptr || std::strcmp(variant, VARIANT_NONE) == 0 ? key : key + "." + variant;
    }

    static std::string getString(const std::string& key, const std::string& defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, const std::string& d) {
            return GuiProperties::getString(c, k, d);
        });
    }
    static bool getBool(const std::string& key, bool defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, bool d) {
            return GuiProperties::getBool(c, k, d);
        });
    }
    static int32_t getInt(const std::string& key, int32_t defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, int32_t d) {
            return GuiProperties::getInt(c, k, d);
        });
    }
    static float getFloat(const std::string& key, float defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, float d) {
            return GuiProperties::getFloat(c, k, d);
        });
    }
    static VSTGUI::CColor getColor(const std::string& key, const VSTGUI::CColor& defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, const VSTGUI::CColor& d) {
            return GuiProperties::getColor(c, k, d);
        });
    }
    static VSTGUI::CPoint getPoint(const std::string& key, const VSTGUI::CPoint& defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, const VSTGUI::CPoint& d) {
            return GuiProperties::getPoint(c, k, d);
        });
    }
    static VSTGUI::CBitmap* getBitmap(const std::string& key, VSTGUI::CBitmap* defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, VSTGUI::CBitmap* d) {
            return GuiProperties::getBitmap(c, k, d);
        });
    }
    static VSTGUI::CFontDesc* getFont(const std::string& key, VSTGUI::CFontDesc* defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, VSTGUI::CFontDesc* d) {
            return GuiProperties::getFont(c, k, d);
        });
    }
    /** The font of key, by default the store's default font. */
    static VSTGUI::CFontDesc* getFont(const std::string& key)
    {
        return getFont(key, GuiProperties::getInstance()->createFont(GuiProperties::defaultFontSpecification));
    }
    static VSTGUI::CHoriTxtAlign getTextAlignment(const std::string& key, VSTGUI::CHoriTxtAlign defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, VSTGUI::CHoriTxtAlign d) {
            return GuiProperties::getTextAlignment(c, k, d);
        });
    }
    /** The rectangle of key + ".position" and key + ".size". */
    static VSTGUI::CRect getRect(const std::string& key, const VSTGUI::CRect& defaultValue)
    {
        return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, const VSTGUI::CRect& d) {
            return GuiProperties::getRect(c, k, d);
        });
    }
    /** The class's own rectangle, from its keys "position" and "size"; by default (0, 0)-(1, 1). */
    static VSTGUI::CRect getRect()
    {
        return VSTGUI::CRect(getPoint("position", VSTGUI::CPoint(0.0, 0.0)),
                             getPoint("size", VSTGUI::CPoint(1.0, 1.0)));
    }

    static std::string getVariantString(const std::string& key, const char* variant, const std::string& defaultValue)
    {
        return getString(variantKey(key, variant), defaultValue);
    }
    static bool getVariantBool(const std::string& key, const char* variant, bool defaultValue)
    {
        return getBool(variantKey(key, variant), defaultValue);
    }
    static int32_t getVariantInt(const std::string& key, const char* variant, int32_t defaultValue)
    {
        return getInt(variantKey(key, variant), defaultValue);
    }
    static float getVariantFloat(const std::string& key, const char* variant, float defaultValue)
    {
        return getFloat(variantKey(key, variant), defaultValue);
    }
    static VSTGUI::CColor getVariantColor(const std::string& key, const char* variant,
                                          const VSTGUI::CColor& defaultValue)
    {
        return getColor(variantKey(key, variant), defaultValue);
    }
    static VSTGUI::CPoint getVariantPoint(const std::string& key, const char* variant,
                                          const VSTGUI::CPoint& defaultValue)
    {
        return getPoint(variantKey(key, variant), defaultValue);
    }
    static VSTGUI::CBitmap* getVariantBitmap(const std::string& key, const char* variant, VSTGUI::CBitmap* defaultValue)
    {
        return getBitmap(variantKey(key, variant), defaultValue);
    }
    static VSTGUI::CFontDesc* getVariantFont(const std::string& key, const char* variant,
                                             VSTGUI::CFontDesc* defaultValue)
    {
        return getFont(variantKey(key, variant), defaultValue);
    }
    static VSTGUI::CHoriTxtAlign getVariantTextAlignment(const std::string& key, const char* variant,
                                                         VSTGUI::CHoriTxtAlign defaultValue)
    {
        return getTextAlignment(variantKey(key, variant), defaultValue);
    }

    /** The process-wide look record of the "default" or "hover" variant, as Base; null for any other variant. */
    template <class Base, template <const char* const*> class Record>
    static const Base* defaultOrHoverRecord(const char* variant)
    {
        if (variant == VARIANT_NONE)
            return Singleton<Record<&VARIANT_NONE>>::getInstance();
        if (variant == VARIANT_HOVER)
            return Singleton<Record<&VARIANT_HOVER>>::getInstance();
        return nullptr;
    }

private:
    template <class T, class Read>
    static T lookUp(const std::string& key, T defaultValue, Read read)
    {
        const std::string templateClass = getTemplateClass();
        if (!templateClass.empty())
            defaultValue = read(templateClass, key, defaultValue);
        return read(std::string(*Name), key, defaultValue);
    }
};

} // namespace Tamber
