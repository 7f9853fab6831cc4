#pragma once

namespace Znt {

// The sample streamer, which lives with the sample code a layer above the project,
// is woken by the instrument after every sub-block it renders; the streamer runs
// only when commands were queued since. The sample code installs its wake-up here
// when it makes the streamer; without one the instrument's call does nothing.

/** Wakes the streamer when commands wait (audio thread: no lock unless work waits). */
using SampleStreamerWakeUp = void (*)() noexcept;

/** Installs the streamer's wake-up; null removes it. */
void setSampleStreamerWakeUp(SampleStreamerWakeUp wakeUp) noexcept;

/** Runs the installed wake-up, if any (audio thread). */
void wakeSampleStreamer() noexcept;

} // namespace Znt
