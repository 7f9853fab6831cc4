#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/effects/ZntEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@GranularShifter": an octave up by rotating taps. The input is written into a
// circular region of "Delay Size" frames at normal speed and read back by two (or
// four) taps that move two frames per output frame, each tap summing the pair it
// passes. A tap fades out linearly as it nears the write position, where its
// reading would jump, and the taps are spread evenly around the region so that one
// is always heard. "Dry/Wet" mixes the shifted signal with the input, unsmoothed.
// No settings, no display, no state of its own.
//
// Threads: voices render and take their parameters on the audio thread. The one
// second of buffer is sized when a voice is made and again when the sample rate is
// applied (the engine holds processing off then); render never allocates.
class GranularShifterEffect : public ModuleKit<GranularShifterEffect, ZntEffect, "@GranularShifter">
{
public:
    // The shifter's own parameters, after those of every effect.
    enum Parameter
    {
        FadeRange = 5, // share of the region over which a tap fades: value × 0.499 + 0.01
        DelaySize = 6, // length of the region: (value × 0.99 + 0.01) seconds, below the buffer
        FourTaps = 7,  // above 0.5 four taps a quarter region apart, else two half a region apart
        NumParameters = 8
    };

    // One voice: the buffer of stereo frames and the four taps.
    class Voice : public StereoVoice<>
    {
    public:
        /** A voice with one second of buffer at the module's rate (UI thread). */
        explicit Voice(GranularShifterEffect* module);

        /** Writes the input, reads the taps, mixes by "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Fade Range" sets the fade share; "Delay Size" sets the region and restarts every index. */
        void setParameter(int index, float value, float previous) override;
        /** The buffer sized for a new rate (UI thread, processing held off), then every parameter again. */
        void applyAllParameters() override;
        /** Silence in the buffer, the indices where a new voice has them. */
        void reset() override;

        std::size_t getBufferFrames() const noexcept { return buffer.size(); }
        std::uint32_t getDelaySize() const noexcept { return delaySize; }
        float getFadeRange() const noexcept { return fadeRange; }

    private:
        struct Frame
        {
            float left = 0.0f;
            float right = 0.0f;
        };

        // One tap read: the pair it passes summed per channel, the tap moved two frames on, weighted by its fade.
        struct Tap
        {
            float left;
            float right;
        };

        void sizeBuffer();
        void restartIndices() noexcept;
        static std::uint64_t next(std::uint64_t i, std::uint64_t size) noexcept { return i + 1 < size ? i + 1 : 0; }
        /**
         * The pair at tap, weighted by its fade from the write index, the tap moved two
         * frames on. Inline, on the render's copies of the indices: a call per tap would
         * keep them in memory.
         */
        [[gnu::always_inline]] static Tap readTap(const Frame* frames, std::uint64_t& tap, std::uint64_t write,
                                                  std::uint64_t size, std::uint32_t fadeLength) noexcept
        {
            const Frame& a = frames[tap];
            const Frame& b = frames[next(tap, size)];
            tap = next(next(tap, size), size);
            std::uint64_t distance = tap > write ? tap - write : write - tap;
            if (distance >= size / 2)
                distance = size - distance;
            // distance < size < 2^32: the signed conversion gives the same float, without
            // the unsigned 64-bit one's branches.
            const float gain = distance < fadeLength ? static_cast<float>(static_cast<std::int64_t>(distance)) /
                                                           static_cast<float>(fadeLength)
                                                     : 1.0f;
            return {(a.left + b.left) * gain, (a.right + b.right) * gain};
        }

        GranularShifterEffect* shifter;
        std::uint64_t writeIndex = 0;
        std::vector<Frame> buffer;
        std::uint64_t taps[4] = {0, 0, 0, 0};
        float fadeRange = 0.125f;
        std::uint32_t delaySize = 1;
    };

    GranularShifterEffect(InstrumentContext* instrument, const std::string& name);
    ~GranularShifterEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Delay Size" as a time, "4 Taps" as "OFF" or "ON"; percent otherwise. */
    std::string getParameterDisplay(int index, float value) override;

    /** Seconds of a "Delay Size" value. */
    static float delaySeconds(float value) noexcept { return value * 0.99f + 0.01f; }
    /** The fade share of a "Fade Range" value. */
    static float fadeRangeFor(float value) noexcept { return value * 0.499f + 0.01f; }
};

} // namespace Znt
