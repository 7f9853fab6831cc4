#pragma once

#include "dspblocks/smoothing/OnePoleGlide.h"
#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "modules/reverbs/RoomModel.h"
#include "modules/reverbs/StereoPreDelay.h"
#include "modules/reverbs/TappedLineBank.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace Znt {

// "@OVERB", "Matrix Reverb": a source and a microphone in a rectangular room. The
// room model turns the nearest reflections into sixteen feedback delay lines,
// diffused by a 16 x 16 matrix of rotations ("Diffusion"), damped in the loop, with
// shelving EQ on the wet signal and a direct path at the room's direct level. Nine
// room presets set position, dimensions, colour and EQ together.
//
// Threads: a room parameter set on any thread (host automation on the audio thread,
// the editor, a state) only stores its value and counts a change, without lock or
// allocation. A start or an applied state computes the room on its own thread (the
// UI thread) and hands it to the voices, which take it at their next block; a voice
// computes any other room itself, on the audio thread in a workspace of its own, 100 ms
// of audio after the last change of a room parameter, at that frame within its block.
// Counted in samples, not in wall-clock time, so a render sounds the same at any speed
// and in blocks of any size.
class ZntOrbitVerb : public ModuleRow<ZntOrbitVerb, ZntEffect, "@OVERB">
{
public:
    // The reverb's own parameters, after those of every effect.
    enum Parameter
    {
        RoomSize = 5,         // scales the room (1 % to 100 %) and the pre-delay
        DecayTime = 6,        // loop gain: how long the tail rings
        HfDamping = 7,        // darkening of the loop and of the input
        Diffusion = 8,        // rotation of the feedback matrix: 0 separate echoes, 1 dense
        PreDelay = 9,         // gap before the reverb, up to four reflection gaps
        BassEq = 10,          // 50 Hz shelf of the wet signal, -48 to +18 dB
        TrebleEq = 11,        // 8 kHz shelf of the wet signal, -48 to +18 dB
        Color = 12,           // from length-dependent to uniform damping; loss in the matrix
        SourceLeftRight = 13, // source position along the room's length
        SourceFrontBack = 14, // along its width
        SourceDownUp = 15,    // along its height
        MicLeftRight = 16,    // microphone position along the length
        MicFrontBack = 17,    // along the width
        MicDownUp = 18,       // along the height
        RoomLength = 19,      // room length, up to 6000 samples of travel
        RoomWidth = 20,
        RoomHeight = 21,
        UnusedParameter = 22, // stored, never read
        DryLevel = 23,        // direct level; follows "Dry/Wet"
        WetLevel = 24,        // reverberated level; follows "Dry/Wet"
        NumParameters = 25
    };

    static constexpr int numPresets = 9;

    // "pluginSettings" of the reverb.
    class ReverbSettings : public TableSettings<ReverbSettings>
    {
    public:
        ReverbSettings() { reset(); }
        static const SettingsFields<ReverbSettings>& fields();

        /** The table's reading, then the input gain of the attenuation. */
        bool setState(picojson::value& in) override;
        using TableSettings<ReverbSettings>::setState;
        void reset() override;

        /** Clear the reverb when the host transport stops. */
        bool clearOnTransportStop;
        /** Clear the reverb when the host transport starts. */
        bool clearOnTransportStart;
        /** Gain in dB before the reverb and the direct path. */
        float inputAttenuation;
        /** 10^(inputAttenuation / 20), not saved. */
        float inputGain = 1.0f;
    };

    // When a voice recomputes its room, decided at the start of each of its blocks and
    // at the frame a wait ends: at once after a restart (the voice's start, a state
    // applied), else once 100 ms of audio have passed since the last room change it saw,
    // so that a burst of changes (a knob turned, automation) gives one computation and
    // its lines restart once. Audio thread (the voice's), no lock, no allocation.
    class RoomUpdater
    {
    public:
        /** The wait after the last change, in seconds of audio. */
        static constexpr double delaySeconds = 0.1;

