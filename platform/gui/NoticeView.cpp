/*
 * Breaks messages into rows by counting letters against an assumed letter width, without measuring
 * the font, and paints the rows on a filled band. The band's height and the painted rows both come
 * from the same wrapping, so a view built with the rectangle from bandFor wraps as that height
 * assumed.
 */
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
// Wider than the face's average letter at that size, so a row measured in letters fits.
constexpr CCoord letterWidth = 7.5;

} // namespace

std::vector<std::string> NoticeView::wrap(const std::vector<std::string>& lines, CCoord width)
{
    // A width of 480 leaves (480 - 16) / 7.5 = 61 letters a row. The floor of 8 keeps rows from
    // shrinking to nothing in a narrow or negative width, which would stop the loop below from
    // advancing.
    const auto room = static_cast<std::size_t>(std::max(8.0, (width - 2.0 * margin) / letterWidth));
    std::vector<std::string> rows;
    for (const std::string& line : lines)
    {
        std::string rest = line;
        while (rest.size() > room)
        {
            // Breaks after the last '/' or blank of the row, unless that leaves it short.
            std::size_t cut = rest.find_last_of("/ ", room - 1);
            // The '/' or blank stays at the end of its row. With room for 61, one at index 40 cuts
            // after 41 letters, while one at index 10 is below 30, so the row is cut at 61.
            cut = cut == std::string::npos || cut < room / 2 ? room : cut + 1;
            rows.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
        }
        // An empty message still gives one empty row.
        rows.push_back(rest);
    }
    return rows;
}

CRect NoticeView::bandFor(const std::vector<std::string>& lines, CCoord width, CCoord height)
{
    const auto rows = static_cast<CCoord>(wrap(lines, width).size());
    // Two rows need 2 * 18 + 16 = 52, so in a height of 300 the band runs from 248 to 300.
    const CCoord band = std::min(height, rows * lineHeight + 2.0 * margin);
    return CRect(0.0, height - band, width, height);
}

NoticeView::NoticeView(const CRect& size, const std::vector<std::string>& lines)
    : CView(size), rows_(wrap(lines, size.getWidth()))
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
    for (const std::string& line : rows_)
    {
        context->drawString(line, CRect(size_.left + margin, top, size_.right - margin, top + lineHeight), kLeftText);
        top += lineHeight;
    }
    setDirty(false);
}

} // namespace Platform::Gui
