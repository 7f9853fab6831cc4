#pragma once

namespace Platform {

// Which threads are running audio right now: the hosting instance marks its audio
// callback with a Scope, and services that must never run there (a modal alert, a
// file dialog) ask isCurrent first. The mark is thread-local: no lock, no allocation.
class AudioThread
{
public:
    /** Marks the calling thread as running audio while the scope lives (scopes nest). */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    /** True on a thread inside a Scope. */
    static bool isCurrent() noexcept;
};

} // namespace Platform