        /** True when the room must be computed before the next frame; the changes it answers for are taken. */
        bool isDue(const ZntOrbitVerb& owner) noexcept;
        /** Of the next `limit` frames, those that play before the room falls due (all while none waits). */
        int framesBeforeDue(int limit) const noexcept
        {
            return waiting && framesLeft < limit ? static_cast<int>(framesLeft) : limit;
        }
        /** Counts frames off the wait. */
        void advance(int frames) noexcept;
        /** True while a change waits for its delay. */
        bool isWaiting() const noexcept { return waiting; }
        /** The next isDue answers a restart, as a fresh voice's first does. */
        void startAgain() noexcept { *this = RoomUpdater(); }
        /** True when the last isDue answered a restart. */
        bool answeredRestart() const noexcept { return restart; }
        /** The restarts and changes the last isDue took. */
        std::uint32_t restartsSeen() const noexcept { return seenRestarts; }
        std::uint32_t changesSeen() const noexcept { return seenChanges; }

    private:
        std::uint32_t seenChanges = 0;
        std::uint32_t seenRestarts = 0;
        std::int64_t framesLeft = 0;
        bool waiting = false;
        bool started = false;
        bool restart = false;
    };

    // The reverb voice: its delay network, EQ and direct path.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(ZntOrbitVerb* module);

        int getNumChannels() override { return 2; }
        /** Adds the wet and direct signals into the outputs. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Parameters that shape the loop and EQ update the coefficients before the next block. */
        void setParameter(int index, float value, float previous) override;
        /** The tail goes on after the key is released. */
        void noteOff(int, int, int) override {}
        /** As a fresh voice: silence in every line, filter and the feedback, the room taken anew. */
        void clearState() override;
        void reset() override { clearState(); }

        float getLoopGain() const noexcept { return loopGain; }
        float getDiffusionTan() const noexcept { return diffusionTan; }
        float getColorFactor() const noexcept { return colorFactor; }
        float getDirectGain() const noexcept { return directGain; }
        /** How many rooms this voice has applied. */
        std::uint32_t getAppliedRoomVersion() const noexcept { return appliedRoom; }
        /** How many of them it computed itself rather than took from a start. */
        std::uint32_t getComputedRooms() const noexcept { return computedRooms; }
        /** The room last applied. */
        const RoomModel::Lines& getRoom() const noexcept { return room; }
        const RoomUpdater& getRoomUpdater() const noexcept { return roomUpdater; }
        /** "Decay Time"^(1/4) whose gains the input taps have, or glide to. */
        float getInputDecay() const noexcept { return inputDecay; }
        /** True while the input taps' gains glide to a new decay. */
        bool inputGainsGlide() const noexcept { return glideLeft > 0; }
        /** Line k's two input tap gains as its next frame applies them. */
        std::array<float, 2> getInputTapGains(int index) const noexcept
        {
            return lines.inputTapGains(static_cast<std::size_t>(index));
        }
        const TappedLineBank::Line& getLine(int index) const noexcept
        {
            return lines.line(static_cast<std::size_t>(index));
        }
        const std::array<float, 5>& getBassCoefficients() const noexcept { return bass; }
        const std::array<float, 5>& getTrebleCoefficients() const noexcept { return treble; }

        /** The feedback matrix: out[i] = Σ M[P(i)][j] in[j] with tan t and colour c. */
        static void mixMatrix(const float* in, float* out, float t, float c) noexcept;
        /** mixMatrix of each of `frames` frames (a multiple of four), line k's values at
            in[k][n] and out[outStride k + n]. */
        static void mixFrames(const float* const* in, float* out, std::size_t outStride, int frames, float t,
                              float c) noexcept;

        /** Time of the input gains' glide to a new "Decay Time", in ms: then they land on its exact gains. */
        static constexpr float glideMs = 50.0f;

    private:
        /** The room the restart or wait that isDue answered calls for: the start's when it holds, else computed. */
        void takeRoom() noexcept;
        void applyRoom() noexcept;
        /** Frames offset + 0 .. frames - 1 of a block, within which no room falls due. */
        void renderPart(float** inputs, float** outputs, int offset, int frames) noexcept;
        /** The input taps' gains of the room at decay factor b (b^p of a line's reflections), exactly. */
        void setInputGains(float b) noexcept;
        /** The input taps' gains glide to those of inputDecay, from where they are. */
        void glideInputGains() noexcept;
        void updateCoefficients() noexcept;

