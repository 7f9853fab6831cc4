#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

/**
    The library's test instrument: every note a cubic-shaped sine at a level from its
    velocity that holds until the note ends and then falls by 1 % a sample (halving
    every 69 samples). It counts its process calls and publishes the count as keyed
    data 'nRen', so a host can see that it is being rendered. Voices come from the
    patch's pool.

    Threads: process, midiEvent and setParameter on the patch's audio thread; getData
    'nRen' from any thread (the count is atomic).
*/
class TestSynth : public kxDSP, public Q7VoiceUser
{
public:
    enum Parameter : std::int32_t
    {
        Level = 0, ///< -100..+12 dB; 0 dB at the default 0.5
        NumParameters
    };

    /** The key of the render count (a 32-bit count, read through getData). */
    static constexpr std::uint32_t renderCountKey = kxFourCC("nRen");

    /** One sounding note; key and state are the pool header's (4 held, 1 released, 0 cut). */
    struct Voice : Q7Voice
    {
        float phase = 0.0f;     ///< -1..1, one period every 2 units
        float increment = 0.0f; ///< phase units per sample
        float amplitude = 0.0f;
        float decay = 1.0f; ///< amplitude factor per sample: 1 held, 0.99 after the note
    };

    TestSynth(kxDSP_Parent* parent, kxStreamInfo* info);
    ~TestSynth() override;

    /** 'nRen': the address of the 32-bit render count (size 4); nothing else. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Gives every voice back, keeps the stream and applies Level again. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Adds every voice to both outputs at the offset (clearing kxProcessOutputSilent
        while voices sound), counts the call and tells the observer (kind 8, index 'nRen'). */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Note on 0x10; note off 0x20, 0x80 (byte 128 cuts) and 0x90; controllers 120 and
        123 (0x40 or 0xB0) cut every voice; bend is taken and ignored. */
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;

    /** A voice the pool needs fades out (cut) and is given back once silent. */
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    /** The output gain Level gives (4 v^2). */
    float getGain() const noexcept { return gain; }
    std::uint32_t getRenderCount() const noexcept { return renderCount.load(std::memory_order_relaxed); }

private:
    void startNote(std::int32_t key, std::int32_t velocity, float semitoneOffset, float noteGain) noexcept;
    /** Ends the voices of key (every voice for key -1): released, or cut when cut is set. */
    void endNotes(std::int32_t key, bool cut) noexcept;
    /** Renders one voice; answers whether it still sounds. */
    bool renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept;

    float gain = 1.0f;
    std::atomic<std::uint32_t> renderCount{0};
    static_assert(sizeof(std::atomic<std::uint32_t>) == 4, "hosts read the count as 4 bytes");
};

} // namespace Fenn::Q7M
