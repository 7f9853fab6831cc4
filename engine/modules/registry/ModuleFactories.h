#pragma once

#include "engine/modules/registry/ZntPluginInfo.h"
#include "framework/singletons/Executionner.h"

#include <map>
#include <string>

namespace Znt {
class InstrumentContext;
}

namespace Tamber {

/** How a module type is made: allocates the module for an instrument under a wanted name. */
template <class B>
using ModuleCreator = B* (*)(Znt::InstrumentContext* instrument, const std::string& name);

// The modules of one kind by identifier: an ordered map from identifier to its
// creator and descriptor. The factory owns the map, not the descriptors.
template <class B>
class Factory
{
public:
    using Creator = ModuleCreator<B>;

    struct Entry
    {
        Creator creator = nullptr;
        const Znt::ZntPluginInfo* info = nullptr;
    };

    Factory() = default;
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;
    virtual ~Factory() = default;

    /** The entry of an identifier (compared exactly), or null. */
    const Entry* find(const std::string& id) const
    {
        const auto found = entries_.find(id);
        return found != entries_.end() ? &found->second : nullptr;
    }

    /** Every entry, in identifier order. */
    const std::map<std::string, Entry>& entries() const noexcept { return entries_; }

protected:
    std::map<std::string, Entry> entries_;
};

// The process-wide factory of kind B, created on first use and deleted by the
// teardown registry; its fallback creator answers null for identifiers it lacks.
// Created and filled on the UI thread without locks, read-only afterwards.
template <class B>
class GlobalFactory : public Factory<B>
{
public:
    using Creator = typename Factory<B>::Creator;

    /** The kind's factory, created (empty) and registered for teardown on first use. */
    static GlobalFactory* getInstance() { return Singleton<GlobalFactory>::getInstance(); }

    /**
     * Adds an entry unless the identifier is present already: the first registration
     * stays. A null creator registers the identifier without making modules.
     */
    void registerCreator(const std::string& id, Creator creator, const Znt::ZntPluginInfo* info)
    {
        this->entries_.emplace(id, typename Factory<B>::Entry{creator, info});
    }

    /**
     * Gives a registered identifier that has no creator yet its creator; false when
     * the identifier is not registered or another creator holds it (the first stays).
     */
    bool attachCreator(const std::string& id, Creator creator)
    {
        const auto found = this->entries_.find(id);
        if (found == this->entries_.end() || creator == nullptr)
            return false;
        Creator& held = found->second.creator;
        if (held != nullptr && held != creator)
            return false;
        held = creator;
        return true;
    }

    /** The creator used for identifiers without an entry. */
    Creator getFallbackCreator() const noexcept { return fallback_; }

private:
    static B* answerNull(Znt::InstrumentContext*, const std::string&) { return nullptr; }

    Creator fallback_ = &answerNull;
};

// Makes modules of kind B from the kind's global factory.
template <class B>
class InternalPluginFactory
{
public:
    InternalPluginFactory() = default;
    InternalPluginFactory(const InternalPluginFactory&) = delete;
    InternalPluginFactory& operator=(const InternalPluginFactory&) = delete;
    virtual ~InternalPluginFactory() = default;

    /**
     * A new module of the identifier for instrument, not placed and not started;
     * null when the identifier is not registered or has no creator (nothing is
     * reported). A throwing
     * constructor's memory is freed and the exception passes on.
     */
    B* createPlugin(const std::string& id, Znt::InstrumentContext* instrument, const std::string& name)
    {
        // The global factory may have been torn down and made again since this
        // object was created: follow the live one rather than a stale pointer.
        factory_ = GlobalFactory<B>::getInstance();
        const auto* entry = factory_->find(id);
        const auto creator =
            entry != nullptr && entry->creator != nullptr ? entry->creator : factory_->getFallbackCreator();
        return creator(instrument, name);
    }

    /** The kind's global factory this object makes modules from. */
    GlobalFactory<B>* getFactory() const noexcept { return factory_; }

protected:
    GlobalFactory<B>* factory_ = nullptr;
};

// The engine's process-wide module maker of kind B.
template <class B>
class GlobalPluginFactory : public InternalPluginFactory<B>
{
public:
    GlobalPluginFactory() { this->factory_ = GlobalFactory<B>::getInstance(); }

    /**
     * The process-wide pointer, creating the object (and the kind's global factory)
     * on first use; with peekOnly the pointer is answered as it is, possibly null.
     */
    static GlobalPluginFactory*& getInstance(bool peekOnly = false)
    {
        if (!peekOnly)
            Singleton<GlobalPluginFactory>::getInstance();
        return SingletonPointer<GlobalPluginFactory>::instance;
    }
};

} // namespace Tamber
