#pragma once

#include "framework/singletons/Registry.h"

#include <string>
#include <utility>

namespace Tamber {

// An object known by a unique id in a registry of live objects (the instrument's
// map from module uid to module). Joins the registry on construction, leaves it on
// destruction, and can change its uid while it lives. UI thread.
template <class T>
class ObjectWithUID
{
public:
    using RegistryType = Registry<T*, std::string>;

    virtual ~ObjectWithUID() { leaveRegistry(); }

    ObjectWithUID(const ObjectWithUID&) = delete;
    ObjectWithUID& operator=(const ObjectWithUID&) = delete;

    /** The uid the object is registered under. */
    const std::string& getUID() const noexcept { return uid; }

    /** The registry the object belongs to; null for objects outside any instrument. */
    RegistryType* getRegistry() const noexcept { return registry; }

    /**
     * Leaves the registry and joins it again under newUid; the registry may hand
     * out another free uid, which the object then keeps.
     */
    void changeUID(const std::string& newUid)
    {
        leaveRegistry();
        uid = newUid;
        joinRegistry();
    }

protected:
    ObjectWithUID(RegistryType* uidRegistry, std::string wantedUid) : registry(uidRegistry), uid(std::move(wantedUid))
    {
    }

    /** Registers the object under its uid (the registry may rename it); the derived object calls it once built. */
    void joinRegistry(T* self)
    {
        registered = self;
        joinRegistry();
    }

    void joinRegistry()
    {
        if (registry != nullptr && registered != nullptr)
            registry->add(uid, registered);
    }

    void leaveRegistry()
    {
        // A namesake that the registry refused to rename keeps its entry.
        if (registry != nullptr && registered != nullptr && registry->get(uid) == registered)
            registry->remove(uid);
    }

    RegistryType* registry;
    std::string uid;

private:
    T* registered = nullptr;
};

} // namespace Tamber
