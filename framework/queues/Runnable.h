#pragma once

namespace Tamber {

// A unit of work posted to another thread's queue and run there once.
class Runnable
{
public:
    virtual ~Runnable() = default;

    /** Does the work on the draining thread. */
    virtual void run() = 0;
};

} // namespace Tamber
