#include "platform/script/ScriptHeap.h"

#include "platform/script/ScriptBinding.h"
#include "platform/script/ScriptClass.h"

#include <cstdio>
#include <cstdlib>

namespace Platform::Script {

namespace {

void copyMessage(char* target, std::size_t capacity, const char* message) noexcept
{
    std::snprintf(target, capacity, "%s", message != nullptr ? message : "");
}

} // namespace

// Every block carries its size and its place in the heap's list of blocks: the cap
// is kept exactly, and the memory of an abandoned heap can be freed without running
// any interpreter code. The header keeps blocks aligned as malloc's own are.
struct alignas(std::max_align_t) Heap::Block
{
    Block* previous;
    Block* next;
    std::size_t size;
};

void Heap::link(Block* block) noexcept
{
    block->previous = nullptr;
    block->next = blocks_;
    if (blocks_ != nullptr)
        blocks_->previous = block;
    blocks_ = block;
}

void Heap::unlink(Block* block) noexcept
{
    if (block->previous != nullptr)
        block->previous->next = block->next;
    else
        blocks_ = block->next;
    if (block->next != nullptr)
        block->next->previous = block->previous;
}

Heap::Heap(const HeapOptions& options) : options_(options) {}

std::unique_ptr<Heap> Heap::create(const HeapOptions& options)
{
    std::unique_ptr<Heap> heap(new Heap(options));
    heap->context_ = duk_create_heap(&Heap::allocate, &Heap::reallocate, &Heap::release, heap.get(), &Heap::onFatal);
    if (heap->context_ == nullptr)
        return nullptr;

    // The stash keeps the class prototypes and the map from native objects to
    // their script objects; scripts cannot reach it.
    const Status status = heap->run(heap->context_, [](duk_context* ctx) noexcept -> duk_ret_t {
        duk_push_heap_stash(ctx);
        duk_push_object(ctx);
        duk_put_prop_literal(ctx, -2, "prototypes");
        duk_push_object(ctx);
        duk_put_prop_literal(ctx, -2, "objects");
        duk_pop(ctx);
        return 0;
    });
    if (status != Status::ok)
        return nullptr;
    return heap;
}

Heap::~Heap()
{
    if (context_ != nullptr && !abandoned_)
    {
        closing_ = true;
        std::jmp_buf target;
        if (setjmp(target) == 0)
        {
            fatalTarget_ = &target;
            duk_destroy_heap(context_);
        }
        fatalTarget_ = nullptr;
    }
    context_ = nullptr;
    // After a fatal error the interpreter's structures cannot be trusted, but its
    // blocks are all known here.
    while (blocks_ != nullptr)
    {
        Block* block = blocks_;
        unlink(block);
        std::free(block);
    }
}

Heap* Heap::of(duk_context* ctx) noexcept
{
    if (ctx == nullptr)
        return nullptr;
    duk_memory_functions functions{};
    duk_get_memory_functions(ctx, &functions);
    if (functions.alloc_func != &Heap::allocate)
        return nullptr;
    return static_cast<Heap*>(functions.udata);
}

Status Heap::runRaw(duk_context* ctx, duk_safe_call_function function, void* data, duk_idx_t nargs,
                    duk_idx_t nrets) noexcept
{
    if (ctx == nullptr || context_ == nullptr || abandoned_ || closing_)
        return Status::unavailable;

    // Nested entries (native code called from a script calling back in) share the
    // outermost jump target: after a fatal error nothing between it and the
    // fatal point may run again.
    if (fatalTarget_ != nullptr)
        return duk_safe_call(ctx, function, data, nargs, nrets) == DUK_EXEC_SUCCESS ? Status::ok : Status::error;

    std::jmp_buf target;
    if (setjmp(target) != 0)
    {
        fatalTarget_ = nullptr;
        abandoned_ = true;
        return Status::fatal;
    }
    fatalTarget_ = &target;
    const duk_int_t result = duk_safe_call(ctx, function, data, nargs, nrets);
    fatalTarget_ = nullptr;
    return result == DUK_EXEC_SUCCESS ? Status::ok : Status::error;
}

void Heap::recordNativeFailure(const char* what) noexcept
{
    nativeFailure_.pending = true;
    copyMessage(nativeFailure_.what, sizeof(nativeFailure_.what), what);
}

ClassRecord* Heap::findClass(std::type_index type) const noexcept
{
    const auto found = classes_.find(type);
    return found != classes_.end() ? found->second.get() : nullptr;
}

ClassRecord& Heap::addClass(std::unique_ptr<ClassRecord> record)
{
    const std::type_index type = record->type();
    auto& slot = classes_[type];
    slot = std::move(record);
    return *slot;
}

NativeCallable* Heap::keep(std::unique_ptr<NativeCallable> callable)
{
    callables_.push_back(std::move(callable));
    return callables_.back().get();
}

void* Heap::allocate(void* data, duk_size_t size)
{
    auto* heap = static_cast<Heap*>(data);
    if (size > heap->options_.memoryLimit - heap->bytesInUse_)
        return nullptr;
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block == nullptr)
        return nullptr;
    block->size = size;
    heap->link(block);
    heap->bytesInUse_ += size;
    return block + 1;
}

void* Heap::reallocate(void* data, void* memory, duk_size_t size)
{
    if (memory == nullptr)
        return allocate(data, size);
    auto* heap = static_cast<Heap*>(data);
    Block* block = static_cast<Block*>(memory) - 1;
    const std::size_t oldSize = block->size;
    if (size > oldSize && size - oldSize > heap->options_.memoryLimit - heap->bytesInUse_)
        return nullptr;
    heap->unlink(block);
    auto* moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
    if (moved == nullptr)
    {
        heap->link(block);
        return nullptr;
    }
    moved->size = size;
    heap->link(moved);
    heap->bytesInUse_ = heap->bytesInUse_ - oldSize + size;
    return moved + 1;
}

void Heap::release(void* data, void* memory)
{
    if (memory == nullptr)
        return;
    auto* heap = static_cast<Heap*>(data);
    Block* block = static_cast<Block*>(memory) - 1;
    heap->unlink(block);
    heap->bytesInUse_ -= block->size;
    std::free(block);
}

void Heap::onFatal(void* data, const char* message)
{
    auto* heap = static_cast<Heap*>(data);
    if (heap != nullptr)
    {
        copyMessage(heap->fatalMessage_, sizeof(heap->fatalMessage_), message);
        heap->abandoned_ = true;
        if (heap->fatalTarget_ != nullptr)
            std::longjmp(*heap->fatalTarget_, 1);
    }
    // Only reachable when someone entered the interpreter without Heap::run: duktape
    // would abort right after this handler returns anyway.
    std::fprintf(stderr, "script engine: fatal error outside a guarded call: %s\n", message != nullptr ? message : "");
    std::abort();
}

} // namespace Platform::Script
