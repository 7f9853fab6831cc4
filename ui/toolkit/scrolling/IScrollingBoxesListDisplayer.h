#pragma once

#include "engine/project/expansions/IAbstractDataSource.h"
#include "platform/gui/CAnimator.h"
#include "platform/gui/CScrollView.h"

#include <functional>
#include <vector>

namespace Tamber {

// A list that shows one view (a box) per item of a data source, in a fixed number of
// columns; it makes and drops boxes as the count changes, scrolls a box into view
// (animated along an easing curve when asked) and redraws only what is visible.
// Boxes exist only while the list is attached; the scroll position is kept across.
class IScrollingBoxesListDisplayer : public VSTGUI::CScrollView,
                                     public VSTGUI::IAnimationTarget,
                                     public IAbstractDataSource::Observer
{
public:
    IScrollingBoxesListDisplayer(const VSTGUI::CRect& size, int32_t columns, VSTGUI::CCoord scrollbarWidth,
                                 IAbstractDataSource* source);
    ~IScrollingBoxesListDisplayer() override;

    /** Brings box index into view, over timeMs milliseconds (0: at once). */
    virtual void scrollToBox(int index, uint32_t timeMs);
    /** The easing of animated scrolls: 1 − 2^(−10x), exactly 1 at 1. */
    virtual std::function<float(float)> getScrollEasing();
    void animationStart(VSTGUI::CView* view, const std::string& name) override;
    void animationTick(VSTGUI::CView* view, const std::string& name, float position) override;
    void animationFinished(VSTGUI::CView* view, const std::string& name, bool wasCanceled) override;
    void refreshItems(IAbstractDataSource* source, int value) override;
    void reloadItems(IAbstractDataSource* source, int value) override;
    /** False drops every box before a reload. */
    virtual bool reuseBoxes() { return true; }
    /** Where box index lies in the content. */
    virtual VSTGUI::CRect getBoxRect(int index);
    /** One box's rectangle at the origin. */
    virtual VSTGUI::CRect getBoxSize() = 0;
    /** The view for item index at rect, or null. */
    virtual VSTGUI::CView* createBox(const VSTGUI::CRect& rect, int index) = 0;

    void setHorizontalValue(float value);
    void setVerticalValue(float value);
    void setDeferScrolling(bool state);
    void removeLastBoxes(int count);
    void setBoxDirty(int index, bool dirty);
    void setAllBoxesDirty(bool dirty);
    void setSpacing(double horizontal, double vertical)
    {
        horizontalSpacing_ = horizontal;
        verticalSpacing_ = vertical;
    }
    void setWheelEnabled(bool state) noexcept { wheelEnabled_ = state; }
    void setFrameColor(const VSTGUI::CColor& color) noexcept { frameColor_ = color; }
    int getNbBoxes() const noexcept { return static_cast<int>(boxes_.size()); }
    VSTGUI::CView* getBox(int index) const { return boxes_.at(static_cast<size_t>(index)); }
    int getPendingIndex() const noexcept { return pendingIndex_; }

    bool isDirty() const override;
    bool onWheel(const VSTGUI::CPoint& where, float distance, const VSTGUI::CButtonState& buttons) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    void drawBackgroundRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) override;

protected:
    void relayout();
    /** Sets a scrollbar to value and applies it to the scroll offset when it differs. */
    void applyValue(VSTGUI::CScrollbar* bar, float value);
    void stopScrollAnimations();
    void removeBox(VSTGUI::CView* box);

    int32_t columns_;
    double horizontalSpacing_ = 0.0;
    double verticalSpacing_ = 0.0;
    std::vector<VSTGUI::CView*> boxes_;
    float savedHorizontal_ = 0.0f;
    float savedVertical_ = 0.0f;
    bool wheelEnabled_ = true;
    bool deferScrolling_ = false;
    int pendingIndex_ = -1;
    VSTGUI::CColor frameColor_ = VSTGUI::kTransparentCColor;
};

} // namespace Tamber
