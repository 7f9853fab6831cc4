#pragma once

#include "platform/script/ScriptClass.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ScriptHeap.h"
#include "platform/script/ScriptValues.h"

#include <duktape.h>

#include <exception>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Binding native classes and functions into a script heap.
//
//     using namespace Platform::Script;
//     registerConstructor<Knob, std::string, int>(ctx, "Knob");          // new Knob("k", 3)
//     registerMethod(ctx, "setValue", &Knob::setValue);                  // knob.setValue(0.5)
//     registerMethod<Knob>(ctx, "reset", [](Knob& k) { k.setValue(0); });
//     registerProperty(ctx, "value", &Knob::getValue, &Knob::setValue);  // knob.value = 1
//     registerProperty(ctx, "name", &Knob::getName, nullptr);            // read only
//     setBaseClass<Item, Knob>(ctx);                                     // Knob objects are Items
//     registerFunction(ctx, "sleep", [](int ms) { ... });                // global function
//
// Every registration answers false when the heap cannot take it (no heap made by
// this layer, out of memory, abandoned). Native functions have a fixed argument
// count: extra arguments are dropped, missing ones arrive as undefined. Arguments
// are converted by Argument<T>, results by Result<T> (ScriptValues.h). A C++
// exception thrown by bound code never crosses the interpreter: it ends the current
// evaluation silently (see evaluate in ScriptCalls.h).
namespace Platform::Script {

// A native function bound into a heap, owned by the heap. invoke reads the call's
// arguments from the stack, runs the native code and tells the trampoline how to
// finish; it never throws and never raises a script error itself.
class NativeCallable
{
public:
    explicit NativeCallable(duk_idx_t arity) noexcept : arity_(arity) {}
    virtual ~NativeCallable() = default;

    /** The fixed number of script arguments. */
    duk_idx_t arity() const noexcept { return arity_; }

