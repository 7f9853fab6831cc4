#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"
#include "dsplib/instruments/drumsynth/DrumContent.h"
#include "dsplib/instruments/drumsynth/DrumModelPreset.h"
#include "dsplib/instruments/drumsynth/DrumParameters.h"
#include "dsplib/instruments/drumsynth/DrumSound.h"
#include "dsplib/instruments/drumsynth/DrumVoice.h"

namespace Fenn::Q7M {

class Q7ContentManager;

/**
    The library's drum instrument: one drum sound, chosen as an instrument type
    ("Kick|Snare|Clap|Hi-Hat|Ride|Crash|Tom|Percussion") and a model of that type.
    Each model is a pair of text files under the content folder that switch on and
    set up to ten synthesis modules (kick, 909 kick, two tonal, two noise-band, three
    sample and a metallic module) and bind the eight macro knobs. Notes trigger the
    sound (transposed by the key when Chromatic is on) and a new hit chokes the
    previous one. The first hit after a change is recorded into a 16-bit hit cache
    while it plays; later identical hits play the cache back at a fraction of the
    cost. At most two voices, from the patch's pool.

    Threads:
    - audio thread (the patch's): process, midiEvent, setParameter. A model's preset
      is applied here, at the start of the block after idle read it.
    - idle (a non-audio thread): reads the model files into a pending block, builds
      the pitch text; never calls setParameter.
    - setData with the content folder loads the noise content on its caller's
      (non-audio) thread and publishes it by atomic pointer; getData, setData and
      idle run on one non-audio thread at a time.
    - setStreamInfo and construction: while no block runs.
    Nothing on the audio thread allocates, locks or touches files.
*/
class DrumSynth : public VyxVoiceManagedDSP
{
public:
    using enum DrumParameters::Index;

    /** Keys of setData and getData. */
    enum DataKey : std::uint32_t
    {
        ParametersChangedKey = 283, ///< getData: one byte, whether parameters changed from inside (then cleared)
        ContentFolderKey = 284,     ///< setData: the content folder (a text); loads the noise content
        KeepValuesKey = 285,        ///< setData: the next model load keeps the macro and velocity values
        ReloadOnModelKey = 286,     ///< setData: a Model change reloads even while values are kept
        MacroNameKey = 1040,        ///< getData 1040..1047: the name of macro 1..8
        PitchTextKey = 1050,        ///< getData: the pitch text of the macro map's pitch parameter
    };
    static constexpr std::uint32_t chunkKey = kxFourCC("chnk");
    static constexpr std::uint32_t chunkAlternativeKey = kxFourCC("chna");
    /** What getData answers for the chunk keys. */
    static constexpr std::int32_t chunkValue = 1089;

    /** The instrument types of the Instrument menu. */
    enum InstrumentType : std::int32_t
    {
        KickType = 0,
        SnareType,
        ClapType,
        HiHatType,
        RideType,
        CrashType,
        TomType,
        PercussionType,
        NumInstrumentTypes
    };

    /** The most voices the instrument holds. */
    static constexpr std::int32_t voiceLimit = 2;
    /** The cost of a voice playing the cache back. */
    static constexpr std::int32_t playbackCost = 8;
    /** The record type of the instrument's own choke events in its event ring. */
    static constexpr std::uint8_t chokeEventType = 0x70;

    /** The glide time's type: exponential 1..2000 ms, "Off" below 0.001. */
    class kxParameterTypeGlide : public kxParameterTypeExp
    {
    public:
        kxParameterTypeGlide();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
        void getDisplayText(float value, char* text, std::size_t size) const override;
    };

    /** A pool voice of the instrument: the hit it plays. Its last outputs are never kept
        (a voice taken away adds nothing to the declick residual). */
    struct Voice : Q7Voice
    {
        float lastOutputLeft() const noexcept override { return 0.0f; }
        float lastOutputRight() const noexcept override { return 0.0f; }

        DrumVoice drum;
    };

