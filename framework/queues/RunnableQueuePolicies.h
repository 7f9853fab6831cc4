#pragma once

#include "framework/queues/Runnable.h"
#include "platform/UiThread.h"

namespace Tamber {

// Tells a queue whether its caller is on the UI thread, where UI work may run at once.
struct UiThreadRunnableChecker
{
    static bool isUiThread() noexcept { return Platform::UiThread::isCurrent(); }
};

// For the audio queue: no caller counts as the draining thread, so every post waits
// for the next audio block.
struct VoidThreadRunnableChecker
{
    static bool isUiThread() noexcept { return false; }
};

// A runnable is deleted as soon as it has run.
struct InstantDelete
{
    static void release(Runnable* runnable) noexcept { delete runnable; }
};

} // namespace Tamber