    virtual void invoke(Heap& heap, duk_context* ctx, CallOutcome& outcome) noexcept = 0;

private:
    duk_idx_t arity_;
};

namespace Detail {

template <class... T>
struct TypeList
{
};

template <class List>
struct Split;

template <class First, class... Rest>
struct Split<TypeList<First, Rest...>>
{
    using Head = First;
    using Tail = TypeList<Rest...>;
};

// Return type, parameters and (for member functions) class of a callable.
template <class F>
struct CallableTraits;

template <class R, class... A>
struct FreeSignature
{
    using Return = R;
    using Params = TypeList<A...>;
    using Class = void;
    static constexpr bool member = false;
};

template <class C, class R, class... A>
struct MemberSignature
{
    using Return = R;
    using Params = TypeList<A...>;
    using Class = C;
    static constexpr bool member = true;
};

template <class R, class... A>
struct CallableTraits<R (*)(A...)> : FreeSignature<R, A...>
{
};
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept> : FreeSignature<R, A...>
{
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...)> : MemberSignature<C, R, A...>
{
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const> : MemberSignature<C, R, A...>
{
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) noexcept> : MemberSignature<C, R, A...>
{
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : MemberSignature<C, R, A...>
{
};

template <class F>
struct CallableTraits
{
    using Call = CallableTraits<decltype(&F::operator())>;
    using Return = typename Call::Return;
    using Params = typename Call::Params;
    using Class = void;
    static constexpr bool member = false;
};

template <class... Args, class Tuple, std::size_t... I>
bool readArguments(Heap& heap, duk_context* ctx, CallOutcome& outcome, Tuple& storage,
                   std::index_sequence<I...>) noexcept
{
    static_cast<void>(heap), static_cast<void>(ctx), static_cast<void>(outcome), static_cast<void>(storage);
    return (Argument<ValueType<Args>>::read(heap, ctx, static_cast<duk_idx_t>(I), static_cast<int>(I),
                                            std::get<I>(storage), outcome) &&
            ...);
}

/** Pushes a result inside a guarded step and sets the outcome to return it. */
template <class Value, class Prepared, class V>
void pushResult(Heap& heap, duk_context* ctx, CallOutcome& outcome, const Prepared& prepared, const V& value) noexcept
{
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        Result<Value>::push(c, prepared, value);
        return 1;
    };
    if (outcome.take(heap.run(ctx, body, 0, 1)))
        outcome.kind = CallOutcome::Kind::value;
}

/**
 * Reads the arguments declared by Args, runs call with them and pushes its result
 * of type R (none for void). C++ exceptions end here as native failures.
 */
template <class R, class... Args, class Call>
void invokeNative(Heap& heap, duk_context* ctx, CallOutcome& outcome, Call&& call) noexcept
{
    std::tuple<typename Argument<ValueType<Args>>::Storage...> storage{};
    if (!readArguments<Args...>(heap, ctx, outcome, storage, std::index_sequence_for<Args...>{}))
        return;
    try
    {
        if constexpr (std::is_void_v<R>)
        {
            std::apply(call, storage);
            outcome.kind = CallOutcome::Kind::nothing;
        }
        else
        {
            using Value = ValueType<R>;
            const auto prepared = Result<Value>::prepare(heap);
            decltype(auto) result = std::apply(call, storage);
            pushResult<Value>(heap, ctx, outcome, prepared, result);
        }
    }
    catch (const ScriptError& error)
    {
        duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", error.what());
        outcome.kind = CallOutcome::Kind::rethrow;
    }
    catch (const std::exception& exception)
    {
        outcome.nativeFailure(heap, exception.what());
    }
    catch (...)
    {
        outcome.nativeFailure(heap, "native exception");
    }
}

/** Reads this as a native object of class target; false with "Invalid native object for 'this'". */
bool readThis(Heap& heap, duk_context* ctx, ClassRecord& target, void*& out, CallOutcome& outcome) noexcept;

template <class Cls>
bool readThisAs(Heap& heap, duk_context* ctx, Cls*& self, CallOutcome& outcome) noexcept
{
    ClassRecord* target = nullptr;
    try
    {
        target = &heap.classFor<Cls>();
    }
    catch (...)
    {
        outcome.nativeFailure(heap, "out of memory");
        return false;
    }
    void* ptr = nullptr;
    if (!readThis(heap, ctx, *target, ptr, outcome))
        return false;
    self = static_cast<Cls*>(ptr);
    return true;
}

template <bool byPointer, class F, class Cls, class... A>
decltype(auto) callOn(F& function, Cls* self, A&... args)
{
    if constexpr (std::is_member_function_pointer_v<F>)
        return (self->*function)(args...);
    else if constexpr (byPointer)
        return function(self, args...);
    else
        return function(*self, args...);
}

// A member of a class: a method, a property getter or (with discard) a setter.
template <class Cls, bool byPointer, bool discard, class F, class R, class... Args>
class BoundMethod final : public NativeCallable
{
public:
    explicit BoundMethod(F function) : NativeCallable(sizeof...(Args)), function_(std::move(function)) {}

    void invoke(Heap& heap, duk_context* ctx, CallOutcome& outcome) noexcept override
    {
        Cls* self = nullptr;
        if (!readThisAs<Cls>(heap, ctx, self, outcome))
            return;
        using Returned = std::conditional_t<discard, void, R>;
        invokeNative<Returned, Args...>(heap, ctx, outcome, [this, self](auto&... args) -> Returned {
            if constexpr (std::is_void_v<Returned>)
                static_cast<void>(callOn<byPointer>(function_, self, args...));
            else
                return callOn<byPointer>(function_, self, args...);
        });
    }

private:
    F function_;
};

// A global function.
template <class F, class R, class... Args>
class BoundFunction final : public NativeCallable
{
public:
    explicit BoundFunction(F function) : NativeCallable(sizeof...(Args)), function_(std::move(function)) {}

    void invoke(Heap& heap, duk_context* ctx, CallOutcome& outcome) noexcept override
    {
        invokeNative<R, Args...>(heap, ctx, outcome, [this](auto&... args) -> R { return function_(args...); });
    }

private:
    F function_;
};

// A constructor: a global function that must be called with new and answers the
// script object of the native object its factory made.
template <class Cls, class F, class... Args>
class BoundConstructor final : public NativeCallable
{
public:
    explicit BoundConstructor(F factory) : NativeCallable(sizeof...(Args)), factory_(std::move(factory)) {}

    void invoke(Heap& heap, duk_context* ctx, CallOutcome& outcome) noexcept override
    {
        if (!duk_is_constructor_call(ctx))
        {
            outcome.raise("Constructor must be called with new T().");
            return;
        }
        invokeNative<Cls*, Args...>(heap, ctx, outcome, [this](auto&... args) -> Cls* { return factory_(args...); });
    }

private:
    F factory_;
};

template <class Cls, bool byPointer, bool discard, class F, class R, class... Args>
std::unique_ptr<NativeCallable> makeMethod(F function, TypeList<Args...>)
{
    return std::make_unique<BoundMethod<Cls, byPointer, discard, F, R, Args...>>(std::move(function));
}

/** Binds a member function of Cls (or a base) or a callable taking Cls& or Cls* first. */
template <class Cls, bool discard, class F>
std::unique_ptr<NativeCallable> bindMember(F function)
{
    using Traits = CallableTraits<F>;
    if constexpr (Traits::member)
    {
        static_assert(std::is_base_of_v<typename Traits::Class, Cls>, "member function of an unrelated class");
        return makeMethod<Cls, false, discard, F, typename Traits::Return>(std::move(function),
                                                                           typename Traits::Params{});
    }
    else
    {
        using Self = typename Split<typename Traits::Params>::Head;
        using SelfClass = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<Self>>>;
        static_assert(std::is_base_of_v<SelfClass, Cls>, "the first parameter must take the object");
        return makeMethod<Cls, std::is_pointer_v<Self>, discard, F, typename Traits::Return>(
            std::move(function), typename Split<typename Traits::Params>::Tail{});
    }
}

template <class F, class R, class... Args>
std::unique_ptr<NativeCallable> makeFunction(F function, TypeList<Args...>)
{
    return std::make_unique<BoundFunction<F, R, Args...>>(std::move(function));
}

template <class Cls, class F, class... Args>
std::unique_ptr<NativeCallable> makeConstructor(F factory, TypeList<Args...>)
{
    return std::make_unique<BoundConstructor<Cls, F, Args...>>(std::move(factory));
}

template <class Cls, class Given>
using MemberClass = std::conditional_t<std::is_void_v<Cls>, typename CallableTraits<std::decay_t<Given>>::Class, Cls>;

// The duktape side of registration, guarded; each answers false when the heap
// could not take it.
bool defineGlobalFunction(Heap& heap, duk_context* ctx, const char* name, NativeCallable& callable);
bool defineConstructor(Heap& heap, duk_context* ctx, const char* name, ClassRecord& record, NativeCallable& callable);
bool defineMethod(Heap& heap, duk_context* ctx, ClassRecord& record, const char* name, NativeCallable& callable);
bool defineProperty(Heap& heap, duk_context* ctx, ClassRecord& record, const char* name, NativeCallable* getter,
                    NativeCallable* setter);
bool linkBaseClass(Heap& heap, duk_context* ctx, ClassRecord& derived, ClassRecord& base);

/** Runs make (which may throw) and hands the callable to the heap; null on failure. */
template <class Make>
NativeCallable* keepCallable(Heap& heap, Make&& make) noexcept
{
    try
    {
        return heap.keep(make());
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace Detail

/** Registers a global function (a function pointer or a callable). */
template <class F>
bool registerFunction(duk_context* ctx, const char* name, F function)
{
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return false;
    using Traits = Detail::CallableTraits<F>;
    NativeCallable* callable = Detail::keepCallable(*heap, [&] {
        return Detail::makeFunction<F, typename Traits::Return>(std::move(function), typename Traits::Params{});
    });
    return callable != nullptr && Detail::defineGlobalFunction(*heap, ctx, name, *callable);
}

/**
 * Registers a method on the prototype of Cls: a member function (Cls deduced when
 * omitted) or a callable whose first parameter takes the object (Cls& or Cls*).
 */
template <class Cls = void, class F>
bool registerMethod(duk_context* ctx, const char* name, F method)
{
    using Class = Detail::MemberClass<Cls, F>;
    static_assert(!std::is_void_v<Class>, "name the class: registerMethod<Class>(ctx, name, callable)");
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return false;
    try
    {
        ClassRecord& record = heap->classFor<Class>();
        NativeCallable* callable =
            Detail::keepCallable(*heap, [&] { return Detail::bindMember<Class, false>(std::move(method)); });
        return callable != nullptr && Detail::defineMethod(*heap, ctx, record, name, *callable);
    }
    catch (...)
    {
        return false;
    }
}

/**
 * Registers an accessor property on the prototype of Cls: not enumerable, not
 * configurable. Either side may be nullptr; using the missing side raises
 * "Property does not have getter or setter.".
 */
template <class Cls = void, class Getter, class Setter>
bool registerProperty(duk_context* ctx, const char* name, Getter getter, Setter setter)
{
    constexpr bool hasGetter = !std::is_null_pointer_v<Getter>;
    constexpr bool hasSetter = !std::is_null_pointer_v<Setter>;
    using FromGetter = std::conditional_t<hasGetter, Getter, void (Detail::TypeList<>::*)()>;
    using FromSetter = std::conditional_t<hasSetter, Setter, void (Detail::TypeList<>::*)()>;
    using Class = std::conditional_t<
        !std::is_void_v<Cls>, Cls,
        std::conditional_t<hasGetter, Detail::MemberClass<void, FromGetter>, Detail::MemberClass<void, FromSetter>>>;
    static_assert(!std::is_void_v<Class>, "name the class: registerProperty<Class>(ctx, name, getter, setter)");
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return false;
    try
    {
        ClassRecord& record = heap->classFor<Class>();
        NativeCallable* get = nullptr;
        NativeCallable* set = nullptr;
        if constexpr (hasGetter)
        {
            get = Detail::keepCallable(*heap, [&] { return Detail::bindMember<Class, false>(std::move(getter)); });
            if (get == nullptr)
                return false;
        }
        if constexpr (hasSetter)
        {
            set = Detail::keepCallable(*heap, [&] { return Detail::bindMember<Class, true>(std::move(setter)); });
            if (set == nullptr)
                return false;
        }
        return Detail::defineProperty(*heap, ctx, record, name, get, set);
    }
    catch (...)
    {
        return false;
    }
}

/**
 * Registers the global constructor name for Cls with a factory callable whose
 * parameters are the script arguments and which answers the new native object.
 * `new name(args)` answers its script object; `name.prototype` is the class
 * prototype, so instanceof works. The native object is not owned by its script
 * object.
 */
template <class Cls, class F>
bool registerConstructorWith(duk_context* ctx, const char* name, F factory)
{
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return false;
    try
    {
        ClassRecord& record = heap->classFor<Cls>();
        using Traits = Detail::CallableTraits<F>;
        NativeCallable* callable = Detail::keepCallable(
            *heap, [&] { return Detail::makeConstructor<Cls>(std::move(factory), typename Traits::Params{}); });
        return callable != nullptr && Detail::defineConstructor(*heap, ctx, name, record, *callable);
    }
    catch (...)
    {
        return false;
    }
}

/** Registers the global constructor name for Cls, making objects with new Cls(args...). */
template <class Cls, class... Args>
bool registerConstructor(duk_context* ctx, const char* name)
{
    return registerConstructorWith<Cls>(ctx, name, [](Args... args) -> Cls* { return new Cls(args...); });
}

/**
 * Declares Base as the script base class of Derived: Derived's prototype gets
 * Base's as its prototype, Derived objects pass where Base is expected (through a
 * stored up-cast), and Base pointers to Derived objects reach scripts with
 * Derived's prototype. A declaration that would make a cycle is refused.
 */
template <class Base, class Derived>
bool setBaseClass(duk_context* ctx)
{
    static_assert(std::is_base_of_v<Base, Derived> && !std::is_same_v<Base, Derived>, "Base must be a base of Derived");
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return false;
    try
    {
        ClassRecord& base = heap->classFor<Base>();
        ClassRecord& derived = heap->classFor<Derived>();
        if (!derived.setBase(base, &Detail::upcast<Base, Derived>, &Detail::downcast<Base, Derived>))
            return false;
        return Detail::linkBaseClass(*heap, ctx, derived, base);
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Platform::Script
