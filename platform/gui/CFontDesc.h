#pragma once

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CPoint.h"

#include <string>

namespace VSTGUI {

/** Style bits of a font. */
enum CTxtFace : int32_t
{
    kNormalFace = 0,
    kBoldFace = 1 << 1,
    kItalicFace = 1 << 2,
    kUnderlineFace = 1 << 3,
};

// A font by face name, size (the em size in pixels) and style bits. The face is
// looked up in the font registry when text is drawn or measured; a face that was
// never registered is drawn with the registry's one sans face.
class CFontDesc : public CBaseObject
{
public:
    explicit CFontDesc(std::string name = "arial", CCoord size = 12.0, int32_t style = kNormalFace)
        : name_(std::move(name)), size_(size), style_(style)
    {
    }

    VANTOR_GUI_CLASS(CFontDesc, CBaseObject)

    const std::string& getName() const noexcept { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    CCoord getSize() const noexcept { return size_; }
    void setSize(CCoord size) noexcept { size_ = size; }
    int32_t getStyle() const noexcept { return style_; }
    void setStyle(int32_t style) noexcept { style_ = style; }

private:
    std::string name_;
    CCoord size_;
    int32_t style_;
};

/** A font used by reference, as the toolkit passes fonts around. */
using CFontRef = CFontDesc*;

} // namespace VSTGUI
