#pragma once

#include "platform/gui/CBaseObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CView;
class CVSTGUITimer;

// How an animation moves: its position after a number of milliseconds, and when it ends.
class ITimingFunction
{
public:
    virtual ~ITimingFunction() = default;
    virtual float getPosition(uint32_t milliseconds) = 0;
    virtual bool isDone(uint32_t milliseconds) = 0;
};

// What an animation drives.
class IAnimationTarget
{
public:
    virtual ~IAnimationTarget() = default;
    virtual void animationStart(CView* view, const std::string& name) = 0;
    virtual void animationTick(CView* view, const std::string& name, float position) = 0;
    virtual void animationFinished(CView* view, const std::string& name, bool wasCanceled) = 0;
};

// The frame's running animations, each named per view. An animation ticks with the
// time since its start until its timing function is done; adding one under a name
// that runs already replaces it. A target that is a reference-counted object gives
// the animator one reference with the animation (the adder's), released when it ends
// or is stopped.
//
// Threads: the UI thread.
class CAnimator
{
public:
    CAnimator();
    ~CAnimator();

    CAnimator(const CAnimator&) = delete;
    CAnimator& operator=(const CAnimator&) = delete;

    /** Starts an animation of view under name; the animator owns timing. */
    void addAnimation(CView* view, const std::string& name, IAnimationTarget* target, ITimingFunction* timing);
    /** Stops the animation of view under name (cancelled); nothing when none runs. */
    void removeAnimation(CView* view, const std::string& name);
    /** Stops every animation of view. */
    void removeAnimations(CView* view);
    bool hasAnimation(const CView* view, const std::string& name) const;
    size_t getNbAnimations() const noexcept { return animations_.size(); }

    /** Ticks every animation at the time now (milliseconds of the message clock). */
    void tickAt(uint32_t now);
    /** The message clock in milliseconds. */
    static uint32_t now();

private:
    struct Animation;
    void finish(std::unique_ptr<Animation> animation, bool cancelled);
    void updateTimer();

    std::vector<std::unique_ptr<Animation>> animations_;
    CVSTGUITimer* timer_ = nullptr;
};

} // namespace VSTGUI
