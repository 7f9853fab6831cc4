/*
 * Records parameter values, gestures and state changes as they are reported, and lets a caller
 * wait for them. The callbacks fill one map under the mutex and heard() copies it out under the
 * same mutex, while the state flag is atomic and takes no lock.
 */
#include "tools/validate/HostListener.h"

namespace Validate {

HostListener::HostListener(juce::AudioPluginInstance& listenedTo,
                           const std::vector<juce::AudioProcessorParameter*>& parametersToHear)
    : instance(listenedTo), parameters(parametersToHear)
{
    for (auto* parameter : parameters)
        parameter->addListener(this);
    instance.addListener(this);
}

HostListener::~HostListener()
{
    // Listeners are registered as raw pointers, so the instance and its parameters must outlive
    // this object.
    instance.removeListener(this);
    for (auto* parameter : parameters)
        parameter->removeListener(this);
}

std::map<int, HostListener::Heard> HostListener::heard() const
{
    const std::lock_guard<std::mutex> hold(mutex);
    return byIndex;
}

bool HostListener::waitFor(const std::function<bool()>& heardEnough) const
{
    // 600 slices of 50 ms make 30 seconds. No lock is held here, so heardEnough may itself call
    // heard().
    for (int slice = 0; slice < 600; ++slice)
    {
        if (heardEnough())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    return heardEnough();
}

void HostListener::parameterValueChanged(int index, float value)
{
    const std::lock_guard<std::mutex> hold(mutex);
    // The first value creates the entry; an index nothing was heard of stays absent from the map.
    byIndex[index].values.push_back(value);
}

void HostListener::parameterGestureChanged(int index, bool starting)
{
    const std::lock_guard<std::mutex> hold(mutex);
    ++(starting ? byIndex[index].gesturesBegun : byIndex[index].gesturesEnded);
}

void HostListener::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        stateChanged = true;
}

} // namespace Validate
