#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "dspblocks/delay/DelayRing.h"
#include "dspblocks/smoothing/Dezipper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@Delay": the engine's stereo delay. Each voice holds a delay line per channel
// with its own glided, linearly interpolated delay time (free in ms or synced to
// the host tempo), a feedback matrix that can cross-couple the lines, an optional
// two-stage low-pass or high-pass damping filter in the loop, a clip of what is
// written back, an input-balance matrix in front and the effect's Dry/Wet mix. It
// can also record its input without echoing ("Capture Only") and loop what it
// recorded unchanged ("Frozen"). A custom feedback effect, when installed,
// processes the two delayed samples inside the loop, one sample at a time.
//
// Threads: voices render and take parameter changes on the audio thread. The lines
// grow only on the UI thread: when the voices are made, when the sample rate changes
// (the engine holds processing) and when the settings are read, which holds the
// instrument's processing off while the voices resize (readState). The audio
// thread never allocates or frees a line.
class ZntDelay : public ModuleKit<ZntDelay, ZntEffect, "@Delay">
{
public:
    // The delay's own parameters, after those of every effect.
    enum Parameter
    {
        LeftDelay = 5,            // left delay time, "minDelayTime".."maxDelayTime" or a synced division
        RightDelay = 6,           // right delay time
        FeedbackLeft = 7,         // bipolar: left feedback (2v - 1) × "feedbackLimit"
        Damping = 8,              // cutoff of the damping filter in the loop
        FilterType = 9,           // low-pass up to 0.5, high-pass above
        CrossMix = 10,            // share of each line's feedback sent to the other (separate and linked modes)
        PostFeedbackFilter = 11,  // any value but 0: the wet output is tapped before the loop's filter and effect
        ProcessMode = 12,         // int(2v + 0.5): Normal, Capture Only, Frozen
        LeftEnabled = 13,         // above 0.5 the left delay runs (else one sample)
        RightEnabled = 14,        // above 0.5 the right delay runs
        FeedbackRight = 15,       // bipolar: right feedback (separate and matrix modes)
        FeedbackLeftToRight = 16, // bipolar: left line into the right one (matrix mode)
        FeedbackRightToLeft = 17, // bipolar: right line into the left one (matrix mode)
        InputBalance = 18,        // bipolar: 0.5 straight, 0 both inputs into the left line, 1 into the right
        NumParameters = 19
    };

    // Values of "Process Mode".
    enum Mode
    {
        Normal = 0,
        CaptureOnly = 1, // records the dry input into the lines; the output is the input
        Frozen = 2       // loops the lines unchanged; the input is not recorded
    };

    // Values of the "feedbackMode" setting.
    enum FeedbackMode
    {
        Separate = 0, // each line its own feedback, shared by "Cross-mix"
        Linked = 1,   // "Feedback (L)" for both lines
        Matrix = 2    // four independent gains; "Cross-mix" unused
    };

    /** The longest "maxDelayTime" a state may set, in ms; a longer one reads as absent. */
    static constexpr float maxDelayTimeCap = 30000.0f;
    /** "maxDelayTime" when a state gives none, in ms. */
    static constexpr float defaultMaxDelayTime = 500.0f;
    /** The largest "feedbackLimit": the loop of a line into itself always decays. */
    static constexpr float maxFeedbackLimit = 0.999f;

    /**
     * The bytes a voice takes at rate (hertz) with settings (its "pluginSettings" as the
     * module would read them; null for none): its two lines of "maxDelayTime".
     */
    static double voiceFootprint(const picojson::value& settings, double rate);

    /** The lines its voices hold: grown for a longer time, kept for a shorter one. */
    double heldVoiceBytes() const override;

    /**
     * The "maxDelayTime" a delay uses for a given one, in ms: 0 (a line of one sample)
     * for a negative one or NaN, the default for one above the cap. The setter and the
     * footprint both read it through here.
     */
    static float usableMaxDelayTime(float ms) noexcept;

    // "pluginSettings" of the delay.
    class DelaySettings : public TableSettings<DelaySettings>
    {
    public:
        DelaySettings() { reset(); }
        static const SettingsFields<DelaySettings>& fields();

        /**
         * The keys present, then the checks: a negative minimum delay time is 0, the
         * maximum is usableMaxDelayTime's, the feedback limit is kept in 0..0.999,
         * an older state's "linkFeedback" gives the mode when "feedbackMode" is absent.
         */
        bool setState(picojson::value& in) override;
        using TableSettings<DelaySettings>::setState;
        void reset() override;

        bool clearOnTransportStop;
        bool clearOnTransportStart;
        /** Delay times in ms at values 0 and 1 (free mode); the maximum also sizes the lines. */
        float minDelayTime;
        float maxDelayTime;
        /** Glide times in ms of Dry/Wet and of both delays; 0 jumps. */
        float dryWetDezipperTime;
        float delayDezipperTime;
        /** Stored and restored only. */
        float crossMixDezipperTime;
        /** Feedback gain at full scale. */
        float feedbackLimit;
        /** Clip level of what is written into the lines, in dB, and its linear form (derived). */
        float clippingValueDB;
        float clippingGain = 2.0f;
        /** The damping filter is in the loop. */
        bool hasFilter;
        /** FeedbackMode. */
        std::int64_t feedbackMode;
    };

