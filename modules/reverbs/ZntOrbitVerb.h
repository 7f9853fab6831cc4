#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "framework/queues/LatestValue.h"
#include "framework/timer/ThrottledAction.h"
#include "modules/reverbs/RoomModel.h"
#include "modules/reverbs/StereoPreDelay.h"
#include "modules/reverbs/TappedLineBank.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace Znt {

// "@OVERB", "Matrix Reverb": a source and a microphone in a rectangular room. The
// room model turns the nearest reflections into sixteen feedback delay lines,
// diffused by a 16 x 16 matrix of rotations ("Diffusion"), damped in the loop, with
// shelving EQ on the wet signal and a direct path at the room's direct level. Nine
// room presets set position, dimensions, colour and EQ together.
//
// Threads: the room computation is heavy and runs on the UI thread (the room
// updater on the main timer, 100 ms after the last change of a room parameter, or
// at once when the global voice starts or a state was applied). A room parameter
// set on the audio thread (host automation) only stores its value and asks the
// updater for a run, without lock or allocation. The computed lines are published
// through a triple buffer; the voice takes the newest at the start of a block.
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

    // Recomputes the room on the UI thread, throttled.
    class RoomUpdater : public Tamber::ThrottledAction
    {
    public:
        RoomUpdater(Tamber::MainTimer* timer, ZntOrbitVerb* owner) : ThrottledAction(timer), owner(owner) {}
        ~RoomUpdater() override;
        /** The room of the owner's current values, published to its voices. */
        void execute() override;

    private:
        ZntOrbitVerb* owner;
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
        /** Silence in every line, filter and the feedback. */
        void clearState() override;
        void reset() override { clearState(); }

        float getLoopGain() const noexcept { return loopGain; }
        float getDiffusionTan() const noexcept { return diffusionTan; }
        float getColorFactor() const noexcept { return colorFactor; }
        float getDirectGain() const noexcept { return directGain; }
        std::uint32_t getAppliedRoomVersion() const noexcept { return appliedRoom; }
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

    private:
        void applyRoom(const RoomModel::Lines& room) noexcept;
        void updateCoefficients() noexcept;

        ZntOrbitVerb* reverb;
        TappedLineBank lines;
        StereoPreDelay preDelay;
        std::array<float, RoomModel::numLines> feedback{};
        std::array<float, 5> bass{1, 1, 1, 1, 1}, treble{1, 1, 1, 1, 1};
        // x[n-2], x[n-1], y[n-2], y[n-1] of the four shelves.
        std::array<float, 4> bassLeft{}, bassRight{}, trebleLeft{}, trebleRight{};
        float colorFactor = 1.0f, diffusionCos = 1.0f, diffusionTan = 0.0f, loopGain = 0.0f;
        float preDelayGap = 0.0f, directGain = 0.5f, directGainLeft = 1.0f, directGainRight = 1.0f;
        std::uint32_t appliedRoom = 0;
        bool coefficientsChanged = true;
        bool clearRequested = true;
    };

    ZntOrbitVerb(InstrumentContext* instrument, const std::string& name);
    ~ZntOrbitVerb() override;

    /** The module start, then the room updater joins the instance's main timer. */
    void start() override;
    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override { return index >= SourceLeftRight && index <= MicDownUp; }
    /**
     * "Dry/Wet" also sets the dry and wet levels, which are not set directly. Room
     * parameters are stored without reaching the voices and ask for a room update;
     * while one is waiting, the loop and EQ parameters are stored the same way.
     */
    void setParameter(int index, float value) override;
    Tamber::IVoiceManager* createVoiceManager() override;
    bool clearOnTransportStart() override { return reverbSettings().clearOnTransportStart; }
    bool clearOnTransportStop() override { return reverbSettings().clearOnTransportStop; }
    /** The base start of the global voice, then its room at once. */
    void startGlobalVoice() override;
    int getNumPresetParameters() override { return numPresets; }
    /** The room preset's name; empty outside 0..8. */
    std::string getPresetParametersName(int index) override;
    /** The room preset's parameters; empty (nothing applied) outside 0..8. */
    std::string getPresetParametersJson(int index) override;
    /** The base pass; after pass 0 (a state was applied) the room at once. */
    void cachePresetParameters(int pass) override;

    /** Computes the room of the current values and publishes it to the voices. UI thread. */
    void computeRoom();
    /** The newest published room lines. Audio thread only (the buffer's one reader). */
    const RoomModel::Lines& latestRoom() noexcept { return room.read(); }
    /** The room geometry of the current values. */
    RoomModel::Geometry currentGeometry();

    const ReverbSettings& reverbSettings() const noexcept { return static_cast<const ReverbSettings&>(*getSettings()); }
    const RoomUpdater& getRoomUpdater() const noexcept { return roomUpdater; }

private:
    void storeWithoutChange(int index, float value);

    RoomUpdater roomUpdater;
    Tamber::LatestValue<RoomModel::Lines> room;
    std::mutex roomWriter; // the room's writers are UI-thread calls; this keeps them one at a time
    std::uint32_t roomVersion = 0;
};

} // namespace Znt
