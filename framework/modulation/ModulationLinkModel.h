#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Tamber {

// One saved modulation link: which modulator output drives which parameter of
// which module, and how. The record is shared between the modulator's list and
// every live connection made from it, so an edit of amount, range, curve or
// polarity acts at the next modulation pass.
//
// The numeric fields are written on the UI thread (editor, scripts) or by host
// automation on any thread, and read by the audio thread's modulation pass, which
// itself disables one-shot links: they are relaxed atomics so that neither side
// reads a torn or stale-forever value. The target uid is a UI-thread field.
// A one-shot link that its pass switched off is "spent": a reset arms it again, as a
// fresh instance applies it once; one switched off by a state, the editor or a script
// stays off.
class ModulationLinkModel
{
public:
    // How the shaped value acts on the parameter; the saved "t" value.
    enum Polarity : std::uint32_t
    {
        Scaled = 0,          // multiplies the parameter towards 0 as the value falls
        Bipolar = 1,         // adds the value around its centre, both directions
        CenterScaled = 2,    // scales towards the centre of the parameter's range
        ReverseScaled = 3,   // scales the parameter up as the value falls
        Unipolar = 4,        // adds the value upwards only
        ReverseUnipolar = 5, // subtracts the value
        NumPolarities = 6
    };

    // The response curve applied to the source value; the saved "ls" value.
    enum Curve : std::uint32_t
    {
        Linear = 0,
        Square,
        Cubic,
        InvSquare,
        InvCubic,
        SquareRoot,
        CubeRoot,
        Sine,
        DoubleSine,
        Quantize0025,
        Quantize0050,
        Quantize0075,
        Quantize2550,
        Quantize5075,
        Quantize75100,
        NumCurves
    };

    /** A link with the defaults of a new link and a fresh link id. */
    ModulationLinkModel() noexcept;

    /** A copy of every field, the link id included. */
    ModulationLinkModel(const ModulationLinkModel& other);
    ModulationLinkModel& operator=(const ModulationLinkModel& other);

    /** Takes the next value of the process-wide link counter (the first is 1). */
    static std::int64_t nextLinkId() noexcept;

    /** The link is applied ("e"). */
    bool isEnabled() const noexcept { return switch_.load(std::memory_order_relaxed) == On; }
    /** Switches the link on or off; a spent one-shot link is then no longer spent. */
    void setEnabled(bool on) noexcept { switch_.store(on ? On : Off, std::memory_order_relaxed); }
    /** The pass of a one-shot link (audio thread): switched off, and spent unless it was off already. */
    void spend() noexcept
    {
        std::uint8_t expected = On;
        switch_.compare_exchange_strong(expected, Spent, std::memory_order_relaxed);
    }
    /** A reset (audio thread): a spent link is switched on again; any other stays as it is. */
    void rearm() noexcept
    {
        std::uint8_t expected = Spent;
        switch_.compare_exchange_strong(expected, On, std::memory_order_relaxed);
    }

    /** The modulator's own switch ("x"; scripts may remove the link only while it is set). */
    bool getFlagX() const noexcept { return flagX_.load(std::memory_order_relaxed); }
    void setFlagX(bool on) noexcept { flagX_.store(on, std::memory_order_relaxed); }

    /** Depth ("k"). */
    float getAmount() const noexcept { return amount_.load(std::memory_order_relaxed); }
    void setAmount(float value) noexcept { amount_.store(value, std::memory_order_relaxed); }

    /** Lower end of the mapped range ("m"). */
    float getRangeMin() const noexcept { return rangeMin_.load(std::memory_order_relaxed); }
    void setRangeMin(float value) noexcept { rangeMin_.store(value, std::memory_order_relaxed); }

    /** Upper end of the mapped range ("M"). */
    float getRangeMax() const noexcept { return rangeMax_.load(std::memory_order_relaxed); }
    void setRangeMax(float value) noexcept { rangeMax_.store(value, std::memory_order_relaxed); }

    /** How the value acts on the parameter ("t"); values above 5 act not at all. */
    std::uint32_t getPolarity() const noexcept { return polarity_.load(std::memory_order_relaxed); }
    void setPolarity(std::uint32_t value) noexcept { polarity_.store(value, std::memory_order_relaxed); }

    /** The link disables itself after one application ("o"). */
    bool isOneShot() const noexcept { return oneShot_.load(std::memory_order_relaxed); }
    void setOneShot(bool on) noexcept { oneShot_.store(on, std::memory_order_relaxed); }

    /** Response curve ("ls"); values outside the table act as Linear. */
    std::uint32_t getCurve() const noexcept { return curve_.load(std::memory_order_relaxed); }
    void setCurve(std::uint32_t value) noexcept { curve_.store(value, std::memory_order_relaxed); }

    /** Blend between the linear and the curved value ("lsa"). */
    float getCurveAmount() const noexcept { return curveAmount_.load(std::memory_order_relaxed); }
    void setCurveAmount(float value) noexcept { curveAmount_.store(value, std::memory_order_relaxed); }

    /** Uid of the target module ("uid"); UI thread only. */
    const std::string& getTargetUid() const noexcept { return targetUid_; }
    void setTargetUid(const std::string& uid) { targetUid_ = uid; }

    /** The target module's serial number, to find its voices again while the engine runs. */
    std::intptr_t getTargetToken() const noexcept { return targetToken_.load(std::memory_order_relaxed); }
    void setTargetToken(std::intptr_t token) noexcept { targetToken_.store(token, std::memory_order_relaxed); }

    /** Index of the modulated parameter ("p"). */
    std::int64_t getTargetParameter() const noexcept { return targetParameter_.load(std::memory_order_relaxed); }
    void setTargetParameter(std::int64_t index) noexcept { targetParameter_.store(index, std::memory_order_relaxed); }

    /** Index of the modulator output used ("s"). */
    std::int64_t getSourceOutput() const noexcept { return sourceOutput_.load(std::memory_order_relaxed); }
    void setSourceOutput(std::int64_t index) noexcept { sourceOutput_.store(index, std::memory_order_relaxed); }

    /** Identifies the link among live connections; renewed whenever a connection is made from it. */
    std::int64_t getLinkId() const noexcept { return linkId_.load(std::memory_order_relaxed); }
    void renewLinkId() noexcept { linkId_.store(nextLinkId(), std::memory_order_relaxed); }

private:
    // Off and Spent are both "disabled"; one word, so that a reset and an edit never interleave.
    enum Switch : std::uint8_t
    {
        Off = 0,
        On = 1,
        Spent = 2
    };

    std::atomic<std::uint8_t> switch_{On};
    std::atomic<bool> flagX_{true};
    std::atomic<float> amount_{1.0f};
    std::atomic<float> rangeMin_{0.0f};
    std::atomic<float> rangeMax_{1.0f};
    std::atomic<std::uint32_t> polarity_{Scaled};
    std::atomic<bool> oneShot_{false};
    std::atomic<std::uint32_t> curve_{Linear};
    std::atomic<float> curveAmount_{1.0f};
    std::string targetUid_;
    std::atomic<std::intptr_t> targetToken_{0};
    std::atomic<std::int64_t> targetParameter_{0};
    std::atomic<std::int64_t> sourceOutput_{0};
    std::atomic<std::int64_t> linkId_;
};

} // namespace Tamber
