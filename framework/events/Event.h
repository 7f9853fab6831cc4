#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace picoevents {

// A membership in an event's subscriber list that ends when it is destroyed.
class ScopedCallbackIDBase
{
public:
    virtual ~ScopedCallbackIDBase() = default;
};

// A typed list of callbacks that a sender fires and receivers join and leave.
// Not locked: subscribing, unsubscribing and firing one event happen on one thread
// at a time. A callback may unsubscribe itself or any other subscriber while the
// event fires, and may fire the same event again: every fire in progress walks
// through a cursor of its own, and unsubscription moves on each cursor that points
// at the leaving node.
template <class... Args>
class Event
{
    struct Node
    {
        Node* previous = nullptr;
        Node* next = nullptr;
        std::function<void(Args&...)> callback;
        // The membership that holds the node, told when the event goes first.
        void* holder = nullptr;
    };

public:
    /** The callbacks' type: they get the fired arguments by reference. */
    using Callback = std::function<void(Args&...)>;

    // A receiver's membership; destroying it unsubscribes. Movable, not copyable.
    class ScopedCallbackID : public ScopedCallbackIDBase
    {
    public:
        ScopedCallbackID() noexcept = default;
        ScopedCallbackID(ScopedCallbackID&& other) noexcept
            : event_(std::exchange(other.event_, nullptr)), node_(std::exchange(other.node_, nullptr))
        {
            if (node_ != nullptr)
                node_->holder = this;
        }
        ScopedCallbackID& operator=(ScopedCallbackID&& other) noexcept
        {
            if (this != &other)
            {
                unsubscribe();
                event_ = std::exchange(other.event_, nullptr);
                node_ = std::exchange(other.node_, nullptr);
                if (node_ != nullptr)
                    node_->holder = this;
            }
            return *this;
        }
        ScopedCallbackID(const ScopedCallbackID&) = delete;
        ScopedCallbackID& operator=(const ScopedCallbackID&) = delete;
        ~ScopedCallbackID() override { unsubscribe(); }

        /** Leaves the event now; a second call does nothing. */
        void unsubscribe() noexcept
        {
            if (event_ != nullptr && node_ != nullptr)
                event_->unlink(node_);
            node_ = nullptr;
        }

        /** True while the membership holds a subscriber. */
        bool isSubscribed() const noexcept { return node_ != nullptr; }

    private:
        friend class Event;
        ScopedCallbackID(Event* event, Node* node) noexcept : event_(event), node_(node) { node_->holder = this; }

        /** The event is going: the membership no longer points into it. */
        void eventGone() noexcept
        {
            event_ = nullptr;
            node_ = nullptr;
        }

        Event* event_ = nullptr;
        Node* node_ = nullptr;
    };

    Event() noexcept
    {
        sentinel_.previous = &sentinel_;
        sentinel_.next = &sentinel_;
    }

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    /**
     * Frees the remaining subscribers without calling them; their memberships are
     * emptied, so one that outlives the event unsubscribes from nothing.
     */
    ~Event()
    {
        Node* node = sentinel_.next;
        while (node != &sentinel_)
        {
            Node* next = node->next;
            if (node->holder != nullptr)
                static_cast<ScopedCallbackID*>(node->holder)->eventGone();
            delete node;
            node = next;
        }
    }

    /** Adds a copy of callback at the end of the list, or at the front when atFront. */
    [[nodiscard]] ScopedCallbackID subscribe(Callback callback, bool atFront = false)
    {
        auto* node = new Node;
        node->callback = std::move(callback);
        Node* after = atFront ? &sentinel_ : sentinel_.previous;
        node->previous = after;
        node->next = after->next;
        after->next->previous = node;
        after->next = node;
        ++count_;
        return ScopedCallbackID(this, node);
    }

    /**
     * Calls every subscriber in list order with the arguments. Nothing when
     * disabled. An empty callback raises std::bad_function_call.
     */
    void fire(Args... args)
    {
        if (!enabled)
            return;
        // The cursor of this fire; a fire from inside a callback stacks its own on top,
        // so that when it ends the outer fire goes on where it was.
        Cursor cursor{sentinel_.next, cursors_};
        cursors_ = &cursor;
        struct Unstack
        {
            Event& event;
            Cursor& cursor;
            ~Unstack() { event.cursors_ = cursor.outer; }
        } unstack{*this, cursor};
        while (cursor.node != &sentinel_)
        {
            Node* node = cursor.node;
            cursor.node = node->next;
            node->callback(args...);
        }
    }

    /** Number of subscribers. */
    std::uint64_t count() const noexcept { return count_; }

    /** True when at least one callback would be called. */
    bool hasSubscribers() const noexcept { return count_ != 0; }

    /** A disabled event fires nothing; events start enabled. */
    bool enabled = true;

private:
    // The next node of one fire in progress, and the fire it runs inside of.
    struct Cursor
    {
        Node* node;
        Cursor* outer;
    };

    void unlink(Node* node) noexcept
    {
        for (Cursor* cursor = cursors_; cursor != nullptr; cursor = cursor->outer)
            if (cursor->node == node)
                cursor->node = node->next;
        node->previous->next = node->next;
        node->next->previous = node->previous;
        --count_;
        delete node;
    }

    Node sentinel_;
    std::uint64_t count_ = 0;
    Cursor* cursors_ = nullptr;
};

} // namespace picoevents
