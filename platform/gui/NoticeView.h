#pragma once

#include "platform/gui/CView.h"

#include <string>
#include <vector>

namespace Platform::Gui {

// A band of the editor that shows messages the plug-in told without a window (a
// missing or damaged data archive, a script's error), one line each, light on dark,
// in the sans face: what a host's user would otherwise see only on standard error.
class NoticeView final : public VSTGUI::CView
{
public:
    /** The height of one line. */
    static constexpr VSTGUI::CCoord lineHeight = 18.0;

    /**
     * A band of width at the bottom of a view height high, tall enough for lines as
     * they wrap at that width (at most that height).
     */
    static VSTGUI::CRect bandFor(const std::vector<std::string>& lines, VSTGUI::CCoord width, VSTGUI::CCoord height);

    /** lines broken into rows that fit width, after a '/' or a blank where one is near (paths are long). */
    static std::vector<std::string> wrap(const std::vector<std::string>& lines, VSTGUI::CCoord width);

    /** The view over size, showing lines wrapped at its width. */
    NoticeView(const VSTGUI::CRect& size, const std::vector<std::string>& lines);

    void draw(VSTGUI::CDrawContext* context) override;

    /** The rows shown. */
    const std::vector<std::string>& rows() const noexcept { return rows_; }

private:
    std::vector<std::string> rows_;
};

} // namespace Platform::Gui
