/*
 * Keeps a list of running animations and drives them from one timer. The timer calls tickAt with
 * the current clock, and an entry leaves the list when its timing function is done or when it is
 * removed early. Both ways out go through finish, which tells the target and gives back its
 * reference. An entry is taken off the list before finish runs, because the target's callback may
 * come back and change that list.
 */
#include "platform/gui/CAnimator.h"

#include "platform/gui/CVSTGUITimer.h"
#include "platform/gui/CView.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace VSTGUI {

namespace {

/** Sixty frames a second. */
constexpr uint32_t tickInterval = 16;

} // namespace

// One list entry. It owns timing but not view, which must stay valid until the entry is finished.
// started records whether the target has had animationStart, which is sent on the first tick and
// not when the animation is added.
struct CAnimator::Animation
{
    CView* view = nullptr;
    std::string name;
    IAnimationTarget* target = nullptr;
    std::unique_ptr<ITimingFunction> timing;
    uint32_t start = 0;
    bool started = false;
};

CAnimator::CAnimator() = default;

CAnimator::~CAnimator()
{
    // Taking entries from the back until none remain also ends animations that a target adds from
    // its animationFinished. The timer goes last because such an addition can create or restart
    // it.
    while (!animations_.empty())
    {
        std::unique_ptr<Animation> animation = std::move(animations_.back());
        animations_.pop_back();
        finish(std::move(animation), true);
    }
    if (timer_ != nullptr)
    {
        // Stopped first, because its callback captures this and another holder of a reference
        // could keep the timer alive.
        timer_->stop();
        timer_->forget();
    }
}

uint32_t CAnimator::now()
{
    return juce::Time::getMillisecondCounter();
}

void CAnimator::addAnimation(CView* view, const std::string& name, IAnimationTarget* target, ITimingFunction* timing)
{
    // Takes ownership at once, so timing is freed even if a later step throws. It must not be
    // null, since tickAt calls it unchecked.
    std::unique_ptr<ITimingFunction> owned(timing);
    // The animation being replaced is finished as cancelled before the new one enters the list.
    removeAnimation(view, name);
    auto animation = std::make_unique<Animation>();
    animation->view = view;
    animation->name = name;
    animation->target = target;
    animation->timing = std::move(owned);
    animation->start = now();
    animations_.push_back(std::move(animation));
    updateTimer();
}

void CAnimator::removeAnimation(CView* view, const std::string& name)
{
    auto found = std::find_if(animations_.begin(), animations_.end(),
                              [&](const std::unique_ptr<Animation>& a) { return a->view == view && a->name == name; });
    if (found == animations_.end())
        return;
    std::unique_ptr<Animation> animation = std::move(*found);
    animations_.erase(found);
    finish(std::move(animation), true);
    updateTimer();
}

void CAnimator::removeAnimations(CView* view)
{
    // Searches from the start each time, because finish may let a target change the list and
    // invalidate iterators.
    for (;;)
    {
        auto found = std::find_if(animations_.begin(), animations_.end(),
                                  [&](const std::unique_ptr<Animation>& a) { return a->view == view; });
        if (found == animations_.end())
            break;
        std::unique_ptr<Animation> animation = std::move(*found);
        animations_.erase(found);
        finish(std::move(animation), true);
    }
    updateTimer();
}

bool CAnimator::hasAnimation(const CView* view, const std::string& name) const
{
    return std::any_of(animations_.begin(), animations_.end(),
                       [&](const std::unique_ptr<Animation>& a) { return a->view == view && a->name == name; });
}

void CAnimator::tickAt(uint32_t time)
{
    // A tick may add or stop animations: walk a list of the ones running now.
    std::vector<Animation*> running;
    for (const auto& animation : animations_)
        running.push_back(animation.get());
    for (Animation* animation : running)
    {
        // Compares addresses only, to skip an entry that an earlier callback in this pass has
        // ended.
        auto found = std::find_if(animations_.begin(), animations_.end(),
                                  [&](const std::unique_ptr<Animation>& a) { return a.get() == animation; });
        if (found == animations_.end())
            continue;
        // Unsigned subtraction survives the clock's wrap: start 4294967290 and time 10 give 16. A
        // time before start would give a huge value instead.
        const uint32_t elapsed = time - animation->start;
        if (!animation->started)
        {
            animation->started = true;
            if (animation->target != nullptr)
                animation->target->animationStart(animation->view, animation->name);
        }
        const float position = animation->timing->getPosition(elapsed);
        if (animation->target != nullptr)
            animation->target->animationTick(animation->view, animation->name, position);
        if (!animation->timing->isDone(elapsed))
            continue;
        // Searches again, since an animation added by a callback may have reallocated the list and
        // made the earlier iterator stale.
        found = std::find_if(animations_.begin(), animations_.end(),
                             [&](const std::unique_ptr<Animation>& a) { return a.get() == animation; });
        if (found == animations_.end())
            continue;
        std::unique_ptr<Animation> done = std::move(*found);
        animations_.erase(found);
        finish(std::move(done), false);
    }
    updateTimer();
}

void CAnimator::finish(std::unique_ptr<Animation> animation, bool cancelled)
{
    if (animation->target == nullptr)
        return;
    // Called even if the animation was removed before its first tick, so a target can get
    // animationFinished without animationStart. The reference is dropped afterwards because that
    // may delete the target; a target that is not a CBaseObject stays its owner's to free.
    animation->target->animationFinished(animation->view, animation->name, cancelled);
    if (auto* object = dynamic_cast<CBaseObject*>(animation->target))
        object->forget();
}

void CAnimator::updateTimer()
{
    if (animations_.empty())
    {
        if (timer_ != nullptr)
            timer_->stop();
        return;
    }
    // Created on first need and then kept, stopped while the list is empty.
    if (timer_ == nullptr)
        timer_ = new CVSTGUITimer([this](CVSTGUITimer*) { tickAt(now()); }, tickInterval);
    if (!timer_->isRunning())
        timer_->start();
}

} // namespace VSTGUI
