#pragma once

#include <duktape.h>

#include <csetjmp>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Platform::Script {

class ClassRecord;
class NativeCallable;

/** How a guarded piece of interpreter work ended. */
enum class Status
{
    ok,         ///< the work ran to its end
    error,      ///< a script error was thrown; with nrets >= 1 its value is on the stack top
    fatal,      ///< the interpreter hit a fatal error; the heap is abandoned
    unavailable ///< no usable heap (none made, already abandoned or shutting down)
};

/** Limits of one interpreter heap. */
struct HeapOptions
{
    /** Bytes the heap may hold at once; past it allocations fail and scripts get "alloc failed". */
    std::size_t memoryLimit = std::size_t(256) << 20;
};

// One duktape heap with the state the binding layer keeps beside it: a capped
// allocator, the fatal-error handler, the class records and the native callables
// registered into it.
//
// Debian's duktape unwinds script errors with longjmp and aborts the process on a
// fatal error unless the handler never returns. So every entry into the
// interpreter goes through run(): the work runs inside duk_safe_call (script errors
// become Status::error), and the outermost entry also sets a jump target that the
// fatal handler returns to (Status::fatal). A heap that had a fatal error is never
// touched again, not even to destroy it: its blocks are freed by the allocator's
// own list when the Heap object goes.
class Heap
{
public:
    /** A new heap, or null when duktape cannot make one. */
    static std::unique_ptr<Heap> create(const HeapOptions& options = {});

    /** Destroys the interpreter heap (finalizers run, native calls are refused meanwhile). */
    ~Heap();

    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    /** The duktape context of this heap. */
    duk_context* context() const noexcept { return context_; }

    /** The heap that owns ctx; null for a context this layer did not make. */
    static Heap* of(duk_context* ctx) noexcept;

    /** Bytes allocated by the interpreter right now. */
    std::size_t bytesInUse() const noexcept { return bytesInUse_; }

    /** The allocation cap. */
    std::size_t memoryLimit() const noexcept { return options_.memoryLimit; }

    /** True once a fatal error made the heap unusable. */
    bool isAbandoned() const noexcept { return abandoned_; }

    /** True while interpreter work runs (a script may be running further up the stack). */
    bool isRunning() const noexcept { return fatalTarget_ != nullptr; }

    /** True while the heap is being destroyed; native calls are refused then. */
    bool isClosing() const noexcept { return closing_; }

    /** The message of the fatal error, empty when there was none. */
    const char* fatalMessage() const noexcept { return fatalMessage_; }

    /**
     * Runs body(ctx) protected, with nargs values from the stack as its input and
     * nrets values left as its output (the error value when it threw). ctx is this
     * heap's context or, inside a native call, the context of the script thread that
     * made the call. body must be noexcept and must keep no object with a
     * non-trivial destructor alive across a duktape call that may throw: such a
     * call unwinds body's frame with longjmp.
     */
    template <class F>
    Status run(duk_context* ctx, F&& body, duk_idx_t nargs = 0, duk_idx_t nrets = 0) noexcept
    {
        using Body = std::remove_reference_t<F>;
        static_assert(std::is_nothrow_invocable_r_v<duk_ret_t, Body&, duk_context*>,
                      "interpreter work must be noexcept and return duk_ret_t");
        return runRaw(ctx, &thunk<Body>, const_cast<void*>(static_cast<const void*>(&body)), nargs, nrets);
    }

    // A native exception (a C++ exception thrown by bound native code) ends the
    // evaluation that caused it. The trampolines record it here; the entry points
    // save and clear the record on the way in and read it on the way out.
    struct NativeFailure
    {
        bool pending = false;
        char what[200] = {};
    };

    /** Records a native exception of the current evaluation. */
    void recordNativeFailure(const char* what) noexcept;

    /** The native exception of the current evaluation. */
    const NativeFailure& nativeFailure() const noexcept { return nativeFailure_; }

    /** Replaces the native-exception record (entry points restore the outer one). */
    void setNativeFailure(const NativeFailure& failure) noexcept { nativeFailure_ = failure; }

    /** The record of class T, made on first use (may throw std::bad_alloc). */
    template <class T>
    ClassRecord& classFor();

    /** The record of a type, null when none was made. */
    ClassRecord* findClass(std::type_index type) const noexcept;

    /** Takes ownership of a native callable bound into this heap; answers it. */
    NativeCallable* keep(std::unique_ptr<NativeCallable> callable);

private:
    explicit Heap(const HeapOptions& options);

    ClassRecord& addClass(std::unique_ptr<ClassRecord> record);
    Status runRaw(duk_context* ctx, duk_safe_call_function function, void* data, duk_idx_t nargs,
                  duk_idx_t nrets) noexcept;

    template <class F>
    static duk_ret_t thunk(duk_context* ctx, void* data)
    {
        return (*static_cast<F*>(data))(ctx);
    }

    struct Block;
    void link(Block* block) noexcept;
    void unlink(Block* block) noexcept;

    static void* allocate(void* heap, duk_size_t size);
    static void* reallocate(void* heap, void* block, duk_size_t size);
    static void release(void* heap, void* block);
    [[noreturn]] static void onFatal(void* heap, const char* message);

    HeapOptions options_;
    duk_context* context_ = nullptr;
    std::size_t bytesInUse_ = 0;
    Block* blocks_ = nullptr;
    std::jmp_buf* fatalTarget_ = nullptr;
    bool abandoned_ = false;
    bool closing_ = false;
    char fatalMessage_[200] = {};
    NativeFailure nativeFailure_;
    std::unordered_map<std::type_index, std::unique_ptr<ClassRecord>> classes_;
    std::vector<std::unique_ptr<NativeCallable>> callables_;
};

} // namespace Platform::Script