    DrumSynth(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DrumSynth() override;

    /** Gives every voice back, applies every parameter again and sizes the hit cache
        (10 s at the rate) and the scratch block (the stream's block size). */
    bool setStreamInfo(kxStreamInfo* info) override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Notes, note offs, controllers 120 and 123 and the instrument's choke events; answers true. */
    bool midiEvent(const void* event) override;
    /** Sends the pitch text's change and reads a requested model's files. */
    void idle() override;
    void setParameter(std::int64_t index, float value) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;
    bool hasDynamicDescriptor(std::int64_t index) override;

    // --- Voices.
    void renderVoices(float** inputs, float** outputs, std::int64_t frames, std::uint64_t* flags,
                      std::int64_t offset) noexcept override;
    void handleVoiceEvent(VyxVoiceEvent& record) noexcept override;
    /** A host's steal: the voice is cut (a fast fade). */
    void stealManagedVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    void dropManagedVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    /** The pool or the voice limit needs the voice: it is cut and ends by itself. */
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    void dropVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    void removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    /** Applies macro i (0..7) with knob value x to its targets, without moving the knob. */
    void applyMacro(std::int32_t i, float x) noexcept;

    /** The 282 descriptors, in parameter order. */
    static const kxParameterInfo* descriptors() noexcept;

    /** The pitch text of a frequency: "55Hz (A)", "56Hz (A+31)". */
    static void formatPitchText(float frequency, char* text, std::size_t size) noexcept;

    // --- State, for hosts and tests.
    bool isPresetLoaded() const noexcept { return presetLoaded; }
    bool isContentReady() const noexcept { return content.load(std::memory_order_acquire) != nullptr; }
    const DrumNoiseContent* getContent() const noexcept { return content.load(std::memory_order_acquire); }
    const DrumSound& getSound() const noexcept { return sound; }
    const DrumHitCache& getCache() const noexcept { return cache; }
    bool isRecording() const noexcept { return recording; }
    bool isCacheComplete() const noexcept { return cacheComplete; }
    bool isCacheDirty() const noexcept { return cacheDirty; }
    const Voice* getBackgroundVoice() const noexcept { return backgroundVoice; }
    std::int32_t getCost() const noexcept { return cost; }
    const DrumMacro& getMacro(std::int32_t i) const noexcept { return macros[i]; }
    std::int32_t getInstrument() const noexcept { return instrument.load(std::memory_order_relaxed); }
    std::int32_t getModel() const noexcept { return model.load(std::memory_order_relaxed); }
    std::int32_t getPitchParameter() const noexcept { return pitchParameter.load(std::memory_order_relaxed); }
    float getGlideCoefficient() const noexcept { return glideCoefficient; }
    bool isGlideOff() const noexcept { return glideOff; }
    Voice* firstDrumVoice() const noexcept { return static_cast<Voice*>(head); }

private:
    /** What a queued voice start carries. */
    struct VoiceStart
    {
        Q7MidiRecord record;
        float pitch;
    };

    // Parameters.
    void setInstrument(float value);
    void setModel(float value);
    void updateCost() noexcept;
    void applyModelPreset(const DrumModelPreset& preset) noexcept;
    /** Hands idle the pitch parameter's value (the audio thread writes the values). */
    void notePitchChange() noexcept;
    void buildPitchText();

    // Notes.
    void noteOn(const Q7MidiRecord& record, bool rawMidi) noexcept;
    void noteOff(const Q7MidiRecord& record) noexcept;
    void controller(const Q7MidiRecord& record) noexcept;
    void chokeEvent(std::uint8_t counter) noexcept;
    bool keepsGliding(const Voice& voice) const noexcept;
    bool askForVoice(std::int32_t voiceCost) noexcept;
    void triggerVoice(Voice& voice, const Q7MidiRecord& record, std::int32_t offset, float pitch) noexcept;
    void takeOutOfRecording(Voice& voice) noexcept;
    bool handOverToBackground(Voice& voice) noexcept;
    void cutVoice(Voice& voice) noexcept;
    void chokeVoice(Voice& voice) noexcept;
    /** A voice leaves without finishing: a recording it made stays incomplete. */
    void forgetVoice(Q7Voice* voice) noexcept;

    float sampleRate = 44100.0f;
    float invSampleRate = 1.0f / 44100.0f;
    DrumSound sound;
    DrumMacro macros[8];
    std::atomic<std::int32_t> macroTargets[8] = {};

    // Public parameters as the voices use them.
    float volumeGain = 0.441f;
    float velocitySensitivity = 1.0f;
    float velocity2Amount = 0.0f;
    std::int32_t velocity2Target = 0;
    bool oneShot = true;
    bool glideOff = false;
    float glideCoefficient = 1.0f;
    bool chromatic = true;

    // Instrument, model and their files.
    std::atomic<std::int32_t> instrument{-1};
    std::atomic<std::int32_t> model{-1};
    bool instrumentChanging = false;
    std::atomic<bool> keepValues{false};
    std::atomic<bool> reloadOnModel{false};
    std::atomic<bool> modelChanged{false};
    std::atomic<bool> textChanged{false};
    std::atomic<bool> parametersChanged{false};
    bool presetLoaded = false;
    std::atomic<std::int32_t> pitchParameter{0};
    std::atomic<float> pitchValue{0.0f};
    std::atomic<bool> pitchTimes10{false};
    char contentFolder[1024] = {};
    char noiseFolder[1024] = {};
    char pitchText[64] = {};
    char macroNames[8][DrumMacro::nameSize] = {};
    std::uint8_t parametersChangedAnswer = 0;
    std::int32_t chunkAnswer = chunkValue;
    /** The model read by idle; owned by idle while pendingReady is false, by the audio thread while true. */
    std::unique_ptr<DrumModelPreset> pendingPreset;
    std::atomic<bool> pendingReady{false};

    // Content: every set loaded stays until destruction (a voice may read an old one).
    std::atomic<const DrumNoiseContent*> content{nullptr};
    std::vector<std::unique_ptr<DrumNoiseContent>> contentSets;

    // Hit cache and voices.
    std::vector<std::int16_t> cacheLeft;
    std::vector<std::int16_t> cacheRight;
    std::vector<float> scratch;
    DrumHitCache cache;
    std::int32_t scratchBlock = 0;
    bool cacheDirty = true;
    bool cacheComplete = false;
    bool recording = false;
    bool recordingVoiceLive = false;
    std::int32_t lastPitchOffset = -1;
    std::int32_t lastVelocity = -1;
    std::int32_t glideKey = -1;
    std::uint8_t noteCounter = 0;
    std::uint8_t lastNoteCounter = 0;
    float releaseFade = 0.99782f;
    float chokeFade = 0.99782f;
    float tailFade = 0.99257f;
    Voice background;
    Voice* backgroundVoice = nullptr;
    std::int32_t backgroundCost = 0;
};

} // namespace Fenn::Q7M
