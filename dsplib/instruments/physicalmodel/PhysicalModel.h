#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/samples/SamplePlayer.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"
#include "dsplib/instruments/shared/RealtimeBufferCache.h"
#include "dsplib/instruments/shared/SwappedContent.h"

namespace Fenn::Q7M {

class SampleMap;

/**
    A plucked string of the Karplus-Strong family: each note plays an excitation sample,
    picked from a sample map by key and velocity, into a feedback delay line whose loop
    holds a one-pole low-pass (damping) and a first-order all-pass (fine tuning and
    stretch of the partials). The excitation's second channel is also heard directly.
    Delay lines come from a buffer cache topped up in idle, so note-ons never allocate.

    Threads: process, midiEvent and setParameter on the patch's audio thread;
    setStreamInfo at stream set-up or from idle, off the audio thread (it sizes the
    buffer cache); setData and getData of Content on the host's thread; idle on the idle
    thread. The map is published by atomic exchange and a replaced map is released in
    idle once no midiEvent or process can still be reading it; sounding voices hold
    their own reference to the excitation they play.
*/
class PhysicalModel : public kxDSP, public Q7VoiceUser
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Formant = 0, ///< excitation pitch: -24..+24 semitones around its zone pitch (body size)
        Damping,     ///< loop low-pass: string thickness
        Inharmonic,  ///< share of the loop delay in the all-pass: stretch of the partials
        Content,     ///< the excitation map's path (text data under this key)
        NumParameters
    };
    static constexpr std::int32_t NumPublicParameters = 3;

    /** One string. */
    struct Voice : Q7Voice
    {
        std::int32_t note = 0; ///< 0 once released
        std::int32_t counterSeen = 0;
        SamplePlayer excitation;
        RealtimeBufferCache::Node* buffer = nullptr;
        std::int32_t length = 0; ///< N: the buffer's length
        std::int32_t writeIndex = 0;
        std::int32_t readIndex = 0;
        float feedback = 0.0f; ///< 0 until the read index first wraps
        float f0 = 0.0f;       ///< cycles per sample
        float allpass = 0.0f;  ///< c
        float allpassIn = 0.0f;
        float allpassOut = 0.0f;
        float lowpass = 0.0f;
        float damping = 1.0f; ///< g
        float envelope = 0.0f;
        float envelopeFactor = 1.0f;
    };

    PhysicalModel(kxDSP_Parent* parent, kxStreamInfo* info);
    ~PhysicalModel() override;

    /** Content: loads the map of a text path through the patch's content manager; a
        failed load leaves no map (notes then sound nothing). True for Content only. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** Content: the map's name with its terminator counted; otherwise none. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Gives every voice back, sizes the cache for 50 ms lines and applies every parameter again. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Without voices it returns at once; otherwise clears kxProcessOutputSilent and adds every voice. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool midiEvent(const void* event) override;
    /** Tops the buffer cache up and releases replaced maps. */
    void idle() override;
    void setParameter(std::int64_t index, float value) override;

    /** The voice's line goes back to the cache before the pool takes it. */
    void removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    /** Released fast instead of cut. */
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    /** The voice's line goes back to the cache and its excitation is let go. */
    void releaseVoice(Q7Voice* voice) noexcept override;
    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    const RealtimeBufferCache& getBufferCache() const noexcept { return cache; }
    const SwappedContent& getContent() const noexcept { return content; }
    float getTranspose() const noexcept { return transpose; }

private:
    void noteOn(std::int32_t note, std::int32_t velocity) noexcept;
    void noteOff(std::int32_t note, float factor) noexcept;
    void retune(Voice& voice) noexcept;
    bool renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept;
    void giveBack(Voice& voice) noexcept;

    std::int32_t changeCounter = 0;
    float sampleTime = 1.0f / 44100.0f;
    float transpose = 0.0f;  ///< semitones
    float damping = 1.0f;    ///< g
    float inharmonic = 0.0f; ///< h
    RealtimeBufferCache cache;
    SwappedContent content;
};

} // namespace Fenn::Q7M
