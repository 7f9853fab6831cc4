#pragma once

#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/plugin/UniqueName.h"
#include "platform/CpuPause.h"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tamber {

class LocalEvents;

// An ordered list of processing objects of one kind, edited on the UI thread and
// walked by the audio thread many times per block. The list is published by
// pointer: a writer never changes a list a reader may walk. It copies the list,
// edits the copy, publishes it with one atomic exchange and waits (spinning with
// the processor's pause) until no walk is in progress before it frees the old
// list. Readers raise the reader count before they read the pointer and lower it
// afterwards, also when a call throws. A writer must never run inside a walk of
// the same rack on the same thread: it would wait for itself.
//
// The rack owns its lists, not their elements: destroying it leaves the objects
// alone. Objects it replaces itself (addPlugin, setState) it destroys.
template <class T>
class InternalPluginRack : public Serializable
{
public:
    using List = std::vector<T*>;

    /** Copies made from one saved element with "numClones" are capped here. */
    static constexpr std::int64_t maxClones = 256;

    // One walk of the published list, for the length of a scope (any thread).
    class Walk
    {
    public:
        explicit Walk(const InternalPluginRack& rack) noexcept : rack_(rack)
        {
            rack_.readers.fetch_add(1);
            list_ = rack_.plugins.load();
        }
        ~Walk() { rack_.readers.fetch_sub(1); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        /** Objects in the list. */
        std::size_t size() const noexcept { return list_ != nullptr ? list_->size() : 0; }
        /** The object at index, below size(): the audio thread walks racks with it, so it never throws. */
        T* at(std::size_t index) const noexcept
        {
            assert(index < size());
            return (*list_)[index];
        }
        /** The list itself. */
        const List& list() const noexcept { return *list_; }

    private:
        const InternalPluginRack& rack_;
        const List* list_;
    };

    /** An empty rack on the instance's hub. */
    explicit InternalPluginRack(LocalEvents* hub) : events(hub), plugins(new List()) {}

    InternalPluginRack(const InternalPluginRack&) = delete;
    InternalPluginRack& operator=(const InternalPluginRack&) = delete;

    /** Frees the list once no walk is in progress; the objects stay alive. */
    ~InternalPluginRack() override
    {
        List* last = plugins.exchange(nullptr);
        waitForReaders();
        delete last;
    }

    // Serializable --------------------------------------------------------------------

    /** A JSON array of the objects' states, in list order. */
    void getState(picojson::value& out) override
    {
        picojson::array states;
        Walk walk(*this);
        states.reserve(walk.size());
        for (std::size_t i = 0; i < walk.size(); ++i)
        {
            picojson::value state{picojson::object{}};
            walk.at(i)->getState(state);
            states.push_back(std::move(state));
        }
        out = picojson::value(std::move(states));
    }

    /**
     * Rebuilds the list from a JSON array of object states; false (rack untouched)
     * for anything else. Elements that cannot be made or refuse their state are
     * dropped; the replaced objects are destroyed.
     */
    bool setState(picojson::value& in) override
    {
        if (!in.is<picojson::array>())
            return false;
        picojson::array& elements = in.get<picojson::array>();
        auto fresh = std::make_unique<List>();
        fresh->reserve(elements.size());
        for (picojson::value& element : elements)
        {
            if (!element.is<picojson::object>())
            {
                entryLeftOut("an entry of a module list (an object expected)");
                continue;
            }
            // A saved clone: the "numClones" of its source makes it again.
            if (hasMember(element, "clonedFrom"))
                continue;
            if (!hasMember(element, "path"))
            {
                entryLeftOut(memberOfEntry("path", element, "a module identifier expected"));
                continue;
            }
            if (!hasMember(element, "numClones"))
            {
                createFromState(element, *fresh);
                continue;
            }
            createClones(element, *fresh);
        }

        List* previous = plugins.exchange(fresh.release());
        waitForReaders();
        for (T* object : *previous)
            object->destroy();
        delete previous;
        return true;
    }

    using Serializable::setState;

    /** setState with a copy of a state that belongs to a larger document the caller keeps. */
    bool setStateFromCopy(const picojson::value& state)
    {
        picojson::value copy = state;
        return setState(copy);
    }

    // Rack operations ---------------------------------------------------------------------

