#pragma once

#include "modules/oscillators/WavetableOsc.h"
#include "modules/oscillators/wavetable/LaneSmoother.h"
#include "modules/oscillators/wavetable/WavetableReader.h"

#include <array>
#include <cstdint>

namespace Znt::Osc {

// One note of the wavetable oscillator: one row of the module's set read by four
// unison lanes, each with its own frequency ratio, stereo gains and phase offset,
// summed into the layer's two channels. The table level follows the MIDI note. An
// "Index" change crossfades from a reader on the old row to one on the new row over
// the "XFade" time; a request during a crossfade waits for its end, and only the
// last one counts. Lane gains and offsets are smoothed; reads may run 2 or 4 times
// oversampled. A new set from the module is taken over at the next render without
// a crossfade.
//
// Audio thread. The voice reads the module's set only inside the module's reader
// count, and compares the module's install generation to know when to adopt.
class alignas(32) WavetableOsc::Voice : public ZntOsc::OscVoice
{
public:
    using Lanes = VSimd<float, 4>;

    explicit Voice(WavetableOsc* module);

    int getNumChannels() override { return 2; }
    /** Adds the note into outputs[0] and outputs[1] from offset on; always true. */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
    void setParameter(int index, float value, float previous) override;
    /** Row state cleared, oversampling taken, every parameter sent, smoothing reset. */
    void start() override;
    /** The base's note-on, the module's set adopted, the fade reset, the kernel chosen from the settings. */
    void noteOn(int channel, int note, int velocity) override;
    /** The next note adopts the module's set again. */
    void finish() override;
    /** Increment smoothing from the sample rate, then every parameter again. */
    void applyAllParameters() override;
    /** After the layer's start: a crossfade that start-up modulation began ends at once; smoothing reset. */
    void applyInitialModulations() override;
    void updateNoteFrequency(float keytrackedNote) override;
    /** Smoothing coefficients from the settings; lane gains and offsets at their targets. */
    void resetSmoothing() noexcept;

    // What tests look at.
    int getCurrentRow() const noexcept { return currentRow; }
    int getRequestedRow() const noexcept { return requestedRow; }
    int getCrossfadeRemaining() const noexcept { return crossfadeRemaining; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    float getDetuneRatio(int lane) const noexcept { return detuneRatios[static_cast<std::size_t>(lane) & 3u]; }
    float getNormalizedFrequency() const noexcept { return normalizedFrequency; }
    int getOversampleFactor() const noexcept { return oversampleFactor; }
    const WavetableReader& currentReader() const noexcept { return slots[current].reader; }
    const LaneSmoother& currentGainsLeft() const noexcept { return slots[current].gainsLeft; }
    const WavetableSet* getAdoptedSet() const noexcept { return currentSet; }

private:
    // A reader with the smoothers it renders with.
    struct alignas(32) Slot
    {
        WavetableReader reader;
        LaneSmoother gainsLeft;
        LaneSmoother gainsRight;
        LaneSmoother phaseOffsets;
    };

    Slot& slotA() noexcept { return slots[current]; }
    Slot& slotB() noexcept { return slots[1 - current]; }

    // Adopts the module's set when it has installed another (inside a SetReaderScope).
    void checkSet() noexcept;
    void adoptSet(const WavetableSet* set, std::uint64_t generation) noexcept;
    void setUpReader(WavetableReader& reader, int row) noexcept;
    void selectRow(int row) noexcept;
    void endCrossfade() noexcept;
    void updateGainTargets() noexcept;
    void updatePhaseTargets() noexcept;
    void renderPart(float* left, float* right, int frames) noexcept;

    WavetableOsc* wavetableModule;
    std::array<Slot, 2> slots;
    int current = 0;
    Lanes detuneRatios = Lanes(1.0f);
    Lanes panLeft = Lanes(1.0f);
    Lanes panRight = Lanes(1.0f);
    Lanes volumes = Lanes(0.25f, 0.0f, 0.0f, 0.0f);
    Lanes phaseOffsetTargets = Lanes(0.0f);
    bool levelsChanged = true;
    bool phasesChanged = true;
    float normalizedFrequency = 1.0f;
    int oversampleFactor = 1;
    float inverseOversampleFactor = 1.0f;
    int requestedRow = 0;
    int currentRow = -1;
    float crossfadeStart = 0.0f;
    float crossfadeStep = 0.0f;
    float crossfadeGain = 0.0f;
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;
    const WavetableSet* currentSet = nullptr;
    std::uint64_t adoptedGeneration = 0;
    bool frequencyChanged = false;
};

} // namespace Znt::Osc
