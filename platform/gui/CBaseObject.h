#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

namespace VSTGUI {

/** Message names are compared by text. */
using IdStringPtr = const char*;

/** What a receiver did with a message. */
enum CMessageResult : int32_t
{
    kMessageUnknown = 0,
    kMessageNotified = 1,
};

/** Sent to a view's parent after the view changed its size. */
inline constexpr IdStringPtr kMsgViewSizeChanged = "kMsgViewSizeChanged";

// The reference-counted base of views, bitmaps, fonts and timers. A new object holds
// one reference, its creator's; forget drops one and deletes the object with the last.
// A class answers isTypeOf for its own name and every base's name.
//
// Threads: the UI thread (reference counts are not atomic, as views live there).
class CBaseObject
{
public:
    CBaseObject() = default;
    virtual ~CBaseObject() = default;

    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    /** Adds a reference. */
    void remember() noexcept { ++references_; }
    /** Drops a reference; the last one deletes the object. */
    void forget() noexcept
    {
        if (--references_ == 0)
            delete this;
    }
    /** The number of references held. */
    int32_t getNbReference() const noexcept { return references_; }

    /** A message from sender; the base knows none. */
    virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message)
    {
        (void)sender;
        (void)message;
        return kMessageUnknown;
    }

    /** The class's own name. */
    virtual const char* getClassName() const { return "CBaseObject"; }
    /** True for the name of this class or of any of its bases. */
    virtual bool isTypeOf(const char* name) const { return std::strcmp(name, "CBaseObject") == 0; }

private:
    int32_t references_ = 1;
};

// Declares getClassName and isTypeOf of a class whose direct base is Base.
#define VANTOR_GUI_CLASS(Name, Base)                                  \
    const char* getClassName() const override                         \
    {                                                                 \
        return #Name;                                                 \
    }                                                                 \
    bool isTypeOf(const char* name) const override                    \
    {                                                                 \
        return std::strcmp(name, #Name) == 0 || Base::isTypeOf(name); \
    }

/** Holds one reference to an object for the scope; null is allowed. */
template <typename T>
class SharedPointer
{
public:
    SharedPointer() noexcept = default;
    /** Takes over a reference the caller owns when adopt is true, else adds one. */
    SharedPointer(T* object, bool adopt = false) noexcept : object_(object)
    {
        if (object_ != nullptr && !adopt)
            object_->remember();
    }
    SharedPointer(const SharedPointer& other) noexcept : SharedPointer(other.object_) {}
    SharedPointer& operator=(const SharedPointer& other) noexcept
    {
        SharedPointer copy(other);
        std::swap(object_, copy.object_);
        return *this;
    }
    ~SharedPointer()
    {
        if (object_ != nullptr)
            object_->forget();
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

} // namespace VSTGUI
