#pragma once

#include <array>
#include <cstdint>

#include "dsplib/patch/synth/Q7VyxSynth.h"

namespace Fenn::Q7M {

/**
    The smallest complete instrument on the sample-stamped synth template: 64 voices,
    each a polynomial sine (6 sqrt 3 p (1 - p)(0.5 - p), peaking at 0.5) with a linear
    fade, a two-semitone pitch bend, and three parameters: the volume, the polyphony
    (mono legato up to 8 voices) and what a repeated key does. Registered as
    "VyxSynthDemo" (an instrument); every note costs 100 in its host's voice budget.

    Construction leaves the template mono and piling up repeated notes until the
    parameters are set. Threads: as the template; render reads the volume's stored
    value on the rendering thread.
*/
class Q7VyxSynthDemo : public Q7VyxSynth<64, 0>
{
public:
    /** The parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        OutputVolume = 0,  ///< voice level 0..100 %
        Polyphony = 1,     ///< "Mono|2|3|4|5|6|7|8": voices that keep playing
        RepeatedNotes = 2, ///< "PileUp|Steal|Retrigger": what a key struck again does
        NumParameters
    };

    static constexpr std::int32_t numVoices = 64;
    static constexpr std::int32_t voiceCost = 100;

    /** One sine voice with a linear fade. */
    class Voice : public Q7VyxSynthVoiceBase
    {
    public:
        Voice() noexcept = default;
        explicit Voice(Q7VyxSynthDemo* owner_) noexcept : owner(owner_) {}

        void start(const Q7MidiRecord& e) noexcept override;
        void retrigger(const Q7MidiRecord& e) noexcept override;
        void legato(const Q7MidiRecord& e) noexcept override;
        void glideTo(const Q7MidiRecord& e) noexcept override;
        /** A fade from full level over one second. */
        void release(const Q7MidiRecord& e) noexcept override;
        /** A fade from full level over 10 ms. */
        void fastRelease() noexcept override;
        bool render(float* left, float* right, std::int64_t frames) noexcept override;
        float level() const noexcept override { return amplitude; }

        /** Cycles per sample of a note: 440 Hz at key 69 plus the record's semitone offset. */
        float frequencyOf(const Q7MidiRecord& e) const noexcept;

        Q7VyxSynthDemo* owner = nullptr;
        float phase = 0.0f;     ///< 0 <= phase < 1
        float increment = 0.0f; ///< cycles per sample
        float amplitude = 1.0f;
        float decay = 0.0f; ///< added to amplitude every sample
    };

    Q7VyxSynthDemo(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Q7VyxSynthDemo() override;

    /** Resets the bend, then drops every voice as the template does. */
    bool setStreamInfo(kxStreamInfo* info) override;

    void parameterChanged(std::int64_t index, float value) override;
    /** A parameter block's values take effect as if each had been set. */
    void applyParameterBlock(const float* shadow) override;
    /** Controllers change nothing here. */
    void controlChange(const Q7MidiRecord& record) override;
    /** Bend range two semitones either way. */
    void pitchBend(const Q7MidiRecord& record) override;

    float getBendFactor() const noexcept { return bendFactor; }
    const Voice& getVoice(std::int32_t i) const noexcept { return voices[static_cast<std::size_t>(i)]; }

private:
    float bendFactor = 1.0f;
    std::array<Voice, numVoices> voices;
    kxParameterInfo descriptors[NumParameters];
};

} // namespace Fenn::Q7M