    // One stereo delay voice.
    class Voice : public ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>
    {
    public:
        using Base = ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>;

        /** A voice with lines sized by the module's settings and rate (UI thread). */
        explicit Voice(ZntDelay* module);

        int getNumChannels() override { return 2; }
        /** One block in the process mode; the block's variant is chosen once. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        void setParameter(int index, float value, float previous) override;
        /** Lines grown when needed, new targets and glide times, every glide on its target (UI thread). */
        void settingsChanged() override;
        /** Lines grown for a new rate, then every parameter without a glide (UI thread, processing held). */
        void applyAllParameters() override;
        /** Silence in the lines and the filter; glides on their targets. Allocates nothing. */
        void reset() override;
        void clearState() override { reset(); }
        /** A delay keeps sounding after the key is released. */
        void noteOff(int, int, int) override {}
        void setTempo(float) override { updateDelayTargets(); }
        void setTempoSync(bool) override { updateDelayTargets(); }

        std::size_t getLineLength() const noexcept { return left.samples.size(); }
        /** The bytes both lines hold. */
        double heldBytes() const noexcept
        {
            return static_cast<double>(left.samples.capacity() + right.samples.capacity()) * sizeof(float);
        }
        const Dezipper& getLeftDelay() const noexcept { return leftDelay; }
        const Dezipper& getRightDelay() const noexcept { return rightDelay; }
        int getProcessMode() const noexcept { return processMode; }
        float getFilterFrequency() const noexcept { return filterFrequency; }
        const float* getFilterCoefficients() const noexcept { return coefficients; }

    private:
        // Written and read in the render loops (readLine: a delay in float samples, linearly).
        using Line = Znt::DelayRing<float>;

        // The damping filter's two states per stage and channel.
        struct FilterStage
        {
            float p[2] = {0.0f, 0.0f};
            float q[2] = {0.0f, 0.0f};
        };

        template <bool PostTap, bool Freeze, bool WithFilter>
        void renderLoop(float** inputs, float** outputs, int offset, int frames) noexcept;
        template <bool PostTap, bool Freeze, bool WithFilter, bool WithEffect>
        void renderFrames(float** inputs, float** outputs, int offset, int frames, ZntVoice* feedbackVoice) noexcept;
        void captureInput(float** inputs, int offset, int frames) noexcept;
        void ensureBufferSize();
        void updateDelayTargets() noexcept;
        void updateDelayTarget(Dezipper& delay, int timeIndex, int enableIndex) noexcept;
        void updateMatrix() noexcept;
        void updateDamping(float value) noexcept;
        void updateSmoothing() noexcept;

        ZntDelay* engine;
        // Feedback gains: left to left, right to right, left to right, right to left.
        float leftToLeft = 0.0f, rightToRight = 0.0f, leftToRight = 0.0f, rightToLeft = 0.0f;
        bool matrixDirty = true;
        Dezipper leftDelay;
        Dezipper rightDelay;
        // Input balance: left into left, right into left, left into right, right into right.
        float leftIntoLeft = 1.0f, rightIntoLeft = 0.0f, leftIntoRight = 0.0f, rightIntoRight = 1.0f;
        int filterType = 0;
        Line left;
        Line right;
        float filterFrequency = 0.499f;
        float weights[3] = {1.0f, 1.0f, 1.0f};
        FilterStage stages[2];
        float coefficients[4] = {1.4968560f, -0.49842924f, -0.49999753f, -1.4984243f};
        int processMode = Normal;
    };

    ZntDelay(InstrumentContext* instrument, const std::string& name);
    ~ZntDelay() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::pair<float, float> getParameterRange(int index) override;
    bool isParameterBipolar(int index) override;
    /** A delay time back to its normalised value; 0 when the minimum and maximum are equal. */
    float toNormalizedValue(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    bool clearOnTransportStart() override { return delaySettings().clearOnTransportStart; }
    bool clearOnTransportStop() override { return delaySettings().clearOnTransportStop; }
    /** Reads the state with the instrument's processing held off: the voices may grow their lines. */
    bool readState(picojson::value& in, bool fullState) override;
    /** Adds the older states' "linkFeedback" switch of the settings. */
    void listStateMembers(StateMembers& members) override;

    /** Seconds of a delay value: the synced division while tempo sync is on, else the free time. */
    float delayTimeForValue(float value) const;
    /** The process mode a "Process Mode" value selects. */
    static int modeForValue(float value) noexcept;

    const DelaySettings& delaySettings() const noexcept { return static_cast<const DelaySettings&>(*getSettings()); }
};

} // namespace Znt
