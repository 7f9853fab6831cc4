#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "dsplib/core/kxObserver.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"
#include "dsplib/instruments/fm6/FM6Matrix.h"
#include "dsplib/instruments/fm6/FM6Parameters.h"
#include "dsplib/instruments/fm6/FM6Voice.h"
#include "dsplib/instruments/fm6/FM6VoiceContext.h"

namespace Fenn::Q7M::FM6 {

/**
    The four-operator FM instrument: per voice four operators with a full FM matrix, six
    segment envelopes and two ladder filters on buses 1 and 2; three stereo buses with an
    effect slot each and two global effect slots on their sum; a 32-slot modulation
    matrix with LFOs, ramps, macros and note counters; 702 parameters.

    Threads: process, midiEvent and most setParameter calls on the audio thread; idle,
    setData and construction elsewhere. Slot effects are exchanged atomically and freed
    only after the audio side's busy counter has returned to 0; rebuilds run on the
    constructing thread or in idle, never on the audio thread.
*/
class alignas(32) FM6 : public VyxVoiceManagedDSP
{
public:
    using P = FM6Parameters;

    /** The data key of the content path (the attack-sample folder). */
    static constexpr std::uint32_t ContentPathKey = 703;
    /** Effect types of the slots' menus (index 0 "Off", 1..27 the effects). */
    static constexpr std::int32_t numEffectTypes = 28;

    /**
        One effect slot: the effect it holds (or none), its busy counter and the effect
        parameter linked to the slot's "Mod" parameter. It listens to its effect to keep
        the forwarded rows in step with the effect's descriptors.
    */
    class Fm6Effect : public kxObserver
    {
    public:
        void dspEvent(kxDSP* sender, std::int32_t kind, std::int64_t index, void* data, std::size_t size,
                      float value) override;

        bool enabled = true;
        std::atomic<kxDSP*> effect{nullptr};
        std::atomic<std::int64_t> busy{0};
        std::atomic<std::int64_t> linkedIndex{-1};
        std::atomic<std::int32_t> requestedType{0};
        std::int32_t currentType = 0;
        FM6* owner = nullptr;
        std::int32_t slotIndex = 0;
        std::atomic<std::int32_t> parameterCount{0};
        /** The slot's "Mod" value as the audio side reads it. */
        std::atomic<float> modValue{0.0f};
    };

    FM6(kxDSP_Parent* parent, kxStreamInfo* info);
    ~FM6() override;

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    bool midiEvent(const void* event) override;
    void idle() override;
    void setParameter(std::int64_t index, float value) override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;
    bool isParameterExcluded(std::int64_t index) override;

    void renderVoices(float** inputs, float** outputs, std::int64_t frames, std::uint64_t* flags,
                      std::int64_t offset) noexcept override;
    void handleVoiceEvent(VyxVoiceEvent& record) noexcept override;
    void stealManagedVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    /** The pool takes a voice for another instrument: its end is reported with its cost. */
    void removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(FM6Voice); }

    /** The forced stop of a voice: a 10 ms fade of its operators. */
    void cutVoice(FM6Voice& voice) noexcept;

    // --- State open to tests.
    std::int32_t getVoiceLimit() const noexcept { return voiceLimitWanted; }
    std::int32_t getVoiceCost() const noexcept { return voiceCost; }
    bool isSustainOn() const noexcept { return sustainPedal; }
    /** Whether an all-sound-off has acted and waits for a note start before it acts again. */
    bool isAllSoundOffDone() const noexcept { return allSoundOffDone; }
    const FM6VoiceContext& getContext() const noexcept { return context; }
    const FM6Matrix& getMatrix() const noexcept { return matrix; }
    const Fm6Effect& getSlot(std::int32_t s) const noexcept { return slots[s]; }
    /** The globally modulated value M(i) of the last global control update. */
    float globalModulated(std::int32_t i) const noexcept { return values[i] * globalMul[i] + globalAdd[i]; }
    std::int32_t heldNoteCount() const noexcept { return heldNotes.size(); }
    /** The attack sample voices start now, or none. */
    const Sample* getAttackSample() const noexcept { return context.sample.load(); }

private:
    friend class Fm6Effect;

    void handleNoteOn(const Q7MidiRecord& record) noexcept override;
    void handleNoteOff(const Q7MidiRecord& record) noexcept override;
    void controller(const Q7MidiRecord& record) noexcept;
    void monoChange(FM6Voice& voice, const Q7MidiRecord& record) noexcept;
    void renderSegment(float* left, float* right, std::int32_t n, std::uint64_t* flags) noexcept;
    void globalControl() noexcept;
    void applyVoiceLimit() noexcept;
    void updateVoiceCost() noexcept;
    /** Spins, pausing, until an audio-side use counter is back at 0. */
    static void waitUntilIdle(const std::atomic<std::int64_t>& counter) noexcept;
    bool onConstructingThread() const noexcept { return std::this_thread::get_id() == constructingThread; }

    // Attack samples.
    void readSampleList();
    void loadAttackSample();

    // Effect slots.
    void rebuildSlot(std::int32_t s);
    void clearSlotRows(std::int32_t s, kxDSP* effect);
    void processSlot(std::int32_t s, float** buffers, std::int32_t n, std::uint64_t* flags) noexcept;

    FM6Parameters parameters;
    std::thread::id constructingThread;
    Fm6Effect slots[FM6Parameters::numEffectSlots];
    FM6Matrix matrix;
    FM6VoiceContext context;
    float globalAdd[FM6Matrix::numTargets];
    float globalMul[FM6Matrix::numTargets];
    float globalSources[FM6Matrix::numSources];
    float globalAmounts[FM6Matrix::numSlots];
    float displayInputs[FM6Matrix::numSlots] = {};
    float displayOutputs[FM6Matrix::numSlots] = {};
    float dataAnswer = 0.0f;
    std::int64_t controlCountdown = 64;
    std::atomic<bool> voicesResetPending{false};
    bool oldFormat2 = false;
    bool oldFormat3 = false;
    std::atomic<bool> loading{false};
    std::atomic<std::int64_t> inRender{0};
    float lastOutput[2] = {0.0f, 0.0f};
    std::atomic<std::int32_t> voiceCost{8};
    std::int32_t voiceLimitWanted = 6;
    bool retrigger = false;
    bool sustainPedal = false;
    bool allSoundOffDone = false;
    NoteStack heldNotes;
    std::string contentPath;
    std::atomic<std::int32_t> requestedSample{0};
    std::atomic<std::int32_t> loadedSample{0};
};

} // namespace Fenn::Q7M::FM6
