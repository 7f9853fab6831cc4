#pragma once

#include "ui/toolkit/layout/ILayoutStrategy.h"

#include <cstdint>
#include <vector>

namespace Tamber {

// Children tied to each other (or to the container) by constraints: right of, below,
// edges aligned, centred, one edge to another. When a view moves or resizes, every
// view that depends on it is placed again, transitively; a constraint takes part at
// most once in one pass, so cycles end. A detached view (taken out but alive) counts
// as zero-sized at its top-left corner for its dependents; the set of detached views
// holds a reference to each until it is placed again, removed or the strategy goes.
// With auto-chain on, each added child is tied to the previous one (or, after a new
// line was requested, to the first child of the current line).
class ConstraintLayoutStrategy : public ILayoutStrategy
{
public:
    /** The kinds of constraint, by the edges they set (v: the constraint's value). */
    enum Kind : int32_t
    {
        RightOf = 0,       // left = reference right + horizontal spacing + v, size kept
        Below = 1,         // top = reference bottom + vertical spacing + v, size kept
        LeftOf = 2,        // right = reference left - horizontal spacing + v, size kept
        Above = 3,         // bottom = reference top - vertical spacing + v, size kept
        AlignLeft = 4,     // left = reference left + v
        AlignRight = 5,    // right = reference right - v
        AlignTop = 6,      // top = reference top + v
        AlignBottom = 7,   // bottom = reference bottom - v
        Centred = 8,       // centred on the reference, on whole pixels
        RightToLeft = 9,   // right edge = reference left + v (resizes)
        LeftToRight = 10,  // left edge = reference right + v (resizes)
        BottomToTop = 11,  // bottom edge = reference top - v (resizes)
        TopToBottom = 12,  // top edge = reference bottom + v (resizes)
        ExtendRight = 13,  // right edge = max(reference right, left) + v (resizes)
        ExtendBottom = 14, // bottom edge = max(reference bottom, top) + v (resizes)
        ExtendLeft = 15,   // left edge = min(reference left, right) + v (resizes)
        ExtendTop = 16,    // top edge = min(reference top, bottom) + v (resizes)
    };

    // One constraint: view placed against reference.
    struct Constraint
    {
        int32_t kind = RightOf;
        VSTGUI::CView* view = nullptr;
        VSTGUI::CView* reference = nullptr;
        double value = 0.0;
        /** Cleared while the constraint is applied in a pass. */
        bool enabled = true;
    };

    explicit ConstraintLayoutStrategy(VSTGUI::CViewContainer* container) : ILayoutStrategy(container) {}
    ~ConstraintLayoutStrategy() override;

    /** Places again every view that depends on view, transitively. */
    bool relayout(VSTGUI::CView* view) override;
    /** Chains a new child when auto-chain is on, then places it and the container's dependents. */
    void placeView(VSTGUI::CView* view) override;
    /** A view some constraint names counts as zero-sized until it is placed again. */
    void viewDetached(VSTGUI::CView* view) override;
    /** Every constraint naming view goes. */
    void viewRemoved(VSTGUI::CView* view) override;
    /** Every constraint and the chain go; the detached views and the settings stay. */
    void allViewsRemoved() override;
    bool hasLayout() const override { return true; }

    /** Ties view to reference; nothing moves until the next relayout of the reference. */
    void addConstraint(VSTGUI::CView* view, VSTGUI::CView* reference, int32_t kind, double value);

    // Auto-chain: each added child gets a constraint of the chain kind and value to the anchor.
    void setAutoChain(bool autoChain) noexcept { autoChain_ = autoChain; }
    void setChainKind(int32_t kind) noexcept { chainKind_ = kind; }
    void setChainValue(double value) noexcept { chainValue_ = value; }
    /** A child chained with this kind starts a line. */
    void setLineKind(int32_t kind) noexcept { lineKind_ = kind; }
    /** The next chained child anchors to the line's first child. */
    void requestNewLine() noexcept { newLineRequested_ = true; }
    /** Gaps of the kinds right of, below, left of and above. */
    void setSpacing(int32_t horizontal, int32_t vertical) noexcept
    {
        horizontalSpacing_ = horizontal;
        verticalSpacing_ = vertical;
    }

    const std::vector<Constraint>& getConstraints() const noexcept { return constraints_; }
    bool isDetached(const VSTGUI::CView* view) const;

private:
    /** Applies one constraint; true when the view's rectangle changed. */
    bool apply(const Constraint& constraint) const;
    bool names(const VSTGUI::CView* view) const;
    void leaveDetached(VSTGUI::CView* view);

    std::vector<Constraint> constraints_;
    bool autoChain_ = false;
    std::vector<VSTGUI::CView*> detached_;
    bool newLineRequested_ = false;
    VSTGUI::CView* lineStart_ = nullptr;
    int32_t lineKind_ = Below;
    int32_t chainKind_ = RightOf;
    VSTGUI::CView* lastView_ = nullptr;
    VSTGUI::CView* anchor_ = nullptr;
    double chainValue_ = 0.0;
    int32_t horizontalSpacing_ = 0;
    int32_t verticalSpacing_ = 0;
};

} // namespace Tamber