    /** Called after every add, replace and detach. */
    virtual void pluginsChanged() {}
    virtual void suspendPlugins()
    {
        forEach([](T* object) { object->suspend(); });
    }
    virtual void resumePlugins()
    {
        forEach([](T* object) { object->resume(); });
    }
    virtual void startPlugins()
    {
        forEach([](T* object) { object->start(); });
    }
    virtual void stopPlugins()
    {
        forEach([](T* object) { object->stop(); });
    }
    /** Passes value to every object's one-argument notification. */
    virtual void broadcastHook(int value)
    {
        forEach([value](T* object) { object->notifyValue(static_cast<unsigned>(value)); });
    }
    /** A new, started object of the identifier under name, not in the list; null when none was made. */
    virtual T* createPlugin(const std::string& id, const std::string& name) = 0;
    /** setState left out an entry for its form (what names the member and the kind expected); nothing by default. */
    virtual void entryLeftOut(const std::string& what) { (void)what; }
    /** setState made object from its entry state, which it took; nothing by default. */
    virtual void entryTaken(T* object, const picojson::value& state)
    {
        (void)object;
        (void)state;
    }

    /**
     * Creates an object and publishes it: in place of the object named name when
     * there is one (which is then destroyed), else at the end. The namesake gives up
     * its name only once the new object exists, so a failed creation changes
     * nothing. An empty name gives the new object a fresh uid and appends it.
     */
    T* addPlugin(const std::string& id, const std::string& name)
    {
        T* replaced = nullptr;
        std::size_t index = 0;
        // An empty name asks for a fresh uid (the construction rule), never for the
        // place of a module whose uid a state happened to leave empty.
        if (!name.empty())
        {
            Walk walk(*this);
            index = findIndex(walk.list(), name);
            if (index < walk.size())
                replaced = walk.at(index);
        }

        T* created = createPlugin(id, name);
        if (created == nullptr)
            return nullptr;
        if (replaced != nullptr)
        {
            // The registry kept the name for the old object: hand it over.
            replaced->changeUID(makeUniqueName());
            created->changeUID(name);
        }
        created->setInstanceName(created->getPluginName());

        if (replaced != nullptr)
        {
            modifyPlugins([&](List& list) {
                const std::size_t at = findObject(list, replaced);
                if (at < list.size())
                    list[at] = created;
                else
                    list.push_back(created);
            });
            replaced->destroy();
        }
        else
        {
            modifyPlugins([created](List& list) { list.push_back(created); });
        }
        pluginsChanged();
        return created;
    }

    /** Appends an object that exists already. */
    void addPlugin(T* object, bool)
    {
        modifyPlugins([object](List& list) { list.push_back(object); });
        pluginsChanged();
    }

    /** Inserts an object that exists already before the first one. */
    void addPluginToFront(T* object, bool)
    {
        modifyPlugins([object](List& list) { list.insert(list.begin(), object); });
        pluginsChanged();
    }

    /** Creates an object named after its display name and inserts it at the front; null when none was made. */
    T* addPluginToFront(const std::string& id, const std::string& name)
    {
        T* created = createPlugin(id, name);
        if (created == nullptr)
            return nullptr;
        created->setInstanceName(created->getPluginName());
        addPluginToFront(created, true);
        return created;
    }

    /** Takes the object named name out of the list and hands it back undestroyed; null when none has it. */
    T* detachPlugin(const std::string& name)
    {
        T* detached = nullptr;
        {
            Walk walk(*this);
            const std::size_t index = findIndex(walk.list(), name);
            if (index < walk.size())
                detached = walk.at(index);
        }
        if (detached == nullptr)
            return nullptr;
        modifyPlugins([detached](List& list) {
            const std::size_t at = findObject(list, detached);
            if (at < list.size())
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        });
        pluginsChanged();
        return detached;
    }

    /**
     * Publishes a copy of list in place of the rack's list (UI thread). With
     * destroyOld every object of the old list is destroyed once no walk is in
     * progress; otherwise the objects stay alive (they are listed elsewhere).
     */
    void setPlugins(const List& list, bool destroyOld)
    {
        auto fresh = std::make_unique<List>(list);
        List* previous = plugins.exchange(fresh.release());
        waitForReaders();
        if (destroyOld)
            for (T* object : *previous)
                object->destroy();
        delete previous;
        pluginsChanged();
    }

    /** Empties the rack; with destroy its objects are destroyed once no walk is in progress (UI thread). */
    void removeAllPlugins(bool destroy) { setPlugins(List(), destroy); }

    /** The objects listed now, as a copy (UI thread). */
    List getPlugins() const
    {
        Walk walk(*this);
        return walk.list();
    }

    /** The writer under every edit: edit changes a copy, which replaces the list (UI thread). */
    template <class Edit>
    void modifyPlugins(Edit&& edit)
    {
        auto copy = std::make_unique<List>(*plugins.load());
        edit(*copy);
        List* previous = plugins.exchange(copy.release());
        waitForReaders();
        delete previous;
    }

