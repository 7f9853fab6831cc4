#pragma once

#include <juce_core/juce_core.h>

namespace Analytics {

// One usage event as it waits in a session's queue: a name and text properties.
// Property keys compare without case; setting a key again replaces its value and keeps
// its place, so properties are sent in the order they were first set.
struct Event
{
    Event() = default;
    explicit Event(juce::String eventName) : name(std::move(eventName)) {}

    /** A one-line diagnostic form: the name and every property, nothing escaped. */
    juce::String toSummaryText() const;

    juce::String name;
    juce::StringPairArray properties{true};
};

} // namespace Analytics
