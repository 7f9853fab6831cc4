#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <memory>

namespace Platform::Gui {
struct BitmapPixels;
}

namespace VSTGUI {

// A drawing surface without a window, at scale 1: draw through getDrawContext, then
// take the picture as a bitmap (cached images of views are made this way).
class COffscreenContext
{
public:
    /** A transparent surface of width x height pixels; none when either is below 1. */
    static std::unique_ptr<COffscreenContext> create(CCoord width, CCoord height);
    ~COffscreenContext();
    COffscreenContext(const COffscreenContext&) = delete;
    COffscreenContext& operator=(const COffscreenContext&) = delete;

    CDrawContext* getDrawContext() const noexcept { return context_.get(); }
    /** A new bitmap of what was drawn so far (later drawing does not change it). */
    SharedPointer<CBitmap> getBitmap() const;

private:
    COffscreenContext(int width, int height);

    std::unique_ptr<Platform::Gui::BitmapPixels> pixels_;
    std::unique_ptr<struct OffscreenGraphics> graphics_;
    std::unique_ptr<CDrawContext> context_;
};

} // namespace VSTGUI