        ZntOrbitVerb* reverb;
        RoomUpdater roomUpdater;
        RoomModel::Lines room;
        RoomModel::Workspace roomWork;
        TappedLineBank lines;
        StereoPreDelay preDelay;
        std::array<float, RoomModel::numLines> feedback{};
        std::array<float, 5> bass{1, 1, 1, 1, 1}, treble{1, 1, 1, 1, 1};
        // x[n-2], x[n-1], y[n-2], y[n-1] of the four shelves.
        std::array<float, 4> bassLeft{}, bassRight{}, trebleLeft{}, trebleRight{};
        float colorFactor = 1.0f, diffusionCos = 1.0f, diffusionTan = 0.0f, loopGain = 0.0f;
        float preDelayGap = 0.0f, directGain = 0.5f, directGainLeft = 1.0f, directGainRight = 1.0f;
        // The input taps follow "Decay Time" gliding, so a live change neither clicks nor
        // stays behind what the same value gives once loaded: glideLeft frames after its
        // last new target the glide lands on the exact gains of inputDecay.
        float inputDecay = 0.0f;
        int glideLeft = 0;
        // The sign of the tiny offset of the next frame, kept across blocks so that the
        // frames see the same offsets however the blocks fall.
        float denormalOffset = 1.0e-24f;
        std::uint32_t appliedRoom = 0;
        std::uint32_t computedRooms = 0;
        bool coefficientsChanged = true;
        bool snapInputDecay = true;
    };

    ZntOrbitVerb(InstrumentContext* instrument, const std::string& name);
    ~ZntOrbitVerb() override;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override { return index >= SourceLeftRight && index <= MicDownUp; }
    /**
     * "Dry/Wet" also sets the dry and wet levels, which are not set directly. Room
     * parameters are stored without reaching the voices and count a room change.
     */
    void setParameter(int index, float value) override;
    Tamber::IVoiceManager* createVoiceManager() override;
    bool clearOnTransportStart() override { return reverbSettings().clearOnTransportStart; }
    bool clearOnTransportStop() override { return reverbSettings().clearOnTransportStop; }
    /** The base start of the global voice, then its room at its first block. */
    void startGlobalVoice() override;
    int getNumPresetParameters() override { return numPresets; }
    /** The room preset's name; empty outside 0..8. */
    std::string getPresetParametersName(int index) override;
    /** The room preset's parameters; empty (nothing applied) outside 0..8. */
    std::string getPresetParametersJson(int index) override;
    /** The base pass; after pass 0 (a state was applied) the room at the voices' next block. */
    void cachePresetParameters(int pass) override;

    /** The voices compute the room of the current values at their next block, without waiting. Any thread. */
    void restartRoom() noexcept { roomRestarts.fetch_add(1, std::memory_order_release); }
    /**
     * As restartRoom, the room computed here first for the voices to take at their next
     * block, so that their first block after a start does not compute it. The thread that
     * starts the module or applies its state (the UI thread), one at a time.
     */
    void prepareRoom() noexcept;
    /** Room parameter changes so far. Any thread. */
    std::uint32_t getRoomChanges() const noexcept { return roomChanges.load(std::memory_order_acquire); }
    /** Room restarts so far. Any thread. */
    std::uint32_t getRoomRestarts() const noexcept { return roomRestarts.load(std::memory_order_acquire); }
    /** The room geometry of the current values. Any thread. */
    RoomModel::Geometry currentGeometry();

    const ReverbSettings& reverbSettings() const noexcept { return static_cast<const ReverbSettings&>(*getSettings()); }

private:
    void storeWithoutChange(int index, float value);
    /**
     * The prepared room into lines when it is the one of these restarts and changes.
     * Audio thread; lines may be overwritten whatever it answers.
     */
    bool takePreparedRoom(std::uint32_t restarts, std::uint32_t changes, RoomModel::Lines& lines) noexcept;

    std::atomic<std::uint32_t> roomChanges{0};
    std::atomic<std::uint32_t> roomRestarts{0};
    // The room prepareRoom computed, handed over without a lock: its stamp (the restart
    // and the changes it answers for) is 0 while it is written, so a voice that read it
    // under a stamp that still holds after reading has read it whole. Its values are
    // only stored and loaded as relaxed atomics.
    RoomModel::Lines preparedRoom;
    RoomModel::Workspace preparedWork;
    std::atomic<std::uint64_t> preparedStamp{0};
};

} // namespace Znt
