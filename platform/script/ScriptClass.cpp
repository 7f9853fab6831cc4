#include "platform/script/ScriptClass.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace Platform::Script {

bool ClassRecord::isSameOrBaseOf(const ClassRecord& other) const noexcept
{
    for (const ClassRecord* record = &other; record != nullptr; record = record->base_)
        if (record == this)
            return true;
    return false;
}

bool ClassRecord::castTo(const ClassRecord& target, void* ptr, void*& out) const noexcept
{
    const ClassRecord* record = this;
    while (record != &target)
    {
        if (record->base_ == nullptr)
            return false;
        if (ptr != nullptr)
            ptr = record->upcast_(ptr);
        record = record->base_;
    }
    out = ptr;
    return true;
}

ClassRecord& ClassRecord::mostDerived(void*& ptr) noexcept
{
    ClassRecord* record = this;
    bool descended = ptr != nullptr;
    while (descended)
    {
        descended = false;
        // Several children match when a class derives natively from a sibling's class
        // but is scripted as its sibling (a platform item built on a generic item's
        // view); the one declared later is then the more specific.
        for (auto child = record->derived_.rbegin(); child != record->derived_.rend(); ++child)
        {
            if ((*child)->downcast_ == nullptr)
                continue;
            if (void* converted = (*child)->downcast_(ptr))
            {
                record = *child;
                ptr = converted;
                descended = true;
                break;
            }
        }
    }
    return *record;
}

bool ClassRecord::setBase(ClassRecord& base, Cast upcast, Cast downcast)
{
    if (isSameOrBaseOf(base))
        return false;
    if (base_ != &base)
    {
        base.derived_.push_back(this);
        if (base_ != nullptr)
        {
            auto& siblings = base_->derived_;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        }
    }
    base_ = &base;
    upcast_ = upcast;
    downcast_ = downcast;
    return true;
}

namespace Detail {

namespace {

constexpr const char* pointerKey = DUK_HIDDEN_SYMBOL("native");
constexpr const char* recordKey = DUK_HIDDEN_SYMBOL("class");
constexpr const char* filedKeys = DUK_HIDDEN_SYMBOL("keys");

// The key of a native object seen as one class: its address as that class and the
// class. Objects with several bound bases are filed under one key per base, so
// pushing any of those pointers finds the same script object.
struct ObjectKey
{
    char text[48];
};

ObjectKey keyOf(const void* ptr, const ClassRecord& record) noexcept
{
    ObjectKey key{};
    std::snprintf(key.text, sizeof(key.text), "%" PRIxPTR ":%x", reinterpret_cast<std::uintptr_t>(ptr),
                  static_cast<unsigned>(record.id()));
    return key;
}

void pushStashEntry(duk_context* ctx, const char* name)
{
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, name);
    duk_remove(ctx, -2);
}

// Cuts the object at index loose: its link becomes null and its filed keys go.
void detachObject(duk_context* ctx, duk_idx_t index)
{
    index = duk_normalize_index(ctx, index);
    pushStashEntry(ctx, "objects");
    const duk_idx_t objects = duk_get_top_index(ctx);
    if (duk_get_prop_string(ctx, index, filedKeys))
    {
        const duk_size_t count = duk_get_length(ctx, -1);
        for (duk_size_t i = 0; i < count; ++i)
        {
            duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
            duk_dup_top(ctx);
            duk_get_prop(ctx, objects);
            // Another object may have been filed under the key since.
            const bool ours = duk_strict_equals(ctx, -1, index);
            duk_pop(ctx);
            if (ours)
                duk_del_prop(ctx, objects);
            else
                duk_pop(ctx);
        }
    }
    duk_pop_2(ctx);
    duk_del_prop_string(ctx, index, filedKeys);
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_string(ctx, index, pointerKey);
}

} // namespace

void pushPrototype(duk_context* ctx, const ClassRecord& record)
{
    pushStashEntry(ctx, "prototypes");
    if (!duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(record.id())))
    {
        duk_pop(ctx);
        duk_push_object(ctx);
        if (record.base() != nullptr)
        {
            pushPrototype(ctx, *record.base());
            duk_set_prototype(ctx, -2);
        }
        duk_dup_top(ctx);
        duk_put_prop_index(ctx, -3, static_cast<duk_uarridx_t>(record.id()));
    }
    duk_remove(ctx, -2);
}

