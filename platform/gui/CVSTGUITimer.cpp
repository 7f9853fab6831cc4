#include "platform/gui/CVSTGUITimer.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace VSTGUI {

// The JUCE timer underneath: ticks on the message thread.
class CVSTGUITimer::Ticker final : public juce::Timer
{
public:
    explicit Ticker(CVSTGUITimer& owner) : owner_(owner) {}
    ~Ticker() override { stopTimer(); }

private:
    void timerCallback() override { owner_.fire(); }

    CVSTGUITimer& owner_;
};

CVSTGUITimer::CVSTGUITimer(CBaseObject* target, uint32_t fireTime, bool doStart)
    : target_(target), fireTime_(fireTime), ticker_(std::make_unique<Ticker>(*this))
{
    if (doStart)
        start();
}

CVSTGUITimer::CVSTGUITimer(std::function<void(CVSTGUITimer*)> callback, uint32_t fireTime, bool doStart)
    : callback_(std::move(callback)), fireTime_(fireTime), ticker_(std::make_unique<Ticker>(*this))
{
    if (doStart)
        start();
}

CVSTGUITimer::~CVSTGUITimer()
{
    ticker_->stopTimer();
}

bool CVSTGUITimer::start()
{
    if (ticker_->isTimerRunning())
        return false;
    ticker_->startTimer(static_cast<int>(std::max<uint32_t>(1, fireTime_)));
    return true;
}

bool CVSTGUITimer::stop()
{
    if (!ticker_->isTimerRunning())
        return false;
    ticker_->stopTimer();
    return true;
}

bool CVSTGUITimer::isRunning() const noexcept
{
    return ticker_->isTimerRunning();
}

void CVSTGUITimer::setFireTime(uint32_t fireTime)
{
    fireTime_ = fireTime;
    if (ticker_->isTimerRunning())
        ticker_->startTimer(static_cast<int>(std::max<uint32_t>(1, fireTime_)));
}

void CVSTGUITimer::fire()
{
    // The receiver may drop the last reference to the timer; it lives until the call returns.
    const SharedPointer<CVSTGUITimer> self(this);
    if (callback_)
        callback_(this);
    else if (target_ != nullptr)
        target_->notify(this, kMsgTimer);
}

} // namespace VSTGUI
