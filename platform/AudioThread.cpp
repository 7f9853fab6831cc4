/*
 * Counts the Scopes open on each thread, so isCurrent stays true until the outermost one ends.
 */
#include "platform/AudioThread.h"

namespace Platform {

namespace {

thread_local int audioDepth = 0;

} // namespace

AudioThread::Scope::Scope() noexcept
{
    ++audioDepth;
}

AudioThread::Scope::~Scope()
{
    --audioDepth;
}

bool AudioThread::isCurrent() noexcept
{
    return audioDepth > 0;
}

} // namespace Platform
