#pragma once

#include <atomic>
#include <cstdint>

namespace Fenn::Q7M {

struct Q7PartEntry;

/**
    Connects a control source of a patch (a MIDI controller, a smart knob, a keyswitch,
    a drum pad, an automation lane) to one parameter slot of a part: the target, the
    range and the mode that turn each incoming control value into the value to set, or
    into -1 for "set nothing". Several assignments of a source form a chain through
    next; relative ones are also in their target slot's chain through link.

    Threads: the patch edits chains on its editing thread and applies them on whatever
    thread moves a source, the audio thread included. The fields a reader and the
    editor can touch at once are atomic; the links are swapped whole, and an unlinked
    assignment is deleted only after every reader has left (Q7Patch).
*/
class Q7Assignment
{
public:
    /** How an input becomes the value to set. */
    enum Mode : std::int32_t
    {
        Direct = 0,       ///< min + (max - min) × x
        Switch = 1,       ///< max from 0.5 up, else min
        Relative = 2,     ///< offsets the target slot's value by bipolarValue
        Proportional = 3, ///< x as it comes
        Current = 4,      ///< max on a press, nothing on a release
        Trigger = 5,      ///< max on a press; the release only clears the state
        Toggle = 6,       ///< max and min on alternate presses
        Held = 7,         ///< max while pressed, min on the release
        Velocity = 8,     ///< min + (max - min) × x on a press
        Glide = 9,
        DrumPad = 10,
    };

    /** What apply answers when nothing is to be set. */
    static constexpr float noValue = -1.0f;

    Q7Assignment() noexcept = default;
    /** Deletes the rest of the chain behind this assignment too. */
    virtual ~Q7Assignment();

    Q7Assignment(const Q7Assignment&) = delete;
    Q7Assignment& operator=(const Q7Assignment&) = delete;

    /** Makes other the next of the last assignment of this chain. */
    virtual void append(Q7Assignment* other) noexcept;

    /** The value to set for an input x (0..1; negative for a release), or noValue. */
    float apply(float x) noexcept;

    /** ((max - min) × value + min) × 2 - 1: what a relative assignment adds. */
    float bipolarValue() const noexcept;

    /** Active: value := 0 and min is the answer; inactive: noValue. */
    float reset() noexcept;

    Q7PartEntry* getDestination() const noexcept { return destination; }
    void setDestination(Q7PartEntry* entry) noexcept { destination = entry; }
    std::int32_t getParameter() const noexcept { return parameter; }
    void setParameter(std::int32_t index) noexcept { parameter = index; }
    bool isActive() const noexcept { return active.load(std::memory_order_relaxed); }
    void setActive(bool on) noexcept { active.store(on, std::memory_order_relaxed); }
    float getMin() const noexcept { return min.load(std::memory_order_relaxed); }
    void setMin(float v) noexcept { min.store(v, std::memory_order_relaxed); }
    float getMax() const noexcept { return max.load(std::memory_order_relaxed); }
    void setMax(float v) noexcept { max.store(v, std::memory_order_relaxed); }
    std::int32_t getMode() const noexcept { return mode.load(std::memory_order_relaxed); }
    void setMode(std::int32_t m) noexcept { mode.store(m, std::memory_order_relaxed); }
    float getValue() const noexcept { return value.load(std::memory_order_relaxed); }
    void setValue(float v) noexcept { value.store(v, std::memory_order_relaxed); }

    Q7Assignment* getNext() const noexcept { return next.load(); }
    Q7Assignment* getLink() const noexcept { return link.load(); }

    /** The next assignment of the source's chain (owned). */
    std::atomic<Q7Assignment*> next{nullptr};
    /** The next relative assignment of the target slot's chain (kept by the patch). */
    std::atomic<Q7Assignment*> link{nullptr};

private:
    std::atomic<bool> active{true};
    Q7PartEntry* destination = nullptr; ///< the target part entry; set before the assignment is published
    std::int32_t parameter = 0;         ///< target index, or the code 'mute' or 'solo'
    std::atomic<float> min{0.0f};
    std::atomic<float> max{1.0f};
    std::atomic<float> value{0.5f}; ///< the last input, or the on/off state
    std::atomic<std::int32_t> mode{Direct};
};

} // namespace Fenn::Q7M
