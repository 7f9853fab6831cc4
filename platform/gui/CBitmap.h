#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CRect.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Platform::Gui {
struct BitmapPixels;
}

namespace VSTGUI {

class CDrawContext;

// A picture decoded from PNG bytes, drawn by the draw contexts. A bitmap whose bytes
// were not a PNG picture is empty (0 x 0, not loaded) and draws nothing.
class CBitmap : public CBaseObject
{
public:
    /** Decodes PNG bytes. */
    CBitmap(const void* pngBytes, std::size_t size);
    ~CBitmap() override;

    /** A bitmap from a PNG file; empty when the file is missing or no PNG. */
    static CBitmap* fromFile(const std::string& path);
    /** A bitmap holding pixels already decoded or drawn (an offscreen picture). */
    static CBitmap* fromPixels(const Platform::Gui::BitmapPixels& pixels);

    VANTOR_GUI_CLASS(CBitmap, CBaseObject)

    /** True when the bytes were a PNG picture. */
    bool isLoaded() const noexcept;
    CCoord getWidth() const noexcept;
    CCoord getHeight() const noexcept;

    /** Draws the part of the bitmap that starts at offset into rect, unscaled, at alpha. */
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(), float alpha = 1.0f);

    /** The decoded picture, for the drawing backends. */
    const Platform::Gui::BitmapPixels& pixels() const noexcept { return *pixels_; }

private:
    CBitmap();

    std::unique_ptr<Platform::Gui::BitmapPixels> pixels_;
};

} // namespace VSTGUI
