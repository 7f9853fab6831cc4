#include "platform/gui/NoticeView.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

#include <algorithm>

namespace Platform::Gui {

using namespace VSTGUI;

namespace {

constexpr CColor noticeBackground{24, 26, 31, 235};
constexpr CColor noticeText{236, 200, 120, 255};
constexpr CCoord margin = 8.0;
constexpr CCoord textSize = 13.0;

} // namespace

CRect NoticeView::bandFor(const std::vector<std::string>& lines, CCoord width, CCoord height)
{
    const CCoord band = std::min(height, static_cast<CCoord>(lines.size()) * lineHeight + 2.0 * margin);
    return CRect(0.0, height - band, width, height);
}

NoticeView::NoticeView(const CRect& size, std::vector<std::string> lines) : CView(size), lines_(std::move(lines))
{
    setMouseEnabled(false);
}

void NoticeView::draw(CDrawContext* context)
{
    context->setDrawMode(kAliasing);
    context->setFillColor(noticeBackground);
    context->drawRect(size_, kDrawFilled);
    const SharedPointer<CFontDesc> font(new CFontDesc("arial", textSize), true);
    context->setFont(font.get());
    context->setFontColor(noticeText);
    CCoord top = size_.top + margin;
    for (const std::string& line : lines_)
    {
        context->drawString(line, CRect(size_.left + margin, top, size_.right - margin, top + lineHeight), kLeftText);
        top += lineHeight;
    }
    setDirty(false);
}

} // namespace Platform::Gui
