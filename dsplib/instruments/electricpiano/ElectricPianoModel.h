#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"
#include "dsplib/instruments/electricpiano/ElectricPianoVoice.h"

namespace Fenn::Q7M {

class VintageTremolo;

/**
    A modelled electric piano: each key strikes a decaying tine read by a blend of an
    electrostatic and an electromagnetic pickup, with an optional bell partial and a
    burst of filtered attack noise (ElectricPianoVoice), then a master level and a
    tremolo / auto-pan stage. MIDI acts at the sample it is stamped with; voices come
    from the patch's pool up to the Polyphony limit, the quietest stolen beyond it.

    Threads: every call on the patch's audio thread, one at a time; nothing allocates
    after construction. The Polyphony and TremoloRate descriptors are this instance's
    own copies: another instance's 'MrVc' or tremolo sync does not change them.
*/
class ElectricPianoModel : public VyxVoiceManagedDSP
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        PickupType = 0, ///< electrostatic .. electromagnetic pickup
        PickupHeight,   ///< tine rest position against the pickup, 0..5 mm
        PickupDistance, ///< pickup distance, 0.1..10 mm
        PickupClip,     ///< drive into the pickup's clipper
        PickupKeytrack, ///< how the distance follows the key
        Decay,          ///< tine decay while held, 0.1..20 s
        DecayKeytrack,  ///< shorter decay up the keyboard
        Attack,         ///< hard peak .. soft ramp
        AttackMode,     ///< "Peak Length": how long a hard attack's peak lasts
        Release,        ///< tine decay after the key, 0.1..5 s
        BellOn,
        BellTune,     ///< 0..60 semitones above the tine
        BellKey2Tune, ///< how far the bell follows the key
        BellDecay,
        BellMix,
        BellPUMix,    ///< bell heard dry or through the pickup
        BellKeytrack, ///< bell level across the keyboard
        NoiseOn,
        NoiseAttack, ///< 1..50 ms
        NoiseDecay,
        NoiseFreq, ///< 200..16000 Hz
        NoiseRand,
        NoiseFreqKeytrack,
        NoiseMix,
        Polyphony, ///< 1..16 voices (or the extended menu up to 40)
        VeloToLevel,
        VeloToCharacter,
        AttackVelo,
        MasterLevel,
        TremoloBypass, ///< "On|Off"
        TremoloDepth,  ///< also written by the modulation wheel
        TremoloSync,
        TremoloRate, ///< Hz, or a tempo division while synced
        TremoloMode, ///< "Trem|Pan"
        NumParameters
    };

    /** The cost of one voice asked of the listener. */
    static constexpr std::int32_t voiceCost = 22;
    /** The longest stretch one pass of the noise streams covers. */
    static constexpr std::int32_t noiseStreamLength = 20000;
    /** The data key that opens the extended voice menu. */
    static constexpr std::uint32_t ExtendedVoicesKey = 0x4D725663; // 'MrVc'

    /** "Attack": a hard peak below the middle, a soft ramp above it. */
    class kxParameterAttack : public kxParameterTypeFloat
    {
    public:
        kxParameterAttack() : kxParameterTypeFloat("", "", 0.0f, 100.0f) {}
        void valueToText(float value, char* text, std::size_t size) const override;
    };
    /** "Pickup Type": the blend of the two pickups. */
    class kxParameterPUMix : public kxParameterTypeFloat
    {
    public:
        kxParameterPUMix() : kxParameterTypeFloat("", "", 0.0f, 100.0f) {}
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    ElectricPianoModel(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ElectricPianoModel() override;

    /** 'MrVc': the extended voice menu for Polyphony (this instance). */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;
    /** TremoloDepth (the modulation wheel writes it) and TremoloRate (its type follows Sync). */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    void renderVoices(float** inputs, float** outputs, std::int64_t frames, std::uint64_t* flags,
                      std::int64_t offset) noexcept override;
    void handleVoiceEvent(VyxVoiceEvent& record) noexcept override;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(ElectricPianoVoice); }

    std::int32_t getVoiceCount() const noexcept { return voiceCount; }
    bool isSustainOn() const noexcept { return sustain; }
    const ElectricPianoSettings& getSettings() const noexcept { return settings; }
    VintageTremolo& getTremolo() noexcept { return *tremolo; }
    float getMasterTarget() const noexcept { return masterTarget; }

private:
    void handleNoteOn(const Q7MidiRecord& record) noexcept override;
    void handleNoteOff(const Q7MidiRecord& record) noexcept override;
    void controller(const Q7MidiRecord& record) noexcept;
    void renderSegment(float* left, float* right, std::int32_t n, std::uint64_t* flags) noexcept;
    void applyTremoloDepth() noexcept;

    std::unique_ptr<VintageTremolo> tremolo;
    kxParameterInfo polyphonyInfo;
    kxParameterInfo tremoloRateInfo;
    bool extendedVoices = false;
    std::int32_t voiceCount = 0;
    bool voiceCountChanged = false;
    bool sustain = false;
    float masterTarget = 0.0f;
    float masterSmoothed = 0.0f;
    float masterStep = 0.0f;
    ElectricPianoSettings settings;
    std::unique_ptr<float[]> noiseA;
    std::unique_ptr<float[]> noiseB;
};

} // namespace Fenn::Q7M
