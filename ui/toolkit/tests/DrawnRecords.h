#pragma once

#include "platform/gui/CView.h"
#include "platform/gui/RecordingDrawContext.h"

#include <vector>

namespace ToolkitTest {

// The pure colours the tests draw with, to tell records apart.
inline constexpr VSTGUI::CColor red{255, 0, 0, 255};
inline constexpr VSTGUI::CColor green{0, 255, 0, 255};
inline constexpr VSTGUI::CColor blue{0, 0, 255, 255};

using Records = std::vector<Platform::Gui::RecordingDrawContext::Record>;
using RecordKind = Platform::Gui::RecordingDrawContext::Record::Kind;

/** What view draws of itself (and its children), recorded on a 1000 x 1000 surface. */
inline Records drawn(VSTGUI::CView& view)
{
    Platform::Gui::RecordingDrawContext context(VSTGUI::CRect(0, 0, 1000, 1000));
    view.drawRect(&context, view.getViewSize());
    return context.records();
}

/** The kinds of the records, in order. */
inline std::vector<RecordKind> kindsOf(const Records& records)
{
    std::vector<RecordKind> kinds;
    for (const auto& record : records)
        kinds.push_back(record.kind);
    return kinds;
}

} // namespace ToolkitTest
