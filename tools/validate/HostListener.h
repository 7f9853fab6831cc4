#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace Validate {

// What a host hears of an instance's parameters, as JUCE's VST3 hosting passes on what
// the plug-in tells it: each parameter's values and edit gestures, and whether it was
// told that the plug-in's state changed (which marks a project modified).
//
// Threads: made and dropped on JUCE's message thread; the plug-in tells the host on a
// thread of its own (its message thread), so what was heard is read under a lock.
class HostListener final : private juce::AudioProcessorParameter::Listener, private juce::AudioProcessorListener
{
public:
    /** Listens to parameters of instance until destroyed. */
    HostListener(juce::AudioPluginInstance& instance, const std::vector<juce::AudioProcessorParameter*>& parameters);
    ~HostListener() override;

    HostListener(const HostListener&) = delete;
    HostListener& operator=(const HostListener&) = delete;

    /** What was heard of one parameter. */
    struct Heard
    {
        std::vector<float> values;
        int gesturesBegun = 0;
        int gesturesEnded = 0;
    };

    /** What was heard of each parameter, by its index. */
    std::map<int, Heard> heard() const;

    /** True once the host was told that the plug-in's state changed. */
    bool toldStateChanged() const noexcept { return stateChanged.load(); }

    /**
     * Runs JUCE's messages until heardEnough answers true, for at most half a minute
     * (a bound, not a pace); answers its last answer.
     */
    bool waitFor(const std::function<bool()>& heardEnough) const;

private:
    void parameterValueChanged(int index, float value) override;
    void parameterGestureChanged(int index, bool starting) override;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioPluginInstance& instance;
    std::vector<juce::AudioProcessorParameter*> parameters;
    mutable std::mutex mutex;
    std::map<int, Heard> byIndex;
    std::atomic<bool> stateChanged{false};
};

} // namespace Validate
