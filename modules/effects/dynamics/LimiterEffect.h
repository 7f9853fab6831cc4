#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "dspblocks/resampling/Decimator9.h"
#include "dspblocks/resampling/OversampleCombiner.h"
#include "dspblocks/resampling/OversampleNone.h"
#include "dspblocks/simd/VSimd.h"
#include "modules/effects/shared/CurveEffect.h"

#include <string>
#include <vector>

namespace Znt {

// "@Limiter": a stereo soft clipper. Each sample, scaled by a pre-gain, passes a
// static curve that is the identity up to a threshold and bends smoothly towards
// full scale above it; then a post-gain and the "Dry/Wet" mix. No envelope, no
// look-ahead: the curve acts on every sample, so "Hardness" (the threshold) is the
// whole character. Against the aliasing of the bend the curve can run 2 to 16
// times oversampled: linear interpolation up, the 19-tap half-band stage at the
// innermost level and Decimator5 stages outside it. In the linear region the
// chains delay the wet signal by 5, 5.5, 5.75 and 5.875 samples; the dry share is
// not delayed and the module reports no latency. No settings. The module draws
// its curve for the editor.
class LimiterEffect : public ModuleKit<LimiterEffect, CurveEffect, "@Limiter">
{
public:
    // The limiter's own parameters, after those of every effect.
    enum Parameter
    {
        PreGain = 5,    // 2^((2v - 1) x 2): -12 to +12 dB into the curve
        PostGain = 6,   // the same range after it
        Hardness = 7,   // threshold 0.2499 v^2 + 0.75: soft at 0, nearly a hard clip at 1
        Oversample = 8, // off, x2, x4, x8, x16 by int(4v + 0.5)
        NumParameters = 9
    };

    /** The five "Oversample" choices. */
    static constexpr int NumOversampleChoices = 5;

    using Lanes = VSimd<float, 2>;
    // The four chains: the 19-tap stage innermost, one Decimator5 level per further octave.
    using Chain2 = Tamber::Oversample2X<Lanes, Tamber::Dsp::Decimator9<Lanes>>;
    using Chain4 = Tamber::OversampleCombiner<Chain2, Lanes, Tamber::Dsp::Decimator5<Lanes>>;
    using Chain8 = Tamber::OversampleCombiner<Chain4, Lanes, Tamber::Dsp::Decimator5<Lanes>>;
    using Chain16 = Tamber::OversampleCombiner<Chain8, Lanes, Tamber::Dsp::Decimator5<Lanes>>;

    // One limiter voice: gains, threshold and every chain, so that switching the
    // factor allocates nothing.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(LimiterEffect* module) : StereoVoice(module) {}

        /** Both channels through the curve at the chosen rate; an index outside 0..4 writes nothing. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Gains, threshold; "Oversample" clears every chain and picks one. */
        void setParameter(int index, float value, float previous) override;
        /** Clears every chain's history; gains, threshold and factor stay. */
        void reset() override;

        float getThreshold() const noexcept { return threshold; }
        float getPreGain() const noexcept { return preGain; }
        float getPostGain() const noexcept { return postGain; }
        int getOversampleIndex() const noexcept { return oversampleIndex; }

    private:
        template <class Chain>
        void renderThrough(Chain& chain, float** inputs, float** outputs, int offset, int frames, float wet) noexcept;

        float threshold = 0.9f;
        float preGain = 1.0f;
        float postGain = 1.0f;
        int oversampleIndex = 0;
        Tamber::OversampleNone<Lanes> direct;
        Chain2 chain2;
        Chain4 chain4;
        Chain8 chain8;
        Chain16 chain16;
    };

    LimiterEffect(InstrumentContext* instrument, const std::string& name);
    ~LimiterEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The gains in dB, "Oversample" as its factor. */
    std::string getParameterDisplay(int index, float value) override;

    // The curve display: the transfer curve for inputs from 0 to 1.25, drawn from 0 up.

    /** Point i of x from 0 in float steps of 1.25 / n, through the curve at the stored "Hardness". */
    void drawCurve(std::vector<float>& points) override;
    /** "Hardness" alone shapes it. */
    bool shapesCurve(int index) override { return index == Hardness; }
    int getCurveValueKind() override { return Tamber::SampleProvider::ZeroToOne; }

    /** The curve: x up to t, then t + (x - t)(1 - t) / (x + 1 - 2t), odd; 1.0 gives t + (1 - t) / 2. */
    static float softClip(float x, float t) noexcept;
    /** The same curve on both lanes, each lane exactly as softClip. */
    static Lanes softClip(Lanes x, float t) noexcept;
    /** Threshold of a "Hardness" value. */
    static float thresholdFor(float hardness) noexcept { return 0.2499f * hardness * hardness + 0.75f; }
    /** Pre- and post-gain of a value: 2^((2v - 1) x 2). */
    static float gainFor(float value) noexcept;
    /**
     * The chain an "Oversample" value selects, int(4v + 0.5) truncated as a float to int
     * conversion does; -1 where that lies outside 0..4 (NaN included).
     */
    static int oversampleIndexFor(float value) noexcept;
};

} // namespace Znt