void linkPrototypes(duk_context* ctx, const ClassRecord& derived, const ClassRecord& base)
{
    pushPrototype(ctx, derived);
    pushPrototype(ctx, base);
    duk_set_prototype(ctx, -2);
    duk_pop(ctx);
}

void attachNative(duk_context* ctx, duk_idx_t index, ClassRecord& record, void* ptr)
{
    index = duk_normalize_index(ctx, index);
    duk_push_pointer(ctx, ptr);
    duk_put_prop_string(ctx, index, pointerKey);
    duk_push_pointer(ctx, &record);
    duk_put_prop_string(ctx, index, recordKey);

    pushStashEntry(ctx, "objects");
    duk_push_array(ctx);
    duk_uarridx_t count = 0;
    const ClassRecord* current = &record;
    void* currentPtr = ptr;
    while (current != nullptr)
    {
        const ObjectKey key = keyOf(currentPtr, *current);
        duk_push_string(ctx, key.text);
        duk_put_prop_index(ctx, -2, count++);
        duk_dup(ctx, index);
        duk_put_prop_string(ctx, -3, key.text);
        const ClassRecord* base = current->base();
        if (base != nullptr)
            current->castTo(*base, currentPtr, currentPtr);
        current = base;
    }
    duk_put_prop_string(ctx, index, filedKeys);
    duk_pop(ctx);
}

void pushNative(duk_context* ctx, ClassRecord& record, void* ptr)
{
    if (ptr == nullptr)
    {
        duk_push_null(ctx);
        return;
    }
    void* derivedPtr = ptr;
    ClassRecord& derived = record.mostDerived(derivedPtr);

    const ObjectKey key = keyOf(ptr, record);
    pushStashEntry(ctx, "objects");
    const bool filed = duk_get_prop_string(ctx, -1, key.text) != 0;
    duk_remove(ctx, -2);
    if (filed)
    {
        ClassRecord* filedRecord = nullptr;
        void* filedPtr = nullptr;
        // While an object is being destroyed its run-time type is already a base,
        // so a filed object of a more derived class is still the right one. A
        // filed object of an unrelated class is a leftover of an object that died
        // without being invalidated; it must not stand for this one.
        if (readNative(ctx, -1, filedRecord, filedPtr) && filedPtr != nullptr && derived.isSameOrBaseOf(*filedRecord))
            return;
        detachObject(ctx, -1);
    }
    duk_pop(ctx);

    duk_push_object(ctx);
    pushPrototype(ctx, derived);
    duk_set_prototype(ctx, -2);
    attachNative(ctx, -1, derived, derivedPtr);
}

bool readNative(duk_context* ctx, duk_idx_t index, ClassRecord*& record, void*& ptr)
{
    if (!duk_is_object(ctx, index))
        return false;
    index = duk_normalize_index(ctx, index);
    duk_get_prop_string(ctx, index, recordKey);
    record = static_cast<ClassRecord*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    if (record == nullptr)
        return false;
    duk_get_prop_string(ctx, index, pointerKey);
    ptr = duk_get_pointer(ctx, -1);
    duk_pop(ctx);
    return true;
}

bool hasNative(duk_context* ctx, const ClassRecord& record, void* ptr)
{
    if (ptr == nullptr)
        return false;
    const ObjectKey key = keyOf(ptr, record);
    pushStashEntry(ctx, "objects");
    const bool filed = duk_get_prop_string(ctx, -1, key.text) != 0;
    duk_pop_2(ctx);
    return filed;
}

void detachNative(duk_context* ctx, const ClassRecord& record, void* ptr)
{
    if (ptr == nullptr)
        return;
    const ObjectKey key = keyOf(ptr, record);
    pushStashEntry(ctx, "objects");
    if (duk_get_prop_string(ctx, -1, key.text))
        detachObject(ctx, -1);
    duk_pop_2(ctx);
}

} // namespace Detail

} // namespace Platform::Script
