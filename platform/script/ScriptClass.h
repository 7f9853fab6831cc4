#pragma once

#include "platform/script/ScriptHeap.h"

#include <duktape.h>

#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Platform::Script {

// The run-time record of one native class bound into a heap: its script
// prototype (kept in the heap stash under id), its script base class and the
// conversions between the two. A script object holds a native pointer typed as its
// record's class; reaching a base class always goes through the stored up-casts,
// so classes with several C++ bases get the right sub-object (a void* is never
// reinterpreted as another class).
class ClassRecord
{
public:
    using Cast = void* (*)(void*);

    ClassRecord(std::type_index type, int id, bool polymorphic) : type_(type), id_(id), polymorphic_(polymorphic) {}

    /** The native class. */
    std::type_index type() const noexcept { return type_; }

    /** The key of the class prototype in the heap stash. */
    int id() const noexcept { return id_; }

    /** The script base class, null when none was declared. */
    ClassRecord* base() const noexcept { return base_; }

    /** True when the native class has virtual functions (run-time type lookups work). */
    bool isPolymorphic() const noexcept { return polymorphic_; }

    /** True when this is other or one of other's script base classes. */
    bool isSameOrBaseOf(const ClassRecord& other) const noexcept;

    /**
     * Converts ptr, a pointer to this record's class, into a pointer to target's
     * class through the base links. False when target is not this class nor one of
     * its bases.
     */
    bool castTo(const ClassRecord& target, void* ptr, void*& out) const noexcept;

    /**
     * The most derived registered class of the object ptr points to, found with
     * run-time casts down the derived links; ptr is converted to match.
     */
    ClassRecord& mostDerived(void*& ptr) noexcept;

    /**
     * Declares base as this class's script base (replacing an earlier one); false
     * when that would make a cycle. May throw std::bad_alloc, changing nothing.
     */
    bool setBase(ClassRecord& base, Cast upcast, Cast downcast);

private:
    std::type_index type_;
    int id_;
    bool polymorphic_;
    ClassRecord* base_ = nullptr;
    Cast upcast_ = nullptr;   // this class -> base class
    Cast downcast_ = nullptr; // base class -> this class, null when it cannot be checked
    std::vector<ClassRecord*> derived_;
};

namespace Detail {

// Duktape side of the class records; each may throw a script error, so they run
// only inside Heap::run.

/** Pushes the prototype of record, making it (linked to its base's) on first use. */
void pushPrototype(duk_context* ctx, const ClassRecord& record);

/** Sets the prototype of derived's prototype object to base's. */
void linkPrototypes(duk_context* ctx, const ClassRecord& derived, const ClassRecord& base);

/**
 * Pushes the script object of the native object ptr (typed as record's class):
 * the one filed for it, else a new object with the prototype of its most derived
 * registered class, filed from now on. A null ptr pushes null.
 */
void pushNative(duk_context* ctx, ClassRecord& record, void* ptr);

/** Links the object at index to ptr (typed as record's class) and files the pair. */
void attachNative(duk_context* ctx, duk_idx_t index, ClassRecord& record, void* ptr);

/**
 * Reads the native link of the object at index: false when it has none (not a
 * bound object); ptr is null after the object was invalidated.
 */
bool readNative(duk_context* ctx, duk_idx_t index, ClassRecord*& record, void*& ptr);

/** True when a script object is filed for ptr (typed as record's class). */
bool hasNative(duk_context* ctx, const ClassRecord& record, void* ptr);

/** Cuts the script object of ptr (typed as record's class) loose, when there is one. */
void detachNative(duk_context* ctx, const ClassRecord& record, void* ptr);

template <class Base, class Derived>
void* upcast(void* p) noexcept
{
    return static_cast<Base*>(static_cast<Derived*>(p));
}

template <class Base, class Derived>
void* downcast(void* p) noexcept
{
    if constexpr (std::is_polymorphic_v<Base>)
        return dynamic_cast<Derived*>(static_cast<Base*>(p));
    else
        return nullptr;
}

} // namespace Detail

template <class T>
ClassRecord& Heap::classFor()
{
    static_assert(std::is_class_v<T>, "only classes are bound");
    const std::type_index type(typeid(T));
    if (auto* found = findClass(type))
        return *found;
    return addClass(std::make_unique<ClassRecord>(type, static_cast<int>(classes_.size()), std::is_polymorphic_v<T>));
}

} // namespace Platform::Script
