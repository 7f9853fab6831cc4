#pragma once

namespace Platform {

// The process-wide identity of the UI thread: the thread that constructed the most
// recent engine instance. Every "am I on the UI thread" test compares against it.
class UiThread
{
public:
    /** Makes the calling thread the UI thread. */
    static void setCurrent() noexcept;

    /** True when called on the thread recorded as the UI thread. */
    static bool isCurrent() noexcept;

    /** Forgets the recorded thread (tests); no thread is the UI thread afterwards. */
    static void reset() noexcept;
};

} // namespace Platform
