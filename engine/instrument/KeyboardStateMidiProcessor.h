#pragma once

#include <cstdint>
#include <utility>

namespace Tamber {

// The base by which an object is known to track a keyboard state.
class KeyboardStateManager
{
public:
    virtual ~KeyboardStateManager() = default;
};

// A MIDI-receiving object T with the state of the keyboard that plays it: which keys
// are down and at what velocity, the last key pressed, and the last mod wheel, pitch
// bend and channel pressure. Channels are not told apart. Every note, all-notes-off
// and channel-pressure update raises the changed mark for displays; then T's own
// operation runs.
//
// Threads: written by the thread that delivers MIDI (the audio thread) without
// synchronisation; displays read it as a snapshot that may be one event behind.
template <class T>
class KeyboardStateMidiProcessor : public T, public KeyboardStateManager
{
public:
    /** T built from the arguments, with every key up. */
    template <class... Args>
    explicit KeyboardStateMidiProcessor(Args&&... args) : T(std::forward<Args>(args)...)
    {
    }

    /** Velocity above 0: the key goes down (and becomes the last key); 0: it goes up. Then T's note-on. */
    void noteOn(int channel, int key, int velocity) override
    {
        if (velocity > 0)
        {
            lastKey = static_cast<std::uint8_t>(key & 0x7f);
            setKey(key, velocity);
        }
        else
        {
            setKey(key, 0);
        }
        changed = true;
        T::noteOn(channel, key, velocity);
    }

    void noteOff(int channel, int key, int velocity) override
    {
        setKey(key, 0);
        changed = true;
        T::noteOff(channel, key, velocity);
    }

    /** Every key up; the last key stays. */
    void allNotesOff(int channel) override
    {
        for (std::uint32_t& word : heldKeys)
            word = 0;
        for (std::uint8_t& velocity : velocities)
            velocity = 0;
        changed = true;
        T::allNotesOff(channel);
    }

    void pitchBend(int, float value) override { pitchBendValue = value; }
    void modWheel(int, float value) override { modWheelValue = value; }
    void sustain(int, bool) override {}
    void channelAftertouch(int, int pressure) override
    {
        channelPressure = static_cast<float>(pressure) / 127.0f;
        changed = true;
    }

    /** True while the key is down. */
    bool isKeyDown(int key) const noexcept
    {
        const auto k = static_cast<unsigned>(key & 0x7f);
        return (heldKeys[k / 32] & (std::uint32_t{1} << (k % 32))) != 0;
    }
    /** The velocity the key went down with; 0 while it is up. */
    std::uint8_t getKeyVelocity(int key) const noexcept { return velocities[key & 0x7f]; }
    std::uint8_t getLastKey() const noexcept { return lastKey; }
    float getModWheel() const noexcept { return modWheelValue; }
    float getPitchBend() const noexcept { return pitchBendValue; }
    float getChannelPressure() const noexcept { return channelPressure; }
    /** The changed mark: taking it lowers it. */
    bool takeChanged() noexcept
    {
        const bool was = changed;
        changed = false;
        return was;
    }

private:
    void setKey(int key, int velocity) noexcept
    {
        const auto k = static_cast<unsigned>(key & 0x7f);
        const std::uint32_t bit = std::uint32_t{1} << (k % 32);
        if (velocity > 0)
            heldKeys[k / 32] |= bit;
        else
            heldKeys[k / 32] &= ~bit;
        velocities[k] = static_cast<std::uint8_t>(velocity & 0x7f);
    }

    bool changed = true;
    std::uint32_t heldKeys[4] = {};
    std::uint8_t velocities[128] = {};
    std::uint8_t lastKey = 0;
    float modWheelValue = 0.0f;
    float pitchBendValue = 0.5f;
    float channelPressure = 0.0f;
};

} // namespace Tamber
