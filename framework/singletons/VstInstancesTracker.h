#pragma once

#include "framework/singletons/Executionner.h"
#include "framework/singletons/Registry.h"

namespace Tamber {

class VstPlugin;

// Counts the live engine instances of the process. The first instance's
// construction creates the process-wide singletons lazily; the last one's
// destruction tears them all down, the tracker included.
class VstInstancesTracker : public Registry<VstPlugin*, VstPlugin*>, public Singleton<VstInstancesTracker>
{
public:
    /** Adds a live instance (nothing when present). */
    void add(VstPlugin* instance);

    /** Erases an instance (nothing when absent). */
    void remove(VstPlugin* instance);

    /** Construction of an instance: fetches the tracker (creating it) and adds the instance. */
    static void instanceCreated(VstPlugin* instance);

    /**
     * Destruction of an instance: removes it (creating the tracker again when it is
     * gone) and, when no instance is left, tears down every singleton.
     */
    static void instanceDestroyed(VstPlugin* instance);
};

} // namespace Tamber
