#pragma once

#include <functional>

namespace Tamber {

// The core that curve views share. What lives here needs no drawing: the deformers,
// which turn a drag across a curve into a reshaping of the curve function. The
// drawn-curve modulator applies them to its table; the curve views of the editor
// preview them while the drag goes on.
class ICurveDisplayer
{
public:
    /** A curve: a value for every position 0..1. */
    using Curve = std::function<float(float)>;

    // A reshaping of a curve by a drag: start where the drag begins, move for every
    // step of it, apply to read the reshaped curve. UI thread.
    class Deformer
    {
    public:
        virtual ~Deformer() = default;

        /** The drag begins at curve point (x, y). */
        virtual void start(float x, float y) = 0;

        /** The drag moved to (x, y). */
        virtual void move(float x, float y) = 0;

        /** The reshaped curve's value at x; calls curve once (an empty curve throws std::bad_function_call). */
        virtual float apply(const Curve& curve, float x) = 0;
    };

    // Moves the point grabbed at start to the x of the drag, stretching both sides
    // linearly, and raises a narrow bump of the drag's height over the grabbed point.
    class PwmDeformer : public Deformer
    {
    public:
        void start(float x, float y) override;
        /** The pivot follows x unless x is exactly 0 or 1 (a stretch would divide by zero). */
        void move(float x, float y) override;
        /** Clamped to -1..1. */
        float apply(const Curve& curve, float x) override;

        float getPivot() const noexcept { return pivot_; }

    private:
        float pivot_ = 0.5f;
        float anchorX_ = 0.0f;
        float currentY_ = 0.0f;
        float anchorY_ = 0.0f;
    };

    // Restarts the curve at the x of the drag: the whole curve replays compressed
    // into the rest of the range, as a hard-synced oscillator does.
    class SyncDeformer : public Deformer
    {
    public:
        void start(float, float) override {}
        void move(float x, float y) override;
        float apply(const Curve& curve, float x) override;

    private:
        float syncPosition_ = 0.0f;
    };

    // Limits the curve at the y of the drag: from above for a level of 0 or more,
    // from below for a negative one. A new one clips at 0.
    class ClipDeformer : public Deformer
    {
    public:
        void start(float, float) override {}
        void move(float x, float y) override;
        float apply(const Curve& curve, float x) override;

    private:
        float level_ = 0.0f;
    };

    virtual ~ICurveDisplayer() = default;
};

} // namespace Tamber