    /** Calls f (T*) on every object in list order, in one walk. */
    template <class F>
    void forEach(F&& f) const
    {
        Walk walk(*this);
        for (std::size_t i = 0; i < walk.size(); ++i)
            f(walk.at(i));
    }

    /** Objects in the list now. */
    std::size_t size() const
    {
        Walk walk(*this);
        return walk.size();
    }

    /** The object named name, or null (UI thread). */
    T* find(const std::string& name) const
    {
        Walk walk(*this);
        const std::size_t index = findIndex(walk.list(), name);
        return index < walk.size() ? walk.at(index) : nullptr;
    }

    /** The instance's hub. */
    LocalEvents* getEvents() const noexcept { return events; }

    /**
     * Set by an owner whose control-rate tick must not walk this rack: always for a
     * view that lists modules of other racks, and while the owner rebuilds the rack.
     * Written on the UI thread, read by the audio thread's tick.
     */
    std::atomic<bool> skipControlTick{false};

protected:
    LocalEvents* events;
    std::atomic<List*> plugins;
    mutable std::atomic<std::int64_t> readers{0};

private:
    void waitForReaders() const noexcept
    {
        while (readers.load() != 0)
            Platform::cpuPause();
    }

    static bool hasMember(const picojson::value& value, const char* key)
    {
        return value.is<picojson::object>() && value.get<picojson::object>().count(key) != 0;
    }

    // The first object whose uid is name (for an empty name, the first with an empty uid).
    static std::size_t findIndex(const List& list, const std::string& name)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->getUID() == name)
                return i;
        return list.size();
    }

    static std::size_t findObject(const List& list, const T* object)
    {
        return static_cast<std::size_t>(std::find(list.begin(), list.end(), object) - list.begin());
    }

    // How a message names a member of an entry: "path" of the module "Filter".
    static std::string memberOfEntry(const char* key, const picojson::value& entry, const char* expected)
    {
        const std::string name = Json::stringOr(entry, "uid");
        return "\"" + std::string(key) + "\" of " +
               (name.empty() ? std::string("a module") : "the module \"" + name + "\"") + " (" + expected + ")";
    }

    void createFromState(picojson::value& state, List& into)
    {
        const std::string id = Json::stringOr(state, "path");
        const std::string name = Json::stringOr(state, "uid");
        T* created = id.empty() && name.empty() ? nullptr : createPlugin(id, name);
        if (created == nullptr)
        {
            // An identifier its factory does not know the rack reports itself.
            if (id.empty())
                entryLeftOut(memberOfEntry("path", state, "a module identifier expected"));
            return;
        }
        if (created->setState(state))
        {
            entryTaken(created, state);
            into.push_back(created);
            return;
        }
        // A module takes every state object that carries its uid as a string.
        const picojson::value* uid = Json::member(state, "uid");
        const std::string kind = created->getPath();
        entryLeftOut(uid == nullptr || !uid->is<std::string>()
                         ? "\"uid\" of a " + kind + " module (a string expected)"
                         : "the state of the " + kind + " module \"" + name + "\"");
        created->destroy();
    }

    // The element itself, then numClones copies whose names carry "[2]", "[3]" ...
    void createClones(picojson::value& element, List& into)
    {
        const std::string original = Json::stringOr(element, "uid");
        std::int64_t clones = Json::integerOr(element, "numClones", 0);
        // A damaged or hostile count must not make the engine build millions of modules.
        clones = std::clamp<std::int64_t>(clones, 0, maxClones);

        createFromState(element, into);
        picojson::value copy = element;
        std::string previousSuffix = "[1]";
        for (std::int64_t k = 2; k <= clones + 1; ++k)
        {
            const std::string suffix = "[" + std::to_string(k) + "]";
            Serializable::updateValueForKeys(copy, {"uid", "mainEnv", "self", "instanceName"}, [&](std::string& text) {
                const std::size_t at = text.find(previousSuffix);
                if (at != std::string::npos)
                    text.replace(at, previousSuffix.size(), suffix);
                else
                    text += suffix;
            });
            picojson::object& members = copy.get<picojson::object>();
            members["clonedFrom_"] = picojson::value(original);
            members["cloneIndex_"] = picojson::value(k - 1);
            members["editorCollapsed"] = picojson::value(true);
            createFromState(copy, into);
            previousSuffix = suffix;
        }
    }
};

} // namespace Tamber
