#pragma once

#include "dspblocks/filters/SectionDesign.h"

#include <cstdint>

namespace Fenn::Q7M {

/**
    One second-order equaliser section: eight types (first- and second-order cuts,
    bell, shelves, off), its design, its magnitude response for curve displays and a
    click-free switch between designs. Its companion gain stage is EQGain.

    A new design is not heard at once: the block after it still runs the old
    coefficients, then the section glides from the old to the new set over about
    20 ms (884 samples at 44.1 kHz), so that every control of an equaliser can move
    while audio runs. A band whose design changes nothing (switched off, a bell or
    shelf at 0 dB, type Off) is skipped once its glide has ended, so it passes the
    signal bit for bit.

    Coefficients follow y = b0 x + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]
    (feedback terms added). The filter runs in double precision with single-precision
    coefficients.
*/
class EQBand
{
public:
    enum Type : std::int64_t
    {
        FirstOrderLowpass = 0,
        FirstOrderHighpass = 1,
        Lowpass = 2,
        Highpass = 3,
        Bell = 4,
        LowShelf = 5,
        HighShelf = 6,
        Off = 7
    };

    /** b0, b1, b2, a1, a2 with the feedback terms added (see above). */
    using Coefficients = Tamber::Dsp::SectionCoefficients<float>;

    /** An Off band at 44.1 kHz that passes its input. */
    EQBand() noexcept;

    /** An Off band for a sample rate (taken as at least 32 kHz). */
    explicit EQBand(float sampleRate) noexcept;

    /** Back to an Off band for a sample rate (at least 32 kHz); clears every state. */
    void setSampleRate(float sampleRate) noexcept;

    /** With smoothing on (the default) designs glide in; off, they apply at once. */
    void setSmoothing(bool on) noexcept { smoothing_ = on; }
    bool isSmoothing() const noexcept { return smoothing_; }

    /**
        Designs the section. frequency is a fraction of the Nyquist frequency
        (2 f / fs, clamped to 0.0001..0.999), bandwidth acts as 1/Q (or a damping
        factor for the cuts; clamped to 0.0004..5), gain in dB (clamped to +-48,
        with |gain| < 0.1 dB taken as 0).
    */
    void design(std::int64_t type, bool enabled, float frequency, float bandwidth, float gainDb) noexcept;

    /**
        |H| of the latest design at the n + 1 normalised frequencies frequencies[0..n]
        (fractions of the Nyquist frequency). Up to 96 kHz this is the response of the
        band running at twice the rate, free of the warping near Nyquist. Returns false
        and writes nothing when the latest design changes nothing.
    */
    bool magnitudeResponse(const float* frequencies, float* magnitudes, int n) const noexcept;

    /** Filters a left and a right block in place; starts a pending glide at the block's end. */
    void processStereo(float* left, float* right, int numSamples) noexcept;

    /** The most channels a band filters, each with its own states: five-channel audio. */
    static constexpr int maxChannels = 5;

    /**
        The same as processStereo over channels[0..numChannels) (at most maxChannels),
        each channel with its own pair of states: the five-channel equaliser's band.
        Channel 0 and 1 give exactly what processStereo gives them.
    */
    void processSurround(float* const* channels, int numChannels, int numSamples) noexcept;

    /**
        The same as processStereo on each of bands[0..count) in turn, bit for bit, but
        frame by frame through the whole chain with both channels in one register, so
        that the sections' feedback loops overlap instead of running one after another.
        At most maxChain bands.
    */
    static void processChain(EQBand* const* bands, int count, float* left, float* right, int numSamples) noexcept;
    static constexpr int maxChain = 16;

    /** A design waits to be applied or a glide is running. */
    bool isChanging() const noexcept { return gliding_ || designCounter_ != appliedCounter_; }

    /** Whether the coefficients in use change the signal. */
    bool isActive() const noexcept { return active_; }

    /** Whether the latest design changes the signal. */
    bool isTargetActive() const noexcept;

    const Coefficients& currentCoefficients() const noexcept { return current_; }
    /** The latest design's coefficients. */
    Coefficients targetCoefficients() const noexcept;

    /** The rate a band is designed for: at least 32 kHz. */
    static float designRate(float sampleRate) noexcept;
    /** Per-sample step of the glide level for a sample rate (shared with EQGain). */
    static float glideStep(float sampleRate) noexcept;
    /** A gain in dB held to +-48 dB, with |gain| < 0.1 dB taken as 0. */
    static float limitGain(float gainDb) noexcept;

    float sampleRate() const noexcept { return sampleRate_; }
    float frequency() const noexcept { return frequency_; }
    float bandwidth() const noexcept { return bandwidth_; }
    float gainDb() const noexcept { return gainDb_; }
    std::int64_t type() const noexcept { return type_; }

private:
    struct Unset
    {
    };
    explicit EQBand(Unset) noexcept {}

    void processChannels(float* const* channels, int numChannels, int numSamples) noexcept;
    void filter(float* const* channels, int numChannels, int numSamples, const Coefficients& c) noexcept;
    void startPendingGlide() noexcept;
    void resolveTarget() noexcept;
    void finishBlock(int numChannels) noexcept;
    void settle(const Coefficients& c) noexcept;
    struct ChainStage;
    template <int N, int Glider>
    static void runChain(ChainStage* stages, float* left, float* right, int numSamples) noexcept;

    // s1 of every channel, then s2: a stereo chain loads each pair at once.
    double state_[2][maxChannels] = {};
    Coefficients current_;
    // current_ widened to double, as the chain's sections use them; kept whenever no
    // glide runs, so that a steady block converts nothing.
    double wide_[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    Coefficients base_;       // reached when the glide ends
    Coefficients difference_; // current = base + level x difference
    // The latest design is computed when a glide takes it: while a glide runs, a
    // control that moves every block replaces designs nobody hears.
    Coefficients target_;
    bool targetActive_ = false;
    bool targetPending_ = false;
    bool enabled_ = false;
    bool active_ = false;
    bool glideActive_ = false; // active once the running glide ends
    bool gliding_ = false;
    std::int64_t designCounter_ = 0;
    std::int64_t appliedCounter_ = 0;
    float level_ = 0.0f;
    float step_ = 0.0f;
    float endLevel_ = -0.2f;
    bool smoothing_ = true;
    float sampleRate_ = 44100.0f;
    float frequency_ = 0.5f;
    float bandwidth_ = 1.0f;
    float gainDb_ = 0.0f;
    std::int64_t type_ = Off;
};

} // namespace Fenn::Q7M
