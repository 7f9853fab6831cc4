/*
 * Keeps live instances as a map from each pointer to itself; the removal that empties it runs the
 * full teardown, which deletes the tracker too, so nothing may touch it afterwards.
 */
#include "framework/singletons/VstInstancesTracker.h"

namespace Tamber {

void VstInstancesTracker::add(VstPlugin* instance)
{
    Registry::add(instance, instance);
}

void VstInstancesTracker::remove(VstPlugin* instance)
{
    Registry::remove(instance);
}

void VstInstancesTracker::instanceCreated(VstPlugin* instance)
{
    getInstance()->add(instance);
}

void VstInstancesTracker::instanceDestroyed(VstPlugin* instance)
{
    auto* tracker = getInstance();
    tracker->remove(instance);
    if (tracker->empty())
        IExecutionner::executeAll(nullptr);
}

} // namespace Tamber
