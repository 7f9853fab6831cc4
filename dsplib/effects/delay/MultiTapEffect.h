#pragma once

#include <array>
#include <cstdint>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/core/kxParameterTypeInt.h"
#include "dsplib/effects/delay/MultiTapLines.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/** The parameter types both five-tap delays show (descriptor tables take their addresses). */
struct MultiTapParameterTypes
{
    static const kxParameterTypeOnOff onOff;
    static const kxParameterTypePercent percent;
    static const kxParameterTypeString from; ///< "Tap 1" .. "Tap 5"
    static const kxParameterTypeString to;   ///< "Input", "Tap 1" .. "Tap 5"
    static const kxParameterTypeExp lowCut;  ///< 20..1000 Hz
    static const kxParameterTypeExp highCut; ///< 1..20 kHz
    static const kxParameterTypedB level;    ///< up to 0 dB
    static const kxParameterTypePan pan;
};

/**
    What the five-tap delays share: the master time (free, or synced to the tempo and
    halved until it fits four seconds), the From/To feedback routing, the taps' times as
    fractions of the master time with their levels and pans, the preset records and the
    silence rule, over MultiTapLines. The stereo delay (Gains 2) and the five-channel one
    (Gains 5, each tap with a rear share) derive from it with their own tables.

    Parameter layout shared by both: Sync 0, Delay 1, Feedback 2, From 3, To 4, LowCut 5,
    HighCut 6; then the deriving effect's own up to the Mix, five tap blocks from
    firstTap (On, Delay, Level, Pan and, with Gains 5, Rear) and the hidden Preset.
*/
template <int Gains>
class MultiTapEffect : public DispatchedEffect
{
public:
    /**
        The master and tap times: synced, scale x sixteenths ("/16th"); free, scale x² (or
        scale x, unsquared) seconds, in ms below 0.9995 s. Each effect instance keeps its
        own, set up by its settings; a typed number above the scale is read as ms.
    */
    class kxParameterTypeDelay : public kxParameterTypeFloat
    {
    public:
        /** blankBeforeUnit: " ms" and " s" (the stereo delay) rather than "ms" and "s". */
        explicit kxParameterTypeDelay(bool blankBeforeUnit);
        void setUp(float scale, bool synced, bool squared) noexcept;
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
        float textToNormalised(const char* text, float current) const override;

    private:
        float seconds(float value) const noexcept;
        bool blank;
        bool synced = false;
        bool squared = true;
    };

    enum SharedParameter : std::int32_t
    {
        Sync = 0, ///< master time in divisions of the host tempo
        Delay,    ///< master time: 0..4 s, or a division with Sync on
        Feedback, ///< 0..99 % at the From tap
        From,     ///< the tap whose signal is fed back
        To,       ///< where it is injected: the input or a tap's position
        LowCut,   ///< 20..1000 Hz, input and feedback
        HighCut,  ///< 1..20 kHz, input and feedback; open at the top
    };

    static constexpr int numTaps = MultiTapLines<Gains>::numTaps;

    /** The master time in samples. */
    float masterTime() const noexcept { return master; }
    /** Whether the synced master time fitted four seconds without halving. */
    bool timeFits() const noexcept { return fits; }
    float dryTarget() const noexcept { return lines.dryTarget; }
    float wetFactor() const noexcept { return wet; }
    float feedbackTarget() const noexcept { return lines.feedbackTarget; }
    /** A tap's offset (samples) and gains once its waiting change is taken up. */
    std::int64_t tapOffset(int tap) const noexcept;
    std::array<float, Gains> tapGains(int tap) const noexcept;
    std::int64_t fromOffset() const noexcept { return lines.fromTarget; }
    std::int64_t toOffset() const noexcept { return lines.toTarget; }

    bool setStreamInfo(kxStreamInfo* info) override;
    /** With Sync on, the master time again. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    /** Preset key: the stored preset's tap values; preset key + 2: non-null (size 8) when the
        feedback loop has a length (From after To); preset key + 3: non-null when the synced
        time fitted. Other keys nothing. */
    void* getData(std::uint32_t key, std::size_t* size) override;

protected:
    struct Layout
    {
        std::int32_t mix;       ///< dry/wet
        std::int32_t firstTap;  ///< tap 1's On
        std::int32_t tapStride; ///< parameters per tap
        std::int32_t preset;    ///< the hidden preset menu, also its getData key
        std::int32_t numPresets;
        const float* presets;   ///< numPresets records of numTaps x tapStride values
        bool divisionMenu;      ///< synced time by the 17 note divisions (else 4 beats x Delay)
        bool announcesTimeType; ///< a Sync change tells the listener of Delay's descriptor
        bool announcesHalvings; ///< a Delay setting that halves re-announces Delay per halving
    };

    MultiTapEffect(kxDSP_Parent* parent, kxStreamInfo* info, const Layout& layout);

    /** What the parameter moves; any setting wakes the lines. */
    void applyParameter(std::int64_t index, float value) override;
    /** A listener hears of a value once the lines have taken it up. */
    Announce announcement(std::int64_t, float) override { return Announce::AfterApplying; }

    /** One block over `channels` channels (the flags' silence rule included). */
    void processChannels(float** inputs, float** outputs, int channels, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept;

    std::int32_t tapParameter(int tap, std::int32_t field) const noexcept
    {
        return layout.firstTap + tap * layout.tapStride + field;
    }

    bool sync = true;
    const Layout layout;

private:
    void updateMasterTime(bool announceHalvings) noexcept;
    void updateRoute(std::int32_t which) noexcept;
    void updateTap(int tap) noexcept;
    float tapTime(int tap) noexcept { return getParameter(tapParameter(tap, 1)); }

    MultiTapLines<Gains> lines;
    float master = 0.0f;
    float wet = 0.0f;
    bool fits = true;
    bool asleep = false;
    std::array<float, numTaps*(Gains == 2 ? 4 : 5)> presetRecord{};
    std::uint64_t answer = 8; ///< what the yes/no keys point at
};

extern template class MultiTapEffect<2>;
extern template class MultiTapEffect<5>;

} // namespace Fenn::Q7M
