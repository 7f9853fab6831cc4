#include "platform/script/ScriptCalls.h"

namespace Platform::Script {

namespace Detail {

std::string popText(Heap& heap, duk_context* ctx)
{
    const char* text = nullptr;
    duk_size_t length = 0;
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        text = duk_safe_to_lstring(c, -1, &length);
        return 0;
    };
    std::string result;
    // The string replaces the value in place, so text stays valid until the pop.
    if (heap.run(ctx, body) == Status::ok && text != nullptr)
    {
        try
        {
            result.assign(text, length);
        }
        catch (...)
        {
            result.clear();
        }
    }
    if (!heap.isAbandoned())
        duk_pop(ctx);
    return result;
}

Evaluation finishCall(Heap& heap, duk_context* ctx, Status status, bool threw)
{
    Evaluation result;
    if (status == Status::fatal)
    {
        result.completion = Completion::fatal;
        result.text = heap.fatalMessage();
        return result;
    }
    if (status == Status::unavailable)
        return result;
    result.completion = (threw || status == Status::error) ? Completion::scriptError : Completion::value;
    result.text = popText(heap, ctx);
    if (heap.nativeFailure().pending)
    {
        result.completion = Completion::nativeException;
        result.text = heap.nativeFailure().what;
    }
    return result;
}

void pushPath(duk_context* ctx, std::string_view path)
{
    duk_push_global_object(ctx);
    for (std::size_t start = 0;;)
    {
        const std::size_t dot = path.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? path.size() : dot;
        duk_get_prop_lstring(ctx, -1, path.data() + start, end - start);
        if (dot == std::string_view::npos)
            break;
        duk_remove(ctx, -2); // the value holds the next name
        start = dot + 1;
    }
    duk_swap_top(ctx, -2); // [holder, function] -> [function, holder]
}

void detachIfBound(Heap& heap, duk_context* ctx, const ClassRecord& record, void* ptr) noexcept
{
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        detachNative(c, record, ptr);
        return 0;
    };
    heap.run(ctx, body);
}

bool isBound(Heap& heap, duk_context* ctx, const ClassRecord& record, void* ptr) noexcept
{
    bool bound = false;
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        bound = hasNative(c, record, ptr);
        return 0;
    };
    return heap.run(ctx, body) == Status::ok && bound;
}

} // namespace Detail

Evaluation evaluate(duk_context* ctx, std::string_view source)
{
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return {};
    Detail::NativeFailureScope scope(*heap);
    bool threw = false;
    auto body = [&](duk_context* c) noexcept -> duk_ret_t {
        threw = duk_peval_lstring(c, source.data(), source.size()) != DUK_EXEC_SUCCESS;
        return 1;
    };
    const Status status = heap->run(ctx, body, 0, 1);
    return Detail::finishCall(*heap, ctx, status, threw);
}

void collectGarbage(duk_context* ctx)
{
    Heap* heap = Heap::of(ctx);
    if (heap == nullptr)
        return;
    heap->run(ctx, [](duk_context* c) noexcept -> duk_ret_t {
        duk_gc(c, 0);
        duk_gc(c, 0);
        return 0;
    });
}

} // namespace Platform::Script
