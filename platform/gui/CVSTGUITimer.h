#pragma once

#include "platform/gui/CBaseObject.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace VSTGUI {

// A repeating timer of the UI thread: every fire time it calls its function, or sends
// kMsgTimer to its target. Stopping it (or its end) stops the calls at once.
//
// Threads: created, started, stopped and fired on the message thread.
class CVSTGUITimer : public CBaseObject
{
public:
    /** The message a target receives on every tick. */
    static constexpr IdStringPtr kMsgTimer = "timer fired";

    /** A timer that notifies target (not held) every fireTime milliseconds. */
    CVSTGUITimer(CBaseObject* target, uint32_t fireTime, bool doStart = false);
    /** A timer that calls callback every fireTime milliseconds. */
    CVSTGUITimer(std::function<void(CVSTGUITimer*)> callback, uint32_t fireTime, bool doStart = false);
    ~CVSTGUITimer() override;

    VANTOR_GUI_CLASS(CVSTGUITimer, CBaseObject)

    /** Starts the ticks; false when already running. */
    bool start();
    /** Stops the ticks; false when not running. */
    bool stop();
    bool isRunning() const noexcept;
    /** The interval in milliseconds; a running timer restarts with it. */
    void setFireTime(uint32_t fireTime);
    uint32_t getFireTime() const noexcept { return fireTime_; }

private:
    class Ticker;

    void fire();

    CBaseObject* target_ = nullptr;
    std::function<void(CVSTGUITimer*)> callback_;
    uint32_t fireTime_;
    std::unique_ptr<Ticker> ticker_;
};

} // namespace VSTGUI
