#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Analytics {

/** Makes a new random id (a dashed UUID in the product). */
using IdSource = std::function<juce::String()>;

/** Reads a wrapping 32-bit millisecond counter. */
using MillisecondCounter = std::function<juce::uint32()>;

// What a session takes from its surroundings: the clock it stamps and times events
// with, where its random ids come from, how often its thread wakes on its own and how
// long its owner may wait for the last events at shutdown. Tests replace them so a
// session's whole life runs in milliseconds.
struct SessionServices
{
    /** The product's services: JUCE's millisecond counter, UUIDs, ten seconds, two seconds. */
    static SessionServices system();

    MillisecondCounter millisecondCounter;
    IdSource newId;
    int reportingPeriodMs = 10000;
    int shutdownBudgetMs = 2000;
};

} // namespace Analytics
