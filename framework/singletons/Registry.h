#pragma once

#include "framework/singletons/DummyMutex.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace Tamber {

// A named map of live objects with an optional name maker: module uids of an
// instrument, configurations by path, live engine instances. When a name is taken
// the maker proposes another, so two modules never share a uid.
template <class Value, class Key, class Map = std::map<Key, Value>, class Mutex = DummyMutex>
class Registry
{
public:
    using NameMaker = std::function<Key(const Key&)>;
    using MapType = Map;

    Registry() = default;
    explicit Registry(NameMaker maker) : nameMaker_(std::move(maker)) {}
    virtual ~Registry() = default;

    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    /** Installs the function asked for a new name while a name is taken; empty means none. */
    void setNameMaker(NameMaker maker)
    {
        std::lock_guard lock(mutex_);
        nameMaker_ = std::move(maker);
    }

    /**
     * Stores value under key. While the key is taken and a name maker is installed,
     * key is replaced by the maker's answer, so key ends holding the name used.
     * Answers false when the key was taken and no maker could free it (the existing
     * entry keeps its value).
     */
    bool add(Key& key, Value value)
    {
        std::lock_guard lock(mutex_);
        if (nameMaker_)
            while (map_.find(key) != map_.end())
                key = nameMaker_(key);
        return map_.emplace(key, std::move(value)).second;
    }

    /** The same for a key the caller does not need back. */
    bool add(const Key& key, Value value)
    {
        Key copy = key;
        return add(copy, std::move(value));
    }

    /** Erases key; true when it was there. */
    bool remove(const Key& key)
    {
        std::lock_guard lock(mutex_);
        return map_.erase(key) > 0;
    }

    /** The value stored under key, or nothing (keys compare exactly). */
    std::optional<Value> find(const Key& key) const
    {
        std::lock_guard lock(mutex_);
        const auto found = map_.find(key);
        if (found == map_.end())
            return std::nullopt;
        return found->second;
    }

    /** The value stored under key, or fallback. */
    Value get(const Key& key, Value fallback = Value{}) const
    {
        auto found = find(key);
        return found ? *found : fallback;
    }

    /** True when key is taken. */
    bool contains(const Key& key) const
    {
        std::lock_guard lock(mutex_);
        return map_.find(key) != map_.end();
    }

    /** Number of entries. */
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return map_.size();
    }

    bool empty() const { return size() == 0; }

    /** Forgets every entry (the objects are not deleted). */
    void clear()
    {
        std::lock_guard lock(mutex_);
        map_.clear();
    }

    /** The entries, ordered by key; for walks on the owning thread. */
    const Map& entries() const noexcept { return map_; }

protected:
    mutable Mutex mutex_;
    NameMaker nameMaker_;
    Map map_;
};

} // namespace Tamber
